// Pre-synthesis processing: once the design is unique, every partition
// still to be synthesized gets its removed-registers database, the
// gate-netlist passes, temporary outputs on components without outputs and
// a quick sweep; then, design-wide, the naming fix of component ports and
// the flattened timing netlist.
#include <memory>
#include <string>
#include <vector>

#include "cfg/cfg.h"
#include "dcl/dcl.h"
#include "hdb/hdb.h"
#include "partition/vesk_name_maintenance.h"
#include "passes/vesk_removed_registers.h"
#include "presyn/vesk_post_uniquify.h"
#include "passes/vesk_quick_sweep.h"
#include "passes/vesk_sgate_processing.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "stage/vesk_legacy_compiler_interface.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_stage_internal.h"
#include "stage/vesk_utils.h"
#include "sutil/sutil_presynthesis.h"
#include "tarn/tarn.h"
#include "vdump/vdump.h"
#include "vesk_reporter.h"

namespace {

using STATE = VESK_RTL_STAGE::PARTITION_STATE;

bool dump_before_processing() {
    // Either switch alone turns the dump on; both are off by default.
    static const CFG_CACHED<bool> on([] { return
        cfg_is_on("vesk_dump_before_pre_synthesis_processing", false) || cfg_is_on("vesk_mega_dump", false); });
    return on;
}

// Chooses where the WYSIWYG parameter check is requested. On, the default, process_partition runs
// it after the quick sweep; off, run_netlist_processor_passes asks for it among its passes. Both
// places read this one switch in opposite senses, so the check is not requested twice.
bool check_wysiwyg_after_sweep() {
    static const CFG_CACHED_SWITCH on("vesk_check_wysiwyg_connections_after_sweep", true);
    return on;
}

// Mapped partitions are left out here, yet the naming fix still visits them, since it passes over
// just the pre-compiled and dissolved ones.
bool is_processed(STATE state) {
    return state != STATE::DISSOLVED && state != STATE::PRECOMPILED && state != STATE::MAPPED;
}

// The WYSIWYG parameter check of the gate-netlist processor on its own.
bool check_wysiwyg_parameters(CDB_SGATE_HIERARCHY* hierarchy, DEV_FAMILY_ENUM family) {
    // A new processor is built on the hierarchy as the sweep left it; the one used for the earlier
    // passes ended with its own function.
    VESK_SGATE_NETLIST_PROCESSOR processor(hierarchy);
    return processor.check_wysiwyg_parameters(family);
}

// The gate-netlist processor's pre-synthesis passes; the parameter check
// among them runs here unless it waits until after the quick sweep.
bool run_netlist_processor_passes(CDB_SGATE_HIERARCHY* hierarchy, DEV_FAMILY_ENUM family) {
    VESK_SGATE_NETLIST_PROCESSOR processor(hierarchy);
    VESK_SGATE_SEQUENCE_ARGS args;
    args.entity_kind = VESK_ENTITY_KIND_VERILOG;
    args.family = family;
    args.check_wysiwyg_parameters = !check_wysiwyg_after_sweep();
    return vesk_run_sgate_sequence(processor, VESK_SGATE_SEQUENCE::PRE_SYNTHESIS, args);
}

// False when a recommendation could not be applied (the error is posted).
bool apply_retiming_recommendations(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& p) {
    // With both flows switched off, as by default, nothing is applied and the answer is success.
    bool ok = true;
    if (cfg_is_on("rtm_run_applied_recommendation_flow", false))
        ok = cfg_is_on("rtm_legacy_bart", false) ? vesk_run_applied_recommendations_flow_legacy(impl, p)
                                                 : vesk_run_applied_recommendations_flow(impl, p);
    // The verification flow has its own switch and stands left of the &&, so it also runs after a
    // failed apply flow; one failure of either makes the answer false.
    if (cfg_is_on("rtm_run_applied_recommendation_verification_flow", false))
        ok = vesk_run_applied_recommendations_verification_flow(impl, p) && ok;
    return ok;
}

// State shared by all partitions of one run. The single sweep object gathers the modules it
// removes over the partitions, for the report at the end. Once result is false it stays false,
// because later steps either combine with it or run only while it is true.
struct PRE_SYNTHESIS {
    VESK_RTL_STAGE::IMPL& impl;
    VESK_QUICK_SWEEP sweep;
    bool result = true;
};

void process_partition(PRE_SYNTHESIS& run, TARN_PARTITION& p) {
    CDB_SGATE_LOMB_MODEL* current_sgate_model = vesk_current_sgate_model(p);
    // The hierarchy is dereferenced below without a check, so each partition that reaches this
    // point must already have its gate-level model.
    VESK_ASSERT(current_sgate_model);
    CDB_SGATE_HIERARCHY* hierarchy = current_sgate_model->get_sgate_hierarchy();
    vesk_create_removed_registers_db(run.impl, p);
    if (dump_before_processing())
        vdump_sgate_netlist(hierarchy, hierarchy->get_netlist(), "before_pre_synthesis_processing");
    // The passes stand left of the &&, so they run for this partition even when an earlier one
    // failed; turned round, the first failure would keep later partitions from being checked.
    run.result = run_netlist_processor_passes(hierarchy, run.impl.get_family()) && run.result;
    if (cfg_is_on("vesk_fake_pin_for_no_output_component", true))
        vesk_insert_temp_oterms_for_components_without_outputs(run.impl, p);
    if (cfg_is_on("vesk_split_bidir_for_virtual_pin", false) && p.is_top())
        vesk_split_bidirs_for_virtual_pins(run.impl, p);
    run.result = apply_retiming_recommendations(run.impl, p) && run.result;
    // The result covers the earlier partitions too. With partitions A, B and C where the passes of
    // B fail, A has been swept, while B and C get their passes but no sweep.
    if (!run.result) return;
    run.result = run.sweep.sgn_quick_sweep(&p, vesk_get_top_namespace(run.impl));
    if (!run.result || !check_wysiwyg_after_sweep()) return;
    // The check runs with the legacy interface opened on this partition's own namespace, whereas
    // the naming fix opens it on the top one.
    VESK_LEGACY_COMPILER_INTERFACE legacy(p.get_hdb(), false);
    run.result = check_wysiwyg_parameters(hierarchy, run.impl.get_family());
}

// Also called after a failed run; it then lists what the sweeps recorded up to that point.
void report_synthesized_away_modules(PRE_SYNTHESIS& run) {
    if (!cfg_is_on("vesk_enable_hierarchies_optimized_away_during_sweep_report", true) || DCL_ENV::is_dni_mode())
        return;
    for (const VESK_SYNTHESIZED_AWAY_MODULE_INFO& m : run.sweep.synthesized_away_modules())
        vesk_debug_msg(2, "Hierarchy optimized away during sweep: %s (%s), %u gates, %u registers",
                       m.hierarchy_name.c_str(), m.entity_name.c_str(), m.gates_before_sweep, m.registers);
    std::vector<VESK_SYNTHESIZED_AWAY_MODULE_INFO> records = run.sweep.synthesized_away_modules();
    run.impl.get_reporter()->vesk_create_synthesized_away_modules_report(run.impl.get_stage()->get_compiler_facade(),
                                                                         records);
}

}  // namespace

