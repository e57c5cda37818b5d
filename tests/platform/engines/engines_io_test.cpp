// Latches, carry cells, tri-state structures and I/O-buffer cells through
// the engines: what the clean-up makes of them, and designs with them
// mapped to atom netlists the equivalence checker accepts.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "atom/atom.h"
#include "atom/atom_kinds.h"
#include "engines/engines.h"
#include "engines/engines_io.h"
#include "equiv_check.h"
#include "hdl_elab_fixture.h"
#include "sgate/sgate.h"
#include "test_requirements.h"
#include "wys/wys.h"

namespace {

namespace fs = std::filesystem;

// Builds small netlists by hand, runs engines_clean_up over them and inspects what is left; the
// last test instead takes Verilog through elaboration, expansion, clean-up and mapping. The
// hand-built tests share only the fixture's netlist: helpers add nodes, the test joins output
// terminals to input terminals with insert_fanout, and the checks walk back from the pins. After
// the clean-up the tests use only their pointers to pins and pin terminals, since the buses, carry
// cells and device cells they created are expected to be gone.
class LOWERING_TEST : public ::testing::Test {
protected:
    CDB_SGATE_NETLIST nl;

    // Returns the node with its own type, so a caller can create, name, register and wire it in
    // one expression.
    template <class NODE>
    NODE* add(NODE* n, const std::string& name) {
        n->set_string_name(name);
        nl.add_node(n);
        return n;
    }
    CDB_SGATE_OTERM* input(const std::string& name) {
        return add(new CDB_SGATE_IO(static_cast<uint32_t>(nl.size()), CDB_IO_INPUT), name)->get_oterm(0);
    }
    CDB_SGATE_IO* pin(const std::string& name, CDB_IO_TYPE t) {
        return add(new CDB_SGATE_IO(static_cast<uint32_t>(nl.size()), t), name);
    }
    // Input 0 is the data and input 1 the enable. The checks after the clean-up read the surviving
    // buffer's terminals in the same order.
    CDB_SGATE_NODE* tri(CDB_SGATE_OTERM* data, CDB_SGATE_OTERM* enable, const std::string& name) {
        auto* b = add(new CDB_SGATE_IO_BUF(nullptr, CDB_IO_BUF_TRI), name);
        data->insert_fanout(b->get_iterm(0));
        enable->insert_fanout(b->get_iterm(1));
        return b;
    }
    // Only live nodes count, so a node the clean-up has removed no longer adds to its type's
    // total.
    size_t count(CDB_SGATE_TYPE t) {
        size_t n = 0;
        for (CDB_SGATE_NODE* node : nl.live_nodes()) n += node->get_sgate_type() == t;
        return n;
    }
};

using EnginesLowering = LOWERING_TEST;

// Two tri-state drivers on one bus feeding output pins (one inverted) and
// a gate: the pins get one tri-state buffer enabled by either driver, the
// gate reads the driven data; a carry cell passes both its inputs on.
TEST_F(EnginesLowering, BusBecomesOneTriStateBufferForItsPinsAndDataForOtherReaders) {
    CDB_SGATE_OTERM *a = input("a"), *b = input("b"), *ea = input("ea"), *eb = input("eb");
    CDB_SGATE_IO* y = pin("y", CDB_IO_OUTPUT);
    CDB_SGATE_IO* z = pin("z", CDB_IO_OUTPUT);
    auto* bus = add(new CDB_SGATE_TRI_BUS(nullptr), "bus");
    // Each add_input_term call gives the bus a further input, so the two buffers are separate
    // drivers rather than two sources on one terminal.
    tri(a, ea, "ta")->get_oterm(0)->insert_fanout(bus->add_input_term(0, 0));
    tri(b, eb, "tb")->get_oterm(0)->insert_fanout(bus->add_input_term(0, 0));
    bus->get_oterm(0)->insert_fanout(y->get_iterm(0));
    CDB_SGATE_IO* yn = pin("yn", CDB_IO_OUTPUT);
    // The true marks the connection as inverted. This pin must end up with the complement of y's
    // data under the same enable.
    bus->get_oterm(0)->insert_fanout(yn->get_iterm(0), true);
    auto* gate = add(new CDB_SGATE_COMB(nullptr, CDB_COMB_NOT, 1), "inv");
    bus->get_oterm(0)->insert_fanout(gate->get_iterm(0));
    gate->get_oterm(0)->insert_fanout(z->get_iterm(0));
    auto* carry = add(new CDB_SGATE_CARRY_SUM(nullptr), "cc");
    CDB_SGATE_IO* sum = pin("sum", CDB_IO_OUTPUT);
    CDB_SGATE_IO* cout = pin("cout", CDB_IO_OUTPUT);
    a->insert_fanout(carry->get_iterm(0));
    // The inversion has to survive the removal of the carry cell: cout must then read b directly,
    // with its own terminal marked inverted.
    b->insert_fanout(carry->get_iterm(1), true);
    carry->get_oterm(0)->insert_fanout(sum->get_iterm(0));
    carry->get_oterm(1)->insert_fanout(cout->get_iterm(0));

    engines_clean_up(nl);
    EXPECT_EQ(count(CDB_SGATE_TRI_BUS_ENUM), 0u);
    EXPECT_EQ(count(CDB_SGATE_CARRY_SUM_ENUM), 0u);
    // Two buffers went in and two pins read the bus, yet one buffer must remain. The lines below
    // follow it from y, so the test stops here if the count differs.
    ASSERT_EQ(count(CDB_SGATE_IO_BUF_ENUM), 1u);
    const CDB_SGATE_NODE* drive = y->get_iterm(0)->get_source_node();
    ASSERT_EQ(drive->get_sgate_type(), CDB_SGATE_IO_BUF_ENUM);
    EXPECT_TRUE(engines_io_takes_node(*drive));
    const CDB_SGATE_NODE* enable = drive->get_iterm(1)->get_source_node();
    ASSERT_NE(enable, nullptr);  // the OR of ea and eb
    EXPECT_EQ(enable->get_sgate_type(), CDB_SGATE_COMB_ENUM);
    // The inverter (folded into its reader) reads the data, not the buffer.
    EXPECT_EQ(z->get_iterm(0)->get_source(), drive->get_iterm(0)->get_source());
    // The buffer's data input may itself be inverted, so the two flags are compared with each
    // other instead of with a fixed value. If the buffer reads the data plain, z must read it
    // inverted, and the other way round.
    EXPECT_NE(z->get_iterm(0)->is_inverted(), drive->get_iterm(0)->is_inverted());
    EXPECT_EQ(sum->get_iterm(0)->get_source(), a);
    EXPECT_EQ(cout->get_iterm(0)->get_source(), b);
    EXPECT_TRUE(cout->get_iterm(0)->is_inverted());
    // The inverted pin differs from y in its data only; an inversion that also reached the enable
    // would drive the pin at the wrong times.
    ENGINES_PIN_DRIVE d = engines_pin_drive(*y), dn = engines_pin_drive(*yn);
    EXPECT_EQ(d.enable.term, drive->get_iterm(1)->get_source());
    EXPECT_TRUE(dn.data == ~d.data);
    EXPECT_TRUE(dn.enable == d.enable);
}

// The device I/O cells: an input cell is its pad, an output cell a
// tri-state buffer (always enabled when its enable is open).
TEST_F(EnginesLowering, IoCellsBecomeWiresAndTriStateBuffers) {
    wys_register_io_cells();
    CDB_SGATE_OTERM *a = input("a"), *oe = input("oe");
    CDB_SGATE_IO* pad = pin("pad", CDB_IO_BIDIR);
    CDB_SGATE_IO* y = pin("y", CDB_IO_OUTPUT);
    CDB_SGATE_IO* q = pin("q", CDB_IO_OUTPUT);
    // Terminals are numbered by their place in the list, not by port number. For an output cell
    // built with data first and OE second, get_iterm(0) is the data and get_iterm(1) the enable.
    auto cell = [&](CDB_WYSIWYG_TYPE t, const std::string& name, std::initializer_list<int> ins, int out) {
        auto* c = add(new CDB_SGATE_WYSIWYG(nullptr, t), name);
        for (int p : ins) c->add_input_term(static_cast<uint16_t>(p), 0);
        c->add_output_term(static_cast<uint16_t>(out), 0);
        return c;
    };
    auto* obuf = cell(CDB_WYSIWYG_IO_OBUF_52, "ob", {WYS_PORT_IO_DATA_IN, WYS_PORT_IO_OE}, WYS_OPORT_IO_OUT);
    auto* ibuf = cell(CDB_WYSIWYG_IO_IBUF_52, "ib", {WYS_PORT_IO_PAD_IN}, WYS_OPORT_IO_OUT);
    // The OE terminal exists but nothing is connected to it, which is the open enable that must
    // later read as constantly true.
    auto* open = cell(CDB_WYSIWYG_IO_OBUF_52, "ob2", {WYS_PORT_IO_DATA_IN, WYS_PORT_IO_OE}, WYS_OPORT_IO_OUT);
    a->insert_fanout(obuf->get_iterm(0));
    oe->insert_fanout(obuf->get_iterm(1));
    // The bidirectional pin is used from both sides: the output cell drives its input terminal,
    // and the input cell reads its output terminal.
    obuf->get_oterm(0)->insert_fanout(pad->get_iterm(0));
    pad->get_oterm(0)->insert_fanout(ibuf->get_iterm(0));
    ibuf->get_oterm(0)->insert_fanout(y->get_iterm(0));
    a->insert_fanout(open->get_iterm(0));
    open->get_oterm(0)->insert_fanout(q->get_iterm(0));

    engines_clean_up(nl);
    EXPECT_EQ(count(CDB_SGATE_WYSIWYG_ENUM), 0u);
    // With the input cell gone, y reads the pad itself and not a, so it still sees whatever value
    // is on the pad.
    EXPECT_EQ(y->get_iterm(0)->get_source(), pad->get_oterm(0));
    ENGINES_PIN_DRIVE p = engines_pin_drive(*pad);
    EXPECT_EQ(p.data.term, a);
    EXPECT_EQ(p.enable.term, oe);
    ENGINES_PIN_DRIVE always = engines_pin_drive(*q);
    EXPECT_EQ(always.data.term, a);
    EXPECT_TRUE(always.enable.is(true));
}

// Behavioural tri-state outputs, a bidirectional pad read back and a latch
// map to atoms whose Verilog behaves like the source.
TEST(EnginesIo, TriStateBidirectionalAndLatchDesignMapsToAnEquivalentAtomNetlist) {
    TORVANE_REQUIRE_TOOLS("yosys", "iverilog", "berkeley-abc");
    TORVANE_REQUIRE_EQUIV_CHECK();
    fs::path dir = hdl_elab_fixture::scratch_dir("engines_io", "tri");
    std::string src = hdl_elab_fixture::write_file(dir / "top.v", R"(module top (input a, b, ea, eb, en, output y, output reg q,
  output back, inout pad);
  assign y = ea ? a : 1'bz;
  assign y = eb ? b : 1'bz;
  assign pad = ea ? a ^ b : 1'bz;
  assign back = ~pad;
  always @* if (en) q = a & b;
endmodule
)");
    HDL_ELAB_REQUEST req;
    req.sources = {src};
    req.top = "top";
    auto elab = hdl_elab_fixture::elaborate(req);
    ASSERT_TRUE(elab->ok) << elab->r.messages_text();
    CDB_SGATE_NETLIST& nl = *elab->h.get_netlist();
    std::string error;
    // Expansion and clean-up change the netlist inside elab in place, and mapping then reads it
    // through the same handle, so the steps must keep this order.
    ASSERT_TRUE(engines_expand_operators(nl, &error)) << error;
    engines_clean_up(nl);
    ENGINES_MAP_RESULT result;
    std::unique_ptr<CDB_ATOM_NETLIST> atoms = engines_map_to_atoms(elab->h, ENGINES_MAP_OPTIONS{}, &result);
    ASSERT_NE(atoms, nullptr) << result.error;
    size_t latches = 0, bidirs = 0;
    for (const CDB_ATOM_NODE* n : atoms->raw_nodes()) {
        // Each comparison adds 1 or 0. The one latch is q, held while en is low, and the one
        // bidirectional atom is pad; y has two tri-state drivers but is a plain output, so it must
        // not add to bidirs.
        latches += n->get_atom_type() == CDB_ATOM_LGCELL_LATCH;
        bidirs += n->get_atom_type() == CDB_ATOM_IO_BIDIR;
    }
    EXPECT_EQ(latches, 1u);
    EXPECT_EQ(bidirs, 1u);
    std::string gate = (dir / "top_atoms.v").string();
    ASSERT_TRUE(engines_write_atom_verilog_file(*atoms, "top", gate, &error)) << error;
    // The latch holds state between input changes, so the netlists are compared by co-simulation.
    EXPECT_EQ(torvane_test::equiv_check({"--gold", src, "--gate", gate, "--top", "top", "--method", "sim"}, 600), "");
}

}  // namespace
