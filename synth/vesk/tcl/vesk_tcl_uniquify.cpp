// The uniquify and dissolve_rtl_partition commands: uniquify the whole
// design or one partition (writing the analysis and elaboration report when
// it fails or is asked for), and dissolve one partition into its parent.
#include <memory>
#include <string>

#include "tarn/tarn.h"
#include "vesk_reporter.h"
#include "tcl/vesk_tcl.h"
#include "tcl/vesk_tcl_handlers.h"
#include "tcl/vesk_tcl_stage.h"
#include "stage/vesk_utils.h"

namespace {

// Shared by both commands; it takes the partition name as its one argument.
constexpr const char* kPartitionNotFound = "ERROR: Partition \"%s\" not found";

void write_elaboration_report(VESK_RTL_STAGE* stage, bool success) {
    std::unique_ptr<VESK_REPORTER> reporter(VESK_REPORTER::create(stage));
    // The outcome has to be stored before the report runs, so that the report reflects this run
    // and not an earlier one.
    stage->set_flow_success(success);
    reporter->run("Analysis and Elaboration Report", VESK_REPORTER::OPTIONS(RUSK_HASH_DEFAULT_BUCKETS));
}

}  // namespace

// Works in two passes: first it checks that the partition concerned is elaborated, then it
// uniquifies and collects a failure as a format and its argument, so that reporting is handled in
// one place at the end.
int vesk_tcl_uniquify(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    ATCL_ARGS args;
    bool help_shown = false;
    int status = vesk_auto_process_uniquify_arguments(&args, &help_shown, objc, objv);
    if (status != TCL_OK || help_shown) return status;
    const char* partition_name = args.get_one_arg_option(VESK_AUTO_ARGUMENT_PARTITION);
    const bool report = args.get_no_arg_option(VESK_AUTO_ARGUMENT_ANALYSIS_AND_ELAB_REPORT);
    VESK_RTL_STAGE* stage = vesk_tcl_get_current_stage(interp, false);
    if (stage == nullptr) return TCL_ERROR;
    // Rapid recompile keeps no per-snapshot request on this platform.
    if (args.get_no_arg_option(VESK_AUTO_ARGUMENT_RECOMPILE))
        vesk_debug_msg(2, "%s", "Recompile requested for the partitioned snapshot");

    // Given before elaborate, the command has nothing to work on: it says
    // what to run first and leaves the design and its reports as they are.
    TARN_DESIGN* current = stage->get_current_design();
    // The partition whose state is checked: the named one, or the top when the whole design is to
    // be uniquified. It is null without a design or for an unknown name. The check is then
    // skipped, and the code below deals with the case.
    TARN_PARTITION* subject = current == nullptr            ? nullptr
                              : partition_name != nullptr ? current->get_partition(partition_name)
                                                          : current->get_top_partition();
    if (subject != nullptr) {
        // False because uniquify needs only an elaborated partition; passing true would turn away
        // exactly those partitions that are waiting for this command.
        const std::string first = vesk_tcl_steps_to_run_first(*stage, *subject, false);
        if (!first.empty()) {
            atcl_error_msg_impl(interp, "ERROR: Nothing to uniquify: %s", first.c_str());
            return TCL_ERROR;
        }
    }

    // Stays null as long as nothing has failed, and so serves as the success test below.
    const char* error_format = nullptr;
    std::string error_argument;
    if (partition_name != nullptr) {
        TARN_DESIGN* design = stage->get_current_design();
        TARN_PARTITION* partition = design ? design->get_partition(partition_name) : nullptr;
        if (partition == nullptr) error_format = kPartitionNotFound;
        else if (!stage->uniquify(*partition)) error_format = "ERROR: Analysis & Elaboration Fails for \"%s\"";
        error_argument = partition_name;
    } else if (!stage->uniquify()) {
        // The whole design has no name to show, but the shared call below passes one argument. The
        // trailing %s takes the empty string, and the message ends after "Fails".
        error_format = "ERROR: Analysis & Elaboration Fails%s";
    }
    const bool failed = error_format != nullptr;
    // A failure is reported even when no report was asked for. A success without that option
    // leaves the flow-success flag as it is here, since only the report helper sets it.
    if (failed || report) write_elaboration_report(stage, !failed);
    if (!failed) return TCL_OK;
    atcl_error_msg_impl(interp, error_format, error_argument.c_str());
    return TCL_ERROR;
}

int vesk_tcl_dissolve_rtl_partition(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    ATCL_ARGS args;
    bool help_shown = false;
    int status = vesk_auto_process_dissolve_rtl_partition_arguments(&args, &help_shown, objc, objv);
    if (status != TCL_OK || help_shown) return status;
    const char* partition_name = args.get_one_arg_option(VESK_AUTO_ARGUMENT_PARTITION);
    if (partition_name == nullptr) VESK_INTERNAL_ERROR("partition_value");
    VESK_RTL_STAGE* stage = vesk_tcl_get_current_stage(interp, false);
    if (stage == nullptr) return TCL_ERROR;
    TARN_DESIGN* design = TARN_ROOT::get().get_design();
    // The lookup only tests that the partition exists, so that an unknown name gets a clear
    // message; the stage is then given the name and not the partition found.
    if (design == nullptr || design->get_partition(partition_name) == nullptr) {
        atcl_error_msg_impl(interp, kPartitionNotFound, partition_name);
        return TCL_ERROR;
    }
    // A failed dissolve becomes TCL_ERROR without a message being added here, and the flow-success
    // flag is not changed by this command.
    return stage->dissolve_partition(partition_name) ? TCL_OK : TCL_ERROR;
}
