// Naming of extracted netlists: node, terminal and state-machine names,
// flags after extraction, occurrence names and the name checks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <filesystem>

#include "basex/basex.h"
#include "cfg/cfg.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "ipc/ipc.h"
#include "msg/msg.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "tamxi/tamxi.h"
#include "tarn/tarn.h"
#include "asgn/vesk_name_processor.h"
#include "vesk_elab_fixture.h"
#include "vesk_rtl_stage_fixture.h"
#include "stage/vesk_rtl_stage_impl.h"

namespace {

// A one-level netlist under a block root "top".
struct NETLIST {
    // Declared first and so destroyed last: the root name, the hierarchy and the processor below
    // all depend on this namespace. The root is also initialised from it, so the order cannot be
    // swapped.
    std::unique_ptr<HDB_NAMESPACE> ns{HDB_NAMESPACE::create()};
    HDB_INSTANCE_NAME* root = ns->get_root();
    CDB_SGATE_HIERARCHY hier;
    std::unique_ptr<VESK_NAME_PROCESSOR> np{VESK_NAME_PROCESSOR::create(nullptr)};

    // Names are made under the given block, or under the namespace root when there is none. The
    // hierarchy needs its netlist, its name and its namespace before a node can be named.
    explicit NETLIST(HDB_INSTANCE_NAME* block = nullptr) {
        hier.set_netlist(new CDB_SGATE_NETLIST());
        hier.set_instance_name(block ? block : root);
        hier.set_namespace(ns.get());
    }
    // An empty text leaves the string name unset, for tests that want a generated name or that set
    // the instance name themselves. The link to the hierarchy is required: create_node_names gets
    // only the node and has to find the parent name through it.
    CDB_SGATE_NODE* add(CDB_SGATE_TYPE type, const std::string& text, int sub = 0) {
        CDB_SGATE_NODE* n = cdb_sgate_create_node(type, sub);
        if (!text.empty()) n->set_string_name(text);
        hier.get_netlist()->add_node(n);
        n->set_hierarchy(&hier);
        return n;
    }
    std::string leaf(const CDB_SGATE_NODE* n) const {
        return n->get_instance_name() ? std::string(n->get_instance_name()->name()) : "<none>";
    }
};

}  // namespace

