// Synthesis utility library: debug dumps of a gate netlist, a node listing
// and a Verilog netlist for waveform and netlist viewers.
#pragma once

#include <cstdio>
#include <string>

class CDB_SGATE_NETLIST;
class CDB_SGATE_HIERARCHY;

// Node listing: the title line, then one line per node in node order: its
// debug name ("<type> <path>#<n>"), then " <-" and one entry per input
// (the driving node's debug name with its output index, "VCC", "GND" or
// "open"; "!" before an inverted input). The last argument is kept for
// callers.
void sutil_print_nodes(const CDB_SGATE_NETLIST* netlist, const char* title, FILE* file, bool unused);

// The hierarchy's gate netlist as a Verilog netlist module named after the
// partition, written through the project's one gate-netlist Verilog writer.
// False with *error when a node kind cannot be written or the file cannot
// be; the previous file then stays.
bool sutil_dump_debussy_netlist(const std::string& file, const CDB_SGATE_HIERARCHY& hierarchy,
                                const std::string& partition, std::string* error);
