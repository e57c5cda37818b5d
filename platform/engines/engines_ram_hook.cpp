/*
 * Holds one process-wide hook and applies it to a netlist's RAM atoms, turning a refusal into a
 * message.
 */
#include "engines/engines_ram_hook.h"

#include <atomic>

#include "atom/atom.h"
#include "engines/engines_ram.h"
#include "hdb/hdb.h"

namespace {

// The function-local static is built on first use, so a hook can be set even during static
// initialization.
std::atomic<ENGINES_RAM_HOOK>& hook_slot() {
    static std::atomic<ENGINES_RAM_HOOK> slot{nullptr};
    return slot;
}

bool is_ram_atom(const CDB_ATOM_NODE& a) {
    return a.get_atom_type() == ENGINES_ATOM_RAM_LUTRAM || a.get_atom_type() == ENGINES_ATOM_RAM_BLOCK;
}

std::string atom_text(const CDB_ATOM_NODE& a) {
    HDB_INSTANCE_NAME* iname = a.get_instance_name();
    return iname ? "RAM atom \"" + iname->get_short_hpath() + "\"" : "a RAM atom";
}

}  // namespace

ENGINES_RAM_HOOK engines_set_ram_hook(ENGINES_RAM_HOOK hook) { return hook_slot().exchange(hook); }

ENGINES_RAM_HOOK engines_ram_hook() { return hook_slot().load(); }

std::string engines_run_ram_hook(CDB_ATOM_NETLIST& atoms, const std::string& family) {
    // Loaded once, so replacing the hook mid-loop does not change the one this run calls.
    ENGINES_RAM_HOOK hook = engines_ram_hook();
    if (!hook) return "";
    for (CDB_ATOM_NODE* a : atoms.raw_nodes()) {
        if (!is_ram_atom(*a)) continue;
        std::string error;
        // Atoms passed earlier keep what the hook changed on them; nothing is rolled back.
        if (!hook(*a, family, &error)) return atom_text(*a) + " is illegal in family " + family + ": " + error;
    }
    return "";
}