// How a node's string name becomes its instance name: "~" suffixes and
// trailing "~ " make synthesized names from a base, ':' is escaped, invalid
// texts are escaped, and multi-level texts get no name.
TEST(VeskNameProcessor, NodeNamesFromStringNames) {
    struct CASE {
        const char* text;
        bool result;
        const char* leaf;  // prefix of the node's name ("<none>" when unnamed)
        const char* base;  // the name it was made from; "" when none
        uint32_t flag;     // expected on the node's name
    };
    // A "~" inside the text splits off a base: "a~reg0" is made from "a" and carries 0x4000, while
    // "plain" has no base and carries 0x2. An empty text falls back to the base "rtl". In the last
    // two rows the call returns false and the node stays unnamed.
    const CASE cases[] = {
        {"plain", true, "plain", "", 0x2},
        {"a~reg0", true, "a~reg0", "a", 0x4000},
        {"", true, "rtl~", "rtl", 0x4000},
        {"x~ ", true, "x~", "x", 0x4000},
        {"a:b", true, "\\a:b", "", 0x2},
        {"a*b", true, "\\a*b", "", 0x2},
        {"u|v", false, "<none>", "", 0},
        {"bad ", false, "<none>", "", 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        NETLIST t;
        CDB_SGATE_NODE* n = t.add(CDB_SGATE_COMB_ENUM, c.text);
        bool clash = false;
        EXPECT_EQ(t.np->create_node_names(n, &clash), c.result);
        // A refused text such as "u|v" makes the call return false but is not a clash, so the out
        // flag stays false in every row.
        EXPECT_FALSE(clash);
        // rfind with position 0 tests for a prefix. Generated names can go on after the expected
        // part, as "rtl~" does, so a full comparison would be too strict.
        EXPECT_EQ(t.leaf(n).rfind(c.leaf, 0), 0u) << t.leaf(n);
        // The two refused texts end here; the checks below need a name.
        if (!n->get_instance_name()) continue;
        HDB_INSTANCE_NAME* base = n->get_instance_name()->get_base_name();
        EXPECT_EQ(base ? std::string(base->name()) : "", c.base);
        if (base) {
            EXPECT_TRUE(base->is_synthesized_name_base());
        }
        EXPECT_TRUE(n->get_instance_name()->test_flag(c.flag));
        // The single output terminal shares the node's name.
        EXPECT_EQ(n->get_oterm(0)->get_instance_name(), n->get_instance_name());
    }
}

TEST(VeskNameProcessor, TwoNodesWithTheSameSuffixGetDistinctNames) {
    NETLIST t;
    CDB_SGATE_NODE* a = t.add(CDB_SGATE_COMB_ENUM, "a~reg0");
    CDB_SGATE_NODE* b = t.add(CDB_SGATE_COMB_ENUM, "a~reg0");
    ASSERT_TRUE(t.np->create_node_names(a, nullptr));
    // The same text is not an error the second time: the call succeeds and has to come up with
    // another name.
    ASSERT_TRUE(t.np->create_node_names(b, nullptr));
    EXPECT_NE(a->get_instance_name(), b->get_instance_name());
}

// A bus member makes its group under the root first; a three-dimensional
// member makes none.
TEST(VeskNameProcessor, BusMembersMakeTheirGroup) {
    NETLIST t;
    // Bit 3 is named before bit 1, so the group is made by the first bit that arrives and joined
    // by the later one, whatever their order.
    CDB_SGATE_NODE* q3 = t.add(CDB_SGATE_DFF_ENUM, "q[3]");
    CDB_SGATE_NODE* q1 = t.add(CDB_SGATE_DFF_ENUM, "q[1]");
    CDB_SGATE_NODE* m = t.add(CDB_SGATE_COMB_ENUM, "m[1][2][3]");
    ASSERT_TRUE(t.np->create_node_names(q3, nullptr));
    ASSERT_TRUE(t.np->create_node_names(q1, nullptr));
    ASSERT_TRUE(t.np->create_node_names(m, nullptr));
    HDB_INSTANCE_NAME* q = t.root->find_in_children("q", HDB_SCOPE_LOCAL);
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(q->is_group());
    EXPECT_TRUE(q->test_flag(0x100));
    EXPECT_EQ(q3->get_instance_name()->get_group(), q);
    // get_member takes the bit index, not the position: member 1 is q[1] although it joined
    // second.
    EXPECT_EQ(q->get_member(1), q1->get_instance_name());
    // For a bus member the dimension is its own index, 3 for "q[3]".
    EXPECT_EQ(q3->get_instance_name()->get_dimension(), 3);
    EXPECT_EQ(t.root->find_in_children("m", HDB_SCOPE_LOCAL), nullptr);
    // A flip-flop's terminal takes the node's name.
    EXPECT_EQ(q3->get_oterm(0)->get_instance_name(), q3->get_instance_name());
}

TEST(VeskNameProcessor, ComponentNamesCarryTheirEntity) {
    NETLIST t;
    // The text is cut at the first colon only. "ent" becomes the entity and "inst:sub" the name,
    // and since that rest still holds a colon it is stored escaped.
    CDB_SGATE_NODE* c = t.add(CDB_SGATE_COMPONENT_ENUM, "ent:inst:sub");
    ASSERT_TRUE(t.np->create_node_names(c, nullptr));
    HDB_INSTANCE_NAME* name = c->get_instance_name();
    EXPECT_EQ(std::string(name->name()), "\\inst:sub");
    ASSERT_NE(name->get_source_component(), nullptr);
    EXPECT_EQ(name->get_source_component()->get_name(), "ent");
    EXPECT_TRUE(name->get_schema_flag(HDB_SCHEMA_FLAG_8));
    EXPECT_FALSE(name->get_schema_flag(HDB_SCHEMA_FLAG_4));
    // A component without an entity (no ':' and no component on its name) is not named.
    CDB_SGATE_NODE* bare = t.add(CDB_SGATE_COMPONENT_ENUM, "lonely");
    EXPECT_FALSE(t.np->create_node_names(bare, nullptr));
}

// A component whose name may not be named again reports the clash and gets
// no terminal names; without an out flag (the partition walk) it still
// fails cleanly.
TEST(VeskNameProcessor, ComponentWithSchemaFlag16ReportsAClash) {
    NETLIST t;
    CDB_SGATE_NODE* c = t.add(CDB_SGATE_COMPONENT_ENUM, "ent:inst");
    auto* comp = static_cast<CDB_SGATE_COMPONENT*>(c);
    CDB_SGATE_OTERM* out = nullptr;
    // The port is made so that there is an output terminal which the failed naming must leave
    // unnamed.
    comp->retrieve_known_port("o", CDB_SGATE_COMPONENT::PORT_OUTPUT, nullptr, &out, true);
    // The node already carries its name before the call, and flag 16 on that name forbids naming
    // it again. Without the flag the call would have no reason to report a clash.
    HDB_INSTANCE_NAME* existing = t.root->create_name("inst");
    existing->set_schema_flag(HDB_SCHEMA_FLAG_16);
    c->set_instance_name(existing);
    bool clash = false;
    EXPECT_FALSE(t.np->create_node_names(c, &clash));
    EXPECT_TRUE(clash);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->get_instance_name(), nullptr);
    // The second call goes over the same node and passes no out flag, so the clash has nowhere to
    // be written and only the return value tells of it.
    EXPECT_FALSE(t.np->create_node_names(c, nullptr));
}

