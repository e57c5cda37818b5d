// Gate-level elaboration of one partition: the entity checks, the namespace
// and assignments of its block, the front end of its kind, post-processing,
// binding to the parent's component, failure messages and the top
// partition's epilogue.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "acf/acf.h"
#include "basex/basex.h"
#include "cfg/cfg.h"
#include "dev/dev.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_asgn_support.h"
#include "hdb/hdb_model.h"
#include "hdb/hdb_model_linker.h"
#include "msg/msg.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "sutil/sutil_flow_support.h"
#include "tamxi/tamxi.h"
#include "tarn/tarn.h"
#include "synth_nlutil.h"
#include "vesk_exe_interface.h"
#include "analysis/vesk_analysis_internal.h"
#include "analysis/vesk_precompiled.h"
#include "asgn/vesk_assignment_processor.h"
#include "dump/vesk_dump.h"
#include "elab/vesk_elab_internal.h"
#include "elab/vesk_elab_support.h"
#include "passes/vesk_child_binding.h"
#include "stage/vesk_elaboration_helper.h"
#include "stage/vesk_instance_manager.h"
#include "stage/vesk_legacy_compiler_interface.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_stage_internal.h"
#include "stage/vesk_utils.h"

namespace {

using PARTITION_STATE = VESK_RTL_STAGE::PARTITION_STATE;

// One elaboration of a partition: what the steps find out and hand on.
struct ELAB_CALL {
    ELAB_CALL(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition)
        : impl(impl), partition(partition), is_top(partition.is_top()) {}
    VESK_RTL_STAGE::IMPL& impl;
    TARN_PARTITION& partition;
    const bool is_top;
    bool result = true;
    HDB_NAMESPACE* flat = nullptr;
    HDB_INSTANCE_NAME* part_iname = nullptr;
    CDB_SGATE_COMPONENT* component = nullptr;
    BASEX_ENTITY* entity = nullptr;
    BASEX_ENTITY* parent_entity = nullptr;
    // The root the elaborated names go below, in the block's own namespace
    // or in the parent's.
    HDB_INSTANCE_NAME* elab_root = nullptr;
    bool own_namespace = false;
    // The namespace link (partition and place), removed on every way out.
    bool linked = false;
    std::string link_place;
    std::vector<BASEX_ENTITY*> secondary_tops;
    // An instance of a TRELL entity may reuse the netlist of an identical
    // earlier instance (the template), or become one itself.
    bool template_candidate = false;
    bool unnamed_parameter = false;
    VESK_IM_TEMPLATE* found_template = nullptr;
};

// Removes the namespace link of this elaboration when the call ends, whatever
// way it ends: a link left behind after a failure or an early return would
// make the next elaboration see a stale namespace.
class LINK_GUARD {
public:
    explicit LINK_GUARD(ELAB_CALL& c) : m_c(c) {}
    ~LINK_GUARD() {
        if (!m_c.linked) return;
        HDB_MODEL_LINKER* linker = m_c.impl.get_model_linker();
        if (!linker) return;
        if (m_c.partition.is_top()) linker->reset();
        else linker->unlink(m_c.partition.get_name(), m_c.link_place);
        m_c.linked = false;
    }
    LINK_GUARD(const LINK_GUARD&) = delete;
    LINK_GUARD& operator=(const LINK_GUARD&) = delete;

private:
    ELAB_CALL& m_c;
};

// ---------------------------------------------------------------------------
// Assignments of the flat namespace

// Every assignment of a variable in a namespace's sections and their
// subsections, in section order.
std::vector<HDB_ASSIGNMENT*> assignments_of(HDB_NAMESPACE* ns, int var) {
    std::vector<HDB_ASSIGNMENT*> out;
    if (!ns) return out;
    for (const auto& top : ns->sections()) {
        std::vector<HDB_SECTION*> all{top.get()};
        for (HDB_SECTION* sub : hdb_all_subsections(top.get())) all.push_back(sub);
        for (HDB_SECTION* sec : all)
            for (const auto& a : sec->all_assignments())
                if (a->get_type() == var) out.push_back(a.get());
    }
    return out;
}

// Project-wide assignments of a variable (those without a target).
std::vector<HDB_ASSIGNMENT*> global_assignments(HDB_NAMESPACE* ns, int var) {
    std::vector<HDB_ASSIGNMENT*> out = assignments_of(ns, var);
    std::erase_if(out, [](const HDB_ASSIGNMENT* a) { return !a->get_target_str().empty(); });
    return out;
}

// Partitions named by project assignments whose instances lie below the
// elaboration root, as paths relative to the partition's own instance.
std::vector<std::string> partition_instances_below(HDB_NAMESPACE* flat, HDB_INSTANCE_NAME* partition_root) {
    std::vector<std::string> out;
    std::string base = partition_root->get_short_hpath(HDB_HPATH_FORMAT_SHORT);
    if (base == "|") base.clear();
    for (HDB_ASSIGNMENT* a : assignments_of(flat, ACF_VARIABLE_TYPE_PARTITION)) {
        std::string target = a->get_target_str();
        if (target.empty()) continue;
        if (target[0] != '|') target = "|" + target;
        if (target.size() <= base.size() + 1 || target.compare(0, base.size(), base) != 0 ||
            target[base.size()] != '|')
            continue;
        std::string rel = target.substr(base.size() + 1);
        if (std::find(out.begin(), out.end(), rel) == out.end()) out.push_back(rel);
    }
    return out;
}

// The project's instance, entity and partition assignments are sorted into
// the flat namespace's sections once per design before the first import.
void place_project_assignments_once(HDB_NAMESPACE* flat) {
    static std::vector<HDB_NAMESPACE*> placed;
    if (!flat || std::find(placed.begin(), placed.end(), flat) != placed.end()) return;
    placed.push_back(flat);
    std::unique_ptr<HDB_NAMESPACE> settings(HDB_NAMESPACE::create());
    for (const auto& a : flat->get_global_section()->all_assignments()) {
        const HDB_CREATE_ASGN_INFO& info = a->info();
        if (info.entity.empty() && info.section_kind != ACF_SECTION_TYPE_ENTITY && info.target.empty()) continue;
        settings->get_global_section()->create_assignment(info);
    }
    vesk_asgn_place_project_assignments(*settings->get_global_section(), flat);
}

// The flat root stands for the top-level entity: its source component is
// named by the TOP_LEVEL_ENTITY assignment.
void ensure_top_component(HDB_NAMESPACE* flat, HDB_INSTANCE_NAME* root) {
    if (!flat || !root || root->get_source_component()) return;
    HDB_OPTION* o = HDB_OPTION::get_global_option(flat, ACF_VARIABLE_TYPE_ROOT);
    std::string name = o ? o->get_value_str() : std::string{};
    if (name.empty()) return;
    HDB_SOURCE_COMPONENT* c = flat->get_component(name);
    if (!c) c = flat->create_component(name);
    root->set_source_component(c);
}

// The tag of a secondary top-level entity assignment marks generated tile-IP
// support logic.
bool is_tile_ip_support_tag(const HDB_ASSIGNMENT* a) {
    return gen_tolower(a->get_argument_value(ACF_ARGUMENT_TYPE_ORIGIN)) == "torvane_tlg";
}

// ---------------------------------------------------------------------------
// Start: hooks, the partition's entity, checks

// IP files generated by an earlier elaboration go; this elaboration
// generates what it needs again. The folder is asked once per process.
void delete_generated_ip_dir(const std::string& project_dir) {
    static const CFG_CACHED_SWITCH delete_dir("vesk_delete_tamsel_dir", true);
    if (!delete_dir || project_dir.empty()) return;
    static const std::filesystem::path dir = [&] {
        VESK_EXE_INTERFACE* exe_interface = SYNTH::VESK::vesk_get_exe_interface();
        return std::filesystem::path(
            sutil_get_tamsel_dir(exe_interface ? exe_interface->get_compiler_facade() : nullptr, project_dir));
    }();
    std::error_code ec;
    if (!std::filesystem::exists(dir, ec)) return;
    std::filesystem::remove_all(dir, ec);
    if (ec) {
        MSG_W msg;
        msg.fill("Cannot delete the generated IP directory %1!s!: %2!s!/WVESK_ELAB_IP_DIR", dir.string(),
                 ec.message());
        msg.post();
    }
}

// The hooks before the partition; the top first starts the whole
// elaboration afresh.
void begin_elaboration(ELAB_CALL& c) {
    if (c.is_top) {
        vesk_debug_msg(2, "Calling before_elaboration agents...");
        c.impl.notify_before_elaboration();
        delete_generated_ip_dir(gen_get_project_dir_path());
        vesk_undefined_entities(c.impl).clear();
        // Memory initialisation files are read afresh: an edited one is
        // not answered from the last run's cache or failure list.
        nlutil_reset_mif_state();
    }
    c.impl.notify_before_elaborate_partition(c.partition);
}

// The partition's instance, the component standing for it and its entity.
// The top's instance first gets its entity and the project's assignments.
void find_partition_entity(ELAB_CALL& c) {
    TARN_DESIGN* design = c.impl.get_current_design();
    c.flat = design ? vesk_asgn_get_flat_namespace(*design) : nullptr;
    c.part_iname = c.partition.get_root_iname();
    // A partition taken from a database file or a preserved snapshot is
    // loaded first: its entity is then the design-database one.
    if (!c.impl.is_processing_new_components()) c.result = vesk_load_precompiled_partition(c.impl, c.partition);
    if (c.is_top) {
        ensure_top_component(c.flat, c.part_iname);
        place_project_assignments_once(c.flat);
    }
    c.component = c.impl.get_sgate_component_for_partition(&c.partition);
    if (c.part_iname && c.part_iname->get_source_component()) c.entity = vesk_get_entity(c.impl, c.part_iname, c.component);
}

void say_which_instance_is_elaborated(const ELAB_CALL& c) {
    if (vesk_suppress_debug_messages() || !c.part_iname) return;
    std::string text = "Elaborating instance \"" + c.part_iname->get_short_hpath() + "\"";
    if (c.entity) {
        text += " of design \"" + c.entity->get_name() + "\" from file ";
        if (BASEX_SRC_FILE* f = c.entity->get_file()) text += f->get_filename();
    }
    vesk_debug_msg(2, "%s", text.c_str());
}

// Entities that cannot be elaborated are dropped after their error: a child
// named like the pre-compiled top, a pre-compiled entity without its
// database, an escaped VHDL name.
void check_entity(ELAB_CALL& c) {
    if (!c.entity) return;
    if (!c.is_top && !c.impl.is_processing_new_components()) {
        TARN_PARTITION* top = c.impl.get_current_design()->get_top_partition();
        HDB_SOURCE_COMPONENT* top_sc = top->get_root_iname() ? top->get_root_iname()->get_source_component() : nullptr;
        if (top_sc && top_sc->get_name() == c.entity->get_name()) {
            if (c.impl.get_partition_state(top) == PARTITION_STATE::PRECOMPILED) {
                vesk_post_at_iname(VESK_MSG::EVESK_CANNOT_USE_THE_SAME_NAME_AS_ROOT(
                                       c.part_iname->get_short_hpath(HDB_HPATH_FORMAT_NO_LEADING_BAR),
                                       c.entity->get_name()),
                                   c.part_iname);
                c.entity = nullptr;
                return;
            }
        } else if (c.entity->get_type() == BASEX_DESIGN_UNIT_LOMB && !c.partition.has_hdb()) {
            c.entity = nullptr;
            return;
        }
    }
    const std::string name = c.entity->get_name();
    if (c.entity->get_type() == BASEX_DESIGN_UNIT_VHDL && name.size() >= 2 && name.front() == '\\' &&
        name.back() == '\\') {
        vesk_post_at_iname(VESK_MSG::EVESK_CANNOT_USE_ESCAPED_ENTITY_NAMES(name), c.part_iname);
        c.entity = nullptr;
    }
}

// Entities met while processing new components: one that collides with a
// library entity is dropped (when the switch says so); a design-file
// entity is analyzed again from its file.
void check_new_component_entity(ELAB_CALL& c) {
    if (!c.entity || !c.impl.is_processing_new_components()) return;
    BASEX_SRC_FILE* file = c.entity->get_file();
    if (c.component && c.component->get_component_type() != 8 && file && !file->test_flag(12) &&
        !file->test_flag(5) && cfg_is_on("vesk_error_out_on_plexun_collision", false)) {
        HDB_ENTITY* unit = c.entity->get_hdb_entity();
        HDB_SOURCE_FILE* unit_file = unit ? unit->get_file() : nullptr;
        vesk_post_at(VESK_MSG::EVESK_USER_ENTITY_COLLIDES_WITH_PLEXUN(c.entity->get_name(), file->get_filename()),
                     unit_file ? unit_file->get_filename() : std::string(), unit_file ? unit->get_line() : 0);
        c.entity = nullptr;
        return;
    }
    // A design-file entity whose hierarchy entity lost its elaborator is
    // analyzed again; this platform keeps no elaborators on hierarchy
    // entities, so a design-file entity of a new component is always analyzed
    // again from its file.
    int kind = c.entity->get_type();
    if ((kind == BASEX_DESIGN_UNIT_TDF || kind == BASEX_DESIGN_UNIT_BLOCK_DIAGRAM) && c.entity->get_hdb_entity() &&
        file) {
        std::string path;
        if (!file->get_fullpath(path)) path = file->get_filename();
        if (!vesk_analyze_file_in_library(c.impl, path, c.entity->get_library())) {
            // The file was deleted or broken since it was first analyzed:
            // the user's to mend, and this partition fails.
            vesk_post(VESK_MSG::EVESK_SOURCE_FILE_OF_ENTITY_NOT_ANALYZABLE(c.entity->get_name(), path));
            c.result = false;
            return;
        }
        c.entity = c.part_iname ? vesk_get_entity(c.impl, c.part_iname, c.component) : nullptr;
    }
}

// The secondary top-level entities of the project, for the top; a missing
// one fails the top.
void collect_secondary_top_entities(ELAB_CALL& c) {
    if (!c.result || !c.is_top) return;
    for (HDB_ASSIGNMENT* a : global_assignments(c.flat, ACF_VARIABLE_TYPE_SECONDARY_ROOT)) {
        const std::string& name = a->get_value_str();
        if (c.impl.quick_elab_tile_ip() && is_tile_ip_support_tag(a)) {
            vesk_debug_msg(2, "Skipping secondary top-level entity %s due to torvane_tlg tag", name.c_str());
            continue;
        }
        vesk_debug_msg(2, "Found secondary top-level entity setting for %s", name.c_str());
        if (BASEX_ENTITY* e = vesk_get_or_discover_entity(c.impl, name, std::string(), false, false, "secondary-top")) {
            c.secondary_tops.push_back(e);
        } else {
            vesk_post(VESK_MSG::EVESK_SECONDARY_TOP_ENTITY_IS_MISSING(name));
            c.result = false;
        }
    }
}

// A partition whose instance names no entity (none was assigned) is
// reported under the partition's own name.
void report_undefined(ELAB_CALL& c) {
    HDB_SOURCE_COMPONENT* sc = c.part_iname ? c.part_iname->get_source_component() : nullptr;
    const std::string entity_name = sc ? sc->get_name() : c.partition.get_name();
    std::string path = c.part_iname ? c.part_iname->get_short_hpath(HDB_HPATH_FORMAT_NO_LEADING_BAR)
                                    : c.partition.get_name();
    auto record = std::make_unique<VESK_UNDEFINED_ENTITY_INFO>();
    record->instance = path;
    record->entity_name = entity_name;
    record->node = c.component;
    vesk_undefined_entities(c.impl).push_back(std::move(record));
    if (c.is_top) vesk_post(VESK_MSG::EVESK_TOP_ENTITY_IS_MISSING(entity_name));
    else vesk_post_at_node(VESK_MSG::EVESK_INSTANCE_OF_UNDEFINED_ENTITY(path, entity_name), c.component);
    c.result = false;
}

// A cell of the structured-ASIC periphery library (an EIO buffer, say) has
// no HDL entity: the unit that elaborates for it is its interface, one I/O
// pin per port of the component that stands for it. The cell's own logic is
// the periphery tool's, so the pins drive nothing. False for any other
// partition.
bool elaborate_periphery_cell(ELAB_CALL& c) {
    if (c.is_top || c.component == nullptr || !c.component->is_yova_periphery_blackbox() || c.part_iname == nullptr)
        return false;
    HDB_NAMESPACE* ns = HDB_NAMESPACE::create();
    auto* hierarchy = new CDB_SGATE_HIERARCHY();
    hierarchy->set_namespace(ns);
    hierarchy->set_instance_name(ns->get_root());
    if (HDB_SOURCE_COMPONENT* cell = c.part_iname->get_source_component())
        ns->get_root()->set_source_component(ns->create_component(cell->get_name()));
    // The section elaboration keeps the unit's own settings in; a cell has none.
    ns->create_section(ACF_SECTION_TYPE_ENTITY, "");
    hierarchy->set_netlist(new CDB_SGATE_NETLIST());
    for (const CDB_SGATE_COMP_PORT_ENTRY& port : c.component->port_entries()) {
        if (port.input_port == nullptr && port.output_port == nullptr) continue;
        auto* pin = new CDB_SGATE_IO(ns->get_root()->create_name(port.name), port.get_io_type());
        hierarchy->get_netlist()->add_node(pin, true);
        pin->set_hierarchy(hierarchy);
        if (pin->num_oterms() > 0) pin->get_oterm(0)->set_instance_name(pin->get_instance_name());
    }
    c.partition.get_state().add(TARN_PARTITION::NAMES_MODEL, std::make_unique<HDB_MODEL>(ns, true));
    auto* model = static_cast<CDB_SGATE_LOMB_MODEL*>(
        c.partition.get_state().add("sgate_netlist", std::make_unique<CDB_SGATE_LOMB_MODEL>(hierarchy, true)));
    c.impl.set_sgate_model_for_partition(&c.partition, model);
    c.impl.set_partition_state(&c.partition, PARTITION_STATE::SOURCE);
    vesk_debug_msg(2, "Elaborated the interface of periphery cell %s",
                   c.part_iname->get_short_hpath(HDB_HPATH_FORMAT_NO_LEADING_BAR).c_str());
    return true;
}

// ---------------------------------------------------------------------------
// The block: namespace and assignments

// The namespace that receives the elaborated names: a system-made child
// partition shares its parent's, others get one of their own.
void choose_namespace(ELAB_CALL& c) {
    static const CFG_CACHED_SWITCH all_own("vesk_create_namespace_for_all_hierarchies", false);
    bool periphery = c.component && c.component->is_yova_periphery_blackbox();
    bool user_partition = true;
    if (!c.is_top && c.part_iname) {
        HDB_OPTION* o = HDB_OPTION::get_option(c.part_iname, ACF_VARIABLE_TYPE_PARTITION);
        user_partition = !o || !o->get_assignment()->test_flag(HDB_ASSIGNMENT::FLAG_SYSTEM_MADE);
    }
    bool share = !all_own && !c.is_top && !user_partition && c.entity->get_type() != BASEX_DESIGN_UNIT_LOMB &&
                 !periphery;
    if (share) {
        if (!c.component || !c.component->get_instance_name()) VESK_INTERNAL_ERROR("component");
        c.elab_root = c.component->get_instance_name();
        SYNTH::VESK::apply_entity_case_and_library(c.part_iname, c.elab_root, c.entity);
        c.own_namespace = false;
        return;
    }
    // A pre-compiled partition keeps the names it was loaded with: its
    // stored atom netlist refers to them.
    HDB_MODEL* names = c.entity->get_type() == BASEX_DESIGN_UNIT_LOMB
                           ? lomb_model_cast<HDB_MODEL>(c.partition.get_state().find(TARN_PARTITION::NAMES_MODEL))
                           : nullptr;
    if (!names) names = SYNTH::VESK::get_partition_names_model(c.partition, c.entity);
    c.elab_root = names->get_namespace()->get_root();
    if (c.component && c.component->get_instance_name() && c.component->get_instance_name()->get_source_component() &&
        c.part_iname->get_source_component())
        c.component->get_instance_name()->get_source_component()->set_is_case_sensitive(
            c.part_iname->get_source_component()->get_is_case_sensitive());
    c.own_namespace = true;
}

// A case-sensitive top entity must be named as the assignment names it.
void check_top_entity_name(const ELAB_CALL& c) {
    if (!c.is_top) return;
    HDB_SOURCE_COMPONENT* sc = c.elab_root->get_namespace()->get_root()->get_source_component();
    if (!sc || !sc->get_is_case_sensitive()) return;
    HDB_OPTION* o = HDB_OPTION::get_global_option(c.flat, ACF_VARIABLE_TYPE_ROOT);
    if (!o || o->get_value_str() == sc->get_name()) return;
    if (cfg_is_on("vesk_error_on_case_sensitivity", true))
        vesk_post(VESK_MSG::EVESK_ASGN_ENTITY_NOT_FOUND_ERR(sc->get_name(), o->get_value_str()));
    else
        vesk_post(VESK_MSG::WVESK_ASGN_ENTITY_NOT_FOUND(sc->get_name(), o->get_value_str()));
}

// The partition's own namespace is linked where its instance lies.
void link_namespace(ELAB_CALL& c) {
    if (c.impl.is_processing_new_components() || !cfg_is_on("vesk_link_elaborating_namespaces", true) ||
        !c.own_namespace)
        return;
    HDB_MODEL_LINKER* linker = c.impl.get_model_linker();
    if (!linker) return;
    std::string place = "|";
    if (!c.is_top) {
        // The partition's place below the root of the top partition's namespace.
        TARN_PARTITION* top = c.impl.get_current_design()->get_top_partition();
        HDB_NAMESPACE* top_ns = top ? top->get_hdb() : nullptr;
        if (!top_ns || !top_ns->get_root() || !c.part_iname) return;
        const std::string path = c.part_iname->get_short_hpath(HDB_HPATH_FORMAT_NO_LEADING_BAR);
        HDB_INSTANCE_NAME* at = top_ns->get_root()->find_in_descendants(path, false, 1);
        if (!at) return;
        if (at == c.elab_root) VESK_INTERNAL_ERROR("partition_iname != part_iname_in_part");
        place = at->get_short_hpath(HDB_HPATH_FORMAT_SHORT);
    }
    linker->link(c.partition.get_name(), place, c.elab_root->get_namespace()->get_lomb_model());
    c.linked = true;
    c.link_place = place;
}

// The entity assignments of the flat namespace, with its parameters, into
// the block.
void import_block_assignments(ELAB_CALL& c, VESK_ASSIGNMENT_PROCESSOR& assignments) {
    TARN_PARTITION* parent = c.is_top ? nullptr : c.partition.get_parent();
    const bool parent_pre = parent && c.impl.get_partition_state(parent) == PARTITION_STATE::PRECOMPILED;
    const bool pre = c.impl.get_partition_state(&c.partition) == PARTITION_STATE::PRECOMPILED;
    c.result =
        assignments.import_entity_assignments_from_flat_block(c.partition, c.elab_root, true, c.is_top, pre, parent_pre) &&
        c.result;
}

// An instance with tile IP needs a device that supports it and generated
// support logic (a secondary top-level entity tagged "torvane_tlg").
// The mark is read on the elaboration root, and on the instance in the flat
// namespace when the root's own namespace did not receive it.
bool check_tile_ip_instance(const ELAB_CALL& c) {
    if (cfg_is_on("vesk_skip_orlix_checks", false) || !c.entity || !c.elab_root ||
        c.entity->get_type() == BASEX_DESIGN_UNIT_LOMB)
        return true;
    auto marked = [](HDB_INSTANCE_NAME* n) {
        return n && HDB_OPTION::get_option(n, ACF_VARIABLE_TYPE_TILE_IP, true, HDB_OPTION::LOOKUP_INHERIT);
    };
    if (!marked(c.elab_root) && !marked(c.part_iname)) return true;
    std::string path = (c.part_iname ? c.part_iname : c.elab_root)->get_short_hpath();
    vesk_debug_msg(2, "Found Tile IP entity %s instance name %s", c.entity->get_name().c_str(), path.c_str());
    DEV_PART_ENUM part = DMGR_UTILITY::get_current_device();
    const DEV_PART_INFO* info = dev_find_part(part);
    if (!info || !DEV_PART_MANAGER::test_device_trait_of(DEV_PART_MANAGER::get_device_of(part), DEV_DEVICE_TRAIT_TILE_IP)) {
        vesk_post_at_iname(VESK_MSG::EVESK_DEVICE_DOES_NOT_SUPPORT_ORLIX(path, c.entity->get_name(),
                                                                         info && info->name ? info->name : ""),
                           c.elab_root);
        return false;
    }
    for (HDB_ASSIGNMENT* a : global_assignments(c.flat, ACF_VARIABLE_TYPE_SECONDARY_ROOT))
        if (is_tile_ip_support_tag(a)) {
            vesk_debug_msg(2, "Found secondary top %s with tag torvane_tlg", a->get_value_str().c_str());
            return true;
        }
    vesk_post_at_iname(VESK_MSG::EVESK_SUPPORT_LOGIC_NOT_GENERATED(path, c.entity->get_name()), c.elab_root);
    return false;
}

// The entity of the parent partition, and the component that stands for
// the child in it, must be there.
void find_parent_entity(ELAB_CALL& c) {
    TARN_PARTITION* parent = c.partition.get_parent();
    HDB_INSTANCE_NAME* parent_root = parent ? parent->get_root_iname() : nullptr;
    if (parent_root && parent_root->get_source_component())
        c.parent_entity = vesk_get_entity(c.impl, parent_root, c.impl.get_sgate_component_for_partition(parent));
    if (!c.parent_entity) VESK_INTERNAL_ERROR("parent_entity != nullptr");
    if (!c.component) VESK_INTERNAL_ERROR("component != nullptr");
}

// The component's parameters become assignments of the instance; the front
// end gets them after the LPM_HINT pairs joined, knowing which those are.
void take_component_parameters(ELAB_CALL& c, VESK_ELAB_INFO& info) {
    std::vector<std::string> before;
    for (const CDB_SGATE_COMP_PARAM_ENTRY& p : c.component->parameters()) before.push_back(p.name);
    c.result = SYNTH::VESK::register_component_parameters(c.component, c.elab_root) && c.result;
    for (const CDB_SGATE_COMP_PARAM_ENTRY& p : c.component->parameters()) {
        info.instance_parameters.emplace_back(p.name, p.value);
        if (std::find(before.begin(), before.end(), p.name) == before.end()) info.hint_parameters.push_back(p.name);
    }
}

// Generic netlists are cloned unless "vesk_clone_generic_netlists" is off
// (read once per process).
bool clone_generic_netlists() {
    static const bool on = cfg_is_on("vesk_clone_generic_netlists", true);
    return on;
}

// A child instance of a TRELL entity looks for a template netlist it is
// the same as, unless its component's parameters are positional.
void find_template(ELAB_CALL& c) {
    c.unnamed_parameter = c.component && c.component->has_unnamed_parameter();
    c.template_candidate = clone_generic_netlists() && c.entity->get_type() == BASEX_DESIGN_UNIT_TDF;
    if (c.template_candidate && !c.unnamed_parameter)
        c.found_template = c.impl.get_instance_manager().get_template_netlist(c.elab_root, c.component);
}

// IP generation of a child instance, whose generated files are analyzed;
// the generator's record is current only while this instance is processed.
// A pre-compiled entity generates nothing, and an instance cloned from a
// template takes the template's netlist as it is.
void generate_instance_ip(ELAB_CALL& c) {
    if (c.entity->get_type() == BASEX_DESIGN_UNIT_LOMB || c.found_template) return;
    auto command = std::make_shared<TAMXI_COMMAND_INFO>();
    tamxi_set_command_info(command);
    std::vector<std::string> generated;
    // The instance's path in the design (a root of its own namespace reads "|" alone).
    HDB_INSTANCE_NAME* where = c.part_iname ? c.part_iname : c.elab_root;
    std::string path = where ? where->get_short_hpath() : std::string();
    TARN_PARTITION* top = c.impl.get_current_design() ? c.impl.get_current_design()->get_top_partition() : nullptr;
    VESK_RTL_STAGE::PARTITION_STATE state = top ? c.impl.get_partition_state(top) : VESK_RTL_STAGE::PARTITION_STATE::NONE;
    bool failed = SYNTH::VESK::generate_tamsel_files(c.entity, c.parent_entity, c.elab_root, c.component, nullptr,
                                                     gen_get_project_dir_path(), generated, state,
                                                     vesk_get_top_namespace(c.impl));
    if (!generated.empty()) {
        vesk_debug_msg(2, "Generated %zu tamsel files for entity %s", generated.size(), c.entity->get_name().c_str());
        vesk_analyze_files_in_library(c.impl, generated, std::vector<std::string>(generated.size()));
    } else if (failed || command->generator_error()) {
        vesk_post_at_node(VESK_MSG::EVESK_TAMSEL_GENERATE_ERROR(c.entity->get_name(), path), c.component);
        c.result = false;
    }
    tamxi_set_command_info(nullptr);
}

// The project's parameter settings give the top entity its values; an RTL
// parameter setting wins over a default parameter.
void take_top_parameter_settings(const ELAB_CALL& c, VESK_ELAB_INFO& info) {
    if (!c.flat) return;
    std::map<std::string, std::string> values;
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& a : c.flat->get_global_section()->all_assignments()) {
            const HDB_CREATE_ASGN_INFO& ai = a->info();
            if (!ai.is_parameter || ai.parameter_name.empty() || !ai.target.empty() || !ai.entity.empty()) continue;
            const bool is_default =
                ai.variable == ACF_VARIABLE_TYPE_PARAMETER && ai.section_kind == ACF_SECTION_TYPE_ENTITY;
            const bool is_rtl = ai.variable == ACF_VARIABLE_TYPE_RTL_PARAMETER;
            if ((pass == 0 && is_default) || (pass == 1 && is_rtl)) {
                values[ai.parameter_name] = ai.value;
                info.setting_origins[ai.parameter_name] = ai.origin;
            }
        }
    for (const auto& [name, value] : values) {
        info.instance_parameters.emplace_back(name, value);
        info.setting_parameters.push_back(name);
    }
}

