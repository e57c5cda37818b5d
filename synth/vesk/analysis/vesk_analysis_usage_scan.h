// Macro and pragma usages of the analysed HDL sources, found by a lexical
// scan of their texts (the HDL front end does not report them): each
// definition, reference and undefinition of a Verilog macro, and each
// synthesis pragma comment with the design unit it sits in.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "basex/basex.h"
#include "hdl/hdl_verilog_scan.h"

enum VESK_MACRO_EVENT_KIND : int {
    VESK_MACRO_DEFINITION = 0,
    VESK_MACRO_REFERENCE = 1,
    VESK_MACRO_UNDEFINITION = 2,
};

// Where a reference found its macro's value.
enum VESK_MACRO_SOURCE : int {
    VESK_MACRO_FROM_SOURCE = 0,
    VESK_MACRO_FROM_SETTINGS = 1,
    VESK_MACRO_UNDEFINED = 2,
};

struct VESK_MACRO_EVENT {
    int kind = VESK_MACRO_DEFINITION;
    unsigned line = 0;
    std::string value;      // definitions and references
    std::string arguments;  // "(a, b)" as written, or empty
    int source = VESK_MACRO_UNDEFINED;  // references only
};

// File name -> macro name -> the macro's events in source order.
using VESK_MACRO_USAGE_MAP = std::map<std::string, std::map<std::string, std::vector<VESK_MACRO_EVENT>>>;

// The macros defined while scanning files of one analysis, in order: a
// definition in one file is seen by the references of the files after it.
class VESK_MACRO_SCANNER {
public:
    // Macros the project settings define before any source text.
    explicit VESK_MACRO_SCANNER(const std::map<std::string, std::string>& settings = {});
    void scan(const std::string& file, const std::string& text, VESK_MACRO_USAGE_MAP& out);

private:
    struct DEFINED {
        std::string value;
        int source;
    };
    std::map<std::string, DEFINED> m_defined;
    HDL_SCAN_CONDITIONS m_conditions;
};

// Pragma comments ("synthesis ..." or "pragma ...", "//" or "/* */" in
// Verilog, "--" in VHDL) appended per design unit with file and line.
void vesk_scan_pragma_usage(const std::string& file, const std::string& text, bool vhdl, BASEX_PRAGMA_USAGE_MAP& out);

// Scans the analysed files in order (a file that cannot be read adds
// nothing): VHDL files for pragmas, the others as Verilog for macros and
// pragmas.
void vesk_scan_source_usages(const std::vector<BASEX_SRC_FILE*>& files, VESK_MACRO_USAGE_MAP& macros,
                             BASEX_PRAGMA_USAGE_MAP& pragmas);
