// The worklist of the design-model elaboration: the top-level entities (or
// one module) first, then every black box that the new modules instantiate,
// each entity once; entities that cannot be found are recorded and
// reported, and the run goes on so that all of them are reported at once.
#include <boost/algorithm/string/predicate.hpp>

#include "acf/acf.h"
#include "analysis/vesk_analysis_internal.h"
#include "basex/basex.h"
#include "cfg/cfg.h"
#include "ddm/ddm.h"
#include "ddmunf/ddmunf.h"
#include "elab/vesk_ddm_elab.h"
#include "stage/vesk_msg_post.h"
#include "elab/vesk_elab_internal.h"
#include "elab/vesk_elab_support.h"
#include "gen/gen.h"
#include "gtn/gtn.h"
#include "gtn/gtn_asgn.h"
#include "sgate/sgate.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_utils.h"
#include "sutil/sutil_flow_support.h"
#include "sutil/sutil_plexun.h"
#include "synth_nlutil.h"

namespace {

using IMPL = VESK_RTL_STAGE::IMPL;

// Argument of a secondary top-level assignment that carries its tag.
constexpr int secondary_top_tag_argument = 9;

// A null module, a missing property and a property of another type all come back as 0; callers
// compare the result with the BASEX_DESIGN_UNIT values.
int source_format(const DDM_MODULE* module) {
    const DDM_PROP_VALUE* value = module ? module->find_property_ptr(VESK_DDM_SOURCE_FORMAT_PROPERTY) : nullptr;
    return value && std::holds_alternative<int>(*value) ? std::get<int>(*value) : 0;
}

// Reads the names from the design's assignment cache. The first value of the first non-empty root
// entry wins and later ones are ignored; secondary names are appended in cache order, to a list
// that must come in empty.
void get_top_level_entity_names(IMPL& impl, std::string* top_name, std::vector<std::string>* secondary_names) {
    if (!(top_name && secondary_names && secondary_names->empty()))
        VESK_INTERNAL_ERROR("top_level_name && secondary_top_level_names && secondary_top_level_names->empty()");
    GTN_ASGN_CACHE* cache = GTN_ASGN_MANAGER::get().get_asgn_cache(impl.get_dms_design().get_ddm_db());
    const GTN_ASGN_CACHE::ASGN_INFO* top = nullptr;
    if (cache)
        for (const GTN_ASGN_CACHE::ENTRY& entry : cache->get_assignments_for_variable(ACF_VARIABLE_TYPE_ROOT))
            if (!entry.infos.empty() && !top) top = &entry.infos.front();
    // A null cache leaves top null too, so this one check covers both cases before the loop below
    // uses the cache without a test.
    if (!top) VESK_INTERNAL_ERROR("asgn_info");
    *top_name = top->get_string_value();
    vesk_debug_msg(2, "Found top-level entity name %s", top_name->c_str());
    for (const GTN_ASGN_CACHE::ENTRY& entry : cache->get_assignments_for_variable(ACF_VARIABLE_TYPE_SECONDARY_ROOT))
        for (const GTN_ASGN_CACHE::ASGN_INFO& info : entry.infos) {
            const std::string& name = info.get_string_value();
            // Only in this mode are tagged entities dropped. The tag is compared in lower case, so
            // "Torvane_TLG" matches as well; an assignment without the argument is kept.
            if (impl.quick_elab_tile_ip()) {
                const GTN_ASGN_CACHE::CACHED_ARG* tag = info.get_cached_arg(secondary_top_tag_argument);
                if (tag && gen_tolower(tag->get_string_value()) == "torvane_tlg") {
                    vesk_debug_msg(2, "Skipping secondary top-level entity %s due to torvane_tlg tag", name.c_str());
                    continue;
                }
            }
            vesk_debug_msg(2, "Found secondary top-level entity name %s", name.c_str());
            secondary_names->push_back(name);
        }
}

// The entity may differ from the assigned name in letter case only; anything more is an internal
// error. For Verilog, own name "Top" against assigned "top" gives an error and false with
// vesk_error_on_case_sensitivity on, else a warning and true. For other languages the difference
// is accepted silently.
bool check_top_entity_name_case(BASEX_ENTITY* entity, const std::string& assigned) {
    const std::string own = entity->get_name();
    if (!boost::iequals(own, assigned)) VESK_INTERNAL_ERROR("boost::iequals(entity->get_name(),entity_name)");
    if (entity->get_type() != BASEX_DESIGN_UNIT_VERILOG || own == assigned) return true;
    if (cfg_is_on("vesk_error_on_case_sensitivity", true)) {
        vesk_post(VESK_MSG::EVESK_ASGN_ENTITY_NOT_FOUND_ERR(own, assigned));
        return false;
    }
    vesk_post(VESK_MSG::WVESK_ASGN_ENTITY_NOT_FOUND(own, assigned));
    return true;
}

// A top-level entity has no instance above it, so the record carries the root path "|" and sets
// neither module nor source place.
void record_missing_top(IMPL& impl, const std::string& name) {
    auto record = std::make_unique<VESK_UNDEFINED_ENTITY_INFO>();
    record->instance = "|";
    record->entity_name = name;
    vesk_undefined_entities(impl).push_back(std::move(record));
}

// Failures are collected in ok instead of ending the search, so one run reports a missing top and
// each missing secondary. On false the caller elaborates none of them, even if some were found.
bool find_top_entities(IMPL& impl, BASEX_ENTITY** top, std::vector<BASEX_ENTITY*>& secondaries) {
    std::string top_name;
    std::vector<std::string> secondary_names;
    get_top_level_entity_names(impl, &top_name, &secondary_names);
    bool ok = true;
    *top = vesk_get_or_discover_entity(impl, top_name, "", false, false, "|");
    if (!*top) {
        vesk_post(VESK_MSG::EVESK_TOP_ENTITY_IS_MISSING(top_name));
        record_missing_top(impl, top_name);
        ok = false;
    } else {
        ok = check_top_entity_name_case(*top, top_name);
    }
    for (const std::string& name : secondary_names) {
        vesk_debug_msg(2, "Found secondary top-level entity setting for %s", name.c_str());
        BASEX_ENTITY* entity = vesk_get_or_discover_entity(impl, name, "", false, false, "|");
        if (!entity) {
            vesk_post(VESK_MSG::EVESK_SECONDARY_TOP_ENTITY_IS_MISSING(name));
            record_missing_top(impl, name);
            ok = false;
            continue;
        }
        secondaries.push_back(entity);
        // The check stands before "&& ok" so that its message is still posted after an earlier
        // failure; the other order would short-circuit it away.
        ok = check_top_entity_name_case(entity, name) && ok;
    }
    return ok;
}

// The entity of a module, found by name and library; the parent that
// instantiates it tells whether to look as from HDL, case-sensitively.
BASEX_ENTITY* find_entity_of_module(IMPL& impl, DDM_MODULE* module) {
    if (!module) VESK_INTERNAL_ERROR("module");
    DDM_INSTANCE* chosen = nullptr;
    bool hdl_parent = false;
    bool case_sensitive_parent = false;
    // A Verilog parent ends the search, as it sets both flags; a VHDL parent replaces an earlier
    // choice; another format counts only while nothing is chosen. Parents of format 0, VHDL and
    // Verilog, in that order, give the Verilog instance with both flags true; without the last
    // one, the VHDL instance with only hdl_parent true.
    for (DDM_INSTANCE* inst : module->iter_instances_of()) {
        const int format = source_format(inst->get_parent());
        if (format == BASEX_DESIGN_UNIT_VERILOG) {
            chosen = inst;
            hdl_parent = case_sensitive_parent = true;
            break;
        }
        if (format == BASEX_DESIGN_UNIT_VHDL) {
            chosen = inst;
            hdl_parent = true;
        } else if (!chosen) {
            chosen = inst;
        }
    }
    // The module needs at least one instance, which also holds for a start module given to
    // vesk_ddm_elaborate_partition.
    if (!chosen) VESK_INTERNAL_ERROR("parent_inst");
    BASEX_ENTITY* entity =
        vesk_get_or_discover_entity(impl, gtn_get_entity_name(module), gtn_get_library_name(module), hdl_parent,
                                    case_sensitive_parent, nlutil_get_first_hpath(chosen));
    if (!entity) vesk_ddm_record_undefined_entity(impl, module, chosen, true);
    return entity;
}

void add_new_modules_to_elaborate(IMPL& impl, const std::vector<DDM_MODULE*>& new_modules,
                                  std::vector<DDM_MODULE*>& worklist) {
    int count = 0;
    for (DDM_MODULE* module : new_modules) {
        vesk_mark_module_visited(module);
        for (DDM_INSTANCE* inst : module->iter_instances()) {
            DDM_MODULE* child = inst->get_module();
            if (!child || !child->is_hierarchy() || vesk_is_module_visited(child)) continue;
            // Marked before the tests below, so a child with many instances is judged and queued
            // once, whichever branch it takes.
            vesk_mark_module_visited(child);
            if (sutil_skip_plexun(gtn_get_entity_name(child), true, false)) {
                // A plexun is kept as a component and never elaborated.
                gtn_remove_internal_parameters(child);
                // The flag also makes vesk_ddm_record_undefined_entity return early for this
                // module, so that function does not report a plexun as missing.
                gtn_set_is_undefined_entity(child, true);
                child->set_sgate_type(CDB_SGATE_COMPONENT_ENUM);
                continue;
            }
            if (!gtn_get_is_blackbox(child)) continue;
            // One black box may come back as several modules, each queued for itself; count
            // therefore follows the queue entries, not the children.
            for (DDM_MODULE* m : vesk_clone_modules_for_init_files(impl, child)) {
                worklist.push_back(m);
                ++count;
            }
        }
    }
    vesk_debug_msg(2, "Added %d new modules to elaborate", count);
}

}  // namespace