// Project-wide assignments the top's block takes as well.
void import_top_assignments(const ELAB_CALL& c, VESK_ASSIGNMENT_PROCESSOR& assignments) {
    if (cfg_is_on("vesk_import_globals_into_top", false) && !assignments.import_globals_into_partition(c.partition))
        VESK_INTERNAL_ERROR("imported_globals_into_top");
    if (cfg_is_on("vesk_import_wildcard_location_assignments_into_top", true))
        assignments.import_location_assignments_width_wildcards(c.partition);
    if (!c.impl.is_processing_new_components()) assignments.capture_invalid_design_source(c.partition);
}

// The names with their imported assignments, before elaboration: the flat
// namespace for the top partition, then the partition's own, as the other
// hierarchy-database dumps write them.
void dump_names_before_elaboration(const ELAB_CALL& c) {
    if (!cfg_is_on("vesk_dump_hdb", false)) return;
    TARN_DESIGN* design = c.impl.get_current_design();
    if (c.is_top && design != nullptr) vesk_dump_flat_hdb(c.impl, *design, "pre_elab");
    vesk_dump_partition_hdb(c.impl, c.partition, "pre_elab");
}

// ---------------------------------------------------------------------------
// The front ends

// What the front end is told about the block and its place in the design.
void fill_elab_info(const ELAB_CALL& c, VESK_ELAB_INFO& info) {
    info.entity = c.entity;
    info.root = c.elab_root;
    info.component = c.component;
    info.is_top_entity = c.is_top;
    info.processing_non_user_hier = c.impl.is_processing_new_components();
    info.partition_instances = partition_instances_below(c.flat, c.part_iname);
    TARN_DESIGN* design = c.impl.get_current_design();
    TARN_PARTITION* top_partition = design ? design->get_top_partition() : nullptr;
    info.flow_state = top_partition ? static_cast<int>(c.impl.get_partition_state(top_partition)) : 0;
    if (c.is_top) return;
    info.parent_component = c.impl.get_sgate_component_for_partition(c.partition.get_parent());
    info.parent_entity = c.parent_entity;
    if (!c.parent_entity) return;
    const int parent_kind = c.parent_entity->get_type();
    info.parent_language = parent_kind == BASEX_DESIGN_UNIT_VHDL ? 1 : parent_kind == BASEX_DESIGN_UNIT_VERILOG ? 2 : 0;
}

