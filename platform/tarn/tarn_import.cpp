// Partition database files: the top partition of another project's
// synthesized snapshot, taken into this design as a pre-compiled partition.
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "atom/atom.h"
#include "hdb/hdb.h"
#include "hdb/hdb_model.h"
#include "msg/msg.h"
#include "tarn/tarn_checks.h"
#include "tarn/tarn_partition_snapshot.h"
#include "tarn/tarn_stage_support.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* ATOM_NETLIST_MODEL = "netlist";
constexpr TARN_SNAPSHOT_BASE::TYPE IMPORTED_SNAPSHOT = TARN_SNAPSHOT_BASE::SYNTHESIZED;

// Models read from a database file, waiting for their partition's load.
struct IMPORTED_PARTITION {
    std::string file;
    // The netlist in here points into the names model beside it, so whoever discards an import
    // removes the netlist first.
    TARN_STATE models;
};

// Imports are keyed by partition name and shared by the whole process: import_ip fills the map,
// load_pre_compile_partition_in_syn takes entries out and forget_imports empties it.
std::map<std::string, IMPORTED_PARTITION>& imports() {
    static std::map<std::string, IMPORTED_PARTITION> held;
    return held;
}

void post_import_error(const std::string& file, const std::string& why) {
    MSG_E msg;
    msg.fill("Can't import a partition from the Partition Database File \"%1!s!\": %2!s!/ETARN_IMPORT", file, why);
    msg.post();
}

// The stored top partition of the database and its latest finished
// synthesized iteration.
struct FOUND_TOP {
    // Owns the partition that top points to, so top is valid just as long as this object lives.
    std::unique_ptr<TARN_DESIGN> design;  // holds the stand-in partition for the stored paths
    TARN_PARTITION* top = nullptr;
    TARN_SAVED_STATE saved;
};

std::optional<FOUND_TOP> find_stored_top(const LOMB_SERVICE& db, const std::string& file, std::string* why) {
    std::error_code ec;
    if (!fs::is_directory(file, ec)) {
        *why = "it is not a design database folder (the \"tv_db\" folder of a project that saved its synthesized design)";
        return std::nullopt;
    }
    LOMB_PATH pattern;
    // The other project's own location fields are not known here, so they are wildcards; the
    // partition name, the snapshot and the model are fixed.
    pattern.set_location("*", "*", TARN_DESIGN::TOP_PARTITION_NAME, "*");
    pattern.set_field(LOMB_PATH::SNAPSHOT, TARN_SNAPSHOT::to_string(IMPORTED_SNAPSHOT));
    pattern.set_field(LOMB_PATH::MODEL, TARN_PARTITION::NAMES_MODEL);
    std::vector<LOMB_PATH> names = db.list_models(pattern);
    if (names.empty()) {
        *why = "it holds no synthesized design (run synthesis and save_rtl_design -snapshot synthesized in its project)";
        return std::nullopt;
    }
    FOUND_TOP found;
    found.design = std::make_unique<TARN_DESIGN>("import");
    found.top = found.design->create_partition(nullptr, TARN_DESIGN::TOP_PARTITION_NAME);
    const LOMB_PATH& at = names.back();
    found.top->set_vlnv({at.get_field(0), at.get_field(1), at.get_field(2), at.get_field(3)});
    std::optional<TARN_SAVED_STATE> saved = tarn_find_saved_state(db, *found.top, IMPORTED_SNAPSHOT);
    if (!saved) {
        *why = "its synthesized snapshot was never finished";
        return std::nullopt;
    }
    auto has = [&](const char* model) {
        for (const std::string& m : saved->models)
            if (m == model) return true;
        return false;
    };
    // Both models are required: the netlist resolves its names in the names model, and loading the
    // partition later moves both.
    if (!has(TARN_PARTITION::NAMES_MODEL) || !has(ATOM_NETLIST_MODEL)) {
        *why = "its synthesized snapshot holds no atom netlist with its names";
        return std::nullopt;
    }
    found.saved = std::move(*saved);
    return found;
}

}  // namespace

// Runs the same search as import_ip but loads no models, so a file that passes here can still fail
// in import_ip when a model cannot be read.
std::optional<bool> TARN_DATABASE_UTILS::check_ip_before_import(const std::string&, const std::string&,
                                                                const std::string& file) {
    LOMB_SERVICE db(file);
    tarn_register_standard_model_handlers(db);
    std::string why;
    if (!find_stored_top(db, file, &why)) {
        post_import_error(file, why);
        return std::nullopt;
    }
    return true;
}

