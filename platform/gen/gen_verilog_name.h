// Names in written Verilog: the one escaper every netlist writer uses.
#pragma once

#include <string>

// A name as a Verilog identifier: unchanged when it is a plain identifier
// and no keyword, else escaped ("\name ", white space turned into '_').
std::string gen_verilog_identifier(const std::string& name);
