// Design units of analysis: registering units in the flat namespace,
// database-file partitions, IP hierarchy paths, entity lookup and the
// resolution step that falls back to native auto-discovery.
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "acf/acf.h"
#include "basex/basex.h"
#include "cfg/cfg.h"
#include "fio/fio.h"
#include "gen/gen.h"
#include "gtn/gtn_asgn.h"
#include "gtn/gtn_entity.h"
#include "hdb/hdb.h"
#include "ipman/ipman.h"
#include "tarn/tarn.h"
#include "analysis/vesk_analysis_internal.h"
#include "stage/vesk_msg_post.h"
#include "stage/vesk_ip_processor.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_stage_internal.h"
#include "stage/vesk_utils.h"

using IMPL = VESK_RTL_STAGE::IMPL;

namespace {

// The library in which vesk_get_entity looks for the unit of a partition that comes from a
// database file.
constexpr char LOMB_LIBRARY[] = "brennic_lomb";

// The switch object is built once, at the first call, and is on by default.
// vesk_get_or_discover_entity uses it to decide whether a Verilog or VHDL parent may be
// disregarded.
bool allow_verilog_vhdl_plexuns() {
    static const CFG_CACHED_SWITCH value("vesk_allow_verilog_vhdl_plexuns", true);
    return value;
}

// The partition that holds an instance: the nearest partition root at or above it.
TARN_PARTITION* partition_of(TARN_DESIGN* design, const HDB_INSTANCE_NAME* iname) {
    // With partitions at the top and at "|a", the instance "|a|b|c" is tried as c, then b, then a,
    // and gives the partition of "|a". A null instance name, or a path without a partition on it,
    // ends at the top partition; only a null design or one without a top partition gives null.
    for (const HDB_INSTANCE_NAME* n = iname; design && n; n = n->get_parent())
        if (TARN_PARTITION* p = design->get_partition_by_iname(n)) return p;
    return design ? design->get_top_partition() : nullptr;
}

// Case does not matter, so "OFF" and "No" count as false. Other text, the empty string included,
// does not, which leaves a switch with an odd value on.
bool text_is_false(const std::string& text) {
    const std::string v = gen_tolower(text);
    return v == "off" || v == "false" || v == "0" || v == "no";
}

}  // namespace

// ---------------------------------------------------------------------------
// Registering units
// ---------------------------------------------------------------------------

bool vesk_replace_flat_hdb_entity(IMPL& impl, HDB_ENTITY* entity) {
    // Puts an entity in the flat namespace in place of one with the same name and library. The
    // namespace takes over ownership, so the entity must be one that basex_release_held_entity can
    // give up.
    HDB_NAMESPACE* flat = vesk_get_top_namespace(impl);
    std::vector<HDB_ENTITY*> found;
    flat->find_entity(entity->get_name(), true, entity->get_library().c_str(), found);
    HDB_ENTITY* old = nullptr;
    // The library is compared again on each result, so an entity from another library is not
    // destroyed by mistake.
    for (HDB_ENTITY* e : found)
        if (e->get_library() == entity->get_library()) {
            old = e;
            break;
        }
    // Registering the same object twice must do nothing: going on would destroy the very entity
    // that is about to be inserted.
    if (old == entity) return true;
    if (old) {
        // The order matters. The listeners are told while the old entity is still alive, then its
        // wrapper is forgotten, and only then is it destroyed; otherwise either could be left with
        // a pointer to freed memory.
        impl.notify_before_destroy_flat_entity(old);
        BASEX_DDM_WRAPPER::forget_entity(old);
        flat->destroy_entity(old);
    }
    std::unique_ptr<HDB_ENTITY> owned = basex_release_held_entity(entity);
    if (!owned) VESK_INTERNAL_ERROR("flat_hdb->insert_entity(entity)");
    // Moving the owner does not move the object, so the plain pointer still names the entity in
    // the notification that follows.
    flat->insert_entity(std::move(owned));
    impl.notify_after_insert_flat_entity(entity);
    return true;
}

