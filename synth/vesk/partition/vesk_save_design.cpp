// Saving a snapshot of the whole design: the snapshot follows the state of
// the design's partitions, every partition's models are written (a failed
// one fails the call without stopping the others), the saved names are
// cleaned up, and partitions the design no longer has leave the database.
#include <filesystem>
#include <string>
#include <vector>

#include "cfg/cfg.h"
#include "dcl/dcl.h"
#include "gen/gen.h"
#include "msg/msg.h"
#include "dump/vesk_dump.h"
#include "hdb/hdb.h"
#include "partition/vesk_name_maintenance.h"
#include "partition/vesk_partition_internal.h"
#include "partition/vesk_save.h"
#include "stage/vesk_hack_warning.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_utils.h"
#include "tarn/tarn.h"
#include "tarn/tarn_partition_snapshot.h"
#include "tdb/tdb.h"

using STATE = VESK_RTL_STAGE::PARTITION_STATE;
using SNAPSHOT = TARN_SNAPSHOT_BASE::TYPE;

namespace {

constexpr const char* kFlatEntry = "_flat";

// The state of the first partition, in pre-order, that is not pre-compiled.
STATE reference_state(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& top) {
    for (TARN_PARTITION* p : top.sub_tree()) {
        STATE s = impl.get_partition_state(p);
        if (s != STATE::PRECOMPILED) return s;
    }
    return STATE::PRECOMPILED;
}

void post_cannot_save(const std::string& why) {
    MSG_E msg;
    msg.fill("Cannot save the design: %1!s!/EVESK_SAVE_DESIGN", why);
    msg.post();
}

// The snapshot to write for the reference state, or NONE (reported) when
// the design cannot be saved as asked.
SNAPSHOT snapshot_to_write(STATE reference, SNAPSHOT asked) {
    const char* asked_name = TARN_SNAPSHOT::to_string(asked);
    switch (reference) {
        case STATE::NONE:
            post_cannot_save("no partition is elaborated (elaboration or uniquify failed, or did not run)");
            return TARN_SNAPSHOT_BASE::NONE;
        case STATE::SOURCE: return TARN_SNAPSHOT_BASE::ELABORATED;
        case STATE::PRECOMPILED: return asked;
        case STATE::UNIQUIFIED:
        case STATE::MAPPED:
        case STATE::SYNTHESIZED: {
            SNAPSHOT wanted = vesk_snapshot_for_state(reference);
            if (asked == wanted) return asked;
            post_cannot_save(std::string("the snapshot \"") + asked_name + "\" does not match the design's state; save it as \"" +
                             TARN_SNAPSHOT::to_string(wanted) + "\"");
            return TARN_SNAPSHOT_BASE::NONE;
        }
        default: VESK_INTERNAL_ERROR("Unknown top partition state during save_design()");
    }
}

// The names of a read-only names model stay as they are.
bool names_are_read_only(TARN_PARTITION& p) {
    LOMB_MODEL* names = p.get_state().find(TARN_PARTITION::NAMES_MODEL);
    return names != nullptr && names->is_read_only();
}

void prepare_synthesized_snapshot(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& top, bool top_is_precompiled) {
    for (TARN_PARTITION* p : top.sub_tree()) {
        GEN_PROFILER scope(VESK_COMPONENT_TAG, "vesk_sweep_name", 0x7fffffff);
        if ((p->is_top() && top_is_precompiled) || names_are_read_only(*p)) continue;
        vesk_sweep_namespace(*p);
    }
    if (!cfg_is_on("vesk_keep_inames_in_flat", false)) vesk_clean_up_flat_hdb(impl);
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(TARN_ROOT::get().get_project_dir()) / vesk_flat_mif_directory(),
                                ec);
}

// Renumbering the saved names is allowed unless the partitioned snapshot's
// timing netlist on disk refers to them by id.
bool compaction_allowed(SNAPSHOT snapshot) {
    if (snapshot != TARN_SNAPSHOT_BASE::PARTITIONED) return true;
    TDB_MANAGER* timing = TDB_MANAGER::get();
    return timing == nullptr || !timing->sgate_sta_netlist_on_disk();
}