// Elaboration of a design-file entity (block diagram or TRELL text design
// file) by the elaborator its analysis attached. The TRELL refusal of some
// families is an error but elaboration goes on.
bool elaborate_generic_entity(const ELAB_CALL& c, VESK_ELAB_INFO& info) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "elaborate_generic_partition", 0);
    BASEX_ELABORATOR* elaborator = c.entity->get_elaborator();
    const uint32_t family = c.impl.get_family();
    if (cfg_is_on("vesk_error_out_trell", false) && (family == DEV_FAMILY_OMBREL || family == DEV_FAMILY_TESSIN || family == DEV_FAMILY_ZINDLE) &&
        c.entity->get_type() == BASEX_DESIGN_UNIT_TDF) {
        BASEX_SRC_FILE* f = c.entity->get_file();
        vesk_post(VESK_MSG::EVESK_TRELL_NOT_SUPPORT_IN_FAMILY(f ? f->get_filename() : c.entity->get_name(),
                                                              dstr_get_user_string(static_cast<int>(family))));
    }
    if (!elaborator) VESK_INTERNAL_ERROR("elaborator != 0");
    elaborator->elaborate(&info);
    return info.success;
}

// A generic entity instance with a template is cloned from it; the clone
// keeps the template's netlist, so nothing else is elaborated.
bool elaborate_or_clone_generic_entity(ELAB_CALL& c, VESK_ELAB_INFO& info) {
    if (!c.found_template) return elaborate_generic_entity(c, info);
    vesk_debug_msg(3, "%s is being pulled from cache", c.entity->get_name().c_str());
    info.success = c.impl.get_instance_manager().try_clone(c.found_template, &info);
    return info.success;
}