void vesk_mark_module_visited(DDM_MODULE* module) { module->set_property(VESK_DDM_VISITED_PROPERTY, true); }

bool vesk_is_module_visited(const DDM_MODULE* module) {
    return vesk_get_module_bool_property(module, VESK_DDM_VISITED_PROPERTY, false);
}

BASEX_ENTITY* vesk_find_entity_of_module(VESK_RTL_STAGE::IMPL& impl, DDM_MODULE* module) {
    return find_entity_of_module(impl, module);
}

void vesk_ddm_record_undefined_entity(IMPL& impl, DDM_MODULE* module, DDM_INSTANCE* instance, bool with_messages) {
    // The flag set further down makes a second call for the same module do nothing, so it gets one
    // record however often it is looked up.
    if (!module || gtn_get_is_undefined_entity(module)) return;
    const std::string path = instance ? nlutil_get_first_hpath(instance) : nlutil_get_first_hpath(module);
    const std::string entity = gtn_get_entity_name(module);
    auto record = std::make_unique<VESK_UNDEFINED_ENTITY_INFO>();
    record->instance = path;
    record->entity_name = entity;
    record->module = module;
    if (instance) {
        const DDM_SRC_LOCATION loc = instance->get_src_location();
        record->file = loc.file;
        record->line = loc.line;
    }
    vesk_undefined_entities(impl).push_back(std::move(record));
    gtn_set_is_undefined_entity(module, true);
    if (!with_messages) return;
    // A path listed among these partitions gets a single message about the missing stub in place
    // of one for each unfolded instance.
    if (impl.lomb_file_partitions().count(path) != 0) {
        MSG_POST* message = VESK_MSG::EVESK_MISSING_STUB_IN_ZEK(entity);
        if (instance) vesk_add_instance_msg_location(message, instance);
        vesk_post(message);
        return;
    }
    DDM_UNFOLDING_UTIL(module->get_db()).foreach_unfolded_instance(module, [&](const DDM_UNFOLDING_PATH& unfolded) {
        // An empty path has no last instance, so it must be skipped before back() is called.
        if (unfolded.empty()) return true;
        MSG_POST* message = VESK_MSG::EVESK_INSTANCE_OF_UNDEFINED_ENTITY(ddm_unfolding_path_get_name(unfolded), entity);
        vesk_add_instance_msg_location(message, unfolded.back());
        vesk_post(message);
        return true;
    });
}

