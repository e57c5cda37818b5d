// The controls of register and latch primitives that the plain node lacks
// (the synchronous clear and load of REG_DCES, the asynchronous load of
// REG_DCEA, the clear, preset and load of LATCH_DC / LATCH_DCL), built as
// gates in front of the node's own inputs, once for either netlist: the
// gate netlist's mapper and the design model's give a NETLIST that makes
// AND and OR gates and drives a node input.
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
#pragma once

#include <initializer_list>
#include <vector>

#include "map/vesk_primitive_mapper_internal.h"

// A value in a netlist: a source (maybe read inverted) or a constant.
template <class SOURCE>
struct VESK_CONTROL_SIGNAL {
    SOURCE* source = nullptr;
    bool inverted = false;  // with a source: read inverted; without: the constant
    static VESK_CONTROL_SIGNAL constant(bool v) { return VESK_CONTROL_SIGNAL{nullptr, v}; }
    bool is_constant(bool v) const { return !source && inverted == v; }
    VESK_CONTROL_SIGNAL operator~() const { return VESK_CONTROL_SIGNAL{source, !inverted}; }
};

// The value an open control reads: enables, clears, presets and NLOAD are
// off at 1, loads and data at 0.
inline bool vesk_control_absent_level(int port) {
    switch (port) {
    case VESK_PORT_CLRN: case VESK_PORT_PRN: case VESK_PORT_ENA: case VESK_PORT_NLOAD: return true;
    default: return false;
    }
}

// The control ports of each type that the node has no input for.
inline bool vesk_is_extra_control(int type, int port) {
    if (type == 12)
        return port == VESK_PORT_SCLR || port == VESK_PORT_SLOAD || port == VESK_PORT_SDATA || port == VESK_PORT_ASDATA;
    if (type == 13) return port == VESK_PORT_ALOAD || port == VESK_PORT_ASDATA;
    if (type == 21) return port == VESK_PORT_CLRN || port == VESK_PORT_PRN;
    if (type == 22) return port == VESK_PORT_CLRN || port == VESK_PORT_PRN || port == VESK_PORT_NLOAD;
    return false;
}

// Ports whose value goes through the built gates rather than straight to
// the node, once the controls are in use.
inline bool vesk_is_gated_control(int type, int port) {
    if (vesk_is_extra_control(type, port)) return true;
    if (type == 12) return port == VESK_PORT_D;
    if (type == 13) return port == VESK_PORT_CLRN || port == VESK_PORT_PRN;
    return port == VESK_PORT_D || port == VESK_PORT_ENA;  // latches
}

// The node inputs the gates drive; a register's clear and preset are
// active low here, as the primitives' are.
enum class VESK_CONTROL_INPUT { REG_D, REG_CLRN, REG_PRN, LATCH_ENA, LATCH_D };

// The gates of a node of `type` (12, 13, 21 or 22) from the values of the
// gated ports (value[port], the absent level for a port not given) and the
// node's output q (read by latches). NETLIST gives:
//   SOURCE* gate(bool is_and, const std::vector<SIGNAL>& inputs)
//   void drive(const SIGNAL&, VESK_CONTROL_INPUT)
template <class NETLIST, class SOURCE>
void vesk_build_control_gates(NETLIST& net, int type, const VESK_CONTROL_SIGNAL<SOURCE>* value,
                              VESK_CONTROL_SIGNAL<SOURCE> q) {
    using SIGNAL = VESK_CONTROL_SIGNAL<SOURCE>;
    // An AND (neutral 1) or OR (neutral 0) of the inputs, constants folded.
    auto gate = [&net](bool is_and, std::initializer_list<SIGNAL> ins) {
        const bool neutral = is_and;
        std::vector<SIGNAL> live;
        for (const SIGNAL& s : ins) {
            if (s.is_constant(!neutral)) return s;
            if (!s.is_constant(neutral)) live.push_back(s);
        }
        if (live.empty()) return SIGNAL::constant(neutral);
        if (live.size() == 1) return live[0];
        return SIGNAL{net.gate(is_and, live), false};
    };
    auto all_of = [&gate](std::initializer_list<SIGNAL> ins) { return gate(true, ins); };
    auto any_of = [&gate](std::initializer_list<SIGNAL> ins) { return gate(false, ins); };
    if (type == 12) {
        SIGNAL load = value[VESK_PORT_SLOAD];
        SIGNAL data = any_of({all_of({load, value[VESK_PORT_SDATA]}), all_of({~load, value[VESK_PORT_D]})});
        net.drive(all_of({~value[VESK_PORT_SCLR], data}), VESK_CONTROL_INPUT::REG_D);
        return;
    }
    if (type == 13) {
        SIGNAL aload = value[VESK_PORT_ALOAD], adata = value[VESK_PORT_ASDATA];
        SIGNAL clrn = all_of({value[VESK_PORT_CLRN], ~all_of({aload, ~adata})});
        SIGNAL set_n = all_of({value[VESK_PORT_PRN], ~all_of({aload, adata})});
        // An input that stays inactive is left open, as on a plain register.
        if (!clrn.is_constant(true)) net.drive(clrn, VESK_CONTROL_INPUT::REG_CLRN);
        if (!set_n.is_constant(true)) net.drive(set_n, VESK_CONTROL_INPUT::REG_PRN);
        return;
    }
    SIGNAL clrn = value[VESK_PORT_CLRN], prn = value[VESK_PORT_PRN];
    SIGNAL load = any_of({value[VESK_PORT_ENA], ~value[VESK_PORT_NLOAD]});
    SIGNAL data = any_of({all_of({load, value[VESK_PORT_D]}), all_of({~load, q})});
    net.drive(any_of({load, ~clrn, ~prn}), VESK_CONTROL_INPUT::LATCH_ENA);
    net.drive(all_of({clrn, any_of({~prn, data})}), VESK_CONTROL_INPUT::LATCH_D);
}
