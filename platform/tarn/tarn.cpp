/*
 * Keeps the partition tree of a design and the models each partition holds per snapshot, and moves
 * those models between memory and the design database. TARN_DESIGN owns its partitions in one
 * creation-order list; the parent, child and sibling links are plain pointers into that list.
 * Saving and loading both handle a partition's names model before its other models, because the
 * others resolve names in it, and teardown drops it after them. A load collects a partition's
 * models in a separate TARN_STATE first and swaps them in once all have loaded. TARN_ROOT holds
 * the one database service and the current design.
 */
#include "tarn/tarn.h"

#include <algorithm>
#include <filesystem>

#include "acf/acf.h"
#include "atom/atom.h"
#include "gen/gen.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_model.h"
#include "sgate/sgate_model.h"
#include "tarn/tarn_partition_snapshot.h"

// ---------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------

LOMB_MODEL* TARN_STATE::find(const std::string& name) const {
    for (auto& [n, m] : m_models)
        if (n == name) return m.get();
    return nullptr;
}

// A replaced model keeps its position in the order; a new name goes to the end.
LOMB_MODEL* TARN_STATE::add(const std::string& name, std::unique_ptr<LOMB_MODEL> m) {
    for (auto& [n, old] : m_models)
        if (n == name) {
            // The assignment destroys the previous model, so pointers that find() gave out for
            // this name dangle from here on.
            old = std::move(m);
            return old.get();
        }
    m_models.emplace_back(name, std::move(m));
    return m_models.back().second.get();
}

// Passes ownership to the caller and closes the gap in the list; null when the name is unknown.
std::unique_ptr<LOMB_MODEL> TARN_STATE::release(const std::string& name) {
    for (auto it = m_models.begin(); it != m_models.end(); ++it)
        if (it->first == name) {
            // The model must be moved out before the erase, which destroys the whole entry.
            auto m = std::move(it->second);
            m_models.erase(it);
            return m;
        }
    return nullptr;
}

// The released pointer is a temporary, so the model is destroyed before this returns.
bool TARN_STATE::remove(const std::string& name) { return release(name) != nullptr; }

// Returns copies of the names, so a caller may remove models while looping over the result.
std::vector<std::string> TARN_STATE::list() const {
    std::vector<std::string> v;
    for (auto& [n, m] : m_models) v.push_back(n);
    return v;
}

// ---------------------------------------------------------------------------
// Partition
// ---------------------------------------------------------------------------

TARN_PARTITION::TARN_PARTITION(TARN_DESIGN* design, uint32_t id, std::string name, TARN_PARTITION* parent)
    : m_design(design), m_id(id), m_name(std::move(name)), m_parent(parent) {
    // Default identity: a partition named "cpu" gets tv/work/cpu/1 until set_vlnv() replaces it.
    m_vlnv = LOMB_VLNV{"tv", "work", m_name, "1"};
}

TARN_PARTITION::~TARN_PARTITION() = default;

bool TARN_PARTITION::is_pr_partition() const {
    if (m_root_iname == nullptr) return false;
    // The partition's own setting only: an instance inside a PR partition is
    // no PR partition of its own.
    const HDB_OPTION* option =
        HDB_OPTION::get_option(m_root_iname, ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION_PARTITION, true, 0);
    return option != nullptr && gen_stricmp(option->get_value_str(), "ON") == 0;
}

// Climbs to the top first, so a call on any partition walks the whole design.
TARN_RANGE<TARN_TREE_ITER<TARN_PARTITION>> TARN_PARTITION::tree() {
    TARN_PARTITION* top = this;
    while (top->m_parent) top = top->m_parent;
    return top->sub_tree();
}

HDB_NAMESPACE* TARN_PARTITION::get_hdb() const {
    // Uses find() and not get_state(), which would insert an empty state where there is none.
    auto it = m_states.find(s_unspecified);
    if (it == m_states.end()) return nullptr;
    auto* m = lomb_model_cast<HDB_MODEL>(it->second.find(NAMES_MODEL));
    return m ? m->get_namespace() : nullptr;
}

