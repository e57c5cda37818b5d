// Incremental elaboration of black-box partitions (after their entity
// rebinding) and extraction of the partition assignments into partitions
// of the design, with automatic partitions around modules that come from
// netlist files and around IP inside them.
#include <unordered_set>

#include "acf/acf.h"
#include "cfg/cfg.h"
#include "dal/dal.h"
#include "ddm/ddm.h"
#include "ddmt/ddmt.h"
#include "elab/vesk_ddm_elab.h"
#include "elab/vesk_ddm_partitions.h"
#include "elab/vesk_ddm_partitions_internal.h"
#include "gen/gen.h"
#include "gtn/gtn.h"
#include "sgate/sgate.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_msg_post.h"
#include "sutil/sutil_wysiwyg.h"

namespace {

using IMPL = VESK_RTL_STAGE::IMPL;

// Shared by both kinds of automatic partition, over the whole process.
uint32_t g_auto_partition_counter = 0;

// Applies to the module name and the instance name separately; shorter names are used whole.
constexpr size_t auto_name_stem = 18;

// Builds a name from two shortened names, the kind and the next counter value. With the counter at
// 0, module "cache_controller_top_level", instance "u0" and kind "_KLEM_" give
// "cache_controller_t_u0_KLEM_1". The number keeps names apart when their stems are cut to the
// same text.
std::string auto_partition_name(const std::string& module, const std::string& instance, const char* kind) {
    return module.substr(0, auto_name_stem) + "_" + instance.substr(0, auto_name_stem) + kind +
           std::to_string(++g_auto_partition_counter);
}

// Finds the rebinding assignment for the partition's instance and records its entity name on the
// partition's top module. Both paths are turned into instance ids under the design's top before
// they are compared. The design must have a top module and the partition its hpath property.
DCL_RESULT apply_partition_entity_rebinding(IMPL& impl, const DMS_PARTITION_HANDLE& partition) {
    const DMS_DESIGN_HANDLE design = vesk_ddm_design(impl);
    DDM_MODULE* root = design.get_ddm_db()->get_top_module();
    const std::string top = root->get_name();
    const std::optional<std::string> hpath = partition.get_prop("dms:property:hpath");
    if (!hpath) VESK_INTERNAL_ERROR("Bad outcome access (no value)");
    const DCL_STRING_ID wanted = vesk_instance_id(top, *hpath);
    std::string entity, target;
    vesk_foreach_assignment(design.get_ddm_db(), ACF_VARIABLE_TYPE_ENTITY_REBINDING,
                            [&](const std::string&, const GTN_ASGN_CACHE::ASGN_INFO& info) {
                                const std::string t = vesk_assignment_target(info);
                                // A later matching assignment overwrites an earlier one.
                                if (vesk_instance_id(top, t) == wanted) {
                                    entity = info.get_string_value();
                                    target = t;
                                }
                                return true;
                            });
    if (entity.empty()) return DCL_RESULT::success();
    DDM_MODULE* partition_top = partition.get_ddm_db()->get_top_module();
    if (gtn_get_entity_name(partition_top) == entity) return DCL_RESULT::success();
    vesk_debug_msg(2, "Rebind original module %s to new module %s", partition_top->get_name().c_str(), entity.c_str());
    MSG_POST* info = VESK_MSG::IVESK_REBINDING_ENTITY_IN_PARTITION(target, partition_top->get_name(), entity);
    if (info) {
        vesk_add_module_msg_location(info, partition_top);
        vesk_post(info);
    }
    // Must happen before the partition is elaborated: elaborate_hdl_entity compares this recorded
    // name with the entity's to decide whether the black box is filled in place.
    gtn_set_entity_name(partition_top, entity);
    return DCL_RESULT::success();
}

// A module that fails this test is skipped with everything below it, since the walk does not
// descend into it.
bool may_hold_auto_partition(const DDM_MODULE* module) {
    return gtn_get_sgate_type(module) == CDB_SGATE_COMPONENT_ENUM && !gtn_get_is_blackbox(module) &&
           !sutil_check_is_wysiwyg(module->get_name()) && module->is_hierarchy();
}

// Adds automatic names to the partition table while walking down the hierarchy; in_klem tells
// whether the enclosing module counts as klem. If top holds klem instance "a", which holds klem
// "b" and then non-klem "c", "a" gets a _KLEM_ name, "a|b" none, and "a|c" an _IP_ name. Assigned
// names must be in the table before the walk starts, or their paths would be named automatically.
void create_klem_auto_partitions(IMPL& impl, DDM_MODULE* module, std::string prefix, bool in_klem,
                                 std::unordered_set<std::string>& user) {
    const DDM_MODULE* top = vesk_ddm_design(impl).get_ddm_db()->get_top_module();
    auto& names = vesk_ddm_partition_tables(impl).partition_name_by_hpath;
    if (!prefix.empty()) prefix += "|";
    for (DDM_INSTANCE* instance : module->iter_instances()) {
        const std::string path = prefix + instance->get_name();
        DDM_MODULE* child = instance->get_module();
        if (!may_hold_auto_partition(child)) continue;
        // A path that already has a name keeps it and is noted in user, so that extraction does
        // not flag it as automatic. Below it, the child's own origin decides in_klem, not the
        // parent's.
        if (names.count(path)) {
            user.insert(path);
            create_klem_auto_partitions(impl, child, path, gtn_get_is_from_klem(child), user);
        } else if (gtn_get_is_from_klem(child)) {
            // Only the outermost klem module gets a partition; klem modules nested directly in it
            // stay inside that one.
            if (module == top || !in_klem)
                names[path] = auto_partition_name(child->get_name(), instance->get_name(), "_KLEM_");
            create_klem_auto_partitions(impl, child, path, true, user);
        } else if (module != top && in_klem) {
            // The walk stops here, so nothing below this child gets an automatic partition. The
            // mark set on the child is read back after extraction to tell the partition's kind.
            names[path] = auto_partition_name(child->get_name(), instance->get_name(), "_IP_");
            gtn_set_is_from_ip(child, true);
        } else {
            create_klem_auto_partitions(impl, child, path, in_klem, user);
        }
    }
}

// Marks the partitions of the assignments of variable (partial
// reconfiguration, COTS) through set.
void mark_assigned_partitions(IMPL& impl, int variable, DCL_RESULT (DMS_PARTITION_HANDLE::*set)(bool)) {
    const DMS_DESIGN_HANDLE design = vesk_ddm_design(impl);
    const auto& names = vesk_ddm_partition_tables(impl).partition_name_by_hpath;
    vesk_foreach_assignment(design.get_ddm_db(), variable, [&](const std::string&, const GTN_ASGN_CACHE::ASGN_INFO& info) {
        const std::string target = vesk_assignment_target(info);
        auto it = names.find(target);
        // The root "|" has no entry of its own from the assignments, and a path without a
        // partition name has nothing to mark.
        if (target == "|" || it == names.end()) return true;
        DMS_PARTITION_HANDLE partition = design.get_partition(it->second);
        if (partition.is_valid()) (partition.*set)(true);
        return true;
    });
}

}  // namespace

