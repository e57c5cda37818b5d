// The stage's report operations: the synthesis flow report and the final
// synthesis report, each run through the stage's reporter; the
// netlist-constraints report and the IP-XACT description of a source file.
#include "basex/basex.h"
#include "cfg/cfg.h"
#include "gen/gen.h"
#include "hdl/vrfx2_ipxact.h"
#include "report/vesk_reporter_panels.h"
#include "stage/vesk_utils.h"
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