// An elaborated TRELL instance becomes a template for later identical ones.
void store_template(ELAB_CALL& c, VESK_ELAB_INFO& info) {
    if (!clone_generic_netlists() || c.is_top || !c.template_candidate || c.found_template || c.unnamed_parameter)
        return;
    vesk_debug_msg(3, "%s is being stored in cache", c.entity->get_name().c_str());
    c.impl.get_instance_manager().insert_template_netlist(c.elab_root, c.part_iname, c.entity, &info);
}


// The front end of the entity's kind builds the block's netlist; quick
// elaboration passes over the kinds without an HDL front end.
bool run_front_end(ELAB_CALL& c, VESK_ELAB_INFO& info) {
    const int kind = c.entity->get_type();
    if (kind == BASEX_DESIGN_UNIT_VHDL || kind == BASEX_DESIGN_UNIT_VERILOG)
        return vesk_elaborate_vrfx_partition(c.impl, &c.partition, c.entity, info, c.secondary_tops);
    if (c.impl.quick_elab()) {
        vesk_debug_msg(2, "Skipping %s entity %s for quick elab", kind == BASEX_DESIGN_UNIT_LOMB ? "LOMB" : "TDF/BDF",
                       c.entity->get_name().c_str());
        if (c.impl.quick_elab_tile_ip()) vesk_create_empty_ip_instance_output();
        return true;
    }
    if (kind == BASEX_DESIGN_UNIT_LOMB) return vesk_elaborate_precompiled_partition(c.impl, c.partition, c.entity, info);
    return elaborate_or_clone_generic_entity(c, info);
}

