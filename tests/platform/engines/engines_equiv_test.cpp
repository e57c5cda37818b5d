// Real designs through the engines: elaborated, expanded, cleaned up and
// mapped to atoms, whose Verilog the equivalence checker proves against
// the source (a SAT proof for combinational logic, co-simulation for
// registers and memories).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>

#include "atom/atom.h"
#include "atom/atom_kinds.h"
#include "engines/engines.h"
#include "equiv_check.h"
#include "hdl_elab_fixture.h"
#include "test_requirements.h"

namespace {

namespace fs = std::filesystem;
using hdl_elab_fixture::elaborate;
using hdl_elab_fixture::scratch_dir;
using hdl_elab_fixture::write_file;

struct SYNTHESIZED {
    std::unique_ptr<hdl_elab_fixture::ELAB> elab;
    std::unique_ptr<CDB_ATOM_NETLIST> atoms;
    ENGINES_MAP_RESULT result;
    std::string gate;  // the atom netlist's Verilog
    double map_seconds = 0;
};

// LOGIC_TO_LUTS: the logic is first mapped to LUT nodes in place (as
// multi-level synthesis does with the middle steps on), and technology
// mapping takes those LUTs as they are; SWITCH_ONLY: technology mapping is
// told to take LUTs as mapped, but the logic was not mapped first.
enum class PREMAP { NONE, LOGIC_TO_LUTS, SWITCH_ONLY };

SYNTHESIZED synthesize(const std::string& source, const std::string& top, const fs::path& dir, int k = 6,
                       PREMAP premap = PREMAP::NONE) {
    SYNTHESIZED s;
    HDL_ELAB_REQUEST req;
    req.sources = {source};
    req.top = top;
    s.elab = elaborate(req);
    EXPECT_TRUE(s.elab->ok) << s.elab->r.messages_text();
    if (!s.elab->ok) return s;
    CDB_SGATE_NETLIST& nl = *s.elab->h.get_netlist();
    std::string error;
    EXPECT_TRUE(engines_expand_memories(nl, &error)) << error;
    EXPECT_TRUE(engines_expand_operators(nl, &error)) << error;
    engines_clean_up(nl);
    ENGINES_MAP_OPTIONS options;
    options.lut_inputs = k;
    options.take_luts_as_mapped = premap != PREMAP::NONE;
    auto start = std::chrono::steady_clock::now();
    if (premap == PREMAP::LOGIC_TO_LUTS) {
        EXPECT_TRUE(engines_map_logic_to_luts(nl, options, &error)) << error;
        for (const CDB_SGATE_NODE* n : nl.live_nodes()) {
            const CDB_SGATE_TYPE t = n->get_sgate_type();
            EXPECT_TRUE(t != CDB_SGATE_COMB_ENUM && t != CDB_SGATE_MUX_ENUM) << n->get_string_hpath();
            if (t == CDB_SGATE_LUT_ENUM) {
                EXPECT_LE(n->num_iterms(), static_cast<uint32_t>(k)) << n->get_string_hpath();
            }
        }
    }
    s.atoms = engines_map_to_atoms(s.elab->h, options, &s.result);
    s.map_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_NE(s.atoms, nullptr) << s.result.error;
    if (!s.atoms) return s;
    s.gate = (dir / (top + "_atoms.v")).string();
    EXPECT_TRUE(engines_write_atom_verilog_file(*s.atoms, top, s.gate, &error)) << error;
    return s;
}

size_t widest_lut(const CDB_ATOM_NETLIST& atoms) {
    size_t w = 0;
    for (const CDB_ATOM_NODE* a : atoms.raw_nodes())
        if (a->get_atom_type() == CDB_ATOM_LGCELL_LUT) w = std::max(w, a->iterms().size());
    return w;
}

// One source per group of operators; each must map to an equivalent netlist.
struct OPERATOR_CASE {
    const char* name;
    const char* method;  // "auto" or "sim"
    int k;
    const char* text;
};

const OPERATOR_CASE operator_cases[] = {
    {"arith", "auto", 6, R"(module top (input [7:0] a, input [7:0] b, input signed [5:0] c, input signed [5:0] d,
  input s, output [8:0] sum, output [7:0] diff, output [7:0] neg, output [15:0] prod, output signed [11:0] sprod,
  output [7:0] addsub);
  assign sum = a + b;
  assign diff = a - b;
  assign neg = -a;
  assign prod = a * b;
  assign sprod = c * d;
  assign addsub = s ? a + b : a - b;
endmodule
)"},
    {"arith_k4", "auto", 4, R"(module top (input [5:0] a, input [5:0] b, output [6:0] sum, output [5:0] prod);
  assign sum = a + b;
  assign prod = a * b;
endmodule
)"},
    {"divide", "auto", 6, R"(module top (input [5:0] a, input [5:0] b, input signed [4:0] c, input signed [4:0] d,
  output [5:0] q, output [5:0] r, output signed [4:0] sq, output signed [4:0] sr);
  assign q = a / b;
  assign r = a % b;
  assign sq = c / d;
  assign sr = c % d;
endmodule
)"},
    {"compare_shift", "auto", 6, R"(module top (input [7:0] a, input [7:0] b, input signed [7:0] c,
  input signed [7:0] d, input [3:0] n, input signed [3:0] m, output lt, output le, output gt, output ge, output slt,
  output sge, output eq, output ne, output [7:0] shl, output [7:0] shr, output signed [7:0] sshr, output [7:0] sh,
  output [3:0] sel);
  assign lt = a < b;
  assign le = a <= b;
  assign gt = a > b;
  assign ge = a >= b;
  assign slt = c < d;
  assign sge = c >= d;
  assign eq = a == b;
  assign ne = a != b;
  assign shl = a << n;
  assign shr = a >> n;
  assign sshr = c >>> n;
  assign sh = a >> m;
  assign sel = a[n +: 4];
