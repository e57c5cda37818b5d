/*
 * Fills and serves three lookup maps that tie the IO nodes of a child netlist to the terms of the
 * component that stands for it. init_boundary_mapping walks the child once and matches each pin by
 * name; the find methods then only look up, giving null for an unknown key. The maps hold plain
 * pointers, so the nodes and terms must stay alive while the results are used.
 */
#include "sgate/sgate_boundary.h"

#include <string>

#include "gen/gen.h"

namespace {

// An exact match wins wherever it stands; the first port equal in lower case is only the fallback.
// With ports "a" and "A", looking for "A" gives the second.
const CDB_SGATE_COMP_PORT_ENTRY* find_port(const CDB_SGATE_COMPONENT& component, const std::string& name) {
    const CDB_SGATE_COMP_PORT_ENTRY* folded = nullptr;
    const std::string key = gen_tolower(name);
    for (const CDB_SGATE_COMP_PORT_ENTRY& p : component.port_entries()) {
        if (p.name == name) return &p;
        if (folded == nullptr && gen_tolower(p.name) == key) folded = &p;
    }
    return folded;
}

}  // namespace

void CDB_SGATE_PARTITION_BOUNDARY_MAPPING::init_boundary_mapping(CDB_SGATE_COMPONENT* component) {
    CDB_SGATE_HIERARCHY* child = component ? component->get_child_netlist() : nullptr;
    CDB_SGATE_NETLIST* netlist = child ? child->get_netlist() : nullptr;
    if (netlist == nullptr) return;
    for (CDB_SGATE_NODE* node : netlist->nodes()) {
        if (node == nullptr || node->get_sgate_type() != CDB_SGATE_IO_ENUM) continue;
        const CDB_SGATE_COMP_PORT_ENTRY* port = find_port(*component, node->get_string_name());
        if (port == nullptr) continue;
        if (!node->is_output() && port->input_port) m_iterms[node] = port->input_port;
        if (!node->is_input() && port->output_port) {
            m_oterms[node] = port->output_port;
            m_output_pins[port->output_port] = node;
        }
    }
}

CDB_SGATE_ITERM* CDB_SGATE_PARTITION_BOUNDARY_MAPPING::find_iterm_on_parent_netlist(const CDB_SGATE_NODE* pin) const {
    auto it = m_iterms.find(pin);
    return it == m_iterms.end() ? nullptr : it->second;
}

CDB_SGATE_OTERM* CDB_SGATE_PARTITION_BOUNDARY_MAPPING::find_oterm_on_parent_netlist(const CDB_SGATE_NODE* pin) const {
    auto it = m_oterms.find(pin);
    return it == m_oterms.end() ? nullptr : it->second;
}

CDB_SGATE_NODE* CDB_SGATE_PARTITION_BOUNDARY_MAPPING::find_output_port_on_child_netlist(
    const CDB_SGATE_OTERM* oterm) const {
    auto it = m_output_pins.find(oterm);
    return it == m_output_pins.end() ? nullptr : it->second;
}
