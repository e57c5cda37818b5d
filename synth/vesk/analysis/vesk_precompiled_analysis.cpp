// Analysis of partition database files: the partitions a file is assigned
// to are checked, imported through the partition library and registered as
// design-database entities in the flat namespace, so that elaboration binds
// their instances to them. A file assigned to the root registers the root
// partition's tree.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "acf/acf.h"
#include "analysis/vesk_analysis_internal.h"
#include "analysis/vesk_design_rule_helper.h"
#include "analysis/vesk_lomb_entity.h"
#include "analysis/vesk_precompiled.h"
#include "basex/basex.h"
#include "dcl/dcl.h"
#include "gen/gen.h"
#include "cfg/cfg.h"
#include "dms/dms.h"
#include "gtn/gtn_asgn.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "stage/vesk_ip_processor.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_msg_post.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_stage_internal.h"
#include "stage/vesk_utils.h"
#include "tarn/tarn.h"
#include "tarn/tarn_checks.h"
#include "tarn/tarn_stage_support.h"

namespace {

using IMPL = VESK_RTL_STAGE::IMPL;
using STATE = VESK_RTL_STAGE::PARTITION_STATE;

constexpr const char* ROOT_PARTITION = "root_partition";
// Flags of a partition database file's source file.
constexpr int FILE_FLAG_PROCESSED = 1;
constexpr int FILE_FLAG_PARTITION_ENTITY = 9;

// One analysis of a database file.
struct LOMB_ANALYSIS {
    IMPL& impl;
    BASEX_SRC_FILE* file;
    std::vector<std::pair<std::string, std::string>> partitions;  // (partition name, hierarchy path)
    std::map<std::string, std::string> names_seen;                // partition name -> first path
    // Only ever goes from true to false. A failing target does not stop the others, so one run can
    // post the errors of several targets.
    bool result = true;
};

void post_at_assignment(MSG_POST* msg, const HDB_OPTION* option) {
    std::string file;
    int line = 0;
    const HDB_ASSIGNMENT* a = option ? option->get_assignment() : nullptr;
    if (a) vesk_split_assignment_origin(a->get_origin_str().c_str(), file, line);
    vesk_post_at(msg, file, line);
}

void collect_lomb_partition_target(LOMB_ANALYSIS& a, const std::string& db_file, const std::string& path) {
    HDB_NAMESPACE* top_ns = vesk_get_top_namespace(a.impl);
    HDB_INSTANCE_NAME* root = top_ns ? top_ns->get_rooted_at(top_ns->get_root()) : nullptr;
    // The root has a fixed name and skips the lookup and the duplicate check below, so it is not
    // entered in names_seen.
    if (path == "|") {
        a.partitions.emplace_back(ROOT_PARTITION, "|");
        return;
    }
    // The partition name: the instance's partition option, or, before
    // elaboration has made the instance, the project's partition assignment
    // on that path.
    HDB_INSTANCE_NAME* iname = root ? root->find_in_descendants(path, false, HDB_SCOPE_LOCAL) : nullptr;
    HDB_OPTION* option = iname ? HDB_OPTION::get_option(iname, ACF_VARIABLE_TYPE_PARTITION, true, 4) : nullptr;
    std::string name = option ? option->get_value_str() : std::string();
    VESK_DESIGN_RULE_HELPER* rules = a.impl.get_design_rule_helper();
    // has_hpath must be asked first, because get_or_create_hpath_info would add a record for an
    // unknown path.
    if (name.empty() && rules && rules->has_hpath(path)) name = rules->get_or_create_hpath_info(path).partition_name;
    if (name.empty()) {
        HDB_INSTANCE_NAME* at = root;
        vesk_post_msg_at_iname(VESK_MSG::EVESK_LOMB_SOURCE_FILE_DOES_NOT_MATCH_ANY_PARTITION(db_file, path), &at,
                               nullptr);
        a.result = false;
        return;
    }
    a.partitions.emplace_back(name, path);
    // The map keeps the first path: if u1 and u2 are both named core, the entry still holds u1,
    // and the message names core, u1 and u2. Both stay in the partition list, but the cleared
    // result keeps the root registration from running.
    auto [seen, fresh] = a.names_seen.emplace(name, path);
    if (fresh) return;
    post_at_assignment(VESK_MSG::EVESK_DUPLICATED_PARTITION_NAME_FOR_HIERARCHICAL_PARTITION(name, seen->second, path),
                       option);
    a.result = false;
}

void import_lomb_partition(LOMB_ANALYSIS& a, const std::string& name, const std::string& path) {
    const std::string disk_file = a.file->get_filename();
    std::error_code ec;
    if (!std::filesystem::exists(disk_file, ec)) {
        vesk_post(VESK_MSG::EVESK_LOMB_FILE_DOES_NOT_EXIST(a.file->get_unmodified_filename()));
        a.result = false;
    }
    // In the DDM flow the work ends with the file check; nothing is imported or registered here.
    if (BASEX_DDM_WRAPPER::is_ddm_flow()) return;
    std::optional<bool> may_import = TARN_DATABASE_UTILS::check_ip_before_import(name, path, disk_file);
    // Three outcomes: no value is a failure; false means no import and drops the entity registered
    // for this path, without an error; true goes on to the import.
    if (!may_import) {
        a.result = false;
        return;
    }
    if (!*may_import) {
        a.impl.unregister_lomb_entity(path);
        return;
    }
    VESK_DESIGN_RULE_HELPER* rules = a.impl.get_design_rule_helper();
    // No record for the path means no import and no error, unlike a disabled record, which clears
    // the result. Asking first also avoids creating an empty record.
    if (!rules || !rules->has_hpath(path)) return;
    const auto& records = rules->get_or_create_hpath_info(path).lomb_file_partitions;
    // An import needs an enabled record; an empty list counts as a disabled one.
    if (records.empty() || records.front().state == 0) {
        a.result = false;
        return;
    }
    std::vector<LOMB_PATH> paths;
    if (!TARN_DATABASE_UTILS::import_ip(disk_file, name, paths, false, true)) {
        a.result = false;
        return;
    }
    // The lookup hands back a bare new object. The unique_ptr takes it at once and gives it up to
    // basex_hold_entity, so raw is used below without being owned here.
    std::unique_ptr<HDB_ENTITY> entity(a.impl.get_ip_processor()->find_lomb_entity(name, ""));
    HDB_ENTITY* raw = basex_hold_entity(std::move(entity));
    auto* wrapper = BASEX_DDM_WRAPPER::get_hdb_entity_wrapper(raw);
    wrapper->set_source_file(a.file->get_hdb_file());
    // The entity stands for a whole database file, so it gets a source file, with -1 in place of a
    // line.
    wrapper->set_location(-1);
    if (!vesk_register_analyzed_entity(a.impl, wrapper)) VESK_INTERNAL_ERROR("register_entity(lomb_entity)");
    vesk_debug_msg(2, "register VESK_LOMB_ENTITY: %s", wrapper->get_name().c_str());
    a.file->set_flag(FILE_FLAG_PARTITION_ENTITY);
}

// Whether the root partition's tree may stand as a pre-compiled root: it
// needs a reserved-core or partial-reconfiguration partition below it.
bool register_root_tree(IMPL& impl, TARN_PARTITION& root, HDB_SOURCE_FILE* db_file, bool from_snapshot) {
    bool special_seen = false;
    for (TARN_PARTITION* p : root.sub_tree()) {
        const bool pr = p->is_pr_partition();
        // A partial-reconfiguration partition satisfies the condition but is neither registered
        // nor marked pre-compiled here; a reserved-core partition is counted and registered as
        // well.
        if (pr || p->is_reserved_core_partition()) special_seen = true;
        if (pr) continue;
        LOMB_PATH path = p->get_db_path();
        std::optional<TARN_SNAPSHOT_BASE::TYPE> snap =
            TARN_DATABASE_UTILS::get_snapshot_to_load(*p, TARN_SNAPSHOT_BASE::SOURCE);
        // Points the path at the snapshot to load, falling back to the source snapshot when none
        // is given.
        path.set_field(LOMB_PATH::SNAPSHOT, TARN_SNAPSHOT::to_string(snap.value_or(TARN_SNAPSHOT_BASE::SOURCE)));
        HDB_ENTITY* entity = basex_hold_entity(std::make_unique<VESK_LOMB_ENTITY>(path));
        // The constructor named the entity after field 2 of the path, so the partition's own name
        // has to be set before the entity goes into the flat namespace.
        static_cast<VESK_LOMB_ENTITY*>(entity)->set_name(p->get_name());
        if (db_file) {
            entity->set_file(db_file);
            entity->set_line(-1);
        }
        if (!vesk_replace_flat_hdb_entity(impl, entity)) VESK_INTERNAL_ERROR("register_entity(lomb_entity)");
        vesk_debug_msg(2, "register VESK_LOMB_ENTITY: %s", entity->get_name().c_str());
        impl.set_partition_state(p, STATE::PRECOMPILED);
        if (from_snapshot) {
            HDB_ENTITY* at = entity;
            vesk_post_msg_at_design_unit(VESK_MSG::IVESK_PARTITION_IS_PRESERVED_PARTITION(p->get_name()), &at,
                                         nullptr);
        }
    }
    // Known only after the whole walk, so on false the entities and states set above remain.
    return special_seen;
}

}  // namespace