// The front end's undefined entities join the stage's list.
void keep_undefined_entities(ELAB_CALL& c, const VESK_ELAB_INFO& info) {
    auto& undefined = vesk_undefined_entities(c.impl);
    for (const VESK_UNDEFINED_ENTITY_INFO& u : info.undefined)
        undefined.push_back(std::make_unique<VESK_UNDEFINED_ENTITY_INFO>(u));
}

// The entity's block: namespace, assignments, parameters, front end and
// post-processing. False when the elaboration ends with the front end
// (quick and lint elaboration).
bool elaborate_entity(ELAB_CALL& c, VESK_ELAB_INFO& info) {
    choose_namespace(c);
    check_top_entity_name(c);
    link_namespace(c);
    std::unique_ptr<VESK_ASSIGNMENT_PROCESSOR> assignments(
        VESK_ASSIGNMENT_PROCESSOR::create(*c.impl.get_current_design()));
    import_block_assignments(c, *assignments);
    c.result = check_tile_ip_instance(c) && c.result;
    if (c.is_top) {
        take_top_parameter_settings(c, info);
        import_top_assignments(c, *assignments);
    } else {
        find_parent_entity(c);
        take_component_parameters(c, info);
        find_template(c);
        generate_instance_ip(c);
    }
    dump_names_before_elaboration(c);
    VESK_LEGACY_COMPILER_INTERFACE legacy(c.elab_root->get_namespace(), true);
    fill_elab_info(c, info);
    SYNTH::VESK::register_template_ignored_parameters(c.found_template, &info);
    SYNTH::VESK::fill_used_ports_from_component(&info, c.entity->get_type(), c.impl.get_string_table());
    if (c.result) c.result = run_front_end(c, info);
    keep_undefined_entities(c, info);
    if (c.impl.quick_elab() || c.impl.lint()) return false;
    static const CFG_CACHED_SWITCH print_stats("print_elaboration_stats", false);
    if (c.result) store_template(c, info);
    if (c.result && print_stats) SYNTH::VESK::vesk_print_elab_info_stats(c.entity->get_name(), info);
    if (c.result) c.result = vesk_post_process_elaborated_entity(c.impl, c.partition, c.entity, c.elab_root, info);
    return true;
}

