// Interfaces of a block brought onto its parent's boundary: each interface
// port becomes a pin of the parent netlist joined to the block's component
// terminal, with a unique legal export name and, for buses, group names
// with their array types.
#include <memory>

#include "acf/acf.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_asgn_support.h"
#include "hdb/hdb_hpath.h"
#include "hdb/hdb_if.h"
#include "sgate/sgate.h"
#include "stage/vesk_utils.h"
#include "tarn/tarn.h"
#include "vesk_interface_processor.h"

namespace {

// Generated names start with this text. It is first taken off the last level of the path, so a
// port exported through several levels carries it once.
constexpr const char* k_export_prefix = "auto_export_";

// A port name must parse as exactly one hierarchy level; otherwise an internal error is raised
// with the caller's check text. Indexes of the returned level count from 0, so the last one is at
// get_dimensions() - 1.
HDB_HLEVEL parse_level(const std::string& name, const char* check) {
    HDB_HPATH path(name);
    if (!path.is_valid() || path.get_num_levels() != 1) VESK_INTERNAL_ERROR(check);
    return path.levels().front();
}

// A plain port name under parent; with reuse an existing one is taken.
HDB_INSTANCE_NAME* plain_port_name(CDB_SGATE_HIERARCHY* hierarchy, HDB_INSTANCE_NAME* parent, const std::string& name,
                                   bool reuse) {
    // The hierarchy's own namespace wins and the parent name's is only a fallback, so parent may
    // be null as long as the hierarchy has a namespace.
    HDB_NAMESPACE* ns = hierarchy->get_namespace() ? hierarchy->get_namespace()
                                                   : (parent ? parent->get_namespace() : nullptr);
    if (ns == nullptr) VESK_INTERNAL_ERROR("hdb_namespace != nullptr");
    // A reused name is returned as it stands, with its flags untouched. Without a parent there is
    // nothing to search and a new name is requested.
    if (reuse && parent) {
        if (HDB_INSTANCE_NAME* known = parent->find_in_children(name)) {
            vesk_debug_msg(2, "Using pre-existing interface port name: %s", known->get_short_hpath().c_str());
            return known;
        }
    }
    return ns->create_instance_name(parent, name);
}

// The member of a group at index, made with flags when missing.
HDB_INSTANCE_NAME* group_member(HDB_INSTANCE_NAME* group, int index, uint32_t flags) {
    // An existing member is returned before flags is looked at, so a caller that depends on a flag
    // must set it afterwards.
    if (HDB_INSTANCE_NAME* known = group->get_member(index)) return known;
    HDB_NAMESPACE* ns = group->get_namespace();
    // The member is created beside the group, under the group's parent, and named after it: index
    // 2 of "d[1]" becomes "d[1][2]". Membership itself is a separate link, made by
    // add_group_member.
    HDB_INSTANCE_NAME* member =
        ns->create_instance_name(group->get_parent(), group->get_instance_name() + "[" + std::to_string(index) + "]");
    // Null covers both failures, creating the name and joining the group; both callers turn it
    // into an internal error.
    if (member == nullptr || !ns->add_group_member(group, member)) return nullptr;
    member->set_flag(flags);
    return member;
}

// Group names for the old group G of a port exported as E: the groups of
// E's dimensions that are not mapped yet, outermost first, each mapped from
// the ancestor of G it stands for.
void make_group_names(HDB_NAMESPACE* ns, CDB_SGATE_HIERARCHY* hierarchy, HDB_INSTANCE_NAME* old_group,
                      const HDB_INSTANCE_NAME* relative, bool keep_names, VESK_GROUP_NAME_MAP& groups,
                      const std::string& export_name, uint32_t flags) {
    if (old_group == nullptr) VESK_INTERNAL_ERROR("old_group_iname != nullptr");
    // The base name is needed only for generated names. With keep_names the group names are cut
    // out of export_name, so relative may be null.
    if (!keep_names && relative == nullptr) VESK_INTERNAL_ERROR("relative != nullptr");
    const HDB_HLEVEL level = parse_level(export_name, "new_port_hlevel.is_valid()");
    const int dimensions = static_cast<int>(level.get_dimensions());
    const uint32_t group_flags = flags | HDB_INSTANCE_NAME_FLAG_GROUP;
    // n is the number of groups still to be made. With no ancestor mapped it equals the dimensions
    // of the export name: "d[1][2]" needs both "d" and "d[1]".
    int n = dimensions;
    HDB_INSTANCE_NAME* enclosing = nullptr;
    if (dimensions >= 2) {
        // Searches outward for the nearest ancestor that already has a new group, so that a later
        // row joins the array made for an earlier one. The old groups must be nested as deep as
        // the export name has indexes, or the walk runs out of ancestors and raises an error.
        HDB_INSTANCE_NAME* ancestor = old_group;
        for (int d = 1; d <= dimensions - 1; ++d) {
            ancestor = ancestor->get_group();
            if (ancestor == nullptr) VESK_INTERNAL_ERROR("old_ancestor != nullptr");
            auto it = groups.find(ancestor);
            if (it == groups.end()) continue;
            enclosing = it->second;
            const int mapped_dimensions =
                static_cast<int>(parse_level(enclosing->get_instance_name(), "new_member_hlevel.is_valid()").get_dimensions());
            // If "d[2][0]" arrives after "d[1][0]", the mapped group "d" has 0 indexes in its
            // name, so n = 2 - 0 - 1 = 1 and only "d[2]" is made.
            n = dimensions - mapped_dimensions - 1;
            break;
        }
    }
    // The old counterpart of pass j lies j - 1 groups above old_group, so j = 1 stands for
    // old_group itself. Going from the outside in matters because an inner group is made as a
    // member of the one recorded by the pass before.
    for (int j = n; j >= 1; --j) {
        HDB_INSTANCE_NAME* walker = old_group;
        for (int up = 1; up < j && walker; ++up) walker = walker->get_group();
        if (walker == nullptr) VESK_INTERNAL_ERROR("group_name_walker != nullptr");
        std::string name = export_name;
        if (keep_names) {
            // Drops j trailing indexes: from "d[1][2]", j = 2 leaves "d" and j = 1 leaves "d[1]".
            for (int cut = 0; cut < j; ++cut) name = name.substr(0, name.rfind('['));
        } else {
            // Uses the rule that names the ports, so bus and bits agree: the group "u1|d" below
            // the base gives "auto_export_u1_d", matching the port "auto_export_u1_d[3]".
            name = VESK_INTERFACE_PROCESSOR::s_get_unique_name_for_export(walker, relative, k_export_prefix);
        }
        HDB_INSTANCE_NAME* made = nullptr;
        if (enclosing) {
            HDB_INSTANCE_NAME* parent_old = walker->get_group();
            // The next old group outward must already be mapped, either found by the search above
            // or recorded by the previous pass, because the new group is attached to its
            // counterpart.
            if (!parent_old || !groups.count(parent_old))
                VESK_INTERNAL_ERROR("group_port_iname_map.exists(parent_old_group_iname)");
            const HDB_HLEVEL member = parse_level(name, "new_member_hlevel.is_valid()");
            // Only the last index selects the member; any earlier ones are already expressed by
            // the enclosing group.
            made = group_member(groups[parent_old], member.get_index(member.get_dimensions() - 1), group_flags);
            // Set again because a member that was found rather than made has not received
            // group_flags.
            if (made) made->set_flag(HDB_INSTANCE_NAME_FLAG_GROUP);
        } else {
            // Reached only for the outermost group, when nothing encloses it. Here j equals the
            // number of indexes its bits carry, 2 for the "d" of "d[1][2]".
            made = ns->create_group_instance_name(hierarchy->get_instance_name(), name, nullptr, j, group_flags);
        }
        if (made == nullptr) VESK_INTERNAL_ERROR("bus_iname != nullptr");
        vesk_debug_msg(2, "group_name_hash[%s] = %s", made->get_short_hpath().c_str(),
                       walker->get_short_hpath().c_str());
        // The entry serves the next pass, later ports of the same bus and s_set_group_dimensions.
        // Since enclosing is now set, the remaining passes take the member branch.
        groups[walker] = made;
        enclosing = made;
    }
}

// The member name for a port exported as E whose old name belongs to a group.
HDB_INSTANCE_NAME* group_member_name(CDB_SGATE_HIERARCHY* hierarchy, HDB_INSTANCE_NAME* old_group,
                                     const std::string& export_name, VESK_GROUP_NAME_MAP& groups, bool is_input,
                                     bool keep_names, bool reuse) {
    HDB_NAMESPACE* ns = hierarchy->get_namespace();
    // Unlike plain_port_name, this has no fallback to the parent name's namespace, so the
    // hierarchy must have its own.
    if (ns == nullptr) VESK_INTERNAL_ERROR("hdb_namespace != nullptr");
    HDB_INSTANCE_NAME* parent = hierarchy->get_instance_name();
    // A name found here bypasses the groups map, so this call adds no entry for old_group.
    if (reuse && parent) {
        if (HDB_INSTANCE_NAME* known = parent->find_in_children(export_name)) {
            vesk_debug_msg(2, "Using pre-existing interface port name: %s", known->get_short_hpath().c_str());
            return known;
        }
    }
    // The same flag goes to the member and to any groups made below, so a new group carries the
    // direction of the port that first needed it.
    const uint32_t flags = is_input ? HDB_INSTANCE_NAME_FLAG_INPUT_PIN : HDB_INSTANCE_NAME_FLAG_OUTPUT_PIN;
    // Only the first port of a bus makes the groups; later ones find old_group mapped. The base is
    // the component owning this netlist, which s_connect_ports_to_parent_boundary also prefers for
    // port names, so both are cut at the same place. Without an owner relative is null, which
    // make_group_names accepts only with keep_names.
    if (!groups.count(old_group)) {
        const CDB_SGATE_NETLIST* netlist = hierarchy->get_netlist();
        const CDB_SGATE_COMPONENT* owner = netlist ? netlist->get_parent_component() : nullptr;
        const HDB_INSTANCE_NAME* relative = owner ? owner->get_instance_name() : nullptr;
        make_group_names(ns, hierarchy, old_group, relative, keep_names, groups, export_name, flags);
        if (!groups.count(old_group)) VESK_INTERNAL_ERROR("group_port_iname_map.exists(group_iname)");
    }
    const HDB_HLEVEL level = parse_level(export_name, "new_port_hlevel.is_valid()");
    HDB_INSTANCE_NAME* bus = groups[old_group];
    if (bus == nullptr) VESK_INTERNAL_ERROR("bus_iname != nullptr");
    // The last index picks the bit: "d[1][2]" takes member 2 of the new group that stands for the
    // old row.
    HDB_INSTANCE_NAME* member = group_member(bus, level.get_index(level.get_dimensions() - 1), flags);
    if (member == nullptr) VESK_INTERNAL_ERROR("bus_member_iname != nullptr");
    return member;
}

// Carries the array range of an old group over to its new one. An old group without an array type
// leaves the new group as it is.
void set_group_type(CDB_SGATE_HIERARCHY* hierarchy, const HDB_INSTANCE_NAME* old_name, HDB_INSTANCE_NAME* new_name) {
    if (hierarchy == nullptr) VESK_INTERNAL_ERROR("new_sgate_hier != nullptr");
    if (old_name == nullptr) VESK_INTERNAL_ERROR("old_name != nullptr");
    if (new_name == nullptr) VESK_INTERNAL_ERROR("new_name != nullptr");
    vesk_debug_msg(2, "Setting type for new group name: %s using type settings from old group name: %s",
                   new_name->get_short_hpath().c_str(), old_name->get_short_hpath().c_str());
    // The limit is checked before the array type, so a group of three or more dimensions is an
    // error even when it has no range to copy.
    const int dimensions = old_name->get_group_dimensions();
    if (dimensions > 2) VESK_INTERNAL_ERROR("Bus names with dimensions greater than 2 not supported.");
    // A two-dimensional group's rows are groups of their own, each given its
    // range when it is mapped; the group itself takes the outer range.
    if (old_name->has_array_type()) new_name->get_namespace()->set_group_range(new_name, old_name->get_range());
}

}  // namespace

