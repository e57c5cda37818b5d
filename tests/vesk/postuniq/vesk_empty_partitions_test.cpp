// Emptying the partitions assigned EMPTY, on partition trees set up
// directly: which partitions may be emptied (one error per refusal), and on
// a top with a clock-generating child and its sibling, what each emptying
// mode keeps, the ground cell and dummy register it adds, the emptied mark
// the save records, and the regression-test node dump.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "acf/acf.h"
#include "cfg/cfg.h"
#include "passes/vesk_sgate_empty.h"
#include "presyn/vesk_post_uniquify.h"
#include "tst/tst.h"
#include "vesk_postuniq_fixture.h"
#include "vesk_scratch_dir.h"

namespace {

// Sets up partition trees directly under the base fixture's top, marks partitions EMPTY through
// assignments, and lets each test run the emptying and then compare netlists, reports and
// partition states. The clock design is built only on request, so tests about refusals can make
// small trees of their own. The helpers that look up nodes tolerate a missing node, which turns a
// wrong result into a failed comparison.
class EmptyPartitionsTest : public PostUniquifyTest {
protected:
    void TearDown() override {
        // Tests change these switches through the shared configuration, so each is unset here;
        // otherwise a mode chosen by one test would decide what the next one keeps.
        for (const char* name : {"vesk_enable_smart_empty_partition", "vesk_enable_preserve_clk_gen_empty",
                                 "vesk_enable_empty_partition"})
            cfg_unset(name);
        // Takes back the regression-test mode and the dump setting that the node-list test turns
        // on.
        tst_reset();
        PostUniquifyTest::TearDown();
    }

    // A user child partition (with its partition assignment) bound to its component.
    VESK_TEST_PARTITION user_child(VESK_TEST_PARTITION& parent, const std::string& leaf) {
        // The assignment goes into the flat namespace under the child's short hierarchical path,
        // and its option is created for the child's instance name. The hierarchy then gets the
        // child's own namespace and is bound to the component that stands for the child in its
        // parent's netlist, which joins the two sides of the partition boundary.
        VESK_TEST_PARTITION c = add_child(parent, leaf);
        HDB_INSTANCE_NAME* iname = c.partition->get_instance_name();
        hdb_set_assignment(flat(), ACF_VARIABLE_TYPE_PARTITION, leaf, iname->get_short_hpath())
            ->create_option(nullptr, iname);
        CDB_SGATE_HIERARCHY* h = impl->get_sgate_model_for_partition(c.partition)->get_sgate_hierarchy();
        h->set_namespace(c.names);
        c.component->set_child_netlist(h, false);
        return c;
    }

    // Only records the request as an assignment on the partition's path. No node changes until
    // vesk_empty_partitions runs, so a test can still add pins or set switches after this call.
    void set_empty(VESK_TEST_PARTITION& p) {
        hdb_set_assignment(flat(), ACF_VARIABLE_TYPE_EMPTY, "ON", p.partition->get_instance_name()->get_short_hpath())
            ->create_option(nullptr, p.partition->get_instance_name());
    }

    // A port of a component: its input term (input) or output term (output).
    static CDB_SGATE_ITERM* in_port(CDB_SGATE_COMPONENT* c, const std::string& name) {
        // The port call takes both pointers whatever the direction. They start as null, so a call
        // that sets no input term yields null rather than a stray pointer.
        CDB_SGATE_ITERM* i = nullptr;
        CDB_SGATE_OTERM* o = nullptr;
        c->add_unique_known_port(name, CDB_SGATE_COMPONENT::PORT_INPUT, &i, &o);
        return i;
    }
    static CDB_SGATE_OTERM* out_port(CDB_SGATE_COMPONENT* c, const std::string& name) {
        CDB_SGATE_ITERM* i = nullptr;
        CDB_SGATE_OTERM* o = nullptr;
        c->add_unique_known_port(name, CDB_SGATE_COMPONENT::PORT_OUTPUT, &i, &o);
        return o;
    }