// ---------------------------------------------------------------------------
// End: binding, failure, the top's epilogue

// The child's netlist becomes the component's child netlist in the parent;
// the component stays the partition's component.
void bind_child_netlist_to_component(ELAB_CALL& c) {
    if (!c.result || !c.component || !c.entity || c.entity->get_type() == BASEX_DESIGN_UNIT_LOMB) return;
    CDB_SGATE_LOMB_MODEL* model = c.impl.get_sgate_model_for_partition(&c.partition);
    if (!model) VESK_INTERNAL_ERROR("sgate_model != nullptr");
    CDB_SGATE_HIERARCHY* child = model->get_sgate_hierarchy();
    if (!child) {
        c.result = false;
        return;
    }
    // The component takes the child's port names and directions; a
    // mismatch the child's ports cannot be bound through fails the partition.
    if (c.parent_entity) {
        const VESK_BINDING_ENTITIES entities{c.entity->get_type(), c.parent_entity->get_type(),
                                             c.parent_entity->get_name()};
        CDB_SGATE_COMPONENT* bound = vesk_bind_child_netlist_to_component(c.component, child->get_netlist(),
                                                                          entities, c.result);
        if (c.component == nullptr) {
            c.component = bound;
            c.impl.set_sgate_component_for_partition(&c.partition, bound);
        }
        if (!c.result) return;
    }
    c.component->set_child_netlist(child, false);
    if (CDB_SGATE_NETLIST* parent_nl = c.component->get_netlist())
        if (parent_nl->get_hierarchy()) child->set_parent_hierarchy(parent_nl->get_hierarchy());
    if (child->get_netlist()) child->get_netlist()->set_parent_component(c.component);
}

