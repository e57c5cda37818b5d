// The WYSIWYG mapper: black-box components that name device cells become
// device cell nodes (see vesk_wysiwyg_mapper.h); port matching is in
// vesk_wysiwyg_mapper_ports.cpp.
#include "map/vesk_wysiwyg_mapper.h"

#include <memory>
#include <string>
#include <vector>

#include "acf/acf.h"
#include "alook/alook.h"
#include "atomdef/atomdef.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_hpath.h"
#include "msg/msg.h"
#include "ncon/cdb_constraints_base_sys.h"
#include "sgate/sgate.h"
#include "sutil/sutil_netlist.h"
#include "sutil/sutil_wysiwyg.h"
#include "wys/wys.h"
#include "wys/wys_params.h"
#include "map/vesk_constraint_transfer.h"
#include "map/vesk_wysiwyg_mapper_internal.h"
#include "partition/vesk_partition_internal.h"
#include "passes/vesk_child_binding.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_stage_services.h"
#include "stage/vesk_utils.h"

namespace {

// Replaces childless components whose type names a device primitive with cell nodes. For each one,
// map_component() settles the instance name, puts the parameters on the parent's schema, creates
// the cell, has the ports matched through a VESK_WYS_MAPPING and then retires the component. Names
// come before parameters because these are tied to the instance name, and the parameters live
// until the don't-touch setting has been read. The hierarchy, namespaces and location map sit in
// members for one map_wysiwygs() call. The rest answers port direction queries and registers the
// factory with the stage services.
constexpr const char* kReservedComponent = "brennic_reserved_wysiwyg";
constexpr uint32_t kNameFlagMadeByMapper = 2;
constexpr int kSectionKindLogicOptions = 38;

// Where a cell was declared: the location map's entry for the component's
// full name (taken), else the place its instance name carries.
struct DECLARATION {
    std::unique_ptr<MSG_LOCATION_SCHEMA> location;
    int line() const {
        const MSG_TEXT_LOCATION_SCHEMA* text = location ? location->cast_to_text() : nullptr;
        return text ? text->get_line() : 0;
    }
};

class VESK_WYSIWYG_MAPPER_IMPL : public VESK_WYSIWYG_MAPPER {
public:
    using VESK_WYSIWYG_MAPPER::VESK_WYSIWYG_MAPPER;

    // A failed component makes the result false, but the walk goes on, so one call can report
    // errors on several cells. A null netlist maps nothing and counts as success. The pointers
    // stored here are borrowed and cleared again at the end.
    bool map_wysiwygs(CDB_SGATE_HIERARCHY* hierarchy, VESK_NAME_LOCATION_MAP* locations, HDB_NAMESPACE* flat,
                      bool keep_names) override {
        GEN_PROFILER scope(VESK_COMPONENT_TAG, "map_wysiwygs", 0);
        m_hierarchy = hierarchy;
        m_netlist = hierarchy->get_netlist();
        m_parent_iname = hierarchy->get_instance_name();
        m_namespace = hierarchy->get_namespace();
        if (!m_namespace && m_parent_iname) m_namespace = m_parent_iname->get_namespace();
        m_flat = flat;
        m_locations = locations;
        m_keep_names = keep_names;
        bool result = true;
        // The walk sees the cells it appends; they are no components.
        for (size_t i = 0; m_netlist && i < m_netlist->size(); ++i) {
            // Goes by index with a fresh iterator each time, because map_component() adds nodes to
            // this same netlist during the walk.
            CDB_SGATE_NODE* node = *CDB_SGATE_NETLIST::ITERATOR(m_netlist, i);
            if (!node || node->get_sgate_type() != CDB_SGATE_COMPONENT_ENUM) continue;
            auto* comp = static_cast<CDB_SGATE_COMPONENT*>(node);
            // A component with a child netlist has a body and is no black box. One flagged for
            // deletion has been dealt with already, so a second run over the hierarchy does not
            // map it again.
            if (comp->get_child_netlist() || comp->test_flags(CDB_SWEEP_DELETE)) continue;
            if (!map_component(comp)) result = false;
        }
        m_hierarchy = nullptr;
        m_netlist = nullptr;
        m_namespace = m_flat = nullptr;
        m_locations = nullptr;
        m_parent_iname = nullptr;
        return result;
    }

private:
    // ---- one component -------------------------------------------------------

