// The engines' RAM atoms processed and checked as the families' RAM atoms:
// memories mapped for a family, then each RAM atom through the bridge.
#include <gtest/gtest.h>

#include <filesystem>

#include "atom/atom.h"
#include "engines/engines.h"
#include "engines/engines_ram.h"
#include "engines_map_fixture.h"
#include "hdl_elab_fixture.h"
#include "quiet_messages.h"
#include "synth_ramcell.h"
#include "test_requirements.h"

namespace {

namespace fs = std::filesystem;
using hdl_elab_fixture::elaborate;
using hdl_elab_fixture::scratch_dir;
using hdl_elab_fixture::write_file;

// A memory of DEPTH words of WIDTH bits written at clk; read at once, or at
// clk ("clk") or at a clock of its own ("rclk").
std::string memory(int depth, int width, const std::string& read_clock) {
    int abits = 1;
    while ((1 << abits) < depth) ++abits;
    std::string a = std::to_string(abits - 1), w = std::to_string(width - 1);
    bool clocked = !read_clock.empty();
    return "module top(input clk, input rclk, input we, input [" + a + ":0] wa, input [" + a + ":0] ra, input [" + w +
           ":0] d, output " + (clocked ? "reg " : "") + "[" + w + ":0] q);\n  reg [" + w + ":0] m [0:" +
           std::to_string(depth - 1) + "];\n  always @(posedge clk) if (we) m[wa] <= d;\n" +
           (clocked ? "  always @(posedge " + read_clock + ") q <= m[ra];\n" : "  assign q = m[ra];\n") +
           "endmodule\n";
}

using engines_map_fixture::MAPPED;

// The RAM atoms of a mapped memory.
std::vector<CDB_ATOM_NODE*> rams_of(const MAPPED& m) {
    std::vector<CDB_ATOM_NODE*> out;
    for (CDB_ATOM_NODE* a : m.atoms->raw_nodes())
        if (engines_ram_model_name(a->get_atom_type())) out.push_back(a);
    return out;
}

MAPPED map_memory(const std::string& name, const std::string& family, const std::string& source) {
    MAPPED m = engines_map_fixture::map_source(scratch_dir("ramcell_engine_atoms", name), source, family);
    EXPECT_NE(m.atoms, nullptr) << m.result.error;
    return m;
}

struct CASE {
    const char* name;
    const char* family;
    int depth, width;
    const char* read_clock;  // "" read at once
    CDB_ATOM_TYPE kind;
    const char* error;  // the first message's ID name; null when legal
    const char* mode_param;  // a parameter processing gives a legal atom
    bool deepened = false;   // the atom made 64 words deep on 6 address lines by hand
};

// The engines never choose a LUT-RAM beyond the family's limits; an atom
// made so by hand stands for one that reaches the bridge anyway.
void deepen(CDB_ATOM_NODE& atom) {
    cdb_atom_set_parameter(atom, "DEPTH", "64");
    atom.add_iterm(ENGINES_RAM_PORT_WADDR, 5);
    atom.add_iterm(ENGINES_RAM_PORT_RADDR, 5);
}

const CASE cases[] = {
    {"fenwyr_lutram", "Fenwyr", 32, 8, "", ENGINES_ATOM_RAM_LUTRAM, nullptr, "port_a_ram_mode"},
    {"ombrel_lutram_clocked", "Ombrel", 32, 4, "clk", ENGINES_ATOM_RAM_LUTRAM, nullptr, "port_a_ram_mode"},
    {"tessin_lutram", "Tessin", 16, 4, "", ENGINES_ATOM_RAM_LUTRAM, nullptr, "port_a_ram_mode"},
    {"dravik_lutram", "Dravik", 32, 2, "", ENGINES_ATOM_RAM_LUTRAM, nullptr, "port_a_ram_mode"},
    {"fenwyr_block", "Fenwyr", 128, 8, "clk", ENGINES_ATOM_RAM_BLOCK, nullptr, "port_a_ram_mode"},
    {"ombrel_block_two_clocks", "Ombrel", 256, 16, "rclk", ENGINES_ATOM_RAM_BLOCK, nullptr, "port_a_ram_mode"},
    {"dravik_block", "Dravik", 2048, 8, "clk", ENGINES_ATOM_RAM_BLOCK, nullptr, "port_a_ram_mode"},
    {"tessin_block", "Tessin", 512, 16, "clk", ENGINES_ATOM_RAM_BLOCK, nullptr, "port_a_ram_mode"},
    // The family's LUT-RAM holds 32 bits on 5 address lines.
    {"fenwyr_lutram_too_deep", "Fenwyr", 32, 4, "", ENGINES_ATOM_RAM_LUTRAM,
     "ERAMCELL_ATOM_LUTRAM_TOO_MANY_ADDRESS_LINE", nullptr, true},
    {"dravik_lutram_too_deep", "Dravik", 32, 1, "", ENGINES_ATOM_RAM_LUTRAM,
     "ERAMCELL_ATOM_LUTRAM_TOO_MANY_ADDRESS_LINE", nullptr, true},
};

class RamcellEngineAtoms : public testing::TestWithParam<CASE> {};

// A legal atom gets the family atom's parameters, and processing it again
// gives the same ones; an illegal one posts the family's error, refuses
// with its text and keeps the engines' parameters alone.
TEST_P(RamcellEngineAtoms, ProcessedAndChecked) {
    TORVANE_REQUIRE_TOOLS("yosys", "berkeley-abc");
    const CASE& c = GetParam();
    QUIET_MESSAGES quiet;
    MAPPED m = map_memory(c.name, c.family, memory(c.depth, c.width, c.read_clock));
    ASSERT_NE(m.atoms, nullptr);
    std::vector<CDB_ATOM_NODE*> rams = rams_of(m);
    ASSERT_EQ(rams.size(), 1u);
    CDB_ATOM_NODE& atom = *rams[0];
    ASSERT_EQ(atom.get_atom_type(), c.kind);
    if (c.deepened) deepen(atom);
    const auto engines_params = atom.get_parameter_vector();

    std::string error;
    bool legal = ramcell_process_engine_ram_atom(atom, c.family, &error);
    std::vector<MSG_RECORD> errors = msg_get_default_report()->find(c.error ? c.error : "");
    if (c.error) {
        EXPECT_FALSE(legal);
        ASSERT_FALSE(errors.empty()) << error;
        EXPECT_EQ(error, errors[0].text);
        EXPECT_EQ(atom.get_parameter_vector(), engines_params);
        return;
    }
    ASSERT_TRUE(legal) << error;
    EXPECT_EQ(msg_get_default_report()->get_msg_count(MSG_POST_TYPE_ERROR), 0);
    EXPECT_TRUE(cdb_atom_parameter(atom, c.mode_param).has_value());
    EXPECT_EQ(cdb_atom_parameter(atom, "WIDTH"), std::to_string(c.width));  // the engines' own stay
    const auto processed = atom.get_parameter_vector();
    ASSERT_TRUE(ramcell_process_engine_ram_atom(atom, c.family, &error)) << error;
    EXPECT_EQ(atom.get_parameter_vector(), processed);
}

INSTANTIATE_TEST_SUITE_P(All, RamcellEngineAtoms, testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A family without RAM primitives, or an atom that is no RAM, passes as it is.
TEST(RamcellEngineAtoms, OtherFamiliesAndAtomsPassUntouched) {
    CDB_ATOM_NETLIST atoms;
    CDB_ATOM_NODE* ram = atoms.add_node(std::make_unique<CDB_ATOM_NODE>(ENGINES_ATOM_RAM_LUTRAM, nullptr));
    cdb_atom_set_parameter(*ram, "WIDTH", "4");
    CDB_ATOM_NODE* lut = atoms.add_node(std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_LGCELL_LUT, nullptr));
    std::string error;
    EXPECT_TRUE(ramcell_process_engine_ram_atom(*ram, "Kestrin", &error));
    EXPECT_TRUE(ramcell_process_engine_ram_atom(*lut, "Fenwyr", &error));
    EXPECT_EQ(ram->parameters().size(), 1u);
    EXPECT_TRUE(lut->parameters().empty());
    // A RAM atom of a RAM family whose geometry cannot be read is refused.
    EXPECT_FALSE(ramcell_process_engine_ram_atom(*ram, "Fenwyr", &error));
    EXPECT_NE(error.find("DEPTH"), std::string::npos) << error;
}

}  // namespace
