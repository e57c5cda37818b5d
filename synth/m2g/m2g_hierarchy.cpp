// A partition's netlist holds its whole design below the partition's
// module: the conversion of one module leaves a component for each instance
// of another module of the design, and each such component is replaced by
// the conversion of its module for that occurrence, its nodes named below
// the instance, its pins joined to the component's connections.
#include <memory>

#include "gtn/gtn.h"
#include "hdb/hdb.h"
#include "m2g_sgate_internal.h"
#include "rusk/rusk_hash.h"

namespace {

// An input of the component feeds the loads of the child's input pin: its
// driver takes them, or its constant (an unconnected input reads 0).
void join_input(CDB_SGATE_ITERM* outer, CDB_SGATE_OTERM* pin_out) {
    if (!pin_out) return;
    if (outer && outer->get_source()) {
        outer->get_source()->adopt_fanouts(pin_out, outer->is_inverted());
        return;
    }
    int bit = outer && outer->is_vcc() ? 1 : 0;
    if (outer && outer->is_vcc_or_gnd() && outer->is_inverted()) bit ^= 1;
    pin_out->set_all_fanouts_constant(bit);
}

// The loads of a component's output take the driver of the child's output
// pin (its constant when it has none; an undriven output reads 0).
void join_output(CDB_SGATE_OTERM* outer, CDB_SGATE_ITERM* pin_in) {
    if (!outer) return;
    const bool inv = pin_in && (pin_in->is_inverted() != outer->is_inverted());
    if (pin_in && pin_in->get_source()) {
        pin_in->get_source()->adopt_fanouts(outer, inv);
        return;
    }
    int bit = pin_in && pin_in->is_vcc() ? 1 : 0;
    if (pin_in && pin_in->is_vcc_or_gnd() && inv) bit ^= 1;
    outer->set_all_fanouts_constant(bit);
}

// The child's conversion for the occurrence below the component's name,
// its own children already in it; null when it failed.
std::unique_ptr<CDB_SGATE_HIERARCHY> convert_occurrence(DDM_MODULE* child, HDB_NAMESPACE* ns,
                                                        HDB_INSTANCE_NAME* below, DTU::OBJECT_MAPPER** objects_out,
                                                        std::unique_ptr<DTU::OBJECT_MAPPER>* keep) {
    const uint32_t size_hint =
        rusk_next_prime(static_cast<uint32_t>(child->num_instances() + child->get_num_ports()) + 61);
    DTU::OBJECT_MAPPER names(size_hint);
    *keep = std::make_unique<DTU::OBJECT_MAPPER>(size_hint);
    m2g_make_instance_names_below(child, ns, below, names);
    std::unique_ptr<CDB_SGATE_HIERARCHY> h(m2g_write_sgate_netlist(child, ns, ns, names, **keep));
    if (h && !m2g_inline_child_modules(h.get(), child, ns, **keep)) h.reset();
    *objects_out = keep->get();
    return h;
}

}  // namespace

bool m2g_is_user_module_instance(const DDM_INSTANCE* inst) {
    // The module may live in another database: an imported partition's
    // contents are a database of their own, instantiated from the design's.
    const DDM_MODULE* child = inst->get_module();
    const DDM_MODULE* parent = inst->get_parent();
    return child && parent && child->is_hierarchy() && !gtn_get_is_blackbox(child);
}

bool m2g_inline_child_modules(CDB_SGATE_HIERARCHY* hierarchy, DDM_MODULE* module, HDB_NAMESPACE* ns,
                              DTU::OBJECT_MAPPER& objects) {
    CDB_SGATE_NETLIST* netlist = hierarchy->get_netlist();
    bool any = false;
    for (DDM_INSTANCE* inst : module->iter_instances()) {
        if (!m2g_is_user_module_instance(inst)) continue;
        DDM_MODULE* child = inst->get_module();
        CDB_SGATE_NODE* node = objects.find_node(inst);
        if (!node || node->get_sgate_type() != CDB_SGATE_COMPONENT_ENUM)
            M2G_INTERNAL_ERROR("an instance of a module of the design is a component");
        auto* component = static_cast<CDB_SGATE_COMPONENT*>(node);
        for (DDM_PORT* port : child->iter_ports())
            if (port->is_bidir()) {
                m2g_post_conversion_error(inst->get_name(), child->get_name(),
                                          "its bidirectional port \"" + port->get_name() +
                                              "\" cannot be joined into the partition's netlist");
                return false;
            }
        DTU::OBJECT_MAPPER* child_objects = nullptr;
        std::unique_ptr<DTU::OBJECT_MAPPER> keep;
        std::unique_ptr<CDB_SGATE_HIERARCHY> sub =
            convert_occurrence(child, ns, component->get_instance_name(), &child_objects, &keep);
        if (!sub) return false;
        CDB_SGATE_NETLIST* inner = sub->get_netlist();
        // Inputs first: a child output pin fed straight from an input pin
        // then already reads the outer driver.
        for (int pass = 0; pass < 2; ++pass)
            for (DDM_PORT* port : child->iter_ports()) {
                if (port->is_input() != (pass == 0)) continue;
                CDB_SGATE_NODE* pin = child_objects->find_node(port);
                if (!pin) M2G_INTERNAL_ERROR("every port of a converted module has its pin");
                CDB_SGATE_ITERM* outer_in = nullptr;
                CDB_SGATE_OTERM* outer_out = nullptr;
                component->retrieve_known_port(port->get_name(),
                                               pass == 0 ? CDB_SGATE_COMPONENT::PORT_INPUT
                                                         : CDB_SGATE_COMPONENT::PORT_OUTPUT,
                                               &outer_in, &outer_out, false);
                if (pass == 0) join_input(outer_in, pin->num_oterms() ? pin->get_oterm(0) : nullptr);
                else join_output(outer_out, pin->num_iterms() ? pin->get_iterm(0) : nullptr);
            }
        for (DDM_PORT* port : child->iter_ports()) inner->delete_node(child_objects->find_node(port));
        netlist->delete_node(component);
        objects.clear_gate_slots(inst);
        for (CDB_SGATE_NODE* n : inner->live_nodes()) {
            inner->detach_node(n);
            netlist->add_node(n, true);
        }
        for (auto& machine : sub->get_machines()) hierarchy->get_machines().push_back(std::move(machine));
        sub->clear_machines();
        any = true;
    }
    if (any) hierarchy->set_hierarchy_pointers();
    return true;
}
