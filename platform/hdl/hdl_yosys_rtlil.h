// Reading yosys' RTLIL text (the output of its write_rtlil) into the
// document the JSON reader (hdl_yosys_json.h) makes of yosys' write_json
// output for the same design, so that every reader of the document runs
// unchanged: the same members and values, the bits of each module numbered
// as write_json numbers them (ports, then cells, then netnames, through the
// module's connections), the same port directions of known cells. yosys
// writes RTLIL in about half the time and half the bytes.
//
// One thing RTLIL does not keep: a constant whose bits are all x or z is
// written as all x. The text is read as all x; a design whose sources may
// hold a z constant is elaborated to JSON instead (hdl_elaborate.cpp).
#pragma once

#include <string>
#include <string_view>

#include "hdl/hdl_yosys_json.h"

// Fills *doc (cleared first) from RTLIL text; with public_wires the netnames
// of made-up wires and the hide_name of cells are left out, as
// HDL_YOSYS_DOC::parse leaves them out. False with the reason in *error (and
// an empty document) for text this reader does not know.
bool hdl_yosys_read_rtlil(std::string_view text, HDL_YOSYS_DOC* doc, bool public_wires, std::string* error);

// Whether Verilog text may hold a constant with a z bit (a based literal
// with z or ? digits, '0'/'1' aside) or pulls in other text (`include).
bool hdl_verilog_may_hold_z(std::string_view text);
