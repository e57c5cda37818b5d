// Writing a design-model database as structural Verilog that yosys and
// iverilog read: one Verilog module per user module, primitive cells as
// continuous assignments and always blocks with the cells' meaning, user
// instances as module instances. Every name is written as an escaped
// identifier, so any design-model name is safe.
#pragma once

#include <ostream>
#include <string>

#include "ddm/ddm.h"

// False with *error when the design holds something the writer cannot
// express (a bidirectional port, a net with two drivers, an unknown cell).
// Nets are written with made-up names; with keep_net_names, a net whose own
// name meets no port, instance or other net keeps it, and a flip-flop's
// output net so named is the flip-flop's reg, so a design read back from
// the text knows its signals and registers by the model's names.
bool ddm_write_verilog(const DDM_DB& db, std::ostream& os, std::string* error, bool keep_net_names = false);
bool ddm_write_verilog_file(const DDM_DB& db, const std::string& path, std::string* error);
