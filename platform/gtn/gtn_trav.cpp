#include "gtn/gtn_trav.h"

#include "gtn/gtn.h"

namespace {

std::string escaped(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == '|' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// The module whose nets the path's last instance sits in: the parent of the
// path's last instance.
DDM_MODULE* module_at(const std::vector<DDM_INSTANCE*>& path, DDM_MODULE* top) {
    return path.empty() ? top : path.back()->get_module();
}

}  // namespace

bool gtn_is_net_type(const DDM_INSTANCE* inst) {
    return inst->get_module() && inst->get_module()->is_leaf() && gtn_get_sgate_type(inst) == CDB_SGATE_BUFFER_ENUM;
}

std::string GTN_UOBJ::get_hpath() const {
    if (m_port) return escaped(m_port->get_name());
    if (!m_iport) return {};
    std::string out;
    for (const DDM_INSTANCE* i : m_path) out += escaped(i->get_name()) + "|";
    return out + escaped(m_iport->get_name());
}

std::string GTN_UOBJ::get_debug_hpath() const {
    if (m_port) return "port " + get_hpath();
    if (m_iport) return "inst port " + get_hpath();
    return "(none)";
}

void GTN_TRAVERSAL::traverse(const GTN_UOBJ& start) {
    m_seen.clear();
    m_on_branch.clear();
    if (!start.is_unfolded_inst_port() || start.get_path().empty()) return;
    visit(start, OUTSIDE, GTN_UOBJ(), true);
}

void GTN_TRAVERSAL::visit(const GTN_UOBJ& obj, SIDE side, const GTN_UOBJ& parent, bool is_start) {
    const std::pair<GTN_UOBJ, int> key{obj, side};
    if (m_on_branch.count(key)) {
        m_visitor.loop_found(obj);
        m_visitor.visit_back_edge(obj, parent);
        return;
    }
    if (m_seen.count(key)) {
        m_visitor.visit_cross_edge(obj, parent);
        return;
    }
    m_seen.insert(key);
    m_on_branch.insert(key);
    const int action = m_visitor.visit_node(obj, parent);
    if (action == GTN_TRAV_VISITOR::CONTINUE || is_start) expand(obj, side);
    m_on_branch.erase(key);
    m_visitor.post_visit(obj, parent);
}

void GTN_TRAVERSAL::expand(const GTN_UOBJ& obj, SIDE side) {
    if (!obj.is_unfolded_inst_port()) return;  // a top port ends its branch
    const std::vector<DDM_INSTANCE*>& path = obj.get_path();
    DDM_INST_PORT* iport = obj.get_inst_port();
    DDM_INSTANCE* inst = path.back();
    const bool forward = m_settings.get_config_flag(GTN_TRAV_SETTINGS::FORWARD);
    switch (side) {
        case OUTSIDE:
            if (DDM_NET* net = iport->get_net())
                follow_net(std::vector<DDM_INSTANCE*>(path.begin(), path.end() - 1), net, obj);
            return;
        case INSIDE: {
            if (!m_settings.get_config_flag(GTN_TRAV_SETTINGS::INTO_HIERARCHY)) return;
            DDM_PORT* port = inst->get_module()->get_port_by_index(static_cast<int>(iport->get_index()));
            if (port && port->get_net()) follow_net(path, port->get_net(), obj);
            return;
        }
        case THROUGH:
            if (!m_settings.get_config_flag(GTN_TRAV_SETTINGS::THROUGH_NET_LIKE)) return;
            // From a buffer's output to its inputs (drivers), or the other way (loads).
            for (DDM_INST_PORT* other : inst->iter_inst_ports()) {
                if (other == iport || !other->get_net()) continue;
                if (forward ? (other->is_output() || other->is_bidir()) : (other->is_input() || other->is_bidir()))
                    visit(GTN_UOBJ(path, other), OUTSIDE, obj, false);
            }
            return;
        case END:
            return;
    }
}

void GTN_TRAVERSAL::follow_net(const std::vector<DDM_INSTANCE*>& path, DDM_NET* net, const GTN_UOBJ& from) {
    if (auto* net_visitor = dynamic_cast<GTN_TRAV_NET_VISITOR*>(&m_visitor)) {
        bool constant = false;
        if (gtn_is_const(net, &constant) && !net_visitor->visits_constant_nets()) return;
        if (net_visitor->visit_edge(net, from) != GTN_TRAV_VISITOR::CONTINUE) return;
    }
    const bool forward = m_settings.get_config_flag(GTN_TRAV_SETTINGS::FORWARD);
    DDM_MODULE* top = path.empty() ? net->get_parent() : nullptr;
    DDM_MODULE* module = module_at(path, top);
    // Instance ports on the net that drive it (or load it, going forward).
    for (DDM_INST_PORT* p : net->iter_inst_ports()) {
        if (p == from.get_inst_port() && path.size() + 1 == from.get_path().size()) continue;
        const bool matches = p->is_bidir() || (forward ? p->is_input() : p->is_output());
        if (!matches) continue;
        std::vector<DDM_INSTANCE*> inner = path;
        inner.push_back(p->get_inst());
        const SIDE side = p->get_inst()->get_module()->is_hierarchy() ? INSIDE : THROUGH;
        visit(GTN_UOBJ(std::move(inner), p), side, from, false);
    }
    // Ports of the module the net is in: the ends at a top module, else the
    // way up to the net outside the instance that holds this module.
    for (DDM_PORT* port : net->iter_ports()) {
        const bool matches = port->is_bidir() || (forward ? port->is_output() : port->is_input());
        if (!matches) continue;
        // Not back out through the port just come in by.
        if (from.get_path() == path && from.get_inst_port() &&
            static_cast<int>(from.get_inst_port()->get_index()) == port->get_index())
            continue;
        if (path.empty() || m_settings.is_top_module(module)) {
            if (path.empty()) visit(GTN_UOBJ(port), END, from, false);
            continue;
        }
        if (!m_settings.get_config_flag(GTN_TRAV_SETTINGS::OUT_OF_HIERARCHY)) continue;
        DDM_INST_PORT* outer = path.back()->get_inst_port_for_port(port);
        if (outer) visit(GTN_UOBJ(path, outer), OUTSIDE, from, false);
    }
}