// Gives the last number handed out, or 0 before the first automatic name; reading it does not
// advance it.
uint32_t vesk_auto_partition_counter() { return g_auto_partition_counter; }

// Elaborates the partitions whose top is still a black box, skipping those listed in
// partition_sources under their hierarchical path. The first failure ends the loop, and partitions
// elaborated before it stay so.
DCL_RESULT vesk_incremental_elaborate(IMPL& impl) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "incremental_elaborate");
    const DMS_DESIGN_HANDLE design = vesk_ddm_design(impl);
    const auto& sources = vesk_ddm_partition_tables(impl).partition_sources;
    for (const DMS_PARTITION_HANDLE& partition : design.partitions()) {
        DDM_MODULE* top = partition.get_ddm_db() ? partition.get_ddm_db()->get_top_module() : nullptr;
        if (!top || !gtn_get_is_blackbox(top) || sources.count(partition.get_partition_hpath())) continue;
        vesk_debug_msg(2, "process partition %s module %s", partition.get_partition_name().c_str(),
                       top->get_name().c_str());
        apply_partition_entity_rebinding(impl, partition);
        if (!vesk_ddm_elaborate_partition(impl, top)) return DCL_ERROR("Failed to incremental elaborate");
    }
    return DCL_RESULT::success();
}

