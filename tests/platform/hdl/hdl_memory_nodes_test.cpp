// Memories the gate netlist keeps as RAM nodes: ROMs with their contents,
// RAMs with initial contents, bidirectional dual-port RAMs (byte-written
// ports joined), and memories no node fits, which become registers without
// an error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hdl_elab_fixture.h"
#include "test_requirements.h"

namespace {

using namespace hdl_elab_fixture;
using R = CDB_SGATE_RAM_BASE;

// One Verilog design and the RAM nodes it must give. The name also goes into the scratch folder
// and the test's own name. Where nodes is 0, rom and dual are never compared, since no node is
// there to check.
struct CASE {
    const char* name;
    const char* body;  // the inside of module top
    int nodes;         // RAM nodes made
    bool rom, dual;    // what every node is
    // Highest bit first, as the text of init is compared: "10100101" is the 8'ha5 that
    // case_table_rom gives for address 1.
    const char* word1; // bits of the word at address 1 ("" when no contents are known)
};

// Word 1 follows from each body: initial_table_two_reads stores 3 * 1 + 2 = 5, so "000101", and
// its two reads of one table count as two nodes. ram_with_contents sets m[1] to 4'h6, so "0110".
const CASE cases[] = {
    {"case_table_rom",
     "module top(input [3:0] a, output reg [7:0] y);\n"
     "  always @* case (a) 0: y = 8'h3c; 1: y = 8'ha5; 2: y = 8'h0f; 3: y = 8'h81; 4: y = 8'h42; 5: y = 8'h99;\n"
     "    6: y = 8'h17; 7: y = 8'he0; 8: y = 8'h5a; 9: y = 8'h66; 10: y = 8'hc3; default: y = 8'h00; endcase\n"
     "endmodule\n",
     1, true, false, "10100101"},
    {"initial_table_two_reads",
     "module top(input [2:0] a, input [2:0] b, output [5:0] y, output [5:0] z);\n"
     "  reg [5:0] t [0:7]; integer i; initial for (i = 0; i < 8; i = i + 1) t[i] = 3 * i + 2;\n"
     "  assign y = t[a]; assign z = t[b];\nendmodule\n",
     2, true, false, "000101"},
    {"ram_with_contents",
     "module top(input clk, input we, input [1:0] a, input [3:0] d, output [3:0] q);\n"
     "  reg [3:0] m [0:3]; initial begin m[0] = 4'h9; m[1] = 4'h6; end\n"
     "  always @(posedge clk) if (we) m[a] <= d;\n  assign q = m[a];\nendmodule\n",
     1, false, false, "0110"},
    {"dual_port_one_clock",
     "module top(input clk, input wa, input wb, input [3:0] a, input [3:0] b, input [7:0] d, input [7:0] e,\n"
     "           output reg [7:0] qa, output reg [7:0] qb);\n"
     "  reg [7:0] m [0:15];\n"
     "  always @(posedge clk) begin if (wa) m[a] <= d; if (wb) m[b] <= e; qa <= m[a]; qb <= m[b]; end\nendmodule\n",
     1, false, true, ""},
    {"dual_port_bytes_two_clocks",
     "module top(input c1, input c2, input [1:0] ea, input [1:0] eb, input [4:0] a, input [4:0] b,\n"
     "           input [15:0] d, output reg [15:0] qa, output reg [15:0] qb);\n"
     "  reg [15:0] m [0:31];\n"
     "  always @(posedge c1) begin if (ea[0]) m[a][7:0] <= d[7:0]; if (ea[1]) m[a][15:8] <= d[15:8]; qa <= m[a]; end\n"
     "  always @(negedge c2) begin if (eb[0]) m[b][7:0] <= ~d[7:0]; if (eb[1]) m[b][15:8] <= ~d[15:8]; qb <= m[b]; end\n"
     "endmodule\n",
     1, false, true, ""},
    {"two_writers_read_elsewhere",
     "module top(input clk, input w0, input w1, input [2:0] a0, input [2:0] a1, input [2:0] r, input [3:0] d,\n"
     "           output [3:0] q);\n  reg [3:0] m [0:7];\n"
     "  always @(posedge clk) if (w0) m[a0] <= d;\n  always @(posedge clk) if (w1) m[a1] <= ~d;\n"
     "  assign q = m[r];\nendmodule\n",
     0, false, false, ""},
    {"never_written_no_contents",
     "module top(input [1:0] a, output [3:0] q);\n  reg [3:0] m [0:3];\n  assign q = m[a];\nendmodule\n",
     0, false, false, ""},
};

class HdlMemoryNodes : public testing::TestWithParam<CASE> {};

// Elaborates the case's module with yosys, collects the RAM nodes of the netlist and checks their
// number first, then the form and contents of each.
TEST_P(HdlMemoryNodes, NodeFormAndContents) {
    TORVANE_REQUIRE_TOOLS("yosys");
    const CASE& c = GetParam();
    HDL_ELAB_REQUEST req;
    req.sources = {write_file(scratch_dir("hdl_memory_nodes_", c.name) / "top.v", c.body)};
    req.top = "top";
    auto e = elaborate(req);
    ASSERT_TRUE(e->ok) << e->r.messages_text();
    std::vector<const R*> rams;
    // The type test has to come before the cast to R, because static_cast checks nothing at run
    // time.
    for (const CDB_SGATE_NODE* n : e->h.get_netlist()->live_nodes())
        if (n->get_sgate_type() == CDB_SGATE_SYNCHRONOUS_RAM_ENUM) rams.push_back(static_cast<const R*>(n));
    // Elaboration has already been required to succeed, so a count of 0 means the memory was
    // turned into something else without an error.
    ASSERT_EQ(static_cast<int>(rams.size()), c.nodes);
    for (const R* r : rams) {
        EXPECT_EQ(r->is_rom(), c.rom);
        EXPECT_EQ(r->is_bidir_dual_port(), c.dual);
        int w = r->get_width(R::DATA_WIDTH_A);
        const std::string& init = r->get_init();
        // With no known contents init may be empty or hold other characters, but not a single 0 or
        // 1.
        if (!*c.word1) {
            EXPECT_EQ(init.find_first_of("01"), std::string::npos) << init;
            continue;
        }
        // The size is required before the substr below: with fewer than 2 * w characters the
        // unsigned start would wrap round and substr would throw.
        ASSERT_EQ(init.size(), static_cast<size_t>(w) * r->get_width(R::DEPTH));
        // Address 0 stands at the end of init. With w = 8 its bits are the last 8 characters, and
        // the word at address 1 is the 8 before them.
        EXPECT_EQ(init.substr(init.size() - 2 * w, w), c.word1);
    }
}

// The case name becomes part of the test name, where gtest takes only letters, digits and
// underscores, and no name twice.
INSTANTIATE_TEST_SUITE_P(All, HdlMemoryNodes, testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
