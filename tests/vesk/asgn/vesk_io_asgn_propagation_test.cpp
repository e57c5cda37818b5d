/*
 * Checks how I/O assignments held by a child pin's name travel to top-level pins. Each test wires
 * a small gate netlist by hand, attaches options to names in the same namespace, calls the search
 * or move function, and reads the options back from the giving and receiving names. Where several
 * pins could receive, the default message report is read as well. Calls that break a precondition
 * are expected to throw.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "hdb/hdb.h"
#include "hdb/hdb_asgn_support.h"
#include "msg/msg.h"
#include "quiet_messages.h"
#include "sgate/sgate.h"
#include "asgn/vesk_io_asgn_propagation.h"

namespace {

// The expected answers are spelled out here, so the table test has its own list to compare with.
// 208 and 221 are both members, while 466, the option the tests use as a non-I/O one, is not.
const std::set<int> k_io_variables = {208,  216,  217,  218,  221,  326,  413,  551,  932,  956,
                                      957,  958,  963,  964,  1100, 1107, 1108, 1110, 1112, 1113,
                                      1215, 1216, 1217, 1279, 1955, 1956, 1967, 1968};

// A child pin and parent-side pins joined through chosen nodes, with the
// names in one namespace; nodes are owned by the netlist.
struct NET {
    QUIET_MESSAGES quiet;
    // Declared before the netlist, so the nodes are destroyed first, while the names they point to
    // still exist.
    std::unique_ptr<HDB_NAMESPACE> ns{HDB_NAMESPACE::create()};
    CDB_SGATE_NETLIST netlist;

    // Names are made directly under the root, which is why the messages show them as "|child_io"
    // or "|top_out".
    HDB_INSTANCE_NAME* name(const char* n) { return ns->create_instance_name(ns->get_root(), n); }
    template <typename T>
    T* add(T* node) {
        netlist.add_node(node);
        return node;
    }
    CDB_SGATE_IO* pin(const char* n, CDB_IO_TYPE t) { return add(new CDB_SGATE_IO(name(n), t)); }
    CDB_SGATE_NODE* buffer(CDB_BUFFER_TYPE t) { return add(new CDB_SGATE_BUFFER(nullptr, t)); }
    CDB_SGATE_NODE* comb(CDB_COMB_TYPE t, int inputs) { return add(new CDB_SGATE_COMB(nullptr, t, inputs)); }
    // Joins the first output of one node to the chosen input of another. Wiring the same driver
    // twice gives it two fan-outs, and the order of the calls matters where the first pin found
    // wins.
    static void wire(CDB_SGATE_NODE* from, CDB_SGATE_NODE* to, size_t input = 0) {
        from->get_oterm(0)->insert_fanout(to->get_iterm(input));
    }
    // Makes one assignment with one option. Without a source it is a plain assignment on the
    // target; with one it is point-to-point.
    HDB_ASSIGNMENT* option(HDB_INSTANCE_NAME* target, int var, const char* value, HDB_INSTANCE_NAME* source = nullptr) {
        HDB_CREATE_ASGN_INFO info;
        info.variable = var;
        info.value = value;
        HDB_ASSIGNMENT* a = ns->get_global_section()->create_assignment(info);
        a->create_option(source, target);
        return a;
    }
    // Lists the variables of options that have n as their target. Options where n is only the
    // source are missing here and need hdb_source_options_of.
    static std::vector<int> variables_on(const HDB_INSTANCE_NAME* n) {
        std::vector<int> v;
        for (HDB_OPTION* o : hdb_options_of(n)) v.push_back(o->get_assignment()->get_type());
        return v;
    }
};

}  // namespace

TEST(VeskIoAsgnPropagation, IoVariableTable) {
    // A set drops duplicates, so a number typed twice above would show up as a smaller size.
    EXPECT_EQ(k_io_variables.size(), 28u);
    // The range starts below zero and ends past the largest member, 1968, so numbers outside the
    // table are checked for a false answer too.
    for (int v = -1; v <= 2100; ++v) EXPECT_EQ(vesk_is_a_io_asgn(v), k_io_variables.count(v) == 1) << v;
}

// A child input pin's parent-side terminal is driven, through one kind of
// buffer and a one-input NAME_KEEPER, by a top-level input pin.
TEST(VeskIoAsgnPropagation, BufferKindsThatPassAndStop) {
    struct Case {
        CDB_BUFFER_TYPE kind;
        bool passes;
    };
    const Case cases[] = {{CDB_BUFFER_DIRECT, true},  {CDB_BUFFER_SOFT, true},   {CDB_BUFFER_CASC, false},
                          {CDB_BUFFER_LGCELL, false}, {CDB_BUFFER_CONSTRAINT_HOLDER, false}};
    for (const Case& c : cases) {
        // A new NET for each kind keeps options moved in one round from being counted in the next.
        NET n;
        CDB_SGATE_IO* top_in = n.pin("top_in", CDB_IO_INPUT);
        CDB_SGATE_NODE* buf = n.buffer(c.kind);
        CDB_SGATE_NODE* keeper = n.comb(CDB_COMB_NAME_KEEPER, 1);
        CDB_SGATE_NODE* load = n.comb(CDB_COMB_AND, 2);  // what the child pin drove
        NET::wire(top_in, buf);
        NET::wire(buf, keeper);
        NET::wire(keeper, load);
        CDB_SGATE_IO* child = n.pin("child_in", CDB_IO_INPUT);
        n.option(child->get_instance_name(), 221, "PIN_A1");
        n.option(child->get_instance_name(), 466, "ON");  // not an I/O assignment

        // The child is not wired into the netlist. The search starts at the load's input and walks
        // back through keeper and buffer to top_in. When it gets there, one option moves: 221
        // goes, 466 stays.
        unsigned moved = vesk_propagate_io_assignments(child, nullptr, load->get_iterm(0), nullptr);
        EXPECT_EQ(moved, c.passes ? 1u : 0u) << c.kind;
        if (c.passes) {
            // The moved location is stored as LOCATION; the other option stays.
            EXPECT_EQ(NET::variables_on(top_in->get_instance_name()), std::vector<int>{208}) << c.kind;
            EXPECT_EQ(NET::variables_on(child->get_instance_name()), std::vector<int>{466});
            EXPECT_TRUE(top_in->get_instance_name()->test_flag(HDB_INSTANCE_NAME_FLAG_USER_ENTERED));
            EXPECT_TRUE(hdb_options_of(top_in->get_instance_name())[0]->get_assignment()->test_flag(12));
        } else {
            EXPECT_TRUE(NET::variables_on(top_in->get_instance_name()).empty()) << c.kind;
            EXPECT_EQ(NET::variables_on(child->get_instance_name()).size(), 2u);
        }
    }
}

TEST(VeskIoAsgnPropagation, InvertingGatesStopTheSearch) {
    // Round 0 inverts the gate's input and round 1 its output; either one alone must end the
    // search.
    for (int which = 0; which < 2; ++which) {
        NET n;
        CDB_SGATE_IO* top_in = n.pin("top_in", CDB_IO_INPUT);
        CDB_SGATE_NODE* gate = n.comb(CDB_COMB_AND, 1);
        if (which == 0) gate->get_iterm(0)->set_invert();
        NET::wire(top_in, gate);
        // The new bit is OR-ed in so that the terminal keeps the flags it already has.
        if (which == 1) gate->get_oterm(0)->set_flags(gate->get_oterm(0)->get_flags() | CDB_TERM_INVERTED);
        CDB_SGATE_NODE* load = n.comb(CDB_COMB_AND, 2);
        NET::wire(gate, load);
        EXPECT_FALSE(vesk_is_net_type(gate)) << which;
        std::vector<CDB_SGATE_NODE*> pins;
        // Starting from -1 shows that the 0 expected below was written by the search, even though
        // it found no pin.
        int dir = -1;
        vesk_find_propagation_pins(nullptr, load->get_iterm(0), nullptr, &pins, &dir);
        EXPECT_TRUE(pins.empty()) << which;
        EXPECT_EQ(dir, 0);
    }
}

// A bidirectional child pin joined by a tri-state bus to an output pin and a
// bidirectional pin: the bidirectional one receives, the output is named in
// the warning's only detail line.
TEST(VeskIoAsgnPropagation, BidirPrefersBidirAndWarnsAboutTheOthers) {
    NET n;
    CDB_SGATE_NODE* bus = n.add(new CDB_SGATE_TRI_BUS(nullptr));
    CDB_SGATE_IO* out = n.pin("top_out", CDB_IO_OUTPUT);
    CDB_SGATE_IO* bidir = n.pin("top_bidir", CDB_IO_BIDIR);
    NET::wire(bus, out);
    NET::wire(bus, bidir);
    CDB_SGATE_IO* child = n.pin("child_io", CDB_IO_BIDIR);
    n.option(child->get_instance_name(), 957, "1.8 V");
    // The search starts from the bus itself. The output pin was wired first, so order alone would
    // have picked it; the bidirectional pin wins by its direction.
    EXPECT_EQ(vesk_propagate_io_assignments(child, bus, nullptr, nullptr), 1u);
    EXPECT_EQ(NET::variables_on(bidir->get_instance_name()), std::vector<int>{957});
    auto recs = msg_get_default_report()->find("WVESK_MULTIPLE_PROPAGATE_CANDIDATE_TOP");
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_NE(recs[0].text.find("\"|child_io\" to top-level pin \"|top_bidir\""), std::string::npos) << recs[0].text;
    ASSERT_EQ(recs[0].details.size(), 1u);
    EXPECT_NE(recs[0].details[0].text.find("\"|top_out\""), std::string::npos);
}

// An output child pin reaching two output pins: the first found receives;
// a giver with no I/O option moves nothing and warns about nothing.
TEST(VeskIoAsgnPropagation, FirstPinWinsAndNoIoOptionMovesNothing) {
    for (bool io : {true, false}) {
        NET n;
        CDB_SGATE_NODE* driver = n.comb(CDB_COMB_AND, 2);
        CDB_SGATE_IO* o1 = n.pin("o1", CDB_IO_OUTPUT);
        CDB_SGATE_IO* o2 = n.pin("o2", CDB_IO_OUTPUT);
        NET::wire(driver, o1);
        NET::wire(driver, o2);
        CDB_SGATE_IO* child = n.pin("child_out", CDB_IO_OUTPUT);
        n.option(child->get_instance_name(), io ? 208 : 466, "X");
        // For an output child pin the search starts at an output terminal and follows its fan-out
        // forward, where an input pin starts at an input terminal and goes back.
        unsigned moved = vesk_propagate_io_assignments(child, nullptr, nullptr, driver->get_oterm(0));
        EXPECT_EQ(moved, io ? 1u : 0u);
        EXPECT_EQ(NET::variables_on(o1->get_instance_name()).size(), io ? 1u : 0u);
        EXPECT_TRUE(NET::variables_on(o2->get_instance_name()).empty());
        // The second round expects zero, so the first round's warning must be gone from the
        // default report by then.
        EXPECT_EQ(msg_get_default_report()->find("WVESK_MULTIPLE_PROPAGATE_CANDIDATE_TOP").size(), io ? 1u : 0u);
    }
}

TEST(VeskIoAsgnPropagation, MoveAndCopyOptions) {
    NET n;
    HDB_INSTANCE_NAME* from = n.name("from");
    HDB_INSTANCE_NAME* to = n.name("to");
    HDB_INSTANCE_NAME* other = n.name("other");
    HDB_ASSIGNMENT* loc = n.option(from, 221, "PIN_C3");
    n.option(from, 466, "ON");
    n.option(from, 957, "LVDS", from);      // point-to-point with from at both ends: handled once
    n.option(other, 1100, "X", from);       // from is only its source

    // The same name at both ends, or no giver, moves nothing and returns 0. The counts below rely
    // on the options being untouched here.
    EXPECT_EQ(vesk_move_io_options(from, from, false, false), 0u);
    EXPECT_EQ(vesk_move_io_options(nullptr, to, false, false), 0u);

    // Copy: the originals stay (and keep 221), copies go to "to".
    EXPECT_EQ(vesk_move_io_options(from, to, true, true), 3u);
    EXPECT_TRUE(loc->test_flag(12));
    EXPECT_EQ(loc->get_type(), 221);
    EXPECT_EQ(NET::variables_on(from).size(), 3u);
    EXPECT_EQ(NET::variables_on(to), (std::vector<int>{221, 957}));
    EXPECT_EQ(hdb_source_options_of(to).size(), 1u);

    // Move everything: three options, the source option of "other" and that
    // of the copied point-to-point option on "to"; 221 becomes 208.
    HDB_INSTANCE_NAME* dest = n.name("dest");
    EXPECT_EQ(vesk_move_io_options(from, dest, false, false), 5u);
    EXPECT_TRUE(hdb_options_of(from).empty());
    EXPECT_TRUE(hdb_source_options_of(from).empty());
    std::vector<int> vars = NET::variables_on(dest);
    // Counted instead of compared as a list, because only the change from 221 to 208 matters here
    // and not the order of the moved options.
    EXPECT_EQ(std::count(vars.begin(), vars.end(), 208), 1);
    EXPECT_EQ(std::count(vars.begin(), vars.end(), 221), 0);
    EXPECT_FALSE(dest->test_flag(HDB_INSTANCE_NAME_FLAG_USER_ENTERED));  // not io_only
    // The option stays on "other"; only its source end was changed to the new name.
    EXPECT_EQ(hdb_options_of(other)[0]->cast_source_to_iname(), dest);
}

TEST(VeskIoAsgnPropagation, BrokenCallsAreInternalErrors) {
    NET n;
    CDB_SGATE_NODE* reg = n.add(new CDB_SGATE_DFF(nullptr));
    std::vector<CDB_SGATE_NODE*> pins;
    int dir = 0;
    // With no node and no terminal there is nowhere to start the search from.
    EXPECT_THROW(vesk_find_propagation_pins(nullptr, nullptr, nullptr, &pins, &dir), MSG_INTERNAL_ERROR_EXCEPTION);
    // A register is not a net-type node, so it is refused as the start.
    EXPECT_THROW(vesk_find_propagation_pins(reg, nullptr, nullptr, &pins, &dir), MSG_INTERNAL_ERROR_EXCEPTION);
    EXPECT_THROW(vesk_warn_multi_propagation_candidates("a", "b", {}), MSG_INTERNAL_ERROR_EXCEPTION);
    // Built from a number instead of a name, so the pin has no instance name whose options could
    // be read.
    CDB_SGATE_IO* unnamed = n.add(new CDB_SGATE_IO(7u, CDB_IO_INPUT));
    EXPECT_THROW(vesk_propagate_io_assignments(unnamed, nullptr, nullptr, reg->get_oterm(0)),
                 MSG_INTERNAL_ERROR_EXCEPTION);
}
