// A scan of Verilog sources, before the HDL parser reads them, for the
// preprocessor inputs that would never end: an include that comes back to a
// file it is in (with nothing changed, so it would again), an include of a
// device, FIFO or socket, a macro whose expansion comes back to itself and
// a macro whose expansion is too large to be meant (one that doubles at each
// level of its definition). yosys would loop on these or grow without end.
//
// The scan follows the preprocessor far enough to tell: `define, `undef,
// `ifdef, `ifndef, `elsif, `else and `endif (so that a guarded include is
// followed as the parser follows it), `include, and the uses of macros;
// comments and strings are stepped over. Definitions carry from one file
// to the next, as the parser keeps them for the whole design.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

enum class HDL_SOURCE_LOOP_KIND {
    INCLUDE_LOOP,         // the includes come back to a file in the same state
    INCLUDE_TOO_DEEP,     // includes nested deeper than HDL_DEEPEST_INCLUDE
    INCLUDE_NOT_REGULAR,  // the included file is a device, FIFO or socket
    MACRO_LOOP,           // the macro's expansion uses the macro again
    MACRO_TOO_LARGE,      // the expansion is longer than the largest allowed
};

// One input that would not end: where the parser would start on it (the
// include directive or the macro use), what it names (the included file as
// written, or the macro) and the chain that shows why:
// "a.v:1 -> b.vh:3 -> a.v" for includes (each file with the line of its
// include), "`A (a.v:1) -> `B (a.v:2) -> `A" for macros (each with the
// place of its definition).
struct HDL_SOURCE_LOOP {
    HDL_SOURCE_LOOP_KIND kind = HDL_SOURCE_LOOP_KIND::INCLUDE_LOOP;
    std::string file;  // full path of the file holding the directive or use
    int line = 0;
    std::string subject;
    std::string chain;
};

// The most characters a macro use may expand to, and the deepest nesting of
// includes the scan follows.
constexpr size_t HDL_LARGEST_MACRO_EXPANSION = size_t{4} << 20;
constexpr size_t HDL_DEEPEST_INCLUDE = 200;

struct HDL_SOURCE_FILE_TO_SCAN {
    std::string path;     // as the file system finds it
    std::string display;  // as the user named it, for the chain
};

// Scans the files in order; an include is looked for as the parser looks:
// as written (from the working folder), next to the including file, then in
// each include folder. A file stops being scanned at its first finding; the
// others are still scanned. Files that cannot be read are passed over (the
// parser reports them).
std::vector<HDL_SOURCE_LOOP> hdl_scan_source_loops(const std::vector<HDL_SOURCE_FILE_TO_SCAN>& files,
                                                   const std::vector<std::string>& include_dirs);