    static std::string cell_type_name(const CDB_SGATE_COMPONENT* comp) {
        HDB_INSTANCE_NAME* iname = comp->get_instance_name();
        HDB_SOURCE_COMPONENT* source = iname ? iname->get_source_component() : nullptr;
        // The source component's name is the first choice. Without it the type is read from the
        // last level of the component's name: "a|CELL:u1" gives the level "CELL:u1" and the type
        // "CELL", while a level without ':' gives an empty type, which map_component() treats as
        // no device cell.
        if (source && !source->get_name().empty()) return source->get_name();
        const std::string name = comp->get_string_name();
        if (name.empty()) return {};
        // An escaped name could hold '|' or ':' as plain characters, which the split below would
        // misread.
        if (name[0] == '\\') VESK_INTERNAL_ERROR("entity_name[0] != '\\\\'");
        size_t bar = name.rfind('|');
        std::string level = bar == std::string::npos ? name : name.substr(bar + 1);
        size_t colon = level.find(':');
        return colon == std::string::npos ? std::string() : level.substr(0, colon);
    }

    // Returns true for a mapped cell and also for a component that names no device cell, which
    // stays as it is. If naming or creating the cell fails, the component keeps its connections;
    // once the cell is in the netlist, the component is retired even when the matching reports an
    // error.
    bool map_component(CDB_SGATE_COMPONENT* comp) {
        const std::string cell_type = cell_type_name(comp);
        SUTIL_WYSIWYG_INFO info;
        if (cell_type.empty() || !sutil_check_is_wysiwyg(cell_type, &info)) return true;
        std::string node_name;
        HDB_INSTANCE_NAME* iname = name_cell(comp, cell_type, node_name);
        if (!iname) return false;
        // Must follow name_cell(), since each parameter is tied to the cell's instance name. From
        // here on every way out has to call destroy_parameters().
        copy_parameters(comp, iname);
        CDB_SGATE_WYSIWYG* cell = create_cell(info, iname);
        if (!cell) {
            destroy_parameters();
            return false;
        }
        cell->set_string_name(node_name);
        m_netlist->add_node(cell, true);
        cell->set_hierarchy(m_hierarchy);
        VESK_WYS_MAPPING m;
        m.component = comp;
        m.cell = cell;
        m.cell_type = cell_type;
        m.family = get_family();
        m.keep_names = m_keep_names;
        bool result = info.dynamic ? connect_dynamic_atom(m, info) : connect_wysiwyg(m, iname);
        retire(comp);
        if (result) {
            if (m_keep_names) fix_preferred_output_name(cell);
            apply_dont_touch(cell, iname);
        }
        destroy_parameters();
        return result;
    }

    // Returns null when the factory yields no cell, which map_component() turns into a failure. A
    // dynamic atom gets no output terminals here; its matching adds the missing ones. For a
    // primitive with outputs of widths 1 and 4, five terminals are added, in the order
    // vesk_wys_match_outputs() counts through them.
    CDB_SGATE_WYSIWYG* create_cell(const SUTIL_WYSIWYG_INFO& info, HDB_INSTANCE_NAME* iname) const {
        if (info.dynamic) return new CDB_SGATE_DYNAMIC_ATOM(info.atom_name, iname);
        CDB_SGATE_WYSIWYG* cell = CDB_SGATE_WYSIWYG_FACTORY::create_wysiwyg(nullptr, info.type, iname, get_directory());
        // One output terminal per output bit of the primitive, typed by the port matching.
        if (cell)
            for (const WYS_OUTPUT_PORT& out : WYS_INFO::get_output_port_map(info.type))
                for (int k = 0; k < out.width; ++k) cell->add_output_term();
        return cell;
    }

