// Entry points of the engine libraries as the phase flow calls them.
#include <filesystem>
#include <map>

#include "atom/atom.h"
#include "cfg/cfg.h"
#include "engines/engines.h"
#include "engines/engines_io.h"
#include "engines/engines_ram.h"
#include "hdb/hdb.h"
#include "ipc/ipc_tool.h"
#include "msg/msg.h"
#include "nmgr/nmgr.h"
#include "sgate/sgate.h"

namespace {

std::string hierarchy_text(const CDB_SGATE_HIERARCHY* h) {
    HDB_INSTANCE_NAME* in = h ? h->get_instance_name() : nullptr;
    std::string name = in ? in->get_unit_name_str() : "";
    if (name.empty() && in) name = in->get_instance_name();
    return "\"" + (name.empty() ? std::string("top") : name) + "\"";
}

bool fail(const std::string& text) {
    MSG_E e;
    e.fill("%1!s!/EENGINES_STEP_FAILED", text);
    e.post();
    return false;
}

CDB_SGATE_NETLIST* netlist_of(CDB_SGATE_HIERARCHY* h) { return h ? h->get_netlist() : nullptr; }

// The file for a module's atoms: "<module>_atoms.v", and for a further
// partition of the same module in this run (a child used twice with other
// parameters) "<module>_<n>_atoms.v", so that none overwrites another.
std::string atom_verilog_file(const std::string& dir, const std::string& module) {
    static std::map<std::string, int> written;  // directory and module -> files written
    const int n = ++written[dir + '\n' + module];
    const std::string stem = n == 1 ? module : module + "_" + std::to_string(n);
    return (std::filesystem::path(dir) / (stem + "_atoms.v")).string();
}

// With engines_atom_verilog_directory set, each atom build is also written
// there (see atom_verilog_file).
void dump_atoms(const CDB_SGATE_HIERARCHY* h, const CDB_ATOM_NETLIST& atoms) {
    std::string dir = cfg_get_string_value("engines_atom_verilog_directory");
    if (dir.empty()) return;
    HDB_INSTANCE_NAME* in = h->get_instance_name();
    std::string module = in && !in->get_unit_name_str().empty() ? in->get_unit_name_str() : "top";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::string error;
    if (engines_write_atom_verilog_file(atoms, module, atom_verilog_file(dir, module), &error)) return;
    MSG_W w;
    w.fill("The atom netlist of %1!s! was not written as Verilog: %2!s!/WENGINES_ATOM_VERILOG_NOT_WRITTEN",
           hierarchy_text(h), error);
    w.post();
}

// The mapping's settings. With the middle steps on, multi-level synthesis
// has mapped the logic to LUTs already.
ENGINES_MAP_OPTIONS map_options(CDB_SGATE_HIERARCHY* hierarchy) {
    ENGINES_MAP_OPTIONS options;
    options.lut_inputs = static_cast<int>(cfg_get_int_value("smt_lut_max_inputs", 6));
    options.time_limit_seconds = static_cast<double>(cfg_get_int_value(ipc_tool_time_limit_setting(IPC_TOOL_ABC), IPC_TOOL_DEFAULT_TIME_LIMIT));
    options.keep_files_in = cfg_get_string_value("engines_keep_mapping_files");
    options.ram_family = engines_ram_atom_family(hierarchy->get_namespace());
    options.family = engines_project_family(hierarchy->get_namespace());
    options.take_luts_as_mapped = engines_parallel_synthesis_on();
    return options;
}

}  // namespace

CDB_CHIP_DB_ENTRY* engines_chip_db_entry(HDB_NAMESPACE* ns) {
    CDB_CMP_ENTRY* cmp = CDB_CMP_ENTRY::get_instance();
    CDB_DB_ENTRIES* entries = cmp->get_db_entries(ns);
    if (!entries) {
        cmp->set_db_entries(ns, std::make_unique<CDB_DB_ENTRIES>(ns));
        entries = cmp->get_db_entries(ns);
    }
    if (!entries->get_chip_db_entry()) entries->set_chip_db_entry(std::make_unique<CDB_CHIP_DB_ENTRY>());
    return entries->get_chip_db_entry();
}