// Pre-compiled root partitions are registered by the analysis of partition
// database files (vesk_precompiled_analysis.cpp).

bool vesk_register_analyzed_entity(IMPL& impl, BASEX_ENTITY* entity) {
    // Units of the design-model flow are not kept in the flat namespace, so there is nothing to
    // register and the call succeeds, even for a null entity. In the other flow a missing HDB
    // entity is an internal error.
    if (BASEX_DDM_WRAPPER::is_ddm_flow()) return true;
    HDB_ENTITY* hdb_entity = entity ? entity->get_hdb_entity() : nullptr;
    if (!hdb_entity) VESK_INTERNAL_ERROR("ent");
    return vesk_replace_flat_hdb_entity(impl, hdb_entity);
}

// ---------------------------------------------------------------------------
// Database-file partitions
// ---------------------------------------------------------------------------

namespace {

// Calls f(target key, file name) for each LOMB_FILE_PARTITION assignment of
// the top namespace's source components, in order; registers unknown files
// as database source files. Returns whether a file was created.
template <typename F>
bool for_each_lomb_file_assignment(HDB_NAMESPACE* top_ns, bool per_component_update, IMPL& impl, F&& f) {
    bool created_any = false;
    if (!top_ns) return false;
    // The project's own assignments (global section), then each component's
    // ('%' section of kind 37).
    std::vector<HDB_SECTION*> sections{top_ns->get_global_section()};
    // A component without a section puts a null in the list, which the loop below passes over.
    for (HDB_SOURCE_COMPONENT* component : top_ns->get_components())
        sections.push_back(top_ns->find_section(ACF_SECTION_TYPE_COMPONENT, component->get_name()));
    for (HDB_SECTION* section : sections) {
        if (!section) continue;
        for (const auto& assignment : section->all_assignments()) {
            if (assignment->get_acf_type() != ACF_VARIABLE_TYPE_LOMB_FILE_PARTITION) continue;
            std::string target = assignment->get_target_str();
            std::string key = target;
            // The root target "|" is kept as it is. An instance that is found gives its own short
            // path; if none is found, "u1|u2" becomes "|u1|u2", "|u1" stays unchanged, and an
            // empty target is skipped before the callback sees it.
            if (target != "|") {
                HDB_INSTANCE_NAME* inst = top_ns->get_root()->find_in_descendants(target, false, HDB_SCOPE_MEMBERS);
                // Before elaboration the project's targets have no instance
                // names yet: the path as written keys the partition.
                if (inst) key = inst->get_short_hpath(HDB_HPATH_FORMAT_SHORT);
                else if (target.empty()) continue;
                else if (target.front() != '|') key = "|" + target;
            }
            const std::string& file = assignment->get_value_str();
            f(key, file);
            // The callback has already run, so two assignments naming one file both reach it,
            // while only the first creates the source file.
            if (!top_ns->find_source_file(file)) {
                if (!top_ns->create_source_file(file, HDB_SOURCE_FILE::LOMB_FILE_TYPE)) VESK_INTERNAL_ERROR("hdb_file");
                created_any = true;
            }
        }
        // Runs after each section that exists, the global one included, whether or not it created
        // a file. Callers that pass false do a single update themselves when the result is true.
        if (per_component_update) vesk_update_source_file_proxies(impl);
    }
    return created_any;
}

// The index under which get_cached_arg yields the target of an assignment; the file name is the
// assignment's own value.
constexpr int TARGET_ARGUMENT = 2;

// Registers a database file named by a design-model assignment as a source
// file of the design model; false when it was there already.
bool register_model_database_file(HDB_NAMESPACE* top_ns, const std::string& file) {
    if (BASEX_DDM_WRAPPER::source_file_exists(top_ns, file, nullptr)) return false;
    if (!BASEX_DDM_WRAPPER::create_and_add_source_file(top_ns, file, HDB_SOURCE_FILE::LOMB_FILE_TYPE, "", "", "", 0))
        VESK_INTERNAL_ERROR("src_file");
    return true;
}

// Whether the current design has a top partition with an instance name.
bool has_top_instance(const IMPL& impl) {
    // Both readers of the assignments ask this first, because vesk_update_source_file_proxies
    // raises an internal error for a design without these parts.
    TARN_DESIGN* design = impl.get_current_design();
    return design && design->get_top_partition() && design->get_top_partition()->get_instance_name();
}

}  // namespace

