// Saving one partition's models as a snapshot and loading them back.
//
// A save writes every model of the partition's unspecified state (names
// first, so netlists resolve their names in them) into a new iteration of
// the snapshot: <partition>/<snapshot>/<iteration>/<model>.tvm. The file
// "state.meta" in the iteration's folder is written last; it lists the
// models and holds the partition's emptied status. An iteration without it
// was never finished and is not read; the next save of that snapshot
// removes it, and a finished save removes the iterations before it. A save
// that fails removes what it wrote, so a reader sees the previous snapshot
// or the new one, never a mix.
//
// state.meta (text, version 1):
//   torvane-state-meta 1
//   emptied 0|1
//   model <name>            one line per model, in write order
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tarn/tarn.h"

struct TARN_SAVED_STATE {
    int iteration = -1;
    bool emptied = false;
    std::vector<std::string> models;
};

// Writes the partition's unspecified-state models, except those named in
// leave_out, as the snapshot's next iteration. False with the reason.
bool tarn_save_partition_state(LOMB_SERVICE& db, TARN_PARTITION& partition, TARN_SNAPSHOT_BASE::TYPE snapshot,
                               const std::vector<std::string>& leave_out, bool emptied, std::string* error);
// The latest finished iteration of the partition's snapshot; nullopt when none.
std::optional<TARN_SAVED_STATE> tarn_find_saved_state(const LOMB_SERVICE& db, const TARN_PARTITION& partition,
                                                      TARN_SNAPSHOT_BASE::TYPE snapshot);
// Loads the latest finished iteration into the partition's unspecified
// state (whose models, but "names" when the snapshot has none, it
// replaces). False with the reason; the state is untouched then.
bool tarn_load_partition_state(const LOMB_SERVICE& db, TARN_PARTITION& partition, TARN_SNAPSHOT_BASE::TYPE snapshot,
                               std::string* error);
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
