// Small utility commands that hand one request of the flow to the stage or
// to an outside service: the progress bar, constraint-propagation reporting,
// the design-model dump functions and the post-processing of
// partition-boundary constraints.
#include "crep/crep.h"
#include "gtn/gtn_dumpers.h"
#include "ndump/ndump.h"
#include "stage/vesk_utils.h"
#include "sutil/sutil_boundary_constraints.h"
#include "tarn/tarn.h"
#include "tarn/tarn_utils.h"
#include "tcl/vesk_tcl.h"
#include "tcl/vesk_tcl_handlers.h"
#include "tcl/vesk_tcl_stage.h"
#include "vesk_rtl_stage.h"

int vesk_tcl_update_progress_bar(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    ATCL_ARGS args;
    bool help_shown = false;
    int status = vesk_auto_process_update_progress_bar_arguments(&args, &help_shown, argc, argv);
    if (status != TCL_OK || help_shown) return status;
    bool given = false;
    const int percent = args.get_int_arg_option(VESK_AUTO_ARGUMENT_PROGRESS_BAR_PERCENT, given);
    VESK_RTL_STAGE* stage = vesk_tcl_get_current_stage(interp, false);
    if (stage == nullptr) return TCL_ERROR;
    // Passed on as given: the progress display decides what a value outside 0-100 means.
    return stage->update_progress_bar(percent) ? TCL_OK : TCL_ERROR;
}

int vesk_tcl_init_synthesis_constraints_propagation_reporter(ClientData, Tcl_Interp*, int objc,
                                                             Tcl_Obj* const objv[]) {
    ATCL_ARGS args;
    bool help_shown = false;
    int status = vesk_auto_process_init_synthesis_constraints_propagation_reporter_arguments(&args, &help_shown,
                                                                                              objc, objv);
    if (status != TCL_OK || help_shown) return status;
    vesk_debug_msg(2, "%s", "Initializing constraints propagation report though TCL command.");
    cdb_constraints_reporter_init(CONSTRAINTS_PROPAGATION_REPORT_STAGE_SYNTHESIS);
    return TCL_OK;
}

// Works on the partition library's current design, without a stage; without
// a design there is nothing to process, which is an error.
int vesk_tcl_post_process_constraints(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    ATCL_ARGS args;
    bool help_shown = false;
    int status = vesk_auto_process_post_process_constraints_arguments(&args, &help_shown, argc, argv);
    if (status != TCL_OK || help_shown) return status;
    TARN_DESIGN* design = TARN_ROOT::get().get_design();
    if (design == nullptr) {
        atcl_error_msg_impl(interp, "%s", VESK_TCL_CURRENT_DESIGN_NOT_FOUND);
        return TCL_ERROR;
    }
    TARN_UTILS::link_partitions_to_boxes(*design, false);
    sutil_process_boundary_constraints();
    return TCL_OK;
}

// Design-model debug dumps asked of the generic netlist library are written
// by the netlist dump library from now on.
int vesk_tcl_initialize_ddm_dump_functions(ClientData, Tcl_Interp*, int argc, const char* argv[]) {
    ATCL_ARGS args;
    bool help_shown = false;
    int status = vesk_auto_process_initialize_ddm_dump_functions_arguments(&args, &help_shown, argc, argv);
    if (status != TCL_OK || help_shown) return status;
    gtn_set_dumper_fns(dump_ddm_netlist, dump_ddm_db);
    return TCL_OK;
}
