/*
 * Copies modules in two steps: first the interface (attributes, ports, port buses), then the body
 * (nets, instances, their buses) into that interface. A clone runs both steps for one module in
 * its own database. A design copy makes the interfaces of all the modules it copies before the
 * first body, so an instance finds its master's copy whatever the module order. Ports are matched
 * between original and copy by index, nets and instances through maps from original to copy.
 */
#include "ddmt/ddmt.h"

#include <unordered_map>
#include <vector>

namespace {
// Tries base, then base_1, base_2 and so on: with "alu_clone" taken, the result is "alu_clone_1"
// if that is free. The name is not reserved, so allocate the module under it before asking for
// another.
std::string unique_module_name(DDM_DB* db, const std::string& base) {
    if (!db->find_local_module(base)) return base;
    for (int k = 1;; ++k) {
        std::string n = base + "_" + std::to_string(k);
        if (!db->find_local_module(n)) return n;
    }
}
void copy_props(const DDM_OBJECT* from, DDM_OBJECT* to) {
    for (auto& [name, value] : from->iter_properties()) to->set_property(name, value);
    DDM_SRC_LOCATION loc = from->get_src_location();
    if (!loc.file.empty()) to->set_src_location(loc);
    if (from->has_initial_value()) to->set_initial_value(from->get_initial_value());
}

// A module's interface in db: the module with its ports and port buses.
DDM_MODULE* copy_interface(DDM_DB* db, const DDM_MODULE* m, const std::string& name) {
    DDM_MODULE* c = DDM_MODULE::allocate(db, name, m->get_num_ports(), m->get_type());
    c->set_user_name(m->get_user_name());
    c->set_entity_name(m->get_entity_name());
    c->set_library_name(m->get_library_name());
    c->set_sgate_type(m->get_sgate_type());
    if (m->has_sgate_sub_type()) c->set_sgate_sub_type(m->get_sgate_sub_type());
    c->set_is_encrypted(m->is_encrypted());
    for (auto& [n, v] : m->params()) c->declare_param(n, v);
    copy_props(m, c);
    for (DDM_PORT* p : m->iter_ports()) {
        // The port starts without a net, because the copy's nets are only made in copy_body, which
        // connects it.
        DDM_PORT* cp = DDM_PORT::allocate(c, p->get_name(), p->get_index(), nullptr, p->get_dir());
        cp->set_inverted(p->is_inverted());
        copy_props(p, cp);
    }
    for (DDM_PORT_BUS* b : m->iter_port_buses()) {
        DDM_PORT_BUS* cb = DDM_PORT_BUS::allocate(c, b->get_name(), b->get_left_index(), b->get_right_index());
        // Member k sits at left + k in an upward bus and at left - k otherwise: in [7:0], k = 2 is
        // index 5. Empty slots are skipped. The ports must already exist, since they are looked up
        // by index.
        for (int k = 0; k < b->get_size(); ++k)
            if (DDM_PORT* p = b->members()[k])
                cb->set_port(b->is_upwards() ? b->get_left_index() + k : b->get_left_index() - k,
                             c->get_port_by_index(p->get_index()));
    }
    return c;
}

// The body of m (nets, port connections, instances, buses) into c, which
// has m's interface; instances of a module in masters point at its copy.
void copy_body(const DDM_MODULE* m, DDM_MODULE* c, const std::unordered_map<const DDM_MODULE*, DDM_MODULE*>& masters) {
    std::unordered_map<const DDM_NET*, DDM_NET*> nets;
    for (DDM_NET* n : m->iter_nets()) {
        DDM_NET* cn = DDM_NET::allocate(c, n->get_name());
        cn->set_is_power(n->is_power());
        cn->set_is_ground(n->is_ground());
        copy_props(n, cn);
        nets[n] = cn;
    }
    // Null stays null, so what is unconnected in m is unconnected in the copy; at() throws for a
    // net that m does not list.
    auto net_of = [&](const DDM_NET* n) { return n ? nets.at(n) : nullptr; };
    for (DDM_PORT* p : m->iter_ports())
        if (p->get_net()) c->get_port_by_index(p->get_index())->connect(net_of(p->get_net()));
    std::unordered_map<const DDM_INSTANCE*, DDM_INSTANCE*> insts;
    for (DDM_INSTANCE* i : m->iter_instances()) {
        auto master = masters.find(i->get_module());
        DDM_INSTANCE* ci =
            DDM_INSTANCE::allocate(c, master == masters.end() ? i->get_module() : master->second, i->get_name());
        copy_props(i, ci);
        // Parameters without a value or still at their default are not set on the copy.
        for (auto& h : i->get_user_param_handles())
            if (h.value() && !h.value_is_default()) ci->set_param(h.get_name(), *h.value());
        for (DDM_INST_PORT* ip : i->iter_inst_ports()) {
            DDM_INST_PORT* cip = ci->get_inst_port_by_index(ip->get_index());
            cip->connect(net_of(ip->get_net()));
            cip->set_inverted(ip->is_inverted());
        }
        // Where the original has no instance port at an index, the copy's is removed too, so both
        // have the same indices filled.
        for (uint32_t k = 0; k < i->num_inst_ports(); ++k)
            if (!i->get_inst_port_by_index(k)) ci->get_inst_port_by_index(k)->deallocate();
        insts[i] = ci;
    }
    for (DDM_NET_BUS* b : m->iter_net_buses()) {
        DDM_NET_BUS* cb = DDM_NET_BUS::allocate(c, b->get_name(), b->get_dimensions());
        copy_props(b, cb);
        for (size_t k = 0; k < b->members().size(); ++k)
            if (DDM_NET* n = b->members()[k]) cb->set_net(b->indices_of(k), net_of(n));
    }
    for (DDM_INSTANCE_BUS* b : m->iter_instance_buses()) {
        DDM_INSTANCE_BUS* cb = DDM_INSTANCE_BUS::allocate(c, b->get_name(), b->get_dimensions());
        copy_props(b, cb);
        for (size_t k = 0; k < b->members().size(); ++k)
            if (DDM_INSTANCE* i = b->members()[k]) cb->set_instance(b->indices_of(k), insts.at(i));
    }
}
}  // namespace

