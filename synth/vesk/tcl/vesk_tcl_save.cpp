// The link_rtl_design, save_rtl_design and post_process_and_save_tarn_design
// commands: link the top partition to a saved snapshot, save one partition
// or the whole design as a snapshot, and save after post-processing.
#include <optional>
#include <string>

#include "gen/gen.h"
#include "msg/msg.h"
#include "tarn/tarn.h"
#include "vesk_rtl_stage.h"
#include "tcl/vesk_tcl.h"
#include "tcl/vesk_tcl_handlers.h"
#include "tcl/vesk_tcl_stage.h"

namespace {

// Only these snapshots are written by a design save.
bool is_savable_snapshot(TARN_SNAPSHOT_BASE::TYPE s) {
    // A known snapshot outside these three gets the same "is invalid for save" error from
    // save_rtl_design as a name that matches nothing.
    return s == TARN_SNAPSHOT_BASE::PARTITIONED || s == TARN_SNAPSHOT_BASE::WYSIWYG ||
           s == TARN_SNAPSHOT_BASE::SYNTHESIZED;
}

// The snapshot a name stands for, letter case ignored; nullopt for an
// unknown or empty name.
std::optional<TARN_SNAPSHOT_BASE::TYPE> snapshot_from_name(const std::string& name) {
    if (name.empty()) return std::nullopt;
    // Only the given name is lowered, not the table entry, so the match relies on NAMES being in
    // lower case. "Synthesized" is compared as "synthesized".
    const std::string lower = gen_tolower(name);
    // The index that matches is cast straight to the enum, so NAMES must list its entries in the
    // order of TYPE, with values running from 0 to COUNT - 1.
    for (int i = 0; i < TARN_SNAPSHOT_BASE::COUNT; ++i)
        if (lower == TARN_SNAPSHOT_BASE::NAMES[i]) return static_cast<TARN_SNAPSHOT_BASE::TYPE>(i);
    return std::nullopt;
}

// Error messages posted since a command began: a failed save or link
// returns the reasons they give as the command's error, so the failure is
// never without one.
class POSTED_ERRORS {
public:
    // Remembers how many records the report holds now. The object must therefore be made just
    // before the work it watches, or errors of earlier steps would be blamed on this command. With
    // 5 records before and 8 after, fail() looks at indexes 5, 6 and 7.
    POSTED_ERRORS() : m_before(msg_get_default_report()->records().size()) {}
    int fail(Tcl_Interp* interp, const char* what) const {
        // This is a copy, so the loop walks a fixed list even if handing over a message adds
        // records to the report.
        std::vector<MSG_RECORD> records = msg_get_default_report()->records();
        bool any = false;
        for (size_t i = m_before; i < records.size(); ++i) {
            // Warnings and other records posted in the same span are passed over; only errors
            // explain the failure.
            if (records[i].type != MSG_POST_TYPE_ERROR) continue;
            atcl_error_msg_impl(interp, "ERROR: %s", records[i].text.c_str());
            any = true;
        }
        // When the work failed without posting an error, the command still gets one, such as
        // "ERROR: Linking the design failed".
        if (!any) atcl_error_msg_impl(interp, "ERROR: %s failed", what);
        return TCL_ERROR;
    }

private:
    // Index of the first record posted after construction. If the report holds no more records
    // than this at the time of the failure, the loop finds nothing and the general message is
    // used.
    size_t m_before;
};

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
    // An option left out and one given as an empty string both mean the elaborated snapshot.
    std::string snapshot = given != nullptr && *given != '\0' ? given : "elaborated";
    // Made after the argument and design checks, directly before the link, so that only what the
    // link posts is returned.
    POSTED_ERRORS errors;
    if (stage->link(*top, snapshot)) return TCL_OK;
    // Nothing is linked: reports must not call the design synthesized.
    stage->set_flow_success(false);
    return errors.fail(interp, "Linking the design");
}

// A partition name takes precedence: when one is given, that partition is saved and the snapshot
// option is not looked at. Otherwise the whole design is saved under the snapshot named.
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
        // Covers both a design that is not there and a design without a partition of that name.
        if (partition == nullptr) {
            atcl_error_msg_impl(interp, "ERROR: Partition \"%s\" not found", partition_name);
            return TCL_ERROR;
        }
        POSTED_ERRORS errors;
        return stage->save(*partition) ? TCL_OK : errors.fail(interp, "Saving the partition");
    }
    if (snapshot_name == nullptr) return TCL_ERROR;
    std::optional<TARN_SNAPSHOT_BASE::TYPE> snapshot = snapshot_from_name(snapshot_name);
    // The optional must be tested first, as it may only be dereferenced when the name was
    // recognized.
    if (!snapshot || !is_savable_snapshot(*snapshot)) {
        atcl_error_msg_impl(interp, "ERROR: Snapshot \"%s\" is invalid for save", snapshot_name);
        return TCL_ERROR;
    }
    POSTED_ERRORS errors;
    return stage->save_design(*snapshot) ? TCL_OK : errors.fail(interp, "Saving the design");
}

int vesk_tcl_post_process_and_save_tarn_design(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    ATCL_ARGS args;
    bool help_shown = false;
    int status = vesk_auto_process_post_process_and_save_tarn_design_arguments(&args, &help_shown, argc, argv);
    if (status != TCL_OK || help_shown) return status;
    const char* snapshot = args.get_one_arg_option(VESK_AUTO_ARGUMENT_SNAPSHOT);
    VESK_RTL_STAGE* stage = vesk_tcl_get_current_stage(interp, false);
    if (stage == nullptr) return TCL_ERROR;
    POSTED_ERRORS errors;
    // A snapshot left out is passed on as an empty string. Unlike in save_rtl_design, the name is
    // not checked here, so judging it is left to the stage.
    return stage->post_process_and_save_tarn_design(snapshot ? snapshot : "") ? TCL_OK
                                                                               : errors.fail(interp, "Saving the design");
}