// Adds an input pin to the parent netlist and lets it drive the block's input terminal.
CDB_SGATE_IO* VESK_INTERFACE_PROCESSOR::s_create_and_connect_iterm(CDB_SGATE_HIERARCHY* hierarchy,
                                                                   CDB_SGATE_ITERM* iterm, const std::string& name) {
    CDB_SGATE_NETLIST* netlist = hierarchy ? hierarchy->get_netlist() : nullptr;
    if (netlist == nullptr) VESK_INTERNAL_ERROR("parent_netlist != nullptr");
    if (iterm == nullptr) VESK_INTERNAL_ERROR("iterm != nullptr");
    // The terminal must be undriven: an input already fed inside the parent is an error here and
    // is not rewired.
    if (iterm->get_source() != nullptr) VESK_INTERNAL_ERROR("iterm->get_source() == 0");
    // The pin starts with a string name only. s_connect_ports_to_parent_boundary gives it an
    // instance name once that has been made or found.
    auto* pin = new CDB_SGATE_IO(static_cast<HDB_INSTANCE_NAME*>(nullptr), CDB_IO_INPUT);
    pin->set_string_name(name);
    netlist->add_node(pin);
    pin->get_oterm(0)->insert_fanout(iterm);
    // An inversion left on the terminal would make the block see the complement of the pin.
    iterm->clear_invert();
    return pin;
}