// Finds where the root's stored tree comes from, loads it and registers its partitions. A database
// file assigned to | is taken first, otherwise a preserved snapshot; with neither there is nothing
// to do and the result is true. Without a top partition it ends in an internal error.
bool vesk_register_precompiled_root_partition(IMPL& impl) {
    TARN_DESIGN* design = impl.get_current_design();
    TARN_PARTITION* root = design ? design->get_top_partition() : nullptr;
    if (!root) VESK_INTERNAL_ERROR("root_partition");
    HDB_SOURCE_FILE* db_file = nullptr;
    std::string db_file_text;
    bool from_snapshot = false;
    auto it = impl.lomb_file_partitions().find("|");
    if (it != impl.lomb_file_partitions().end()) {
        // Once the root is marked, vesk_choose_snapshot_to_load answers NONE for it, so it is not
        // treated as a preserved partition too.
        impl.set_partition_state(root, STATE::PRECOMPILED);
        db_file_text = it->second;
        HDB_NAMESPACE* top_ns = vesk_get_top_namespace(impl);
        // Looked up by normalized path first, ./a//b becoming a/b, and then by the text as
        // assigned. If both miss, db_file stays null and the tree's entities get no file.
        db_file = top_ns ? top_ns->find_source_file(std::filesystem::path(it->second).lexically_normal().string())
                         : nullptr;
        if (!db_file && top_ns) db_file = top_ns->find_source_file(it->second);
    } else {
        if (!cfg_is_on("vesk_unified_itc_flow", true)) return true;
        std::optional<TARN_SNAPSHOT_BASE::TYPE> snap = vesk_choose_snapshot_to_load(impl, *root);
        if (!snap) return false;
        if (*snap == TARN_SNAPSHOT_BASE::NONE) return true;
        // A root preserved at a later snapshot: its elaborated unit stands
        // for it until the tree is loaded.
        BASEX_ENTITY* unit = impl.get_stage()->get_entity(*root);
        HDB_ENTITY* hdb_unit = unit ? unit->get_hdb_entity() : nullptr;
        if (!hdb_unit) {
            vesk_post(VESK_MSG::EVESK_ELAB_PRECOMPILED_PARTITION_NOT_LOADED(root->get_name()));
            return false;
        }
        LOMB_PATH path = root->get_db_path();
        path.set_field(LOMB_PATH::SNAPSHOT, TARN_SNAPSHOT::to_string(*snap));
        // Keeps the file and line of the elaborated unit, so messages can still point at its
        // source, while the path names the chosen snapshot. The name is then changed from the
        // unit's to the partition's.
        auto entity = std::make_unique<VESK_LOMB_ENTITY>(*hdb_unit, path);
        entity->set_name(root->get_name());
        HDB_ENTITY* held = basex_hold_entity(std::move(entity));
        vesk_replace_flat_hdb_entity(impl, held);
        vesk_debug_msg(2, "register VESK_LOMB_ENTITY: %s", held->get_name().c_str());
        HDB_INSTANCE_NAME* at = root->get_root_iname();
        vesk_post_msg_at_iname(VESK_MSG::IVESK_PARTITION_IS_PRESERVED_PARTITION(root->get_name()), &at, nullptr);
        impl.set_preserved_partition(true);
        from_snapshot = true;
    }
    TARN_DATABASE_UTILS::perform_eco_on_imported_partition(*root);
    vesk_debug_msg(2, "Use load partition tree for partition %s", root->get_name().c_str());
    // The order matters: register_root_tree walks the tree that the load brings in, and the &&
    // keeps it from running when the load fails. Either failure ends in the same message below.
    if (TARN_DATABASE_UTILS::load_pre_compile_partition_in_syn(*root) &&
        register_root_tree(impl, *root, db_file, from_snapshot))
        return true;
    // A root taken from a snapshot has no database file of its own: the
    // message names the root partition then.
    const std::string named = from_snapshot ? root->get_name() : db_file_text;
    vesk_post(VESK_MSG::EVESK_ROOT_LOMB_FOR_PR_ONLY(named, named));
    return false;
}