TEST(VeskNameProcessor, OutputTerminalsOfAMultiOutputNode) {
    NETLIST t;
    CDB_SGATE_NODE* n = t.add(CDB_SGATE_COMB_ENUM, "g");
    // The node starts with one output terminal, so two more make the three expected below.
    n->add_output_term(7);
    n->add_output_term(7);
    ASSERT_TRUE(t.np->create_node_names(n, nullptr));
    std::vector<CDB_SGATE_OTERM*> outs = n->oterms();
    ASSERT_EQ(outs.size(), 3u);
    // The first output shares the node's name. The others get names of their own, synthesized with
    // the node's name as their base, and must differ from each other.
    EXPECT_EQ(outs[0]->get_instance_name(), n->get_instance_name());
    ASSERT_NE(outs[1]->get_instance_name(), nullptr);
    ASSERT_NE(outs[2]->get_instance_name(), nullptr);
    EXPECT_NE(outs[1]->get_instance_name(), outs[2]->get_instance_name());
    EXPECT_EQ(outs[1]->get_instance_name()->get_base_name(), n->get_instance_name());
}

TEST(VeskNameProcessor, StateMachineNamesAndEscapedRetry) {
    NETLIST t;
    CDB_STATE_MACHINE* plain = t.hier.add_machine();
    plain->set_string_name("fsm");
    CDB_STATE_MACHINE* odd = t.hier.add_machine();
    odd->set_string_name("st*ate");
    ASSERT_TRUE(t.np->create_names(plain, &t.hier));
    // The asterisk does not make the call fail; the machine is named with the escaped form of its
    // text instead.
    ASSERT_TRUE(t.np->create_names(odd, &t.hier));
    EXPECT_EQ(std::string(plain->get_instance_name()->name()), "fsm");
    EXPECT_TRUE(plain->get_instance_name()->check_flag(0x402));
    EXPECT_EQ(std::string(odd->get_instance_name()->name()), "\\st*ate");
}

// ---------------------------------------------------------------------------
// Flags after extraction
// ---------------------------------------------------------------------------

