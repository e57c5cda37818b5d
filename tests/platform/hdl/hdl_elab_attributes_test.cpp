// Settings in source attributes become the elaboration information's
// exported, front-end-only and ignored source assignments, with targets as
// the netlist names them and the attribute's source line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "hdb/hdb.h"
#include "hdl/hdl_elaborate.h"
#include "ipc/ipc.h"
#include "sgate/sgate.h"
#include "test_requirements.h"

namespace fs = std::filesystem;

namespace {

// name or variable, value, to, line, reason (exported and front-end-only: 0)
using ROW = std::tuple<std::string, std::string, std::string, int, unsigned>;

std::string text(const std::optional<std::string>& s) { return s ? *s : "<none>"; }
// Gives -1 when there is no location or it is not a text one, so a setting that lost its line
// shows up as a differing row instead of a null dereference.
int line_of(const BASEX_LOCATION& l) {
    const MSG_LOCATION_SCHEMA* loc = l.get();
    return loc && loc->cast_to_text() ? loc->cast_to_text()->get_line() : -1;
}

TEST(HdlElabAttributes, EveryKindOfSettingLandsInItsListWithItsReason) {
    TORVANE_REQUIRE_TOOLS("yosys");
    HDL_ELAB_REQUEST req;
    // The line numbers in the expected rows are lines of this data file, so adding or removing a
    // line there shifts each row that comes after it.
    req.sources = {(fs::path(TORVANE_TEST_DATA) / "elab" / "panels" / "attrs.v").string()};
    req.top = "attrs";
    // Declared before h and r and so destroyed after them: the elaboration that fills both works
    // under this namespace's root.
    std::unique_ptr<HDB_NAMESPACE> ns{HDB_NAMESPACE::create()};
    CDB_SGATE_HIERARCHY h;
    HDL_ELAB_RESULT r;
    ASSERT_TRUE(hdl_elaborate(req, ns->get_root(), &h, &r)) << r.messages_text();
    const BASEX_ELAB_INFO_CORE& info = r.source_assignments;

    std::vector<ROW> exported, front_end, ignored;
    // The lists are handed out as pointers that may be null, so the check has to end the test
    // before the loop dereferences one.
    ASSERT_NE(info.export_assignment(), nullptr);
    for (const BASEX_ASGN_TYPE& a : *info.export_assignment()) {
        // ROW has no column for a source end, so its absence is checked here, entry by entry.
        EXPECT_FALSE(a.from);
        // Exported entries carry a numeric variable where the other two lists carry a name;
        // written in decimal it fits the same string column, as in "416".
        exported.emplace_back(std::to_string(a.variable), text(a.value), text(a.to), line_of(a.location), 0);
    }
    ASSERT_NE(info.get_vrfx_only_asgn_list(), nullptr);
    for (const auto& a : *info.get_vrfx_only_asgn_list())
        front_end.emplace_back(a.name, text(a.value), text(a.to), line_of(a.location), 0);
    ASSERT_NE(info.get_invalid_asgn_list(), nullptr);
    for (const auto& a : *info.get_invalid_asgn_list())
        ignored.emplace_back(a.name, text(a.value), text(a.to), line_of(a.location), a.reason);

    // Source order within a module; the flattened child's settings after
    // its parent's, below its instance path.
    EXPECT_EQ(exported, (std::vector<ROW>{{"416", "ON", "k", 18, 0},
                                          {"466", "ON", "z", 19, 0},
                                          {"443", "ON", "dr", 22, 0},
                                          {"466", "ON", "u_l|r", 4, 0}}));
    EXPECT_EQ(front_end, (std::vector<ROW>{{"ramstyle", "logic", "<none>", 9, 0},
                                           {"multstyle", "dsp", "m", 13, 0}}));
    // The name alone does not decide the list: multstyle with "dsp" on m is front-end-only above,
    // while "fast" on n is ignored with reason 4. Likewise preserve appears here twice with
    // different reasons, 14 for the value "1" on w and 3 for "maybe" on s.
    EXPECT_EQ(ignored, (std::vector<ROW>{{"preserve", "1", "w", 12, 14},
                                         {"multstyle", "fast", "n", 14, 4},
                                         {"ramstyle", "weird", "mem", 16, 10},
                                         {"preserve", "maybe", "s", 17, 3},
                                         {"NO_SUCH_SETTING", "3", "u1", 20, 2},
                                         {"brennic_attribute", "-name", "u2", 21, 7}}));
}

// A module met more than once, directly and below another repeated
// module: every instance's settings land below its own path, each instance
// after its parent's, in instance order.
TEST(HdlElabAttributes, EachInstanceOfAModuleGivesItsOwnSettings) {
    TORVANE_REQUIRE_TOOLS("yosys");
    // The process id keeps test processes running at the same time out of each other's directory.
    fs::path dir = fs::temp_directory_path() / ("torvane_attrs_twice_" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path file = dir / "twice.v";
    {
        // The stream is a temporary, closed at the end of this statement, so the whole text is on
        // disk before the elaboration reads it. The trailing numbers count the Verilog lines that
        // the expected rows refer to.
        std::ofstream(file) << "module leaf(input clk, input d, output reg q);\n"          // 1
                               "  (* preserve *) reg r;\n"                                 // 2
                               "  always @(posedge clk) begin r <= d; q <= r; end\n"       // 3
                               "endmodule\n"                                               // 4
                               "module mid(input clk, input d, output q);\n"               // 5
                               "  (* preserve *) reg h;\n"                                 // 6
                               "  always @(posedge clk) h <= d;\n"                         // 7
                               "  leaf u_l(.clk(clk), .d(h), .q(q));\n"                    // 8
                               "endmodule\n"                                               // 9
                               "module twice(input clk, input [2:0] d, output [2:0] q);\n" // 10
                               "  (* multstyle = \"fast\" *) wire t = d[0];\n"            // 11
                               "  leaf u_a(.clk(clk), .d(t), .q(q[0]));\n"                 // 12
                               "  mid u_m0(.clk(clk), .d(d[1]), .q(q[1]));\n"              // 13
                               "  mid u_m1(.clk(clk), .d(d[2]), .q(q[2]));\n"              // 14
                               "endmodule\n";
    }
    HDL_ELAB_REQUEST req;
    req.sources = {file.string()};
    req.top = "twice";
    std::unique_ptr<HDB_NAMESPACE> ns{HDB_NAMESPACE::create()};
    CDB_SGATE_HIERARCHY h;
    HDL_ELAB_RESULT r;
    ASSERT_TRUE(hdl_elaborate(req, ns->get_root(), &h, &r)) << r.messages_text();
    const BASEX_ELAB_INFO_CORE& info = r.source_assignments;

    std::vector<ROW> exported, ignored;
    ASSERT_NE(info.export_assignment(), nullptr);
    for (const BASEX_ASGN_TYPE& a : *info.export_assignment())
        exported.emplace_back(std::to_string(a.variable), text(a.value), text(a.to), line_of(a.location), 0);
    ASSERT_NE(info.get_invalid_asgn_list(), nullptr);
    for (const auto& a : *info.get_invalid_asgn_list())
        ignored.emplace_back(a.name, text(a.value), text(a.to), line_of(a.location), a.reason);
    EXPECT_EQ(exported, (std::vector<ROW>{{"466", "ON", "u_a|r", 2, 0},
                                          {"466", "ON", "u_m0|h", 6, 0},
                                          {"466", "ON", "u_m0|u_l|r", 2, 0},
                                          {"466", "ON", "u_m1|h", 6, 0},
                                          {"466", "ON", "u_m1|u_l|r", 2, 0}}));
    // The top module occurs once, so its setting gives a single row, and its target has no
    // instance path in front.
    EXPECT_EQ(ignored, (std::vector<ROW>{{"multstyle", "fast", "t", 11, 4}}));
    fs::remove_all(dir);
}

// A design without settings gives no lists at all.
TEST(HdlElabAttributes, NoSettingsNoLists) {
    TORVANE_REQUIRE_TOOLS("yosys");
    // The prefix differs from the previous test's, so the two directories stay apart even when
    // both tests run in one process.
    fs::path dir = fs::temp_directory_path() / ("torvane_attrs_" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path file = dir / "plain.v";
    {
        std::ofstream(file) << "module plain(input clk, input d, output reg q);\n"
                               "  always @(posedge clk) q <= d;\nendmodule\n";
    }
    HDL_ELAB_REQUEST req;
    req.sources = {file.string()};
    req.top = "plain";
    std::unique_ptr<HDB_NAMESPACE> ns{HDB_NAMESPACE::create()};
    CDB_SGATE_HIERARCHY h;
    HDL_ELAB_RESULT r;
    // Ends the test on failure, so the null lists below are the outcome of an elaboration that
    // succeeded.
    ASSERT_TRUE(hdl_elaborate(req, ns->get_root(), &h, &r)) << r.messages_text();
    // No settings means a null pointer, not an empty list, so a reader has to test each of the
    // three before walking it.
    EXPECT_EQ(r.source_assignments.export_assignment(), nullptr);
    EXPECT_EQ(r.source_assignments.get_vrfx_only_asgn_list(), nullptr);
    EXPECT_EQ(r.source_assignments.get_invalid_asgn_list(), nullptr);
    fs::remove_all(dir);
}

}  // namespace