bool TARN_DATABASE_UTILS::import_ip(const std::string& file, const std::string& partition,
                                    std::vector<LOMB_PATH>& paths, bool, bool) {
    LOMB_SERVICE db(file);
    tarn_register_standard_model_handlers(db);
    std::string why;
    std::optional<FOUND_TOP> found = find_stored_top(db, file, &why);
    if (!found) {
        post_import_error(file, why);
        return false;
    }
    // Names first: the netlists resolve their names in them.
    std::vector<std::string> order = found->saved.models;
    // The stable form moves the names model to the front and keeps the saved order of the rest.
    std::stable_partition(order.begin(), order.end(), [](const std::string& m) { return m == TARN_PARTITION::NAMES_MODEL; });
    IMPORTED_PARTITION imported{file, {}};
    std::vector<LOMB_PATH> to_load;
    // An import takes the names and the atom netlist; other models of the saved state stay behind.
    // The loading loop below filters in the same way, so the prepared paths are the ones loaded.
    for (const std::string& model : order)
        if (model == TARN_PARTITION::NAMES_MODEL || model == ATOM_NETLIST_MODEL)
            to_load.push_back(found->top->model_path(IMPORTED_SNAPSHOT, found->saved.iteration, model));
    db.prepare_loads(to_load);
    // Carries the namespace from one load to the next: the names model sets it, and the netlist
    // loaded after it finds its names there.
    LOMB_LOAD_CONTEXT ctx;
    for (const std::string& model : order) {
        if (model != TARN_PARTITION::NAMES_MODEL && model != ATOM_NETLIST_MODEL) continue;
        LOMB_PATH path = found->top->model_path(IMPORTED_SNAPSHOT, found->saved.iteration, model);
        std::unique_ptr<LOMB_MODEL> m = db.load_model(path, &why, ctx);
        if (!m) {
            // The netlist points into the names: it goes first.
            imported.models.remove(ATOM_NETLIST_MODEL);
            post_import_error(file, why);
            return false;
        }
        if (auto* names = lomb_model_cast<HDB_MODEL>(m.get())) ctx.ns = names->get_namespace();
        imported.models.add(model, std::move(m));
        // Paths are appended, so what the caller already had in the list stays.
        paths.push_back(path);
    }
    // Set after the last add, once the import is complete.
    imported.models.set_read_only(true);
    // A second import for the same partition name replaces the first. The old netlist is removed
    // before the entry is erased, because it points into the names that the erase destroys.
    auto it = imports().find(partition);
    if (it != imports().end()) {
        it->second.models.remove(ATOM_NETLIST_MODEL);
        imports().erase(it);
    }
    imports().emplace(partition, std::move(imported));
    return true;
}

std::optional<TARN_SNAPSHOT_BASE::TYPE> TARN_DATABASE_UTILS::get_snapshot_to_load(TARN_PARTITION&,
                                                                                  TARN_SNAPSHOT_BASE::TYPE def) {
    return def;
}

// Moves the held models instead of copying them, so each import serves one load: a second call for
// the same name ends in the error until import_ip runs again.
bool TARN_DATABASE_UTILS::load_pre_compile_partition_in_syn(TARN_PARTITION& partition) {
    auto it = imports().find(partition.get_name());
    if (it == imports().end()) {
        MSG_E msg;
        msg.fill("Partition \"%1!s!\" has no imported Partition Database File to load/ETARN_IMPORT", partition.get_name());
        msg.post();
        return false;
    }
    TARN_STATE& into = partition.get_state(TARN_PARTITION::s_unspecified);
    TARN_STATE& from = it->second.models;
    // The imported names replace the partition's own; what refers to them
    // (its atom netlist) comes with them.
    into.remove(ATOM_NETLIST_MODEL);
    into.remove(TARN_PARTITION::NAMES_MODEL);
    into.add(TARN_PARTITION::NAMES_MODEL, from.release(TARN_PARTITION::NAMES_MODEL));
    into.add(ATOM_NETLIST_MODEL, from.release(ATOM_NETLIST_MODEL));
    imports().erase(it);
    return true;
}

