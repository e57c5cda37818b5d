// Saving one partition's models as a snapshot and loading them back.
//
// A save writes every model of the partition's unspecified state (names
// first, so netlists resolve their names in them) into a new iteration of
// the snapshot: <partition>/<version>/<snapshot>/<iteration>/<model>.tvm.
// The file "state.meta" in the iteration's folder is written last; it lists
// the models, holds the partition's emptied status and the design digest of
// the save it belongs to. An iteration without it was never finished and is
// not read. A save that fails removes what it wrote.
//
// The snapshot of a design is saved as one transaction (TARN_SNAPSHOT_SAVE):
// every partition's new iteration is written first, and only then the
// snapshot's manifest "design.manifest" in the top partition's snapshot
// folder (<top>/<version>/<snapshot>/design.manifest) is renamed over the old
// one. The manifest names the iteration of every partition of the snapshot
// and the design digest they share; a reader loads the iterations it names,
// so a save cut short leaves the previous snapshot whole and current, and a
// partition whose digest differs from the manifest's is refused.
//
// state.meta (text, version 1):
//   torvane-state-meta 1
//   emptied 0|1
//   design <digest>         the save the iteration belongs to
//   model <name>            one line per model, in write order
// design.manifest (text, version 2; version 1, without "child" lines, is
// still read):
//   torvane-design-manifest 2
//   design <digest>
//   partition <iteration> <name>   one line per partition of the snapshot
//   child <user> <parent> <instance> <name>
//                                  one line per saved partition below the
//                                  top: user 1 when the project named it, the
//                                  parent partition's name, and the leaf
//                                  names down to its instance joined by '|',
//                                  from the root of the design's names (the
//                                  namespace of the top's instance) when the
//                                  path starts with '|', else from the root
//                                  of the parent's "names"; parent and
//                                  leaves percent-encoded (space, '|', '%'
//                                  and control characters)
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tarn/tarn.h"

struct TARN_SAVED_STATE {
    int iteration = -1;
    bool emptied = false;
    std::string design;  // digest of the save that wrote it
    std::vector<std::string> models;
};

// The manifest of a design's snapshot: the design digest and, by partition
// name, the iteration that holds the partition's models.
struct TARN_SNAPSHOT_MANIFEST {
    // Where a saved partition below the top sits, so that a process that
    // knows only the top can make it again.
    struct PLACE {
        std::string name;
        std::string parent;
        // Leaf names of its instance, from the root of the design's names (the
        // namespace of the top's instance) or of the parent's names.
        std::vector<std::string> instance;
        bool in_design_names = false;
        bool user = false;
    };
    std::string design;
    std::vector<std::pair<std::string, int>> partitions;
    std::vector<PLACE> tree;  // empty in a manifest written before the tree was kept
    std::optional<int> iteration_of(const std::string& partition) const;
};

// After parent's models were loaded (its "names" are parent_names): the
// partitions the manifest places under parent. One the design lacks is made
// there, on its saved instance, with the top's location
// and the saved name; one it has under parent takes that instance again
// (the names it pointed into were replaced). The partitions made are added
// to *made. False with the reason when the names do not hold a saved
// instance or the name is taken elsewhere in the design.
bool tarn_place_saved_children(TARN_DESIGN& design, const TARN_SNAPSHOT_MANIFEST& manifest, TARN_PARTITION& parent,
                               HDB_NAMESPACE* parent_names, std::vector<TARN_PARTITION*>* made, std::string* error);

// One save of a design's snapshot, all or nothing. save() writes each
// partition's models as a new iteration that readers do not take yet;
// commit() writes the manifest naming them (renamed in whole), then removes
// the partitions' other iterations. A save destroyed without a commit
// removes the iterations it wrote: the previous snapshot stays current.
class TARN_SNAPSHOT_SAVE {
public:
    // A new save of the whole design (the manifest names only the
    // partitions saved now), or, with keep_others, an update of the current
    // manifest that replaces the partitions saved now and keeps the others
    // and the design digest.
    TARN_SNAPSHOT_SAVE(LOMB_SERVICE& db, const TARN_PARTITION& top, TARN_SNAPSHOT_BASE::TYPE snapshot,
                       bool keep_others = false);
    ~TARN_SNAPSHOT_SAVE();
    TARN_SNAPSHOT_SAVE(const TARN_SNAPSHOT_SAVE&) = delete;
    TARN_SNAPSHOT_SAVE& operator=(const TARN_SNAPSHOT_SAVE&) = delete;

