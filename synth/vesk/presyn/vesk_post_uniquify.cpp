// Post-uniquify processing: the last step of design-wide uniquify. It
// checks the partition assignments and the partition tree, prepares every
// partition for synthesis, brings the snapshots up to date, sets the
// preserve-for-debug name flags, optionally sweeps unused names and cleans
// the flat hierarchy database, and rejects user partitions on plexuns. A
// false result resets the top partition to NONE, so synthesis refuses the
// design.
#include <string>

#include "acf/acf.h"
#include "asgn/vesk_assignment_processor.h"
#include "analysis/vesk_analysis_internal.h"
#include "dump/vesk_dump.h"
#include "fio/fio_beside.h"
#include "stage/vesk_msg_post.h"
#include "basex/basex.h"
#include "cfg/cfg.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "partition/vesk_partition_internal.h"
#include "partition/vesk_name_maintenance.h"
#include "presyn/vesk_post_uniquify.h"
#include "analysis/vesk_design_rule_helper.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "sutil/sutil_source_digest.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_utils.h"
#include "tarn/tarn.h"
#include "tarn/tarn_checks.h"
#include "vdump/vdump.h"

namespace {

using STATE = VESK_RTL_STAGE::PARTITION_STATE;

constexpr int PLEXUN_FILE_FLAG_A = 12;
constexpr int PLEXUN_FILE_FLAG_B = 5;
constexpr uint32_t PROFILE_MASK = 0x7ffffeff;

uint32_t profile_mask() {
    static const CFG_CACHED_SWITCH single("single_hier_profile", false);
    return single ? PROFILE_MASK : 0;
}

// The design-rule helper's check of the partition tree.
bool check_partition_tree(VESK_RTL_STAGE::IMPL& impl) {
    return impl.get_design_rule_helper()->check_partition_tree();
}

BASEX_ENTITY* entity_of(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& p) {
    HDB_INSTANCE_NAME* iname = p.get_instance_name();
    if (!iname || !iname->get_source_component()) return nullptr;
    return vesk_get_entity(impl, iname, impl.get_sgate_component_for_partition(&p));
}

// The partition-tree and design checks; when they pass, the preserve-SDC
// setting of every partition may be switched off.
bool run_design_checks(VESK_RTL_STAGE::IMPL& impl, bool ok) {
    TARN_DESIGN& design = *impl.get_current_design();
    bool tree_ok = check_partition_tree(impl);
    bool passed = ok && tree_ok && TARN_CHECK_DESIGN::syn_post_uniquify_design_check(design, impl.get_family()) &&
                  TARN_DATABASE_UTILS::check_for_bad_preserve_or_lomb_file_partition_directives(
                      design, TARN_SNAPSHOT_BASE::SYNTHESIZED, false);
    if (passed && cfg_is_on("tarn_vesk_disable_preserve_sdc", false)) {
        for (TARN_PARTITION* p : design.partitions())
            p->get_state(TARN_PARTITION::s_unspecified).set_preserve_sdc(false);
        vesk_debug_msg(2, "%s", "preserve_sdc disabled for via INI tarn_disable_preserve_sdc. WARNING: This option "
                                "is sticky - will propagate to subsequent snapshots");
    }
    return passed;
}

// The design's SDC read order is always read; its sources are made and
// moved into the constraint models only when the checks passed.
bool update_sdc_models(VESK_RTL_STAGE::IMPL& impl, bool checks_passed) {
    TARN_SDC_DIR_MODEL_UTILS::read_sdc_read_order(vesk_asgn_get_flat_namespace(*impl.get_current_design()));
    return checks_passed && TARN_SDC_DIR_MODEL_UTILS::create_sdc_read_order_and_src() &&
           TARN_SDC_DIR_MODEL_UTILS::move_from_src_to_models();
}

void sweep_names_of_partitions(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& top) {
    for (TARN_PARTITION* p : top.sub_tree()) {
        STATE state = impl.get_partition_state(p);
        VESK_ASSERT(state != VESK_RTL_STAGE::PARTITION_STATE::DISSOLVED);
        if (state == STATE::PRECOMPILED) continue;
        vesk_sweep_unused_names(impl, *p);
    }
}

void dump_sgate_conversion(VESK_RTL_STAGE::IMPL& impl) {
    for (TARN_PARTITION* p : impl.get_current_design()->partitions()) {
        CDB_SGATE_LOMB_MODEL* model = impl.get_sgate_model_for_partition(p);
        if (model && model->get_sgate_hierarchy())
            vdump_sgate_netlist(model->get_sgate_hierarchy(), model->get_sgate_netlist(), "post_sgate_conversion");
    }
}

}  // namespace

bool VESK_RTL_STAGE::post_uniquify() {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "post_uniquify", profile_mask(), "Uniquify");
    return m_impl->post_uniquify();
}