CDB_SGATE_LOMB_MODEL* TARN_PARTITION::get_netlist() const {
    auto it = m_states.find(s_unspecified);
    if (it == m_states.end()) return nullptr;
    // The key is the partition's own name, not the name in its database identity.
    return lomb_model_cast<CDB_SGATE_LOMB_MODEL>(it->second.find(m_name));
}

// Ascending by snapshot value, as the map orders them; a state that get_state() created but nobody
// filled is listed too.
std::vector<TARN_PARTITION::STATE_ENUM> TARN_PARTITION::states() const {
    std::vector<STATE_ENUM> v;
    for (auto& [s, st] : m_states) v.push_back(s);
    return v;
}

LOMB_PATH TARN_PARTITION::get_db_path() const {
    if (m_db_path) return *m_db_path;
    LOMB_PATH p;
    p.set_location(m_vlnv.vendor, m_vlnv.library, m_vlnv.name, m_vlnv.version);
    return p;
}

// Built from the identity alone: a path given to set_db_path() has no effect here. A negative
// iteration leaves that field unset, which load_snapshot() uses to build a search pattern.
LOMB_PATH TARN_PARTITION::model_path(STATE_ENUM snapshot, int iteration, const std::string& model) const {
    LOMB_PATH p;
    p.set_location(m_vlnv.vendor, m_vlnv.library, m_vlnv.name, m_vlnv.version);
    p.set_field(LOMB_PATH::SNAPSHOT, TARN_SNAPSHOT::to_string(snapshot));
    if (iteration >= 0) p.set_iteration(iteration);
    p.set_field(LOMB_PATH::MODEL, model);
    return p;
}

// ---------------------------------------------------------------------------
// Design
// ---------------------------------------------------------------------------

TARN_DESIGN::TARN_DESIGN(std::string name) : m_name(std::move(name)) {}
// Drops everything but the names models, last created partition first. The members then go in
// reverse order of declaration: the flat block before the partitions, which take their names
// models with them.
TARN_DESIGN::~TARN_DESIGN() {
    // Children before parents: a netlist model may point at its partition's names.
    for (auto it = m_partitions.rbegin(); it != m_partitions.rend(); ++it) {
        for (auto s : (*it)->states()) {
            TARN_STATE& st = (*it)->get_state(s);
            for (const std::string& n : st.list())
                if (n != TARN_PARTITION::NAMES_MODEL) st.remove(n);
        }
    }
}

TARN_PARTITION* TARN_DESIGN::create_partition(TARN_PARTITION* parent, const std::string& name, HDB_INSTANCE_NAME* iname) {
    if (get_partition(name)) return nullptr;
    // Only the first partition of a design may lack a parent; a later one without a parent is put
    // under the top.
    if (!parent && !m_partitions.empty()) parent = get_top_partition();
    // Ids count up and are not reused: after 0, 1, 2 and the removal of 2, the next is 3. The
    // unique_ptr keeps each partition's address fixed when the vector grows, which the tree links
    // depend on.
    m_partitions.push_back(std::make_unique<TARN_PARTITION>(this, m_next_id++, name, parent));
    TARN_PARTITION* p = m_partitions.back().get();
    p->m_root_iname = iname;
    if (parent) {
        // Appending at the tail keeps siblings in creation order.
        if (parent->m_last_child) parent->m_last_child->m_next_sibling = p;
        else parent->m_first_child = p;
        parent->m_last_child = p;
    }
    return p;
}

TARN_PARTITION* TARN_DESIGN::create_partition(HDB_INSTANCE_NAME* iname, const LOMB_VLNV& identity) {
    TARN_PARTITION* parent = nullptr;
    // Starts at the parent of iname, so a partition already on iname itself is not taken as the
    // parent. The search stops at the first ancestor that has one.
    for (HDB_INSTANCE_NAME* up = iname ? iname->get_parent() : nullptr; up && !parent; up = up->get_parent())
        parent = get_partition_by_iname(up);
    if (!parent) parent = get_top_partition();
    // Without this test the other overload would make the new partition the top of the design.
    if (!parent) return nullptr;
    TARN_PARTITION* p = create_partition(parent, identity.name, iname);
    if (p) p->set_vlnv(identity);
    return p;
}

