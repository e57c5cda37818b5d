// Registers and latches whose primitive has more controls than the plain
// node: the synchronous clear and load of REG_DCES, the asynchronous load
// of REG_DCEA, and the clear, preset and load of LATCH_DC / LATCH_DCL. The
// node keeps its own inputs; what it lacks is built as gates in front of
// them, so the node behaves as the primitive does:
//   register D   = SCLR ? 0 : SLOAD ? SDATA : D   (taken while ENA is 1)
//   register CLRN = CLRN and not (ALOAD and not ASDATA)
//   register PRN  = PRN and not (ALOAD and ASDATA)
//   latch ENA    = ENA or not CLRN or not PRN or not NLOAD
//   latch D      = CLRN and (not PRN or (if ENA or not NLOAD: D, else Q))
// An asynchronous load is a clear while ASDATA is 0 and a preset while it
// is 1; clear goes before preset, as on the node itself. The latch's data
// holds Q once its own enable is off, so that releasing a clear or preset,
// which closes the latch, cannot let a new D in on the way.
// REG_DCES has no asynchronous load, so its ASDATA is not read.
#include <initializer_list>
#include <vector>

#include "sgate/sgate.h"
#include "map/vesk_primitive_mapper_internal.h"

namespace {

// A value in the netlist: an output term (maybe read inverted) or a constant.
struct SIGNAL {
    CDB_SGATE_OTERM* source = nullptr;
    bool inverted = false;  // with a source: read inverted; without: the constant
    static SIGNAL constant(bool v) { return SIGNAL{nullptr, v}; }
    bool is_constant(bool v) const { return !source && inverted == v; }
    SIGNAL operator~() const { return SIGNAL{source, !inverted}; }
};

bool is_register_type(int type) { return type == 12 || type == 13; }

// The value an open control reads: enables, clears, presets and NLOAD are
// off at 1, loads and data at 0.
bool absent_level(int port) {
    switch (port) {
    case VESK_PORT_CLRN: case VESK_PORT_PRN: case VESK_PORT_ENA: case VESK_PORT_NLOAD: return true;
    default: return false;
    }
}

class CONTROL_BUILDER {
public:
    CONTROL_BUILDER(VESK_PRIMITIVE_MAPPER_STATE& flow, std::string_view name) : m_flow(flow), m_name(name) {
        m_name.append("~ ");
    }

    SIGNAL all_of(std::initializer_list<SIGNAL> ins) { return gate(29, ins, true); }
    SIGNAL any_of(std::initializer_list<SIGNAL> ins) { return gate(51, ins, false); }

    static void drive(const SIGNAL& s, CDB_SGATE_ITERM* to) {
        if (s.source) s.source->insert_fanout(to, s.inverted);
        else if (s.inverted) to->set_vcc();
        else to->set_gnd();
    }

private:
    // An AND (neutral 1) or OR (neutral 0) of the inputs, constants folded.
    SIGNAL gate(int type, std::initializer_list<SIGNAL> ins, bool neutral) {
        std::vector<SIGNAL> live;
        for (const SIGNAL& s : ins) {
            if (s.is_constant(!neutral)) return s;
            if (!s.is_constant(neutral)) live.push_back(s);
        }
        if (live.empty()) return SIGNAL::constant(neutral);
        if (live.size() == 1) return live[0];
        CDB_SGATE_NODE* g = vesk_create_gate_node(m_flow, m_name, type, static_cast<int>(live.size()));
        for (size_t k = 0; k < live.size(); ++k) drive(live[k], g->get_iterm(k));
        return SIGNAL{g->get_oterm(0), false};
    }