// A synthesized snapshot carries no copies of memory-initialisation files:
// its atoms hold the contents.
void remove_mif_models(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& p) {
    static bool noted = false;
    if (!noted) {
        noted = true;
        vesk_report_hack_warning(__FILE__, __LINE__, "", 304058,
                                 "When we do not copy all directory models in set_current_snapshot then remove this code");
    }
    tarn_remove_saved_model(*impl.get_lomb_service(), p, TARN_SNAPSHOT_BASE::SYNTHESIZED, "mifs");
}

bool saves_partition(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& p, bool top_is_precompiled) {
    if (p.is_top() && top_is_precompiled) return false;
    STATE s = impl.get_partition_state(&p);
    return s != STATE::DISSOLVED && s != STATE::PRECOMPILED;
}

bool save_partitions(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& top, SNAPSHOT snapshot, bool top_is_precompiled,
                     TARN_SNAPSHOT_SAVE& design_save) {
    const bool partitioned = snapshot == TARN_SNAPSHOT_BASE::PARTITIONED;
    const bool sweep_after = partitioned && cfg_is_on("vesk_sweep_names_right_after_partitioned_snapshot", true);
    const bool compact = compaction_allowed(snapshot);
    bool all_ok = true;
    for (TARN_PARTITION* p : top.sub_tree()) {
        if (!saves_partition(impl, *p, top_is_precompiled)) continue;
        if (partitioned) vesk_copy_mif_files_to_partition(impl, *p);
        bool ok = vesk_save_partition(impl, *p, VESK_SAVE_KEY(), &design_save);
        if (sweep_after) {
            vesk_sweep_unused_names(impl, *p);
            if (compact) vesk_compact_names(impl, *p);
        }
        if (ok && snapshot == TARN_SNAPSHOT_BASE::SYNTHESIZED) remove_mif_models(impl, *p);
        all_ok = ok && all_ok;
    }
    return all_ok;
}

void remove_stale_partitions(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& top) {
    LOMB_SERVICE& db = *impl.get_lomb_service();
    TARN_DESIGN* design = impl.get_current_design();
    for (const std::string& name : tarn_list_stored_partitions(db, top)) {
        if (name == kFlatEntry || design->get_partition(name) != nullptr) continue;
        vesk_debug_msg(2, "Remove stale partition %s", name.c_str());
        tarn_remove_stored_partition(db, top, name);
    }
}

// The dumps a save writes on request: names, options and assignments of a
// uniquified or synthesized design; the SDC dump of the netlist constraints
// and the hierarchy-database dumps of a synthesized one.
void write_debug_dumps(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& top, STATE reference) {
    if (cfg_is_on("vesk_dump_hdb_names_assignments_options", false)) {
        if (reference == STATE::UNIQUIFIED) vesk_dump_names_assignments_options(impl, "uniquified");
        if (reference == STATE::SYNTHESIZED) vesk_dump_names_assignments_options(impl, "synthesized");
    }
    if (reference != STATE::SYNTHESIZED) return;
    TARN_DESIGN& design = *impl.get_current_design();
    HDB_INSTANCE_NAME* top_name = top.get_instance_name();
    if (cfg_is_on("cdb_constraints_to_sdc", false))
        vesk_write_synthesized_sdc_file(top_name ? top_name->get_namespace() : nullptr);
    if (cfg_is_on("vesk_dump_hdb", false)) {
        vesk_dump_hdb(impl, "synthesized");
        vesk_dump_flat_hdb(impl, design, "synthesized");
    }
    if (cfg_is_on("hdb_dump_stat", false)) vesk_dump_hdb_stats_summary(impl, design, "synthesized");
}

}  // namespace