    bool connect_dynamic_atom(VESK_WYS_MAPPING& m, const SUTIL_WYSIWYG_INFO& info) {
        auto* atom = static_cast<CDB_SGATE_DYNAMIC_ATOM*>(m.cell);
        std::map<std::string, std::string> params;
        for (const CDB_SGATE_COMP_PARAM_ENTRY& p : m.component->parameters()) params[p.name] = p.value;
        atom->set_parameters(params);
        CDB_CONSTRAINTS_MGR::get().move_constraints(static_cast<const CDB_SGATE_NODE*>(m.component), m.cell,
                                                    CONSTRAINTS_PROPAGATION_REASON_DYNAMIC_ATOM);
        // Without port definitions nothing is matched, so the check below reports each port that
        // carries a signal.
        if (const CDB_ATOM_DEFINITION_PORTS* ports = CDB_ATOM_DEFINITIONS::get_port_definitions(info.atom_name))
            vesk_wys_match_dynamic_ports(m, *ports);
        bool ok2 = vesk_wys_check_unmatched_ports(m, true);
        // The results are kept apart so that this step runs even when the port check failed. It
        // comes after the matching, which moves the constraints of adopted terminals to the cell.
        bool ok3 = SYNTH::VESK::drop_component_port_constraints(m.component);
        return ok2 && ok3;
    }

    bool connect_wysiwyg(VESK_WYS_MAPPING& m, HDB_INSTANCE_NAME* iname) {
        if (m.component->is_hier_flattened()) m.cell->set_hier_flattened(true);
        CDB_CONSTRAINTS_MGR::get().move_constraints(static_cast<const CDB_SGATE_NODE*>(m.component), m.cell,
                                                    CONSTRAINTS_PROPAGATION_REASON_WYSIWYG_CELL);
        // The three steps divide the ports between them and record what they took in m.mapped. The
        // check after them relies on that set, so it has to come last.
        vesk_wys_match_ordered_inputs(m);
        vesk_wys_match_input_blocks(m);
        vesk_wys_match_outputs(m);
        bool ok2 = vesk_wys_check_unmatched_ports(m, false);
        if (ok2) ok2 = cdb_sgate_set_input_port_default_for_wysiwyg(m.cell);
        bool ok3 = SYNTH::VESK::drop_component_port_constraints(m.component);
        // Runs whatever the earlier results were, so parameter errors are reported alongside port
        // errors. The instantiation parameters made by copy_parameters() still exist at this
        // point.
        bool ok4 = cdb_sgate_check_and_process_wysiwyg_parameters(m.cell, iname, get_family(), m_namespace, m_flat,
                                                                 false, false);
        return ok2 && ok3 && ok4;
    }

    // The component gives up its connections and waits for deletion.
    static void retire(CDB_SGATE_COMPONENT* comp) {
        // Some inputs are still connected here, because the variable-width blocks copy a
        // connection and leave the component's terminal attached. Left in place, it would remain a
        // reader of the signal beside the new cell.
        for (CDB_SGATE_ITERM* t : comp->iterms())
            if (t && t->is_connected() && t->get_source()) t->disconnect_from_source(CDB_CONNECT_STATE_CLEAR_CONSTANT);
        for (CDB_SGATE_OTERM* t : comp->oterms())
            if (t)
                for (CDB_SGATE_ITERM* f : t->fanouts()) t->delete_fanout(f, CDB_CONNECT_STATE_CLEAR_CONSTANT);
        // The node is only flagged and not removed, so positions in the netlist stay valid for the
        // index walk in map_wysiwygs().
        comp->set_flags(CDB_SWEEP_DELETE);
    }

    // ---- names ---------------------------------------------------------------

    DECLARATION declaration_of(const CDB_SGATE_COMPONENT* comp) const {
        DECLARATION d;
        // The map gives up the entry it finds, so call this once per component: a second call
        // would fall back to the instance name's place. Each path through name_cell() that needs
        // it calls it a single time.
        if (m_locations && get_string_table())
            if (MSG_LOCATION_SCHEMA* l =
                    vesk_find_name_location(get_string_table(), *m_locations, comp->get_string_name(), true))
                d.location.reset(l);
        HDB_INSTANCE_NAME* iname = comp->get_instance_name();
        if (!d.location && iname && iname->has_location())
            d.location = std::make_unique<MSG_TEXT_LOCATION_SCHEMA>(iname->get_location_file(),
                                                                    iname->get_location_line());
        return d;
    }

    static void post_at(MSG_POST* msg, const DECLARATION& d) {
        const MSG_LOCATION_SCHEMA* where = d.location.get();
        vesk_post_msg_at_location(msg, where, nullptr);
    }

