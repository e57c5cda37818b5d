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

#include <optional>
#include <string>
#include <vector>

#include "tarn/tarn.h"

class CDB_ATOM_NETLIST;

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

    // Design-rule checks of a synthesized design (tarn_design_checks.cpp);
    // each posts one error per fault it finds and is false when it found any.
    // No RAM atom of any partition is clocked by an inverted clock.
    static bool check_inverted_clock_ram(TARN_DESIGN& design);
    // The b20k RAM blocks of reconfigurable partitions keep their control
    // signals inside the partition; no partition is reconfigurable here, so
    // there is nothing to reject.
    static bool check_pr_has_valid_b20k_control(TARN_DESIGN& design);
    // No child partition's output drives one of its own inputs through a
    // bare wire of its parent (a loop that no logic breaks), in the atom
    // netlists of the partition and of every partition below it.
    static bool check_no_wire_loop_across_partition(TARN_PARTITION& partition, bool unused);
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

    // ---- Partition database files (tarn_import.cpp). A partition database
    // file is the design database folder of another project ("<project>/tv_db");
    // the top partition of its "synthesized" snapshot is imported, pre-compiled,
    // as a partition of this design. Imports are held in memory until the
    // partition is loaded: nothing is written to this project's database.
    // Whether the file's partition can be imported for the partition at
    // hpath: nullopt, with an error naming the file, when the file is no
    // design database holding a synthesized top partition with its names and
    // atom netlist; true otherwise.
    static std::optional<bool> check_ip_before_import(const std::string& partition, const std::string& hpath,
                                                      const std::string& file);
    // Reads the file's synthesized top partition for the partition named
    // partition; paths receives the database paths of the models read.
    // False with an error naming the file.
    static bool import_ip(const std::string& file, const std::string& partition, std::vector<LOMB_PATH>& paths,
                          bool unused, bool unused2);
    // The snapshot a partition is to be taken from: this platform preserves
    // no partition at a later snapshot, so the default.
    static std::optional<TARN_SNAPSHOT_BASE::TYPE> get_snapshot_to_load(TARN_PARTITION& partition,
                                                                       TARN_SNAPSHOT_BASE::TYPE default_snapshot);
    // Engineering change orders of an imported partition: none are kept on
    // this platform, so nothing to apply.
    static bool perform_eco_on_imported_partition(TARN_PARTITION& partition) { return true; }
    // Moves the models imported for the partition's name into its
    // unspecified state; false with an error when nothing was imported for it.
    static bool load_pre_compile_partition_in_syn(TARN_PARTITION& partition);
    // The partition's imported atom netlist (its "netlist" model); null without one.
    static CDB_ATOM_NETLIST* get_atom_netlist(const TARN_PARTITION& partition);
    // Drops every import not yet loaded (the next design, tests).
    static void forget_imports();

    // Placement checks of IP instances after synthesis (tarn_design_checks.cpp):
    // IP cores whose parts must share a partition, or lie in the root
    // partition. The IP records of this platform carry no such placement
    // rule, so both find nothing to reject in any namespace.
    static bool check_ip_things_are_in_same_partition(HDB_NAMESPACE* names);
    static bool check_ip_things_are_in_root_partition(HDB_NAMESPACE* names);

    // ---- Loading a saved design for synthesis (tarn_import.cpp).
    enum LOAD_TYPE { LOAD_NONE = 0, LOAD_FOR_SYNTHESIS = 1 };
    struct LOAD_SETTING {
        bool first = false;
        bool second = true;
        bool third = false;
    };
    // Opens the design and loads, into each partition's unspecified state,
    // the models the snapshot's manifest names for it; a partition the
    // manifest does not name keeps what it has. The partitions the manifest
    // places below a loaded one are made again (a new process's design has
    // only its top) and loaded after it. False with an error naming the
    // snapshot when the top partition cannot be loaded or a saved partition
    // cannot be placed.
    static bool load_design(TARN_DESIGN& design, const LOMB_SERVICE& db, TARN_SNAPSHOT_BASE::TYPE snapshot,
                            LOAD_TYPE type, LOAD_SETTING setting);
    // The snapshot the partition's models were loaded from by load_design; none when not loaded.
    static std::optional<TARN_SNAPSHOT_BASE::TYPE> get_loaded_snapshot(const TARN_PARTITION& partition);
    // Whether the design's snapshot was saved whole and its partitions compiled.
    static bool is_successful_compiled_snapshot(const TARN_DESIGN& design, const LOMB_SERVICE& db,
                                                TARN_SNAPSHOT_BASE::TYPE snapshot);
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
