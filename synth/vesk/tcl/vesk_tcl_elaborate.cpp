// The elaborate command: elaborates the top partition of the current design
// (its children through the stage's recursive elaboration agent) and fails
// naming the first partition left unelaborated, or the top when an error
// was posted while it was elaborated. Quick and lint runs always
// write the quick elaboration report; a normal run writes the analysis and
// elaboration report only when it fails.
#include <memory>
#include <string>

#include "cfg/cfg.h"
#include "msg/msg.h"
#include "sutil/sutil_sasic.h"
#include "tarn/tarn.h"
#include "vesk_reporter.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "tcl/vesk_tcl.h"
#include "tcl/vesk_tcl_handlers.h"
#include "stage/vesk_utils.h"

namespace {

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

}  // namespace

int vesk_tcl_elaborate(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    ATCL_ARGS args;
    bool help_shown = false;
    int status = vesk_auto_process_elaborate_arguments(&args, &help_shown, objc, objv);
    if (status != TCL_OK || help_shown) return status;

    const bool recompile = args.get_no_arg_option(VESK_AUTO_ARGUMENT_RECOMPILE);
    VESK_RTL_STAGE* stage = VESK_RTL_STAGE::get_current_rtl_stage(false, false, false);
    if (stage == nullptr) {
        atcl_error_msg_impl(interp, "%s", VESK_TCL_CURRENT_DESIGN_NOT_FOUND);
        return TCL_ERROR;
    }
    // The lenient guard: the command goes on after saying so.
    if (!stage->is_flow_successful()) atcl_error_msg_impl(interp, "%s", VESK_TCL_CURRENT_DESIGN_NOT_FOUND);
    VESK_RTL_STAGE::IMPL* impl = stage->get_impl();
    const bool lint = args.get_no_arg_option(VESK_AUTO_ARGUMENT_LINT);
    // Rapid recompile keeps no per-snapshot request on this platform.
    if (recompile) vesk_debug_msg(2, "%s", "Recompile requested for the elaborated snapshot");

    TARN_DESIGN* design = stage->get_current_design();
    TARN_PARTITION* top = design ? design->get_top_partition() : nullptr;
    if (top == nullptr) {
        // A stage without a design to elaborate: nothing can be reported on.
        atcl_error_msg_impl(interp, "%s", VESK_TCL_CURRENT_DESIGN_NOT_FOUND);
        return TCL_ERROR;
    }
    // Exactly one of analyze_files and elaborate makes "partitioned" current.
    if (!cfg_is_on("vesk_set_current_snapshot_analyze", true)) design->set_current_snapshot(TARN_SNAPSHOT_BASE::PARTITIONED);

    bool quick_elab_given = false;
    const int quick = args.get_enum_arg_option(VESK_AUTO_ARGUMENT_QUICK_ELAB);
    if (quick == VESK_AUTO_VALUE_TILE_IP || quick == VESK_AUTO_VALUE_DESIGN_ANALYSIS) {
        stage->set_quick_elab_flag(quick == VESK_AUTO_VALUE_TILE_IP);
        quick_elab_given = true;
    }

    std::string error_argument;
    status = TCL_OK;
    // An error posted while the design is elaborated fails the elaboration,
    // also one after which the stage carries on (a top-level entity name that
    // differs from the setting in letter case only).
    MSG_REPORT* messages = msg_get_default_report();
    const int errors_before = messages->get_msg_count(MSG_POST_TYPE_ERROR);
    const bool elaborated = stage->elaborate(*top);
    if (!elaborated || messages->get_msg_count(MSG_POST_TYPE_ERROR) > errors_before) {
        status = TCL_ERROR;
        error_argument = quoted(top->get_name());
    } else {
        stage->check_partition_tree_consistency();
        if (sutil_is_in_sasic_flow()) stage->collect_sasic_post_elab_fv_hints(*top);
        stage->set_all_ip_hpaths_collected_flag(true);
        if (cfg_is_on("vesk_generate_pin_to_ip_port_mapping", true) && !quick_elab_given) {
            vesk_debug_msg(2, "%s", "The INI to generate top pin to ip port mapping is turned ON.");
            stage->init_partition_boundary_map_with_port_connection(*top);
            stage->populate_ip_port_to_top_level_pin_mappings(*top);
            stage->destroy_partition_boundary_map(*top);
        }
    }

    const VESK_REPORTER::OPTIONS options(RUSK_HASH_DEFAULT_BUCKETS);
    if (quick_elab_given || lint) {
        std::unique_ptr<VESK_REPORTER> reporter(VESK_REPORTER::create(stage));
        stage->set_flow_success(status == TCL_OK);
        reporter->run("Quick Elaboration Report", options);
        if (lint) stage->create_db_linter();
    } else {
        if (status == TCL_OK) {
            for (TARN_PARTITION* p : top->sub_tree()) {
                if (impl->get_partition_state(p) == VESK_RTL_STAGE::PARTITION_STATE::NONE) {
                    status = TCL_ERROR;
                    error_argument = quoted(p->get_name());
                    break;
                }
            }
        }
        if (status == TCL_ERROR) {
            std::unique_ptr<VESK_REPORTER> reporter(VESK_REPORTER::create(stage));
            stage->set_flow_success(false);
            reporter->run("Analysis and Elaboration Report", options);
        }
    }
    if (status == TCL_ERROR)
        atcl_error_msg_impl(interp, "ERROR: Elaboration Failed for Partition(s) %s", error_argument.c_str());
    return status;
}