    VESK_PRIMITIVE_MAPPER_STATE& m_flow;
    std::string m_name;
};

// The control ports of each type that the node has no input for, and the
// node inputs they change.
bool is_extra_control(int type, int port) {
    if (type == 12)
        return port == VESK_PORT_SCLR || port == VESK_PORT_SLOAD || port == VESK_PORT_SDATA || port == VESK_PORT_ASDATA;
    if (type == 13) return port == VESK_PORT_ALOAD || port == VESK_PORT_ASDATA;
    if (type == 21) return port == VESK_PORT_CLRN || port == VESK_PORT_PRN;
    if (type == 22) return port == VESK_PORT_CLRN || port == VESK_PORT_PRN || port == VESK_PORT_NLOAD;
    return false;
}

// Ports whose value goes through the built gates rather than straight to
// the node, once the controls are in use.
bool is_gated(int type, int port) {
    if (is_extra_control(type, port)) return true;
    if (type == 12) return port == VESK_PORT_D;
    if (type == 13) return port == VESK_PORT_CLRN || port == VESK_PORT_PRN;
    return port == VESK_PORT_D || port == VESK_PORT_ENA;  // latches
}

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
        if (is_extra_control(type, p.input)) return true;
    return false;
}

void vesk_build_extra_controls(VESK_PRIMITIVE_MAPPER_STATE& flow, CDB_SGATE_COMPONENT* comp, CDB_SGATE_NODE* node,
                               int type, std::string_view name) {
    SIGNAL value[VESK_NO_INPUT_PORT + 1];
    for (int p = 0; p <= VESK_NO_INPUT_PORT; ++p) value[p] = SIGNAL::constant(absent_level(p));
    for (size_t i = 0; i < flow.m_entries.size(); ++i) {
        CDB_SGATE_COMP_PORT_ENTRY& e = *flow.m_entries[i];
        const VESK_PRIMITIVE_PORTS ports = flow.m_ports[i];
        if (ports.input != VESK_NO_INPUT_PORT && is_gated(type, ports.input) && e.input_port) {
            value[ports.input] = take(e, absent_level(ports.input));
            continue;
        }
        vesk_move_entry(flow, comp, node, type, e, ports);
    }
    CONTROL_BUILDER b(flow, name);
    auto input = [node](int index) { return node->get_iterm(static_cast<size_t>(index)); };
    if (type == 12) {
        SIGNAL load = value[VESK_PORT_SLOAD];
        SIGNAL data = b.any_of({b.all_of({load, value[VESK_PORT_SDATA]}), b.all_of({~load, value[VESK_PORT_D]})});
        CONTROL_BUILDER::drive(b.all_of({~value[VESK_PORT_SCLR], data}), input(CDB_DFF_D));
        return;
    }
    if (type == 13) {
        SIGNAL aload = value[VESK_PORT_ALOAD], adata = value[VESK_PORT_ASDATA];
        SIGNAL clrn = b.all_of({value[VESK_PORT_CLRN], ~b.all_of({aload, ~adata})});
        SIGNAL set_n = b.all_of({value[VESK_PORT_PRN], ~b.all_of({aload, adata})});
        // An input that stays inactive is left open, as on a plain register.
        if (!clrn.is_constant(true)) CONTROL_BUILDER::drive(clrn, input(CDB_DFF_CLRN));
        if (!set_n.is_constant(true)) CONTROL_BUILDER::drive(set_n, input(CDB_DFF_PRN));
        return;
    }
    SIGNAL clrn = value[VESK_PORT_CLRN], prn = value[VESK_PORT_PRN];
    SIGNAL load = b.any_of({value[VESK_PORT_ENA], ~value[VESK_PORT_NLOAD]});
    SIGNAL q{node->get_oterm(0), false};
    SIGNAL data = b.any_of({b.all_of({load, value[VESK_PORT_D]}), b.all_of({~load, q})});
    CONTROL_BUILDER::drive(b.any_of({load, ~clrn, ~prn}), input(CDB_LATCH_ENA));
    CONTROL_BUILDER::drive(b.all_of({clrn, b.any_of({~prn, data})}), input(CDB_LATCH_D));
}