// Records which database file belongs to which partition and makes sure each such file is a source
// file. The design-model flow reads the assignment cache, the other flow the namespace sections.
// Dates and digests are refreshed only if a file was added, as that reads the source files from
// disk again.
void vesk_add_lomb_file_partition_source_files(IMPL& impl) {
    if (BASEX_DDM_WRAPPER::is_ddm_flow()) {
        // Before the host hands the stage its design-model design there is
        // no model database, and so no assignment to read.
        const DMS_DESIGN_HANDLE& dms_design = impl.get_dms_design();
        if (dms_design.expired() || !dms_design.ddm_db_available()) {
            vesk_debug_msg(2, "%s", "No design-model design yet: no LOMB_FILE_PARTITION assignments to read");
            return;
        }
        DDM_DB* db = dms_design.get_ddm_db();
        GTN_ASGN_CACHE* cache = GTN_ASGN_MANAGER::get().get_asgn_cache(db);
        // The assignments are collected before the query below, so that it reads a filled cache.
        cache->collect_assignments(true);
        HDB_NAMESPACE* top_ns = vesk_get_top_namespace(impl);
        bool created = false;
        for (const GTN_ASGN_CACHE::ENTRY& entry :
             cache->get_assignments_for_variable(ACF_VARIABLE_TYPE_LOMB_FILE_PARTITION))
            for (const GTN_ASGN_CACHE::ASGN_INFO& info : entry.infos) {
                // A record without a target assigns no partition.
                const GTN_ASGN_CACHE::CACHED_ARG* target = info.get_cached_arg(TARGET_ARGUMENT);
                if (!target) continue;
                impl.set_lomb_file_partition(target->get_string_value(), info.get_string_value());
                // The registration stands on the left of the "or" on purpose. With created first,
                // the first new file would make it true and the files after it would no longer be
                // registered.
                created = register_model_database_file(top_ns, info.get_string_value()) || created;
            }
        if (created) vesk_update_source_dates_and_checksums(db);
        return;
    }
    if (!has_top_instance(impl)) return;
    bool created = for_each_lomb_file_assignment(vesk_get_top_namespace(impl), false, impl,
                                                 [&](const std::string& key, const std::string& file) {
                                                     impl.set_lomb_file_partition(key, file);
                                                 });
    if (created) vesk_update_source_file_proxies(impl);
}

// Rebuilt at each request from the current design: a map kept from the
// first design of the process would send later designs' imports to stale
// targets.
const std::multimap<std::string, std::string>& vesk_get_lomb_file_targets(IMPL& impl) {
    // The reference returned is to this one shared map, and the next call clears and refills it. A
    // caller that needs the contents for longer must copy them.
    static std::multimap<std::string, std::string> targets;
    targets.clear();
    if (!has_top_instance(impl)) return targets;
    for_each_lomb_file_assignment(vesk_get_top_namespace(impl), true, impl,
                                  [&](const std::string& key, const std::string& file) {
                                      // Here the file is the key, the reverse of the map kept by
                                      // the stage. One file may serve several partitions: file x
                                      // assigned to "|a" and "|b" gives two entries, which is why
                                      // this is a multimap.
                                      targets.emplace(file, key);
                                  });
    return targets;
}

