// Partitions whose contents come from partition database files (and
// PRESERVE assignments, recorded only): rounds of parameter application,
// incremental elaboration, extraction and import until no partition of the
// design is a black box; then the partition names are checked against the
// assignments and the partitions' RTL parameters applied.
#include <filesystem>
#include <set>

#include "acf/acf.h"
#include "ddm/ddm.h"
#include "dal/dal.h"
#include "elab/vesk_ddm_elab.h"
#include "elab/vesk_ddm_partitions.h"
#include "elab/vesk_ddm_partitions_internal.h"
#include "gen/gen.h"
#include "gtn/gtn.h"
#include "ndump/ndump.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_msg_post.h"
#include "synth_nlutil.h"

namespace {

using IMPL = VESK_RTL_STAGE::IMPL;

// An RTL_PARAMETER group: the parameter assignments of one target.
struct RTL_PARAMETER_GROUP {
    bool processed = false;
    std::vector<std::pair<std::string, std::string>> statements;  // (parameter, value)
};
using RTL_PARAMETER_GROUPS = std::map<std::string, RTL_PARAMETER_GROUP>;

// Parameter kind of a value set on a partition from outside the HDL.
constexpr int partition_rtl_parameter_kind = 523;

DDM_MODULE* top_of(const DMS_PARTITION_HANDLE& partition) {
    DDM_DB* db = partition.get_ddm_db();
    return db ? db->get_top_module() : nullptr;
}

bool is_black_box_partition(const DMS_PARTITION_HANDLE& partition) {
    DDM_MODULE* top = top_of(partition);
    return top && gtn_get_is_blackbox(top);
}

// The names of the partitions whose top module is a black box.
std::set<std::string> black_box_partitions(const DMS_DESIGN_HANDLE& design) {
    std::set<std::string> names;
    for (const DMS_PARTITION_HANDLE& p : design.partitions())
        if (is_black_box_partition(p)) names.insert(p.get_partition_name());
    return names;
}

// The RTL_PARAMETER assignments by target ("" when they have none); each
// entry's key is the parameter's name.
RTL_PARAMETER_GROUPS collect_rtl_parameter_groups(DDM_DB* db) {
    RTL_PARAMETER_GROUPS groups;
    vesk_foreach_assignment(db, ACF_VARIABLE_TYPE_RTL_PARAMETER,
                            [&](const std::string& key, const GTN_ASGN_CACHE::ASGN_INFO& info) {
                                groups[vesk_assignment_target(info)].statements.emplace_back(key, info.get_string_value());
                                return true;
                            });
    return groups;
}

// Applies the group of hpath to module once; a second application of one
// group is a broken invariant.
void apply_partition_parameters(const std::string& name, const std::string& hpath, DDM_MODULE* module,
                                RTL_PARAMETER_GROUPS& groups) {
    auto group = groups.find(hpath);
    if (group == groups.end()) return;
    if (group->second.processed) VESK_INTERNAL_ERROR("!group.processed");
    group->second.processed = true;
    for (const auto& [parameter, value] : group->second.statements) {
        vesk_debug_msg(2, "Setting RTL parameter %s = %s on partition %s", parameter.c_str(), value.c_str(),
                       name.c_str());
        gtn_set_parameter(module, parameter, partition_rtl_parameter_kind, value);
    }
}

void collect_partition_source_assignments(IMPL& impl) {
    const DMS_DESIGN_HANDLE design = vesk_ddm_design(impl);
    DDM_DB* db = design.get_ddm_db();
    auto& sources = vesk_ddm_partition_tables(impl).partition_sources;
    vesk_foreach_assignment(db, ACF_VARIABLE_TYPE_LOMB_FILE_PARTITION,
                            [&](const std::string&, const GTN_ASGN_CACHE::ASGN_INFO& info) {
                                const std::string target = vesk_assignment_target(info);
                                const std::string& file = info.get_string_value();
                                bool done = false;
                                if (target == "|") {
                                    vesk_post(VESK_MSG::IVESK_USING_LOMB_SOURCE_FILE_FOR_ROOT_PARTITION(file));
                                    vesk_register_imported_lomb_db(db, file);
                                    design.get_top_partition().set_lomb_file(file);
                                    done = true;
                                }
                                vesk_debug_msg(2, "Found LOMB_FILE_PARTITION assignment %s for hpath %s",
                                               file.c_str(), target.c_str());
                                sources[target] = {VESK_PARTITION_SOURCE_LOMB_FILE_PARTITION, target, file, done};
                                return true;
                            });
    vesk_foreach_assignment(db, ACF_VARIABLE_TYPE_PRESERVE, [&](const std::string&, const GTN_ASGN_CACHE::ASGN_INFO& info) {
        const std::string target = vesk_assignment_target(info);
        const std::string& value = info.get_string_value();
        vesk_debug_msg(2, "Found PRESERVE partition assignment %s for hpath %s", value.c_str(), target.c_str());
        vesk_post(VESK_MSG::WVESK_PRESERVE_NOT_SUPPORTED_IN_DNI(target));
        if (!sources.count(target)) {
            sources[target] = {VESK_PARTITION_SOURCE_PRESERVE, target, value, true};
        } else {
            vesk_debug_msg(2,
                           "Skip setting partition PRESERVE for partition %s hpath %s because it already is recorded "
                           "with a different assignment",
                           value.c_str(), target.c_str());
        }
        return true;
    });
}

void apply_black_box_partition_parameters(IMPL& impl, RTL_PARAMETER_GROUPS& groups) {
    const DMS_DESIGN_HANDLE design = vesk_ddm_design(impl);
    const auto& sources = vesk_ddm_partition_tables(impl).partition_sources;
    const DMS_PARTITION_HANDLE top_partition = design.get_top_partition();
    for (const DMS_PARTITION_HANDLE& p : design.partitions()) {
        DDM_MODULE* top = top_of(p);
        if (!top || !gtn_get_is_blackbox(top)) continue;
        const std::string hpath = nlutil_get_first_hpath(top);
        const bool is_top = p == top_partition;
        const bool imported = p.get_convert_from().has_value() || sources.count(hpath);
        vesk_debug_msg(2, "Parameters of black-box partition %s at %s (top %d, imported %d)",
                       p.get_partition_name().c_str(), hpath.c_str(), is_top, imported);
        apply_partition_parameters(p.get_partition_name(), hpath, top, groups);
    }
}

DCL_RESULT import_one_lomb_file(IMPL& impl, VESK_PARTITION_SOURCE_RECORD& record, const std::string& name) {
    const DMS_DESIGN_HANDLE design = vesk_ddm_design(impl);
    VESK_SANDBOX_SCOPE sandbox;
    DCL_RESULT made = sandbox.create();
    if (!made) return made;
    if (std::filesystem::path(record.value).extension() != ".lomb")
        return DCL_ERROR("Invalid lomb_file_partition specified");
    vesk_post(VESK_MSG::IVESK_USING_LOMB_SOURCE_FILE_FOR_NON_ROOT_PARTITION(record.value, name));
    DMS_PATH source;
    DCL_RESULT converted = vesk_unpack_and_convert_lomb(sandbox, record.value, false, &source);
    if (!converted) return converted;
    DCL_RESULT imported = CDMS::import_partition(CDMS::get_sandbox(design), source, name, "", {});
    if (!imported) return imported;
    DCL_RESULT verified = design.verify_setup();
    if (!verified) return verified;
    record.done = true;
    DMS_PARTITION_HANDLE partition = design.get_partition(name);
    partition.set_lomb_file(record.value);
    vesk_register_imported_lomb_db(partition.get_ddm_db(), record.value);
    return DCL_RESULT::success();
}

DCL_RESULT import_lomb_file_partitions(IMPL& impl) {
    const DMS_DESIGN_HANDLE design = vesk_ddm_design(impl);
    VESK_DDM_PARTITION_TABLES& tables = vesk_ddm_partition_tables(impl);
    for (auto& [hpath, record] : tables.partition_sources) {
        if (record.done) continue;
        auto named = tables.partition_name_by_hpath.find(record.hpath);
        if (named == tables.partition_name_by_hpath.end())
            return vesk_dcl_error_from_msg(VESK_MSG::EVESK_INVALID_TARGET_OF_LOMB_PRESERVE_EMPTY(record.hpath));
        const std::string name = named->second;
        DMS_PARTITION_HANDLE partition = design.get_partition(name);
        if (!partition.is_valid()) continue;
        DDM_MODULE* top = top_of(partition);
        if (partition.get_convert_from() && top && !gtn_get_is_blackbox(top)) {
            MSG_POST* warning = VESK_MSG::WVESK_IGNORE_LOMB_FILE_PARTITION_ASSIGNMENT(record.value, record.hpath);
            if (warning) vesk_add_module_msg_location(warning, top);
            vesk_post(warning);
            record.done = true;
            continue;
        }
        DCL_RESULT imported = import_one_lomb_file(impl, record, name);
        if (!imported) return imported;
    }
    return DCL_RESULT::success();
}

DCL_RESULT check_partition_names_against_assignments(IMPL& impl) {
    const DMS_DESIGN_HANDLE design = vesk_ddm_design(impl);
    const auto& names = vesk_ddm_partition_tables(impl).partition_name_by_hpath;
    for (const DMS_PARTITION_HANDLE& p : design.partitions()) {
        auto it = names.find(p.get_partition_hpath());
        if (it == names.end() || it->second == p.get_partition_name()) continue;
        return DCL_ERROR("The partitions: '" + p.get_partition_name() + "' and '" + it->second +
                         "' target the same hpath: '" + p.get_partition_hpath() +
                         "'. Rename the partition in the implementation revision to match the base revision.");
    }
    return DCL_RESULT::success();
}

bool is_root_of_partition(const DMS_DESIGN_HANDLE& design, const std::string& hpath) {
    const DCL_HIER_OBJECT_STRING_REP wanted(5, "", hpath, '|');
    for (const DMS_PARTITION_HANDLE& p : design.partitions())
        if (DCL_HIER_OBJECT_STRING_REP(5, "", p.get_partition_hpath(), '|').get_levels() == wanted.get_levels())
            return true;
    return false;
}

DCL_RESULT apply_partition_parameter_assignments(IMPL& impl, RTL_PARAMETER_GROUPS& groups) {
    const DMS_DESIGN_HANDLE design = vesk_ddm_design(impl);
    DDM_DB* db = design.get_ddm_db();
    if (!db->get_top_module()) return DCL_RESULT::success();
    const std::string top = db->get_top_module()->get_name();
    DAL_NETLIST netlist = DAL_MANAGER().find_or_init_netlist(design);
    for (const auto& [hpath, name] : vesk_ddm_partition_tables(impl).partition_name_by_hpath) {
        const std::optional<DAL_OBJECT> object = netlist.find_object(vesk_instance_id(top, hpath));
        if (!object || !is_root_of_partition(design, hpath)) {
            vesk_post(VESK_MSG::EVESK_NO_MATCH_PARTITION_ASSIGNMENT(hpath));
            return DCL_ERROR("Failed to extract hpath '" + hpath + "'");
        }
        auto group = groups.find(hpath);
        if (group != groups.end() && !group->second.processed)
            apply_partition_parameters(name, hpath, object->get_instance()->get_module(), groups);
    }
    return DCL_RESULT::success();
}

std::string joined(const std::set<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
}

// One round: parameters, incremental elaboration, extraction, import.
DCL_RESULT run_round(IMPL& impl, RTL_PARAMETER_GROUPS& groups) {
    apply_black_box_partition_parameters(impl, groups);
    DCL_RESULT step = vesk_incremental_elaborate(impl);
    if (!step) return step;
    step = vesk_extract_partitions(impl);
    if (!step) return step;
    return import_lomb_file_partitions(impl);
}

}  // namespace