endmodule
)"},
    {"registers", "sim", 6, R"(module top (input clk, input rst, input en, input [3:0] d, output reg [3:0] q,
  output reg [3:0] r, output reg [3:0] s, output reg t, output reg [3:0] u,
  output reg [3:0] v);
  initial t = 1'b1;
  always @(posedge clk or posedge rst) if (rst) q <= 4'b1010; else if (en) q <= d;
  always @(negedge clk) r <= q + d;
  always @(posedge clk) if (rst) s <= 0; else s <= s + 1;
  always @(posedge clk) t <= ~t;
  always @(posedge clk) if (rst) u <= 4'b0110; else if (en) u <= d ^ u;
  always @(posedge clk) if (en) begin if (rst) v <= 4'b1001; else if (d[0]) v <= d + v; end
endmodule
)"},
    {"memory", "sim", 6, R"(module top (input clk, input we, input [2:0] wa, input [2:0] ra, input [2:0] rb,
  input [3:0] wd, output [3:0] qa, output reg [3:0] qb);
  reg [3:0] mem [0:7];
  always @(posedge clk) if (we) mem[wa] <= wd;
  assign qa = mem[ra];
  always @(posedge clk) qb <= mem[rb];
endmodule
)"},
};

class EnginesOperators : public testing::TestWithParam<OPERATOR_CASE> {};

// Synthesizes one case and checks its atoms: no LUT wider than the case's
// K, and equivalent to the source.
SYNTHESIZED check_operator_case(const OPERATOR_CASE& c, const char* folder, PREMAP premap) {
    fs::path dir = scratch_dir(folder, c.name);
    std::string src = write_file(dir / "top.v", c.text);
    SYNTHESIZED s = synthesize(src, "top", dir, c.k, premap);
    if (!s.atoms) {
        ADD_FAILURE() << "no atoms for " << c.name;
        return s;
    }
    EXPECT_LE(widest_lut(*s.atoms), static_cast<size_t>(c.k));
    EXPECT_EQ(torvane_test::equiv_check({"--gold", src, "--gate", s.gate, "--top", "top", "--method", c.method}, 600),
              "");
    return s;
}

TEST_P(EnginesOperators, MapToAnEquivalentAtomNetlist) {
    TORVANE_REQUIRE_TOOLS("yosys", "iverilog", "berkeley-abc");
    TORVANE_REQUIRE_EQUIV_CHECK();
    check_operator_case(GetParam(), "engines_ops", PREMAP::NONE);
}

// The logic mapped to LUT nodes first: technology mapping takes them
// without ABC, and the atoms still behave as the source.
TEST_P(EnginesOperators, LogicMappedToLutsFirstIsTakenAsItIs) {
    TORVANE_REQUIRE_TOOLS("yosys", "iverilog", "berkeley-abc");
    TORVANE_REQUIRE_EQUIV_CHECK();
    SYNTHESIZED s = check_operator_case(GetParam(), "engines_premap", PREMAP::LOGIC_TO_LUTS);
    EXPECT_TRUE(s.result.luts_taken_as_mapped);
}

