// The analyze_files command: analyzes the listed files (or every source
// file of the project) into the current design's flat namespace.
#include <string>
#include <vector>

#include "basex/basex.h"
#include "cfg/cfg.h"
#include "dcl/dcl.h"
#include "tarn/tarn.h"
#include "vesk_rtl_stage_impl.h"
#include "vesk_tcl.h"
#include "vesk_tcl_handlers.h"
#include "vesk_utils.h"

int vesk_tcl_analyze_files(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    ATCL_ARGS args;
    bool help_shown = false;
    int status = vesk_auto_process_analyze_files_arguments(&args, &help_shown, objc, objv);
    if (status != TCL_OK || help_shown) return status;

    VESK_RTL_STAGE* stage = VESK_RTL_STAGE::get_current_rtl_stage(false, false, false);
    if (stage == nullptr || !stage->is_flow_successful()) {
        atcl_error_msg_impl(interp, "%s", VESK_TCL_CURRENT_DESIGN_NOT_FOUND);
        return TCL_ERROR;
    }
    VESK_RTL_STAGE::IMPL* impl = stage->get_impl();

    const bool lint = args.get_no_arg_option(VESK_AUTO_ARGUMENT_LINT);
    stage->set_linter_mode(lint);

    // Quick elaboration: "tile_ip" for tile IP, "design_analysis" for design analysis.
    int quick = args.get_enum_arg_option(VESK_AUTO_ARGUMENT_QUICK_ELAB);
    if (quick == VESK_AUTO_VALUE_TILE_IP || quick == VESK_AUTO_VALUE_DESIGN_ANALYSIS) {
        impl->quick_elab() = true;
        impl->quick_elab_tile_ip() = quick == VESK_AUTO_VALUE_TILE_IP;
    }

    if (DCL_ENV::is_dni_mode() && vesk_is_dni_mode_for_regtest() && !impl->get_dms_design().ddm_db_available()) {
        vesk_debug_msg(2, "%s",
                       "Disabling DNI mode because we're in special regtest mode and we don't have a DMS design");
        DCL_ENV::disable_dni_mode();
        BASEX_DDM_WRAPPER::enable_ddm_flow(false);
    }

    if (cfg_is_on("vesk_set_current_snapshot_analyze", true) && stage->get_current_design())
        stage->get_current_design()->set_current_snapshot(TARN_SNAPSHOT_BASE::PARTITIONED);

    std::string error_format;
    std::string error_argument;
    if (const std::vector<Tcl_Obj*>* files = args.get_tcl_obj_mult_arg_option(VESK_AUTO_ARGUMENT_FILES)) {
        std::vector<std::string> names;
        for (Tcl_Obj* o : *files) names.push_back(Tcl_GetString(o));
        const char* library = args.get_one_arg_option(VESK_AUTO_ARGUMENT_LIBRARY);
        if (!stage->analyze_files(names, std::string(library ? library : ""))) {
            error_format = "ERROR: Analysis Failed for %s Files";
            error_argument = std::to_string(static_cast<unsigned>(names.size()));
        }
    } else if (!stage->analyze_source_files()) {
        error_format = "ERROR: Analysis Failed%s";
    }
    if (error_format.empty()) return TCL_OK;

    // The "Analysis and Elaboration Report", the "Quick Elaboration Report"
    // and the database linter of lint mode belong to the reporter and the
    // linter; the flow-success flag ends false, as it does after them.
    stage->set_flow_success(false);
    atcl_error_msg_impl(interp, error_format.c_str(), error_argument.c_str());
    return lint ? TCL_OK : TCL_ERROR;
}
