/*
 * Opens a design, loads snapshots into it and keeps one model linker per design. Opening puts a
 * "names" model in the flat block if it has none, then makes the top partition on the root of that
 * model's namespace. The namespace comes from a process-wide locator, which must be set before a
 * design without names is opened. Most other helpers start from the top partition or the flat
 * block and return an empty result when what they need is absent.
 */
#include "tarn/tarn_stage_support.h"

#include <map>
#include <memory>
#include <set>
#include <utility>

#include "hdb/hdb.h"
#include "hdb/hdb_model.h"
#include "hdb/hdb_model_linker.h"
#include "nmgr/nmgr.h"

namespace {
// Keyed by the design's address, so an entry stays until tarn_forget_model_linker erases it;
// forget a design before its address can be reused.
std::map<const TARN_DESIGN*, std::unique_ptr<HDB_MODEL_LINKER>>& linkers() {
    static std::map<const TARN_DESIGN*, std::unique_ptr<HDB_MODEL_LINKER>> map;
    return map;
}

std::function<HDB_NAMESPACE*()>& project_namespace_locator() {
    static std::function<HDB_NAMESPACE*()> locator;
    return locator;
}
}  // namespace

void tarn_set_project_namespace_locator(std::function<HDB_NAMESPACE*()> locator) {
    project_namespace_locator() = std::move(locator);
}

// The last two parameters are ignored. A design that already has a top partition returns early and
// keeps its linker, so pointers to it stay valid.
bool tarn_open_design(TARN_DESIGN& design, const std::string&, bool) {
    if (TARN_ROOT::get().get_open_project_name().empty()) return false;
    if (design.get_top_partition() != nullptr) return true;
    TARN_STATE& flat = design.get_flat_block();
    auto* names = lomb_model_cast<HDB_MODEL>(flat.find(TARN_PARTITION::NAMES_MODEL));
    if (names == nullptr) {
        const auto& project_namespace = project_namespace_locator();
        if (!project_namespace) return false;
        HDB_NAMESPACE* ns = project_namespace();
        names = static_cast<HDB_MODEL*>(flat.add(TARN_PARTITION::NAMES_MODEL, std::make_unique<HDB_MODEL>(ns, false)));
    }
    // A design opened again starts with a fresh linker.
    tarn_forget_model_linker(design);
    return design.create_partition(nullptr, TARN_DESIGN::TOP_PARTITION_NAME, names->get_namespace()->get_root()) != nullptr;
}

// Latest means the highest index in NAMES, not the newest write: with models stored under indexes
// 1 and 3 the result is 3, whatever order they are listed in. Index 0 is never returned.
std::optional<TARN_SNAPSHOT_BASE::TYPE> tarn_get_latest_snapshot(TARN_DESIGN& design, const LOMB_SERVICE& db) {
    TARN_PARTITION* top = design.get_top_partition();
    if (top == nullptr) return std::nullopt;
    std::optional<TARN_SNAPSHOT_BASE::TYPE> latest;
    LOMB_PATH pattern = top->get_db_path();
    for (const LOMB_PATH& p : db.list_models(pattern)) {
        const std::string& name = p.get_field(LOMB_PATH::SNAPSHOT);
        if (name.empty()) continue;
        for (int i = 1; i < TARN_SNAPSHOT_BASE::COUNT; ++i)
            if (name == TARN_SNAPSHOT_BASE::NAMES[i] && (!latest || i > *latest))
                latest = static_cast<TARN_SNAPSHOT_BASE::TYPE>(i);
    }
    return latest;
}

bool tarn_load_design(TARN_DESIGN& design, const LOMB_SERVICE& db, TARN_SNAPSHOT_BASE::TYPE snapshot,
                      std::string* error) {
    if (!tarn_open_design(design, "", true)) {
        if (error) *error = "no project is open";
        return false;
    }
    return design.load_snapshot(db, snapshot, error);
}

// The map owns the linker, made on first request. The pointer holds until the design is forgotten,
// which tarn_open_design also does when it makes a top.
HDB_MODEL_LINKER* tarn_get_model_linker(TARN_DESIGN& design) {
    auto& slot = linkers()[&design];
    if (!slot) slot = std::make_unique<HDB_MODEL_LINKER>();
    return slot.get();
}

void tarn_forget_model_linker(TARN_DESIGN& design) { linkers().erase(&design); }

LOMB_PATH tarn_get_design_base_path(TARN_DESIGN& design) {
    TARN_PARTITION* top = design.get_top_partition();
    return top ? top->get_db_path() : LOMB_PATH();
}

CDB_CHIP_DB_ENTRY* tarn_get_flat_chip_db(TARN_DESIGN& design) {
    auto* chip = lomb_model_cast<CDB_CHIP_LOMB_MODEL>(design.get_flat_block().find("chip"));
    return chip ? chip->get_entry() : nullptr;
}

// Keeps "names" because netlists resolve their names in it.
void tarn_reset_partition_models(TARN_PARTITION& partition, TARN_PARTITION::STATE_ENUM state) {
    if (!partition.has_state(state)) return;
    TARN_STATE& models = partition.get_state(state);
    for (const std::string& name : models.list())
        if (name != TARN_PARTITION::NAMES_MODEL) models.remove(name);
}

// Holds when names are unique, each non-top partition's parent is the one the design finds by its
// id, and there is at most one top; an empty design passes.
bool TARN_PARTITION_CREATOR_POST_COND_CHECKER::check_contract() const {
    if (!m_enabled || m_design == nullptr) return true;
    std::set<std::string> names;
    int tops = 0;
    for (TARN_PARTITION* p : m_design->partitions()) {
        if (!names.insert(p->get_name()).second) return false;
        if (p->is_top()) ++tops;
        else if (m_design->get_partition_by_id(p->get_parent()->get_id()) != p->get_parent()) return false;
    }
    return tops <= 1;
}

// Counts only successful creations and does not run check_contract itself.
TARN_PARTITION* TARN_PARTITION_CREATOR_POST_COND_CHECKER::create_partition(HDB_INSTANCE_NAME* iname,
                                                                          const LOMB_VLNV& identity) {
    if (m_design == nullptr) return nullptr;
    TARN_PARTITION* p = m_design->create_partition(iname, identity);
    if (p) ++m_created;
    return p;
}