TEST(VeskNameFlags, KindFlagsOfNodes) {
    struct CASE {
        CDB_SGATE_TYPE type;
        int sub;
        bool pin_flags;
        uint32_t set;
        uint32_t clear;
    };
    // Each row lists the bits a node's name must have and those it must not. A pin gets the bit of
    // its direction, 0x4, 0x8 or 0x10, and not the 0x80 of plain logic. With pin flags off, as in
    // the last row, a bidirectional pin is marked 0x80 like a gate.
    const CASE cases[] = {
        {CDB_SGATE_DFF_ENUM, 0, true, 0x1002 | 0x100 | 0x40, 0x80},
        {CDB_SGATE_LATCH_ENUM, 0, false, 0x40, 0x80},
        {CDB_SGATE_COMB_ENUM, 0, true, 0x80, 0x40},
        {CDB_SGATE_IO_ENUM, CDB_IO_INPUT, true, 0x4, 0x80 | 0x8},
        {CDB_SGATE_IO_ENUM, CDB_IO_OUTPUT, true, 0x8, 0x80 | 0x4},
        {CDB_SGATE_IO_ENUM, CDB_IO_BIDIR, true, 0x10, 0x80},
        {CDB_SGATE_IO_ENUM, CDB_IO_BIDIR, false, 0x80, 0x10},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " sub " << c.sub << " pins " << c.pin_flags);
        NETLIST t;
        CDB_SGATE_NODE* n = t.add(c.type, "n", c.sub);
        // The flags are kept on the instance name, so naming has to come before the update.
        ASSERT_TRUE(t.np->create_node_names(n, nullptr));
        t.np->update_name_flags_post_extraction(&t.hier, c.pin_flags);
        EXPECT_TRUE(n->get_instance_name()->check_flag(c.set)) << HDB_INSTANCE_NAME::get_flag_text(n->get_instance_name()->get_flags());
        EXPECT_FALSE(n->get_instance_name()->test_flag(c.clear));
    }
}

// A group member passes 0x1302 (and 0x4000 when it has it) with its kind
// to its group and the group's group; a name a synthesized name was made
// from passes nothing.
TEST(VeskNameFlags, GroupPropagation) {
    NETLIST t;
    // Three levels, Q holding q holding q[0], so the flags have to climb twice to reach the outer
    // group.
    HDB_INSTANCE_NAME* outer = t.ns->create_group_instance_name(nullptr, "Q", nullptr, 1, 0);
    HDB_INSTANCE_NAME* q = t.ns->create_group_instance_name(nullptr, "q", nullptr, 1, 0);
    t.ns->add_group_member(outer, q);
    HDB_INSTANCE_NAME* q0 = t.root->create_name("q[0]");
    t.ns->add_group_member(q, q0);
    // Set by hand, because 0x4000 is passed up only when the member has it.
    q0->set_flag(0x4000);
    // The node has no text and is given an existing name directly, so create_node_names is not
    // needed in this test.
    CDB_SGATE_NODE* reg = t.add(CDB_SGATE_DFF_ENUM, "");
    reg->set_instance_name(q0);

    HDB_INSTANCE_NAME* p = t.ns->create_group_instance_name(nullptr, "p", nullptr, 1, 0);
    HDB_INSTANCE_NAME* p0 = t.root->create_name("p[0]");
    t.ns->add_group_member(p, p0);
    // This makes p[0] the base of a synthesized name, which is what stops it from passing flags to
    // its group p.
    p0->create_synthesized_name("x", false, true);
    CDB_SGATE_NODE* gate = t.add(CDB_SGATE_COMB_ENUM, "");
    gate->set_instance_name(p0);

    t.np->update_name_flags_post_extraction(&t.hier, false);
    for (HDB_INSTANCE_NAME* g : {q, outer}) {
        // The mask adds up to 0x5342: 0x1302 for a member, the 0x4000 set above, and 0x40 for the
        // register kind.
        EXPECT_TRUE(g->check_flag(0x1302 | 0x4000 | 0x40)) << HDB_INSTANCE_NAME::get_flag_text(g->get_flags());
    }
    // Neither a member bit nor the gate's own 0x80 may have reached the group.
    EXPECT_FALSE(p->test_flag(0x1000 | 0x80));
}

TEST(VeskNameFlags, TappableTerminals) {
    NETLIST t;
    CDB_SGATE_NODE* reg = t.add(CDB_SGATE_DFF_ENUM, "r");   // no fan-out: still tappable
    CDB_SGATE_NODE* gate = t.add(CDB_SGATE_COMB_ENUM, "g");  // no fan-out: not tappable
    CDB_SGATE_NODE* loaded = t.add(CDB_SGATE_COMB_ENUM, "h");
    // The new input belongs to "g", so "h" gains a fan-out while "g" still drives nothing.
    loaded->get_oterm(0)->insert_fanout(gate->add_input_term());
    for (CDB_SGATE_NODE* n : {reg, gate, loaded}) ASSERT_TRUE(t.np->create_node_names(n, nullptr));
    t.np->update_name_flags_post_extraction(&t.hier, false);
    // A register is tappable without any load; a gate needs one, which is the difference between
    // "g" and "h".
    EXPECT_TRUE(reg->get_instance_name()->test_flag(0x80000000u));
    EXPECT_FALSE(gate->get_instance_name()->test_flag(0x80000000u));
    EXPECT_TRUE(loaded->get_instance_name()->test_flag(0x80000000u));
    // Tappable is not garbage: the names survive a collection.
    EXPECT_EQ(t.ns->garbage_collect_names(), 0u);
}