bool TARN_DESIGN::remove_partition(uint32_t id) {
    TARN_PARTITION* p = get_partition_by_id(id);
    // Only leaves may go, so no child is left pointing at a destroyed parent.
    if (!p || p->is_top() || !p->is_leaf()) return false;
    TARN_PARTITION* parent = p->m_parent;
    TARN_PARTITION* prev = nullptr;
    // Siblings are linked one way, so prev is tracked to unlink p. With children A, B, C and p =
    // C, B's next becomes null and B becomes the last child; removing an only child sets both ends
    // to null.
    for (TARN_PARTITION* c = parent->m_first_child; c; prev = c, c = c->m_next_sibling) {
        if (c != p) continue;
        if (prev) prev->m_next_sibling = c->m_next_sibling;
        else parent->m_first_child = c->m_next_sibling;
        if (parent->m_last_child == c) parent->m_last_child = prev;
        break;
    }
    // Destroys the partition with its states, so this has to follow the unlinking above, which
    // still reads its sibling link.
    m_partitions.erase(std::find_if(m_partitions.begin(), m_partitions.end(), [&](auto& u) { return u.get() == p; }));
    return true;
}

TARN_PARTITION* TARN_DESIGN::get_partition(const std::string& name) const {
    for (auto& p : m_partitions)
        if (p->get_name() == name) return p.get();
    return nullptr;
}

TARN_PARTITION* TARN_DESIGN::get_partition_by_id(uint32_t id) const {
    for (auto& p : m_partitions)
        if (p->get_id() == id) return p.get();
    return nullptr;
}

// A null iname matches the first partition that has no root instance name.
TARN_PARTITION* TARN_DESIGN::get_partition_by_iname(const HDB_INSTANCE_NAME* iname) const {
    for (auto& p : m_partitions)
        if (p->get_root_iname() == iname) return p.get();
    return nullptr;
}

// Tree order differs from creation order: Top, A, B and then A1 under A gives Top, A, A1, B. The
// result is a separate list, so partitions can be created while looping over it.
std::vector<TARN_PARTITION*> TARN_DESIGN::partitions() const {
    std::vector<TARN_PARTITION*> v;
    TARN_PARTITION* top = get_top_partition();
    if (!top) return v;
    for (TARN_PARTITION* p : top->sub_tree()) v.push_back(p);
    return v;
}

std::vector<TARN_PARTITION*> TARN_DESIGN::user_partitions() const {
    std::vector<TARN_PARTITION*> v;
    for (TARN_PARTITION* p : partitions())
        if (p->is_user_partition()) v.push_back(p);
    return v;
}

bool TARN_DESIGN::save_snapshot(LOMB_SERVICE& db, TARN_SNAPSHOT_BASE::TYPE snapshot, int iteration, std::string* error) {
    for (TARN_PARTITION* p : partitions()) {
        // Tested before get_state(), which would otherwise add an empty state to the partition.
        if (!p->has_state(snapshot)) continue;
        TARN_STATE& st = p->get_state(snapshot);
        std::vector<std::string> names = st.list();
        // Names first: readers need them before the netlists.
        std::stable_partition(names.begin(), names.end(), [](auto& n) { return n == TARN_PARTITION::NAMES_MODEL; });
        for (const std::string& n : names) {
            LOMB_MODEL* m = st.find(n);
            m->set_path(p->model_path(snapshot, iteration, n));
            if (!db.store_model(*m, error)) return false;
        }
    }
    // Set only after every store succeeded; a failed save leaves the earlier value.
    m_current_snapshot = snapshot;
    return true;
}

