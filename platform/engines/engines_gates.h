// Bit-level logic built into a gate netlist: a signal is an output term
// (possibly read inverted) or a constant, and every gate folds constants
// and equal operands as it is made, so expansion leaves no trivial logic.
#pragma once

#include <string>
#include <vector>

#include "sgate/sgate.h"

namespace engines {

struct SIG {
    CDB_SGATE_OTERM* term = nullptr;  // null: the constant value
    bool inv = false;
    bool value = false;
    static SIG constant(bool v) { return SIG{nullptr, false, v}; }
    bool is_const() const { return term == nullptr; }
    bool is(bool v) const { return is_const() && value == v; }
    SIG operator~() const { return is_const() ? constant(!value) : SIG{term, !inv, false}; }
    bool operator==(const SIG& o) const {
        return term == o.term && (term ? inv == o.inv : value == o.value);
    }
};
using BITS = std::vector<SIG>;

// What an input term reads: its source (with its inversion) or its tie;
// an unconnected term reads 0.
SIG read(const CDB_SGATE_ITERM* t);
// Connects an input term to a signal (its own inversion replaced).
void connect(CDB_SGATE_ITERM* t, const SIG& s);
// Moves every fanout of from onto the signal, keeping each fanout's inversion.
void replace_fanouts(CDB_SGATE_OTERM* from, const SIG& s);

class BUILDER {
public:
    BUILDER(CDB_SGATE_NETLIST& netlist, std::string stem) : m_nl(netlist), m_stem(std::move(stem)) {}
    SIG AND(const SIG& a, const SIG& b);
    SIG OR(const SIG& a, const SIG& b) { return ~AND(~a, ~b); }
    SIG XOR(const SIG& a, const SIG& b);
    SIG XNOR(const SIG& a, const SIG& b) { return ~XOR(a, b); }
    SIG MUX(const SIG& sel, const SIG& when0, const SIG& when1);
    SIG AND_ALL(const BITS& bits);
    size_t made() const { return m_made; }

private:
    SIG gate(CDB_COMB_TYPE t, const SIG& a, const SIG& b);
    CDB_SGATE_NETLIST& m_nl;
    std::string m_stem;
    size_t m_made = 0;
};

}  // namespace engines