    // Null entries in the node list are skipped, and sorting makes the result independent of the
    // order in which nodes were created. Expected lists must therefore be sorted too, with upper
    // case before lower case.
    std::vector<std::string> node_names(const CDB_SGATE_NETLIST* netlist) const {
        std::vector<std::string> out;
        for (CDB_SGATE_NODE* n : netlist->nodes())
            if (n != nullptr) out.push_back(n->get_string_name());
        std::sort(out.begin(), out.end());
        return out;
    }

    // Returns null when no node has the name. That result can go straight into driver_of, which
    // answers it with an empty string.
    static CDB_SGATE_NODE* find(const CDB_SGATE_NETLIST* netlist, const std::string& name) {
        for (CDB_SGATE_NODE* n : netlist->nodes())
            if (n != nullptr && n->get_string_name() == name) return n;
        return nullptr;
    }

    // The top drives u_gen and u_use. In u_gen a PLL makes the clock that
    // leaves through clk_out and clocks u_use's register; u_gen also has
    // data logic (an inverter to data_out) and a register of its own on the
    // PLL's clock (to q_out).
    void build_clock_design() {
        // Both children must exist before the top is wired, because the top's connections end on
        // their components' ports. u_gen starts with eight nodes: five pins, the PLL, the inverter
        // and the register.
        gen = user_child(top, "u_gen");
        use = user_child(top, "u_use");
        VESK_TEST_PARTITION& g = gen;
        CDB_SGATE_IO* clk_in = g.pin("clk_in", CDB_IO_INPUT);
        CDB_SGATE_IO* a = g.pin("a", CDB_IO_INPUT);
        pll = g.add<CDB_SGATE_WYSIWYG>(g.name("pll"), CDB_WYSIWYG_PLL);
        pll->add_output_term(22, 0);
        clk_in->get_preferred_oterm()->insert_fanout(pll->add_input_term(3164, 0));
        CDB_SGATE_IO* clk_out = g.pin("clk_out", CDB_IO_OUTPUT);
        // The PLL's output has two loads, this pin and, further down, the clock of r. The pin is
        // the path that has to survive emptying; the register is the load that a dummy register
        // later replaces.
        pll->get_preferred_oterm()->insert_fanout(clk_out->get_iterm(0));
        auto* inv = g.add<CDB_SGATE_COMB>(g.name("inv"), CDB_COMB_NOT, 1);
        a->get_preferred_oterm()->insert_fanout(inv->get_iterm(0));
        CDB_SGATE_IO* data_out = g.pin("data_out", CDB_IO_OUTPUT);
        inv->get_preferred_oterm()->insert_fanout(data_out->get_iterm(0));
        auto* r = g.add<CDB_SGATE_DFF>(g.name("r"));
        a->get_preferred_oterm()->insert_fanout(r->get_iterm(CDB_DFF_D));
        pll->get_preferred_oterm()->insert_fanout(r->get_iterm(CDB_DFF_CLK));
        CDB_SGATE_IO* q_out = g.pin("q_out", CDB_IO_OUTPUT);
        r->get_preferred_oterm()->insert_fanout(q_out->get_iterm(0));

        // q_reg gets its clock only through the clk pin, which the top connects to u_gen's
        // clk_out. Losing the PLL or its path to that pin would leave this register without its
        // clock.
        VESK_TEST_PARTITION& u = use;
        CDB_SGATE_IO* clk = u.pin("clk", CDB_IO_INPUT);
        CDB_SGATE_IO* din = u.pin("d", CDB_IO_INPUT);
        auto* q = u.add<CDB_SGATE_DFF>(u.name("q_reg"));
        clk->get_preferred_oterm()->insert_fanout(q->get_iterm(CDB_DFF_CLK));
        din->get_preferred_oterm()->insert_fanout(q->get_iterm(CDB_DFF_D));
        CDB_SGATE_IO* qo = u.pin("q", CDB_IO_OUTPUT);
        q->get_preferred_oterm()->insert_fanout(qo->get_iterm(0));

        // Port names on the components repeat the pin names inside the children. The clock path
        // thus runs from top_clk to u_gen's clk_in, through the PLL to clk_out, and on to clk in
        // u_use.
        top.pin("top_clk", CDB_IO_INPUT)->get_preferred_oterm()->insert_fanout(in_port(g.component, "clk_in"));
        top.pin("top_a", CDB_IO_INPUT)->get_preferred_oterm()->insert_fanout(in_port(g.component, "a"));
        top.pin("top_d", CDB_IO_INPUT)->get_preferred_oterm()->insert_fanout(in_port(u.component, "d"));
        out_port(g.component, "clk_out")->insert_fanout(in_port(u.component, "clk"));
        for (const char* out : {"data_out", "q_out"})
            out_port(g.component, out)->insert_fanout(top.pin(std::string("top_") + out, CDB_IO_OUTPUT)->get_iterm(0));
        out_port(u.component, "q")->insert_fanout(top.pin("top_q", CDB_IO_OUTPUT)->get_iterm(0));
    }