// ---------------------------------------------------------------------------
// Occurrence names
// ---------------------------------------------------------------------------

TEST(VeskOccurrenceName, MadeUnderTheParentWithTheLastLevelsEntity) {
    // The master lives in the block's namespace and the occurrence is made in the partition's, so
    // nothing can be shared and both levels and their entities have to be made anew.
    std::unique_ptr<HDB_NAMESPACE> block{HDB_NAMESPACE::create()};
    std::unique_ptr<HDB_NAMESPACE> partition{HDB_NAMESPACE::create()};
    HDB_INSTANCE_NAME* u1 = block->get_root()->create_name("u1");
    // The upper level has an entity of its own, so the test can tell whether each occurrence level
    // got the right one.
    u1->set_source_component(block->create_component("sub"));
    HDB_INSTANCE_NAME* master = u1->create_name("u_bb");
    master->set_source_component(block->create_component("bb"));
    std::unique_ptr<VESK_NAME_PROCESSOR> np{VESK_NAME_PROCESSOR::create(nullptr)};

    // The arguments are the name to build under, the base whose path is cut off, and the master.
    // Here the base is the root, so the whole path "|u1|u_bb" is rebuilt.
    HDB_INSTANCE_NAME* occ = np->create_occurrence_instance_name(partition->get_root(), block->get_root(), master);
    ASSERT_NE(occ, nullptr);
    EXPECT_EQ(occ->get_short_hpath(), "|u1|u_bb");
    ASSERT_NE(occ->get_source_component(), nullptr);
    EXPECT_EQ(occ->get_source_component()->get_name(), "bb");
    EXPECT_EQ(occ->get_parent()->get_source_component()->get_name(), "sub");
    EXPECT_TRUE(occ->test_flag(0x2));
    EXPECT_TRUE(occ->get_schema_flag(HDB_SCHEMA_FLAG_8));

    // Below a block root that is not the namespace root, the base's path is cut off.
    HDB_INSTANCE_NAME* occ2 = np->create_occurrence_instance_name(partition->get_root(), u1, master);
    ASSERT_NE(occ2, nullptr);
    EXPECT_EQ(occ2->get_short_hpath(), "|u_bb");
    EXPECT_EQ(occ2->get_source_component()->get_name(), "bb");

    // A master that names no entity has no occurrence.
    HDB_INSTANCE_NAME* plain = block->get_root()->create_name("wire");
    EXPECT_EQ(np->create_occurrence_instance_name(partition->get_root(), block->get_root(), plain), nullptr);
}

// ---------------------------------------------------------------------------
// Checks
// ---------------------------------------------------------------------------