// Adds an output pin to the parent netlist as one more load of the block's output terminal. There
// is no check for existing connections as on the input side, since an output may drive several
// loads.
CDB_SGATE_IO* VESK_INTERFACE_PROCESSOR::s_create_and_connect_oterm(CDB_SGATE_HIERARCHY* hierarchy,
                                                                   CDB_SGATE_OTERM* oterm, const std::string& name) {
    CDB_SGATE_NETLIST* netlist = hierarchy ? hierarchy->get_netlist() : nullptr;
    if (netlist == nullptr) VESK_INTERNAL_ERROR("parent_netlist != nullptr");
    if (oterm == nullptr) VESK_INTERNAL_ERROR("oterm != nullptr");
    auto* pin = new CDB_SGATE_IO(static_cast<HDB_INSTANCE_NAME*>(nullptr), CDB_IO_OUTPUT);
    pin->set_string_name(name);
    netlist->add_node(pin);
    // The new pin may come without an input terminal; one is then added, as it is what oterm has
    // to drive.
    CDB_SGATE_ITERM* sgio_iterm = pin->num_iterms() ? pin->get_iterm(0) : pin->add_input_term(0, 0);
    if (sgio_iterm == nullptr) VESK_INTERNAL_ERROR("sgio_iterm != nullptr");
    oterm->insert_fanout(sgio_iterm);
    return pin;
}

