// The converter as the host's design-model road calls it for a partition:
// the names the conversion reads, the conversion, and the netlist made
// ready for the synthesis passes.
#include "gtn/gtn.h"
#include "gtn/gtn_fsm.h"
#include "hdb/hdb.h"
#include "m2g_sgate_internal.h"
#include "rusk/rusk_hash.h"

void m2g_make_instance_names(DDM_MODULE* module, HDB_NAMESPACE* ns, DTU::OBJECT_MAPPER& names) {
    m2g_make_instance_names_below(module, ns, ns->get_root(), names);
}

void m2g_make_instance_names_below(DDM_MODULE* module, HDB_NAMESPACE* ns, HDB_INSTANCE_NAME* root,
                                   DTU::OBJECT_MAPPER& names) {
    for (DDM_PORT* port : module->iter_ports()) {
        DDM_PORT_BUS* bus = port->get_bus();
        if (!bus) {
            names.set_iname(port, ns->create_instance_name(root, port->get_name()));
            continue;
        }
        HDB_INSTANCE_NAME* group = root->find_in_children(bus->get_name(), 0);
        if (!group || !group->is_group())
            group = ns->create_group_instance_name(root, bus->get_name(),
                                                   HDB_RANGE(bus->get_left_index(), bus->get_right_index()));
        // The member of the port's index in its bus.
        int bus_index = bus->get_left_index();
        for (int k = 0; k < bus->get_size(); ++k) {
            int i = bus->get_left_index() + (bus->is_upwards() ? k : -k);
            if (bus->get_port(i) == port) bus_index = i;
        }
        names.set_iname(port, group->get_member(bus_index));
    }
    for (DDM_INSTANCE* inst : module->iter_instances()) names.set_iname(inst, ns->create_instance_name(root, inst->get_name()));
    for (DDM_INSTANCE_BUS* bus : module->iter_instance_buses())
        if (gtn_get_is_fsm(bus)) names.set_iname(bus, ns->create_instance_name(root, bus->get_name()));
}

std::unique_ptr<CDB_SGATE_HIERARCHY> m2g_build_partition_netlist(DDM_MODULE* module, HDB_NAMESPACE* ns,
                                                                 std::string* error) {
    const uint32_t size_hint = rusk_next_prime(static_cast<uint32_t>(module->num_instances() + module->get_num_ports()) + 61);
    DTU::OBJECT_MAPPER names(size_hint), objects(size_hint);
    m2g_make_instance_names(module, ns, names);
    std::unique_ptr<CDB_SGATE_HIERARCHY> h(m2g_write_sgate_netlist(module, ns, ns, names, objects));
    // Instances of the design's own modules are components until each is
    // replaced by the conversion of its module, named below it.
    if (h && !m2g_inline_child_modules(h.get(), module, ns, objects)) h.reset();
    if (!h) {
        if (error) *error = "the design-model module " + module->get_name() + " could not be converted to a gate netlist";
        return nullptr;
    }
    // The synthesis passes read inversion on inputs: an inverted output
    // becomes inverted loads.
    for (CDB_SGATE_NODE* node : h->get_netlist()->nodes()) {
        if (!node) continue;
        for (uint32_t k = 0; k < node->num_oterms(); ++k) {
            CDB_SGATE_OTERM* t = node->get_oterm(k);
            if (!t || !t->is_inverted()) continue;
            for (CDB_SGATE_ITERM* f : t->fanouts()) f->invert();
            t->clear_flag_bits(CDB_TERM_INVERTED);
        }
    }
    return h;
}
