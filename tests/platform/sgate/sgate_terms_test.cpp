// Terminal storage of gate nodes: terminals made with a node live in its
// block; moved, detached and replaced terminals keep their addresses and
// owners, and blocks are freed only when nothing lives in them any more.
#include <gtest/gtest.h>

#include "sgate/sgate.h"

namespace {

// Builds gate nodes one by one or inside a netlist, wires output terminals to input terminals,
// then moves, replaces or deletes terminals and nodes while checking owners, positions and
// connections. Except in the flag word test, each test reads cdb_pool_bytes_in_use() before the
// first allocation and again after the last delete, so a block that is kept or leaked shows as a
// difference. Everything made in such a test must therefore be gone before its last line.
TEST(SgateTerms, TerminalsMadeWithTheNodeKnowTheirOwnerAndPosition) {
    size_t before = cdb_pool_bytes_in_use();
    {
        auto* lut = new CDB_SGATE_LUT(nullptr, 4, CDB_LUTMASK(0x6996, 4));
        auto* dff = new CDB_SGATE_DFF(nullptr);
        for (CDB_SGATE_NODE* n : {static_cast<CDB_SGATE_NODE*>(lut), static_cast<CDB_SGATE_NODE*>(dff)}) {
            for (uint32_t i = 0; i < n->num_iterms(); ++i) {
                EXPECT_EQ(n->get_iterm(i)->get_owner(), n);
                EXPECT_EQ(n->get_input_port_number(n->get_iterm(i)), i);
            }
            EXPECT_EQ(n->get_oterm(0)->get_owner(), n);
            EXPECT_EQ(n->get_output_port_number(n->get_oterm(0)), 0);
            EXPECT_EQ(n->get_iterm(n->num_iterms()), nullptr);
            // The flip-flop's first terminal has number 0 only when the flip-flop itself is asked.
            // The LUT must answer something other than 0 for a terminal it does not own, so a
            // foreign terminal cannot pass for its first input.
            EXPECT_EQ(n->get_input_port_number(dff->get_iterm(0)) == 0, n == dff);
        }
        // Terminals added after another node was made go to their own blocks.
        CDB_SGATE_ITERM* late = lut->add_input_term(15, 4);
        // The LUT was made with four inputs and one output, so the late input lands at position 4
        // and the late output at position 1.
        CDB_SGATE_OTERM* late_out = lut->add_output_term(1, 0);
        EXPECT_EQ(lut->num_iterms(), 5u);
        EXPECT_EQ(lut->get_iterm(4), late);
        EXPECT_EQ(lut->get_oterm(1), late_out);
        EXPECT_EQ(late->get_owner(), lut);
        EXPECT_EQ(late_out->get_owner(), lut);
        EXPECT_EQ(lut->get_input_port_number(late), 4);
        lut->get_oterm(0)->insert_fanout(dff->get_iterm(0));
        // The second argument makes the connection inverted, and the mark is read back from the
        // receiving terminal, not from the output.
        late_out->insert_fanout(dff->get_iterm(1), true);
        EXPECT_EQ(dff->get_iterm(1)->get_source_node(), lut);
        EXPECT_TRUE(dff->get_iterm(1)->is_inverted());
        // Disconnecting the flip-flop's side is enough to empty the fanout of both LUT outputs,
        // including the one added late.
        dff->disconnect_all();
        EXPECT_FALSE(lut->has_fanout());
        delete lut;
        delete dff;
    }
    // The late terminals were never deleted by hand, so deleting their owner has to give back
    // their separate blocks too.
    EXPECT_EQ(cdb_pool_bytes_in_use(), before);
}

// Terminals added in one run sit where one-by-one additions would put them,
// with the same port types and indices; a run too big for the block goes
// to explicit lists the same way.
TEST(SgateTerms, TerminalRunsMatchOneByOneAdditions) {
    size_t before = cdb_pool_bytes_in_use();
    struct CASE {
        int inputs;
        bool room;  // made with room for its terminals
    };
    // The counts cover no inputs, a few and many. The counts 2 and 40 run both with and without
    // reserved room, so the two ways of storing terminals face the same expectations.
    for (CASE c : {CASE{0, false}, CASE{2, false}, CASE{2, true}, CASE{20, true}, CASE{40, false}, CASE{40, true}}) {
        SCOPED_TRACE(c.inputs);
        // The placement argument states how many input and output terminals to reserve room for.
        // The constructor call is otherwise the same, so only the storage may differ.
        auto* comb = c.room ? new (CDB_SGATE_NODE_ROOM{static_cast<uint32_t>(c.inputs), 1}) CDB_SGATE_COMB(nullptr, CDB_COMB_OR, c.inputs)
                            : new CDB_SGATE_COMB(nullptr, CDB_COMB_OR, c.inputs);
        auto* ff = new CDB_SGATE_DFF(nullptr);
        ASSERT_EQ(comb->num_iterms(), static_cast<uint32_t>(c.inputs));
        ASSERT_EQ(comb->num_oterms(), 1u);
        for (int i = 0; i < c.inputs; ++i) {
            CDB_SGATE_ITERM* t = comb->get_iterm(static_cast<size_t>(i));
            EXPECT_EQ(t->get_owner(), comb);
            EXPECT_EQ(t->get_port_type(), CDB_GATE_DATA_INPUT_PORT);
            // All inputs of this gate share one port type, so the index tells them apart: with 20
            // inputs it runs from 0 to 19.
            EXPECT_EQ(t->get_port_index(), i);
            EXPECT_EQ(comb->get_input_port_number(t), i);
        }
        EXPECT_EQ(comb->get_oterm(0)->get_owner(), comb);
        EXPECT_EQ(comb->get_oterm(0)->get_port_type(), CDB_ILLEGAL_PORT);
        // The flip-flop is the opposite case: each of its five inputs has its own port type, equal
        // to its position, so every index is 0.
        for (uint16_t i = 0; i < 5; ++i) {
            EXPECT_EQ(ff->get_iterm(i)->get_port_type(), i);
            EXPECT_EQ(ff->get_iterm(i)->get_port_index(), 0);
            EXPECT_EQ(ff->get_iterm(i)->get_owner(), ff);
        }
        EXPECT_EQ(ff->get_oterm(0)->get_port_type(), 0);
        // Connections through the run's terminals reach the right nodes.
        if (c.inputs) {
            // The last input is the one most likely to be misplaced in a long run. With no inputs
            // the position would be -1, hence the condition around this block.
            ff->get_oterm(0)->insert_fanout(comb->get_iterm(static_cast<size_t>(c.inputs - 1)));
            comb->get_oterm(0)->insert_fanout(ff->get_iterm(CDB_DFF_D));
            EXPECT_EQ(comb->get_iterm(static_cast<size_t>(c.inputs - 1))->get_source_node(), ff);
            EXPECT_EQ(ff->get_iterm(CDB_DFF_D)->get_source_node(), comb);
        }
        // The two nodes may now drive each other, so both are cut loose before either one is
        // deleted.
        comb->disconnect_all();
        ff->disconnect_all();
        delete comb;
        delete ff;
    }
    EXPECT_EQ(cdb_pool_bytes_in_use(), before);
}

TEST(SgateTerms, FlagWordKeepsTheLibrarysBitsToItself) {
    auto* buf = new CDB_SGATE_BUFFER(nullptr);
    CDB_SGATE_ITERM* t = buf->get_iterm(0);
    // Writing all ones tries to overwrite the reserved bits as well. The read must return the
    // caller's bits without them, and the owner must still be found.
    t->set_flags(0xFFFFFFFFu);
    EXPECT_EQ(t->get_flags(), 0xFFFFFFFFu & ~cdb_term_detail::INTERNAL);
    EXPECT_EQ(t->get_owner(), buf);
    // Zero is the opposite attempt: it must clear the caller's bits without clearing what the
    // library keeps in the same word, so the owner lookup is repeated.
    t->set_flags(0);
    EXPECT_EQ(t->get_flags(), 0u);
    EXPECT_EQ(t->get_owner(), buf);
    delete buf;
}

TEST(SgateTerms, MovedTerminalOutlivesItsFirstNode) {
    size_t before = cdb_pool_bytes_in_use();
    auto* src = new CDB_SGATE_IO(nullptr, CDB_IO_INPUT);
    auto* a = new CDB_SGATE_COMB(nullptr, CDB_COMB_AND, 3);
    auto* bus = new CDB_SGATE_TRI_BUS(nullptr);
    // The middle one of three inputs is chosen so that its removal leaves a gap to close.
    CDB_SGATE_ITERM* moved = a->get_iterm(1);
    src->get_oterm(0)->insert_fanout(moved);
    src->get_oterm(0)->insert_fanout(a->get_iterm(2));
    // Detaching clears both the owner and the source but does not delete the terminal. From here
    // until the bus takes it, the test alone holds it.
    ASSERT_TRUE(a->detach_iterm(moved));
    EXPECT_EQ(moved->get_owner(), nullptr);
    EXPECT_EQ(moved->get_source(), nullptr);
    EXPECT_EQ(a->num_iterms(), 2u);
    // The former input 2 has moved down to position 1 and kept its connection.
    EXPECT_EQ(a->get_iterm(1)->get_source(), src->get_oterm(0));
    bus->insert_unordered_fanin_term(moved);
    EXPECT_EQ(moved->get_owner(), bus);
    // The detach dropped the old connection, so the terminal has to be wired again under its new
    // owner.
    src->get_oterm(0)->insert_fanout(moved);
    delete a;  // its block stays while the moved terminal lives
    EXPECT_EQ(moved->get_owner(), bus);
    // Deleting the gate disconnected the input it still owned, so of the two fanouts only the
    // moved terminal is left.
    EXPECT_EQ(src->get_oterm(0)->get_fanout_count(), 1u);
    EXPECT_EQ(src->get_oterm(0)->get_first_fanout(), moved);
    // The bus owns the moved terminal now and deletes it. That was the last thing living in the
    // first gate's block, so the block can go as well.
    delete bus;
    EXPECT_FALSE(src->has_fanout());
    delete src;
    EXPECT_EQ(cdb_pool_bytes_in_use(), before);
}

TEST(SgateTerms, ReplacedTrimmedAndReturnedTerminals) {
    size_t before = cdb_pool_bytes_in_use();
    auto* src = new CDB_SGATE_IO(nullptr, CDB_IO_INPUT);
    auto* mux = new CDB_SGATE_MUX(nullptr);
    CDB_SGATE_ITERM* sel = mux->get_iterm(2);
    src->get_oterm(0)->insert_fanout(mux->get_iterm(0));
    // A terminal made without an owner stands alone until set_input_term gives it to the mux,
    // which then deletes it with its other inputs.
    auto* fresh = new CDB_SGATE_ITERM(nullptr, 7, 0);
    mux->set_input_term(0, fresh);  // the old one is deleted and disconnected
    EXPECT_EQ(mux->get_iterm(0), fresh);
    EXPECT_EQ(fresh->get_owner(), mux);
    EXPECT_FALSE(src->has_fanout());
    ASSERT_TRUE(mux->detach_iterm(sel));
    mux->insert_unordered_fanin_term(sel);  // back home, at the end
    EXPECT_EQ(sel->get_owner(), mux);
    EXPECT_EQ(mux->get_input_port_number(sel), 2);
    // Only input 0 stays. The terminal in sel sat at position 2 and goes with the trim, so the
    // pointer is cleared below and must not be used again.
    mux->trim_iterms(1);
    EXPECT_EQ(mux->num_iterms(), 1u);
    sel = nullptr;
    // A terminal deleted through itself also leaves its owner's list, so the mux can be deleted
    // afterwards without touching it again.
    mux->get_iterm(0)->delete_me();
    EXPECT_EQ(mux->num_iterms(), 0u);
    delete mux;
    delete src;
    EXPECT_EQ(cdb_pool_bytes_in_use(), before);
}

TEST(SgateTerms, NetlistOfManyNodesFreesEverything) {
    size_t before = cdb_pool_bytes_in_use();
    // Later rounds allocate after earlier ones have freed their nodes, so reused pool memory is
    // exercised too. The hierarchy goes out of scope at the end of each round and takes the
    // netlist with it.
    for (int round = 0; round < 3; ++round) {
        CDB_SGATE_HIERARCHY h;
        auto* nl = new CDB_SGATE_NETLIST();
        h.set_netlist(nl);
        std::vector<CDB_SGATE_OTERM*> outs;
        auto* in = new CDB_SGATE_IO(nullptr, CDB_IO_INPUT);
        nl->add_node(in);
        outs.push_back(in->get_oterm(0));
        for (int i = 0; i < 2000; ++i) {
            // Every third node is a LUT with 2 to 6 inputs, which mixes blocks of different sizes
            // with those of the flip-flops.
            CDB_SGATE_NODE* n = i % 3 == 0 ? static_cast<CDB_SGATE_NODE*>(new CDB_SGATE_LUT(nullptr, 2 + i % 5))
                                           : static_cast<CDB_SGATE_NODE*>(new CDB_SGATE_DFF(nullptr));
            nl->add_node(n);
            // The node's own output is added to the list only after this line, so its inputs
            // connect to earlier nodes only. For i = 1 the list holds two outputs, and input 0
            // takes entry 7 % 2 = 1, the first LUT.
            for (uint32_t k = 0; k < n->num_iterms(); ++k) outs[(i * 7 + k) % outs.size()]->insert_fanout(n->get_iterm(k));
            outs.push_back(n->get_oterm(0));
        }
        // Positions 1, 5, up to 1997 are deleted, which makes 500 of the 2001 nodes. Many of them
        // still drive surviving nodes at that moment.
        for (int i = 1; i < 2000; i += 4) nl->delete_node(static_cast<size_t>(i));
        EXPECT_EQ(nl->node_count(), 2001u - 500u);
        for (CDB_SGATE_NODE* n : nl->live_nodes())
            for (uint32_t k = 0; k < n->num_iterms(); ++k)
                if (CDB_SGATE_OTERM* s = n->get_iterm(k)->get_source()) {
                    // A surviving input whose driver was deleted must have no source at all. A
                    // source without an owner would mean the connection outlived its node.
                    EXPECT_NE(s->get_owner(), nullptr);
                }
    }
    EXPECT_EQ(cdb_pool_bytes_in_use(), before);
}

}  // namespace
