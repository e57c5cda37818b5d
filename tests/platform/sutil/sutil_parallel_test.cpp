#include <gtest/gtest.h>

#include <vector>

#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "sutil/sutil_parallel.h"

namespace {

// Three pieces that share no net, their nodes interleaved in the netlist:
// a -> comb -> y, b -> z, and c alone; slot 3 is empty.
struct NETLIST {
    CDB_SGATE_HIERARCHY hierarchy;
    CDB_SGATE_NETLIST* netlist = new CDB_SGATE_NETLIST;
    std::vector<CDB_SGATE_NODE*> nodes;
    NETLIST() {
        hierarchy.set_netlist(netlist);
        auto* a = new CDB_SGATE_IO(1u, CDB_IO_INPUT);
        auto* b = new CDB_SGATE_IO(2u, CDB_IO_INPUT);
        auto* comb = new CDB_SGATE_COMB(nullptr, CDB_COMB_XOR, 2);
        auto* hole = new CDB_SGATE_COMB(nullptr, CDB_COMB_XOR, 2);
        auto* c = new CDB_SGATE_IO(3u, CDB_IO_INPUT);
        auto* z = new CDB_SGATE_IO(4u, CDB_IO_OUTPUT);
        auto* y = new CDB_SGATE_IO(5u, CDB_IO_OUTPUT);
        nodes = {a, b, comb, hole, c, z, y};
        for (CDB_SGATE_NODE* n : nodes) netlist->add_node(n);
        netlist->delete_node(hole);
        nodes[3] = nullptr;
        a->get_preferred_oterm()->insert_fanout(comb->get_iterm(0));
        comb->get_iterm(1)->set_vcc();  // a constant ties nothing together
        comb->get_preferred_oterm()->insert_fanout(y->get_iterm(0));
        b->get_preferred_oterm()->insert_fanout(z->get_iterm(0));
    }
};

std::vector<uint32_t> positions_of(const CDB_SGATE_NETLIST& piece) {
    std::vector<uint32_t> out;
    for (CDB_SGATE_NODE* n : piece.live_nodes()) out.push_back(n->get_position());
    return out;
}

TEST(SutilParallel, CutIntoPiecesAndMergedBackInPlace) {
    NETLIST d;
    std::vector<CDB_SGATE_NETLIST*> pieces;
    SUTIL_PARTITION_BOUNDARIES boundaries;
    ASSERT_TRUE(sutil_get_partition_netlists(pieces, d.netlist, &d.hierarchy, nullptr, &boundaries, false));
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(d.netlist->node_count(), 0u);
    const std::vector<std::vector<uint32_t>> expected = {{0, 2, 6}, {1, 5}, {4}};
    EXPECT_EQ(boundaries.positions, expected);
    EXPECT_EQ(pieces[0]->live_nodes(), (std::vector<CDB_SGATE_NODE*>{d.nodes[0], d.nodes[2], d.nodes[6]}));
    for (CDB_SGATE_NETLIST* piece : pieces) EXPECT_EQ(piece->get_hierarchy(), &d.hierarchy);

    sutil_merge_netlists(pieces, d.netlist, &d.hierarchy, &boundaries);
    for (CDB_SGATE_NETLIST* piece : pieces) {
        EXPECT_EQ(piece->node_count(), 0u);
        delete piece;
    }
    ASSERT_EQ(d.netlist->size(), 7u);
    for (size_t i = 0; i < d.nodes.size(); ++i) {
        EXPECT_EQ(*CDB_SGATE_NETLIST::ITERATOR(d.netlist, i), d.nodes[i]) << "slot " << i;
        if (d.nodes[i] != nullptr) {
            EXPECT_EQ(d.nodes[i]->get_position(), i);
        }
    }
}

// A piece that comes back with other nodes than it was cut with cannot go
// back in place: its nodes follow the netlist's; the other pieces go back.
TEST(SutilParallel, AChangedPieceIsAppended) {
    NETLIST d;
    std::vector<CDB_SGATE_NETLIST*> pieces;
    SUTIL_PARTITION_BOUNDARIES boundaries;
    ASSERT_TRUE(sutil_get_partition_netlists(pieces, d.netlist, &d.hierarchy, nullptr, &boundaries, false));
    pieces[1]->delete_node(d.nodes[5]);  // z
    sutil_merge_netlists(pieces, d.netlist, &d.hierarchy, &boundaries);
    for (CDB_SGATE_NETLIST* piece : pieces) delete piece;
    EXPECT_EQ(d.netlist->node_count(), 5u);
    EXPECT_EQ(d.nodes[0]->get_position(), 0u);
    EXPECT_EQ(d.nodes[4]->get_position(), 4u);
    EXPECT_EQ(d.nodes[1]->get_position(), 7u) << "b follows the netlist's last slot";
    EXPECT_EQ(positions_of(*d.netlist), (std::vector<uint32_t>{0, 2, 4, 6, 7}));
}

// A node driven from outside the netlist is cut as if undriven, wherever the
// driver stands in its own netlist: at an empty slot's position, at a live
// node's, or beyond the netlist's last slot.
TEST(SutilParallel, ADriverOutsideTheNetlistJoinsNoPiece) {
    for (const size_t outside_position : {size_t{3}, size_t{4}, size_t{100}}) {
        SCOPED_TRACE("the driver at position " + std::to_string(outside_position));
        NETLIST d;
        CDB_SGATE_NETLIST other;
        CDB_SGATE_NODE* outside = nullptr;
        for (size_t i = 0; i <= outside_position; ++i) {
            outside = new CDB_SGATE_IO(static_cast<uint32_t>(10 + i), CDB_IO_INPUT);
            other.add_node(outside);
        }
        ASSERT_EQ(outside->get_position(), outside_position);
        auto* g = new CDB_SGATE_COMB(nullptr, CDB_COMB_XOR, 2);
        d.netlist->add_node(g);
        outside->get_preferred_oterm()->insert_fanout(g->get_iterm(0));
        d.nodes[2]->get_preferred_oterm()->insert_fanout(g->get_iterm(1));  // g joins a's piece

        std::vector<CDB_SGATE_NETLIST*> pieces;
        SUTIL_PARTITION_BOUNDARIES boundaries;
        ASSERT_TRUE(sutil_get_partition_netlists(pieces, d.netlist, &d.hierarchy, nullptr, &boundaries, false));
        const std::vector<std::vector<uint32_t>> expected = {{0, 2, 6, 7}, {1, 5}, {4}};
        EXPECT_EQ(boundaries.positions, expected);
        sutil_merge_netlists(pieces, d.netlist, &d.hierarchy, &boundaries);
        for (CDB_SGATE_NETLIST* piece : pieces) delete piece;
        g->get_iterm(0)->disconnect_from_source();
    }
}

}  // namespace
