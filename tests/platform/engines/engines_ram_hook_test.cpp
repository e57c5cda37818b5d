// The RAM hook of the mapper: called once per RAM atom, connected, with the
// family; what it sets stays on the atom; a refusal fails the mapping with
// the atom named; without a hook the atoms keep the engines' parameters.
#include <gtest/gtest.h>

#include <filesystem>

#include "atom/atom.h"
#include "engines/engines.h"
#include "engines/engines_ram.h"
#include "engines/engines_ram_hook.h"
#include "engines_map_fixture.h"
#include "hdl_elab_fixture.h"
#include "test_requirements.h"

namespace {

namespace fs = std::filesystem;
using hdl_elab_fixture::elaborate;
using hdl_elab_fixture::scratch_dir;
using hdl_elab_fixture::write_file;

// Two memories: a LUT-RAM and a block RAM in every family with RAM atoms.
constexpr const char* TWO_MEMORIES = R"(
module top(input clk, input we, input [4:0] wa, input [3:0] d, input [4:0] ra, output [3:0] q,
           input [7:0] ba, input [7:0] bra, output reg [3:0] bq);
  reg [3:0] m [0:15];
  always @(posedge clk) if (we) m[wa[3:0]] <= d;
  assign q = m[ra[3:0]];
  reg [3:0] b [0:255];
  always @(posedge clk) if (we) b[ba] <= d;
  always @(posedge clk) bq <= b[bra];
endmodule
)";

// What the hook saw at one call, copied out so that a test can check it once the mapping is over.
struct CALL {
    CDB_ATOM_TYPE type;
    std::string family;
    bool connected;  // every input term has its source
};
// The hook is a plain function and carries no state of its own, so its record and its switch are
// globals that HOOK_SCOPE resets.
std::vector<CALL> g_calls;
bool g_refuse_block = false;

// Records the call, then either refuses a block RAM with a message or marks the atom with the
// family and accepts it.
bool recording_hook(CDB_ATOM_NODE& atom, const std::string& family, std::string* error) {
    bool connected = true;
    for (const auto& t : atom.iterms()) connected = connected && t->get_source();
    // Recorded ahead of the refusal, so a refused atom counts as a call too.
    g_calls.push_back({atom.get_atom_type(), family, connected});
    if (g_refuse_block && atom.get_atom_type() == ENGINES_ATOM_RAM_BLOCK) {
        *error = "no such block here";
        return false;
    }
    // The mark lets a test see, in the finished netlist, that what the hook sets stays on the
    // atom.
    cdb_atom_set_parameter(atom, "checked", family);
    return true;
}

// Restores "no hook" whatever the test did.
struct HOOK_SCOPE {
    // Clears the record and the refusal before installing the hook, so a test that wants a refusal
    // sets g_refuse_block after building the scope.
    explicit HOOK_SCOPE(ENGINES_RAM_HOOK hook) {
        g_calls.clear();
        g_refuse_block = false;
        engines_set_ram_hook(hook);
    }
    // Runs also when a failed ASSERT returns early from the test, so the hook can't leak into the
    // next one.
    ~HOOK_SCOPE() { engines_set_ram_hook(nullptr); }
};

using engines_map_fixture::MAPPED;

MAPPED map(const std::string& name, const std::string& family) {
    return engines_map_fixture::map_source(scratch_dir("engines_ram_hook", name), TWO_MEMORIES, family);
}

// Keeps the atoms whose type has a RAM model name. The pointers belong to the netlist and must not
// outlive it.
std::vector<const CDB_ATOM_NODE*> rams_of(const CDB_ATOM_NETLIST& atoms) {
    std::vector<const CDB_ATOM_NODE*> out;
    for (const CDB_ATOM_NODE* a : atoms.raw_nodes())
        if (engines_ram_model_name(a->get_atom_type())) out.push_back(a);
    return out;
}

}  // namespace

TEST(EnginesRamHook, CalledOncePerConnectedRamAtom) {
    TORVANE_REQUIRE_TOOLS("yosys", "berkeley-abc");
    HOOK_SCOPE scope(recording_hook);
    EXPECT_EQ(engines_ram_hook(), recording_hook);
    MAPPED m = map("called", "Dravik");
    ASSERT_NE(m.atoms, nullptr) << m.result.error;
    // An ASSERT, because the record is indexed at 0 and 1 below.
    ASSERT_EQ(g_calls.size(), 2u);
    for (const CALL& c : g_calls) {
        EXPECT_EQ(c.family, "Dravik");
        EXPECT_TRUE(c.connected);
    }
    EXPECT_NE(g_calls[0].type, g_calls[1].type);  // one LUT-RAM, one block
    for (const CDB_ATOM_NODE* a : rams_of(*m.atoms)) EXPECT_EQ(cdb_atom_parameter(*a, "checked"), "Dravik");
}

TEST(EnginesRamHook, RefusalFailsTheMappingNamingTheAtom) {
    TORVANE_REQUIRE_TOOLS("yosys", "berkeley-abc");
    HOOK_SCOPE scope(recording_hook);
    // Has to follow the scope, whose constructor turns the refusal off.
    g_refuse_block = true;
    MAPPED m = map("refused", "Fenwyr");
    EXPECT_EQ(m.atoms, nullptr);
    EXPECT_NE(m.result.error.find("RAM atom \""), std::string::npos) << m.result.error;
    // Only the end of the atom's name is matched, the b of the block RAM's memory in the source;
    // what precedes it is left open. The text after the colon is the hook's own message.
    EXPECT_NE(m.result.error.find("b\" is illegal in family Fenwyr: no such block here"), std::string::npos)
        << m.result.error;
}

TEST(EnginesRamHook, WithoutHookOrRamsNothingIsCalled) {
    TORVANE_REQUIRE_TOOLS("yosys", "berkeley-abc");
    HOOK_SCOPE scope(recording_hook);
    // The hook is still installed here, so an empty record shows that this mapping never called
    // it.
    MAPPED expanded = map("no_rams", "");  // memories become registers
    ASSERT_NE(expanded.atoms, nullptr) << expanded.result.error;
    EXPECT_TRUE(g_calls.empty());

    // Setting a hook hands back the one it replaces. The scope's destructor later sets null once
    // more, which changes nothing.
    EXPECT_EQ(engines_set_ram_hook(nullptr), recording_hook);
    MAPPED m = map("no_hook", "Tessin");
    ASSERT_NE(m.atoms, nullptr) << m.result.error;
    // Without this count the loop below could pass by looking at no atoms at all.
    ASSERT_EQ(rams_of(*m.atoms).size(), 2u);
    for (const CDB_ATOM_NODE* a : rams_of(*m.atoms)) EXPECT_FALSE(cdb_atom_parameter(*a, "checked").has_value());
    EXPECT_TRUE(g_calls.empty());
}