    TARN_SNAPSHOT_BASE::TYPE snapshot() const { return m_snapshot; }
    const std::string& design_digest() const { return m_manifest.design; }
    // Writes the partition's unspecified-state models, except those named in
    // leave_out, as the snapshot's next iteration. False with the reason.
    bool save(TARN_PARTITION& partition, const std::vector<std::string>& leave_out, bool emptied,
              std::string* error);
    // Makes the saved iterations the snapshot; false with the reason (the
    // previous snapshot then stays current).
    bool commit(std::string* error);

private:
    struct WRITTEN {
        const TARN_PARTITION* partition;
        int iteration;
    };
    LOMB_SERVICE& m_db;
    const TARN_PARTITION& m_top;
    TARN_SNAPSHOT_BASE::TYPE m_snapshot;
    TARN_SNAPSHOT_MANIFEST m_manifest;
    std::vector<WRITTEN> m_written;
    bool m_committed = false;
};

// The manifest of the snapshot of the partition's design; nullopt when the
// snapshot was never saved whole (or the manifest cannot be read).
std::optional<TARN_SNAPSHOT_MANIFEST> tarn_read_snapshot_manifest(const LOMB_SERVICE& db,
                                                                  const TARN_PARTITION& partition,
                                                                  TARN_SNAPSHOT_BASE::TYPE snapshot);
// The saved state of the partition that the snapshot's manifest names,
// checked against the manifest's design digest; nullopt with the reason
// (no manifest, the partition is not in it, its iteration is missing or
// unfinished, or it comes from another save of the design).
std::optional<TARN_SAVED_STATE> tarn_snapshot_state_to_load(const LOMB_SERVICE& db, const TARN_PARTITION& partition,
                                                            TARN_SNAPSHOT_BASE::TYPE snapshot, std::string* error);
// Path of that manifest file.
std::string tarn_snapshot_manifest_path(const LOMB_SERVICE& db, const TARN_PARTITION& partition,
                                        TARN_SNAPSHOT_BASE::TYPE snapshot);

// Saves one partition into the design's current snapshot: a save of its
// own (TARN_SNAPSHOT_SAVE keeping the other partitions). False with the reason.
bool tarn_save_partition_state(LOMB_SERVICE& db, TARN_PARTITION& partition, TARN_SNAPSHOT_BASE::TYPE snapshot,
                               const std::vector<std::string>& leave_out, bool emptied, std::string* error);
// The latest finished iteration of the partition's snapshot, whether a
// manifest names it or not; nullopt when none.
std::optional<TARN_SAVED_STATE> tarn_find_saved_state(const LOMB_SERVICE& db, const TARN_PARTITION& partition,
                                                      TARN_SNAPSHOT_BASE::TYPE snapshot);
// Loads the iteration the snapshot's manifest names for the partition into
// its unspecified state (whose models, but "names" when the snapshot has
// none, it replaces; into *replaced when given, else they are destroyed).
// Refused when the snapshot has no manifest, the manifest does not name the
// partition, or the iteration's design digest is not the manifest's. False
// with the reason; the state is untouched then.
bool tarn_load_partition_state(const LOMB_SERVICE& db, TARN_PARTITION& partition, TARN_SNAPSHOT_BASE::TYPE snapshot,
                               std::string* error, TARN_STATE* replaced = nullptr);
// Removes the model from the latest finished iteration of the partition's
// snapshot (its file and its line in state.meta); false when that iteration
// has no such model or cannot be rewritten.
bool tarn_remove_saved_model(const LOMB_SERVICE& db, const TARN_PARTITION& partition,
                             TARN_SNAPSHOT_BASE::TYPE snapshot, const std::string& model);
// Removes the temporary files that a write interrupted by a crash or a
// kill left in the database folder; returns how many.
size_t tarn_remove_unfinished_writes(const LOMB_SERVICE& db);
// Names of the partitions (path field 2) that have models in the database
// under the design's location fields 0, 1 and 3.
std::vector<std::string> tarn_list_stored_partitions(const LOMB_SERVICE& db, const TARN_PARTITION& top);
// Removes every stored model of the partition named name at the top's location.
size_t tarn_remove_stored_partition(LOMB_SERVICE& db, const TARN_PARTITION& top, const std::string& name);