// ---- RTL optimisation ------------------------------------------------------------

bool RTL_ROOT::process_sgate_netlist(CMP_FACADE*, CDB_SGATE_HIERARCHY* hierarchy, BASEX_ELABORATE_INFO*,
                                     RTL_PASS_ENUM) {
    CDB_SGATE_NETLIST* nl = netlist_of(hierarchy);
    if (!nl) return fail("RTL optimisation of " + hierarchy_text(hierarchy) + " found no netlist");
    engines_clean_up(*nl);
    return true;
}

namespace {
RTL_ROOT::CALLS& rtl_calls() {
    static RTL_ROOT::CALLS calls;
    return calls;
}
}  // namespace

void RTL_ROOT::post_extraction_processing(CDB_SGATE_HIERARCHY*) { ++rtl_calls().post_extraction; }

void RTL_ROOT::process_sgate_netlist_single_hier(CMP_FACADE*, CDB_SGATE_HIERARCHY*, BASEX_ELAB_INFO_CORE*) {
    ++rtl_calls().single_hier;
}

const RTL_ROOT::CALLS& RTL_ROOT::calls() { return rtl_calls(); }
void RTL_ROOT::reset_calls() { rtl_calls() = CALLS{}; }

bool opt_run_pre_parallel_rtl(BASEX_ELABORATE_INFO*, CDB_SGATE_HIERARCHY*, CDB_SGATE_NETLIST* netlist,
                              bool* no_parallel_step) {
    if (no_parallel_step) *no_parallel_step = !engines_parallel_synthesis_on();
    if (netlist) engines_remove_buffers(*netlist);
    return netlist != nullptr || fail("RTL optimisation found no netlist");
}

bool opt_run_parallel_rtl(BASEX_ELABORATE_INFO*, CDB_SGATE_HIERARCHY*, CDB_SGATE_NETLIST* netlist) {
    if (!netlist) return fail("RTL optimisation found no netlist");
    engines_propagate_constants(*netlist);
    return true;
}

bool opt_run_post_parallel_rtl(BASEX_ELABORATE_INFO*, CDB_SGATE_HIERARCHY*, CDB_SGATE_NETLIST* netlist) {
    if (!netlist) return fail("RTL optimisation found no netlist");
    engines_clean_up(*netlist);
    return true;
}

bool opt_run_post_uniquify_sasic(BASEX_ELABORATE_INFO*, CDB_SGATE_HIERARCHY*, CDB_SGATE_NETLIST* netlist) {
    if (!netlist) return fail("RTL optimisation found no netlist");
    engines_clean_up(*netlist);
    return true;
}

void opt_map_remaining_combs(CDB_SGATE_NETLIST* netlist, CDB_SGATE_HIERARCHY* hierarchy, CMP_FACADE* facade) {
    if (!hierarchy || !hierarchy->get_atom_netlist()) return;
    std::unique_ptr<CDB_ATOM_NETLIST> stale = hierarchy->take_atom_netlist();
    scl_run_ftm_tech_map(facade, nullptr, hierarchy, netlist);
}

// ---- parameterised modules ----------------------------------------------------------

bool LPMS_ROOT::process_sgate_operators(CMP_FACADE*, CDB_SGATE_HIERARCHY* hierarchy, BASEX_ELABORATE_INFO*) {
    CDB_SGATE_NETLIST* nl = netlist_of(hierarchy);
    if (!nl) return fail("operator expansion of " + hierarchy_text(hierarchy) + " found no netlist");
    std::string error;
    // Registers take their enables before memories are looked at: a block
    // RAM reads through the registers that alone take a memory's read data.
    std::string ram_family = engines_ram_atom_family(hierarchy->get_namespace());
    if (!ram_family.empty()) engines_clean_up(*nl);
    if (!engines_expand_memories(*nl, &error, nullptr, ram_family) || !engines_expand_operators(*nl, &error))
        return fail("in " + hierarchy_text(hierarchy) + ": " + error);
    return true;
}

// ---- multi-level synthesis ------------------------------------------------------------