bool VESK_RTL_STAGE::IMPL::post_uniquify() {
    TARN_DESIGN* design = get_current_design();
    for (TARN_PARTITION* p : design->partitions())
        if (!p->is_top()) vesk_update_component_port_names(*this, *p);
    bool ok = vesk_check_partition_assignments_after_uniquify(*this);
    if (ok) ok = vesk_pre_synthesis_processing(*this);
    TARN_PARTITION* top = design->get_top_partition();
    if (ok) vesk_clear_partitioned_snapshots_for_user_partition(*this);
    bool result = update_sdc_models(*this, run_design_checks(*this, ok));
    vesk_process_preserve_for_debug(*top);
    if (cfg_is_on("vesk_dump_hdb", false) || cfg_is_on("vesk_dump_hdb_after_uniquify", false)) vesk_dump_hdb(*this, "unique");
    vesk_dump_assignments_for_regtests(*design);
    vesk_dump_name_table_for_regtests(*this);
    vesk_dump_source_components_for_regtests(*this);
    if (cfg_is_on("vesk_sweep_names_before_partitioned_snapshot", false)) sweep_names_of_partitions(*this, *top);
    if (cfg_is_on("vesk_clean_up_flat_hdb_before_partitioned_snapshot", false)) vesk_clean_up_flat_hdb(*this);
    if (cfg_is_on("hdb_dump_stat", false)) vesk_dump_hdb_stats_summary(*this, *design, "uniquified");
    const auto dump_digests = [top] {
        // The digest file is for later runs and people; as when it is
        // written here, a failure to write it is no failure of the run.
        FIO_COMMITS_BESIDE beside([](const std::string&) {});
        sutil_dump_source_file_md5(top);
    };
    if (!result) {
        set_partition_state(top, PARTITION_STATE::NONE);
        dump_digests();
    } else {
        dump_digests();
        result = vesk_check_user_partition_on_plexun(*this, *top);
    }
    if (cfg_is_on("vesk_dump_sgate_conversion", false)) dump_sgate_conversion(*this);
    return result;
}

bool vesk_check_user_partition_on_plexun(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& top) {
    if (!cfg_is_on("vesk_check_user_partition_on_plexun", true)) return true;
    bool result = true;
    for (TARN_PARTITION* p : top.sub_tree()) {
        if (!p->is_user_partition()) continue;
        BASEX_ENTITY* entity = entity_of(impl, *p);
        BASEX_SRC_FILE* file = entity ? entity->get_file() : nullptr;
        if (!file || !(file->test_flag(PLEXUN_FILE_FLAG_A) || file->test_flag(PLEXUN_FILE_FLAG_B))) continue;
        HDB_INSTANCE_NAME* iname = p->get_instance_name();
        vesk_post_msg_at_iname(VESK_MSG::EVESK_USER_PARTITION_ISA_PLEXUN_ERROR(p->get_name()), &iname, nullptr);
        result = false;
    }
    return result;
}

void vesk_clear_partitioned_snapshots_for_user_partition(VESK_RTL_STAGE::IMPL& impl) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "clear_partitioned_snapshots_for_user_partition", profile_mask());
    // No partition can ask for a rapid recompile on this platform.
    TARN_DESIGN& design = *impl.get_current_design();
    for (TARN_PARTITION* p : design.partitions()) {
        if (p->is_top() || impl.get_partition_state(p) != STATE::UNIQUIFIED) continue;
        // A partition without a partition assignment of its own is no user partition.
        HDB_INSTANCE_NAME* iname = p->get_instance_name();
        if (!HDB_OPTION::get_option(iname, ACF_VARIABLE_TYPE_PARTITION, true, 0) || !vesk_is_user_partition(iname))
            continue;
        TARN_DATABASE_UTILS::invalidate_stale_snapshots(design, p->get_db_path(), TARN_SNAPSHOT_BASE::SYNTHESIZED);
    }
}

void vesk_update_component_port_names(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition) {
    CDB_SGATE_COMPONENT* component = impl.get_sgate_component_for_partition(&partition);
    CDB_SGATE_LOMB_MODEL* model = impl.get_sgate_model_for_partition(&partition);
    if (!component || !component->is_port_prototype_known() || !model) return;
    CDB_SGATE_HIERARCHY* sgate_hier = model->get_sgate_hierarchy();
    VESK_ASSERT(sgate_hier);
    CDB_SGATE_NETLIST* sgate_netlist = sgate_hier->get_netlist();
    VESK_ASSERT(sgate_netlist);
    for (CDB_SGATE_NODE* node : sgate_netlist->nodes()) {
        if (!node || node->get_sgate_type() != CDB_SGATE_IO_ENUM || !node->has_string_name()) continue;
        if (!node->get_instance_name()) continue;
        // The pin's unit name: the leaf text of its instance name.
        component->update_port_name(node->get_string_name(), node->get_instance_name()->get_instance_name());
    }
}
