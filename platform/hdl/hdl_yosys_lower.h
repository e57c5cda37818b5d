#pragma once

#include <string>
#include <vector>

#include "hdl/hdl_yosys_cells.h"

// Cells neither netlist has one node for, written once for both the gate
// netlist and the design model in terms of the operators and multiplexers
// both have. A builder B gives, for the cell being built:
//   B::SIG                          a bit of a signal;
//   std::vector<SIG> bus(role, n)   n new bits, named for the role;
//   SIG low(), SIG high()           the constants 0 and 1;
//   void oper(role, op, a, b, out)  an unsigned operator (an ADDSUB subtracts);
//   void mux(role, a, b, s, out)    out = s ? b : a;
//   void comb(role, type, ins, out) a gate of the inputs;
//   void buffer(role, in, out)      out = in;
// where the role "" is the cell's own node and every other role names a
// node or bits made for the cell; a role given again names a further node.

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

// A ** B by squaring, all in Y's width (a product's low bits need only the
// factors' low bits): Y = the product of A^(2^i) over the set bits i of B.
// A negative B gives 1 for A = 1, for A = -1 1 or -1 by B's parity, else 0
// (undefined for A = 0).
template <class B>
void hdl_lower_power(B& b, const std::vector<typename B::SIG>& a, const std::vector<typename B::SIG>& exponent,
                     const std::vector<typename B::SIG>& y, bool a_signed, bool exponent_signed) {
    using SIG = typename B::SIG;
    const size_t w = y.size();
    std::vector<SIG> one(w, b.low());
    if (w > 0) one[0] = b.high();
    std::vector<SIG> square = a, acc = one;
    square.resize(w, a_signed && !a.empty() ? a.back() : b.low());
    const bool negative = exponent_signed && !exponent.empty();
    const size_t magnitude_bits = negative ? exponent.size() - 1 : exponent.size();
    for (size_t i = 0; i < magnitude_bits; ++i) {
        const std::string step = "~" + std::to_string(i);
        if (i > 0) {
            std::vector<SIG> next = b.bus(step + "~sq", w);
            b.oper(step + "~sq", CDB_OPER_MULTIPLY, square, square, next);
            square = next;
        }
        std::vector<SIG> factor = b.bus(step + "~f", w), product = b.bus(step, w);
        for (size_t k = 0; k < w; ++k) b.mux(step + "~f", one[k], square[k], exponent[i], factor[k]);
        b.oper(step, CDB_OPER_MULTIPLY, acc, factor, product);
        acc = product;
    }
    if (!negative) {
        for (size_t k = 0; k < w; ++k) b.buffer("~y", acc[k], y[k]);
        return;
    }
    SIG is_one = b.low(), is_minus_one = b.low();
    if (!(a_signed && a.size() == 1)) {
        is_one = b.bus("~one", 1)[0];
        std::vector<SIG> constant_one(a.size(), b.low());
        if (!a.empty()) constant_one[0] = b.high();
        b.oper("~one", CDB_OPER_EQUAL, a, constant_one, {is_one});
    }
    if (a_signed) {
        is_minus_one = b.bus("~m1", 1)[0];
        b.comb("~m1", CDB_COMB_AND, a, is_minus_one);
    }
    SIG unit = b.bus("~unit", 1)[0], odd = b.bus("~odd", 1)[0];
    b.comb("~unit", CDB_COMB_OR, {is_one, is_minus_one}, unit);
    b.comb("~odd", CDB_COMB_AND, {is_minus_one, exponent[0]}, odd);
    for (size_t k = 0; k < w; ++k) b.mux("~neg", acc[k], k == 0 ? unit : odd, exponent.back(), y[k]);
}