// Finds or makes the name for one port. Group names are cut from the given name, because
// keep_names is passed as true, and an existing child of that name is taken first.
HDB_INSTANCE_NAME* VESK_INTERFACE_PROCESSOR::s_create_port_instance_name(const std::string& name,
                                                                         CDB_SGATE_HIERARCHY* hierarchy, bool is_input,
                                                                         VESK_GROUP_NAME_MAP& groups,
                                                                         HDB_INSTANCE_NAME* old_port) {
    if (hierarchy == nullptr) VESK_INTERNAL_ERROR("sgate_hier != nullptr");
    if (old_port == nullptr) VESK_INTERNAL_ERROR("old_port_iname != nullptr");
    const HDB_HLEVEL level = parse_level(name, "new_port_hlevel.is_valid()");
    HDB_INSTANCE_NAME* made = nullptr;
    // The group path needs indexes in the new name and a group on the old port to map from. If
    // either is missing the name is made plain, even one like "d[3]".
    if (level.is_vector() && old_port->get_group())
        made = group_member_name(hierarchy, old_port->get_group(), name, groups, is_input, true, true);
    else
        made = plain_port_name(hierarchy, hierarchy->get_instance_name(), name, true);
    if (made == nullptr) VESK_INTERNAL_ERROR("new_iname != nullptr");
    // The group path builds its result from the mapped group and the last index, not from the
    // whole name. If groups maps the old bus to "a" while the name is "b[3]", the result would be
    // "a[3]", and this check catches it.
    if (made->get_instance_name() != name) VESK_INTERNAL_ERROR("new_iname_unit_name == new_port_name");
    return made;
}

