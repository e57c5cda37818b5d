/*
 * Answers questions about yosys cell types from constant data. The row table is turned into a hash
 * map on the first lookup; a caller gets a pointer to the row or null, and can hand that row back
 * with a cell to learn whether its operands are signed, since the row says if B counts. The
 * register test keeps its own list of names and prefixes, so a type such as $sdff is a register
 * there and yet has no row here. A new flip-flop type therefore has to be considered in both
 * places.
 */
#include "hdl/hdl_yosys_cells.h"

#include "hdl/hdl_yosys_json.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr CDB_COMB_TYPE AND = CDB_COMB_AND, OR = CDB_COMB_OR, XOR = CDB_COMB_XOR, NOT = CDB_COMB_NOT;
// A filler for rows without an operator. It equals a real operator, so op cannot tell whether a
// row has one: look at the family first. AND fills the gate column in the same way.
constexpr CDB_OPER_TYPE NO_OP = CDB_OPER_ADDITION;

// Less-than is the one ordering operator, and the other three comes from it by swap and invert: A
// <= B is not (B < A), so for A = B = 3 the swapped test 3 < 3 gives 0 and the inversion 1. In the
// same way $logic_not is an inverted OR over A, and $neg is a subtraction with A as the
// subtrahend.
const HDL_YOSYS_CELL kCells[] = {
    {"$not", HDL_CELL_BITWISE, NOT, NO_OP, {.unary = true}, "Not"},
    {"$pos", HDL_CELL_BITWISE, AND, NO_OP, {.unary = true}, "Buf"},
    {"$and", HDL_CELL_BITWISE, AND, NO_OP, {}, "And"},
    {"$or", HDL_CELL_BITWISE, OR, NO_OP, {}, "Or"},
    {"$xor", HDL_CELL_BITWISE, XOR, NO_OP, {}, "Xor"},
    {"$xnor", HDL_CELL_BITWISE, XOR, NO_OP, {.invert = true}, "Xor"},

    {"$reduce_and", HDL_CELL_REDUCE, AND, NO_OP, {.unary = true}, "WideAnd"},
    {"$reduce_or", HDL_CELL_REDUCE, OR, NO_OP, {.unary = true}, "WideOr"},
    {"$reduce_bool", HDL_CELL_REDUCE, OR, NO_OP, {.unary = true}, "WideOr"},
    {"$reduce_xor", HDL_CELL_REDUCE, XOR, NO_OP, {.unary = true}, "WideXor"},
    {"$reduce_xnor", HDL_CELL_REDUCE, XOR, NO_OP, {.unary = true, .invert = true}, "WideXor"},
    {"$logic_not", HDL_CELL_REDUCE, OR, NO_OP, {.unary = true, .invert = true}, "LogicalNot"},
    {"$logic_and", HDL_CELL_LOGIC, AND, NO_OP, {}, "LogicalAnd"},
    {"$logic_or", HDL_CELL_LOGIC, OR, NO_OP, {}, "LogicalOr"},

    {"$eq", HDL_CELL_COMPARE, AND, CDB_OPER_EQUAL, {}, "Equal"},
    {"$ne", HDL_CELL_COMPARE, AND, CDB_OPER_EQUAL, {.invert = true}, "Equal"},
    {"$eqx", HDL_CELL_COMPARE, AND, CDB_OPER_EQUAL, {}, "Equal"},
    {"$nex", HDL_CELL_COMPARE, AND, CDB_OPER_EQUAL, {.invert = true}, "Equal"},
    {"$lt", HDL_CELL_COMPARE, AND, CDB_OPER_LESS_THAN, {}, "LessThan"},
    {"$le", HDL_CELL_COMPARE, AND, CDB_OPER_LESS_THAN, {.invert = true, .swap = true}, "LessThan"},
    {"$gt", HDL_CELL_COMPARE, AND, CDB_OPER_LESS_THAN, {.swap = true}, "LessThan"},
    {"$ge", HDL_CELL_COMPARE, AND, CDB_OPER_LESS_THAN, {.invert = true}, "LessThan"},

    {"$add", HDL_CELL_ARITH, AND, CDB_OPER_ADDITION, {}, "Add"},
    {"$sub", HDL_CELL_ARITH, AND, CDB_OPER_ADDSUB, {.subtract = true}, "Sub"},
    {"$neg", HDL_CELL_ARITH, AND, CDB_OPER_ADDSUB, {.unary = true, .subtract = true, .negate = true}, "Sub"},
    {"$mul", HDL_CELL_ARITH, AND, CDB_OPER_MULTIPLY, {}, "Mult"},
    {"$div", HDL_CELL_ARITH, AND, CDB_OPER_DIV, {.whole_operands = true}, "Div"},
    {"$mod", HDL_CELL_ARITH, AND, CDB_OPER_MOD, {.whole_operands = true}, "Mod"},
    {"$pow", HDL_CELL_POWER, AND, CDB_OPER_MULTIPLY, {}, "Pow"},

    {"$shl", HDL_CELL_SHIFT, AND, CDB_OPER_LEFT_SHIFT, {}, "ShiftLeft"},
    {"$sshl", HDL_CELL_SHIFT, AND, CDB_OPER_LEFT_SHIFT, {}, "ShiftLeft"},
    {"$shr", HDL_CELL_SHIFT, AND, CDB_OPER_RIGHT_SHIFT, {}, "ShiftRight"},
    {"$sshr", HDL_CELL_SHIFT, AND, CDB_OPER_RIGHT_SHIFT, {.arithmetic = true}, "ShiftRight"},
    {"$shift", HDL_CELL_SHIFT, AND, CDB_OPER_RIGHT_SHIFT, {.signed_amount = true}, "ShiftRight"},
    {"$shiftx", HDL_CELL_SHIFT, AND, CDB_OPER_RIGHT_SHIFT, {.signed_amount = true, .undefined_outside = true},
     "ShiftRight"},

    {"$mux", HDL_CELL_MUX, AND, NO_OP, {}, "Mux"},
    {"$pmux", HDL_CELL_PMUX, AND, NO_OP, {}, "Select"},

    {"$dff", HDL_CELL_FLIP_FLOP, AND, NO_OP, {}, "Reg"},
    {"$dffe", HDL_CELL_FLIP_FLOP, AND, NO_OP, {.enable = true}, "Reg"},
    {"$adff", HDL_CELL_FLIP_FLOP, AND, NO_OP, {.async_reset = true}, "Reg"},
    {"$adffe", HDL_CELL_FLIP_FLOP, AND, NO_OP, {.enable = true, .async_reset = true}, "Reg"},
    {"$dffsr", HDL_CELL_FLIP_FLOP, AND, NO_OP, {.set_reset = true}, "Reg"},
    {"$dffsre", HDL_CELL_FLIP_FLOP, AND, NO_OP, {.enable = true, .set_reset = true}, "Reg"},
    {"$aldff", HDL_CELL_FLIP_FLOP, AND, NO_OP, {.async_load = true}, "Reg"},
    {"$aldffe", HDL_CELL_FLIP_FLOP, AND, NO_OP, {.enable = true, .async_load = true}, "Reg"},
    {"$dlatch", HDL_CELL_LATCH, AND, NO_OP, {}, "Latch"},
    {"$adlatch", HDL_CELL_LATCH, AND, NO_OP, {.async_reset = true}, "Latch"},

    {"$tribuf", HDL_CELL_TRIBUF, AND, NO_OP, {}, "Tri"},
    {"$mem_v2", HDL_CELL_MEMORY, AND, NO_OP, {}, ""},

    {"$scopeinfo", HDL_CELL_SCOPE, AND, NO_OP, {}, ""},
    {"$assert", HDL_CELL_CHECK, AND, NO_OP, {}, ""},
    {"$assume", HDL_CELL_CHECK, AND, NO_OP, {}, ""},
    {"$cover", HDL_CELL_CHECK, AND, NO_OP, {}, ""},
    {"$specify2", HDL_CELL_CHECK, AND, NO_OP, {}, ""},
    {"$specify3", HDL_CELL_CHECK, AND, NO_OP, {}, ""},
    {"$specrule", HDL_CELL_CHECK, AND, NO_OP, {}, ""},
};

}  // namespace