TEST(VeskNameChecks, GroupRangesWidenToTheirMembers) {
    struct CASE {
        HDB_RANGE declared;
        int member;
        bool widened;
        HDB_RANGE result;
    };
    // The declared direction is kept, and only the end that is too short moves. Member 5 turns {3,
    // 0} into {5, 0} but {0, 3} into {0, 5}; member -2 moves the low end. A member already inside
    // changes nothing.
    const CASE cases[] = {
        {{3, 0}, 5, true, {5, 0}},
        {{0, 3}, 5, true, {0, 5}},
        {{3, 0}, -2, true, {3, -2}},
        {{3, 0}, 2, false, {3, 0}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.member);
        std::unique_ptr<HDB_NAMESPACE> ns{HDB_NAMESPACE::create()};
        HDB_INSTANCE_NAME* q = ns->create_group_instance_name(nullptr, "q", c.declared);
        ns->add_group_member(q, ns->get_root()->create_name("q[" + std::to_string(c.member) + "]"));
        // The return value tells whether a range was changed, not whether the names were valid.
        EXPECT_EQ(check_and_correct_group_name_types(ns->get_root()), c.widened);
        EXPECT_EQ(q->get_range(), c.result);
    }
    // With this setting on, member 9 stays outside {3, 0} and the function reports no change.
    cfg_set_on("vesk_skip_group_name_type_correction");
    std::unique_ptr<HDB_NAMESPACE> ns{HDB_NAMESPACE::create()};
    HDB_INSTANCE_NAME* q = ns->create_group_instance_name(nullptr, "q", HDB_RANGE(3, 0));
    ns->add_group_member(q, ns->get_root()->create_name("q[9]"));
    EXPECT_FALSE(check_and_correct_group_name_types(ns->get_root()));
    // Settings are shared by the whole process, so the switch has to be cleared before other tests
    // run.
    cfg_reset();
}

TEST(VeskNameChecks, NameLengthLimitCountsThePathAndTheBar) {
    cfg_set_value("vesk_iname_max_length", "10");
    MSG_REPORT* report = msg_get_default_report();
    for (const char* id : {"abcdef", "abcdefg"}) {
        SCOPED_TRACE(id);
        // Emptied each round, so the count below covers one identifier only.
        report->clear();
        std::unique_ptr<HDB_NAMESPACE> ns{HDB_NAMESPACE::create()};
        HDB_INSTANCE_NAME* top = ns->get_root()->create_name("top");
        // Declared after the namespace that owns the names used here, so the netlist goes away
        // before they do.
        NETLIST t;
        // Replaces the fixture's own root with "top", because the limit is tested on a path of two
        // levels.
        t.hier.set_instance_name(top);
        t.add(CDB_SGATE_COMB_ENUM, "")->set_instance_name(top->create_name(id));
        // "top" and the bar take 4 of the 10 characters, which leaves 6. "abcdef" makes exactly 10
        // and fits; "abcdefg" makes 11 and is reported.
        const bool fits = std::string(id).size() <= 6;
        EXPECT_EQ(check_instance_name_limits(&t.hier), fits);
        std::vector<MSG_RECORD> posted = report->find("EVESK_MAX_INSTANCE_NAME_LENGTH_EXCEEDED");
        ASSERT_EQ(posted.size(), fits ? 0u : 1u);
        if (!fits) {
            EXPECT_EQ(posted[0].text, "Instance name exceeds the maximum length of 10: \"top|abcdefg\".");
        }
    }
    cfg_reset();
}

TEST(VeskNameChecks, LocationLookupTakesTheEntry) {
    BASEX_STRING_TABLE table;
    VESK_NAME_LOCATION_MAP map;
    auto* loc = new MSG_TEXT_LOCATION_SCHEMA("a.v", 12);
    // The key is the table's own entry for "q" and not the text, so a lookup has to go through the
    // same table.
    map[table.find_string("q")] = loc;
    EXPECT_EQ(vesk_find_name_location(&table, map, "missing", true), nullptr);
    // With false as the last argument the entry stays in the map, so the pointer is only borrowed.
    EXPECT_EQ(vesk_find_name_location(&table, map, "q", false), loc);
    EXPECT_EQ(map.size(), 1u);
    // With true the entry leaves the map and the caller has to delete the location, which the
    // unique_ptr does here.
    std::unique_ptr<MSG_LOCATION_SCHEMA> taken(vesk_find_name_location(&table, map, std::string("q"), true));
    EXPECT_EQ(taken.get(), loc);
    EXPECT_TRUE(map.empty());
}

// ---------------------------------------------------------------------------
// Through elaboration
// ---------------------------------------------------------------------------