    // The parent of a new cell's name: the component's own parent level
    // (its place in the flattened hierarchy), else the hierarchy's name.
    HDB_INSTANCE_NAME* parent_of(const CDB_SGATE_COMPONENT* comp) const {
        HDB_INSTANCE_NAME* iname = comp->get_instance_name();
        HDB_INSTANCE_NAME* parent = iname ? iname->get_parent() : nullptr;
        return parent ? parent : m_parent_iname;
    }

    HDB_SOURCE_COMPONENT* reserved_component() const {
        HDB_SOURCE_COMPONENT* c = m_namespace->get_component(kReservedComponent);
        if (!c) c = m_namespace->create_component(kReservedComponent, "");
        c->set_type(HDB_SOURCE_COMPONENT::TYPE_ENTITY);
        return c;
    }

    // An element name ("regs[3]", "m[1][2]") belongs to the group of its
    // base name under the parent, made for one or two dimensions when missing.
    void join_group(HDB_INSTANCE_NAME* parent, HDB_INSTANCE_NAME* element, const HDB_HLEVEL& level) const {
        // Nothing to do for a plain name, for an escaped one, whose brackets are just text, or for
        // an element that already has a group.
        if (!level.is_vector() || level.escaped || m_namespace->get_group_of(element)) return;
        // For "regs[3]" the base is "regs": its group is looked up among the parent's children,
        // created with one dimension if missing, and given the element as a member. A child of
        // that name that is no group is left alone.
        HDB_INSTANCE_NAME* group = parent->find_in_children(level.base, HDB_SCOPE_LOCAL);
        if (!group) {
            if (level.get_dimensions() > 2) return;
            group = m_namespace->create_group_instance_name(parent, level.base, reserved_component(),
                                                            static_cast<int>(level.get_dimensions()), 256);
        }
        if (group->is_group()) m_namespace->add_group_member(group, element);
    }

    // The text an instance name is made from: the name, or its escaped form
    // when only that is a path level; empty when neither is.
    static std::string instance_text(const std::string& name) {
        if (HDB_HPATH(name).is_valid()) return name;
        const std::string escaped = "\\" + name;
        return HDB_HPATH(escaped).is_valid() ? escaped : std::string();
    }

    // Gives the cell's instance name and fills node_name with its text name. A null return means
    // that a message has been posted and the component cannot be mapped; inconsistencies inside
    // the program raise an internal error instead.
    HDB_INSTANCE_NAME* name_cell(const CDB_SGATE_COMPONENT* comp, const std::string& cell_type,
                                 std::string& node_name) const {
        HDB_INSTANCE_NAME* comp_iname = comp->get_instance_name();
        if (m_keep_names && comp_iname) {
            node_name = comp->get_string_name();
            if (node_name.empty()) VESK_INTERNAL_ERROR("wysiwyg_iname && !wysiwyg_name.empty()");
            comp_iname->set_schema_flag(HDB_SCHEMA_FLAG_4);
            return comp_iname;
        }
        node_name = vesk_wys_instance_part(comp->get_string_name(), cell_type);
        if (node_name == "NULL") {
            DECLARATION d = declaration_of(comp);
            post_at(VESK_MSG::EVESK_RESERVED_WYS_NAME(cell_type, d.line()), d);
            return nullptr;
        }
        if (node_name.find(':') != std::string::npos && node_name[0] != '\\') node_name = "\\" + node_name;
        HDB_INSTANCE_NAME* parent = parent_of(comp);
        if (!parent) VESK_INTERNAL_ERROR("Illegal WYSIWYG name");
        reserved_component();
        const std::string text = instance_text(node_name);
        if (text.empty()) {
            // A name no hierarchy path can hold comes from the design: an error, not a crash.
            auto* msg = new MSG_E;
            msg->fill("%1!s! is not a valid wysiwyg name/EVESK_INVALID_WYS_NAME", node_name);
            post_at(msg, declaration_of(comp));
            return nullptr;
        }
        HDB_INSTANCE_NAME* iname = parent->create_name(text);
        if (!iname) VESK_INTERNAL_ERROR("Illegal WYSIWYG name");
        iname->set_flag(kNameFlagMadeByMapper);
        const HDB_HPATH path(text);  // the level below points into it
        if (const HDB_HLEVEL* level = path.get_last_level()) join_group(parent, iname, *level);
        // Collisions are tested only for names with '~'; other names pass whatever flags the
        // instance name carries.
        if (node_name.find('~') != std::string::npos &&
            iname->get_schema_flag(HDB_SCHEMA_FLAG_16 | HDB_SCHEMA_FLAG_32)) {
            DECLARATION d = declaration_of(comp);
            post_at(VESK_MSG::EVESK_WYS_NAME_COLLISION(cell_type, node_name, d.line()), d);
            return nullptr;
        }
        DECLARATION d = declaration_of(comp);
        if (const MSG_TEXT_LOCATION_SCHEMA* text = d.location ? d.location->cast_to_text() : nullptr)
            iname->set_location(text->get_source(), text->get_line());
        iname->set_schema_flag(HDB_SCHEMA_FLAG_4);
        return iname;
    }

