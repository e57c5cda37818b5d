// Partition library: the current design, its partition tree, per-partition
// state objects holding stored models, and snapshots saved to and loaded
// from the design database.
//
// Storage of a snapshot: every model of a partition's state for that
// snapshot goes to <location of the partition>/<snapshot>/<iteration>/<model>;
// the "names" model (HDB_MODEL) of a partition is written and read first,
// so gate netlist and atom netlist models resolve their names in it.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lomb/lomb.h"
#include "tarn_enum_sys.h"
#include "tarn_partition_sys.h"

class HDB_NAMESPACE;
class HDB_INSTANCE_NAME;
class CDB_SGATE_LOMB_MODEL;

struct LOMB_VLNV {
    std::string vendor, library, name, version;
};

// Named models of one state of a partition, in insertion order.
class TARN_STATE {
public:
    LOMB_MODEL* find(const std::string& name) const;
    // Adds (replacing a model of the same name) and returns it.
    LOMB_MODEL* add(const std::string& name, std::unique_ptr<LOMB_MODEL> m);
    std::unique_ptr<LOMB_MODEL> release(const std::string& name);
    bool remove(const std::string& name);
    void remove_all() { m_models.clear(); }
    std::vector<std::string> list() const;
    size_t size() const { return m_models.size(); }
    bool is_read_only() const { return m_read_only; }
    void set_read_only(bool on) { m_read_only = on; }
    bool is_emptied() const { return m_emptied; }
    void set_emptied(bool on) { m_emptied = on; }
    // Whether the partition keeps its own SDC constraints from snapshot to
    // snapshot (on unless switched off).
    bool is_preserve_sdc() const { return m_preserve_sdc; }
    void set_preserve_sdc(bool on) { m_preserve_sdc = on; }
    // The dynamic-reconfiguration model of the state: none, made, or made
    // and filled. No partition is reconfigurable on this platform, so the
    // model only says that the partition is static.
    enum class DYNAMIC_RECONFIG { NONE, CREATED, POPULATED };
    DYNAMIC_RECONFIG get_dynamic_reconfig() const { return m_dynamic_reconfig; }
    void set_dynamic_reconfig(DYNAMIC_RECONFIG d) { m_dynamic_reconfig = d; }

private:
    std::vector<std::pair<std::string, std::unique_ptr<LOMB_MODEL>>> m_models;
    bool m_read_only = false;
    bool m_emptied = false;
    bool m_preserve_sdc = true;
    DYNAMIC_RECONFIG m_dynamic_reconfig = DYNAMIC_RECONFIG::NONE;
};

class TARN_DESIGN;

class TARN_PARTITION {
public:
    // State kinds: the snapshot values; 0 ("none") is the unspecified state.
    using STATE_ENUM = TARN_SNAPSHOT_BASE::TYPE;
    static constexpr STATE_ENUM s_unspecified = TARN_SNAPSHOT_BASE::NONE;
    static constexpr const char* NAMES_MODEL = "names";

    TARN_PARTITION(TARN_DESIGN* design, uint32_t id, std::string name, TARN_PARTITION* parent);
    ~TARN_PARTITION();

    uint32_t get_id() const { return m_id; }
    const std::string& get_name() const { return m_name; }
    TARN_DESIGN* get_design() const { return m_design; }
    TARN_PARTITION* get_parent() const { return m_parent; }
    bool is_top() const { return m_parent == nullptr; }
    bool is_leaf() const { return m_first_child == nullptr; }
    TARN_PARTITION* begin_child() const { return m_first_child; }
    TARN_PARTITION* end_child() const { return nullptr; }
    TARN_PARTITION* get_next_sibling() const { return m_next_sibling; }
    TARN_RANGE<TARN_SIBLING_ITER<TARN_PARTITION>> children() const {
        return {TARN_SIBLING_ITER<TARN_PARTITION>(m_first_child), TARN_SIBLING_ITER<TARN_PARTITION>()};
    }
    TARN_TREE_ITER<TARN_PARTITION> begin_tree() { return TARN_TREE_ITER<TARN_PARTITION>(this); }
    TARN_TREE_ITER<TARN_PARTITION> end_tree() { return TARN_TREE_ITER<TARN_PARTITION>(); }
    // The tree rooted here in pre-order (tree() on the top is the whole design).
    TARN_RANGE<TARN_TREE_ITER<TARN_PARTITION>> sub_tree() { return {begin_tree(), end_tree()}; }
    TARN_RANGE<TARN_TREE_ITER<TARN_PARTITION>> tree();