// Copies onto the interface the instantiation parameters whose options target the hierarchy's
// instance name, searching the sections of that name's namespace.
void VESK_INTERFACE_PROCESSOR::s_extract_parameters_to_interface(CDB_SGATE_HIERARCHY* hierarchy,
                                                                 HDB_IF_INTERFACE* interface) {
    if (hierarchy == nullptr) VESK_INTERNAL_ERROR("sgate_hier != nullptr");
    HDB_INSTANCE_NAME* iname = hierarchy->get_instance_name();
    HDB_NAMESPACE* ns = iname ? iname->get_namespace() : nullptr;
    int found = 0;
    if (ns != nullptr) {
        for (const auto& top : ns->sections()) {
            // The top section is entered by hand and its subsections follow, so assignments at
            // both levels are examined.
            std::vector<HDB_SECTION*> all{top.get()};
            for (HDB_SECTION* sub : hdb_all_subsections(top.get())) all.push_back(sub);
            for (HDB_SECTION* section : all)
                for (const auto& a : section->all_assignments()) {
                    if (!a->is_parameter() || a->get_type() != ACF_VARIABLE_TYPE_INSTANTIATION_PARAMETER) continue;
                    for (const auto& o : a->options())
                        if (o->cast_target_to_iname() == iname) {
                            interface->add_parameter(a->get_parameter_str(), a->get_value_str(),
                                                     acf_variable_type_to_string(a->get_type()));
                            ++found;
                            // One matching option is enough; going on would add the parameter
                            // again for another option on the same name.
                            break;
                        }
                }
        }
    }
    // Finding nothing, or having no namespace, is not an error: the interface stays as it was.
    if (found == 0) vesk_debug_msg(2, "%s", "Unable to extract parameters from component!");
}

