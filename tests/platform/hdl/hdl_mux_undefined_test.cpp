// Undefined (x) inputs of $mux and $pmux cells: the rule that picks which
// cases a bit still needs, and a design whose x branches elaborate to no
// gates yet stays equivalent to its source.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hdl/hdl_elaborate.h"
#include "hdl/hdl_yosys_cells.h"
#include "sgate/sgate.h"
#include "vdump/vdump.h"
#include "equiv_check.h"
#include "hdl_elab_fixture.h"
#include "test_requirements.h"

namespace fs = std::filesystem;
using namespace hdl_elab_fixture;

// One output bit: the default's x-ness and each case's ('x': its data or
// select bit is undefined) give the cases kept and the one that stands as
// the default (-1: A itself).
TEST(HdlMuxUndefined, CasesKeptPerBit) {
    struct ROW {
        bool default_x;
        std::string cases;  // one char per case, 'x' undefined
        int base;
        std::vector<int> kept;
    };
    const ROW rows[] = {
        {false, "...", -1, {0, 1, 2}},  // nothing undefined: the whole chain
        {true, "...", 2, {0, 1}},       // x default: the last case takes its place
        {false, ".x.", -1, {0, 2}},     // an x case is dropped, the order stays
        {true, "..x", 1, {0}},          // x default after dropping: the last case left
        {true, "xxx", -1, {}},          // all undefined: A (a constant)
        {false, "xx", -1, {}},          // x cases, defined default: A alone
        {true, ".", 0, {}},             // $mux with A = x: B alone
        {false, "x", -1, {}},           // $mux with B (or S) = x: A alone
        {true, "", -1, {}},             // no case at all
    };
    std::vector<int> kept = {7};  // stale contents are cleared
    for (const ROW& r : rows) {
        int base = hdl_mux_bit_cases(r.default_x, static_cast<int>(r.cases.size()),
                                     [&](int i) { return r.cases[static_cast<size_t>(i)] == 'x'; }, kept);
        EXPECT_EQ(base, r.base) << r.default_x << " " << r.cases;
        EXPECT_EQ(kept, r.kept) << r.default_x << " " << r.cases;
    }
}

// A case statement whose default is x (and one of whose cases is x on two
// bits), a mux with an x side and a mux x on each side per bit: only the
// defined cases of the case statement cost muxes, and the netlist is proved
// equivalent to the source (x bits of the source are free there).
TEST(HdlMuxUndefined, UndefinedBranchesBuildNoMux) {
    TORVANE_REQUIRE_TOOLS("yosys");
    fs::path dir = scratch_dir("torvane_hdl_muxx_", "muxx");
    std::string src = write_file(dir / "muxx.v", R"(
module muxx(input [1:0] sel, input s, input [3:0] a, input [3:0] b, input [3:0] c,
            output reg [3:0] y, output [3:0] m, output [3:0] p);
  always @* case (sel)
    2'd0: y = a;
    2'd1: y = {b[3:2], 2'bxx};
    2'd2: y = c;
    default: y = 4'bx;
  endcase
  assign m = s ? a : 4'bx;
  assign p = s ? {a[3:2], 2'bxx} : {2'bxx, b[1:0]};
endmodule
)");
    HDL_ELAB_REQUEST req;
    req.sources = {src};
    req.top = "muxx";
    auto e = elaborate(req);
    ASSERT_TRUE(e->ok) << e->r.messages_text();
    size_t muxes = 0;
    for (CDB_SGATE_NODE* node : e->h.get_netlist()->live_nodes()) muxes += node->get_sgate_type() == CDB_SGATE_MUX_ENUM;
    // y[3:2]: cases 0 and 1 before c; y[1:0]: case 0 before c; m and p none.
    EXPECT_EQ(muxes, 2u * 2 + 2u * 1);
    std::string gate = (dir / "netlist.v").string(), error;
    ASSERT_TRUE(vdump_write_sgate_verilog_file(e->h, "muxx", gate, &error)) << error;
    TORVANE_REQUIRE_EQUIV_CHECK();
    EXPECT_EQ(torvane_test::equiv_check({"--gold", src, "--gate", gate, "--top", "muxx", "--method", "sat"}), "");
}

// A case over a word of inputs (cases missing, one undefined, a default) is
// a tree of muxes over the word's bits: per output bit, at most one mux per
// pair of leaves that differ, and no OR of terms; a case over a register's
// word (a state machine's) keeps its terms. Both stay equivalent to the
// source.
TEST(HdlMuxUndefined, CasesOverAWordBecomeAMuxTree) {
    TORVANE_REQUIRE_TOOLS("yosys");
    fs::path dir = scratch_dir("torvane_hdl_muxtree_", "muxtree");
    std::string src = write_file(dir / "muxtree.v", R"(
module muxtree(input clk, input [2:0] sel, input [1:0] a, input [1:0] b, input [1:0] c, input [1:0] d,
               output reg [1:0] y, output reg [1:0] z);
  always @* case (sel)
    3'd0: y = a;
    3'd1: y = b;
    3'd2: y = 2'bxx;
    3'd3: y = c;
    3'd5: y = d;
    default: y = 2'b01;
  endcase
  reg [2:0] st = 3'd7;
  always @(posedge clk) st <= sel;
  always @* case (st)
    3'd0: z = a; 3'd1: z = b; 3'd2: z = c; 3'd3: z = d;
    default: z = 2'b10;
  endcase
endmodule
)");
    HDL_ELAB_REQUEST req;
    req.sources = {src};
    req.top = "muxtree";
    auto e = elaborate(req);
    ASSERT_TRUE(e->ok) << e->r.messages_text();
    size_t muxes = 0, ors = 0;
    for (CDB_SGATE_NODE* node : e->h.get_netlist()->live_nodes()) {
        muxes += node->get_sgate_type() == CDB_SGATE_MUX_ENUM;
        ors += node->get_sgate_type() == CDB_SGATE_COMB_ENUM &&
               static_cast<CDB_SGATE_COMB*>(node)->get_comb_type() == CDB_COMB_OR;
    }
    // y, per bit: leaves a b b c | 01 d 01 01 (the x takes its neighbour):
    // a/b, b/c, their parent, 01/d, and the top: 5 muxes.
    EXPECT_GE(muxes, 2u * 5);
    EXPECT_GT(ors, 0u) << "the register's cases keep their terms";
    std::string gate = (dir / "netlist.v").string(), error;
    ASSERT_TRUE(vdump_write_sgate_verilog_file(e->h, "muxtree", gate, &error)) << error;
    TORVANE_REQUIRE_EQUIV_CHECK();
    EXPECT_EQ(torvane_test::equiv_check({"--gold", src, "--gate", gate, "--top", "muxtree", "--method", "sim"}), "");
}
