// The stage guard of the Tcl commands, and reset_rtl_design, the command
// that resets the stage's record of the current design.
#include "tcl/vesk_tcl_stage.h"

#include "tarn/tarn.h"
#include "vesk_rtl_stage.h"
#include "tcl/vesk_tcl.h"
#include "tcl/vesk_tcl_handlers.h"

VESK_RTL_STAGE* vesk_tcl_get_current_stage(Tcl_Interp* interp, bool is_parallel_helper) {
    VESK_RTL_STAGE* stage = VESK_RTL_STAGE::get_current_rtl_stage(false, is_parallel_helper, false);
    // The null test comes first because the flag can only be read from a stage that exists. A
    // stage whose flow failed is still returned, with the error already handed over, so a caller
    // that must stop in that case has to test the flag itself, as synthesize_parallel does.
    if (stage == nullptr || !stage->is_flow_successful()) atcl_error_msg_impl(interp, "%s", VESK_TCL_CURRENT_DESIGN_NOT_FOUND);
    return stage;
}

std::string vesk_tcl_steps_to_run_first(const VESK_RTL_STAGE& stage, const TARN_PARTITION& partition,
                                        bool needs_uniquify) {
    using STATE = VESK_RTL_STAGE::PARTITION_STATE;
    // After a failed step the partition is behind for that reason, which
    // was reported; the command then fails as it always did.
    if (!stage.is_flow_successful()) return {};
    const STATE state = stage.get_partition_state(partition);
    const std::string name = "partition \"" + partition.get_name() + "\"";
    // With needs_uniquify set, the text for a partition "top" reads: partition "top" is not
    // elaborated: run "elaborate", then "uniquify", first.
    if (state == STATE::NONE)
        return name + " is not elaborated: run \"elaborate\"" + (needs_uniquify ? ", then \"uniquify\"," : "") +
               " first";
    // A partition in the SOURCE state is far enough for uniquify itself, so it only counts as too
    // early when the caller needs uniquified input.
    if (needs_uniquify && state == STATE::SOURCE) return name + " is elaborated but not uniquified: run \"uniquify\" first";
    return {};
}

int vesk_tcl_reset_rtl_design(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    ATCL_ARGS args;
    bool help_shown = false;
    int status = vesk_auto_process_reset_rtl_design_arguments(&args, &help_shown, argc, argv);
    if (status != TCL_OK || help_shown) return status;
    VESK_RTL_STAGE* stage = VESK_RTL_STAGE::get_current_rtl_stage(false, false, false);
    if (stage == nullptr || !stage->is_flow_successful())
        atcl_error_msg_impl(interp, "%s", VESK_TCL_CURRENT_DESIGN_NOT_FOUND);
    // The reset also runs for a stage whose flow failed. The command returns TCL_OK in either
    // case, even when the error above was handed over or there was no stage to reset.
    if (stage != nullptr) stage->reset_current_design();
    return TCL_OK;
}

TARN_PARTITION* vesk_tcl_find_partition(Tcl_Interp* interp, const VESK_RTL_STAGE& stage, const char* name) {
    TARN_DESIGN* design = stage.get_current_design();
    TARN_PARTITION* partition = design ? design->get_partition(name) : nullptr;
    if (partition == nullptr) atcl_error_msg_impl(interp, "ERROR: Partition \"%s\" not found", name);
    return partition;
}