HDB_IF_INTERFACES* VESK_INTERFACE_PROCESSOR::s_get_interfaces(CDB_SGATE_NETLIST* netlist,
                                                              CDB_SGATE_COMPONENT* component,
                                                              TARN_PARTITION* partition) {
    CDB_SGATE_HIERARCHY* hierarchy = netlist ? netlist->get_hierarchy() : nullptr;
    HDB_INSTANCE_NAME* root = hierarchy ? hierarchy->get_instance_name() : nullptr;
    HDB_IF_JSON description(root ? root->get_namespace() : nullptr);
    // When the description cannot be set up the caller still gets a container, an empty one, and
    // not null.
    if (!description.init()) return new HDB_IF_INTERFACES();
    HDB_IF_INTERFACES* interfaces = description.get_interfaces(hierarchy, component, partition);
    if (interfaces->size() == 0) return interfaces;
    // Reduces a pin to the name its interface port is looked up by: the immediate group's name for
    // a group member, otherwise the text before the first bracket, so "d[3]" gives "d" and "clk"
    // stays whole.
    auto unit_name = [](const CDB_SGATE_IO* pin) {
        const HDB_INSTANCE_NAME* iname = pin->get_instance_name();
        if (iname && iname->is_group_member() && iname->get_group()) return iname->get_group()->get_instance_name();
        std::string name = iname ? iname->get_instance_name() : pin->get_string_name();
        return name.substr(0, name.find('['));
    };
    auto add = [&](CDB_SGATE_IO* pin) {
        const std::string name = unit_name(pin);
        // A name that port_exists does not confirm for CONDUIT is skipped. A confirmed one is
        // attached to each port returned for it, so a pin can serve more than one.
        if (!interfaces->port_exists(name, HDB_IF_INTERFACE::CONDUIT)) return;
        for (HDB_IF_PORT* port : interfaces->get_ports(name)) port->add_io(pin);
    };
    for (CDB_SGATE_IO* pin : netlist->inputs()) add(pin);
    // Skipping pins that count as inputs keeps a pin listed on both sides from being added twice.
    for (CDB_SGATE_IO* pin : netlist->outputs())
        if (!pin->is_input()) add(pin);
    return interfaces;
}

// Only outermost new groups, those belonging to no other group, are given a range here; inner
// groups and null entries are passed over.
void VESK_INTERFACE_PROCESSOR::s_set_group_dimensions(CDB_SGATE_HIERARCHY* hierarchy,
                                                      const VESK_GROUP_NAME_MAP& groups) {
    for (const auto& [old_group, new_group] : groups)
        if (new_group && new_group->get_group() == nullptr) set_group_type(hierarchy, old_group, new_group);
}