    // The node driving a node's first input term.
    static std::string driver_of(const CDB_SGATE_NODE* n) {
        // Looks at input term 0 only, and gives an empty string for a null node, a node without
        // inputs or an undriven input. The PLL has a single input, so its answer is the node that
        // feeds its clock.
        const CDB_SGATE_ITERM* t = n ? n->get_iterm(0) : nullptr;
        return t && t->get_source() ? t->get_source()->get_owner()->get_string_name() : "";
    }

    // Filled in by build_clock_design; a test that does not call it must not use these three
    // members.
    VESK_TEST_PARTITION gen, use;
    CDB_SGATE_WYSIWYG* pll = nullptr;
};

// ---------------------------------------------------------------------------
// Which partitions may be emptied
// ---------------------------------------------------------------------------

// The partition to mark EMPTY, made in a design of the given shape.
enum class SHAPE { TOP, PRECOMPILED, RESERVED_CORE, PARENT_OF_TWO, BELOW_PRECOMPILED };

// One row per refused case. The error list is compared as a whole, so an extra, missing or
// reordered error fails the row. A false preserve_clk_gen turns that switch off, while true leaves
// it at its default instead of setting it.
struct REFUSAL {
    const char* what;
    SHAPE shape;
    bool preserve_clk_gen;
    std::vector<std::string> errors;
};

class EmptyRefusalTest : public EmptyPartitionsTest, public ::testing::WithParamInterface<REFUSAL> {
protected:
    // Builds the tree for a shape and returns the partition that the test will mark EMPTY, which
    // is not always the one that causes the refusal. For PARENT_OF_TWO it is the parent, not a
    // child; for BELOW_PRECOMPILED it is u_leaf, two levels below the precompiled u_pre, so a
    // check of the direct parent alone would miss the cause.
    VESK_TEST_PARTITION make(SHAPE shape) {
        switch (shape) {
        case SHAPE::TOP: return top;
        case SHAPE::PRECOMPILED: {
            VESK_TEST_PARTITION c = user_child(top, "u_pre");
            impl->set_partition_state(c.partition, STATE::PRECOMPILED);
            return c;
        }
        case SHAPE::RESERVED_CORE: {
            VESK_TEST_PARTITION c = user_child(top, "u_core");
            c.partition->set_reserved_core_partition(true);
            return c;
        }
        case SHAPE::PARENT_OF_TWO: {
            VESK_TEST_PARTITION c = user_child(top, "u_parent");
            user_child(c, "u_k1");
            user_child(c, "u_k2");
            return c;
        }
        case SHAPE::BELOW_PRECOMPILED: {
            VESK_TEST_PARTITION pre = user_child(top, "u_pre");
            impl->set_partition_state(pre.partition, STATE::PRECOMPILED);
            VESK_TEST_PARTITION mid = user_child(pre, "u_mid");
            return user_child(mid, "u_leaf");
        }
        }
        // Reached only for a value outside the enumeration, since every listed shape returns from
        // its own case.
        return top;
    }
};

TEST_P(EmptyRefusalTest, ThePartitionIsRefusedWithItsErrorAndLeftAsItIs) {
    const REFUSAL& c = GetParam();
    VESK_TEST_PARTITION p = make(c.shape);
    // Gives the partition at least one node, because an EMPTY partition without nodes is passed
    // over with success and would never show the refusal. The node count is taken after this, so
    // it includes the pin.
    p.pin("x", CDB_IO_INPUT);
    set_empty(p);
    if (!c.preserve_clk_gen) cfg_set_off("vesk_enable_preserve_clk_gen_empty");
    const size_t nodes = p.netlist->node_count();
    EXPECT_FALSE(vesk_empty_partitions(*impl));
    EXPECT_EQ(error_names(), c.errors);
    EXPECT_EQ(p.netlist->node_count(), nodes);
    EXPECT_FALSE(p.partition->get_state().is_emptied());
}

// A parent of two children yields two errors in a fixed order, first the one that lists the
// children and then the one for the parent itself. The two Walk rows repeat shapes from above with
// the switch off and expect the same errors, so both routes have to agree.
const REFUSAL kRefusals[] = {
    {"Top", SHAPE::TOP, true, {"EVESK_INVALID_TO_EMPTY_TOP_PARTITION"}},
    {"Precompiled", SHAPE::PRECOMPILED, true, {"EVESK_INVALID_TO_EMPTY_PARTITION"}},
    {"ReservedCore", SHAPE::RESERVED_CORE, true, {"EVESK_INVALID_TO_EMPTY_SPECIAL_PARTITION"}},
    {"ParentOfTwo",
     SHAPE::PARENT_OF_TWO,
     true,
     {"EVESK_INVALID_TO_EMPTY_NESTED_PARENT_DUE_TO_CHILD", "EVESK_INVALID_TO_EMPTY_NESTED_PARENT_PARTITION"}},
    {"BelowPrecompiled", SHAPE::BELOW_PRECOMPILED, true, {"EVESK_INVALID_TO_EMPTY_NESTED_CHILD_PARTITION"}},
    // Without the clock-generation switch the emptying walk checks as it goes.
    {"TopWalk", SHAPE::TOP, false, {"EVESK_INVALID_TO_EMPTY_TOP_PARTITION"}},
    {"BelowPrecompiledWalk", SHAPE::BELOW_PRECOMPILED, false, {"EVESK_INVALID_TO_EMPTY_NESTED_CHILD_PARTITION"}},
};
// The row's text becomes the test's name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Shapes, EmptyRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<REFUSAL>& info) { return std::string(info.param.what); });

TEST_F(EmptyPartitionsTest, TheNestedParentErrorListsEveryChildAsADetail) {
    VESK_TEST_PARTITION parent = user_child(top, "u_parent");
    user_child(parent, "u_k1");
    user_child(parent, "u_k2");
    // Calls the check directly, without an EMPTY assignment, so the answer depends on the tree
    // alone. Each detail gives the child's leaf name, and the first is also checked for the full
    // path, |u_parent|u_k1.
    EXPECT_FALSE(vesk_check_partition_can_be_emptied(*impl, *parent.partition));
    std::vector<MSG_RECORD> r = msg_get_default_report()->find("EVESK_INVALID_TO_EMPTY_NESTED_PARENT_DUE_TO_CHILD");
    ASSERT_EQ(r.size(), 1u);
    ASSERT_EQ(r[0].details.size(), 2u);
    EXPECT_NE(r[0].details[0].text.find("\"u_k1\" (\"|u_parent|u_k1\")"), std::string::npos) << r[0].details[0].text;
    EXPECT_NE(r[0].details[1].text.find("\"u_k2\""), std::string::npos);
}

TEST_F(EmptyPartitionsTest, NothingToEmptyLeavesTheDesignAlone) {
    build_clock_design();
    const size_t before = gen.netlist->node_count();
    // Success here means that nothing was refused, not that something was emptied, so the
    // unchanged node count is checked as well.
    EXPECT_TRUE(vesk_empty_partitions(*impl));
    EXPECT_EQ(gen.netlist->node_count(), before);
    // An EMPTY partition without nodes is not emptied either.
    VESK_TEST_PARTITION hollow = user_child(top, "u_hollow");
    set_empty(hollow);
    EXPECT_TRUE(vesk_empty_partitions(*impl));
    EXPECT_EQ(hollow.netlist->node_count(), 0u);
    EXPECT_TRUE(msg_get_default_report()->find("IVESK_PARTITION_DONE_EMPTY").empty());
    // Both results fit twice the argument with a floor of 1000: 2 x 3 = 6 is raised to 1000, while
    // 2 x 700 = 1400 stands.
    EXPECT_EQ(vesk_clock_gen_crossing_limit(3), 1000);
    EXPECT_EQ(vesk_clock_gen_crossing_limit(700), 1400);
}

// ---------------------------------------------------------------------------
// Emptying with clock preservation
// ---------------------------------------------------------------------------

TEST_F(EmptyPartitionsTest, OnlyTheClockConeSurvivesAndTheSiblingKeepsItsClock) {
    // No switch is set, so this covers the default behaviour. Of the logic in u_gen only the path
    // from clk_in through the PLL to clk_out is kept; pins that lose their driver are tied to the
    // ground cell.
    build_clock_design();
    set_empty(gen);
    const std::vector<std::string> use_before = node_names(use.netlist);

    ASSERT_TRUE(vesk_empty_partitions(*impl));
    EXPECT_TRUE(error_names().empty());

    // The PLL, the pins and the two cells the emptying adds stay; the data
    // logic and the register go.
    EXPECT_EQ(node_names(gen.netlist),
              (std::vector<std::string>{"VESK_EMPTY_DUMMY_REG_1", "VESK_EMPTY_GND_NODE", "a", "clk_in", "clk_out",
                                        "data_out", "pll", "q_out"}));
    EXPECT_EQ(driver_of(find(gen.netlist, "clk_out")), "pll");
    EXPECT_EQ(driver_of(find(gen.netlist, "data_out")), "VESK_EMPTY_GND_NODE");
    EXPECT_EQ(driver_of(find(gen.netlist, "q_out")), "VESK_EMPTY_GND_NODE");
    EXPECT_EQ(driver_of(pll), "clk_in");
    // The register that the PLL clocked is replaced by a dummy register on the PLL's clock.
    CDB_SGATE_NODE* dummy = find(gen.netlist, "VESK_EMPTY_DUMMY_REG_1");
    ASSERT_NE(dummy, nullptr);
    // Compares the terms themselves, not names, so the dummy register must hang on the very output
    // that clocked r. Its data input is tied low and its enable high.
    EXPECT_EQ(dummy->get_iterm(CDB_DFF_CLK)->get_source(), pll->get_preferred_oterm());
    EXPECT_TRUE(dummy->get_iterm(CDB_DFF_D)->is_gnd());
    EXPECT_TRUE(dummy->get_iterm(CDB_DFF_ENA)->is_vcc());
    EXPECT_TRUE(HDB_DERIVED_OPTION<1>::get_single_option(dummy->get_instance_name(),
                                                         ACF_VARIABLE_TYPE_PRESERVE_REGISTER).value_or(false));
    // The sibling is untouched and still clocked through the emptied partition.
    EXPECT_EQ(node_names(use.netlist), use_before);
    // The marks of the walk are gone; the partition is emptied and says so.
    EXPECT_EQ(gen.netlist->get_flag_mgr()->get_named_flag(VESK_FLAG_PRESERVE_IN_EMPTY), -1);
    EXPECT_TRUE(gen.partition->get_state().is_emptied());
    EXPECT_FALSE(use.partition->get_state().is_emptied());
    EXPECT_EQ(msg_get_default_report()->find("IVESK_PARTITION_DONE_EMPTY").size(), 1u);
}

// One row per emptying mode. The survivors must be listed in sorted order, as node_names returns
// them.
struct MODE {
    const char* mode;
    bool smart;
    bool preserve_clk_gen;
    std::vector<std::string> survivors;
};

class EmptyModeTest : public EmptyPartitionsTest, public ::testing::WithParamInterface<MODE> {};

TEST_P(EmptyModeTest, EachModeKeepsItsOwnShare) {
    const MODE& c = GetParam();
    build_clock_design();
    set_empty(gen);
    // Both switches are set explicitly in either direction, so the rows do not depend on the
    // defaults.
    cfg_set_value("vesk_enable_smart_empty_partition", c.smart ? "on" : "off");
    cfg_set_value("vesk_enable_preserve_clk_gen_empty", c.preserve_clk_gen ? "on" : "off");
    ASSERT_TRUE(vesk_empty_partitions(*impl));
    EXPECT_EQ(node_names(gen.netlist), c.survivors);
    EXPECT_EQ(driver_of(find(gen.netlist, "clk_out")), c.smart ? "pll" : "VESK_EMPTY_GND_NODE");
    EXPECT_TRUE(gen.partition->get_state().is_emptied());
}

// The Simple row has clock preservation on and still loses the PLL, so in this design that switch
// alone keeps nothing without the smart mode. With both on, as in the default test above, the PLL
// stays and the dummy register is added too.
const MODE kModes[] = {
    // Only pins (and the ground cell) survive the simple mode.
    {"Simple", false, true, {"VESK_EMPTY_GND_NODE", "a", "clk_in", "clk_out", "data_out", "q_out"}},
    // The smart mode keeps the PLL (its clock reaches a pin) and its cone;
    // the PLL still drives a pin, so it needs no dummy register.
    {"Smart", true, false, {"VESK_EMPTY_GND_NODE", "a", "clk_in", "clk_out", "data_out", "pll", "q_out"}},
};
INSTANTIATE_TEST_SUITE_P(Modes, EmptyModeTest, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<MODE>& info) { return std::string(info.param.mode); });

