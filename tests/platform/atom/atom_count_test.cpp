// The atom count: every kind in its own bucket, so that each reader can sum
// pins as it shows them.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "atom/atom_count.h"

namespace {

TEST(AtomCount, EveryKindHasItsOwnBucket) {
    CDB_ATOM_NETLIST netlist;
    const CDB_ATOM_TYPE kinds[] = {CDB_ATOM_LGCELL_LUT, CDB_ATOM_LGCELL_LUT, CDB_ATOM_LGCELL_FF, CDB_ATOM_IO_INPUT,
                                   CDB_ATOM_IO_INPUT,   CDB_ATOM_IO_INPUT,   CDB_ATOM_IO_OUTPUT, CDB_ATOM_IO_BIDIR,
                                   CDB_ATOM_RAM_LUTRAM, CDB_ATOM_RAM_BLOCK,  CDB_ATOM_LGCELL_LATCH};
    for (CDB_ATOM_TYPE kind : kinds) netlist.add_node(std::make_unique<CDB_ATOM_NODE>(kind, nullptr));
    netlist.add_node(std::make_unique<CDB_ATOM_BLACKBOX>(CDB_ATOM_HIERARCHY, nullptr));

    CDB_ATOM_COUNTS counts;
    counts.add(netlist);
    EXPECT_EQ(counts.luts(), 2u);
    EXPECT_EQ(counts.registers(), 1u);
    EXPECT_EQ(counts.inputs(), 3u);
    EXPECT_EQ(counts.outputs(), 1u);
    EXPECT_EQ(counts.bidirs(), 1u) << "a bidirectional pin is neither an input nor an output";
    EXPECT_EQ(counts.rams(), 2u);
    EXPECT_EQ(counts.of(CDB_ATOM_LGCELL_LATCH), 1u);
    EXPECT_EQ(counts.of(CDB_ATOM_HIERARCHY), 1u) << "a black box is one atom";
    EXPECT_EQ(counts.total(), 12u);

    counts.add(netlist);
    EXPECT_EQ(counts.bidirs(), 2u) << "counts add up over netlists";
    EXPECT_EQ(counts.total(), 24u);

    // Constant drivers are wires, no resource.
    netlist.add_node(std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_GND, nullptr));
    netlist.add_node(std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_VCC, nullptr));
    CDB_ATOM_COUNTS again;
    again.add(netlist);
    EXPECT_EQ(again.total(), 12u);
    EXPECT_EQ(again.luts(), 2u);
}

// A LUT atom whose inputs read the given sources.
CDB_ATOM_NODE* lut(CDB_ATOM_NETLIST& n, std::vector<CDB_ATOM_OTERM*> sources) {
    auto* a = n.add_node(std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_LGCELL_LUT, nullptr));
    a->add_oterm(CDB_ATOM_PORT_OUT);
    for (size_t k = 0; k < sources.size(); ++k)
        if (sources[k]) sources[k]->connect(a->add_iterm(CDB_ATOM_PORT_DATA, static_cast<uint16_t>(k)));
    return a;
}

CDB_ATOM_OTERM* out(CDB_ATOM_NODE* a) { return a->oterms()[0]; }

// Levels count LUTs from register or pin to register or pin: a constant and
// a register end a path, a loop through LUTs alone is counted once around,
// and the deepest partition sets the figure.
TEST(AtomCount, LevelsAreTheLongestChainOfLutsBetweenOtherAtoms) {
    CDB_ATOM_NETLIST n;
    auto* pin = n.add_node(std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_IO_INPUT, nullptr));
    pin->add_oterm(CDB_ATOM_PORT_PAD);
    auto* vcc = n.add_node(std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_VCC, nullptr));
    vcc->add_oterm(CDB_ATOM_PORT_OUT);
    CDB_ATOM_NODE* l1 = lut(n, {out(pin), out(vcc)});
    CDB_ATOM_NODE* l2 = lut(n, {out(l1), out(pin)});
    auto* ff = n.add_node(std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_LGCELL_FF, nullptr));
    ff->add_oterm(CDB_ATOM_PORT_OUT);
    out(l2)->connect(ff->add_iterm(CDB_ATOM_PORT_D));
    lut(n, {out(ff)});  // one level after the register
    EXPECT_EQ(cdb_atom_lut_levels(n), 2u);

    CDB_ATOM_NETLIST loop;
    CDB_ATOM_NODE* a = lut(loop, {nullptr});
    CDB_ATOM_NODE* b = lut(loop, {out(a)});
    CDB_ATOM_NODE* c = lut(loop, {out(b)});
    out(c)->connect(a->add_iterm(CDB_ATOM_PORT_DATA, 1));
    EXPECT_EQ(cdb_atom_lut_levels(loop), 3u);

    CDB_ATOM_COUNTS counts;
    counts.add(n);
    counts.add(loop);
    EXPECT_EQ(counts.levels(), 3u);
    EXPECT_EQ(cdb_atom_lut_levels(CDB_ATOM_NETLIST{}), 0u);
}

}  // namespace
