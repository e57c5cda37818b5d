// What the HDL front end needs around its outside programs (yosys for
// Verilog and SystemVerilog, ghdl for VHDL; both run through the tool runner
// of ipc/ipc_tool.h): names and paths that may go into a yosys script, and
// lexical scans of the sources and of ghdl's library files.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

struct IPC_DIAGNOSTIC;

// Seconds a yosys or ghdl run of the front end may take: the setting
// "vrfx2_tool_time_limit", IPC_TOOL_DEFAULT_TIME_LIMIT when it is not set.
double hdl_tool_time_limit();

// The whole text of a file, "" when it cannot be read.
std::string hdl_read_text_file(const std::string& path);

// A file name as a tool's command-line argument: a name starting with '-'
// would read as an option, so it gets a leading "./".
std::string hdl_file_argument(const std::string& path);

// Text of the quoted file-name argument of a yosys script command, or ""
// when the name cannot be written there safely (a '"', a line break or a
// NUL in it): yosys scripts have no escape for them.
std::string hdl_yosys_quote(const std::string& path);

// File names yosys reads relative to the folder it runs in. yosys keeps a
// source's name in the "src" attribute of every wire and cell it makes
// (eight bytes a character) and in every node of its syntax tree (a copy on
// the heap once the name outgrows a short string): a large flat design
// read by its full name takes an eighth more memory than read by a short
// one. Every yosys process runs in this process's folder as it was when
// first asked here (hdl_yosys_base_folder); a source inside it is read by
// its name relative to it, and the names yosys reports back (places,
// messages) are made whole again against that same folder.
const std::string& hdl_yosys_base_folder();
// The name yosys is to read a file by (full: a full path): relative to the
// base folder when it lies inside it, the process is still in that folder
// and the name cannot read as an option; else the full path.
std::string hdl_yosys_read_name(const std::string& full);
// A file name yosys reported, whole: a relative one joined to the base folder.
std::string hdl_yosys_full_name(std::string name);
void hdl_yosys_full_names(std::vector<IPC_DIAGNOSTIC>* diagnostics);

// Whether a path can stand in a yosys script as an unquoted word: yosys
// takes quotes only around file names, not around option values such as
// "-I dir" or "tee -o file", so those need plain paths.
bool hdl_yosys_plain_word(const std::string& path);

// Whether a module or parameter name is a plain Verilog identifier (letters,
// digits, '_' and '$', not starting with a digit or '$'), the only names
// passed into a yosys script.
bool hdl_is_plain_identifier(const std::string& s);

// Whether a line that uses an undeclared name uses it where Verilog makes
// that an error. The language declares a net implicitly only for a name
// standing alone in a port connection or on the left of a continuous
// assignment; yosys declares one for any use and warns. A use on the right
// of an '=' is the error; a place the line alone does not show is not.
bool hdl_implicit_net_is_error(const std::string& line, const std::string& name);

// Whether `default_nettype none is in force at a line of a Verilog text:
// the last such directive before the line (comments and strings skipped)
// says none. yosys starts every file with wire nets.
bool hdl_default_nettype_none_at(const std::string& text, int line);

// The uses of undeclared names that yosys let pass with a warning
// ("Identifier `\x' is implicitly declared.") where they are errors: where
// the language declares no net (hdl_implicit_net_is_error on the source
// line), or anywhere under `default_nettype none. yosys itself stops with
// an error for a use under none outside port connections. Both the
// analysis and the elaboration post these, so that they agree.
struct HDL_IMPLICIT_NET_ERROR {
    std::string text;
    std::string file;
    int line = 0;
};
std::vector<HDL_IMPLICIT_NET_ERROR> hdl_implicit_net_errors(const std::vector<IPC_DIAGNOSTIC>& diagnostics);
// Whether a yosys error is its own for an undeclared name under none.
bool hdl_is_nettype_none_error(const std::string& text);

// Design units of a Verilog/SystemVerilog text found by a lexical scan
// (comments and strings skipped): name and line of each module,
// macromodule, interface, program, primitive and package.
struct HDL_UNIT_DECL {
    std::string name;
    int line = 0;
    std::string keyword;
};
std::vector<HDL_UNIT_DECL> hdl_scan_verilog_units(const std::string& text);
// The names of `modules` each module of a Verilog text uses in its body, by
// the same lexical scan: one entry per module the text declares, in order,
// each name used once per place, with whether a '#' follows it (as in an
// instance given parameters). Names a macro spells are not seen.
struct HDL_MODULE_USES {
    std::string module;
    std::vector<std::pair<std::string, bool>> uses;  // name, given parameters
};
std::vector<HDL_MODULE_USES> hdl_scan_verilog_module_uses(const std::string& text,
                                                          const std::unordered_set<std::string_view>& modules);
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

// A front-end warning as the user's message gives it: at the source file
// and line the text names when the tool put no place before it ("... (a.v:7)",
// "... See a.v:7", "... at a.v:7.3-7.9."), that place taken out of the text,
// and the text in this system's words (no tool name; "`\q'" is "q").
IPC_DIAGNOSTIC hdl_front_end_warning(const IPC_DIAGNOSTIC& warning);
