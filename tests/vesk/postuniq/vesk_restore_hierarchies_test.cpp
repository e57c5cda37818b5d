// Hierarchy restoration of a flat netlist: the levels its node names tell
// become components, child netlists and child partitions again, with ports
// where a signal crosses a level.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "acf/acf.h"
#include "cfg/cfg.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_asgn_support.h"
#include "partition/vesk_restore_hierarchies.h"
#include "sasic/sasic.h"
#include "sasic/vesk_sasic.h"
#include "vesk_postuniq_fixture.h"

namespace {

class RestoreHierarchiesTest : public PostUniquifyTest {
protected:
    void SetUp() override {
        PostUniquifyTest::SetUp();
        CDB_SGATE_HIERARCHY* h = hierarchy_of(*top.partition);
        h->set_namespace(flat());
        h->set_instance_name(flat()->get_root());
        if (flat()->get_root()->get_source_component() == nullptr)
            flat()->get_root()->set_source_component(flat()->create_component("chip"));
    }
    static CDB_SGATE_HIERARCHY* hierarchy_of(TARN_PARTITION& p) {
        return lomb_model_cast<CDB_SGATE_LOMB_MODEL>(p.get_state().find("sgate_netlist"))->get_sgate_hierarchy();
    }
    void known_level(const std::string& path, const std::string& entity) {
        top.name(path)->set_source_component(flat()->create_component(entity));
    }
    CDB_SGATE_COMB* inverter(const std::string& path) {
        return top.add<CDB_SGATE_COMB>(top.name(path), CDB_COMB_NOT, 1);
    }
    static std::vector<CDB_SGATE_COMPONENT*> components(CDB_SGATE_NETLIST* netlist) {
        std::vector<CDB_SGATE_COMPONENT*> out;
        for (CDB_SGATE_NODE* n : netlist->nodes())
            if (n && n->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM)
                out.push_back(static_cast<CDB_SGATE_COMPONENT*>(n));
        return out;
    }
    static std::set<std::string> ports(const CDB_SGATE_COMPONENT* c) {
        std::set<std::string> out;
        for (const auto& entry : c->port_entries()) out.insert(entry.name);
        return out;
    }
};

TEST_F(RestoreHierarchiesTest, TwoLeavesBelowOneLevelBecomeAWithChildrenBAndC) {
    known_level("a", "A");
    known_level("a|b", "B");
    known_level("a|c", "C");
    CDB_SGATE_IO* i = top.pin("i", CDB_IO_INPUT);
    CDB_SGATE_IO* o = top.pin("o", CDB_IO_OUTPUT);
    CDB_SGATE_COMB* r1 = inverter("a|b|r1");
    CDB_SGATE_COMB* r2 = inverter("a|c|r2");
    i->get_oterm(0)->insert_fanout(r1->get_iterm(0));
    r1->get_oterm(0)->insert_fanout(r2->get_iterm(0));
    r2->get_oterm(0)->insert_fanout(o->get_single_iterm());

    stage->restore_hierarchies(*top.partition);

    // The partition tree: a below the top, b and c below a.
    TARN_PARTITION* a = design->get_partition("a");
    TARN_PARTITION* b = design->get_partition("b");
    TARN_PARTITION* c = design->get_partition("c");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->get_parent(), top.partition);
    EXPECT_EQ(b->get_parent(), a);
    EXPECT_EQ(c->get_parent(), a);
    // Restored partitions are synthesis's own, not user partitions.
    for (TARN_PARTITION* p : {a, b, c}) {
        HDB_OPTION* option = HDB_OPTION::get_option(p->get_instance_name(), ACF_VARIABLE_TYPE_PARTITION);
        ASSERT_NE(option, nullptr) << p->get_name();
        EXPECT_TRUE(option->get_assignment()->test_flag(HDB_ASSIGNMENT::FLAG_SYSTEM_MADE)) << p->get_name();
        EXPECT_FALSE(p->is_user_partition()) << p->get_name();
    }
    // Components: "A:a" in the top netlist, "B:b" and "C:c" in a's.
    std::vector<CDB_SGATE_COMPONENT*> top_components = components(top.netlist);
    ASSERT_EQ(top_components.size(), 1u);
    CDB_SGATE_COMPONENT* ca = top_components[0];
    EXPECT_EQ(ca->get_string_name(), "A:a");
    EXPECT_EQ(impl->get_sgate_component_for_partition(a), ca);
    CDB_SGATE_NETLIST* a_netlist = ca->get_child_netlist()->get_netlist();
    std::vector<std::string> a_children;
    for (CDB_SGATE_COMPONENT* child : components(a_netlist)) a_children.push_back(child->get_string_name());
    EXPECT_EQ(a_children, (std::vector<std::string>{"B:b", "C:c"}));
    // The leaves moved with names made in their level's namespace.
    EXPECT_EQ(r1->get_hierarchy(), hierarchy_of(*b));
    EXPECT_EQ(r2->get_hierarchy(), hierarchy_of(*c));
    EXPECT_EQ(r1->get_instance_name()->get_short_hpath(HDB_HPATH_FORMAT_NO_LEADING_BAR), "r1");
    EXPECT_EQ(r1->get_instance_name()->get_namespace(), hierarchy_of(*b)->get_namespace());
    // Pins stay; the signal crosses each level through a port named after
    // its driver, made unique against the level's own names. The deepest
    // levels go first, the last-made first: c's input from r1, b's input
    // from pin i and its output from r1 (taken there: r10), then a's ports
    // for pin i and for what c drives (taken: c0).
    const std::vector<CDB_SGATE_NODE*> top_nodes = top.netlist->live_nodes();
    EXPECT_EQ(top_nodes, (std::vector<CDB_SGATE_NODE*>{i, o, ca}));
    EXPECT_EQ(ports(impl->get_sgate_component_for_partition(b)), (std::set<std::string>{"i", "r10"}));
    EXPECT_EQ(ports(impl->get_sgate_component_for_partition(c)), (std::set<std::string>{"r1", "r20"}));
    EXPECT_EQ(ports(ca), (std::set<std::string>{"i", "c0"}));
    // The chain is whole: o is driven by a's port, r1 by b's input node.
    CDB_SGATE_OTERM* o_driver = o->get_single_iterm()->get_source();
    ASSERT_NE(o_driver, nullptr);
    EXPECT_EQ(o_driver->get_owner(), ca);
    CDB_SGATE_OTERM* r1_driver = r1->get_iterm(0)->get_source();
    ASSERT_NE(r1_driver, nullptr);
    EXPECT_EQ(r1_driver->get_owner()->get_sgate_type(), CDB_SGATE_IO_ENUM);
}

