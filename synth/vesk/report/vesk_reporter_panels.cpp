// The power-up conditions of registers in partial-reconfiguration
// partitions. This platform has no partial-reconfiguration partitions, so
// the report is empty unless the project asks for the no-initialization
// flow, whose table is not in this build yet (said on the debug channel).
#include "report/vesk_reporter_panels.h"

#include "hdb/hdb_asgn.h"
#include "mirv/mirv.h"
#include "stage/vesk_utils.h"
#include "vesk_reporter.h"

namespace {

constexpr int NO_INITIALIZATION_FLOW_VARIABLE = 431;

}  // namespace

void VESK_REPORTER::vesk_create_pr_initial_conditions_report(const OPTIONS&) {
    CMP_FACADE* facade = m_stage ? m_stage->get_compiler_facade() : nullptr;
    const HDB_NAMESPACE* global = facade ? facade->get_global_namespace() : nullptr;
    const bool no_initialization_flow =
        HDB_DERIVED_OPTION<1, 0>::get_single_option(nullptr, NO_INITIALIZATION_FLOW_VARIABLE, global).value_or(false);
    // Without partial-reconfiguration partitions there is nothing to report
    // outside the no-initialization flow.
    if (!no_initialization_flow) return;
    vesk_debug_msg(2, "Report \"%s\" is not available in this build", "PR Initial Conditions Report");
}