// Rebuilds the interface one level up: its pins get counterparts in the parent netlist, wired to
// the block's terminals. The result is a new object that the caller must release.
HDB_IF_INTERFACE* VESK_INTERFACE_PROCESSOR::s_connect_ports_to_parent_boundary(HDB_IF_INTERFACE* interface,
                                                                               TARN_PARTITION* partition,
                                                                               const std::vector<std::string>* names,
                                                                               bool keep_names) {
    CDB_SGATE_COMPONENT* component = interface->get_component();
    // An interface without a component is taken to describe its own netlist, so the component
    // containing that netlist is used.
    if (component == nullptr) {
        CDB_SGATE_NETLIST* netlist = interface->get_hierarchy() ? interface->get_hierarchy()->get_netlist() : nullptr;
        if (netlist == nullptr) VESK_INTERNAL_ERROR("netlist != nullptr");
        component = netlist->get_parent_component();
    }
    if (component == nullptr) VESK_INTERNAL_ERROR("component != nullptr");
    CDB_SGATE_HIERARCHY* parent = component->get_hierarchy();
    if (parent == nullptr || parent->get_netlist() == nullptr) VESK_INTERNAL_ERROR("parent_netlist != nullptr");
    auto* result = new HDB_IF_INTERFACE(interface->get_type_text(), interface->get_type());
    result->set_hierarchy(parent);
    // The result describes the parent, so its component is the one holding the parent netlist.
    // That lets the result be passed in again to climb another level.
    result->set_component(parent->get_netlist()->get_parent_component());
    result->set_partition(partition);
    for (const auto& [name, value] : interface->get_parameters()) result->add_parameter(name, value.first, value.second);

    const CDB_SGATE_COMPONENT* owner = parent->get_netlist()->get_parent_component();
    const HDB_INSTANCE_NAME* base = owner && owner->get_instance_name() ? owner->get_instance_name()
                                                                        : parent->get_instance_name();
    // Such an interface ignores the caller's names and gets generated ones. With a null partition
    // the caller's names are honoured.
    const bool top_only_below_top = interface->get_type() == HDB_IF_INTERFACE::TOP_ONLY && partition &&
                                    !partition->is_top();
    VESK_GROUP_NAME_MAP groups;
    // Advances once per port, even for one without pins, so names must follow the iteration order
    // of ports(). A list that is too short or an empty entry falls back to a generated name.
    size_t position = 0;
    for (auto& [port_name, port] : interface->get_ports().ports()) {
        for (CDB_SGATE_IO* io : port.get_ios()) {
            // A pin is brought out as either an input or an output, so a bidirectional one has no
            // place here.
            if (io->is_bidir()) VESK_INTERNAL_ERROR("!current_sgio->is_bidir()");
            HDB_INSTANCE_NAME* port_iname = io->get_instance_name();
            if (port_iname == nullptr) VESK_INTERNAL_ERROR("port_iname != nullptr");
            std::string export_name;
            if (names && position < names->size() && !(*names)[position].empty() && !top_only_below_top)
                export_name = (*names)[position];
            else
                export_name = s_get_unique_name_for_export(port_iname, base, k_export_prefix);
            const bool is_input = io->is_input();
            CDB_SGATE_ITERM* iterm = nullptr;
            CDB_SGATE_OTERM* oterm = nullptr;
            // Only the terminal matching the direction is used below; if it was not found, the
            // connect method raises the error.
            component->retrieve_known_port(port_iname->get_instance_name(),
                                           is_input ? CDB_SGATE_COMPONENT::PORT_INPUT : CDB_SGATE_COMPONENT::PORT_OUTPUT,
                                           &iterm, &oterm, true);
            CDB_SGATE_IO* pin = is_input ? s_create_and_connect_iterm(parent, iterm, export_name)
                                         : s_create_and_connect_oterm(parent, oterm, export_name);
            // A bus member never reuses an existing name directly, so its group always enters the
            // map that s_set_group_dimensions reads. A plain port may reuse one when keep_names is
            // set.
            HDB_INSTANCE_NAME* pin_name =
                port_iname->get_group()
                    ? group_member_name(parent, port_iname->get_group(), export_name, groups, is_input, keep_names, false)
                    : plain_port_name(parent, parent->get_instance_name(), export_name, keep_names);
            pin->set_instance_name(pin_name);
            if (CDB_SGATE_OTERM* pin_out = pin->num_oterms() ? pin->get_oterm(0) : nullptr) pin_out->set_instance_name(pin_name);
            // A terminal that already has a name keeps it; only an unnamed one takes the pin's.
            if (!is_input && oterm && oterm->get_instance_name() == nullptr) oterm->set_instance_name(pin_name);
            // The recorded original name is passed on, so it survives repeated export; the pin's
            // string name starts the chain when none is recorded.
            std::string original = interface->get_ports().get_original_name(port_iname->get_instance_name());
            if (original.empty()) original = io->get_string_name();
            result->get_ports().add(export_name, original).add_io(pin);
        }
        ++position;
    }
    // Runs after the loop, when the map is complete, so an outermost bus is typed once and not
    // once per bit.
    s_set_group_dimensions(parent, groups);
    return result;
}

// Applies the same names list to each interface from its first entry, because the position counter
// restarts in every call.
HDB_IF_INTERFACES* VESK_INTERFACE_PROCESSOR::s_connect_interfaces_to_parent_boundary(
    HDB_IF_INTERFACES* interfaces, TARN_PARTITION* partition, const std::vector<std::string>* names, bool keep_names) {
    auto* result = new HDB_IF_INTERFACES();
    for (HDB_IF_INTERFACE& interface : interfaces->interfaces()) {
        std::unique_ptr<HDB_IF_INTERFACE> connected(
            s_connect_ports_to_parent_boundary(&interface, partition, names, keep_names));
        // The contents move into the container, and the unique_ptr then frees the emptied object.
        result->add_interface(std::move(*connected));
    }
    return result;
}
