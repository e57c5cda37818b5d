// Reports of the reporter whose contents are not in this build yet: the
// power-up conditions of partial-reconfiguration partitions. It says so on
// the debug channel.
#include "report/vesk_reporter_panels.h"

#include "vesk_reporter.h"
#include "stage/vesk_utils.h"

namespace {

void not_in_build(const char* report) {
    vesk_debug_msg(2, "Report \"%s\" is not available in this build", report);
}

}  // namespace

void VESK_REPORTER::vesk_create_pr_initial_conditions_report(const OPTIONS&) {
    not_in_build("PR Initial Conditions Report");
}