// Rebuilt at each request from the current design, for the same reason as
// the targets map.
const std::unordered_map<std::string, std::string>& vesk_get_pre_compiled_module_files(IMPL& impl) {
    static std::unordered_map<std::string, std::string> modules;
    modules.clear();
    // Unlike the reading of the partition assignments, which returns quietly when there is no
    // design yet, this request requires a live design.
    if (impl.get_dms_design().expired()) VESK_INTERNAL_ERROR("!design.expired()");
    DDM_DB* db = impl.get_dms_design().get_ddm_db();
    GTN_ASGN_CACHE* cache = GTN_ASGN_MANAGER::get().get_asgn_cache(db);
    if (!cache) return modules;
    HDB_NAMESPACE* top_ns = vesk_get_top_namespace(impl);
    for (const GTN_ASGN_CACHE::ENTRY& entry :
         cache->get_assignments_for_variable(ACF_VARIABLE_TYPE_PRE_COMPILED_MODULE)) {
        if (entry.infos.empty()) continue;
        // Only the first record of each entry is used, and entries without records are skipped.
        const std::string& file = entry.infos.front().get_string_value();
        // The result is not needed: the dates and digests are refreshed below whether or not a
        // file is new.
        register_model_database_file(top_ns, file);
        // When two entries name the same file, the first one's key stays and the later one is
        // dropped.
        modules.try_emplace(file, entry.key);
    }
    vesk_update_source_dates_and_checksums(db);
    return modules;
}

// Warns when a partition has a database file assigned but its unit came from another file. It only
// reports; the assignment and the unit stay as they are.
void vesk_check_for_ignored_lomb_file_partition(const IMPL& impl, TARN_PARTITION& partition, HDB_ENTITY* entity) {
    HDB_INSTANCE_NAME* iname = partition.get_instance_name();
    // The path must have the format used as key when the assignments were read, or the search
    // would find nothing. A partition without an instance name stands for the root, "|".
    std::string hpath = iname ? iname->get_short_hpath(HDB_HPATH_FORMAT_SHORT) : std::string("|");
    auto it = impl.lomb_file_partitions().find(hpath);
    if (it == impl.lomb_file_partitions().end()) return;
    HDB_SOURCE_FILE* file = entity ? entity->get_file() : nullptr;
    const char* unmodified = file ? file->get_unmodified_filename() : nullptr;
    std::string entity_file = unmodified ? unmodified : (file ? file->get_filename() : std::string());
    // The names are compared as text, the unmodified one first. A null entity, or one without a
    // file, leaves the name empty, so an assigned file still brings the warning.
    if (it->second == entity_file) return;
    vesk_post_msg_at_iname(VESK_MSG::WVESK_IGNORE_LOMB_FILE_PARTITION_ASSIGNMENT(it->second, hpath), &iname, nullptr);
}

// ---------------------------------------------------------------------------
// IP hierarchy paths
// ---------------------------------------------------------------------------

std::vector<std::string> vesk_get_ip_hpaths_of_partition(TARN_PARTITION& partition) {
    // Gathers the paths of the IP found under the partition's instance, in the manager's order. A
    // path listed by two IP entries comes twice, since duplicates are not removed.
    HDB_INSTANCE_NAME* inst = partition.get_instance_name();
    if (!inst) VESK_INTERNAL_ERROR("p_inst");
    HDB_NAMESPACE* ns = inst->get_namespace();
    if (!ns) VESK_INTERNAL_ERROR("p_namespace");
    IPMAN_IP_INFO_MANAGER* manager = IPMAN_IP_INFO_MANAGER::get_ip_info_manager();
    if (!manager) VESK_INTERNAL_ERROR("ip_info_mgr");
    std::vector<std::string> out;
    for (const auto& info : manager->get_ip_info_under_instance(ns, inst))
        for (const auto& p : info.hpaths()) out.push_back(p);
    return out;
}

// ---------------------------------------------------------------------------
// Entity lookup
// ---------------------------------------------------------------------------