const HDL_YOSYS_CELL* hdl_yosys_cell(std::string_view type) {
    // Built once, on the first call, and never freed, so lookups still work while other static
    // objects are being destroyed.
    static const auto* by_type = [] {
        auto* m = new std::unordered_map<std::string_view, const HDL_YOSYS_CELL*>;
        // Keys view the string literals of the table and values point at its rows. Both live as
        // long as the program, so a caller may keep the pointer. Of two rows with the same type,
        // emplace would keep the first.
        for (const HDL_YOSYS_CELL& c : kCells) m->emplace(c.type, &c);
        return m;
    }();
    auto it = by_type->find(type);
    return it == by_type->end() ? nullptr : it->second;
}

bool hdl_yosys_operands_signed(const HDL_YOSYS_VALUE& cell, const HDL_YOSYS_CELL& row) {
    // One unsigned operand makes a binary cell unsigned, as in Verilog: A_SIGNED = 1 with B_SIGNED
    // = 0 gives false. For a unary cell B_SIGNED is not read at all.
    bool a = hdl_yosys_param_int(cell, "A_SIGNED") != 0;
    return row.form.unary ? a : a && hdl_yosys_param_int(cell, "B_SIGNED") != 0;
}

bool hdl_yosys_is_register_type(std::string_view type) {
    static const std::unordered_set<std::string_view> types = {
        "$dff",   "$dffe",   "$adff",  "$adffe", "$sdff",   "$sdffe", "$sdffce",
        "$dffsr", "$dffsre", "$aldff", "$aldffe", "$ff",     "$_DFF_P_", "$_DFF_N_"};
    // The prefixes take in the gate-level variants that spell edge and reset polarities in their
    // names, such as $_DFF_PN0_ or $_SDFF_PP0_, without listing each one.
    return types.count(type) != 0 || type.starts_with("$_DFF") || type.starts_with("$_SDFF");
}
