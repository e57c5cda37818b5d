// The link_rtl_design, save_rtl_design and post_process_and_save_tarn_design
// commands: link the top partition to a saved snapshot, save one partition
// or the whole design as a snapshot, and save after post-processing.
#include <optional>
#include <string>

#include "gen/gen.h"
#include "tarn/tarn.h"
#include "vesk_rtl_stage.h"
#include "tcl/vesk_tcl.h"
#include "tcl/vesk_tcl_handlers.h"
#include "tcl/vesk_tcl_stage.h"

namespace {

// Only these snapshots are written by a design save.
bool is_savable_snapshot(TARN_SNAPSHOT_BASE::TYPE s) {
    return s == TARN_SNAPSHOT_BASE::PARTITIONED || s == TARN_SNAPSHOT_BASE::WYSIWYG ||
           s == TARN_SNAPSHOT_BASE::SYNTHESIZED;
}

// The snapshot a name stands for, letter case ignored; nullopt for an
// unknown or empty name.
std::optional<TARN_SNAPSHOT_BASE::TYPE> snapshot_from_name(const std::string& name) {
    if (name.empty()) return std::nullopt;
    const std::string lower = gen_tolower(name);
    for (int i = 0; i < TARN_SNAPSHOT_BASE::COUNT; ++i)
        if (lower == TARN_SNAPSHOT_BASE::NAMES[i]) return static_cast<TARN_SNAPSHOT_BASE::TYPE>(i);
    return std::nullopt;
}

}  // namespace

int vesk_tcl_link_rtl_design(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    ATCL_ARGS args;
    bool help_shown = false;
    int status = vesk_auto_process_link_rtl_design_arguments(&args, &help_shown, argc, argv);
    if (status != TCL_OK || help_shown) return status;
    const char* given = args.get_one_arg_option(VESK_AUTO_ARGUMENT_SNAPSHOT);
    VESK_RTL_STAGE* stage = vesk_tcl_get_current_stage(interp, false);
    if (stage == nullptr) return TCL_ERROR;
    TARN_DESIGN* design = stage->get_current_design();
    TARN_PARTITION* top = design ? design->get_top_partition() : nullptr;
    if (top == nullptr) return TCL_ERROR;
    std::string snapshot = given != nullptr && *given != '\0' ? given : "elaborated";
    return stage->link(*top, snapshot) ? TCL_OK : TCL_ERROR;
}

int vesk_tcl_save_rtl_design(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    ATCL_ARGS args;
    bool help_shown = false;
    int status = vesk_auto_process_save_rtl_design_arguments(&args, &help_shown, objc, objv);
    if (status != TCL_OK || help_shown) return status;
    const char* partition_name = args.get_one_arg_option(VESK_AUTO_ARGUMENT_PARTITION);
    const char* snapshot_name = args.get_one_arg_option(VESK_AUTO_ARGUMENT_SNAPSHOT);
    VESK_RTL_STAGE* stage = vesk_tcl_get_current_stage(interp, false);
    if (stage == nullptr) return TCL_ERROR;
    TARN_DESIGN* design = TARN_ROOT::get().get_design();
    if (partition_name != nullptr) {
        TARN_PARTITION* partition = design ? design->get_partition(partition_name) : nullptr;
        if (partition == nullptr) {
            atcl_error_msg_impl(interp, "ERROR: Partition \"%s\" not found", partition_name);
            return TCL_ERROR;
        }
        return stage->save(*partition) ? TCL_OK : TCL_ERROR;
    }
    if (snapshot_name == nullptr) return TCL_ERROR;
    std::optional<TARN_SNAPSHOT_BASE::TYPE> snapshot = snapshot_from_name(snapshot_name);
    if (!snapshot || !is_savable_snapshot(*snapshot)) {
        atcl_error_msg_impl(interp, "ERROR: Snapshot \"%s\" is invalid for save", snapshot_name);
        return TCL_ERROR;
    }
    return stage->save_design(*snapshot) ? TCL_OK : TCL_ERROR;
}

int vesk_tcl_post_process_and_save_tarn_design(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    ATCL_ARGS args;
    bool help_shown = false;
    int status = vesk_auto_process_post_process_and_save_tarn_design_arguments(&args, &help_shown, argc, argv);
    if (status != TCL_OK || help_shown) return status;
    const char* snapshot = args.get_one_arg_option(VESK_AUTO_ARGUMENT_SNAPSHOT);
    VESK_RTL_STAGE* stage = vesk_tcl_get_current_stage(interp, false);
    if (stage == nullptr) return TCL_ERROR;
    return stage->post_process_and_save_tarn_design(snapshot ? snapshot : "") ? TCL_OK : TCL_ERROR;
}
