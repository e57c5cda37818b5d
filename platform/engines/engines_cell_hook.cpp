/*
 * Holds one process-wide hook in an atomic slot and runs it over a netlist's LUT and register
 * atoms, turning a refusal into message text.
 */
#include "engines/engines_cell_hook.h"

#include <atomic>

#include "atom/atom.h"
#include "atom/atom_kinds.h"
#include "hdb/hdb.h"

namespace {

std::atomic<ENGINES_CELL_HOOK>& hook_slot() {
    // Built on first call, so other static initialisers can already set a hook.
    static std::atomic<ENGINES_CELL_HOOK> slot{nullptr};
    return slot;
}

std::string atom_text(const CDB_ATOM_NODE& a) {
    const char* kind = a.get_atom_type() == CDB_ATOM_LGCELL_FF ? "register atom" : "LUT atom";
    HDB_INSTANCE_NAME* iname = a.get_instance_name();
    return iname ? std::string(kind) + " \"" + iname->get_short_hpath() + "\"" : std::string("a ") + kind;
}

}  // namespace

ENGINES_CELL_HOOK engines_set_cell_hook(ENGINES_CELL_HOOK hook) { return hook_slot().exchange(hook); }

std::string engines_run_cell_hook(CDB_ATOM_NETLIST& atoms, const std::string& family) {
    // One load serves the whole loop, so a concurrent swap cannot mix hooks.
    ENGINES_CELL_HOOK hook = hook_slot().load();
    if (!hook) return "";
    for (CDB_ATOM_NODE* a : atoms.raw_nodes()) {
        if (a->get_atom_type() != CDB_ATOM_LGCELL_LUT && a->get_atom_type() != CDB_ATOM_LGCELL_FF) continue;
        std::string error;
        // Changes the hook made to earlier atoms stay; nothing is rolled back.
        if (!hook(*a, family, &error)) return atom_text(*a) + " is illegal in family " + family + ": " + error;
    }
    return "";
}