// Null start means the whole design: the list then begins with one null entry that stands for the
// top-level entities. Each elaborated entity can append black boxes, so the loop ends when no new
// ones turn up.
bool vesk_ddm_elaborate_partition(IMPL& impl, DDM_MODULE* start) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "elaborate_partition", 0x7FFFFFFF, "Elaborate");
    // Marking the start module keeps it from being queued again when something below it
    // instantiates it.
    if (start) vesk_mark_module_visited(start);
    std::vector<DDM_MODULE*> worklist{start};
    std::vector<DDM_MODULE*> unresolved;
    bool ok = true;
    DDM_MODULE* top = nullptr;
    // The list grows while it is walked: index, not iterator.
    for (size_t i = 0; i < worklist.size(); ++i) {
        // The pointer is copied out because a later push_back may move the list's storage.
        DDM_MODULE* module = worklist[i];
        BASEX_ENTITY* entity = nullptr;
        std::vector<BASEX_ENTITY*> secondaries;
        if (module) {
            entity = find_entity_of_module(impl, module);
            if (!entity) {
                unresolved.push_back(module);
                ok = false;
                continue;
            }
        } else {
            if (i != 0) VESK_INTERNAL_ERROR("i == 0");
            if (!find_top_entities(impl, &entity, secondaries)) {
                ok = false;
                continue;
            }
        }
        std::vector<DDM_MODULE*> new_modules;
        bool entity_ok = false;
        DDM_MODULE* elaborated = vesk_elaborate_ddm_entity(impl, module, entity, secondaries, new_modules, &entity_ok);
        if (elaborated && entity_ok) {
            if (i == 0) top = elaborated;
            // Quick elaboration queues nothing further, so only the first entry is elaborated.
            if (!impl.quick_elab()) add_new_modules_to_elaborate(impl, new_modules, worklist);
        } else {
            ok = false;
        }
    }
    // A single failure anywhere in the list skips the post-processing, which therefore sees only a
    // fully elaborated database.
    bool success = ok && unresolved.empty();
    if (success) success = vesk_post_process_elaborated_ddm_db(impl, top);
    if (!start) sutil_print_memory_message("after elaboration");
    return success;
}
