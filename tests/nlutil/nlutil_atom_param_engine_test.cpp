// The engines' LUT and register atoms processed as the family's logic cell
// and flip-flop: a mapped design's atoms all pass through the cell hook and
// keep their function; an atom whose mask or power-up the cell refuses
// fails with the cell's message; families without cells of their own pass.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "atom/atom.h"
#include "atom/atom_kinds.h"
#include "engines/engines_cell_hook.h"
#include "engines_map_fixture.h"
#include "hdl_elab_fixture.h"
#include "nlutil_atom_param.h"
#include "quiet_messages.h"
#include "test_requirements.h"

namespace {

std::map<CDB_ATOM_TYPE, int> g_passed;
std::string g_family;  // the family the atoms were processed for

bool counting_hook(CDB_ATOM_NODE& atom, const std::string& family, std::string* error) {
    bool ok = nlutil_process_engine_cell_atom(atom, family, error);
    if (ok) ++g_passed[atom.get_atom_type()];
    g_family = family;
    return ok;
}

struct HOOK_SCOPE {
    HOOK_SCOPE() {
        g_passed.clear();
        g_family.clear();
        engines_set_cell_hook(counting_hook);
    }
    ~HOOK_SCOPE() { engines_set_cell_hook(nullptr); }
};

// One atom of the kind, its inputs fed by pins, with a parameter.
struct ONE_ATOM {
    CDB_ATOM_NETLIST atoms;
    CDB_ATOM_NODE* atom = nullptr;
    ONE_ATOM(CDB_ATOM_TYPE kind, int inputs, const char* param, const std::string& value) {
        atom = atoms.add_node(std::make_unique<CDB_ATOM_NODE>(kind, nullptr));
        for (int k = 0; k < inputs; ++k) {
            auto* pin = atoms.add_node(std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_IO_INPUT, nullptr));
            const bool lut = kind == CDB_ATOM_LGCELL_LUT;
            auto port = static_cast<uint16_t>(lut ? int(CDB_ATOM_PORT_DATA) : int(CDB_ATOM_PORT_D) + k);
            pin->add_oterm(CDB_ATOM_PORT_PAD)->connect(atom->add_iterm(port, static_cast<uint16_t>(lut ? k : 0)));
        }
        atom->add_oterm(CDB_ATOM_PORT_OUT);
        cdb_atom_set_parameter(*atom, param, value);
    }
};

}  // namespace

// Every LUT and register atom of a mapped design goes through the family's
// cell processing, in each family with cells of its own, and is accepted.
TEST(NlutilEngineAtoms, MappedLutsAndRegistersPassTheFamilysCells) {
    TORVANE_REQUIRE_TOOLS("yosys", "berkeley-abc");
    QUIET_MESSAGES quiet;
    const char* source = R"(
module top(input clk, rst_n, en, input [3:0] a, b, output reg [3:0] q);
  initial q = 4'b1010;
  always @(posedge clk or negedge rst_n) if (!rst_n) q <= 0; else if (en) q <= (a ^ b) + q;
endmodule
)";
    // The cell rules apply whether memories become RAM atoms or not.
    struct CASE {
        const char* family;
        bool ram_atoms;
    };
    for (const CASE c : {CASE{"Fenwyr", true}, CASE{"Ombrel", true}, CASE{"Dravik", true}, CASE{"Fenwyr", false}}) {
        const std::string family = c.family;
        SCOPED_TRACE(family + (c.ram_atoms ? "" : " without RAM atoms"));
        HOOK_SCOPE scope;
        engines_map_fixture::MAPPED m = engines_map_fixture::map_source(
            hdl_elab_fixture::scratch_dir("nlutil_engine_atoms", family + (c.ram_atoms ? "" : "_noram")), source,
            family, c.ram_atoms);
        ASSERT_NE(m.atoms, nullptr) << m.result.error;
        EXPECT_EQ(g_family, family);
        EXPECT_EQ(g_passed[CDB_ATOM_LGCELL_FF], 4);
        EXPECT_GT(g_passed[CDB_ATOM_LGCELL_LUT], 0);
    }
}