// Logic that was not mapped first is mapped by ABC as ever, even when
// technology mapping is told to take LUTs as mapped: one LUT per gate
// would be a far larger netlist.
TEST(EnginesPremap, UnmappedLogicIsStillMappedByAbc) {
    TORVANE_REQUIRE_TOOLS("yosys", "iverilog", "berkeley-abc");
    const OPERATOR_CASE& c = operator_cases[0];
    fs::path dir = scratch_dir("engines_premap", "switch_only");
    std::string src = write_file(dir / "top.v", c.text);
    SYNTHESIZED plain = synthesize(src, "top", dir, c.k);
    SYNTHESIZED told = synthesize(src, "top", dir, c.k, PREMAP::SWITCH_ONLY);
    ASSERT_NE(plain.atoms, nullptr);
    ASSERT_NE(told.atoms, nullptr);
    EXPECT_FALSE(told.result.luts_taken_as_mapped);
    EXPECT_EQ(told.result.luts, plain.result.luts);
}

INSTANTIATE_TEST_SUITE_P(All, EnginesOperators, testing::ValuesIn(operator_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Logic only ABC finds constant: the register's data (1) and the output
// (~x, also 1) share one supply, a wire and no LUT, and the enable (~x) is
// left inactive.
TEST(EnginesMapConstants, ConstantsAbcFindsShareTheConstantAndFreeTheControls) {
    TORVANE_REQUIRE_TOOLS("yosys", "iverilog", "berkeley-abc");
    TORVANE_REQUIRE_EQUIV_CHECK();
    fs::path dir = scratch_dir("engines_ops", "abc_constants");
    std::string src = write_file(dir / "top.v", R"(module top (input clk, input a, input b, output reg q, output w);
  wire x = (a & b) ^ (b & a);
  always @(posedge clk) if (!x) q <= (a & b) | ~(b & a);
  assign w = ~x;
endmodule
)");
    SYNTHESIZED s = synthesize(src, "top", dir);
    ASSERT_NE(s.atoms, nullptr);
    EXPECT_EQ(s.result.luts, 0u);
    std::ifstream in(s.gate);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(".ENA(1'b1)"), std::string::npos) << text;
    EXPECT_NE(text.find(" = 1'b1;"), std::string::npos) << text;
    EXPECT_EQ(text.find("  tv_lgcell_lut "), std::string::npos) << text;
    EXPECT_EQ(torvane_test::equiv_check({"--gold", src, "--gate", s.gate, "--top", "top", "--method", "sim"}, 600), "");
}

// LUTs whose sources are the same atoms in the same order.
std::string lut_key(const CDB_ATOM_NODE& a) {
    std::string key = cdb_atom_parameter(a, CDB_ATOM_PARAM_LUT_MASK).value_or("");
    for (const auto& t : a.iterms()) key += " " + std::to_string(reinterpret_cast<uintptr_t>(t->get_source()));
    return key;
}

// A user's 16x8 FIFO: the write enable of every word bit is the same
// wr_en & !full; it is one LUT however many registers read it, no two LUTs
// compute the same function of the same sources, and no one-input LUT
// feeds only LUTs (an inverter there belongs in their masks).
TEST(EnginesMapMerge, IdenticalLogicIsOneLut) {
    TORVANE_REQUIRE_TOOLS("yosys", "iverilog", "berkeley-abc");
    TORVANE_REQUIRE_EQUIV_CHECK();
    fs::path dir = scratch_dir("engines_merge", "fifo");
    std::string src = TORVANE_TEST_DATA "/engines/fifo.v";
    SYNTHESIZED s = synthesize(src, "top", dir);
    ASSERT_NE(s.atoms, nullptr);
    std::cout << "engines figures: fifo luts " << s.result.luts << " registers " << s.result.registers << " depth "
              << s.result.depth << "\n";
    std::map<std::string, int> twins;
    for (const CDB_ATOM_NODE* a : s.atoms->raw_nodes()) {
        if (a->get_atom_type() != CDB_ATOM_LGCELL_LUT) continue;
        EXPECT_EQ(++twins[lut_key(*a)], 1) << "two LUTs compute " << lut_key(*a);
        if (a->iterms().size() != 1) continue;
        const auto& fanouts = a->oterms()[0]->fanouts();
        EXPECT_FALSE(std::all_of(fanouts.begin(), fanouts.end(), [](const CDB_ATOM_ITERM* t) {
            return t->get_owner()->get_atom_type() == CDB_ATOM_LGCELL_LUT;
        })) << "a one-input LUT feeds only LUTs";
    }
    EXPECT_EQ(torvane_test::equiv_check({"--gold", src, "--gate", s.gate, "--top", "top", "--method", "sim"}, 600), "");
}

// Registers that can only hold their reset value are that constant, alone
// or as a group whose members only load each other; one that powers up to
// another value than its reset is kept.
struct STUCK_CASE {
    const char* name;
    const char* text;  // a module "top"; "" for the byte-substitution stage
    size_t registers;  // left after mapping
};

const STUCK_CASE stuck_cases[] = {
    {"self_async", R"(module top (input clk, input rst, input en, input [3:0] d, output [3:0] y);
  reg [3:0] k;
  always @(posedge clk or posedge rst) if (rst) k <= 0; else if (en) k <= k;
  assign y = d ^ k;
endmodule
)", 0},
    {"self_sync", R"(module top (input clk, input rst, input en, input [3:0] d, output [3:0] y);
  reg [3:0] k;
  always @(posedge clk) if (rst) k <= 0; else if (en) k <= k;
  assign y = d ^ k;
endmodule
)", 0},
    {"ring", R"(module top (input clk, input rst, input [3:0] d, output [3:0] y);
  reg [3:0] a, b, c;
  always @(posedge clk or posedge rst)
    if (rst) begin a <= 0; b <= 0; c <= 0; end else begin a <= b; b <= c; c <= a; end
  assign y = d ^ a ^ b ^ c;
endmodule
)", 0},
    {"logic_of_itself", R"(module top (input clk, input rst, input [3:0] d, output [3:0] y);
  reg [3:0] k = 0;
  always @(posedge clk) if (rst) k <= 0; else k <= k ^ (k & d);
  assign y = d ^ k;
endmodule
)", 0},
    {"ring_fed_from_outside", R"(module top (input clk, input rst, input [3:0] d, output [3:0] y);
  reg [3:0] a, b;
  always @(posedge clk or posedge rst) if (rst) begin a <= 0; b <= 0; end else begin a <= b; b <= a | d; end
  assign y = a ^ b;
endmodule
)", 8},
    {"power_up_differs", R"(module top (input clk, input rst, input [3:0] d, output [3:0] y);
  reg [3:0] k = 4'hf;
  always @(posedge clk or posedge rst) if (rst) k <= 0; else k <= k;
  assign y = d ^ k;
endmodule
)", 4},
    // The key (32 bits) goes; state 32, round 3, done 1, dout 32 and tweak 8 stay.
    {"byte_substitution", "", 76},
};

class EnginesStuckRegisters : public testing::TestWithParam<STUCK_CASE> {};

TEST_P(EnginesStuckRegisters, BecomeTheirConstant) {
    TORVANE_REQUIRE_TOOLS("yosys", "iverilog", "berkeley-abc");
    TORVANE_REQUIRE_EQUIV_CHECK();
    const STUCK_CASE& c = GetParam();
    fs::path dir = scratch_dir("engines_stuck", c.name);
    std::string src = *c.text ? write_file(dir / "top.v", c.text) : TORVANE_TEST_DATA "/engines/byte_substitution.v";
    SYNTHESIZED s = synthesize(src, "top", dir);
    ASSERT_NE(s.atoms, nullptr);
    std::cout << "engines figures: " << c.name << " luts " << s.result.luts << " registers " << s.result.registers
              << "\n";
    EXPECT_EQ(s.result.registers, c.registers);
    EXPECT_EQ(torvane_test::equiv_check({"--gold", src, "--gate", s.gate, "--top", "top", "--method", "sim"}, 600), "");
}

INSTANTIATE_TEST_SUITE_P(All, EnginesStuckRegisters, testing::ValuesIn(stuck_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The corpus: every EPFL design (proved) and picorv32 (co-simulated). The
// counts go to the test output for the comparison with yosys.
class EnginesCorpus : public testing::TestWithParam<const char*> {};

TEST_P(EnginesCorpus, MapsToAnEquivalentAtomNetlist) {
    TORVANE_REQUIRE_TOOLS("yosys", "iverilog", "berkeley-abc");
    TORVANE_REQUIRE_EQUIV_CHECK();
    std::string name = GetParam();
    bool cpu = name == "picorv32";
    std::string src = cpu ? std::string(TORVANE_CORPUS "/picorv32/picorv32.v") : TORVANE_CORPUS "/epfl/" + name + ".v";
    std::string top = cpu ? "picorv32" : "top";
    fs::path dir = scratch_dir("engines_corpus", name);
    SYNTHESIZED s = synthesize(src, top, dir);
    ASSERT_NE(s.atoms, nullptr);
    std::cout << "engines figures: " << name << " luts " << s.result.luts << " registers " << s.result.registers
              << " depth " << s.result.depth << " mapped in " << s.map_seconds << " s\n";
    RecordProperty("luts", static_cast<int>(s.result.luts));
    RecordProperty("registers", static_cast<int>(s.result.registers));
    EXPECT_EQ(torvane_test::equiv_check({"--gold", src, "--gate", s.gate, "--top", top, "--method", cpu ? "sim" : "auto"},
                                        1200),
              "");
}

INSTANTIATE_TEST_SUITE_P(All, EnginesCorpus,
                         testing::Values("adder", "arbiter", "cavlc", "ctrl", "int2float", "max", "router",
                                         "picorv32"));

}  // namespace