TEST_F(RestoreHierarchiesTest, NodesAtTheOwnLevelOnlyMakeNothing) {
    CDB_SGATE_IO* i = top.pin("i", CDB_IO_INPUT);
    CDB_SGATE_COMB* r = inverter("r");
    i->get_oterm(0)->insert_fanout(r->get_iterm(0));
    stage->restore_hierarchies(*top.partition);
    EXPECT_EQ(top.netlist->live_nodes(), (std::vector<CDB_SGATE_NODE*>{i, r}));
    EXPECT_EQ(design->get_partition("r"), nullptr);
}

// A port named after a bus member or a bus range takes the bus's base
// name and the running counter.
TEST_F(RestoreHierarchiesTest, PortsFromBusMembersAndRangesTakeTheBaseAndTheCounter) {
    known_level("a", "A");
    CDB_SGATE_COMB* range = inverter("d[7:4]");
    CDB_SGATE_COMB* member = inverter("e[2]");
    CDB_SGATE_COMB* r = top.add<CDB_SGATE_COMB>(top.name("a|r"), CDB_COMB_AND, 2);
    range->get_oterm(0)->insert_fanout(r->get_iterm(0));
    member->get_oterm(0)->insert_fanout(r->get_iterm(1));
    stage->restore_hierarchies(*top.partition);
    TARN_PARTITION* a = design->get_partition("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(ports(impl->get_sgate_component_for_partition(a)), (std::set<std::string>{"d_0", "e_1"}));
}

// A node named like a child level of its own level gives way: it takes a
// synthesized name before the child's component is made, and its output
// term, named like it, follows.
TEST_F(RestoreHierarchiesTest, ANodeNamedLikeAChildLevelIsRenamed) {
    known_level("a", "A");
    known_level("a|u1", "U1");
    CDB_SGATE_COMB* clash = inverter("a|u1");
    clash->get_oterm(0)->set_instance_name(clash->get_instance_name());
    CDB_SGATE_COMB* r = inverter("a|u1|r");
    clash->get_oterm(0)->insert_fanout(r->get_iterm(0));
    stage->restore_hierarchies(*top.partition);
    TARN_PARTITION* a = design->get_partition("a");
    TARN_PARTITION* u1 = design->get_partition("u1");
    ASSERT_TRUE(a && u1);
    EXPECT_EQ(clash->get_hierarchy(), hierarchy_of(*a));
    EXPECT_EQ(clash->get_instance_name()->get_instance_name(), "u1~d");
    EXPECT_EQ(clash->get_oterm(0)->get_instance_name()->get_instance_name().rfind("u1~d", 0), 0u);
    EXPECT_EQ(r->get_hierarchy(), hierarchy_of(*u1));
    EXPECT_EQ(impl->get_sgate_component_for_partition(u1)->get_string_name(), "U1:u1");
}

TEST_F(RestoreHierarchiesTest, ALevelOfUnknownEntityIsDissolvedIntoItsParent) {
    known_level("a", "A");
    known_level("a|x|b", "B");  // x has no design unit
    CDB_SGATE_IO* i = top.pin("i", CDB_IO_INPUT);
    CDB_SGATE_COMB* r = inverter("a|x|b|r");
    CDB_SGATE_COMB* s = inverter("a|x|s");
    i->get_oterm(0)->insert_fanout(r->get_iterm(0));
    r->get_oterm(0)->insert_fanout(s->get_iterm(0));

    stage->restore_hierarchies(*top.partition);

    TARN_PARTITION* a = design->get_partition("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(design->get_partition("x"), nullptr);
    // b hangs below a as the level "x|b"; x's own node s stays in a.
    std::vector<std::string> a_children;
    CDB_SGATE_NETLIST* a_netlist = impl->get_sgate_component_for_partition(a)->get_child_netlist()->get_netlist();
    for (CDB_SGATE_COMPONENT* child : components(a_netlist)) a_children.push_back(child->get_string_name());
    EXPECT_EQ(a_children, std::vector<std::string>{"B:x|b"});
    EXPECT_EQ(s->get_hierarchy()->get_netlist(), a_netlist);
}

// The structured-ASIC library's restorer runs the stage's restoration once
// the package installed it, and answers how many partitions it made;
// without one it answers that it is not built and leaves the design flat.
TEST_F(RestoreHierarchiesTest, TheStructuredAsicRestorerRunsTheStagesRestoration) {
    known_level("a", "A");
    known_level("a|b", "B");
    known_level("a|c", "C");
    CDB_SGATE_IO* i = top.pin("i", CDB_IO_INPUT);
    CDB_SGATE_COMB* r1 = inverter("a|b|r1");
    CDB_SGATE_COMB* r2 = inverter("a|c|r2");
    i->get_oterm(0)->insert_fanout(r1->get_iterm(0));
    r1->get_oterm(0)->insert_fanout(r2->get_iterm(0));
    // An assignment on r1's flat name follows r1 to its restored name; a
    // wildcard one stays behind.
    HDB_INSTANCE_NAME* flat_r1 = r1->get_instance_name();
    for (bool wildcard : {false, true}) {
        HDB_CREATE_ASGN_INFO info;
        info.variable = wildcard ? 466 : 1931;
        info.value = "ON";
        info.target = wildcard ? "a|b|r*" : "a|b|r1";
        if (wildcard) info.flags = 1u << HDB_ASSIGNMENT::FLAG_WILDCARD_TARGET;
        hdb_create_chip_section(flat())->create_assignment(info)->create_option(nullptr, flat_r1);
    }

    SYNTH::SASIC::set_hierarchy_restoration({});
    EXPECT_EQ(SYNTH::SASIC::HRESTORER().build(*top.partition), SYNTH::SASIC::SASIC_NOT_BUILT);
    EXPECT_EQ(design->get_partition("a"), nullptr);
    EXPECT_EQ(r1->get_hierarchy(), hierarchy_of(*top.partition));

    vesk_sasic_install_hierarchy_restoration();
    EXPECT_EQ(SYNTH::SASIC::HRESTORER().build(*top.partition), 3u);
    TARN_PARTITION* b = design->get_partition("b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->get_parent(), design->get_partition("a"));
    EXPECT_EQ(r1->get_hierarchy(), hierarchy_of(*b));
    ASSERT_NE(r1->get_instance_name(), flat_r1);
    std::vector<int> moved;
    for (HDB_OPTION* option : hdb_options_of(r1->get_instance_name())) moved.push_back(option->get_assignment()->get_type());
    EXPECT_EQ(moved, std::vector<int>{1931});
}

TEST(RestoreHierarchiesNames, UniquePortNames) {
    struct CASE {
        const char* base;
        bool try_base;
        std::set<std::string> in_use;
        const char* expected;
        uint32_t counter_after;
    };
    const CASE cases[] = {
        {"q", true, {}, "q", 0},
        {"q", true, {"q"}, "q0", 1},
        {"P", false, {"P0"}, "P1", 2},
        {"P", false, {}, "P0", 1},
    };
    for (const CASE& c : cases) {
        uint32_t counter = 0;
        EXPECT_EQ(vesk_make_unique_port_name(c.base, counter, c.in_use, c.try_base), c.expected);
        EXPECT_EQ(counter, c.counter_after);
    }
}

// With the mega dump on, the tree of each restored partition is written as
// debug text: every level, but at most ten child paths and ten gate nodes
// of one level.
TEST_F(RestoreHierarchiesTest, TheTreeDumpWalksEveryLevelAndShowsTenOfEach) {
    known_level("a", "A");
    for (int k = 0; k < 12; ++k) {
        known_level("a|c" + std::to_string(k), "C");
        inverter("a|c" + std::to_string(k) + "|r");
        inverter("a|s" + std::to_string(k));
    }
    cfg_set_on("rtl_mega_dump");
    std::vector<std::string> lines;
    msg_debug_capture(&lines);
    MSG_D::set_level("VESK", 2);
    stage->restore_hierarchies(*top.partition);
    MSG_D::reset_levels();
    msg_debug_capture(nullptr);
    cfg_reset();

    auto count = [&](const std::string& start) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
    };
    EXPECT_EQ(count("Dumping hierarchy tree of top partition"), 1);
    EXPECT_EQ(count("The top netlist has 1 hier nodes and 0 sgates"), 1);
    EXPECT_EQ(count("Instance a with module A library "), 1);
    EXPECT_EQ(count("Instance a|c"), 12);
    EXPECT_EQ(count("  hier node: a|c"), 10);
    EXPECT_EQ(count("  Printing 10 sgates "), 1);
    EXPECT_EQ(count("  sgate: "), 10 + 12);
    EXPECT_EQ(count("Total number of hierarchies in top partition is 14"), 1) << ::testing::PrintToString(lines);
}

}  // namespace
