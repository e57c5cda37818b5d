// State registers of a module of yosys' JSON netlist, found the way yosys'
// fsm_detect pass finds them, in one linear pass over the module (the pass
// itself costs the yosys run more than the rest of the elaboration script
// on a large design).
//
// A wire is a state register when its user gave it an "fsm_encoding"
// attribute (a one-bit wire keeps none: the pass removes it there), or,
// without one, when all of these hold:
//  - it is at least two bits wide, carries no power-up value and shares no
//    bit with a port;
//  - a $dff or $adff drives exactly its bits, and the D input of that flip-flop
//    is a tree of $mux/$pmux cells whose leaves are constants or the wire
//    itself (no port bit on the way, no loop through a multiplexer);
//  - outside that tree, the wire only feeds $logic_not, or cells with ports
//    A, B and Y alone that compare it whole with a constant;
//  - the circuit does not reset itself: with every comparison of the wire
//    alone assumed false ($eq, $logic_not, $reduce_and) or true ($ne,
//    $reduce_or, $reduce_bool), the D input does not come out a constant.
//    The evaluation knows the bitwise, reduction, logic, equality and
//    multiplexer cells (with x for unknown bits); a value that only other
//    cells would make constant counts as not constant.
#pragma once

#include <string_view>
#include <unordered_set>

class HDL_YOSYS_VALUE;

// Names (netnames keys) of the module's state registers.
std::unordered_set<std::string_view> hdl_yosys_state_registers(const HDL_YOSYS_VALUE& module);
