// The analyze_files command: analyzes the listed files (or every source
// file of the project) into the current design's flat namespace. Only a
// failed analysis writes a report: the quick elaboration report in lint
// mode, else the analysis and elaboration report.
#include <memory>
#include <string>
#include <vector>

#include "basex/basex.h"
#include "cfg/cfg.h"
#include "dcl/dcl.h"
#include "tarn/tarn.h"
#include "vesk_reporter.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "tcl/vesk_tcl.h"
#include "tcl/vesk_tcl_handlers.h"
#include "stage/vesk_utils.h"

int vesk_tcl_analyze_files(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    ATCL_ARGS args;
    bool help_shown = false;
    int status = vesk_auto_process_analyze_files_arguments(&args, &help_shown, objc, objv);
    if (status != TCL_OK || help_shown) return status;

    // The strict guard: nothing runs after a failed step.
    VESK_RTL_STAGE* stage = VESK_RTL_STAGE::get_current_rtl_stage(false, false, false);
    if (stage == nullptr || !stage->is_flow_successful()) {
        atcl_error_msg_impl(interp, "%s", VESK_TCL_CURRENT_DESIGN_NOT_FOUND);
        return TCL_ERROR;
    }

    const bool lint = args.get_no_arg_option(VESK_AUTO_ARGUMENT_LINT);
    stage->set_linter_mode(lint);

    // Quick elaboration: "tile_ip" for tile IP, "design_analysis" for design analysis.
    const int quick = args.get_enum_arg_option(VESK_AUTO_ARGUMENT_QUICK_ELAB);
    if (quick == VESK_AUTO_VALUE_TILE_IP)
        stage->set_quick_elab_flag(true);
    else if (quick == VESK_AUTO_VALUE_DESIGN_ANALYSIS)
        stage->set_quick_elab_flag(false);

    if (DCL_ENV::is_dni_mode() && vesk_is_dni_mode_for_regtest() &&
        !stage->get_impl()->get_dms_design().ddm_db_available()) {
        vesk_debug_msg(2, "%s",
                       "Disabling DNI mode because we're in special regtest mode and we don't have a DMS design");
        DCL_ENV::disable_dni_mode();
        BASEX_DDM_WRAPPER::enable_ddm_flow(false);
    }

    // Exactly one of analyze_files and elaborate makes "partitioned" current.
    if (cfg_is_on("vesk_set_current_snapshot_analyze", true))
        if (TARN_DESIGN* design = stage->get_current_design())
            design->set_current_snapshot(TARN_SNAPSHOT_BASE::PARTITIONED);

    bool failed = false;
    std::string error_argument;
    const bool with_files = args.get_tcl_obj_mult_arg_option(VESK_AUTO_ARGUMENT_FILES) != nullptr;
    if (with_files) {
        std::vector<std::string> names;
        for (Tcl_Obj* o : *args.get_tcl_obj_mult_arg_option(VESK_AUTO_ARGUMENT_FILES)) names.push_back(Tcl_GetString(o));
        const char* library = args.get_one_arg_option(VESK_AUTO_ARGUMENT_LIBRARY);
        if (!stage->analyze_files(names, std::string(library ? library : ""))) {
            failed = true;
            error_argument = std::to_string(static_cast<unsigned>(names.size()));
        }
    } else if (!stage->analyze_source_files()) {
        failed = true;
    }
    if (!failed) return TCL_OK;

    // Both reports print the flag of the moment: set it first.
    std::unique_ptr<VESK_REPORTER> reporter(VESK_REPORTER::create(stage));
    const VESK_REPORTER::OPTIONS options(61);
    if (lint) {
        stage->set_flow_success(true);
        reporter->run("Quick Elaboration Report", options);
        stage->create_db_linter();
        stage->set_flow_success(false);
    } else {
        stage->set_flow_success(false);
        reporter->run("Analysis and Elaboration Report", options);
    }
    if (with_files)
        atcl_error_msg_impl(interp, "ERROR: Analysis Failed for %s Files", error_argument.c_str());
    else
        atcl_error_msg_impl(interp, "ERROR: Analysis Failed%s", error_argument.c_str());
    // Lint mode reports the failure (text, report, cleared flag) and lets
    // the script go on to the linter's findings.
    return lint ? TCL_OK : TCL_ERROR;
}
