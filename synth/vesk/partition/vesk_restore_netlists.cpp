// The netlist steps of hierarchy restoration: the child partition of a new
// component, a new gate hierarchy, moving nodes into it with their names,
// and the ports where a connection crosses the component's boundary.
#include <map>
#include <memory>
#include <unordered_map>

#include "acf/acf.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_hpath.h"
#include "hdb/hdb_model.h"
#include "lomb/lomb.h"
#include "partition/vesk_partition_internal.h"
#include "partition/vesk_restore_hierarchies.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "stage/vesk_utils.h"
#include "tarn/tarn.h"

namespace {

// Upper bound on the numbered candidates tried in one call of vesk_make_unique_port_name. The
// error text there spells the figure out, so the two have to change together.
constexpr uint32_t kMaxUniqueNameTries = 100000;

// The name of a port in the child namespace: unique among the names in
// use; a bus member or range gives its base, "_" and the counter.
HDB_INSTANCE_NAME* make_port_name(const std::string& base, bool try_base, uint32_t& counter,
                                  std::set<std::string>& in_use, HDB_NAMESPACE* ns) {
    // A round can end with a name that is already taken, because the checks inside
    // vesk_make_unique_port_name see the candidate before it is rewritten and before the namespace
    // has made it. The next round then starts with whatever the counter has reached.
    while (true) {
        std::string name = vesk_make_unique_port_name(base, counter, in_use, try_base);
        const HDB_HLEVEL level(name);
        // A port is a single-bit name, so bus syntax has to go. With base "d[3]" not in use and
        // the counter at 0 the name becomes "d_0"; if "d_0" is taken, the next round yields "d_1".
        if (level.is_valid() && (level.is_vector() || level.is_slice()))
            name = level.base + "_" + std::to_string(counter++);
        // The text is read back from the created name, since that stored form is what in_use holds
        // and what the port will be called.
        HDB_INSTANCE_NAME* iname = ns->get_root()->create_name(name);
        name = iname->get_instance_name();
        // The insert is both the final test and the reservation: a name returned from here cannot
        // be handed out again for the same in_use set.
        if (in_use.insert(name).second) return iname;
    }
}

CDB_SGATE_IO* add_io_node(CDB_SGATE_NETLIST* netlist, CDB_SGATE_HIERARCHY* hierarchy, HDB_INSTANCE_NAME* name,
                          CDB_IO_TYPE type) {
    auto* io = new CDB_SGATE_IO(name, type);
    netlist->add_node(io, true);
    // The hierarchy pointer is what vesk_create_component_ports reads to tell inside from outside,
    // so a new I/O node must carry it to count as part of the child.
    io->set_hierarchy(hierarchy);
    return io;
}

}  // namespace

// Both name and library have to match: a component of the same name in another library is passed
// over and a separate one is created. The search is linear over the namespace.
HDB_SOURCE_COMPONENT* vesk_find_or_create_component(HDB_NAMESPACE* ns, const std::string& name,
                                                    const std::string& library) {
    for (HDB_SOURCE_COMPONENT* c : ns->get_source_components())
        if (c->get_name() == name && c->get_library() == library) return c;
    return ns->create_component(name, library);
}

HDB_INSTANCE_NAME* vesk_find_or_create_instance_name(const std::string& path, const std::string& entity,
                                                     HDB_INSTANCE_NAME* root) {
    // Starting at root makes root itself the answer for an empty path. In that case the entity is
    // ignored too, because the test below leaves root alone.
    HDB_INSTANCE_NAME* name = root;
    const HDB_HPATH levels(path);
    if (!path.empty())
        for (const HDB_HLEVEL& level : levels.levels()) name = name->create_name(level.identifier);
    // A name that already has a source component keeps it, even if its entity differs from the one
    // given. The component is sought in the namespace of the name, under library "work".
    if (!entity.empty() && name != root && name->get_source_component() == nullptr)
        name->set_source_component(vesk_find_or_create_component(name->get_namespace(), entity, "work"));
    return name;
}

// Does not add its result to in_use; the caller has to, or a later call may return the same name.
// Since the counter is passed by reference, later searches go on from where this one stopped. With
// base "q", in_use holding "q" and "q0", and the counter at 0, the candidates are "q0" (taken) and
// "q1" (returned), and the counter is left at 2.
std::string vesk_make_unique_port_name(const std::string& base, uint32_t& counter, const std::set<std::string>& in_use,
                                       bool try_base) {
    if (try_base && in_use.count(base) == 0) return base;
    for (uint32_t tries = 0; tries < kMaxUniqueNameTries; ++tries) {
        std::string candidate = base + std::to_string(counter++);
        if (in_use.count(candidate) == 0) return candidate;
    }
    VESK_INTERNAL_ERROR("Could not generate a unique name in 100000 tries");
    return base;
}

