// Memories and the families' RAM atoms: which memories each family's RAM
// sizes take, and that a netlist holding RAM atoms co-simulates equal to
// its source through the atoms' Verilog models.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "atom/atom.h"
#include "engines/engines.h"
#include "engines/engines_ram.h"
#include "equiv_check.h"
#include "engines_map_fixture.h"
#include "hdl_elab_fixture.h"
#include "test_requirements.h"

namespace {

namespace fs = std::filesystem;
using hdl_elab_fixture::elaborate;
using hdl_elab_fixture::scratch_dir;
using hdl_elab_fixture::write_file;

// A memory of DEPTH words of WIDTH bits, written at the clock, read at the
// clock (READ "clocked") or at once.
std::string memory(int depth, int width, bool clocked) {
    int abits = 1;
    while ((1 << abits) < depth) ++abits;
    std::string a = std::to_string(abits - 1), w = std::to_string(width - 1);
    return "module top(input clk, input we, input [" + a + ":0] wa, input [" + a + ":0] ra, input [" + w +
           ":0] d, output " + (clocked ? "reg " : "") + "[" + w + ":0] q);\n  reg [" + w + ":0] m [0:" +
           std::to_string(depth - 1) + "];\n  always @(posedge clk) if (we) m[wa] <= d;\n" +
           (clocked ? "  always @(posedge clk) q <= m[ra];\n" : "  assign q = m[ra];\n") + "endmodule\n";
}

// A ROM of DEPTH words (contents from an initial loop) read at the clock
// or at once.
std::string rom(int depth, int width, bool clocked) {
    int abits = 1;
    while ((1 << abits) < depth) ++abits;
    std::string a = std::to_string(abits - 1), w = std::to_string(width - 1);
    return "module top(input clk, input [" + a + ":0] ra, output " + (clocked ? "reg " : "") + "[" + w +
           ":0] q);\n  reg [" + w + ":0] m [0:" + std::to_string(depth - 1) +
           "];\n  integer i;\n  initial for (i = 0; i < " + std::to_string(depth) +
           "; i = i + 1) m[i] = i * 7 + 3;\n" +
           (clocked ? "  always @(posedge clk) q <= m[ra];\n" : "  assign q = m[ra];\n") + "endmodule\n";
}

// A bidirectional dual-port RAM: two ports writing and reading at their
// own addresses, reads registered or not.
std::string dual_port(int depth, int width, bool clocked) {
    int abits = 1;
    while ((1 << abits) < depth) ++abits;
    std::string a = std::to_string(abits - 1), w = std::to_string(width - 1);
    std::string reads = clocked ? "  always @(posedge clk) begin qa <= m[wa]; qb <= m[ra]; end\n"
                                : "  assign qa = m[wa];\n  assign qb = m[ra];\n";
    return "module top(input clk, input we, input web, input [" + a + ":0] wa, input [" + a + ":0] ra, input [" + w +
           ":0] d, output " + (clocked ? "reg " : "") + "[" + w + ":0] qa, output " + (clocked ? "reg " : "") + "[" +
           w + ":0] qb);\n  reg [" + w + ":0] m [0:" + std::to_string(depth - 1) +
           "];\n  always @(posedge clk) begin if (we) m[wa] <= d; if (web) m[ra] <= ~d; end\n" + reads + "endmodule\n";
}

// The same with only the second write port's address read.
std::string dual_port_one_read(int depth, int width, bool clocked) {
    std::string text = dual_port(depth, width, clocked);
    for (const char* read : {" qa <= m[wa];", "  assign qa = m[wa];\n"}) {
        size_t at = text.find(read);
        if (at != std::string::npos) text.erase(at, std::string(read).size());
    }
    return text;
}

enum FORM { SIMPLE, ROM, DUAL, DUAL_ONE_READ };

struct KIND_CASE {
    const char* name;
    const char* family;
    int depth, width;
    bool clocked;
    CDB_ATOM_TYPE kind;  // 0: expanded to registers
    FORM form = SIMPLE;
};

const KIND_CASE kind_cases[] = {
    {"fenwyr_lutram_at_limit", "Fenwyr", 32, 8, false, ENGINES_ATOM_RAM_LUTRAM},
    // Fenwyr and Dravik LUT-RAMs hold 32 words on 5 address lines.
    {"fenwyr_over_lutram", "Fenwyr", 64, 4, false, 0},
    {"dravik_over_lutram", "Dravik", 64, 4, false, 0},
    {"dravik_over_lutram_clocked", "Dravik", 64, 4, true, ENGINES_ATOM_RAM_BLOCK},
    {"fenwyr_deep_unclocked", "Fenwyr", 128, 8, false, 0},
    {"fenwyr_deep_clocked", "Fenwyr", 128, 8, true, ENGINES_ATOM_RAM_BLOCK},
    {"fenwyr_too_wide_for_block", "Fenwyr", 128, 48, true, 0},
    {"fenwyr_too_many_bits", "Fenwyr", 1024, 32, true, 0},
    {"ombrel_lutram_at_limit", "ombrel", 32, 4, true, ENGINES_ATOM_RAM_LUTRAM},
    {"ombrel_over_lutram", "Ombrel", 64, 4, false, 0},
    {"dravik_address_too_wide", "Dravik", 4096, 4, true, 0},
    {"dravik_block", "Dravik", 2048, 8, true, ENGINES_ATOM_RAM_BLOCK},
    {"tessin_lutram_at_limit", "Tessin", 16, 4, false, ENGINES_ATOM_RAM_LUTRAM},
    {"tessin_block_bits", "Tessin", 512, 32, true, 0},
    {"no_family", "", 16, 4, false, 0},
    {"unknown_family", "Nowhere", 16, 4, false, 0},
    {"fenwyr_rom_lutram", "Fenwyr", 32, 8, false, ENGINES_ATOM_RAM_LUTRAM, ROM},
    {"dravik_rom_over_lutram", "Dravik", 64, 8, false, 0, ROM},
    {"fenwyr_rom_deep_unclocked", "Fenwyr", 128, 8, false, 0, ROM},
    {"fenwyr_rom_block", "Fenwyr", 128, 8, true, ENGINES_ATOM_RAM_BLOCK, ROM},
    {"tessin_rom_too_many_bits", "Tessin", 512, 32, true, 0, ROM},
    {"fenwyr_dual_port_never_lutram", "Fenwyr", 16, 8, true, ENGINES_ATOM_RAM_BLOCK, DUAL},
    {"fenwyr_dual_port_unclocked", "Fenwyr", 16, 8, false, 0, DUAL},
    {"dravik_dual_port_block", "Dravik", 256, 16, true, ENGINES_ATOM_RAM_BLOCK, DUAL},
    {"ombrel_dual_port_too_wide", "Ombrel", 64, 48, true, 0, DUAL},
    {"tessin_dual_port_one_port_read", "Tessin", 64, 8, true, ENGINES_ATOM_RAM_BLOCK, DUAL_ONE_READ},
};

class EnginesRamKinds : public testing::TestWithParam<KIND_CASE> {};

TEST_P(EnginesRamKinds, FamilyGeometryDecides) {
    TORVANE_REQUIRE_TOOLS("yosys");
    const KIND_CASE& c = GetParam();
    fs::path dir = scratch_dir("engines_ram_kind", c.name);
    HDL_ELAB_REQUEST req;
    auto source = c.form == ROM ? rom : c.form == DUAL ? dual_port : c.form == DUAL_ONE_READ ? dual_port_one_read : memory;
    req.sources = {write_file(dir / "top.v", source(c.depth, c.width, c.clocked))};
    req.top = "top";
    auto e = elaborate(req);
    ASSERT_TRUE(e->ok) << e->r.messages_text();
    std::vector<CDB_ATOM_TYPE> kinds;
    for (const CDB_SGATE_NODE* n : e->h.get_netlist()->live_nodes())
        if (n->get_sgate_type() == CDB_SGATE_SYNCHRONOUS_RAM_ENUM) kinds.push_back(engines_ram_atom_kind(*n, c.family));
    EXPECT_EQ(kinds, std::vector<CDB_ATOM_TYPE>{c.kind});
}

INSTANTIATE_TEST_SUITE_P(All, EnginesRamKinds, testing::ValuesIn(kind_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Elaborates SOURCE, maps it with the RAM atoms of FAMILY ("" expands
// memories into registers and logic), lets CHECK look at the atom netlist
// and co-simulates that netlist against the source for CYCLES cycles.
template <class Check>
void map_and_cosimulate(const char* name, const char* source, const char* family, int cycles, Check check) {
    fs::path dir = scratch_dir(name, *family ? family : "expanded");
    engines_map_fixture::MAPPED m = engines_map_fixture::map_source(dir, source, family);
    ASSERT_NE(m.atoms, nullptr) << m.result.error;
    std::string error;
    check(*m.atoms, m.result);
    std::string gate = (dir / "top_atoms.v").string();
    ASSERT_TRUE(engines_write_atom_verilog_file(*m.atoms, "top", gate, &error)) << error;
    EXPECT_EQ(torvane_test::equiv_check({"--gold", m.source_path, "--gate", gate, "--top", "top", "--method", "sim",
                                         "--cycles", std::to_string(cycles)},
                                        600),
              "")
        << family;
}

// A write clock on the falling edge, two reads of one memory (two LUT-RAMs
// written alike, one read registered with an enable) and a block RAM read
// through an enabled register: mapped with RAM atoms, the netlist behaves
// like the source, and expanding the memories instead leaves no RAM atom.
constexpr const char* MIXED = R"(
module top(input clk, input we, input [4:0] wa, input [7:0] d, input [4:0] ra, input [4:0] rb,
           input re, output [7:0] qa, output reg [7:0] qb, input [6:0] ba, input [6:0] bra, input bwe,
           output reg [3:0] bq);
  reg [7:0] m [0:31];
  always @(negedge clk) if (we) m[wa] <= d;
  assign qa = m[ra];
  always @(posedge clk) if (re) qb <= m[rb];
  reg [3:0] b [0:99];
  always @(posedge clk) if (bwe) b[ba] <= d[3:0];
  always @(posedge clk) if (re) bq <= b[bra];
endmodule
)";

TEST(EnginesRam, AtomsCoSimulateEqualToTheSource) {
    TORVANE_REQUIRE_TOOLS("yosys", "iverilog", "berkeley-abc");
    TORVANE_REQUIRE_EQUIV_CHECK();
    for (const char* family : {"Fenwyr", ""})
        map_and_cosimulate("engines_ram_mixed", MIXED, family, 400, [&](const CDB_ATOM_NETLIST&, const ENGINES_MAP_RESULT& result) {
            EXPECT_EQ(result.rams, *family ? 3u : 0u) << family;
        });
}

// ROMs, a RAM with initial contents and a bidirectional dual-port RAM:
// as RAM atoms (a LUT-RAM ROM, a block-RAM ROM read through its register,
// a block RAM with two ports) and expanded to registers and logic alike,
// the netlist behaves like the source. The checker sets the inputs in the
// order of their names, the write enables before the clock: an undefined
// enable at the first edge would make known words unknown in the netlist.
constexpr const char* CONTENTS_AND_PORTS = R"(
module top(input clk, input [3:0] a, input [6:0] b, output [7:0] ya, output reg [9:0] yb,
           input ce, input [2:0] wa, input [5:0] d, output [5:0] q,
           input awe, input bwe, input [4:0] pa, input [4:0] pb, input [7:0] pd, output reg [7:0] qa, output reg [7:0] qb);
  reg [7:0] s [0:15];
  reg [9:0] l [0:127];
  reg [5:0] r [0:7];
  integer i;
  initial begin
    for (i = 0; i < 16; i = i + 1) s[i] = i * 37 + 5;
    for (i = 0; i < 128; i = i + 1) l[i] = i * 91 + 17;
    r[0] = 6'h2a; r[3] = 6'h15;
  end
  assign ya = s[a];
  always @(posedge clk) yb <= l[b];
  always @(posedge clk) if (ce) r[wa] <= d;
  assign q = r[wa ^ 3'd3];
  reg [7:0] t [0:31];
  always @(posedge clk) begin
    if (awe) t[pa] <= pd;
    if (bwe) t[pb] <= ~pd;
    qa <= t[pa];
    qb <= t[pb];
  end
endmodule
)";

TEST(EnginesRam, ContentsAndSecondPortsCoSimulateEqualToTheSource) {
    TORVANE_REQUIRE_TOOLS("yosys", "iverilog", "berkeley-abc");
    TORVANE_REQUIRE_EQUIV_CHECK();
    for (const char* family : {"Fenwyr", ""})
        map_and_cosimulate("engines_ram_contents", CONTENTS_AND_PORTS, family, 500,
                           [&](const CDB_ATOM_NETLIST& atoms, const ENGINES_MAP_RESULT&) {
                               std::vector<std::string> modes;
                               for (const CDB_ATOM_NODE* a : atoms.raw_nodes())
                                   if (engines_ram_model_name(a->get_atom_type()))
                                       modes.push_back(std::string(engines_ram_model_name(a->get_atom_type())) + " " +
                                                       cdb_atom_parameter(*a, "MODE").value_or("") +
                                                       (cdb_atom_parameter(*a, "INIT") ? " init" : ""));
                               std::sort(modes.begin(), modes.end());
                               std::vector<std::string> expected = {"tv_ram_block bidir_dual_port", "tv_ram_block rom init",
                                                                    "tv_ram_lutram rom init",
                                                                    "tv_ram_lutram simple_dual_port init"};
                               EXPECT_EQ(modes, *family ? expected : std::vector<std::string>{}) << family;
                           });
}

// ROMs read at inverted address lines (a reversed index, as VHDL's ROMs
// come, and a few lines inverted): the LUT-RAM holds the words moved, so
// no LUT inverts its address, and it reads the same words as the source.
constexpr const char* INVERTED_ROM_INDEX = R"(
module top(input [3:0] a, input [2:0] b, output [7:0] ya, output [5:0] yb);
  reg [7:0] s [0:15];
  reg [5:0] t [0:7];
  integer i;
  initial begin
    for (i = 0; i < 16; i = i + 1) s[i] = i * 37 + 5;
    for (i = 0; i < 8; i = i + 1) t[i] = i * 11 + 3;
  end
  assign ya = s[4'd15 - a];
  assign yb = t[b ^ 3'b101];
endmodule
)";

TEST(EnginesRam, RomsReadAtInvertedAddressLinesNeedNoLut) {
    TORVANE_REQUIRE_TOOLS("yosys", "iverilog", "berkeley-abc");
    TORVANE_REQUIRE_EQUIV_CHECK();
    map_and_cosimulate("engines_ram_inverted_rom", INVERTED_ROM_INDEX, "Fenwyr", 200,
                       [&](const CDB_ATOM_NETLIST&, const ENGINES_MAP_RESULT& result) {
                           EXPECT_EQ(result.rams, 2u);
                           EXPECT_EQ(result.luts, 0u);
                       });
}

}  // namespace
