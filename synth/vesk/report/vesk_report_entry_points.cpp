// The stage's report operations: the synthesis flow report and the final
// synthesis report, each run through the stage's reporter.
#include "cfg/cfg.h"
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