    // ---- parameters ------------------------------------------------------------

    HDB_COMPONENT_SCHEMA* parent_schema(HDB_INSTANCE_NAME* iname) const {
        // Instantiation parameters are created on the schema of the parent's source component, so
        // the parent must have such a component; a missing schema is added.
        HDB_INSTANCE_NAME* parent = iname->get_parent();
        HDB_SOURCE_COMPONENT* source = parent ? parent->get_source_component() : nullptr;
        if (!source) VESK_INTERNAL_ERROR("parent_comp_schema");
        HDB_COMPONENT_SCHEMA* schema = source->get_schema();
        if (!schema) schema = source->add_component_schema();
        if (!schema) VESK_INTERNAL_ERROR("parent_comp_schema");
        return schema;
    }

    void copy_parameters(const CDB_SGATE_COMPONENT* comp, HDB_INSTANCE_NAME* iname) {
        m_schema = parent_schema(iname);
        const char* created_from = acf_get_variable_user_name(ACF_VARIABLE_TYPE_CREATED_FROM);
        for (const CDB_SGATE_COMP_PARAM_ENTRY& p : comp->parameters()) {
            if (p.name.empty()) VESK_INTERNAL_ERROR("param_entry->name");
            // This parameter becomes an assignment on the instance name and no instantiation
            // parameter, so destroy_parameters() does not remove it. If the variable has no user
            // name, nothing is singled out and each parameter is copied as an ordinary one.
            if (created_from && gen_stricmp(p.name.c_str(), created_from) == 0) {
                add_created_from(iname, p.value);
                continue;
            }
            m_parameters.push_back(m_schema->create_instantiation_parameter(p.name, p.value, iname));
        }
    }

    // Creates the namespace's chip first if there is none, then attaches the value. Reading the
    // option back confirms that the assignment can be found from the instance name.
    void add_created_from(HDB_INSTANCE_NAME* iname, const std::string& value) const {
        if (!m_namespace->get_chip()) m_namespace->create_chip(HDB_CHIP_TYPE_DEVICE);
        if (!sutil_attach_assignment_to_iname(iname, ACF_VARIABLE_TYPE_CREATED_FROM, value.c_str(),
                                              kSectionKindLogicOptions))
            VESK_INTERNAL_ERROR("created_from");
        if (!HDB_OPTION::get_option(iname, ACF_VARIABLE_TYPE_CREATED_FROM, false))
            VESK_INTERNAL_ERROR("HDB_OPTION::get_option(wysiwyg_iname, ACF_VARIABLE_TYPE_CREATED_FROM, false ) != 0");
    }

    // The parameters must be destroyed on the schema they were made on, so this has to run before
    // copy_parameters() points m_schema at the next component's parent. Clearing the list keeps
    // them from being destroyed twice.
    void destroy_parameters() {
        for (HDB_PARAMETER* p : m_parameters) m_schema->destroy_instantiation_parameter(p);
        m_parameters.clear();
    }

    // ---- after a successful mapping --------------------------------------------

    // Don't-touch from the instance's settings (or its own parameter).
    void apply_dont_touch(CDB_SGATE_WYSIWYG* cell, HDB_INSTANCE_NAME* iname) const {
        // The setting found for the instance name wins, and a copied parameter counts only when
        // there is none. With a setting other than WYS_DV_ON, a parameter equal to WYS_DV_ON
        // therefore has no effect.
        std::optional<std::string> value = CDB_SNAW::get_parameter_value_with_filter(iname, WYS_DONT_TOUCH);
        for (const HDB_PARAMETER* p : m_parameters)
            if (!value && gen_stricmp(p->get_name().c_str(), WYS_DONT_TOUCH) == 0) value = p->get_value_str();
        if (value && *value == WYS_DV_ON) cell->set_mode(CDB_WYSIWYG_MODE_DONT_TOUCH);
    }