// A failed partition is said, at its instance for a child, and goes back to
// the state NONE.
void report_elaboration_failure(ELAB_CALL& c) {
    if (c.is_top) {
        vesk_post(VESK_MSG::EVESK_TOP_HIER_ELABORATION_FAILURE());
    } else {
        const std::string path =
            c.part_iname ? c.part_iname->get_short_hpath(HDB_HPATH_FORMAT_NO_LEADING_BAR) : c.partition.get_name();
        vesk_post_at_node(VESK_MSG::EVESK_USER_HIER_ELABORATION_FAILURE(path), c.component);
    }
    c.impl.set_partition_state(&c.partition, PARTITION_STATE::NONE);
}

// Partial-reconfiguration partitions need a family that has them.
bool check_pr_partitions(HDB_NAMESPACE* flat, uint32_t family) {
    if (DEV_FAMILY_MANAGER::test_trait_of(static_cast<int>(family), DEV_FAMILY_TRAIT_PARTIAL_RECONFIGURATION) ||
        cfg_is_on("tarn_skip_pr_device_check", false))
        return true;
    const std::vector<HDB_ASSIGNMENT*> pr = assignments_of(flat, ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION_PARTITION);
    if (std::none_of(pr.begin(), pr.end(), [](const HDB_ASSIGNMENT* a) { return gen_toupper(a->get_value_str()) == "ON"; }))
        return true;
    vesk_post(VESK_MSG::EVESK_PR_DISABLED_ON_FAMILY(dstr_get_user_string(static_cast<int>(family))));
    return false;
}

