// Front-end warnings as the user reads them: at the file and line their
// text names, in this system's words.
#include <gtest/gtest.h>

#include "hdl/hdl_tools.h"
#include "ipc/ipc_tool.h"

TEST(HdlFrontEndWarning, TakesThePlaceFromTheTextAndDropsTheToolsWords) {
    struct CASE {
        std::string file;  // the place the tool put before the text
        int line;
        std::string text;
        std::string want_file;
        int want_line;
        std::string want_text;
    };
    const CASE cases[] = {
        {"", 0, "Yosys has only limited support for tri-state logic at the moment. (/p/a.v:7)", "/p/a.v", 7,
         "Tri-state logic is only partly supported."},
        {"", 0, "Replacing memory \\mem with list of registers. See /p/a.v:12", "/p/a.v", 12,
         "Replacing memory \\mem with list of registers."},
        {"", 0, "wire '\\r' is assigned in a block at /p/b.v:4.5-4.12.", "/p/b.v", 4,
         "wire '\\r' is assigned in a block."},
        {"/p/a.v", 9, "Identifier `\\w_undecl' is implicitly declared.", "/p/a.v", 9,
         "Identifier \"w_undecl\" is implicitly declared."},
        // The tool's own place stands; a text without one keeps no place.
        {"/p/a.v", 3, "Literal has a width of 8 bit (see /p/x.v:1)", "/p/a.v", 3,
         "Literal has a width of 8 bit (see /p/x.v:1)"},
        {"", 0, "Ignoring call to system task $display.", "", 0, "Ignoring call to system task $display."},
        {"", 0, "Resizing cell port top.u.a from 8 bits to 4 bits.", "", 0,
         "Resizing cell port top.u.a from 8 bits to 4 bits."},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        IPC_DIAGNOSTIC d;
        d.severity = IPC_SEVERITY_WARNING;
        d.file = c.file;
        d.line = c.line;
        d.text = c.text;
        const IPC_DIAGNOSTIC got = hdl_front_end_warning(d);
        EXPECT_EQ(got.file, c.want_file);
        EXPECT_EQ(got.line, c.want_line);
        EXPECT_EQ(got.text, c.want_text);
        EXPECT_FALSE(got.is_error());
    }
}
