// Registers and latches whose primitive has more controls than the plain
// node, on the gate netlist: the ports the node lacks (and those whose
// value goes through the gates) are taken off the component, the rest move
// to the node as usual, and the gates of vesk_primitive_controls.h go in
// front of the node's inputs.
#include <vector>

#include "sgate/sgate.h"
#include "map/vesk_primitive_controls.h"
#include "map/vesk_primitive_mapper_internal.h"

namespace {

using SIGNAL = VESK_CONTROL_SIGNAL<CDB_SGATE_OTERM>;

bool is_register_type(int type) { return type == 12 || type == 13; }

void drive(const SIGNAL& s, CDB_SGATE_ITERM* to) {
    if (s.source) s.source->insert_fanout(to, s.inverted);
    else if (s.inverted) to->set_vcc();
    else to->set_gnd();
}

// The gates, named after the replacement, and the node's inputs.
class SGATE_CONTROLS {
public:
    SGATE_CONTROLS(VESK_PRIMITIVE_MAPPER_STATE& flow, CDB_SGATE_NODE* node, std::string_view name)
        : m_flow(flow), m_node(node), m_name(name) {
        m_name.append("~ ");
    }

    CDB_SGATE_OTERM* gate(bool is_and, const std::vector<SIGNAL>& ins) {
        CDB_SGATE_NODE* g = vesk_create_gate_node(m_flow, m_name, is_and ? 29 : 51, static_cast<int>(ins.size()));
        for (size_t k = 0; k < ins.size(); ++k) ::drive(ins[k], g->get_iterm(k));
        return g->get_oterm(0);
    }

    void drive(const SIGNAL& s, VESK_CONTROL_INPUT to) {
        int index = CDB_LATCH_D;
        switch (to) {
        case VESK_CONTROL_INPUT::REG_D: index = CDB_DFF_D; break;
        case VESK_CONTROL_INPUT::REG_CLRN: index = CDB_DFF_CLRN; break;
        case VESK_CONTROL_INPUT::REG_PRN: index = CDB_DFF_PRN; break;
        case VESK_CONTROL_INPUT::LATCH_ENA: index = CDB_LATCH_ENA; break;
        case VESK_CONTROL_INPUT::LATCH_D: index = CDB_LATCH_D; break;
        }
        ::drive(s, m_node->get_iterm(static_cast<size_t>(index)));
    }

private:
    VESK_PRIMITIVE_MAPPER_STATE& m_flow;
    CDB_SGATE_NODE* m_node;
    std::string m_name;
};

// An entry input's value (absent when it has none); its connection is removed.
SIGNAL take(CDB_SGATE_COMP_PORT_ENTRY& e, bool absent) {
    CDB_SGATE_ITERM* t = e.input_port;
    SIGNAL s = SIGNAL::constant(absent);
    if (CDB_SGATE_OTERM* source = t->get_source()) s = SIGNAL{source, t->is_inverted()};
    else if (t->is_vcc() || t->is_gnd()) s = SIGNAL::constant(t->is_vcc());
    vesk_detach_port_entry(e);
    return s;
}

}  // namespace

bool vesk_uses_extra_controls(const VESK_PRIMITIVE_MAPPER_STATE& flow, int type) {
    if (!is_register_type(type) && type != 21 && type != 22) return false;
    for (const VESK_PRIMITIVE_PORTS& p : flow.m_ports)
        if (vesk_is_extra_control(type, p.input)) return true;
    return false;
}

void vesk_build_extra_controls(VESK_PRIMITIVE_MAPPER_STATE& flow, CDB_SGATE_COMPONENT* comp, CDB_SGATE_NODE* node,
                               int type, std::string_view name) {
    SIGNAL value[VESK_NO_INPUT_PORT + 1];
    for (int p = 0; p <= VESK_NO_INPUT_PORT; ++p) value[p] = SIGNAL::constant(vesk_control_absent_level(p));
    for (size_t i = 0; i < flow.m_entries.size(); ++i) {
        CDB_SGATE_COMP_PORT_ENTRY& e = *flow.m_entries[i];
        const VESK_PRIMITIVE_PORTS ports = flow.m_ports[i];
        if (ports.input != VESK_NO_INPUT_PORT && vesk_is_gated_control(type, ports.input) && e.input_port) {
            value[ports.input] = take(e, vesk_control_absent_level(ports.input));
            continue;
        }
        vesk_move_entry(flow, comp, node, type, e, ports);
    }
    SGATE_CONTROLS net(flow, node, name);
    vesk_build_control_gates(net, type, value, SIGNAL{node->get_oterm(0), false});
}