bool vesk_save_design(VESK_RTL_STAGE::IMPL& impl, SNAPSHOT asked) {
    TARN_PARTITION* top = impl.get_current_design()->get_top_partition();
    if (top == nullptr) {
        post_cannot_save("the design has no partitions");
        return false;
    }
    const bool top_is_precompiled = impl.get_partition_state(top) == STATE::PRECOMPILED;
    const STATE reference = reference_state(impl, *top);
    const SNAPSHOT snapshot = snapshot_to_write(reference, asked);
    if (snapshot == TARN_SNAPSHOT_BASE::NONE) return false;

    if (reference == STATE::SYNTHESIZED) {
        if (vesk_is_formal_verification_zek_on(impl) && !vesk_in_structured_asic_flow())
            SYNTH::SFV::write_post_synthesis_zek_tcl(vesk_get_partition_module_name(impl, *top));
        prepare_synthesized_snapshot(impl, *top, top_is_precompiled);
    }
    const bool cleans_parameters =
        reference == STATE::UNIQUIFIED || reference == STATE::MAPPED || reference == STATE::SYNTHESIZED;
    if (cleans_parameters && cfg_is_on("vesk_clean_up_parameters_from_hdl", true)) vesk_clean_up_params_from_hdl(impl);
    if (snapshot == TARN_SNAPSHOT_BASE::ELABORATED)
        vesk_debug_msg(2, "%s",
                       "Skipping encrypted file copy for elaborated snapshot writing. This is an internal snapshot only");
    if (snapshot == TARN_SNAPSHOT_BASE::SYNTHESIZED) vesk_discard_timing_netlist_model(impl);

    // Leftovers of a save that a crash or kill cut short go first.
    tarn_remove_unfinished_writes(*impl.get_lomb_service());
    // The snapshot changes only when every partition is written: until the
    // commit, readers keep taking the previous one.
    TARN_SNAPSHOT_SAVE design_save(*impl.get_lomb_service(), *top, snapshot);
    bool all_ok = save_partitions(impl, *top, snapshot, top_is_precompiled, design_save);
    std::string error;
    if (all_ok && !design_save.commit(&error)) {
        post_cannot_save(error);
        all_ok = false;
    }
    if (!all_ok) vesk_debug_msg(2, "Snapshot %s not saved: the previous one stays current", TARN_SNAPSHOT::to_string(snapshot));
    // The partitioned snapshot is an intermediate one: the design's current
    // snapshot stays what it was.
    if (all_ok && snapshot != TARN_SNAPSHOT_BASE::PARTITIONED) impl.get_current_design()->set_current_snapshot(snapshot);

    write_debug_dumps(impl, *top, reference);
    impl.notify_on_save_design();
    remove_stale_partitions(impl, *top);
    return all_ok;
}

// ---------------------------------------------------------------------------
// Exported operations
// ---------------------------------------------------------------------------

bool VESK_RTL_STAGE::save(TARN_PARTITION& partition) {
    // No built-in key: the partition's own namespace decides on encryption.
    return vesk_save_partition(*m_impl, partition, VESK_SAVE_KEY());
}

bool VESK_RTL_STAGE::save_design(TARN_SNAPSHOT_BASE::TYPE snapshot) { return vesk_save_design(*m_impl, snapshot); }

bool vesk_snapshot_by_name(const std::string& snapshot_name, SNAPSHOT* snapshot) {
    if (snapshot_name.empty()) {
        post_cannot_save("no snapshot name was given");
        return false;
    }
    *snapshot = TARN_SNAPSHOT_BASE::NONE;
    for (int i = 0; i < TARN_SNAPSHOT_BASE::COUNT; ++i)
        if (snapshot_name == TARN_SNAPSHOT_BASE::NAMES[i]) *snapshot = static_cast<SNAPSHOT>(i);
    // A name spelt otherwise (such as "Final") is no snapshot: saving under
    // another one would hide the mistake.
    if (*snapshot == TARN_SNAPSHOT_BASE::NONE && snapshot_name != TARN_SNAPSHOT_BASE::NAMES[TARN_SNAPSHOT_BASE::NONE]) {
        post_cannot_save("\"" + snapshot_name + "\" is not a snapshot name (they are spelt in lower case, as \"final\")");
        return false;
    }
    return true;
}
