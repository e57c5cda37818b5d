// Partition-library checks and database utilities that synthesis runs once
// its partitions are unique: partition names, the partial-reconfiguration
// checks, the post-uniquify design check, the preserve / database-file
// directive check, and the removal of stale snapshots.
//
// This platform has no partial reconfiguration, preservation or database-
// file partition directives of its own, so the checks of those settings
// find nothing to reject; what they can check here (names, the tree) they
// check for real.
#pragma once

#include <string>

#include "tarn/tarn.h"

// What keeps a name from naming a partition's folder of the design database
// on any host: "is empty", or "holds ..." a separator or wildcard character
// (/ \ | : * ? " < >), a control character or "..", or "is \".\"". Empty
// when the name is fine.
std::string tarn_partition_name_fault(const std::string& name);

class TARN_CHECK_DESIGN {
public:
    // Every partition has a parent in the design but the top, and its
    // instance name (when it has one) is not shared with another partition.
    static bool syn_post_uniquify_design_check(TARN_DESIGN& design, uint32_t family);
    // The partition's options for partial reconfiguration are sound (none
    // are supported, so always true).
    static bool has_valid_partition_options_for_pr(TARN_PARTITION& partition, uint32_t family, bool unused);
    // The root partition is not a partial-reconfiguration partition.
    static bool check_root_partition_is_not_pr(TARN_DESIGN& design);
};

class TARN_DATABASE_UTILS {
public:
    // A partition's database name (a folder of the design database) has no
    // fault (tarn_partition_name_fault); one that has is an error naming the
    // partition, its instance and the fault.
    static bool valid_partition_name(TARN_PARTITION& partition, bool unused);
    // Preserve or database-file directives that cannot be honoured for the
    // snapshot; none exist on this platform, so true.
    static bool check_for_bad_preserve_or_lomb_file_partition_directives(TARN_DESIGN& design,
                                                                         TARN_SNAPSHOT_BASE::TYPE snapshot, bool unused);
    // Drops the states from the snapshot on of the partition at the path
    // (fields 0-3), so that a later snapshot cannot be taken for current.
    static void invalidate_stale_snapshots(TARN_DESIGN& design, const LOMB_PATH& path,
                                           TARN_SNAPSHOT_BASE::TYPE snapshot);
    // Marks the partition as compiled by its last synthesis, or not.
    static void set_partition_successfully_compiled(TARN_PARTITION& partition, bool compiled) {
        partition.set_successfully_compiled(compiled);
    }
    // The dynamic-reconfiguration model of the partition's current state:
    // made, then filled (filling needs a model made before; false without).
    static bool create_dynamic_reconfig_model_for_partition(TARN_PARTITION& partition);
    static bool populate_dynamic_reconfig_model_for_partition(TARN_PARTITION& partition);
};

// The design's SDC constraint files: the files of SDC kind registered in
// the flat namespace give the read order; their texts are read into the
// design's sources, which then become its constraint models.
class TARN_SDC_DIR_MODEL_UTILS {
public:
    // Source-file kind of an SDC constraint file.
    static constexpr int SDC_FILE_TYPE = 38;
    // The read order: the namespace's SDC files in registration order.
    static void read_sdc_read_order(HDB_NAMESPACE* flat_namespace);
    // Reads every file of the read order (relative paths from the project
    // folder) into the sources; false, with an error naming the file, when
    // one cannot be read.
    static bool create_sdc_read_order_and_src();
    // The sources become the constraint models (replacing earlier ones);
    // false when the current design has none to take them.
    static bool move_from_src_to_models();
};
