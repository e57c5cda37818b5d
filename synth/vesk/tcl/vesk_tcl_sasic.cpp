// The structured-ASIC commands: switching the hand-off flow on, the
// post-uniquify preparation, anchor points, hierarchy restoration, the
// hand-off files and the formal-verification hints. Four of them do nothing
// at all (not even look at their arguments) outside the structured-ASIC
// flow.
#include "sasic/sasic.h"
#include "sasic/vesk_sasic.h"
#include "sfv/sfv_tamsel.h"
#include "stage/vesk_utils.h"
#include "sutil/sutil_sasic.h"
#include "tarn/tarn.h"
#include "tcl/vesk_tcl.h"
#include "tcl/vesk_tcl_handlers.h"
#include "tcl/vesk_tcl_stage.h"
#include "vesk_rtl_stage.h"

namespace {

enum class GATED_WORK { HIERARCHY_RESTORATION, ANCHOR_POINTS, CLOCK_ANCHOR_POINTS, POST_UNIQUIFY };

struct GATED_COMMAND {
    int command;
    const char* debug_text;
};

constexpr GATED_COMMAND kGated[] = {
    {VESK_TCL_COMMAND_hrestorer_sasic, "SASIC flow detected: Running hierarchy restoration."},
    {VESK_TCL_COMMAND_insert_anchor_points_sasic, "SASIC flow detected: Running insert anchor points commands."},
    {VESK_TCL_COMMAND_replace_clock_anchor_points_sasic,
     "SASIC flow detected: Replacing anchor nodes on clock paths by flops."},
    {VESK_TCL_COMMAND_post_uniquify_sasic, "SASIC flow detected: Running post-uniquify commands."},
};

// The count of partitions made is not looked at; a restorer without a
// restoration to run is a failure, not a design left flat in silence.
bool run_restorer(TARN_PARTITION& top) {
    SYNTH::SASIC::HRESTORER restorer;
    if (restorer.build(top) != SYNTH::SASIC::SASIC_NOT_BUILT) return true;
    return vesk_sasic_restorer_missing();
}

bool do_work(VESK_RTL_STAGE& stage, TARN_PARTITION& top, GATED_WORK work) {
    switch (work) {
    case GATED_WORK::HIERARCHY_RESTORATION: return run_restorer(top);
    case GATED_WORK::ANCHOR_POINTS: return stage.insert_anchor_points_sasic(top);
    case GATED_WORK::CLOCK_ANCHOR_POINTS: return stage.replace_clock_anchor_points_sasic(top);
    case GATED_WORK::POST_UNIQUIFY: return stage.post_uniquify_sasic(top);
    }
    return false;
}

// The frame the four gated commands share. Every step's failure is the
// command's failure: a restorer or anchor step that could not run must not
// let the flow go on as if the design were prepared.
int run_gated(Tcl_Interp* interp, GATED_WORK work, int objc, Tcl_Obj* const objv[]) {
    if (!sutil_is_in_sasic_flow()) return TCL_OK;
    const GATED_COMMAND& gated = kGated[static_cast<int>(work)];
    ATCL_ARGS args;
    bool help_shown = false;
    const int status = vesk_auto_process_arguments(gated.command, &args, &help_shown, objc, objv);
    if (status != TCL_OK || help_shown) return status;
    vesk_debug_msg(2, "%s", gated.debug_text);
    VESK_RTL_STAGE* stage = vesk_tcl_get_current_stage(interp, false);
    if (stage == nullptr) return TCL_ERROR;
    TARN_DESIGN* design = stage->get_current_design();
    TARN_PARTITION* top = design ? design->get_top_partition() : nullptr;
    if (top == nullptr) {
        atcl_error_msg_impl(interp, "%s", "ERROR: Current design not found");
        return TCL_ERROR;
    }
    return do_work(*stage, *top, work) ? TCL_OK : TCL_ERROR;
}

}  // namespace

int vesk_tcl_set_sasic_handoff_flow(ClientData, Tcl_Interp*, int objc, Tcl_Obj* const objv[]) {
    ATCL_ARGS args;
    bool help_shown = false;
    const int status = vesk_auto_process_set_sasic_handoff_flow_arguments(&args, &help_shown, objc, objv);
    if (status == TCL_OK && !help_shown) {
        sutil_set_sasic_handoff_flow(true);
        return TCL_OK;
    }
    vesk_debug_msg(2, "%s", "Setting SASIC handoff flow failed");
    return TCL_ERROR;
}

int vesk_tcl_hrestorer_sasic(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    return run_gated(interp, GATED_WORK::HIERARCHY_RESTORATION, objc, objv);
}

int vesk_tcl_insert_anchor_points_sasic(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    return run_gated(interp, GATED_WORK::ANCHOR_POINTS, objc, objv);
}

int vesk_tcl_replace_clock_anchor_points_sasic(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    return run_gated(interp, GATED_WORK::CLOCK_ANCHOR_POINTS, objc, objv);
}

int vesk_tcl_post_uniquify_sasic(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    return run_gated(interp, GATED_WORK::POST_UNIQUIFY, objc, objv);
}

int vesk_tcl_sasic(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    ATCL_ARGS args;
    bool help_shown = false;
    const int status = vesk_auto_process_sasic_arguments(&args, &help_shown, objc, objv);
    if (status != TCL_OK || help_shown) return status;
    if (!args.get_no_arg_option(VESK_AUTO_ARGUMENT_HANDOFF)) {
        vesk_debug_msg(2, "%s", "SASIC flow was called successfully");
        return TCL_OK;
    }
    VESK_RTL_STAGE* stage = vesk_tcl_get_current_stage(interp, false);
    if (stage == nullptr) return TCL_ERROR;
    TARN_DESIGN* design = stage->get_current_design();
    TARN_PARTITION* top = design ? design->get_top_partition() : nullptr;
    if (top != nullptr && stage->dump_sasic_handoff_files(*top)) {
        vesk_debug_msg(2, "%s", "SASIC handoff flow was called successfully");
        return TCL_OK;
    }
    vesk_debug_msg(2, "%s", "SASIC handoff flow failed");
    return TCL_ERROR;
}

int vesk_tcl_write_fv_tamsel_hints_sasic(ClientData, Tcl_Interp*, int argc, const char* argv[]) {
    ATCL_ARGS args;
    bool help_shown = false;
    const int status = vesk_auto_process_write_fv_tamsel_hints_sasic_arguments(&args, &help_shown, argc, argv);
    if (status != TCL_OK || help_shown) return status;
    if (!sutil_is_in_sasic_flow() || SYNTH::SFV::write_sasic_zek_tamsel_hints()) return TCL_OK;
    return TCL_ERROR;
}
