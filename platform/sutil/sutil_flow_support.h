// Synthesis utility library: what the synthesis flow asks around its phases:
// memory figures at phase boundaries, the folder of its debug dumps and the
// dumps of the netlist constraints before and after a partition's synthesis.
#pragma once

#include <string>

class CMP_FACADE;

// The process's memory figures under a label ("before mls (Top)"), as the
// debug line "Memory usage <label>: <current> MB virtual, <peak> MB peak"
// of tag "SUTIL" at level 1. Whether it was shown.
bool sutil_print_memory_message(const std::string& label);

// Folder of the synthesis debug dumps: the configuration value
// "synth_dump_path", the current directory when unset.
std::string sutil_get_synth_dump_path();

// The switch "sutil_dump_constraints" (default off): the flow dumps the
// netlist constraints around each partition's synthesis.
bool sutil_is_dump_constraints_ini_on();
// Writes every constraint of the process-wide netlist constraints database
// to "<dump path>/<name>.constraints" (characters that cannot be in a file
// name, and a leading dot, become '_', so the name never leaves the dump
// folder): a first line saying whether the dump is taken before synthesis,
// then one line per constraint "<kind> <position> <target count> <command>"
// in kind and position order. False, with the reason, when the file cannot
// be written.
bool sutil_dump_constraints_to_file(const std::string& name, bool before_synthesis, std::string* error = nullptr);

// Folder of the IP files generated during elaboration for the compilation of
// the facade: "<parent>/tmp-tamsel/" (the separator kept at the end), the
// one folder every process of the project writes below. The compilation does
// not change the folder on this platform.
std::string sutil_get_tamsel_dir(const CMP_FACADE* facade, const std::string& parent_dir);
