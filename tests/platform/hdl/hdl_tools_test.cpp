// Front-end warnings as the user reads them: at the file and line their
// text names, in this system's words.
#include <gtest/gtest.h>

#include <filesystem>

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

// yosys reads a source inside the folder the process started in by its
// short relative name (its memory holds the name once per wire, cell and
// syntax node), and every name it reports back is whole again: the two
// ways round give the full path back, whichever way the file was read.
TEST(HdlYosysNames, ReadRelativeInsideTheBaseFolderAndReportedWhole) {
    const std::string base = hdl_yosys_base_folder();
    ASSERT_EQ(base, std::filesystem::current_path().string());
    ASSERT_NE(base, "/");
    struct CASE {
        std::string full, read;
    };
    const CASE cases[] = {
        {base + "/a.v", "a.v"},
        {base + "/rtl/sub/b.sv", "rtl/sub/b.sv"},
        {base + "/-o.v", base + "/-o.v"},    // would read as an option
        {base + "x/a.v", base + "x/a.v"},    // a sibling folder sharing the name's start
        {"/elsewhere/a.v", "/elsewhere/a.v"},
        {base, base},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.full);
        EXPECT_EQ(hdl_yosys_read_name(c.full), c.read);
        EXPECT_EQ(hdl_yosys_full_name(hdl_yosys_read_name(c.full)), c.full);
    }
    EXPECT_EQ(hdl_yosys_full_name(""), "");
    std::vector<IPC_DIAGNOSTIC> reported = ipc_tool_diagnostics(
        IPC_TOOL_YOSYS, "rtl/a.v:3: ERROR: syntax error\n/p/b.v:4: Warning: w\nERROR: no place\n");
    hdl_yosys_full_names(&reported);
    ASSERT_EQ(reported.size(), 3u);
    EXPECT_EQ(reported[0].file, base + "/rtl/a.v");
    EXPECT_EQ(reported[1].file, "/p/b.v");
    EXPECT_EQ(reported[2].file, "");
    IPC_DIAGNOSTIC in_text;
    in_text.severity = IPC_SEVERITY_WARNING;
    in_text.text = "Replacing memory \\mem with list of registers. See a.v:12";
    EXPECT_EQ(hdl_front_end_warning(in_text).file, base + "/a.v");
}