// Inverts the table from path to name, so a name met a second time shows up as a failed insert. If
// "a" and "b" are both named "p", the error gives "p" with both paths. Only the first clash is
// reported.
bool vesk_check_duplicate_partition_names(IMPL& impl) {
    std::map<std::string, std::string> first;
    for (const auto& [hpath, name] : vesk_ddm_partition_tables(impl).partition_name_by_hpath) {
        auto [it, fresh] = first.emplace(name, hpath);
        if (fresh) continue;
        vesk_post(VESK_MSG::EVESK_DUPLICATED_PARTITION_NAME_FOR_HIERARCHICAL_PARTITION(name, it->second, hpath));
        return false;
    }
    return true;
}

// Collects the assigned names, checks them, adds automatic ones if enabled, extracts each
// partition and finally sets the flags. A design without a top module has nothing to extract and
// succeeds.
DCL_RESULT vesk_extract_partitions(IMPL& impl) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "extract_partitions");
    const DMS_DESIGN_HANDLE design = vesk_ddm_design(impl);
    DDM_DB* db = design.get_ddm_db();
    DDM_MODULE* root = db->get_top_module();
    if (!root) return DCL_RESULT::success();
    const std::string top = root->get_name();
    auto& names = vesk_ddm_partition_tables(impl).partition_name_by_hpath;
    vesk_foreach_assignment(db, ACF_VARIABLE_TYPE_PARTITION, [&](const std::string&, const GTN_ASGN_CACHE::ASGN_INFO& info) {
        const std::string target = vesk_assignment_target(info);
        if (target != "|") names[target] = info.get_string_value();
        return true;
    });
    DAL_NETLIST netlist = DAL_MANAGER().find_or_init_netlist(design);
    // Runs before the first extraction, so a clash stops the work with no partition extracted by
    // this call. Automatic names are added later and rely on their counter to differ.
    if (!vesk_check_duplicate_partition_names(impl))
        return DCL_ERROR("Duplicated partition name for hierarchical partition error");
    DDM_HOLM_CONSTRAINTS constraints(db);
    std::unordered_set<std::string> user;
    bool automatic = false;
    // Both settings default to off, and both must be on for automatic partitions.
    if (cfg_is_on("vrfx2_verilog_netlist_reader", false) && cfg_is_on("synth_create_klem_auto_partition", false)) {
        create_klem_auto_partitions(impl, root, "", false, user);
        automatic = true;
    }
    for (const auto& [hpath, name] : names) {
        GEN_PROFILER entry(VESK_COMPONENT_TAG, "extract_partition");
        vesk_debug_msg(2, "Extract partition %s %s", hpath.c_str(), name.c_str());
        const DCL_STRING_ID id = vesk_instance_id(top, hpath);
        const std::optional<DAL_OBJECT> object = netlist.find_object(id);
        // An instance that is already extracted is left alone, so repeating the call does not
        // extract it twice.
        if (object && netlist.is_extracted(*object)) continue;
        DCL_RESULT extracted = netlist.extract(id, name);
        if (!extracted) {
            // A partition that cannot be extracted fails the extraction: the
            // design would go on without a partition the project asked for.
            MSG_POST* message = vesk_dcl_error_to_msg(extracted.error());
            // The message is built only for its text in the debug line; it is not posted, so it is
            // deleted here.
            const std::string text = vesk_msg_tree_to_string(0, message);
            delete message;
            vesk_debug_msg(2, "Failed to extract: %s %s", hpath.c_str(), text.c_str());
            return DCL_ERROR("Failed to extract partition " + name + " at " + hpath, 0,
                             std::make_shared<DCL_ERROR>(extracted.error()));
        }
        // Only partitions named by the automatic walk go on to be flagged as automatic.
        if (!automatic || user.count(hpath)) continue;
        DMS_PARTITION_HANDLE partition = design.get_partition(name);
        if (!partition.is_valid()) continue;
        DDM_MODULE* partition_top = partition.get_ddm_db()->get_top_module();
        // The klem mark is tested first, so a module carrying both marks counts as klem.
        if (gtn_get_is_from_klem(partition_top))
            partition.set_is_klem_auto_partition(true);
        else if (gtn_get_is_from_ip(partition_top))
            partition.set_is_pcc_auto_partition(true);
    }
    // Has to follow the extraction loop, because the flags are set on partitions looked up in the
    // design by name.
    mark_assigned_partitions(impl, ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION_PARTITION,
                             &DMS_PARTITION_HANDLE::set_is_pr_partition);
    mark_assigned_partitions(impl, ACF_VARIABLE_TYPE_PERIPHERY_REUSE_CORE, &DMS_PARTITION_HANDLE::set_is_cots_partition);
    return DCL_RESULT::success();
}