// The empty master map makes the copied instances keep the original masters; "alu" with suffix
// "clone" becomes "alu_clone" when that is free.
DDM_MODULE* DDM_HOLM_HIER::clone_module(const DDM_MODULE* m, bool, const std::string& suffix) {
    DDM_DB* db = m->get_db();
    DDM_MODULE* c = copy_interface(db, m, unique_module_name(db, m->get_name() + "_" + suffix));
    copy_body(m, c, {});
    return c;
}

DDM_MODULE* ddm_copy_design_into(DDM_DB& target, const DDM_DB& source, const std::string& prefix) {
    std::unordered_map<const DDM_MODULE*, DDM_MODULE*> copies;
    std::vector<const DDM_MODULE*> order;
    for (DDM_MODULE* m : source.iter_modules()) {
        // Modules of other types are not copied; their instances miss the map in copy_body and
        // keep the original master.
        if (m->get_type() != DDM_MODULE::USER && m->get_type() != DDM_MODULE::BLACKBOX) continue;
        // Declared cells keep their names: their name is what they stand for.
        const std::string name = m->get_type() == DDM_MODULE::BLACKBOX ? m->get_name() : prefix + m->get_name();
        copies[m] = copy_interface(&target, m, unique_module_name(&target, name));
        order.push_back(m);
    }
    for (const DDM_MODULE* m : order) copy_body(m, copies[m], copies);
    // When source's top is missing or was not copied, the modules stay copied but target's top
    // module is left unchanged.
    auto top = copies.find(source.get_top_module());
    if (top == copies.end()) return nullptr;
    target.set_top_module(top->second);
    return top->second;
}
