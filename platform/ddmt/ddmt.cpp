#include "ddmt/ddmt.h"

#include <unordered_map>

namespace {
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
}  // namespace

DDM_MODULE* DDM_HOLM_HIER::clone_module(const DDM_MODULE* m, bool, const std::string& suffix) {
    DDM_DB* db = m->get_db();
    DDM_MODULE* c = DDM_MODULE::allocate(db, unique_module_name(db, m->get_name() + "_" + suffix),
                                         m->get_num_ports(), m->get_type());
    c->set_user_name(m->get_user_name());
    c->set_entity_name(m->get_entity_name());
    c->set_library_name(m->get_library_name());
    c->set_sgate_type(m->get_sgate_type());
    if (m->has_sgate_sub_type()) c->set_sgate_sub_type(m->get_sgate_sub_type());
    c->set_is_encrypted(m->is_encrypted());
    for (auto& [n, v] : m->params()) c->declare_param(n, v);
    copy_props(m, c);

    std::unordered_map<const DDM_NET*, DDM_NET*> nets;
    for (DDM_NET* n : m->iter_nets()) {
        DDM_NET* cn = DDM_NET::allocate(c, n->get_name());
        cn->set_is_power(n->is_power());
        cn->set_is_ground(n->is_ground());
        copy_props(n, cn);
        nets[n] = cn;
    }
    auto net_of = [&](const DDM_NET* n) { return n ? nets.at(n) : nullptr; };
    for (DDM_PORT* p : m->iter_ports()) {
        DDM_PORT* cp = DDM_PORT::allocate(c, p->get_name(), p->get_index(), net_of(p->get_net()), p->get_dir());
        cp->set_inverted(p->is_inverted());
        copy_props(p, cp);
    }
    for (DDM_PORT_BUS* b : m->iter_port_buses()) {
        DDM_PORT_BUS* cb = DDM_PORT_BUS::allocate(c, b->get_name(), b->get_left_index(), b->get_right_index());
        for (int k = 0; k < b->get_size(); ++k)
            if (DDM_PORT* p = b->members()[k])
                cb->set_port(b->is_upwards() ? b->get_left_index() + k : b->get_left_index() - k,
                             c->get_port_by_index(p->get_index()));
    }
    std::unordered_map<const DDM_INSTANCE*, DDM_INSTANCE*> insts;
    for (DDM_INSTANCE* i : m->iter_instances()) {
        DDM_INSTANCE* ci = DDM_INSTANCE::allocate(c, i->get_module(), i->get_name());
        copy_props(i, ci);
        for (auto& h : i->get_user_param_handles())
            if (h.value() && !h.value_is_default()) ci->set_param(h.get_name(), *h.value());
        for (DDM_INST_PORT* ip : i->iter_inst_ports()) {
            DDM_INST_PORT* cip = ci->get_inst_port_by_index(ip->get_index());
            cip->connect(net_of(ip->get_net()));
            cip->set_inverted(ip->is_inverted());
        }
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
    return c;
}
