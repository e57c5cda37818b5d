// Reports of the reporter whose contents are not in this build yet: the
// connection check, the parameter and source-assignment tables, the IP
// cores panel and the power-up conditions of partial-reconfiguration
// partitions. Each says so on the debug channel; the table-filling ones
// fail, so the command that asked for the table reports a failure instead
// of an empty table that looks filled.
#include "report/vesk_reporter_panels.h"

#include "vesk_reporter.h"
#include "stage/vesk_utils.h"

namespace {

void not_in_build(const char* report) {
    vesk_debug_msg(2, "Report \"%s\" is not available in this build", report);
}

}  // namespace

bool VESK_REPORTER::check_connections(const OPTIONS&) {
    not_in_build("Check Connections");
    return false;
}

bool VESK_REPORTER::report_parameters(const OPTIONS&) {
    not_in_build("Report Parameters");
    return false;
}

bool VESK_REPORTER::report_source_assignments(const OPTIONS&) {
    not_in_build("Report Assignments");
    return false;
}

void VESK_REPORTER::vesk_create_pr_initial_conditions_report(const OPTIONS&) {
    not_in_build("PR Initial Conditions Report");
}

void vesk_add_ipcores_panel(CMP_FACADE*) { not_in_build("IP Cores"); }