    HDB_INSTANCE_NAME* get_root_iname() const { return m_root_iname; }
    void set_root_iname(HDB_INSTANCE_NAME* n) { m_root_iname = n; }
    HDB_INSTANCE_NAME* get_instance_name() const { return m_root_iname; }

    // The partition's names: those of its "names" model (unspecified state) or one set directly.
    HDB_NAMESPACE* get_hdb() const;
    bool has_hdb() const { return get_hdb() != nullptr; }
    // Stored gate netlist of the unspecified state (model named after the partition).
    CDB_SGATE_LOMB_MODEL* get_netlist() const;
    bool has_netlist() const { return get_netlist() != nullptr; }

    bool is_user_partition() const { return m_user; }
    void set_user_partition(bool on) { m_user = on; }
    // Kind marks: a partition that synthesis made for itself (a PCC auto
    // partition, synthesized ahead of the top), and a partition excluded
    // from the compilation. Neither is one a flow script names.
    bool is_pcc_auto_partition() const { return m_pcc_auto; }
    void set_pcc_auto_partition(bool on) { m_pcc_auto = on; }
    // A partition imported from a KLEM netlist: technology-mapped on its
    // own before it is dissolved into its parent.
    bool is_klem_partition() const { return m_klem; }
    void set_klem_partition(bool on) { m_klem = on; }
    bool is_excluded() const { return m_excluded; }
    void set_excluded(bool on) { m_excluded = on; }
    // Whether the partition may take another entity (ENTITY_REBINDING).
    bool is_rebinding_target() const { return m_rebinding_target; }
    void set_rebinding_target(bool on) { m_rebinding_target = on; }
    // A partial-reconfiguration partition: the project sets
    // PARTIAL_RECONFIGURATION_PARTITION to ON on its instance.
    bool is_pr_partition() const;
    // A reserved-core partition (the core of a design whose periphery is
    // compiled apart); marked by the partition's maker.
    bool is_reserved_core_partition() const { return m_reserved_core; }
    void set_reserved_core_partition(bool on) { m_reserved_core = on; }
    // Whether the partition's last synthesis compiled it (set by the
    // database utilities, TARN_DATABASE_UTILS::set_partition_successfully_compiled).
    bool is_successfully_compiled() const { return m_successfully_compiled; }
    void set_successfully_compiled(bool on) { m_successfully_compiled = on; }

    // States.
    bool has_state(STATE_ENUM s) const { return m_states.count(s) != 0; }
    TARN_STATE& get_state(STATE_ENUM s = s_unspecified) { return m_states[s]; }
    void discard_state(STATE_ENUM s) { m_states.erase(s); }
    std::vector<STATE_ENUM> states() const;

    // Database location (fields 0-3 of its model paths).
    const LOMB_VLNV& get_vlnv() const { return m_vlnv; }
    void set_vlnv(const LOMB_VLNV& v) { m_vlnv = v; }
    // The partition's database path: the one set, else its location alone.
    LOMB_PATH get_db_path() const;
    // Moves the partition's database to path (its model paths keep their
    // location, which is that of the identity).
    void set_db_path(const LOMB_PATH& path) { m_db_path = path; }
    // Path of a model of this partition in a snapshot and iteration.
    LOMB_PATH model_path(STATE_ENUM snapshot, int iteration, const std::string& model) const;

private:
    friend class TARN_DESIGN;
    TARN_DESIGN* m_design;
    uint32_t m_id;
    std::string m_name;
    TARN_PARTITION* m_parent;
    TARN_PARTITION* m_first_child = nullptr;
    TARN_PARTITION* m_last_child = nullptr;
    TARN_PARTITION* m_next_sibling = nullptr;
    HDB_INSTANCE_NAME* m_root_iname = nullptr;
    LOMB_VLNV m_vlnv;
    std::optional<LOMB_PATH> m_db_path;
    bool m_user = false;
    bool m_pcc_auto = false;
    bool m_klem = false;
    bool m_excluded = false;
    bool m_rebinding_target = false;
    bool m_reserved_core = false;
    bool m_successfully_compiled = false;
    std::map<STATE_ENUM, TARN_STATE> m_states;
};

