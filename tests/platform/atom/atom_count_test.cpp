// The atom count: every kind in its own bucket, so that each reader can sum
// pins as it shows them.
#include <gtest/gtest.h>

#include <memory>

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
}

}  // namespace
