// The outside programs of the HDL parser library: yosys for Verilog and
// SystemVerilog, ghdl for VHDL. They run from argument vectors (never a
// shell); their diagnostics come back as (file, line, text) records.
#pragma once

#include <string>
#include <vector>

struct HDL_DIAGNOSTIC {
    bool error = true;   // false: a warning
    std::string file;    // "" when the tool named no file
    int line = 0;        // 0 when the tool named no line
    std::string text;
};

// Parses yosys diagnostics ("f.v:6: ERROR: text", "ERROR: text",
// "f.v:3: Warning: text", "Warning: text").
std::vector<HDL_DIAGNOSTIC> hdl_parse_yosys_messages(const std::string& output);
// Parses ghdl diagnostics ("f.vhd:1:30: text", "f.vhd:1:30:warning: text");
// source echo and caret lines are passed over.
std::vector<HDL_DIAGNOSTIC> hdl_parse_ghdl_messages(const std::string& output);

// Text of the quoted file-name argument of a yosys script command, or ""
// when the name cannot be written there safely (a '"', a line break or a
// NUL in it): yosys scripts have no escape for them.
std::string hdl_yosys_quote(const std::string& path);

// Whether a path can stand in a yosys script as an unquoted word: yosys
// takes quotes only around file names, not around option values such as
// "-I dir" or "tee -o file", so those need plain paths.
bool hdl_yosys_plain_word(const std::string& path);

// Whether a module or parameter name is a plain Verilog identifier (letters,
// digits, '_' and '$', not starting with a digit or '$'), the only names
// passed into a yosys script.
bool hdl_is_plain_identifier(const std::string& s);

// Design units of a Verilog/SystemVerilog text found by a lexical scan
// (comments and strings skipped): name and line of each module,
// macromodule, interface, program, primitive and package.
struct HDL_UNIT_DECL {
    std::string name;
    int line = 0;
    std::string keyword;
};
std::vector<HDL_UNIT_DECL> hdl_scan_verilog_units(const std::string& text);
// `define names with their lines, and `NAME references with their lines.
void hdl_scan_verilog_macros(const std::string& text, std::vector<std::pair<std::string, int>>& definitions,
                             std::vector<std::pair<std::string, int>>& references);

// Units of one analyzed file in a ghdl library file (<lib>-obj08.cf):
// (kind, name, line) for entities, packages and configurations.
struct HDL_VHDL_UNIT {
    std::string kind;
    std::string name;
    int line = 0;
};
std::vector<HDL_VHDL_UNIT> hdl_parse_ghdl_library(const std::string& cf_text, const std::string& file_fullpath);

// Debian package that provides a tool of this library.
const char* hdl_package_of(const std::string& tool);
