// The check, before the HDL parser reads the Verilog sources, for includes
// and macros that would never end (hdl/hdl_source_loops.h).
#pragma once

#include <vector>

class BASEX_SRC_FILE;

// Posts an error at each include or macro use of the Verilog and
// SystemVerilog files that would never end; true when there is none.
bool vesk_check_source_loops(const std::vector<BASEX_SRC_FILE*>& files);