BASEX_ENTITY* vesk_find_base_entity(const IMPL& impl, const std::string& name, const std::string& library,
                                    bool case_sensitive, std::vector<BASEX_ENTITY*>& candidates) {
    // Searches the given library first and then without a library. The matches are appended to
    // candidates, which is not cleared, so a caller that counts them, as
    // vesk_get_or_discover_entity does, must start with an empty vector.
    if (BASEX_DDM_WRAPPER::is_ddm_flow()) {
        // Units of the design-model flow live in the design's model database.
        const DMS_DESIGN_HANDLE& dms_design = impl.get_dms_design();
        DDM_DB* db = dms_design.ddm_db_available() ? dms_design.get_ddm_db() : nullptr;
        const GTN_ENTITY_MANAGER& entities = GTN_ENTITY_MANAGER::get();
        std::vector<GTN_ENTITY*> working;
        GTN_ENTITY* found = nullptr;
        if (!library.empty()) found = entities.find_entity(db, name, case_sensitive, library.c_str(), working);
        if (!found) found = entities.find_entity(db, name, case_sensitive, nullptr, working);
        for (GTN_ENTITY* e : working) candidates.push_back(BASEX_DDM_WRAPPER::get_gtn_entity_wrapper(e));
        return found ? BASEX_DDM_WRAPPER::get_gtn_entity_wrapper(found) : nullptr;
    }
    HDB_NAMESPACE* ns = vesk_get_top_namespace(impl);
    std::vector<HDB_ENTITY*> working;
    HDB_ENTITY* found = nullptr;
    if (!library.empty()) {
        ns->find_entity(name, case_sensitive, library.c_str(), working);
        if (!working.empty()) found = working.front();
    }
    if (!found) {
        // The second search runs only if the first found nothing, so units of the same name
        // elsewhere do not make a match in the named library ambiguous. The size is noted so that
        // the entry picked is the first one this search added.
        size_t before = working.size();
        ns->find_entity(name, case_sensitive, nullptr, working);
        if (working.size() > before) found = working[before];
    }
    for (HDB_ENTITY* e : working) candidates.push_back(BASEX_DDM_WRAPPER::get_hdb_entity_wrapper(e));
    return found ? BASEX_DDM_WRAPPER::get_hdb_entity_wrapper(found) : nullptr;
}

BASEX_ENTITY* vesk_get_entity(IMPL& impl, HDB_INSTANCE_NAME* instance, CDB_SGATE_COMPONENT* component) {
    if (component)  // the component's instance is the given one (see the header)
        vesk_debug_msg(3, "get_entity with a component: resolving its instance name");
    // One of the two switches is enough. The unit of a partition's database file then goes before
    // the normal lookup, and the search is for the partition that holds the instance, so an
    // instance below the partition root gets that same unit.
    if (cfg_is_on("vesk_enable_ipri_rp_flow", true) || cfg_is_on("vesk_lomb_file_partition_flow", true)) {
        TARN_PARTITION* partition = partition_of(impl.get_current_design(), instance);
        if (partition) {
            std::vector<HDB_ENTITY*> found;
            vesk_get_top_namespace(impl)->find_entity(partition->get_name(), true, LOMB_LIBRARY, found);
            if (!found.empty()) {
                if (found.front()->get_kind() != BASEX_DESIGN_UNIT_LOMB)
                    VESK_INTERNAL_ERROR("lomb_entity->get_type() == HDB_ENTITY::LOMB_ENTITY");
                return BASEX_DDM_WRAPPER::get_hdb_entity_wrapper(found.front());
            }
        }
    }
    // Null is turned away only here: with a null instance the partition step above has worked on
    // the top partition and may already have returned its unit.
    if (!instance) return nullptr;
    HDB_SOURCE_COMPONENT* source_component = instance->get_source_component();
    if (!source_component) VESK_INTERNAL_ERROR("source_component");
    std::string library = instance->get_namespace()->get_iname_library(instance);
    bool case_sensitive = false;
    bool parent_is_hdl = false;
    if (HDB_INSTANCE_NAME* parent = instance->get_parent()) {
        // The case rule is that of the parent's source component. An instance without a parent
        // keeps the default, which ignores case.
        if (HDB_SOURCE_COMPONENT* pc = parent->get_source_component()) case_sensitive = pc->get_is_case_sensitive();
        TARN_PARTITION* parent_partition = partition_of(impl.get_current_design(), parent);
        HDB_INSTANCE_NAME* parent_iname = parent_partition ? parent_partition->get_instance_name() : nullptr;
        // The recursion asks for the unit of the partition around the parent, to learn its
        // language. It restarts from a parent each time and so climbs towards the root, where
        // there is no parent and it ends. Each step is a full lookup that may itself start
        // auto-discovery.
        BASEX_ENTITY* parent_entity =
            parent_iname && parent_iname->get_source_component()
                ? vesk_get_entity(impl, parent_iname, impl.get_sgate_component_for_partition(parent_partition))
                : nullptr;
        // A parent partition whose unit is not analyzed leaves the rule at
        // its default; the unit of the instance is still looked up.
        if (parent_entity) {
            int type = parent_entity->get_type();
            parent_is_hdl = type == BASEX_DESIGN_UNIT_VHDL || type == BASEX_DESIGN_UNIT_VERILOG;
        }
    }
    // The path only names the instance in the message about multiple matches; it does not steer
    // the lookup.
    std::string hpath = instance->get_short_hpath(HDB_HPATH_FORMAT_NO_LEADING_BAR);
    return vesk_get_or_discover_entity(impl, source_component->get_name(), library, parent_is_hdl, case_sensitive,
                                       hpath);
}