// Expects the nodes to be in the child netlist with their hierarchy already set, as
// vesk_move_nodes_to_hierarchy leaves them, while their connections still run straight to nodes
// outside. For each node it first reroutes input pins driven from outside, then outputs that feed
// pins outside.
void vesk_create_component_ports(CDB_SGATE_COMPONENT* component) {
    CDB_SGATE_HIERARCHY* hierarchy = component->get_child_netlist();
    CDB_SGATE_NETLIST* netlist = hierarchy->get_netlist();
    HDB_NAMESPACE* ns = hierarchy->get_namespace();
    std::vector<CDB_SGATE_NODE*> nodes;
    std::set<std::string> in_use;
    // The nodes are copied into a vector first because the main loop adds I/O nodes to this same
    // netlist. Those new nodes are therefore not visited, and null slots are dropped here once.
    for (CDB_SGATE_NODE* node : netlist->nodes()) {
        if (node == nullptr) continue;
        nodes.push_back(node);
        // Output names are reserved along with node names, so that a port cannot take the name of
        // a signal inside. Outputs of unnamed nodes are not looked at.
        if (HDB_INSTANCE_NAME* name = node->get_instance_name()) {
            in_use.insert(name->get_instance_name());
            for (CDB_SGATE_OTERM* out : node->oterms())
                if (HDB_INSTANCE_NAME* out_name = out->get_instance_name())
                    in_use.insert(out_name->get_instance_name());
        }
    }
    // Maps an outside driver output to the I/O output that stands for it inside. A driver feeding
    // three pins in the component thus gets one input port with three fanouts, not three ports.
    std::unordered_map<CDB_SGATE_OTERM*, CDB_SGATE_OTERM*> inputs;
    // One counter serves the whole component. Ports of unnamed nodes have no base to try, so the
    // first becomes "P0" and the next "P1" when those names are free.
    uint32_t counter = 0;
    auto inside = [&](const CDB_SGATE_NODE* node) { return node->get_hierarchy() == hierarchy; };
    for (CDB_SGATE_NODE* node : nodes) {
        for (size_t k = 0; k < node->num_iterms(); ++k) {
            CDB_SGATE_ITERM* in = node->get_iterm(k);
            CDB_SGATE_OTERM* source = in->get_source();
            if (source == nullptr || inside(source->get_owner())) continue;
            auto found = inputs.find(source);
            CDB_SGATE_OTERM* inner = found != inputs.end() ? found->second : nullptr;
            if (inner == nullptr) {
                // The port is named after the driving node, not the output. If "u" drives the
                // component from two outputs and "u" is free inside, the first port is "u" and the
                // second gets a number, such as "u0".
                HDB_INSTANCE_NAME* driver = source->get_owner()->get_instance_name();
                HDB_INSTANCE_NAME* port = driver
                                              ? make_port_name(driver->get_instance_name(), true, counter, in_use, ns)
                                              : make_port_name("P", false, counter, in_use, ns);
                CDB_SGATE_ITERM* port_in = nullptr;
                CDB_SGATE_OTERM* port_out = nullptr;
                component->add_unique_known_port(port->get_instance_name(), CDB_SGATE_COMPONENT::PORT_INPUT, &port_in,
                                                 &port_out);
                // The old connection becomes two links: the outside driver feeds the component's
                // pin, and the new I/O node feeds the pins inside. The port name ties them
                // together.
                source->insert_fanout(port_in);
                inner = add_io_node(netlist, hierarchy, port, CDB_IO_INPUT)->get_oterm(0);
                inputs[source] = inner;
            }
            // Polarity is read before the disconnect and put on the inner link alone. The outer
            // link is shared, so inverted and plain pins can hang on the same port.
            const bool inverted = in->is_inverted();
            in->disconnect_from_source(CDB_CONNECT_STATE_CLEAR_CONSTANT);
            inner->insert_fanout(in, inverted);
        }
        for (CDB_SGATE_OTERM* out : node->oterms()) {
            // Collected before anything is rewired, because disconnecting a pin changes the fanout
            // list being walked.
            std::vector<CDB_SGATE_ITERM*> outside;
            for (CDB_SGATE_ITERM* fanout : out->fanouts())
                if (!inside(fanout->get_owner())) outside.push_back(fanout);
            if (outside.empty()) continue;
            // The node's own name was reserved in the scan at the top, so the plain base is not
            // available here. For a node "r" with the counter at 0 the candidate is "r0".
            HDB_INSTANCE_NAME* own = node->get_instance_name();
            HDB_INSTANCE_NAME* port = own ? make_port_name(own->get_instance_name(), true, counter, in_use, ns)
                                          : make_port_name("P", false, counter, in_use, ns);
            CDB_SGATE_ITERM* port_in = nullptr;
            CDB_SGATE_OTERM* port_out = nullptr;
            component->add_unique_known_port(port->get_instance_name(), CDB_SGATE_COMPONENT::PORT_OUTPUT, &port_in,
                                             &port_out);
            // Fanouts outside move to the component's output pin, each with its own inversion, so
            // one port serves them all. Fanouts inside stay connected to the node directly.
            for (CDB_SGATE_ITERM* fanout : outside) {
                const bool inverted = fanout->is_inverted();
                fanout->disconnect_from_source(CDB_CONNECT_STATE_CLEAR_CONSTANT);
                port_out->insert_fanout(fanout, inverted);
            }
            CDB_SGATE_IO* io = add_io_node(netlist, hierarchy, port, CDB_IO_OUTPUT);
            // Done after the outside pins have moved away, which leaves the output driving only
            // nodes of this hierarchy, the new I/O node among them.
            out->insert_fanout(io->get_single_iterm());
        }
    }
}

