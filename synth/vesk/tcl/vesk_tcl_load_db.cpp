// synthesis_load_db, which starts synthesis from a saved design, and the
// two rapid-recompile questions of a flow script.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cfg/cfg.h"
#include "eco/eco.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdb/hdb_model.h"
#include "hdd/hdd.h"
#include "mirv/mirv.h"
#include "msg/msg.h"
#include "rr/rr.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_utils.h"
#include "tarn/tarn.h"
#include "tarn/tarn_checks.h"
#include "vesk_rtl_stage.h"
#include "tcl/vesk_tcl.h"
#include "tcl/vesk_tcl_handlers.h"
#include "tcl/vesk_tcl_stage.h"

namespace {

using STATE = VESK_RTL_STAGE::PARTITION_STATE;

// A loaded partition's stored gate model; a missing or foreign one means
// the database is not one this build wrote.
CDB_SGATE_LOMB_MODEL* stored_sgate_model(TARN_PARTITION& p) {
    // The lookup goes by the name "sgate_netlist" in the partition's unspecified state, and the
    // cast gives null for a missing or foreign model. The two callers treat null differently: the
    // load command reports it to the user, the counter restart takes it as a broken invariant.
    return lomb_model_cast<CDB_SGATE_LOMB_MODEL>(p.get_state(TARN_PARTITION::s_unspecified).find("sgate_netlist"));
}

}  // namespace

