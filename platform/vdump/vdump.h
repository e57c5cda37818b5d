// Verilog dump of gate netlists: one structural/behavioural Verilog module
// per hierarchy that yosys and iverilog read, so an elaborated netlist can be
// checked against its source. A comment line before the module gives the
// number of node inputs left open (unconnected).
//
// Ports are the hierarchy's I/O pins in pin-number order; pins whose
// instance names are members of a bus group form one vector port with the
// group's range, other pins are scalar ports named by their leaf name
// (escaped where it is no plain identifier). Every node kind of the
// generic netlist is written with the semantics the HDL elaborator gives it
// (platform/hdl/hdl_elaborate.h); device (WYSIWYG) cells are refused.
// Components become instances of the module named by their source
// component (else their string name up to the first ':').
#pragma once

#include <ostream>
#include <string>

class CDB_SGATE_HIERARCHY;
class CDB_SGATE_NETLIST;

// Writes the module; false with *error for a node kind it cannot write.
bool vdump_write_sgate_verilog(const CDB_SGATE_HIERARCHY& hierarchy, const std::string& module_name,
                               std::ostream& out, std::string* error);
// The same into a file, written whole or not at all (the previous file stays
// when anything fails).
bool vdump_write_sgate_verilog_file(const CDB_SGATE_HIERARCHY& hierarchy, const std::string& module_name,
                                    const std::string& path, std::string* error);

// Debug dump under a tag: writes "<directory>/<module>_<tag>.v" where the
// directory is the configuration value "vdump_directory" (default the
// current directory; made with its parents when missing) and the module is
// the hierarchy's root instance's unit name (else "top"). The fourth
// argument (formal-verification form) is kept for callers; both forms write
// the same text here. Failures post a warning.
void vdump_sgate_netlist(CDB_SGATE_HIERARCHY* hierarchy, CDB_SGATE_NETLIST* netlist, const std::string& tag,
                         bool fv_form = true);