CDB_SGATE_HIERARCHY* vesk_create_sgate_hierarchy(TARN_DESIGN*, HDB_NAMESPACE* ns, HDB_INSTANCE_NAME* parent,
                                                 const std::string& path, const std::string& entity) {
    auto* hierarchy = new CDB_SGATE_HIERARCHY();
    hierarchy->set_namespace(ns);
    // This call is made for its effect: it creates the instance path on the parent's side. Without
    // a parent that step is skipped, and the hierarchy still gets its name from its own namespace.
    if (parent != nullptr) vesk_find_or_create_instance_name(path, entity, parent);
    // Seen from within, the hierarchy is the root of its own namespace, so names of its nodes are
    // relative to it. The root takes the entity only if it has no source component yet.
    hierarchy->set_instance_name(ns->get_root());
    if (!entity.empty() && ns->get_root()->get_source_component() == nullptr)
        ns->get_root()->set_source_component(vesk_find_or_create_component(ns, entity, "work"));
    auto* netlist = new CDB_SGATE_NETLIST();
    hierarchy->set_netlist(netlist);
    return hierarchy;
}

// Strips base_path from the name's path and rebuilds the rest in target. With base "a|b" the name
// "a|b|c" becomes "c" there. An empty remainder stands for the target's root, and a name not below
// the base is an internal error.
HDB_INSTANCE_NAME* vesk_recreate_instance_name(HDB_INSTANCE_NAME* iname, HDB_NAMESPACE* target,
                                               const std::string& base_path) {
    std::string relative = iname->get_short_hpath(HDB_HPATH_FORMAT_NO_LEADING_BAR);
    if (!vesk_remove_base_hpath(base_path, relative)) VESK_INTERNAL_ERROR("result");
    HDB_INSTANCE_NAME* made = relative.empty() ? target->get_root() : target->create_instance_name_from_path(relative);
    if (made == nullptr) VESK_INTERNAL_ERROR("new_iname != nullptr");
    return made;
}

