// The synthesize and synthesize_parallel commands.
#include <memory>
#include <string>

#include "atom/atom.h"
#include "cfg/cfg.h"
#include "gen/gen.h"
#include "flow/vesk_synthesis_flow.h"
#include "tarn/tarn.h"
#include "vesk_reporter.h"
#include "tcl/vesk_tcl.h"
#include "tcl/vesk_tcl_handlers.h"
#include "tcl/vesk_tcl_stage.h"
#include "stage/vesk_utils.h"

namespace {

// A value other than the two HLS ones selects the full flow.
VESK_RTL_STAGE::FLOW flow_of(int value) {
    switch (value) {
    case VESK_AUTO_VALUE_HLS:
        return VESK_RTL_STAGE::FLOW::HLS;
    case VESK_AUTO_VALUE_POST_HLS:
        return VESK_RTL_STAGE::FLOW::POST_HLS;
    default:
        return VESK_RTL_STAGE::FLOW::FULL;
    }
}

// Atom-netlist change notifications stay off while the stage synthesizes.
struct NOTIFIER_OFF {
    // The constructor and destructor switch all notifications off and on without remembering the
    // earlier state. Objects of this type must not be nested, since the inner one would switch
    // notifications on again while the outer one is still alive.
    NOTIFIER_OFF() { CDB_ATOM_NOTIFIER::get_notifier().set_all_enabled(false); }
    ~NOTIFIER_OFF() { CDB_ATOM_NOTIFIER::get_notifier().set_all_enabled(true); }
};

// Before the top partition, every PCC auto partition below it (the top
// first, in tree order) is synthesized up to technology mapping; a failure
// names the partition (the last one that failed) and the walk goes on.
int synthesize_pcc_auto_partition(VESK_RTL_STAGE* stage, TARN_PARTITION& partition, VESK_RTL_STAGE::FLOW flow,
                                  bool recompile, const char*& error_format, std::string& error_argument) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "synthesize_pcc_auto_partition", 0x7FFFFFFF, "Synthesize");
    vesk_debug_msg(2, "%s", "Synthesizing PCC auto partitions");
    int status = TCL_OK;
    for (TARN_PARTITION* q : partition.sub_tree()) {
        if (!q->is_pcc_auto_partition()) continue;
        vesk_debug_msg(2, "Synthesizing partition %s", q->get_name().c_str());
        // The third argument asks for technology mapping whatever the command's own techmap option
        // says; recompile and flow are passed on as given.
        if (stage->synthesize(*q, recompile, true, flow)) {
            vesk_debug_msg(2, "Successfully synthesized partition %s", q->get_name().c_str());
            continue;
        }
        // The outputs are written only on failure, so after a clean walk the caller's defaults
        // stand. If the first and third of three partitions fail, the message names the third and
        // the status is TCL_ERROR.
        error_format = "ERROR: Synthesis Fails for %s";
        error_argument = q->get_name();
        status = TCL_ERROR;
        vesk_debug_msg(2, "Failed to synthesize partition %s", q->get_name().c_str());
    }
    return status;
}

}  // namespace