// The logic left by operator expansion is cleaned up (constants, buffers,
// dead logic) before it is mapped; the mapping is only right on a cleaned
// netlist.
bool mls_run_pre_parallel_mls(CMP_FACADE*, CDB_SGATE_HIERARCHY*, CDB_SGATE_NETLIST* netlist, bool* no_parallel_step) {
    if (no_parallel_step) *no_parallel_step = !engines_parallel_synthesis_on();
    if (!netlist) return fail("multi-level synthesis found no netlist");
    engines_clean_up(*netlist);
    return true;
}

// The middle step maps the logic to LUTs, so that each piece of a netlist
// cut for parallel synthesis is mapped on its own (in the helper process
// that optimises it); technology mapping then takes the LUTs as they are.
// Logic tied to state machines is left to technology mapping.
bool mls_run_parallel_mls(CMP_FACADE*, CDB_SGATE_HIERARCHY* hierarchy, CDB_SGATE_NETLIST* netlist) {
    if (!hierarchy || !netlist) return fail("multi-level synthesis found no netlist");
    if (!hierarchy->get_machines().empty()) return true;
    std::string error;
    if (!engines_map_logic_to_luts(*netlist, map_options(hierarchy), &error))
        return fail("multi-level synthesis of " + hierarchy_text(hierarchy) + " failed to map its logic: " + error);
    return true;
}

bool mls_run_post_parallel_mls(CMP_FACADE*, CDB_SGATE_HIERARCHY*, CDB_SGATE_NETLIST*) { return true; }

void opt_early_convert_tristates_to_logic(CDB_SGATE_NETLIST* netlist, bool) {
    if (netlist) engines_lower_cells(*netlist);
}

bool MLS_INTERFACE::get_ready(CDB_SGATE_NETLIST* netlist, CDB_SGATE_HIERARCHY*, CMP_FACADE*, MLS_HELPERS*) {
    m_netlist = netlist;
    return netlist != nullptr || fail("multi-level synthesis found no netlist");
}

bool MLS_INTERFACE::call_named_function(const std::string& name, const std::string&, const std::string&) {
    if (!m_netlist) return fail("multi-level synthesis function \"" + name + "\" called before a netlist was given");
    if (name != "process_tristates") return fail("multi-level synthesis has no function \"" + name + "\"");
    engines_clean_up(*m_netlist);
    return true;
}

// ---- technology mapping ------------------------------------------------------------------

bool scl_post_rtl_processing(CMP_FACADE*, SAM_FACADE*) { return true; }

bool scl_run_ftm_tech_map(CMP_FACADE*, SAM_FACADE*, CDB_SGATE_HIERARCHY* hierarchy, CDB_SGATE_NETLIST* netlist) {
    if (!hierarchy || !netlist || hierarchy->get_netlist() != netlist)
        return fail("technology mapping of " + hierarchy_text(hierarchy) + " found no netlist");
    ENGINES_MAP_RESULT result;
    std::unique_ptr<CDB_ATOM_NETLIST> atoms = engines_map_to_atoms(*hierarchy, map_options(hierarchy), &result);
    if (!atoms) return fail("technology mapping of " + hierarchy_text(hierarchy) + " failed: " + result.error);
    hierarchy->set_atom_netlist(std::move(atoms));
    return true;
}

bool scl_run_ftm_atom_build(CMP_FACADE*, SAM_FACADE*, CDB_SGATE_HIERARCHY* hierarchy, CDB_SGATE_NETLIST*) {
    CDB_ATOM_NETLIST* atoms = hierarchy ? hierarchy->get_atom_netlist() : nullptr;
    if (!atoms) return fail("the atom build of " + hierarchy_text(hierarchy) + " found no technology mapping");
    dump_atoms(hierarchy, *atoms);
    engines_chip_db_entry(hierarchy->get_namespace())->set_atom_netlist(atoms);
    return true;
}

bool scl_post_map_processing(CMP_FACADE*, SAM_FACADE*) { return true; }

// The post-synthesis mark: the netlist is final and no longer modifiable.
void scl_set_post_synthesis_flag(CDB_ATOM_NETLIST* atoms) {
    if (atoms) atoms->set_modifiable(false);
}

bool scl_is_post_synthesis(const CDB_ATOM_NETLIST* atoms) { return atoms && !atoms->is_modifiable(); }
