#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "hdl/hdl_tools.h"
#include "hdl/hdl_verilog_scan.h"

// The cursor steps over one comment or string and counts the lines it
// passes; what follows shows where it stopped.
TEST(HdlScanCursor, StepsOverCommentsAndStringsCountingLines) {
    struct CASE {
        const char* text;
        bool vhdl;
        bool stepped;
        const char* rest;  // the text after the cursor
        unsigned line;
        const char* body;  // the comment's text
    };
    const CASE cases[] = {
        {"// a\nb", false, true, "\nb", 1, " a"},
        {"/* a\n\n*/b", false, true, "b", 3, " a\n\n"},
        {"/* open\nto the end", false, true, "", 2, " open\nto the end"},
        {"/*/ x */y", false, true, "y", 1, "/ x "},
        {"-- note\nx", true, true, "\nx", 1, " note"},
        {"/* not vhdl */", true, false, "/* not vhdl */", 1, ""},
        {"\"a \\\" b\" c", false, true, " c", 1, ""},
        {"\"open\nnext\"", false, true, "\nnext\"", 1, ""},  // a string ends at its line
        {"\"a\\\nb", false, true, "\nb", 1, ""},              // a backslash does not carry it on
        {"\"ends in \\", false, true, "", 1, ""},
        {"plain", false, false, "plain", 1, ""},
    };
    for (const CASE& c : cases) {
        HDL_SCAN_CURSOR cursor{std::string_view(c.text)};
        std::string_view body;
        const bool stepped = cursor.comment(&body, c.vhdl) || (!c.vhdl && cursor.string_literal());
        EXPECT_EQ(stepped, c.stepped) << c.text;
        EXPECT_EQ(cursor.text.substr(std::min(cursor.i, cursor.text.size())), c.rest) << c.text;
        EXPECT_EQ(cursor.line, c.line) << c.text;
        EXPECT_EQ(body, c.body) << c.text;
    }
}

TEST(HdlScanCursor, ReadsIdentifiersGroupsAndLogicalLines) {
    HDL_SCAN_CURSOR cursor{std::string_view("name$1(a, (b)) rest")};
    EXPECT_EQ(cursor.identifier(), "name$1");
    EXPECT_EQ(cursor.parenthesised(), "(a, (b))");
    cursor.skip_blanks();
    EXPECT_EQ(cursor.identifier_view(), "rest");
    EXPECT_TRUE(cursor.done());

    HDL_SCAN_CURSOR define{std::string_view(" a + \\\n  b // note\nnext")};
    EXPECT_EQ(define.rest_of_line(), "a +    b");
    EXPECT_EQ(define.line, 2u);
    HDL_SCAN_CURSOR body{std::string_view("x \\\ny\nz")};
    body.skip_logical_line();
    EXPECT_EQ(body.line, 2u);
    EXPECT_EQ(body.at(), '\n');
}

// The scans built on the cursor agree on what a comment and a string are,
// and count the lines after them alike.
TEST(HdlTools, ScansAgreeOnLinesAfterCommentsAndStrings) {
    const std::string text =
        "/* two\n lines */ `define D 1\n"             // 1-2
        "initial $display(\"`X module no\");\n"       // 3
        "\"open string `Y\n"                           // 4
        "module m; endmodule // `Z\n"                  // 5
        "`default_nettype none\n"                      // 6
        "`D\n";                                        // 7
    auto units = hdl_scan_verilog_units(text);
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].name, "m");
    EXPECT_EQ(units[0].line, 5);
    std::vector<std::pair<std::string, int>> defs, refs;
    hdl_scan_verilog_macros(text, defs, refs);
    EXPECT_EQ(defs, (std::vector<std::pair<std::string, int>>{{"D", 2}}));
    // The macro scan reads strings as text: a macro spelled in one counts.
    EXPECT_EQ(refs, (std::vector<std::pair<std::string, int>>{{"X", 3}, {"Y", 4}, {"D", 7}}));
    EXPECT_FALSE(hdl_default_nettype_none_at(text, 6));
    EXPECT_TRUE(hdl_default_nettype_none_at(text, 7));
}

// The modules each module's body names: an instance with or without
// parameters given, and nothing a comment, a string, a macro body, the
// module's own name or a name outside every module holds.
TEST(HdlTools, ScansTheModulesEachModuleNames) {
    const std::unordered_set<std::string_view> modules{"top", "leaf", "mid", "spare"};
    const std::string text =
        "`define MAKE leaf u_macro (.a(a));\n"
        "module top(input a, output y);\n"
        "  leaf u0 (.a(a)); // spare u9 (.a(a));\n"
        "  mid #(.W(2)) u1 (.a(a));\n"
        "  mid\n    #(3) u2 (.a(a));\n"
        "  initial $display(\"spare\");\n"
        "  /* spare u8 */ wire \\spare ;\n"
        "endmodule : top\n"
        "leaf stray ();\n"
        "macromodule mid #(parameter W = 1) (input a);\n"
        "  leaf u (.a(a));\n"
        "endmodule\n"
        "module spare; endmodule\n";
    const std::vector<HDL_MODULE_USES> got = hdl_scan_verilog_module_uses(text, modules);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].module, "top");
    EXPECT_EQ(got[0].uses, (std::vector<std::pair<std::string, bool>>{{"leaf", false}, {"mid", true}, {"mid", true}}));
    EXPECT_EQ(got[1].module, "mid");
    EXPECT_EQ(got[1].uses, (std::vector<std::pair<std::string, bool>>{{"leaf", false}}));
    EXPECT_EQ(got[2].module, "spare");
    EXPECT_TRUE(got[2].uses.empty());
}