// The cell's rules decide: a mask or power-up it refuses fails the atom
// with the cell's message, and a legal mask comes back in the atom's form.
TEST(NlutilEngineAtoms, CellRulesDecideAndFamiliesWithoutCellsPass) {
    QUIET_MESSAGES quiet;
    struct CASE {
        const char* family;
        CDB_ATOM_TYPE kind;
        const char* value;
        const char* error;  // in the refusal; null: accepted
    } cases[] = {
        {"Fenwyr", CDB_ATOM_LGCELL_LUT, "6", nullptr},
        {"Fenwyr", CDB_ATOM_LGCELL_LUT, "zz", "illegal format for LUT_MASK"},
        {"Ombrel", CDB_ATOM_LGCELL_LUT, "zz", "illegal format for LUT_MASK"},
        {"Dravik", CDB_ATOM_LGCELL_LUT, "6", nullptr},
        {"Fenwyr", CDB_ATOM_LGCELL_FF, "high", nullptr},
        {"Sennet 10", CDB_ATOM_LGCELL_FF, "maybe", "illegal value for POWER_UP parameter"},
        {"Dravik", CDB_ATOM_LGCELL_FF, "maybe", "illegal value for POWER_UP parameter"},
        {"Kestrin", CDB_ATOM_LGCELL_FF, "maybe", nullptr},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + c.value);
        const bool lut = c.kind == CDB_ATOM_LGCELL_LUT;
        ONE_ATOM one(c.kind, 2, lut ? CDB_ATOM_PARAM_LUT_MASK : CDB_ATOM_PARAM_POWER_UP, c.value);
        std::string error;
        EXPECT_EQ(nlutil_process_engine_cell_atom(*one.atom, c.family, &error), c.error == nullptr);
        if (c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
        EXPECT_EQ(cdb_atom_parameter(*one.atom, lut ? CDB_ATOM_PARAM_LUT_MASK : CDB_ATOM_PARAM_POWER_UP), c.value);
    }
}

// Atoms processed one after another each meet the cell as if alone: a
// refused mask, a power-up or a constant input of one atom leaves nothing
// behind for the next, over many thousands of atoms of each kind.
TEST(NlutilEngineAtoms, EachAtomIsJudgedOnItsOwn) {
    QUIET_MESSAGES quiet;
    struct CASE {
        CDB_ATOM_TYPE kind;
        const char* value;
        bool ok;
        const char* after;  // the parameter afterwards
    } cases[] = {
        {CDB_ATOM_LGCELL_LUT, "zz", false, "zz"},
        {CDB_ATOM_LGCELL_LUT, "6", true, "6"},
        {CDB_ATOM_LGCELL_FF, "high", true, "high"},
        {CDB_ATOM_LGCELL_FF, "dont_care", true, "dont_care"},
        {CDB_ATOM_LGCELL_FF, "maybe", false, "maybe"},
        {CDB_ATOM_LGCELL_FF, "low", true, "low"},
    };
    for (const char* family : {"Fenwyr", "Dravik"}) {
        for (int round = 0; round < 1500; ++round) {
            for (const CASE& c : cases) {
                SCOPED_TRACE(std::string(family) + " " + c.value + " round " + std::to_string(round));
                const bool lut = c.kind == CDB_ATOM_LGCELL_LUT;
                const char* param = lut ? CDB_ATOM_PARAM_LUT_MASK : CDB_ATOM_PARAM_POWER_UP;
                ONE_ATOM one(c.kind, 2, param, c.value);
                std::string error;
                ASSERT_EQ(nlutil_process_engine_cell_atom(*one.atom, family, &error), c.ok) << error;
                ASSERT_EQ(cdb_atom_parameter(*one.atom, param), c.after);
            }
        }
    }
}