BASEX_ENTITY* vesk_get_or_discover_entity(IMPL& impl, const std::string& name, const std::string& library,
                                          bool parent_is_hdl, bool case_sensitive, const std::string& instance_name) {
    HDB_NAMESPACE* top_ns = vesk_get_top_namespace(impl);
    std::vector<BASEX_ENTITY*> matches;
    BASEX_ENTITY* entity = vesk_find_base_entity(impl, name, library, case_sensitive, matches);
    // A single match is the normal way out and does not touch the discovery settings.
    if (entity && matches.size() <= 1) return entity;
    if (entity && matches.size() >= 2) {
        MSG_POST* msg = VESK_MSG::EVESK_INSTANCE_HAS_MULTIPLE_MATCHES(instance_name);
        for (BASEX_ENTITY* m : matches) msg->add_msg(VESK_MSG::EVESK_MATCHING_ENTITY(m->get_library(), m->get_name()));
        vesk_post(msg);
    }
    if (!cfg_is_on("vesk_enable_native_auto_discovery", true)) return nullptr;
    std::string discovery_library = library.empty() ? "work" : "brennic_work";
    // Without a project section or without the assignment the user has disabled nothing. The value
    // does not end the search here but is handed to the IP processor.
    bool user_disabled = false;
    if (HDB_SECTION* section = HDB_SECTION::find_section(top_ns, ACF_SECTION_TYPE_PROJECT, ""))
        if (HDB_ASSIGNMENT* a = section->find_assignment(ACF_VARIABLE_TYPE_PROJECT_SWITCH))
            user_disabled = text_is_false(a->get_value_str());
    // Both conditions must hold, new components in process and the switch on, for the parent's
    // language to be dropped. The processor is then told that the parent is not HDL.
    if (parent_is_hdl && impl.is_processing_new_components() && allow_verilog_vhdl_plexuns()) {
        vesk_debug_msg(2, "%s",
                       ("Okay to discover verilog/vhdl even though parent is verilog/vhdl because " + name +
                        " is not a user hierarchy")
                           .c_str());
        parent_is_hdl = false;
    }
    const std::shared_ptr<VESK_IP_PROCESSOR>& ip_processor = impl.get_ip_processor();
    // Without an IP processor there is no discovery, and null tells the caller that no unit was
    // found.
    if (!ip_processor) return nullptr;
    return ip_processor->auto_discover_entity(name, discovery_library, parent_is_hdl, user_disabled, top_ns);
}