TEST_F(EmptyPartitionsTest, ThePartitionIsNotEmptiedWhenTheStepIsOff) {
    build_clock_design();
    set_empty(gen);
    cfg_set_off("vesk_enable_empty_partition");
    const size_t before = gen.netlist->node_count();
    // Goes through the enclosing pre-synthesis step rather than calling vesk_empty_partitions, and
    // expects success: a step that is switched off is not a failure, even with an EMPTY assignment
    // present.
    EXPECT_TRUE(vesk_pre_synthesis_processing(*impl));
    EXPECT_EQ(gen.netlist->node_count(), before);
    EXPECT_FALSE(gen.partition->get_state().is_emptied());
}

TEST_F(EmptyPartitionsTest, RegressionTestModeWritesTheSortedNodeList) {
    build_clock_design();
    set_empty(gen);
    std::stringstream text;
    {
        // The dump is opened by a relative name and must be read while the scratch directory
        // exists. The text is copied out so that the checks can run after the block ends.
        VESK_SCRATCH_DIR scratch("vesk_empty_dump_test");
        tst_set_regtest_mode(true);
        tst_set_value("General Section", "VESK_DUMP_NODES_IN_PARTITION", "on");
        ASSERT_TRUE(vesk_empty_partitions(*impl));
        std::ifstream in(gen.partition->get_name() + ".empty_dump");
        text << in.rdbuf();
    }
    const std::string dump = text.str();
    // The eight are five pins, the PLL, the ground cell and the dummy register. The design also
    // had eight before, as the inverter and r made way for the two added cells, so the dummy
    // register's line below is what shows that the dump follows the emptying.
    EXPECT_EQ(dump.substr(0, dump.find('\n')), "Number of Nodes : 8");
    EXPECT_NE(dump.find("Node 1: BUF (LGCELL) : "), std::string::npos) << dump;
    EXPECT_NE(dump.find("VESK_EMPTY_DUMMY_REG_1\n"), std::string::npos) << dump;
}

}  // namespace