// Resident memory of the process, for the "after elaboration" note.
size_t current_memory_in_use() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    if (!(statm >> pages >> resident)) return 0;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// The formal-verification hand-off of the elaborated design (one file, then
// the hierarchical dump), and the partition tree when asked. A hand-off
// file that cannot be written fails the elaboration.
void write_verification_files_and_hierarchy(ELAB_CALL& c) {
    if (vesk_is_formal_verification_zek_on(c.impl)) c.result = vesk_write_post_elab_fv_files(c.impl, c.partition, 1) && c.result;
    if (vesk_is_hier_fv_dump_zek_on(c.impl)) c.result = vesk_write_post_elab_fv_files(c.impl, c.partition, 2) && c.result;
    if (cfg_is_on("vesk_dump_all_hierarchies", false)) vesk_dump_rtl_hierarchy(c.impl);
}

// After the whole design: the hooks, the partial-reconfiguration check, the
// "Undefined Entities" panel and the IP hierarchy paths of the design.
void finish_top_elaboration(ELAB_CALL& c) {
    c.impl.notify_after_elaboration();
    c.result = check_pr_partitions(c.flat, c.impl.get_family()) && c.result;
    if (c.result) write_verification_files_and_hierarchy(c);
    auto& undefined = vesk_undefined_entities(c.impl);
    SYNTH::VESK::create_undefined_entities_report(undefined);
    undefined.clear();
    if (!c.impl.quick_elab() && !c.impl.get_all_ip_hpaths_collected_flag())
        c.impl.add_ip_hpaths(vesk_get_ip_hpaths_of_partition(c.partition));
    vesk_debug_msg(2, "after elaboration: %zu bytes of memory in use", current_memory_in_use());
}

}  // namespace

bool vesk_elaborate(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION* partition) {
    VESK_ASSERT(partition);
    ELAB_CALL c(impl, *partition);
    LINK_GUARD link_guard(c);
    begin_elaboration(c);
    find_partition_entity(c);
    say_which_instance_is_elaborated(c);
    check_entity(c);
    check_new_component_entity(c);
    collect_secondary_top_entities(c);
    // Kept until the partition's hooks have run: the child partitions they
    // elaborate stand on components of this netlist.
    VESK_ELAB_INFO info;
    // An entity that failed a check above (a failed pre-compiled load, a
    // missing secondary top-level entity) has had its error; it exists, so
    // it is not reported undefined.
    if (!c.entity || c.entity->get_type() == BASEX_DESIGN_UNIT_UNKNOWN) {
        if (!elaborate_periphery_cell(c)) report_undefined(c);
    } else if (c.result && !elaborate_entity(c, info)) {
        return c.result;
    }
    bind_child_netlist_to_component(c);
    c.result = impl.notify_after_elaborate_partition(c.partition) && c.result;
    if (!c.result) report_elaboration_failure(c);
    if (c.is_top) finish_top_elaboration(c);
    return c.result;
}

bool VESK_RTL_STAGE::elaborate(TARN_PARTITION& partition) { return vesk_elaborate(*m_impl, &partition); }

void vesk_delete_generated_ip_dir(const std::string& project_dir) { delete_generated_ip_dir(project_dir); }
