/*
 * Runs hdl_scan_source_loops over small Verilog files written to disk and checks what it reports
 * about includes and macros that repeat without end or grow too large. The table test gives each
 * case a temporary folder of its own, scans the case's roots in order and compares the single
 * finding, or requires that there is none. Inputs that only look like loops stand in the same
 * table. A second test scans two roots that each hold a finding, to show that the first does not
 * end the scan.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "fio/fio_atomic.h"
#include "hdl/hdl_source_loops.h"

namespace {

namespace fs = std::filesystem;

using KIND = HDL_SOURCE_LOOP_KIND;

// Files of one case: name (under the case's folder; "inc/" names the
// include folder) and text.
using FILES = std::vector<std::pair<std::string, std::string>>;

// A macro M<levels> whose expansion doubles at each level down to M0.
std::string doubling_macro(int levels) {
    std::string text = "`define M0 x\n";
    // The text grows by one line a level while the expansion doubles: M10 gives 1024 copies of x,
    // M40 about 10^12.
    for (int i = 1; i <= levels; ++i)
        text += "`define M" + std::to_string(i) + " `M" + std::to_string(i - 1) + " `M" + std::to_string(i - 1) + "\n";
    return text + "module m; wire w = `M" + std::to_string(levels) + "; endmodule\n";
}

// One set of files and the finding it must give. When found is false the fields after it are
// fillers that the test does not read.
struct CASE {
    const char* what;
    FILES files;
    std::vector<std::string> roots;  // scanned in this order
    bool found;
    KIND kind;
    const char* file;  // where the finding is posted (a name of the case)
    int line;
    const char* subject;
    const char* chain;  // "" when not checked
};

}  // namespace

// Each input the parser would never finish is found, at the directive or
// use that starts it, with the chain that shows why; guarded includes,
// unused definitions and text the preprocessor skips are not findings.
TEST(HdlSourceLoops, FindsTheInputsThatNeverEnd) {
    // In the case whose definition changes once, X is undefined on the first pass through a.v and
    // defined on the second. Only from then on does a further pass start from the same
    // definitions, so the repeated include is the finding. In the guarded case the second reading
    // of g.vh finds G defined and skips its include.
    const CASE cases[] = {
        {"a file including itself", {{"a.v", "`include \"a.v\"\nmodule a; endmodule\n"}}, {"a.v"}, true,
         KIND::INCLUDE_LOOP, "a.v", 1, "a.v", "a.v:1 -> a.v"},
        {"two files including each other",
         {{"a.v", "`include \"b.vh\"\n"}, {"b.vh", "// b\n\n  `include \"a.v\"\n"}}, {"a.v"}, true,
         KIND::INCLUDE_LOOP, "b.vh", 3, "a.v", "a.v:1 -> b.vh:3 -> a.v"},
        {"a guarded file including itself",
         {{"top.v", "`include \"g.vh\"\nmodule top; endmodule\n"},
          {"g.vh", "`ifndef G\n`define G\n`include \"g.vh\"\n`endif\n"}},
         {"top.v"}, false, KIND::INCLUDE_LOOP, "", 0, "", ""},
        {"a definition that changes once, then repeats",
         {{"a.v", "`define X 1\n`include \"a.v\"\n"}}, {"a.v"}, true, KIND::INCLUDE_LOOP, "a.v", 2, "a.v",
         "a.v:2 -> a.v"},
        {"an include found in the include folder",
         {{"a.v", "`include \"i.vh\"\n"}, {"inc/i.vh", "`include \"i.vh\"\n"}}, {"a.v"}, true, KIND::INCLUDE_LOOP,
         "inc/i.vh", 1, "i.vh", "i.vh:1 -> i.vh"},
        {"the else branch is followed",
         {{"a.v", "`ifdef NO\n`elsif NOR\n`else\n`include \"a.v\"\n`endif\n"}}, {"a.v"}, true, KIND::INCLUDE_LOOP,
         "a.v", 4, "a.v", "a.v:4 -> a.v"},
        {"includes in comments and skipped branches",
         {{"a.v", "// `include \"a.v\"\n/* `include \"a.v\" */\n`ifdef NO\n`include \"a.v\"\n`endif\n"
                  "`ifndef NO\n`else\n`include \"a.v\"\n`endif\n"}},
         {"a.v"}, false, KIND::INCLUDE_LOOP, "", 0, "", ""},
        {"an include of a device", {{"a.v", "\n`include \"/dev/zero\"\n"}}, {"a.v"}, true,
         KIND::INCLUDE_NOT_REGULAR, "a.v", 2, "/dev/zero", ""},
        {"macros using each other",
         {{"a.v", "`define A (`B + 1)\n`define B `A\nmodule m; wire w = `A; endmodule\n"}}, {"a.v"}, true,
         KIND::MACRO_LOOP, "a.v", 3, "A", "`A (a.v:1) -> `B (a.v:2) -> `A"},
        {"a recursive macro never used", {{"a.v", "`define A `A\nmodule m; endmodule\n"}}, {"a.v"}, false,
         KIND::MACRO_LOOP, "", 0, "", ""},
        {"a macro doubling 40 times", {{"a.v", doubling_macro(40)}}, {"a.v"}, true, KIND::MACRO_TOO_LARGE, "a.v", 42,
         "M40", "`M40 (a.v:41)"},
        {"a macro doubling 10 times", {{"a.v", doubling_macro(10)}}, {"a.v"}, false, KIND::MACRO_TOO_LARGE, "", 0, "",
         ""},
        {"definitions carry to the next file",
         {{"d.v", "`define A `A\n"}, {"u.v", "module u; wire w = `A; endmodule\n"}}, {"d.v", "u.v"}, true,
         KIND::MACRO_LOOP, "u.v", 1, "A", "`A (d.v:1) -> `A"},
        {"an undefined macro ends the loop",
         {{"a.v", "`define A `A\n`undef A\nmodule m; wire w = `A; endmodule\n"}}, {"a.v"}, false, KIND::MACRO_LOOP,
         "", 0, "", ""},
    };
    for (const CASE& c : cases) {
        // A new folder for each case keeps an a.v or b.vh of an earlier case out of reach of this
        // one's includes.
        FIO_TEMP_DIR dir;
        std::string error;
        ASSERT_TRUE(dir.create("hdl_loops_", &error)) << error;
        // The folder must exist before the files are written, as ofstream creates no directories
        // and "inc/i.vh" would be lost silently.
        fs::create_directories(fs::path(dir.path()) / "inc");
        // Each stream is a temporary, closed at the end of its statement, so the text is on disk
        // before the scan.
        for (const auto& [name, text] : c.files) std::ofstream(fs::path(dir.path()) / name) << text;
        std::vector<HDL_SOURCE_FILE_TO_SCAN> roots;
        // The scan gets the full path to read and the short name beside it; the expected chains
        // use short names, so they do not depend on the temporary folder.
        for (const std::string& root : c.roots) roots.push_back({dir.path() + "/" + root, root});

        const std::vector<HDL_SOURCE_LOOP> found = hdl_scan_source_loops(roots, {dir.path() + "/inc"});
        // Required rather than expected, because front() below needs an element.
        ASSERT_EQ(found.size(), c.found ? 1u : 0u) << c.what;
        if (!c.found) continue;
        const HDL_SOURCE_LOOP& f = found.front();
        EXPECT_EQ(f.kind, c.kind) << c.what;
        // Both paths are made canonical, so a symbolic link or a different spelling of the folder
        // does not count as a difference.
        EXPECT_EQ(fs::weakly_canonical(f.file), fs::weakly_canonical(fs::path(dir.path()) / c.file)) << c.what;
        EXPECT_EQ(f.line, c.line) << c.what;
        EXPECT_EQ(f.subject, c.subject) << c.what;
        if (*c.chain) {
            EXPECT_EQ(f.chain, c.chain) << c.what;
        }
    }
}

// A finding stops only the file it is in: the files after it are scanned.
TEST(HdlSourceLoops, GoesOnWithTheNextFile) {
    FIO_TEMP_DIR dir;
    std::string error;
    ASSERT_TRUE(dir.create("hdl_loops_", &error)) << error;
    std::ofstream(dir.path() + "/a.v") << "`include \"a.v\"\n";
    // /dev/null ends at once when read, yet it is still a finding: what counts is that it is no
    // regular file.
    std::ofstream(dir.path() + "/b.v") << "`include \"/dev/null\"\n";
    const auto found = hdl_scan_source_loops({{dir.path() + "/a.v", "a.v"}, {dir.path() + "/b.v", "b.v"}}, {});
    // The count is required before indexing, and the findings come in the order of the roots.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].kind, KIND::INCLUDE_LOOP);
    EXPECT_EQ(found[1].kind, KIND::INCLUDE_NOT_REGULAR);
}