// Runs the per-partition steps over the whole design first and goes on to the design-wide steps
// only if every processed partition succeeded.
bool vesk_pre_synthesis_processing(VESK_RTL_STAGE::IMPL& impl) {
    PRE_SYNTHESIS run{impl, VESK_QUICK_SWEEP(impl)};
    sutil_remove_sqlite_in_dynamic_report(vesk_dynamic_report_dir());
    TARN_DESIGN* design = impl.get_current_design();
    for (TARN_PARTITION* p : design->partitions())
        if (is_processed(impl.get_partition_state(p))) process_partition(run, *p);
    if (run.result) {
        // A single partition has no parent component whose ports could differ from its pins, so
        // the fix is needed from two partitions on.
        if (design->partition_count() > 1) vesk_fixup_tdf_bdf_naming_issues(impl);
        run.result = vesk_create_flattened_tdb_netlist(impl);
        // Emptying comes last, so the flattened timing netlist is created while the partitions
        // assigned EMPTY still have their contents.
        if (run.result && cfg_is_on("vesk_enable_empty_partition", true)) run.result = vesk_empty_partitions(run.impl);
    }
    report_synthesized_away_modules(run);
    return run.result;
}

void vesk_insert_temp_oterms_for_components_without_outputs(VESK_RTL_STAGE::IMPL&, TARN_PARTITION& partition) {
    CDB_SGATE_LOMB_MODEL* sgate_model = vesk_current_sgate_model(partition);
    VESK_ASSERT(sgate_model);
    CDB_SGATE_NETLIST* netlist = sgate_model->get_sgate_netlist();
    VESK_ASSERT(netlist);
    for (CDB_SGATE_NODE* node : netlist->nodes()) {
        if (!node || node->get_sgate_type() != CDB_SGATE_COMPONENT_ENUM || node->num_oterms() != 0) continue;
        vesk_debug_msg(2, "Component %s has no outputs. Inserting temp oterm", node->get_string_hpath().c_str());
        CDB_SGATE_OTERM* oterm = node->add_output_term();
        // The new output term takes the component's own instance name; no separate name is made
        // for it here.
        oterm->set_instance_name(node->get_instance_name());
    }
}