VESK_DDM_PARTITION_TABLES& vesk_ddm_partition_tables(IMPL& impl) {
    if (!impl.m_ddm_partition_tables) impl.m_ddm_partition_tables = std::make_shared<VESK_DDM_PARTITION_TABLES>();
    return *impl.m_ddm_partition_tables;
}

DCL_RESULT vesk_unpack_and_convert_lomb(VESK_SANDBOX_SCOPE& sandbox, const std::string& file, bool sgate,
                                        DMS_PATH* source) {
    const std::string name = "_lomb_root";
    // A relative file name is taken from the project's folder.
    std::filesystem::path path(file);
    const std::string project = gen_get_project_dir_path();
    if (path.is_relative() && !project.empty()) path = std::filesystem::path(project) / path;
    DCL_RESULT step = sandbox.get().unarchive(path.string(), name);
    if (step) step = DTU::open_lomb(sandbox.get(), name);
    if (step) step = sgate ? DTU::convert_sgate_lomb(sandbox.get(), name) : DTU::convert_lomb(sandbox.get(), name, true);
    if (!step)
        return DCL_ERROR("Cannot import partition database file " + path.string() + ": " + step.error().get_message(),
                         step.error().get_identity());
    const DMS_DESIGN_HANDLE converted = sandbox.get().get_design();
    if (vesk_imported_db_dumps_on()) dump_ddm_db(converted.get_ddm_db(), "lomb_abstract.ddm", true);
    *source = DMS_PATH(sandbox.get().get_path(), "design");
    return DCL_RESULT::success();
}

DCL_RESULT vesk_process_pre_compiled_partitions(IMPL& impl) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "process_pre_compiled_partitions");
    const DMS_DESIGN_HANDLE design = vesk_ddm_design(impl);
    collect_partition_source_assignments(impl);
    RTL_PARAMETER_GROUPS groups = collect_rtl_parameter_groups(design.get_ddm_db());
    // A round must resolve some black box: a partition left as one by a
    // round that changed nothing (a PRESERVE on a black box, a database
    // file for a partition the design does not have) would never resolve.
    std::set<std::string> before = black_box_partitions(design);
    for (;;) {
        DCL_RESULT round = run_round(impl, groups);
        if (!round) return round;
        const std::set<std::string> after = black_box_partitions(design);
        if (after.empty()) break;
        if (after == before)
            return DCL_ERROR("Partition(s) " + joined(after) +
                             " still have no contents: they are neither elaborated from source nor imported from a "
                             "partition database file");
        before = after;
    }
    DCL_RESULT checked = check_partition_names_against_assignments(impl);
    if (!checked) return checked;
    return apply_partition_parameter_assignments(impl, groups);
}
