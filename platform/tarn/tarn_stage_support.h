// Partition-library operations that the synthesis stage uses: opening a
// design, the latest stored snapshot, loading a design, the design's model
// linker, the flat chip database, resetting a partition's models, and the
// post-condition checker of partition creation.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "tarn/tarn.h"

class HDB_MODEL_LINKER;
class HDB_NAMESPACE;
class CDB_CHIP_DB_ENTRY;

// The namespace of the open project's assignments is kept by the library
// that opens projects (the compiler framework), which sits above this one:
// it installs the locator when it is loaded, and tarn_open_design asks it
// each time, so a framework reset never leaves a stale namespace here.
void tarn_set_project_namespace_locator(std::function<HDB_NAMESPACE*()> locator);

// Opens the design of the open project: a design without a top partition
// gets its flat "names" model (the project's assignments, from the project
// namespace locator) and a top partition named "Top" at the root of that
// namespace. False when no project is open or no locator is installed.
bool tarn_open_design(TARN_DESIGN& design, const std::string& name, bool flag);

// The highest snapshot with stored models of the design's top partition.
std::optional<TARN_SNAPSHOT_BASE::TYPE> tarn_get_latest_snapshot(TARN_DESIGN& design, const LOMB_SERVICE& db);
// Loads the snapshot into the design (opening it first when needed); false
// with the reason in error.
bool tarn_load_design(TARN_DESIGN& design, const LOMB_SERVICE& db, TARN_SNAPSHOT_BASE::TYPE snapshot,
                      std::string* error);

// The design's model linker (one per design, made on first request).
HDB_MODEL_LINKER* tarn_get_model_linker(TARN_DESIGN& design);
// Forgets the linker of a design about to be destroyed.
void tarn_forget_model_linker(TARN_DESIGN& design);

// Base database path of the design's design-wide models (the top partition's location).
LOMB_PATH tarn_get_design_base_path(TARN_DESIGN& design);
// The chip database entry of the flat block's "chip" model; null without one.
CDB_CHIP_DB_ENTRY* tarn_get_flat_chip_db(TARN_DESIGN& design);

// Drops the partition's stored models of the state; the "names" model
// stays, since the partition's instance name lives in it.
void tarn_reset_partition_models(TARN_PARTITION& partition, TARN_PARTITION::STATE_ENUM state);

// Checks, after partitions are created, that the partition tree is sound:
// one top, every parent in the design, unique names.
class TARN_PARTITION_CREATOR_POST_COND_CHECKER {
public:
    explicit TARN_PARTITION_CREATOR_POST_COND_CHECKER(TARN_DESIGN* design) : m_design(design) {}
    TARN_DESIGN* get_design() const { return m_design; }
    void set_enabled(bool on) { m_enabled = on; }
    bool is_enabled() const { return m_enabled; }
    // True when disabled or the tree is sound.
    bool check_contract() const;
    // Creates the partition of an instance name as the design does
    // (TARN_DESIGN::create_partition with an identity) and counts it: the
    // fast creation path, whose tree check_contract vouches for afterwards.
    TARN_PARTITION* create_partition(HDB_INSTANCE_NAME* iname, const LOMB_VLNV& identity);
    // Partitions this checker has created.
    size_t created_count() const { return m_created; }

private:
    TARN_DESIGN* m_design;
    bool m_enabled = false;
    size_t m_created = 0;
};
