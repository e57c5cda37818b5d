#pragma once

#include <string>
#include <vector>

#include "hdl/hdl_yosys_cells.h"

// Cells neither netlist has one node for, written once for both the gate
// netlist and the design model in terms of the operators and multiplexers
// both have. A builder B gives, for the cell being built:
//   B::SIG                         a bit of a signal;
//   std::vector<SIG> bus(role, n)  n new bits, named for the role;
//   SIG low()                      the constant 0;
//   void oper(role, op, a, b, out) an unsigned operator (an ADDSUB subtracts);
//   void mux(role, a, b, s, out)   out = s ? b : a;
// where the role "" is the cell's own node and every other role names a
// node or bits made for the cell.

// A shift by a signed amount: Y = B < 0 ? A << -B : A >> B, one multiplexer
// per bit of Y on B's sign. A is at its working width already (sign- or
// zero-extended to Y's width at least).
template <class B>
void hdl_lower_signed_shift(B& b, const std::vector<typename B::SIG>& a, const std::vector<typename B::SIG>& amount,
                            const std::vector<typename B::SIG>& y) {
    using SIG = typename B::SIG;
    std::vector<SIG> right = b.bus("~right", a.size()), left = b.bus("~left", a.size()),
                     minus_amount = b.bus("~neg", amount.size());
    b.oper("", CDB_OPER_RIGHT_SHIFT, a, amount, right);
    b.oper("~neg", CDB_OPER_ADDSUB, std::vector<SIG>(amount.size(), b.low()), amount, minus_amount);
    b.oper("~left", CDB_OPER_LEFT_SHIFT, a, minus_amount, left);
    for (size_t k = 0; k < y.size(); ++k) b.mux("~sel~" + std::to_string(k), right[k], left[k], amount.back(), y[k]);
}