void vesk_move_nodes_to_hierarchy(std::vector<CDB_SGATE_NODE*>& nodes, CDB_SGATE_NETLIST* target,
                                  const std::string& base_path) {
    CDB_SGATE_HIERARCHY* target_hierarchy = target->get_hierarchy();
    HDB_NAMESPACE* target_ns = target_hierarchy->get_namespace();
    CDB_SGATE_NETLIST* from = nullptr;
    for (CDB_SGATE_NODE* node : nodes) {
        CDB_SGATE_NETLIST* own = node->get_hierarchy() ? node->get_hierarchy()->get_netlist() : nullptr;
        // The first node that has a netlist sets the source for the whole batch; a node from
        // another netlist after that is an internal error.
        if (from == nullptr) from = own;
        if (own != from) VESK_INTERNAL_ERROR("node->get_hierarchy()->get_netlist() == from_netlist");
        HDB_INSTANCE_NAME* old_name = node->get_instance_name();
        HDB_INSTANCE_NAME* new_name = nullptr;
        // New names are worked out while the node still sits in its old netlist and carries its
        // old names, and are assigned only once it belongs to the target.
        std::vector<std::pair<CDB_SGATE_OTERM*, HDB_INSTANCE_NAME*>> out_names;
        if (old_name != nullptr) {
            new_name = vesk_recreate_instance_name(old_name, target_ns, base_path);
            // The old source component belongs to the old namespace, so the new name gets the one
            // of equal name and library in the target namespace, created there if need be.
            if (HDB_SOURCE_COMPONENT* source = old_name->get_source_component())
                new_name->set_source_component(
                    vesk_find_or_create_component(target_ns, source->get_name(), source->get_library()));
            target_ns->set_iname_library(new_name, old_name->get_namespace()->get_iname_library(old_name));
            for (CDB_SGATE_OTERM* out : node->oterms())
                if (HDB_INSTANCE_NAME* out_name = out->get_instance_name())
                    out_names.emplace_back(out, vesk_recreate_instance_name(out_name, target_ns, base_path));
        }
        if (from != nullptr) from->detach_node(node);
        target->add_node(node, true);
        node->set_hierarchy(target_hierarchy);
        // Unnamed nodes are moved like the others, but neither they nor their outputs are renamed.
        if (new_name == nullptr) continue;
        node->set_instance_name(new_name);
        for (auto& [out, name] : out_names) out->set_instance_name(name);
    }
    nodes.clear();
}

TARN_PARTITION* vesk_create_child_partition(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& parent,
                                            CDB_SGATE_COMPONENT* component) {
    HDB_INSTANCE_NAME* iname = component->get_instance_name();
    std::string name = iname->get_instance_name();
    // Keeps the text before the first colon: "alu:u1" gives "alu". Without a colon, find returns
    // npos and the whole name stays.
    name = name.substr(0, name.find(':'));
    TARN_DESIGN* design = impl.get_current_design();
    // A leaf name taken by another partition: the partition is named by
    // its path instead.
    if (design->get_partition(name) != nullptr) name = iname->get_short_hpath(HDB_HPATH_FORMAT_NO_LEADING_BAR);
    // Remembered so that the lookup after vesk_add_partition_assignments can tell a new option
    // from one that was there already. An older assignment must not be marked system-made, since
    // vesk_is_user_partition decides by that flag.
    HDB_OPTION* before = HDB_OPTION::get_option(iname, ACF_VARIABLE_TYPE_PARTITION, true, 0);
    vesk_add_partition_assignments(iname, name);
    // A partition this call makes is synthesis's own, not a user partition,
    // unless the component says the user made it.
    HDB_OPTION* made = HDB_OPTION::get_option(iname, ACF_VARIABLE_TYPE_PARTITION, true, 0);
    if (made != nullptr && made != before && (component->get_flag_byte() & 1) == 0)
        made->get_assignment()->set_flag(HDB_ASSIGNMENT::FLAG_SYSTEM_MADE);
    TARN_PARTITION* partition = design->create_partition(&parent, name, iname);
    // The child starts in its parent's state. The state is set before the creation notice, so an
    // agent hearing that notice already finds it.
    impl.set_partition_state(partition, impl.get_partition_state(&parent));
    impl.notify_after_create_partition(*partition);
    CDB_SGATE_HIERARCHY* hierarchy = component->get_child_netlist();
    // Without a child netlist there is nothing to model: the partition keeps its state, but gets
    // neither models nor an entry in the component table.
    if (hierarchy == nullptr) return partition;
    // The component owns its child hierarchy; the models only refer to it
    // and to the namespace the names model keeps.
    auto* model = static_cast<CDB_SGATE_LOMB_MODEL*>(
        partition->get_state().add("sgate_netlist", std::make_unique<CDB_SGATE_LOMB_MODEL>(hierarchy, false)));
    // The stage's table holds a plain pointer to the model kept in the partition's state, so the
    // entry is usable only as long as that model exists.
    impl.set_sgate_model_for_partition(partition, model);
    impl.set_sgate_component_for_partition(partition, component);
    partition->get_state().add(TARN_PARTITION::NAMES_MODEL,
                               std::make_unique<HDB_MODEL>(hierarchy->get_namespace(), true));
    return partition;
}