    // Restores the rule that the preferred output owns the node's instance name and the others
    // that carry it are marked as sharing it. This is needed when names are kept, because
    // adopt_output() then copies names and sharing flags from the component. A preferred output
    // that arrived marked as sharing takes the node's name and loses the mark; an unmarked one
    // keeps its name.
    static void fix_preferred_output_name(CDB_SGATE_WYSIWYG* cell) {
        CDB_SGATE_OTERM* preferred = cell->get_preferred_oterm();
        HDB_INSTANCE_NAME* n = cell->get_instance_name();
        for (CDB_SGATE_OTERM* t : cell->oterms())
            if (t && t != preferred && t->get_instance_name() == n && !t->test_flags(CDB_TERM_SHARED_NAME))
                t->set_flag_bits(CDB_TERM_SHARED_NAME);
        if (!preferred || !preferred->test_flags(CDB_TERM_SHARED_NAME)) return;
        vesk_debug_msg(2, "Changing preferred oterm name on %s %s from %s to %s", cell->get_string_type_name().c_str(),
                       cell->get_string_hpath().c_str(), preferred->get_string_hpath().c_str(),
                       n ? n->get_short_hpath(0).c_str() : "");
        preferred->set_instance_name(n);
        preferred->clear_flag_bits(CDB_TERM_SHARED_NAME);
    }

    CDB_SGATE_HIERARCHY* m_hierarchy = nullptr;
    CDB_SGATE_NETLIST* m_netlist = nullptr;
    HDB_NAMESPACE* m_namespace = nullptr;
    HDB_NAMESPACE* m_flat = nullptr;
    HDB_INSTANCE_NAME* m_parent_iname = nullptr;
    VESK_NAME_LOCATION_MAP* m_locations = nullptr;
    HDB_COMPONENT_SCHEMA* m_schema = nullptr;
    // Holds the parameters of the component at hand, made on m_schema; empty between components.
    std::vector<HDB_PARAMETER*> m_parameters;
    bool m_keep_names = false;
};

}  // namespace

VESK_WYSIWYG_MAPPER::~VESK_WYSIWYG_MAPPER() = default;

VESK_WYSIWYG_MAPPER* VESK_WYSIWYG_MAPPER::create(DEV_FAMILY_ENUM family, const std::string& directory,
                                                 BASEX_STRING_TABLE* strings) {
    wys_register_device_cells();
    return new VESK_WYSIWYG_MAPPER_IMPL(family, directory, strings);
}

bool vesk_device_cell_port_direction(const std::string& cell, const std::string& port, int* direction) {
    SUTIL_WYSIWYG_INFO info;
    if (!sutil_check_is_wysiwyg(cell, &info)) return false;
    // With a null direction the call only tells whether the name is a device cell.
    if (!direction) return true;
    *direction = 0;
    const std::string name = vesk_strip_port_bus_index(port);
    for (const WYS_OUTPUT_PORT& out : WYS_INFO::get_output_port_map(info.type))
        if (gen_stricmp(out.name.c_str(), name.c_str()) == 0) *direction = 1;
    // Dynamic atoms also have their outputs looked up in the atom's port definitions, which are
    // searched by upper-case name.
    if (const CDB_ATOM_DEFINITION_PORTS* ports = info.dynamic ? CDB_ATOM_DEFINITIONS::get_port_definitions(info.atom_name) : nullptr)
        if (ports->find_output_port_by_wys_name(gen_toupper(name))) *direction = 1;
    return true;
}

namespace {
// Every stage creates its WYSIWYG mapper through this.
[[maybe_unused]] const bool s_stage_service_registered = [] {
    // Runs during static initialisation; the variable exists only for this side effect of its
    // initialiser.
    vesk_stage_services().create_wysiwyg_mapper = [](DEV_FAMILY_ENUM family, const std::string& directory,
                                                     BASEX_STRING_TABLE* strings) {
        return std::shared_ptr<VESK_WYSIWYG_MAPPER>(VESK_WYSIWYG_MAPPER::create(family, directory, strings));
    };
    return true;
}();
}  // namespace