int vesk_tcl_synthesize(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    ATCL_ARGS args;
    bool help_shown = false;
    int status = vesk_auto_process_synthesize_arguments(&args, &help_shown, objc, objv);
    if (status != TCL_OK || help_shown) return status;
    const std::string name = args.get_one_arg_option(VESK_AUTO_ARGUMENT_PARTITION);
    const bool recompile = args.get_no_arg_option(VESK_AUTO_ARGUMENT_RECOMPILE);
    const bool techmap = args.get_no_arg_option(VESK_AUTO_ARGUMENT_TECHMAP);
    const VESK_RTL_STAGE::FLOW flow = flow_of(args.get_enum_arg_option(VESK_AUTO_ARGUMENT_FLOW));
    VESK_RTL_STAGE* stage = vesk_tcl_get_current_stage(interp, false);
    if (stage == nullptr) return TCL_ERROR;

    // Null means that nothing has failed. Each format assigned to it takes exactly one string,
    // which error_argument supplies: the name given, unless the PCC walk replaces it with that of
    // a failed partition.
    const char* error_format = nullptr;
    std::string error_argument = name;
    std::string too_early;
    {
        // The block limits how long notifications are off: they are on again before any report is
        // written or error handed over.
        NOTIFIER_OFF off;
        TARN_DESIGN* design = stage->get_current_design();
        TARN_PARTITION* partition = design ? design->get_partition(name) : nullptr;
        // A partition may also be named by its hierarchy path ("|" is the top).
        if (partition == nullptr && design != nullptr)
            partition = VESK_SYNTHESIS_FLOW::find_partition(*stage->get_impl(), name);
        // The work is done inside the conditions of this chain, so their order matters. The PCC
        // walk runs only for the top partition with the setting on. When it fails, pcc_failed
        // makes the last condition false, which both skips the synthesis of the top and keeps the
        // error naming the PCC partition.
        if (partition == nullptr) error_format = "ERROR: Partition \"%s\" not found";
        else if (std::string first = vesk_tcl_steps_to_run_first(*stage, *partition, true); !first.empty())
            too_early = first;
        // A failed PCC auto partition fails the command before the top is synthesized.
        else if (const bool pcc_failed =
                     partition->is_top() && cfg_is_on("synth_create_klem_auto_partition") &&
                     synthesize_pcc_auto_partition(stage, *partition, flow, recompile, error_format, error_argument) ==
                         TCL_ERROR;
                 !pcc_failed && !stage->synthesize(*partition, recompile, techmap, flow))
            error_format = "ERROR: Synthesis Fails for %s";
    }
    // Given before elaborate or uniquify, the command has nothing to work on:
    // it says what to run first and leaves the design and its reports alone.
    if (!too_early.empty()) {
        // Returns before the flow-success flag is touched, so the user can run the missing step
        // and repeat the command.
        atcl_error_msg_impl(interp, "ERROR: Synthesis Fails for %s: %s", name.c_str(), too_early.c_str());
        return TCL_ERROR;
    }
    if (error_format == nullptr) return TCL_OK;
    std::unique_ptr<VESK_REPORTER> reporter(VESK_REPORTER::create(stage));
    // The flag is cleared before the report runs, so that the report is written for a failed flow.
    // The steps are the same for a partition that was not found and for a failed synthesis.
    stage->set_flow_success(false);
    reporter->run("Analysis and Elaboration Report", VESK_REPORTER::OPTIONS(RUSK_HASH_DEFAULT_BUCKETS));
    atcl_error_msg_impl(interp, error_format, error_argument.c_str());
    return TCL_ERROR;
}

int vesk_tcl_synthesize_parallel(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    ATCL_ARGS args;
    bool help_shown = false;
    int status = vesk_auto_process_synthesize_parallel_arguments(&args, &help_shown, objc, objv);
    if (status != TCL_OK || help_shown) return status;
    bool id_given = false;
    const int process_id = args.get_int_arg_option(VESK_AUTO_ARGUMENT_PROCESS_ID, id_given);
    // The separate flag tells an id that was given as 0 from one that was left out.
    if (!id_given) VESK_INTERNAL_ERROR("id_specified");
    VESK_RTL_STAGE* stage = vesk_tcl_get_current_stage(interp, true);
    // Stricter than synthesize, which goes on with a stage whose flow has already failed; a
    // parallel helper stops here.
    if (stage == nullptr || !stage->is_flow_successful()) return TCL_ERROR;
    bool ok = false;
    {
        // Notifications are off only during the call and are on again before the result is
        // handled.
        NOTIFIER_OFF off;
        ok = stage->synthesize_parallel(args.get_one_arg_option(VESK_AUTO_ARGUMENT_PARTITION), process_id,
                                        args.get_one_arg_option(VESK_AUTO_ARGUMENT_DL_NAMED_PIPE),
                                        args.get_one_arg_option(VESK_AUTO_ARGUMENT_UL_NAMED_PIPE),
                                        args.get_one_arg_option(VESK_AUTO_ARGUMENT_PARALLEL_STAGE));
    }
    if (ok) return TCL_OK;
    // The failure is recorded in the stage and returned, but this command itself writes no report
    // and hands over no message.
    stage->set_flow_success(false);
    return TCL_ERROR;
}