namespace {

// Elaborates a small project with one child partition, so the tests can look at names made by the
// full flow instead of by single calls.
class NamesAfterElaboration : public VESK_ELAB_FIXTURE {
protected:
    void SetUp() override {
        open_project_copying("family = Fenwyr\ntop = good\npartition = c_part : |u_c\n",
                             std::filesystem::path(TORVANE_TEST_DATA) / "elab" / "parts", "good.v");
        // A skip or fatal failure inside the helper only leaves the helper, so SetUp has to check
        // and return itself before it uses the stage.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(stage->elaborate(*stage->get_current_design()->get_top_partition()));
    }
    // Returns null when the partition has no such model or one of another type, since dynamic_cast
    // gives null in both cases. Callers check this before they use it.
    CDB_SGATE_HIERARCHY* top_netlist() {
        TARN_PARTITION* top = stage->get_current_design()->get_top_partition();
        auto* model = dynamic_cast<CDB_SGATE_LOMB_MODEL*>(top->get_state().find("sgate_netlist"));
        return model ? model->get_sgate_hierarchy() : nullptr;
    }
};

}  // namespace

// The top's pins are pins, its component stands for its entity, and the
// occurrence in the child partition carries the same entity.
TEST_F(NamesAfterElaboration, PinsComponentsAndOccurrences) {
    CDB_SGATE_HIERARCHY* h = top_netlist();
    ASSERT_NE(h, nullptr);
    int inputs = 0, outputs = 0;
    CDB_SGATE_NODE* component = nullptr;
    for (CDB_SGATE_NODE* n : h->get_netlist()->nodes()) {
        // The node list can hold empty slots.
        if (!n) continue;
        HDB_INSTANCE_NAME* name = n->get_instance_name();
        ASSERT_NE(name, nullptr) << n->get_string_name();
        if (n->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM) component = n;
        if (n->get_sgate_type() != CDB_SGATE_IO_ENUM) continue;
        // The flag test counts as 0 or 1, so the sums are the numbers of input and output pins.
        inputs += name->test_flag(0x4);
        outputs += name->test_flag(0x8);
        EXPECT_FALSE(name->test_flag(0x80)) << name->get_short_hpath();
    }
    EXPECT_EQ(inputs, 4);
    EXPECT_EQ(outputs, 4);
    ASSERT_NE(component, nullptr);
    HDB_INSTANCE_NAME* master = component->get_instance_name();
    ASSERT_NE(master->get_source_component(), nullptr);
    EXPECT_EQ(master->get_source_component()->get_name(), "child");
    EXPECT_TRUE(master->get_schema_flag(HDB_SCHEMA_FLAG_8));
    // The partition's root name must stand for the same entity as the component in the top
    // netlist, since both describe one instance.
    TARN_PARTITION* child = stage->get_current_design()->get_partition("c_part");
    ASSERT_NE(child, nullptr);
    ASSERT_NE(child->get_root_iname(), nullptr);
    ASSERT_NE(child->get_root_iname()->get_source_component(), nullptr);
    EXPECT_EQ(child->get_root_iname()->get_source_component()->get_name(), "child");
    // The groups of the buses pass the pin kind on.
    HDB_INSTANCE_NAME* group_a = h->get_instance_name()->find_in_children("a", HDB_SCOPE_LOCAL);
    ASSERT_NE(group_a, nullptr);
    // The mask is 0x1306: 0x1302, which members pass to their group, and the 0x4 of an input pin.
    EXPECT_TRUE(group_a->check_flag(0x1302 | 0x4)) << HDB_INSTANCE_NAME::get_flag_text(group_a->get_flags());
}

// Naming a stored partition netlist again: a component whose name may not
// be named again fails the walk, with nowhere to report the clash.
TEST_F(NamesAfterElaboration, PartitionNamesWithAComponentThatMayNotBeRenamed) {
    TARN_PARTITION* top = stage->get_current_design()->get_top_partition();
    std::shared_ptr<VESK_NAME_PROCESSOR> np = stage->get_impl()->get_name_processor();
    ASSERT_NE(np, nullptr);
    // The names already exist from elaboration, so this shows that naming them again is accepted
    // as long as no component forbids it.
    EXPECT_TRUE(np->create_partition_names(top));
    for (CDB_SGATE_NODE* n : top_netlist()->get_netlist()->nodes())
        if (n && n->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM)
            n->get_instance_name()->set_schema_flag(HDB_SCHEMA_FLAG_16);
    EXPECT_FALSE(np->create_partition_names(top));
    // A null partition is answered with false and does not throw.
    EXPECT_FALSE(np->create_partition_names(nullptr));
}