// Turns the reason text of an ECO refusal into one line per finding. Text without a semicolon is
// passed on whole; otherwise the fields are read in groups of five. "u1;INIT;0;1;changed" becomes
// the single line "instance=u1 property=INIT previous=0 current=1 status=changed".
std::vector<std::string> vesk_eco_reason_details(const std::string& reason) {
    std::vector<std::string> fields;
    if (reason.empty()) return {};
    size_t from = 0;
    for (;;) {
        size_t at = reason.find(';', from);
        // Empty fields are kept, because the grouping below goes by position: "a;;b" gives three
        // fields, the middle one empty. A semicolon at the end adds one empty field.
        fields.push_back(reason.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + 1;
    }
    if (fields.size() == 1) return fields;
    std::vector<std::string> details;
    // Only full groups are turned into lines. Eleven fields, such as ten followed by a closing
    // semicolon, give lines for k = 0 and k = 5, and the eleventh field is left out.
    for (size_t k = 0; k + 5 <= fields.size(); k += 5)
        details.push_back("instance=" + fields[k] + " property=" + fields[k + 1] + " previous=" + fields[k + 2] +
                          " current=" + fields[k + 3] + " status=" + fields[k + 4]);
    return details;
}

// Moves the debug counter of gate nodes past the largest number found in the loaded netlists, so
// that numbering resumes above the loaded nodes. With 41 as the largest, the counter restarts at
// 42; with no nodes at all it restarts at 1.
void vesk_tcl_restart_node_debug_counter(TARN_DESIGN& design, VESK_RTL_STAGE* stage) {
    uint32_t largest = 0;
    for (TARN_PARTITION* p : design.partitions()) {
        // The load command marks a partition PRECOMPILED without asking for its gate model, so it
        // may have none and must not reach the internal error below.
        if (stage->get_partition_state(*p) == STATE::PRECOMPILED) continue;
        CDB_SGATE_LOMB_MODEL* model = stored_sgate_model(*p);
        if (!model) VESK_INTERNAL_ERROR("sgates");
        // A model may have no netlist, and the node list may hold null entries; both are passed
        // over and leave the maximum as it was.
        if (CDB_SGATE_NETLIST* netlist = model->get_sgate_netlist())
            for (CDB_SGATE_NODE* node : netlist->nodes())
                if (node) largest = std::max(largest, node->get_debug_number());
    }
    CDB_SGATE_NODE::reset_debug_counter(largest + 1);
}

// Loads the saved design at one snapshot, WYSIWYG or PARTITIONED, then binds each partition's
// stored models to the stage and sets the state from which the flow goes on. The steps depend on
// their order: model handler, design, stage, partitions, and the node counter last.
int vesk_tcl_synthesis_load_db(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    ATCL_ARGS args;
    bool help_shown = false;
    int status = vesk_auto_process_synthesis_load_db_arguments(&args, &help_shown, argc, argv);
    if (status != TCL_OK || help_shown) return status;
    const bool wysiwyg = args.get_no_arg_option(VESK_AUTO_ARGUMENT_WYSIWYG);
    TARN_ROOT& root = TARN_ROOT::get();
    LOMB_SERVICE& db = root.get_lomb_service();
    // The handler is registered before load_design, which works with this same service. The test
    // keeps a second call of the command from registering it again.
    if (!db.is_registered(CDB_SGATE_LOMB_MODEL::s_model_type_string))
        db.register_model_handler(std::make_unique<CDB_SGATE_MODEL_HANDLER>());
    TARN_DESIGN* design = root.get_design();
    if (!design) design = root.create_design("");
    const TARN_SNAPSHOT_BASE::TYPE snapshot = wysiwyg ? TARN_SNAPSHOT_BASE::WYSIWYG : TARN_SNAPSHOT_BASE::PARTITIONED;
    // The outcome is only kept here and judged after the stage has been looked up, so a missing or
    // failed stage is reported by its own message even when the load failed too.
    const bool loaded = TARN_DATABASE_UTILS::load_design(*design, db, snapshot, TARN_DATABASE_UTILS::LOAD_FOR_SYNTHESIS,
                                                         TARN_DATABASE_UTILS::LOAD_SETTING{false, true, false});
    VESK_RTL_STAGE* stage = VESK_RTL_STAGE::get_current_rtl_stage(*design, &db);
    if (!stage || !stage->is_flow_successful()) {
        vesk_debug_msg(2, "%s", "RTL stage wasn't initialized successfully");
        atcl_error_msg_impl(interp, "%s", VESK_TCL_CURRENT_DESIGN_NOT_FOUND);
        return TCL_ERROR;
    }
    if (!loaded) return TCL_ERROR;
    TARN_DESIGN* current = stage->get_current_design();
    for (TARN_PARTITION* p : current->partitions()) {
        // A partition that was loaded at another snapshot than the one asked for is taken as
        // finished elsewhere: it becomes PRECOMPILED and gets neither the model checks nor the
        // binding below.
        if (TARN_DATABASE_UTILS::get_loaded_snapshot(*p) != snapshot) {
            stage->set_partition_state(*p, STATE::PRECOMPILED);
            continue;
        }
        auto* names = lomb_model_cast<HDB_MODEL>(p->get_state(TARN_PARTITION::s_unspecified).find(TARN_PARTITION::NAMES_MODEL));
        CDB_SGATE_LOMB_MODEL* model = stored_sgate_model(*p);
        // A database this build did not write is the user's to fix, not a
        // broken invariant: say which partition lacks what.
        if (!names || !model) {
            atcl_error_msg_impl(interp, "ERROR: Partition \"%s\" of the saved design has no %s model at snapshot \"%s\"",
                                p->get_name().c_str(), !names ? "\"names\"" : "\"sgate_netlist\"",
                                TARN_SNAPSHOT::to_string(snapshot));
            // Partitions handled earlier in this loop keep the models and states already set, so
            // the design is half bound at this point; the flow is marked as failed along with the
            // command.
            stage->set_flow_success(false);
            return TCL_ERROR;
        }
        stage->set_sgate_model_for_partition(*p, model);
        // The state follows from the snapshot: WYSIWYG gives MAPPED, PARTITIONED gives UNIQUIFIED.
        stage->set_partition_state(*p, wysiwyg ? STATE::MAPPED : STATE::UNIQUIFIED);
        CDB_SGATE_HIERARCHY* hierarchy = model->get_sgate_hierarchy();
        // A hierarchy that already uses a namespace keeps it. Any other is tied to the namespace
        // of the same partition's names model, which was checked for null above.
        if (hierarchy && !hierarchy->uses_namespace()) hierarchy->set_namespace(names->get_namespace());
    }
    // This has to follow the loop: it skips partitions by the PRECOMPILED state set there, and
    // relies on the others having passed the model check.
    vesk_tcl_restart_node_debug_counter(*current, stage);
    return TCL_OK;
}

// Answers 1 when an earlier compilation is found and no check refuses the recompile, else 0. A
// refusal is posted as a message and the command itself still succeeds; TCL_ERROR is left for bad
// arguments or no stage.
int vesk_tcl_can_run_recompile_on_design(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    ATCL_ARGS args;
    bool help_shown = false;
    int status = vesk_auto_process_can_run_recompile_on_design_arguments(&args, &help_shown, objc, objv);
    if (status != TCL_OK || help_shown) return status;
    VESK_RTL_STAGE* stage = vesk_tcl_get_current_stage(interp, false);
    if (stage == nullptr) return TCL_ERROR;
    bool found = false;
    TARN_DESIGN* design = TARN_ROOT::get().get_design();
    const LOMB_SERVICE& db = TARN_ROOT::get().get_lomb_service();
    // The search goes from the most complete snapshot down: FINAL, then ROUTED, then SYNTHESIZED.
    // The last one counts only when vesk_allow_rr_after_synthesize_only is on, which it is not by
    // default.
    if (design) {
        found = TARN_DATABASE_UTILS::is_successful_compiled_snapshot(*design, db, TARN_SNAPSHOT_BASE::FINAL);
        if (!found) {
            vesk_debug_msg(2, "%s", "Rapid Recompile could not find prvious compilation FINALIZED snapshot");
            found = TARN_DATABASE_UTILS::is_successful_compiled_snapshot(*design, db, TARN_SNAPSHOT_BASE::ROUTED);
        }
        if (!found) {
            vesk_debug_msg(2, "%s", "Rapid Recompile could not find prvious compilation ROUTED snapshot");
            if (cfg_is_on("vesk_allow_rr_after_synthesize_only", false))
                found = TARN_DATABASE_UTILS::is_successful_compiled_snapshot(*design, db, TARN_SNAPSHOT_BASE::SYNTHESIZED);
        }
        if (!found) vesk_debug_msg(2, "%s", "Rapid Recompile could not find prvious compilation database");
    } else {
        vesk_debug_msg(2, "%s", "Rapid Recompile could not find TARN Design.");
    }
    // There is no return here: the checks below still run, so the user sees their refusals in the
    // same call. The 0 comes from the final combination.
    if (!found) {
        vesk_debug_msg(2, "%s", "Design is not previously compiled successfully therefore Rapid Recompile cannot be run!");
        vesk_post(VESK_MSG::EVESK_RAPID_RECOMPILE_MISSING_DB());
    }
    bool can = true;
    bool family_refused = false;
    if (!cfg_is_on("rr_allow_fw", true)) {
        CMP_FACADE* facade = stage->get_compiler_facade();
        if (!facade) VESK_INTERNAL_ERROR("facade");
        if (static_cast<int>(facade->get_device_family()) == 52) {
            // The argument and the facade are set before skip_rapid_recompile_map is asked. The
            // same three calls in the same order appear at each place in these commands that asks
            // the question.
            RAPID_RECOMPILE_OP::parse_recompile_argument("synthesized");
            RAPID_RECOMPILE_ASSIGNMENT_MANAGER::set_facade(facade);
            if (!RAPID_RECOMPILE_ASSIGNMENT_MANAGER::skip_rapid_recompile_map()) {
                can = false;
                family_refused = true;
                vesk_debug_msg(2, "%s", "HDL changes not supported yet!");
                vesk_post(VESK_MSG::EVESK_RAPID_RECOMPILE_HDL_CHANGES_NOT_SUPPORTED());
            }
        }
    }
    // The helper's answer is assigned to "can", not combined with it. Without the family_refused
    // test it could turn the refusal above back into a yes, or post a second error for the same
    // call.
    if (!family_refused && ICE_ECO_HELPER::family_uses_eco_flow()) {
        std::string reason;
        can = ICE_ECO_HELPER::can_recompile(&reason);
        vesk_debug_msg(2, "GQ: %s", reason.c_str());
        if (!can) {
            MSG_POST* error = VESK_MSG::EVESK_ECO_RECOMPILE_NOT_SUPPORTED();
            // Each detail becomes a submessage of the one error. A reason without semicolons gives
            // one submessage, an empty reason none.
            for (const std::string& detail : vesk_eco_reason_details(reason))
                error->add_msg(VESK_MSG::IVESK_ECO_RECOMPILE_NOT_SUPPORTED_REASON(detail));
            vesk_post(error);
        } else if (cfg_is_on("vesk_eco_recompile_check_for_hdl_changes", true)) {
            // The helper's consent is not enough while vesk_eco_recompile_check_for_hdl_changes is
            // on, as it is by default: if the map step cannot be skipped, the recompile is refused
            // after all.
            RAPID_RECOMPILE_OP::parse_recompile_argument("synthesized");
            RAPID_RECOMPILE_ASSIGNMENT_MANAGER::set_facade(stage->get_compiler_facade());
            if (!RAPID_RECOMPILE_ASSIGNMENT_MANAGER::skip_rapid_recompile_map()) {
                can = false;
                MSG_POST* error = VESK_MSG::EVESK_ECO_RECOMPILE_NOT_SUPPORTED();
                error->add_msg(VESK_MSG::IVESK_ECO_RECOMPILE_NOT_SUPPORTED_REASON(
                    "User design was modified -- only Probyx changes are supported."));
                vesk_post(error);
            }
        }
    }
    Tcl_SetIntObj(Tcl_GetObjResult(interp), found && can ? 1 : 0);
    return TCL_OK;
}

// Answers 1 when synthesis must run again and 0 when it can be skipped. The answer starts at 1,
// and only a positive finding of the helper or the skip setting lowers it.
int vesk_tcl_recompile_design_change_requires_synthesis(ClientData, Tcl_Interp* interp, int objc,
                                                        Tcl_Obj* const objv[]) {
    ATCL_ARGS args;
    bool help_shown = false;
    int status = vesk_auto_process_recompile_design_change_requires_synthesis_arguments(&args, &help_shown, objc, objv);
    if (status != TCL_OK || help_shown) return status;
    VESK_RTL_STAGE* stage = vesk_tcl_get_current_stage(interp, false);
    if (stage == nullptr) return TCL_ERROR;
    bool needs_synthesis = true;
    RAPID_RECOMPILE_OP::parse_recompile_argument("synthesized");
    RAPID_RECOMPILE_ASSIGNMENT_MANAGER::set_facade(stage->get_compiler_facade());
    if (RAPID_RECOMPILE_ASSIGNMENT_MANAGER::skip_rapid_recompile_map()) {
        GEN_PROFILER scope(VESK_COMPONENT_TAG, "Rapid Recompile ORVO PBX Check", 0x7FFFFFFF, "Rapid Recompile");
        HDB_NAMESPACE* old_cap = RAPID_RECOMPILE_ASSIGNMENT_MANAGER::get_old_cap_inst();
        if (!old_cap) VESK_INTERNAL_ERROR("old_cap");
        HDB_INSTANCE_NAME* root = old_cap->get_rooted_at(old_cap->get_root());
        if (!root) VESK_INTERNAL_ERROR("root_iname");
        HDB_SOURCE_COMPONENT* root_sc = root->get_source_component();
        if (!root_sc) VESK_INTERNAL_ERROR("root_sc");
        HDD_FACTORY factory;
        // The factory is declared before the helper and so is destroyed after it. If no helper is
        // created, the answer stays that synthesis is needed.
        std::unique_ptr<HDD_RR_HELPER_IF> helper = factory.create_hdd_rr_helper(stage->get_compiler_facade(), root_sc);
        if (helper && helper->change_needs_no_synthesis()) needs_synthesis = false;
    }
    // The two settings are applied in this order so that forcing the run wins: with both on,
    // needs_synthesis becomes false here, yet the result is still 1.
    if (cfg_is_on("vesk_rr_force_skip_orvo")) needs_synthesis = false;
    const bool result = cfg_is_on("vesk_rr_force_run_orvo") || needs_synthesis;
    if (!result) vesk_debug_msg(2, "%s", "RR says it's ok to skip synthesis!");
    Tcl_SetIntObj(Tcl_GetObjResult(interp), result ? 1 : 0);
    return TCL_OK;
}