class TARN_DESIGN {
public:
    // The name of the partition at the top of every design.
    static constexpr const char* TOP_PARTITION_NAME = "Top";

    explicit TARN_DESIGN(std::string name);
    ~TARN_DESIGN();
    const std::string& get_name() const { return m_name; }
    TARN_PARTITION* get_top_partition() const { return m_partitions.empty() ? nullptr : m_partitions.front().get(); }
    // A new partition under parent (the top when parent is null and there is
    // none yet). Null when the name is taken.
    TARN_PARTITION* create_partition(TARN_PARTITION* parent, const std::string& name, HDB_INSTANCE_NAME* iname = nullptr);
    // A new partition for an instance name, with the identity's name and the
    // identity as its database location; its parent is the partition of the
    // nearest ancestor name that has one, else the top. Null when the name
    // is taken or the design has no top yet.
    TARN_PARTITION* create_partition(HDB_INSTANCE_NAME* iname, const LOMB_VLNV& identity);
    bool remove_partition(uint32_t id);
    TARN_PARTITION* get_partition(const std::string& name) const;
    TARN_PARTITION* get_partition_by_id(uint32_t id) const;
    TARN_PARTITION* get_partition_by_iname(const HDB_INSTANCE_NAME* iname) const;
    // All partitions in tree order.
    std::vector<TARN_PARTITION*> partitions() const;
    size_t partition_count() const { return m_partitions.size(); }
    std::vector<TARN_PARTITION*> user_partitions() const;

    // Flat block: design-wide models (the flat "names" model, chip).
    TARN_STATE& get_flat_block() { return m_flat; }

    // Saves every model of the snapshot's state of every partition at the
    // iteration; false with the first error (files already written stay).
    bool save_snapshot(LOMB_SERVICE& db, TARN_SNAPSHOT_BASE::TYPE snapshot, int iteration, std::string* error);
    // Loads the snapshot into each partition's state of that snapshot: the
    // iterations its manifest names (partitions it does not name are left
    // alone; one from another save of the design fails the load), else the
    // latest iteration. Partitions the manifest places below a loaded one
    // are made (or found) and loaded after it. False with the first error
    // (naming the file, or the partition that cannot be placed).
    bool load_snapshot(const LOMB_SERVICE& db, TARN_SNAPSHOT_BASE::TYPE snapshot, std::string* error);
    std::optional<TARN_SNAPSHOT_BASE::TYPE> get_current_snapshot() const { return m_current_snapshot; }
    void set_current_snapshot(TARN_SNAPSHOT_BASE::TYPE s) { m_current_snapshot = s; }

    // SDC constraint files of the design (see TARN_SDC_DIR_MODEL_UTILS): the
    // read order, the sources read from it, and the constraint models.
    struct SDC_STATE {
        std::vector<std::string> read_order;
        std::vector<std::pair<std::string, std::string>> sources;  // file, text
        std::vector<std::pair<std::string, std::string>> models;   // file, text
    };
    SDC_STATE& get_sdc_state() { return m_sdc; }

private:
    std::string m_name;
    std::vector<std::unique_ptr<TARN_PARTITION>> m_partitions;  // creation order; [0] = top
    uint32_t m_next_id = 0;
    TARN_STATE m_flat;
    std::optional<TARN_SNAPSHOT_BASE::TYPE> m_current_snapshot;
    SDC_STATE m_sdc;
};

// Process root: the design database service, the current design, the project.
class TARN_ROOT {
public:
    static TARN_ROOT& get();
    LOMB_SERVICE& get_lomb_service() { return m_db; }
    // Project folder; the database is <project>/tv_db.
    void open_project(const std::string& dir, const std::string& name);
    const std::string& get_project_dir() const { return m_project_dir; }
    const std::string& get_open_project_name() const { return m_project_name; }
    TARN_DESIGN* get_design() const { return m_design.get(); }
    TARN_DESIGN* create_design(const std::string& name);
    // Forgets the design and the project (tests and the next design).
    void reset();

private:
    TARN_ROOT();
    LOMB_SERVICE m_db;
    std::string m_project_dir = ".";
    std::string m_project_name;
    std::unique_ptr<TARN_DESIGN> m_design;
};

// Registers the model handlers of the netlist libraries with a service.
void tarn_register_standard_model_handlers(LOMB_SERVICE& db);
