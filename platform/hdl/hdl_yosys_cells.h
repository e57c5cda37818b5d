// What each yosys cell type computes: one table, one row per type, read by
// both emitters of the front end (the gate-netlist builder and the
// design-model loader). Each emitter builds its own nodes from a row; the
// row says which operation, how the operands are signed and extended,
// whether they are swapped or the result inverted, and which ports a
// register has.
//
//   family     computes                                         operands
//   BITWISE    Y[k] = A[k] gate B[k] (A alone when unary;       extended to Y's width, signed when
//              a unary AND passes A on)                         A_SIGNED (and B_SIGNED when binary)
//   REDUCE     Y[0] = gate over all bits of A                   -
//   LOGIC      Y[0] = (OR of A) gate (OR of B)                  -
//   COMPARE    Y[0] = A op B                                    extended to the wider one, signed when
//                                                               both are
//   ARITH      Y = A op B (negate: Y = 0 - A)                   as COMPARE (A_SIGNED alone when unary)
//   POWER      Y = A ** B (B < 0 when B_SIGNED: 1 for A = 1,   A extended with A_SIGNED
//              +-1 for A = -1, else 0)
//   SHIFT      Y = A shifted by the amount B (by -B the other   A extended with A_SIGNED (never for
//              way when signed_amount and B_SIGNED, B < 0)      $shiftx)
//   MUX        Y = S ? B : A
//   PMUX       Y = the B slice of the first set bit of S, else A
//              (both: an undefined input bit is a free choice, see hdl_mux_bit_cases)
//   FLIP_FLOP  Q <= D at the CLK edge; EN, ARST (to ARST_VALUE), SET/CLR per bit, ALOAD (to AD), each with
//              its *_POLARITY
//   LATCH      Q = D while EN; ARST (to ARST_VALUE)
//   TRIBUF     Y = EN ? A : z
//   MEMORY     $mem_v2 with its ports
//   SCOPE      no logic ($scopeinfo)
//   CHECK      no logic (verification and timing cells)
// Rows of REDUCE, LOGIC, COMPARE drive Y[0]; the other bits of Y are 0.
// invert: the result is inverted (xnor, ne, le, ge, logic_not); swap: A and
// B change places (gt, le).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sgate/sgate.h"

class HDL_YOSYS_VALUE;

enum HDL_CELL_FAMILY {
    HDL_CELL_BITWISE,
    HDL_CELL_REDUCE,
    HDL_CELL_LOGIC,
    HDL_CELL_COMPARE,
    HDL_CELL_ARITH,
    HDL_CELL_SHIFT,
    HDL_CELL_POWER,
    HDL_CELL_MUX,
    HDL_CELL_PMUX,
    HDL_CELL_FLIP_FLOP,
    HDL_CELL_LATCH,
    HDL_CELL_TRIBUF,
    HDL_CELL_MEMORY,
    HDL_CELL_SCOPE,
    HDL_CELL_CHECK,
};

struct HDL_CELL_FORM {
    bool unary = false;          // A alone
    bool invert = false;         // the result inverted
    bool swap = false;           // A and B change places
    bool subtract = false;       // an ADDSUB operator that subtracts
    bool negate = false;         // Y = 0 - A: A becomes the subtrahend
    bool arithmetic = false;     // a right shift that fills with A's sign when A is signed
    bool signed_amount = false;  // a shift whose amount is negative for the other way when B is signed
    bool undefined_outside = false;  // a shift reading bits outside A as undefined (A never sign-extended)
    bool whole_operands = false;     // the result's low bits depend on the operands' high bits too
    bool enable = false;         // EN
    bool async_reset = false;    // ARST to ARST_VALUE
    bool set_reset = false;      // SET and CLR per bit
    bool async_load = false;     // ALOAD of AD
};

struct HDL_YOSYS_CELL {
    const char* type;
    HDL_CELL_FAMILY family;
    CDB_COMB_TYPE gate;  // BITWISE, REDUCE, LOGIC (NOT for "$not")
    CDB_OPER_TYPE op;    // COMPARE, ARITH, SHIFT
    HDL_CELL_FORM form;
    const char* node_kind;  // stem of gate-netlist node names ("And", "WideOr", "Reg")
};

// The row of a cell type, null for a type the table does not know.
const HDL_YOSYS_CELL* hdl_yosys_cell(std::string_view type);

// Whether a cell's operands are signed: A_SIGNED for a unary cell, A_SIGNED
// and B_SIGNED for a binary one.
bool hdl_yosys_operands_signed(const HDL_YOSYS_VALUE& cell, const HDL_YOSYS_CELL& row);

// Whether a cell of this type drives a register (flip-flops of every kind
// yosys knows, word-level or gate-level; latches are not registers here).
bool hdl_yosys_is_register_type(std::string_view type);

// The cases one output bit of a $mux or $pmux (a $mux is a $pmux of one
// case: S ? B : A) still needs once its undefined (x) inputs are read as
// "any value", the reading synthesis tools take: a case whose data bit or
// select bit is x is dropped (when it is selected the bit may be anything,
// so what the other cases give will do), and a default (A) that is x takes
// the value of the last case left, which then needs no select of its own.
// Fills `cases` with the indices of the cases kept, first (the one that
// wins) first, and returns the index of the case that stands as the
// default, or -1 when A does (also when every input of the bit is x).
// `case_undefined(i)`: whether case i's data bit or select bit is x.
template <class CASE_UNDEFINED>
int hdl_mux_bit_cases(bool default_undefined, int n, CASE_UNDEFINED case_undefined, std::vector<int>& cases) {
    cases.clear();
    for (int i = 0; i < n; ++i)
        if (!case_undefined(i)) cases.push_back(i);
    if (!default_undefined || cases.empty()) return -1;
    int last = cases.back();
    cases.pop_back();
    return last;
}

// A gate whose result is inverted, as both netlists write it: with
// inverted inputs instead of an inverted output. An XOR inverts its first
// input; an OR becomes an AND of inverted inputs, and an AND an OR of them.
struct HDL_INVERTED_GATE {
    CDB_COMB_TYPE gate;
    bool invert_first;
    bool invert_all;
};
inline HDL_INVERTED_GATE hdl_inverted_gate(CDB_COMB_TYPE t) {
    if (t == CDB_COMB_XOR) return {t, true, false};
    return {t == CDB_COMB_OR ? CDB_COMB_AND : CDB_COMB_OR, false, true};
}
