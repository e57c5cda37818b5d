// Pre-compiled components: entities the project declares pre-compiled are
// looked up in the IP cache, and every instance of each becomes a partition
// of its own whose contents come from the component's database file.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <unordered_set>

#include "acf/acf.h"
#include "analysis/vesk_analysis_internal.h"
#include "basex/basex.h"
#include "cfg/cfg.h"
#include "dal/dal.h"
#include "ddm/ddm.h"
#include "elab/vesk_ddm_elab.h"
#include "elab/vesk_ddm_partitions.h"
#include "elab/vesk_ddm_partitions_internal.h"
#include "gen/gen.h"
#include "gtn/gtn.h"
#include "stage/vesk_msg.h"

namespace {

using IMPL = VESK_RTL_STAGE::IMPL;
using KEY = std::pair<std::string, std::string>;

// Assignment argument that names an entity's library ("-library").
constexpr int library_argument = 10;

// A statement without the argument gives an empty string, and that empty string then becomes the
// library half of the component's key.
std::string library_argument_of(const GTN_ASGN_CACHE::ASGN_INFO& statement) {
    const GTN_ASGN_CACHE::CACHED_ARG* arg = statement.get_cached_arg(library_argument);
    return arg ? arg->get_string_value() : std::string();
}

// The PRE_COMPILED_MODULE entries: entity and the library of the last statement.
std::vector<KEY> pre_compiled_entities(DDM_DB* db) {
    std::vector<KEY> out;
    GTN_ASGN_CACHE* cache = GTN_ASGN_MANAGER::get().get_asgn_cache(db);
    // A database without an assignment cache yields an empty list, which the callers treat as a
    // project with no pre-compiled components.
    if (!cache) return out;
    for (const GTN_ASGN_CACHE::ENTRY& entry : cache->get_assignments_for_variable(ACF_VARIABLE_TYPE_PRE_COMPILED_MODULE)) {
        std::string library;
        // Each turn overwrites library, so statements naming lib_a and then lib_b give lib_b, and
        // a last statement without the argument gives an empty library. An entry with no
        // statements still yields a key.
        for (const GTN_ASGN_CACHE::ASGN_INFO& statement : entry.infos) library = library_argument_of(statement);
        out.emplace_back(entry.key, library);
    }
    return out;
}

bool same_library(const DDM_MODULE* module, const std::string& library) {
    const std::string& own = module->get_library_name();
    // The module decides how names compare: if it is case sensitive, "Work" and "WORK" are
    // different libraries, otherwise they match.
    if (gtn_get_case_sensitivity(module)) return own == library;
    // The sizes must be equal before std::equal runs, because it takes only the start of library
    // and would read past the end of a shorter one.
    return own.size() == library.size() &&
           std::equal(own.begin(), own.end(), library.begin(), [](char a, char b) {
               // std::tolower is undefined for negative values other than EOF, which a plain char
               // above 127 can be, hence the casts.
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// The unfolded paths of the instances of entity whose module is in library.
std::vector<DDM_UNFOLDING_PATH> instance_paths(DDM_DB* db, const KEY& component) {
    std::vector<DDM_UNFOLDING_PATH> paths;
    DDM_UNFOLDING_UTIL unfolding(db);
    for (DDM_MODULE* module : db->iter_modules()) {
        // The top module is left out even when its entity name matches. The entity name is
        // compared exactly, while the library comparison below follows the module's own case rule.
        if (module == db->get_top_module() || gtn_get_entity_name(module) != component.first) continue;
        unfolding.foreach_unfolded_instance(module, [&](const DDM_UNFOLDING_PATH& path) {
            // The emptiness test has to come first, since back() on an empty path is undefined.
            // The library is read from the module of the path's last instance, which is the
            // component itself.
            if (!path.empty() && same_library(path.back()->get_module(), component.second)) paths.push_back(path);
            return true;
        });
    }
    return paths;
}

// Fills the partition tables with one record per component to import, and
// import_pre_comp_components then walks them. A failed cache read returns at once and leaves the
// records gathered so far in the table.
DCL_RESULT collect_pre_comp_components(IMPL& impl) {
    const DMS_DESIGN_HANDLE design = vesk_ddm_design(impl);
    auto& records = vesk_ddm_partition_tables(impl).pre_comp_components;
    // Made again on every call, so that a component whose status became
    // "skip" is not imported from a record of an earlier call.
    records.clear();
    OCS_IP_RECORD_DB& ip_cache = OCS_IP_RECORD_DB::get();
    for (const KEY& key : pre_compiled_entities(design.get_ddm_db())) {
        vesk_debug_msg(2, "Precompiled entity is %s in library %s", key.first.c_str(), key.second.c_str());
        std::string status;
        DCL_RESULT read = ip_cache.get_record(key, "status", &status);
        if (!read) return read;
        // A skipped component gets no record, so neither its use count nor its partitions are
        // touched later.
        if (status == "skip") {
            vesk_debug_msg(2, "Skip IP Entity %s", key.first.c_str());
            continue;
        }
        std::string file;
        // The debug flow takes the path straight from the record's "lomb_file" attribute, the
        // normal flow asks the cache for the file. Either way a failed read ends the collection.
        read = cfg_is_on("vesk_pre_comp_module_debug_flow", false) ? ip_cache.get_record(key, "lomb_file", &file)
                                                                    : ip_cache.get_lomb_file(key, &file);
        if (!read) return read;
        vesk_post(VESK_MSG::IVESK_IMPORT_PRE_COMP_MODULE_DB(key.first, key.second, file));
        // Assigning by key means that an entity declared twice with the same library ends up with
        // one record. The last field is the imported flag, which starts false.
        records[key] = {key.first, key.second, file, false};
    }
    return DCL_RESULT::success();
}

// Turns every instance of one component into a partition and loads the component's database into
// it. An error returns immediately and does not undo the instances already extracted.
DCL_RESULT import_component(IMPL& impl, VESK_PRE_COMP_COMPONENT_RECORD& record,
                            std::unordered_set<std::string>& used_names) {
    const DMS_DESIGN_HANDLE design = vesk_ddm_design(impl);
    const KEY key(record.entity, record.library);
    const std::vector<DDM_UNFOLDING_PATH> paths = instance_paths(design.get_ddm_db(), key);
    OCS_IP_RECORD_DB& ip_cache = OCS_IP_RECORD_DB::get();
    // An unused component still gets its count written, as "0", and returns before the database
    // file is looked at, so a missing database is no error for it.
    if (paths.empty()) {
        vesk_debug_msg(2, "IP Entity %s from library %s included but not used", record.entity.c_str(),
                       record.library.c_str());
        return ip_cache.write_record(key, "use_count", "0");
    }
    // The count covers all paths found, including instances that the loop below skips as already
    // extracted: three paths write "3" even if one of them is skipped.
    DCL_RESULT step = ip_cache.write_record(key, "use_count", std::to_string(paths.size()));
    if (!step) return step;
    // The comparison is exact: "fifo.lomb" passes, while "fifo.LOMB" and an empty path end in the
    // error.
    if (std::filesystem::path(record.lomb_file).extension() != ".lomb")
        return DCL_ERROR("No precompiled component database exists for entity " + record.entity + " from library " +
                         record.library);
    // The database is unpacked once and imported for each path, so the sandbox is scoped to the
    // whole function and not to one turn of the loop.
    VESK_SANDBOX_SCOPE sandbox;
    step = sandbox.create();
    if (!step) return step;
    DMS_PATH source;
    step = vesk_unpack_and_convert_lomb(sandbox, record.lomb_file, true, &source);
    if (!step) return step;
    const std::string top = design.get_ddm_db()->get_top_module()->get_name();
    DAL_NETLIST netlist = DAL_MANAGER().find_or_init_netlist(design);
    for (const DDM_UNFOLDING_PATH& path : paths) {
        const std::string hpath = vesk_hpath_of_unfolding_path(path);
        // The base name joins entity and library, so fifo from ip gives "fifo_ip"; used_names and
        // the path are there to tell several instances apart.
        const std::string name = vesk_make_unique_module_name(used_names, record.entity + "_" + record.library, hpath);
        const DCL_STRING_ID id = vesk_instance_id(top, hpath);
        const std::optional<DAL_OBJECT> object = netlist.find_object(id);
        // Records are rebuilt with imported set to false on every run, so it is this test, not the
        // flag, that keeps a later run from extracting the same instance again.
        if (object && netlist.is_extracted(*object)) {
            vesk_debug_msg(2, "Inst is already been extracted");
            continue;
        }
        // Extraction comes first because it creates the partition called name, which the import
        // then fills and the registration below looks up.
        step = netlist.extract(id, name);
        if (!step) return step;
        vesk_debug_msg(2, "module.hpath is %s pname is %s", hpath.c_str(), name.c_str());
        vesk_debug_msg(2, "module.db_path is %s", record.lomb_file.c_str());
        step = CDMS::import_partition(CDMS::get_sandbox(design), source, name, "", {});
        if (!step) return step;
        vesk_register_imported_lomb_db(design.get_partition(name).get_ddm_db(), record.lomb_file);
    }
    // The setup is verified once after all paths, and the record counts as imported only if that
    // succeeds.
    step = design.verify_setup();
    if (!step) return step;
    record.imported = true;
    return DCL_RESULT::success();
}

// The name set starts with the partition names the project assigns itself and is shared by all
// components, so generated names are checked against both.
DCL_RESULT import_pre_comp_components(IMPL& impl) {
    const DMS_DESIGN_HANDLE design = vesk_ddm_design(impl);
    std::unordered_set<std::string> used_names;
    vesk_foreach_assignment(design.get_ddm_db(), ACF_VARIABLE_TYPE_PARTITION,
                            [&](const std::string&, const GTN_ASGN_CACHE::ASGN_INFO& info) {
                                used_names.insert(info.get_string_value());
                                return true;
                            });
    for (auto& [key, record] : vesk_ddm_partition_tables(impl).pre_comp_components) {
        if (record.imported) continue;
        DCL_RESULT imported = import_component(impl, record, used_names);
        if (!imported) return imported;
    }
    return DCL_RESULT::success();
}

}  // namespace

// Joins the instance names from the outside in: u1 and u2 give "u1|u2", and an empty path gives an
// empty string.
std::string vesk_hpath_of_unfolding_path(const DDM_UNFOLDING_PATH& path) {
    std::string hpath;
    for (const DDM_INSTANCE* instance : path) hpath += (hpath.empty() ? "" : "|") + instance->get_name();
    return hpath;
}

bool vesk_open_ip_cache(IMPL& impl) {
    DDM_DB* db = vesk_ddm_design(impl).get_ddm_db();
    // Without a directory assignment dir stays empty, and the cache is still asked to open with
    // it.
    std::string dir;
    GTN_ASGN_CACHE* cache = GTN_ASGN_MANAGER::get().get_asgn_cache(db);
    vesk_foreach_assignment(db, ACF_VARIABLE_TYPE_IP_RECORD_DB_DIRECTORY,
                            [&](const std::string&, const GTN_ASGN_CACHE::ASGN_INFO& info) {
                                dir = info.get_string_value();
                                return false;
                            });
    const bool opened =
        OCS_IP_RECORD_DB::get().init_with_dir(dir, cache, cfg_is_on("vesk_pre_comp_module_debug_flow", false));
    // The failure is both posted and returned. The directory goes into the nested error, as the
    // cause of the general one.
    if (!opened)
        vesk_post(vesk_dcl_error_to_msg(DCL_ERROR("Failed to open the IP cache", 0,
                                                  std::make_shared<DCL_ERROR>("Cannot read the IP records of " + dir))));
    return opened;
}

// Without an analyzer there are no entities to look up, so this succeeds without doing anything.
bool vesk_mark_pre_compiled_modules(IMPL& impl) {
    if (!impl.get_vrfx_analyzer()) {
        vesk_debug_msg(2, "Design not analyzed");
        return true;
    }
    const DMS_DESIGN_HANDLE design = vesk_ddm_design(impl);
    for (const KEY& key : pre_compiled_entities(design.get_ddm_db())) {
        vesk_debug_msg(2, "Precompiled entity is %s", key.first.c_str());
        vesk_debug_msg(2, "Marking %s as blackbox for Vrfx elaboration", key.first.c_str());
        if (!key.second.empty()) vesk_debug_msg(2, "Library %s", key.second.c_str());
        std::string status;
        if (!OCS_IP_RECORD_DB::get().get_record(key, "status", &status)) {
            vesk_post(VESK_MSG::EVESK_PRE_COMP_MODULE_FAILED_TO_READ_ATTRIBUTE(key.first, "status"));
            return false;
        }
        // The status is tested before the lookup, so a skipped entity need not exist in the
        // project.
        if (status == "skip") {
            vesk_debug_msg(2, "Skip process precompiled entity is %s", key.first.c_str());
            continue;
        }
        // The project holds the component's interface (a module with its
        // ports only); its contents come from the component database.
        if (!vesk_get_or_discover_entity(impl, key.first, key.second, false, false, "|")) {
            vesk_post(VESK_MSG::EVESK_PRE_COMP_MODULE_NOT_FOUND(key.first));
            return false;
        }
    }
    return true;
}

// The collection has to finish first because the import works from its table; if it fails, no
// instance is extracted.
DCL_RESULT vesk_process_pre_comp_module(IMPL& impl) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "process_pre_comp_module");
    DCL_RESULT collected = collect_pre_comp_components(impl);
    if (!collected) return collected;
    return import_pre_comp_components(impl);
}