bool TARN_DESIGN::load_snapshot(const LOMB_SERVICE& db, TARN_SNAPSHOT_BASE::TYPE snapshot, std::string* error) {
    // Partitions the manifest places below a loaded one are made (or found)
    // and loaded after it: a new design knows only its top.
    std::vector<TARN_PARTITION*> to_load = partitions();
    // Indexed because tarn_place_saved_children() is handed this list to extend, and growth would
    // invalidate iterators.
    for (size_t i = 0; i < to_load.size(); ++i) {
        TARN_PARTITION* p = to_load[i];
        LOMB_PATH pattern = p->model_path(snapshot, -1, "");
        int iteration = -1;
        // A snapshot saved whole has a manifest: it names the iterations
        // that belong together.
        auto manifest = tarn_read_snapshot_manifest(db, *p, snapshot);
        if (manifest) {
            if (!manifest->iteration_of(p->get_name())) continue;
            auto saved = tarn_snapshot_state_to_load(db, *p, snapshot, error);
            if (!saved) return false;
            iteration = saved->iteration;
        } else {
            iteration = db.current_iteration(pattern);
        }
        // Nothing saved for this partition: its state in memory stays as it is.
        if (iteration < 0) continue;
        pattern.set_iteration(iteration);
        std::vector<LOMB_PATH> paths = db.list_models(pattern);
        std::stable_partition(paths.begin(), paths.end(), [](const LOMB_PATH& q) {
            return q.get_field(LOMB_PATH::MODEL) == TARN_PARTITION::NAMES_MODEL;
        });
        db.prepare_loads(paths);
        // Models gather here, so a failure leaves this partition's old state whole. Partitions
        // handled earlier in the loop keep their newly loaded models.
        TARN_STATE fresh;
        LOMB_LOAD_CONTEXT ctx;
        for (const LOMB_PATH& q : paths) {
            auto m = db.load_model(q, error, ctx);
            if (!m) return false;
            // Later models in this loop load with this namespace in the context, which is why the
            // names model was sorted to the front.
            if (auto* names = lomb_model_cast<HDB_MODEL>(m.get())) ctx.ns = names->get_namespace();
            fresh.add(q.get_field(LOMB_PATH::MODEL), std::move(m));
        }
        TARN_STATE& st = p->get_state(snapshot);
        // Replace the state only when the whole partition loaded.
        for (const std::string& n : st.list())
            if (n != TARN_PARTITION::NAMES_MODEL) st.remove(n);
        // Only the names model can be left by now; it goes last because netlists may point into
        // it.
        st.remove_all();
        // Moves ownership across in list order, so the names model stays first.
        for (const std::string& n : fresh.list()) st.add(n, fresh.release(n));
        auto* names = lomb_model_cast<HDB_MODEL>(st.find(TARN_PARTITION::NAMES_MODEL));
        if (manifest &&
            !tarn_place_saved_children(*this, *manifest, *p, names ? names->get_namespace() : nullptr, &to_load, error))
            return false;
    }
    m_current_snapshot = snapshot;
    return true;
}

// ---------------------------------------------------------------------------
// Root
// ---------------------------------------------------------------------------

TARN_ROOT::TARN_ROOT() { tarn_register_standard_model_handlers(m_db); }

// Built on the first call, with the model handlers registered by the constructor before anyone can
// use the service.
TARN_ROOT& TARN_ROOT::get() {
    static TARN_ROOT root;
    return root;
}

// A current design is kept; only the project and the database root change.
void TARN_ROOT::open_project(const std::string& dir, const std::string& name) {
    m_project_dir = dir;
    m_project_name = name;
    m_db.set_root_dir((std::filesystem::path(dir) / "tv_db").string());
}

// The new design is built before the old one is destroyed; pointers into the old one dangle
// afterwards.
TARN_DESIGN* TARN_ROOT::create_design(const std::string& name) {
    m_design = std::make_unique<TARN_DESIGN>(name);
    return m_design.get();
}

// The registered model handlers stay, so the service can be used again at once.
void TARN_ROOT::reset() {
    m_design.reset();
    m_project_dir.assign(1, '.');  // not = ".": gcc 12 wrongly warns about that copy (-Wrestrict)
    m_project_name.clear();
    m_db.set_root_dir("tv_db");
}

void tarn_register_standard_model_handlers(LOMB_SERVICE& db) {
    db.register_model_handler(std::make_unique<HDB_MODEL_HANDLER>());
    db.register_model_handler(std::make_unique<CDB_SGATE_MODEL_HANDLER>());
    db.register_model_handler(std::make_unique<CDB_ATOM_MODEL_HANDLER>());
}
