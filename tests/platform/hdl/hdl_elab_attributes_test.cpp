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
int line_of(const BASEX_LOCATION& l) {
    const MSG_LOCATION_SCHEMA* loc = l.get();
    return loc && loc->cast_to_text() ? loc->cast_to_text()->get_line() : -1;
}

TEST(HdlElabAttributes, EveryKindOfSettingLandsInItsListWithItsReason) {
    TORVANE_REQUIRE_TOOLS("yosys");
    HDL_ELAB_REQUEST req;
    req.sources = {(fs::path(TORVANE_TEST_DATA) / "elab" / "panels" / "attrs.v").string()};
    req.top = "attrs";
    std::unique_ptr<HDB_NAMESPACE> ns{HDB_NAMESPACE::create()};
    CDB_SGATE_HIERARCHY h;
    HDL_ELAB_RESULT r;
    ASSERT_TRUE(hdl_elaborate(req, ns->get_root(), &h, &r)) << r.messages_text();
    const BASEX_ELAB_INFO_CORE& info = r.source_assignments;

    std::vector<ROW> exported, front_end, ignored;
    ASSERT_NE(info.export_assignment(), nullptr);
    for (const BASEX_ASGN_TYPE& a : *info.export_assignment()) {
        EXPECT_FALSE(a.from);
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
    EXPECT_EQ(ignored, (std::vector<ROW>{{"preserve", "1", "w", 12, 14},
                                         {"multstyle", "fast", "n", 14, 4},
                                         {"ramstyle", "weird", "mem", 16, 10},
                                         {"preserve", "maybe", "s", 17, 3},
                                         {"NO_SUCH_SETTING", "3", "u1", 20, 2},
                                         {"brennic_attribute", "-name", "u2", 21, 7}}));
}

// A design without settings gives no lists at all.
TEST(HdlElabAttributes, NoSettingsNoLists) {
    TORVANE_REQUIRE_TOOLS("yosys");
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
    ASSERT_TRUE(hdl_elaborate(req, ns->get_root(), &h, &r)) << r.messages_text();
    EXPECT_EQ(r.source_assignments.export_assignment(), nullptr);
    EXPECT_EQ(r.source_assignments.get_vrfx_only_asgn_list(), nullptr);
    EXPECT_EQ(r.source_assignments.get_invalid_asgn_list(), nullptr);
    fs::remove_all(dir);
}

}  // namespace