// Works in passes over the paths the file is assigned to: first all partition names are collected
// and checked for duplicates, then each partition is imported, and last a root target has its tree
// registered. A file without a target is an error, except for a listed pre-compiled module in DNI
// mode.
bool vesk_analyze_precompiled_partition_file(IMPL& impl, BASEX_SRC_FILE* file) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "Analyze Pre-compiled partition", 0x7FFFFEFF);
    if (!file) VESK_INTERNAL_ERROR("file");
    if (file->test_flag(FILE_FLAG_PROCESSED)) return true;
    const std::string unmodified = file->get_unmodified_filename();
    std::vector<std::pair<std::string, std::string>> targets;
    {
        const auto& all = vesk_get_lomb_file_targets(impl);
        auto [first, last] = all.equal_range(unmodified);
        // One file may be assigned to several paths: entries for u1 and u2 give two targets.
        for (auto it = first; it != last; ++it) targets.emplace_back(it->first, it->second);
    }
    if (targets.empty()) {
        if (DCL_ENV::is_dni_mode()) {
            const DMS_DESIGN_HANDLE& dms = impl.get_dms_design();
            if (dms.expired() || !dms.ddm_db_available()) VESK_INTERNAL_ERROR("db");
            GTN_ASGN_CACHE* cache = GTN_ASGN_MANAGER::get().get_asgn_cache(dms.get_ddm_db());
            // The design's global PRE_COMPILED_MODULES switch.
            bool modules_on = false;
            if (cache)
                for (const GTN_ASGN_CACHE::ENTRY& e : cache->get_assignments_for_variable(ACF_VARIABLE_TYPE_PRE_COMPILED_MODULES))
                    if (!e.infos.empty()) modules_on = e.infos.front().get_bool_value();
            // Such a file is accepted without any import here, and it is not flagged as processed.
            if (cfg_is_on("vesk_pre_comp_module") && modules_on &&
                vesk_get_pre_compiled_module_files(impl).count(unmodified))
                return true;
        }
        vesk_post(VESK_MSG::EVESK_LOMB_FILE_ASSIGNMENT_IS_NOT_SUPPORTED(file->get_filename()));
        return false;
    }
    LOMB_ANALYSIS a{impl, file, {}, {}, true};
    for (const auto& [db_file, path] : targets) collect_lomb_partition_target(a, db_file, path);
    for (const auto& [name, path] : a.partitions) import_lomb_partition(a, name, path);
    // Runs last and only if no target failed, since it loads the tree that the import was to
    // provide. Only the first target is tested for being the root.
    if (a.result && !a.partitions.empty() && a.partitions.front().first == ROOT_PARTITION && !DCL_ENV::is_dni_mode())
        a.result = vesk_register_precompiled_root_partition(impl) && a.result;
    // Set after a failure as well: a repeated call returns true at once and does not post the
    // errors again, so only the first call tells its caller of the failure.
    file->set_flag(FILE_FLAG_PROCESSED);
    return a.result;
}

