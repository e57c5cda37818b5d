// The stage's report operations: the synthesis flow report and the final
// synthesis report, each run through the stage's reporter; the
// netlist-constraints report and the IP-XACT description of a source file;
// the sizes of an elaboration information on the debug channel.
#include <cstdint>
#include <list>

#include "basex/basex.h"
#include "cfg/cfg.h"
#include "elab/vesk_elab_support.h"
#include "gen/gen.h"
#include "hdl/vrfx2_ipxact.h"
#include "report/vesk_reporter_panels.h"
#include "stage/vesk_utils.h"
#include "sgate/sgate.h"
#include "sutil/sutil_missed_opt.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "vesk_reporter.h"

namespace {

// The report of that name, unless reports are switched off; the reporter's
// answer does not matter: these reports never fail the caller.
bool print_stage_report(VESK_RTL_STAGE& stage, const char* report_name) {
    if (!cfg_is_on("vesk_print_reports", true)) return true;
    const VESK_REPORTER::OPTIONS options(RUSK_HASH_DEFAULT_BUCKETS);
    stage.get_impl()->get_reporter()->run(report_name, options);
    return true;
}

}  // namespace

bool VESK_RTL_STAGE::print_synthesis_flow_report() { return print_stage_report(*this, "Synthesis Flow Report"); }

bool VESK_RTL_STAGE::print_synthesis_report() { return print_stage_report(*this, "Synthesis Final Report"); }

void VESK_RTL_STAGE::generate_cdb_constraints_report(int snapshot) {
    vesk_create_cdb_constraints_report(snapshot);
    if (snapshot != 5) return;
    vesk_create_constraint_history_report();
    SUTIL_MISSED_OPT_LOGGER::publish_rdb_report();
}

bool VESK_RTL_STAGE::print_ipxact(const std::string& file_name) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "new_vrfx_ipxact_printer");
    // A name that is no analysed source file has no description (not an
    // invariant: the name comes from the user).
    BASEX_SRC_FILE* file = BASEX_DDM_WRAPPER::source_file_exists(nullptr, file_name, nullptr);
    if (file == nullptr) return false;
    return VRFX2_IPXACT_PRINTER().print_ipxact(file);
}

namespace {

// What an elaboration information does not hold is shown as all ones.
constexpr size_t kAbsent = SIZE_MAX;

template <typename LIST>
size_t count_of(const LIST* list) {
    return list ? list->size() : kAbsent;
}

}  // namespace

void vesk_print_elab_info_stats(const std::string& entity, const VESK_ELAB_INFO& info) {
    if (!vesk_debug_msg_enabled(2)) return;
    const CDB_SGATE_NETLIST* netlist = info.hierarchy ? info.hierarchy->get_netlist() : nullptr;
    const size_t netlist_size = netlist ? netlist->node_count() : kAbsent;
    const size_t hierarchy_machines = info.hierarchy ? info.hierarchy->get_machines().size() : kAbsent;
    // This platform's elaboration information keeps the exported
    // assignments; the other tables belong to the front end's own records.
    const void* string_table = nullptr;
    const size_t asgn_list = count_of(info.export_assignment());
    const int ordered_port_array = 0;
    vesk_debug_msg(2, "%s",
                   vesk_safe_sprintf("Elab info stats for netlist %s of size %zu are m_string_table %p, m_msg_table "
                                     "%zu, m_group_list %zu, m_asgn_list %zu",
                                     entity.c_str(), netlist_size, string_table, kAbsent, kAbsent, asgn_list)
                       .c_str());
    vesk_debug_msg(2, "%s",
                   vesk_safe_sprintf("    m_additional_dependency_list %zu m_rename_info_list %zu "
                                     "m_additional_source_list %zu m_default_value_list %zu",
                                     kAbsent, kAbsent, kAbsent, kAbsent)
                       .c_str());
    vesk_debug_msg(2, "%s",
                   vesk_safe_sprintf("    m_rename_info_list %zu m_port_list %zu m_ordered_port_array %d "
                                     "m_port_entry_list %zu m_additional_dependency_list %zu hierarchy machines %zu "
                                     "netlist machines %zu",
                                     kAbsent, kAbsent, ordered_port_array, kAbsent, kAbsent, hierarchy_machines,
                                     kAbsent)
                       .c_str());
}
