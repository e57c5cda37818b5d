// Registers of every kind read into the one normal form: which term plays
// which role, what an absent role reads, and the power-up names.
#include <gtest/gtest.h>

#include <string>

#include "sgate/sgate.h"
#include "sgate/sgate_register_form.h"
#include "wys/wys.h"

namespace {

// Nodes live in a netlist, which owns them.
template <typename NODE>
NODE* add(CDB_SGATE_NETLIST& nl, NODE* n) {
    // Returns the node with its own type, so a test can create, add and keep it in one expression.
    // The netlist frees it, so tests must not delete it.
    nl.add_node(n);
    return n;
}

// The position in this array is the input term number on the gate register: 0 is data, 1 clock, 2
// enable, 3 clear and 4 preset. The test below compares index by index, so the order matters.
constexpr SGATE_REGISTER_ROLE kGateRoles[] = {SGATE_REGISTER_D, SGATE_REGISTER_CLK, SGATE_REGISTER_ENA,
                                              SGATE_REGISTER_ACLR, SGATE_REGISTER_ASET};

TEST(SgateRegisterForm, GateRegistersTakeTheirInputsInOrder) {
    CDB_SGATE_NETLIST nl;
    CDB_SGATE_DFF* ff = add(nl, new CDB_SGATE_DFF(nullptr));
    CDB_SGATE_DFF* state = add(nl, new CDB_SGATE_STATE(nullptr));
    ff->set_power_up_dc();
    state->set_power_up_high();
    // The two nodes differ in kind and in power-up value, so a reader that returned one fixed
    // value would fail on at least one of them.
    struct CASE {
        CDB_SGATE_DFF* node;
        SGATE_POWER_UP power_up;
    } cases[] = {{ff, SGATE_POWER_UP::DONT_CARE}, {state, SGATE_POWER_UP::HIGH}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.node->get_sgate_type());
        SGATE_REGISTER_FORM f;
        ASSERT_TRUE(sgate_read_register(*c.node, &f));
        for (uint32_t k = 0; k < std::size(kGateRoles); ++k) EXPECT_EQ(f[kGateRoles[k]].term, c.node->get_iterm(k)) << k;
        // A gate register has five inputs and none for these six roles, so has() must be false for
        // each.
        for (SGATE_REGISTER_ROLE r : {SGATE_REGISTER_SCLR, SGATE_REGISTER_SSET, SGATE_REGISTER_SLOAD,
                                      SGATE_REGISTER_SDATA, SGATE_REGISTER_ALOAD, SGATE_REGISTER_ADATA})
            EXPECT_FALSE(f.has(r)) << r;
        // Clear and preset act on a 0, while enable acts on a 1.
        EXPECT_TRUE(f[SGATE_REGISTER_ACLR].active_low);
        EXPECT_TRUE(f[SGATE_REGISTER_ASET].active_low);
        EXPECT_FALSE(f[SGATE_REGISTER_ENA].active_low);
        EXPECT_EQ(f.q, c.node->get_oterm(0));
        EXPECT_EQ(f.power_up, c.power_up);
    }
}