// Separates three answers: NONE when the partition is already pre-compiled or its snapshot is the
// source one, the snapshot itself when it can be loaded, and no value on failure. A caller must
// therefore test for a value before comparing with NONE. A failed snapshot query leaves only a
// debug line here, while an unsuitable snapshot is posted.
std::optional<TARN_SNAPSHOT_BASE::TYPE> vesk_choose_snapshot_to_load(IMPL& impl, TARN_PARTITION& partition) {
    if (impl.get_partition_state(&partition) == STATE::PRECOMPILED) return TARN_SNAPSHOT_BASE::NONE;
    std::optional<TARN_SNAPSHOT_BASE::TYPE> snap =
        TARN_DATABASE_UTILS::get_snapshot_to_load(partition, TARN_SNAPSHOT_BASE::SOURCE);
    if (!snap) {
        vesk_debug_msg(2, "get_snapshot_to_load for partition %s failed!", partition.get_name().c_str());
        return std::nullopt;
    }
    if (*snap == TARN_SNAPSHOT_BASE::SOURCE) return TARN_SNAPSHOT_BASE::NONE;
    // Relies on the order of the enum: SYNTHESIZED and anything after it can be loaded, while a
    // lower value other than SOURCE falls through to the message.
    if (*snap >= TARN_SNAPSHOT_BASE::SYNTHESIZED) return snap;
    HDB_INSTANCE_NAME* at = partition.get_root_iname();
    vesk_post_msg_at_iname(
        VESK_MSG::EVESK_INVALID_PRE_SYNTHESIZED_SNAPSHOT(TARN_SNAPSHOT::to_string(*snap), partition.get_name()), &at,
        nullptr);
    return std::nullopt;
}
