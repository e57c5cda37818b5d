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
bool ddm_write_verilog(const DDM_DB& db, std::ostream& os, std::string* error);
bool ddm_write_verilog_file(const DDM_DB& db, const std::string& path, std::string* error);