// The cast is there because the state lookups are not const; nothing is changed. Asking has_state
// first gives null for a partition that has no such state.
CDB_ATOM_NETLIST* TARN_DATABASE_UTILS::get_atom_netlist(const TARN_PARTITION& partition) {
    auto& p = const_cast<TARN_PARTITION&>(partition);
    if (!p.has_state(TARN_PARTITION::s_unspecified)) return nullptr;
    auto* model = lomb_model_cast<CDB_ATOM_LOMB_MODEL>(p.get_state(TARN_PARTITION::s_unspecified).find(ATOM_NETLIST_MODEL));
    return model ? model->get_atom_netlist() : nullptr;
}

void TARN_DATABASE_UTILS::forget_imports() {
    // Clearing the map at once would leave open whether a netlist or its names is destroyed first,
    // so the netlists go in a pass of their own.
    for (auto& [name, imported] : imports()) imported.models.remove(ATOM_NETLIST_MODEL);
    imports().clear();
}

// ---------------------------------------------------------------------------
// Loading a saved design for synthesis
// ---------------------------------------------------------------------------

namespace {

// Keyed by the partition's address, which serves as a key and is not followed. load_design clears
// the map, so it describes the latest load alone.
std::map<const TARN_PARTITION*, TARN_SNAPSHOT_BASE::TYPE>& loaded_snapshots() {
    static std::map<const TARN_PARTITION*, TARN_SNAPSHOT_BASE::TYPE> held;
    return held;
}

}  // namespace

bool TARN_DATABASE_UTILS::load_design(TARN_DESIGN& design, const LOMB_SERVICE& db, TARN_SNAPSHOT_BASE::TYPE snapshot,
                                      LOAD_TYPE, LOAD_SETTING) {
    auto fail = [&](const std::string& why) {
        MSG_E msg;
        msg.fill("Can't load the design at snapshot \"%1!s!\": %2!s!/ETARN_LOAD", TARN_SNAPSHOT::to_string(snapshot), why);
        msg.post();
        return false;
    };
    if (!tarn_open_design(design, "", true)) return fail("no project is open");
    // Cleared before anything is loaded, so a load that fails halfway leaves no entries of an
    // earlier one.
    loaded_snapshots().clear();
    // A new process knows only the top: the partitions the manifest places
    // below a loaded partition are made (or found) and loaded after it.
    std::vector<TARN_PARTITION*> to_load = design.partitions();
    // Goes by index because tarn_place_saved_children appends to to_load during the loop, which
    // would invalidate iterators. If the manifest places A under the top and B under A, the list
    // grows from {top} to {top, A} and then to {top, A, B}.
    for (size_t i = 0; i < to_load.size(); ++i) {
        TARN_PARTITION* p = to_load[i];
        std::string error;
        std::optional<TARN_SNAPSHOT_MANIFEST> manifest = tarn_read_snapshot_manifest(db, *p, snapshot);
        // A child outside the manifest is passed over without an error. The top is let through, so
        // that its load fails with a reason to report.
        if (!p->is_top() && manifest && !manifest->iteration_of(p->get_name())) continue;
        if (!tarn_load_partition_state(db, *p, snapshot, &error)) {
            if (p->is_top()) return fail(error);
            // A child that cannot be loaded keeps its present models and does not end the load;
            // the children saved below it are not placed from here.
            continue;
        }
        loaded_snapshots()[p] = snapshot;
        // Runs after the partition's own load, because children may sit on instances in the names
        // just loaded.
        if (manifest && !tarn_place_saved_children(design, *manifest, *p, p->get_hdb(), &to_load, &error))
            return fail(error);
    }
    // Reached when the top is loaded and every placement succeeded; the error returns above leave
    // the current snapshot as it was.
    design.set_current_snapshot(snapshot);
    return true;
}

std::optional<TARN_SNAPSHOT_BASE::TYPE> TARN_DATABASE_UTILS::get_loaded_snapshot(const TARN_PARTITION& partition) {
    auto it = loaded_snapshots().find(&partition);
    if (it == loaded_snapshots().end()) return std::nullopt;
    return it->second;
}

bool TARN_DATABASE_UTILS::is_successful_compiled_snapshot(const TARN_DESIGN& design, const LOMB_SERVICE& db,
                                                          TARN_SNAPSHOT_BASE::TYPE snapshot) {
    TARN_PARTITION* top = design.get_top_partition();
    if (!top) return false;
    std::string error;
    // The first test goes through the manifest, the second accepts an iteration with a readable
    // state.meta. Both ask about the top partition, and the error text is dropped.
    return tarn_snapshot_state_to_load(db, *top, snapshot, &error).has_value() ||
           tarn_find_saved_state(db, *top, snapshot).has_value();
}