// The device's register cell with only data and clock driven: the enable
// is always on, clear and preset never act, absent synchronous controls
// read 0; an input the cell has but leaves open reads its absent level too.
TEST(SgateRegisterForm, RegisterCellMissingInputsReadTheirAbsentLevel) {
    CDB_SGATE_NETLIST nl;
    auto* cell = add(nl, new CDB_SGATE_WYSIWYG(nullptr, WYS_TYPE_FFCELL));
    auto* pin = add(nl, new CDB_SGATE_IO(0u, CDB_IO_INPUT));
    // The clock is added before the data on purpose of the check: here the clock is term 0 and the
    // data term 1, the reverse of a gate register. Roles must therefore be found by port, not by
    // position.
    CDB_SGATE_ITERM* clk = cell->add_input_term(WYS_PORT_FF_CLK);
    CDB_SGATE_ITERM* d = cell->add_input_term(WYS_PORT_FF_D);
    // Added but left unconnected, so has() is expected to be false for it, just as for inputs the
    // cell lacks.
    cell->add_input_term(WYS_PORT_FF_ENA);
    pin->get_oterm(0)->insert_fanout(clk);
    // A data input tied to ground still fills its role; a constant is not the same as an open
    // input.
    d->set_gnd();
    CDB_SGATE_OTERM* q = cell->add_output_term(WYS_OPORT_Q);
    SGATE_REGISTER_FORM f;
    ASSERT_TRUE(sgate_read_register(*cell, &f));
    EXPECT_EQ(f[SGATE_REGISTER_D].term, d);
    EXPECT_EQ(f[SGATE_REGISTER_CLK].term, clk);
    EXPECT_EQ(f.q, q);
    EXPECT_EQ(f.power_up, SGATE_POWER_UP::LOW);
    // Each level is the one at which the input does nothing. Clear and preset read 1 because they
    // act on 0, and the enable reads 1 because it must let data through.
    struct ABSENT {
        SGATE_REGISTER_ROLE role;
        bool level;
    } absent[] = {{SGATE_REGISTER_ENA, true},   {SGATE_REGISTER_ACLR, true}, {SGATE_REGISTER_ASET, true},
                  {SGATE_REGISTER_SCLR, false}, {SGATE_REGISTER_SSET, false}, {SGATE_REGISTER_SDATA, false}};
    for (const ABSENT& a : absent) {
        EXPECT_FALSE(f.has(a.role)) << a.role;
        EXPECT_EQ(f.absent_level(a.role), a.level) << a.role;
    }
}

TEST(SgateRegisterForm, OtherNodesAreNoRegisters) {
    CDB_SGATE_NETLIST nl;
    const CDB_SGATE_NODE* nodes[] = {add(nl, new CDB_SGATE_WYSIWYG(nullptr, WYS_TYPE_LGCELL)),
                                     add(nl, new CDB_SGATE_MUX(nullptr)), add(nl, new CDB_SGATE_LATCH(nullptr))};
    SGATE_REGISTER_FORM f;
    // Set to something other than LOW, the value a plain register cell gives, so that a write to
    // the form would show. The first node is a WYSIWYG cell like the register cell above, so its
    // type decides and not its class.
    f.power_up = SGATE_POWER_UP::HIGH;
    for (const CDB_SGATE_NODE* n : nodes) {
        EXPECT_FALSE(sgate_read_register(*n, &f)) << n->get_sgate_type();
        EXPECT_EQ(f.power_up, SGATE_POWER_UP::HIGH) << "the form is left untouched";
    }
}

TEST(SgateRegisterForm, PowerUpNamesRoundTripWithoutRegardToCase) {
    for (SGATE_POWER_UP p : {SGATE_POWER_UP::LOW, SGATE_POWER_UP::HIGH, SGATE_POWER_UP::DONT_CARE}) {
        SGATE_POWER_UP back = SGATE_POWER_UP::LOW;
        ASSERT_TRUE(sgate_power_up_from_name(sgate_power_up_name(p), &back)) << sgate_power_up_name(p);
        EXPECT_EQ(back, p);
    }
    // Mixed and upper case are accepted, and p ends as HIGH, which the loop below relies on.
    SGATE_POWER_UP p = SGATE_POWER_UP::LOW;
    EXPECT_TRUE(sgate_power_up_from_name("DONT_CARE", &p));
    EXPECT_EQ(p, SGATE_POWER_UP::DONT_CARE);
    EXPECT_TRUE(sgate_power_up_from_name("High", &p));
    EXPECT_EQ(p, SGATE_POWER_UP::HIGH);
    // A name must match as a whole: dontcare lacks the underscore, and the space after low is not
    // trimmed. On failure the output keeps its earlier value.
    for (const char* bad : {"", "1", "dontcare", "low "}) {
        EXPECT_FALSE(sgate_power_up_from_name(bad, &p)) << bad;
        EXPECT_EQ(p, SGATE_POWER_UP::HIGH) << "unchanged by " << bad;
    }
}

}  // namespace
