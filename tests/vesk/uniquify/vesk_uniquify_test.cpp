// Uniquify's building blocks: the names of global pins, the registry check
// for global signals shared by partitions, the rewiring of a dissolved
// child's boundary pins (a table of inversions and constants), the match
// of a pin to its component port, the translation of name ids, the check
// for connections to virtual ports of device primitives and the expansion
// of wildcard assignments, and the correction of a user partition's
// database path.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "acf/acf.h"
#include "atomdef/atomdef.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_asgn_support.h"
#include "hdb/hdb_wildcard_expander.h"
#include "hdb/hdb_name_mgr.h"
#include "msg/msg.h"
#include "sgate/sgate.h"
#include "tarn/tarn.h"
#include "wys/wys.h"
#include "partition/vesk_uniquify.h"
#include "internal_error_of.h"
#include "quiet_messages.h"
#include "vesk_rtl_stage_fixture.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_stage_internal.h"

namespace {

// The net is the text after the last dot without a trailing "_gl"; the module is the single
// segment before that dot, and is empty when the name has no dot. In "global.bp.sig_gl" the prefix
// is not removed first, so the module comes out as "bp".
TEST(GlobalPinNames, DanglingNamesSplitIntoNetAndModule) {
    struct CASE {
        const char* name;
        const char* net;
        const char* module;
    };
    const CASE cases[] = {
        {"global.bp.top.u1.sig_gl", "sig", "u1"},
        // Only the trailing suffix is cut: "_gl" inside the path stays.
        {"global.bp.top.u_glue.sig_gl", "sig", "u_glue"},
        {"global.bp.sig_gl", "sig", "bp"},
        {"sig_gl", "sig", ""},
        {"sig", "sig", ""},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        VESK_DANGLING_GLOBAL_NAME parts = vesk_split_dangling_global_name(c.name);
        EXPECT_EQ(parts.net, c.net);
        EXPECT_EQ(parts.module, c.module);
    }
    // Unlike the split above, this keeps the path: only the leading "global.bp." and the trailing
    // "_gl" go, so "top" survives in "top.sig".
    EXPECT_EQ(vesk_strip_global_name("global.bp.top.sig_gl"), "top.sig");
    // The prefix is compared without case, but it has to be complete: "global.b" stops one letter
    // short and is refused.
    EXPECT_TRUE(vesk_has_global_bp_prefix("GLOBAL.BP.x"));
    EXPECT_FALSE(vesk_has_global_bp_prefix("global.b"));
    // A colon makes the name an escaped one with a leading backslash; a name without a colon comes
    // back unchanged.
    EXPECT_EQ(vesk_escape_name_with_colon("a:b"), "\\a:b");
    EXPECT_EQ(vesk_escape_name_with_colon("a_b"), "a_b");
}

// A stage on an empty project, for the operations that use its registry.
struct STAGE_SCAFFOLD {
    QUIET_MESSAGES quiet;
    VESK_TEST_EXE exe;
    VESK_TEST_PROJECT project;
    VESK_RTL_STAGE* stage = nullptr;
    STAGE_SCAFFOLD() {
        // The interface is set before the project opens and before the stage is requested, so both
        // steps run with it in place.
        SYNTH::VESK::vesk_set_exe_interface(&exe);
        project.open();
        stage = VESK_RTL_STAGE::get_current_rtl_stage(false, false, false);
    }
    // The body runs before the members are destroyed, so the stage is deleted while the project
    // and exe still exist. The global interface pointer is then cleared, because it would
    // otherwise point at the exe member after its end.
    ~STAGE_SCAFFOLD() {
        delete vesk_current_rtl_stage();
        SYNTH::VESK::vesk_set_exe_interface(nullptr);
    }
    // Dereferences stage without a check, so a test asserts that stage is not null before the
    // first call.
    VESK_RTL_STAGE::IMPL& impl() { return *stage->get_impl(); }
};

// The registry is keyed by partition path and signal name, so one signal used in three partitions
// makes three entries. Each later partition is reported against the first, |a with |b and |a with
// |c, which gives two errors and not one for each possible pair.
TEST(GlobalPins, ASignalSharedByThreePartitionsIsReportedTwiceAgainstTheFirst) {
    STAGE_SCAFFOLD s;
    ASSERT_NE(s.stage, nullptr);
    CDB_SGATE_NETLIST netlist;
    auto& pins = s.impl().global_pins();
    for (const char* path : {"|a", "|b", "|c"})
        pins[{path, "global.bp.clk_gl"}] = vesk_create_boundary_io("global.bp.clk_gl", CDB_IO_INPUT, &netlist, nullptr);
    // The counterexample: this signal sits in one partition only and must add no error, which is
    // why the total below stays at two.
    pins[{"|b", "global.bp.rst_gl"}] = vesk_create_boundary_io("global.bp.rst_gl", CDB_IO_INPUT, &netlist, nullptr);
    EXPECT_FALSE(vesk_check_globals_across_partitions(s.impl()));
    std::vector<MSG_RECORD> errors = msg_get_default_report()->find("EVESK_GLOBAL_GOES_TO_MULTIPLE_PARTITIONS");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].text.find("\"clk\" can only be used within one partition, but is connecting partitions "
                                  "\"|a\" and \"|b\""),
              std::string::npos)
        << errors[0].text;
    EXPECT_NE(errors[1].text.find("\"|a\" and \"|c\""), std::string::npos) << errors[1].text;
    // The netlist is declared after the scaffold and is destroyed before it, so the registry is
    // emptied here and does not keep pointers to that netlist's pins while the stage is torn down.
    pins.clear();
}

// A "_gl" pin is marked a boundary pin and a global pin whether or not its
// partition takes a registry entry (a temporary partition does not).
TEST(GlobalPins, EveryGlobalPinCarriesTheBoundaryAndGlobalMarks) {
    STAGE_SCAFFOLD s;
    ASSERT_NE(s.stage, nullptr);
    TARN_DESIGN* design = s.impl().get_current_design();
    ASSERT_NE(design, nullptr);
    HDB_NAMESPACE* ns = HDB_NAMESPACE::create();
    std::unique_ptr<HDB_NAMESPACE> names(ns);
    TARN_PARTITION* top = design->get_top_partition();
    // The opened project may already have a top partition; one is created only when there is none,
    // since temp needs a parent.
    if (top == nullptr) top = design->create_partition(nullptr, "top", ns->create_instance_name_from_path("|top"));
    TARN_PARTITION* temp = design->create_partition(top, "temp", ns->create_instance_name_from_path("|top|u1"));
    // This partition assignment, flagged as made by the system, is the setup that distinguishes
    // temp from top. Its value is the partition's name and its target the partition's path. The
    // flags field is a bit mask, so the flag's number is shifted into place and not stored
    // directly.
    HDB_CREATE_ASGN_INFO info;
    info.section_kind = 37;
    info.variable = ACF_VARIABLE_TYPE_PARTITION;
    info.value = "temp";
    info.target = "|top|u1";
    info.flags = 1u << HDB_ASSIGNMENT::FLAG_SYSTEM_MADE;
    HDB_ASSIGNMENT* a = ns->create_section(37, "top")->create_assignment(info);
    ASSERT_NE(a, nullptr);
    a->create_option(nullptr, temp->get_instance_name());

    CDB_SGATE_NETLIST netlist;
    // The two pins take the two routes to the marks: this one is created and registered in a
    // single call for top, while the next is built by hand and passed to the register call for
    // temp.
    CDB_SGATE_IO* kept = vesk_create_global_pin(s.impl(), "global.bp.a_gl", CDB_IO_INPUT, &netlist, nullptr, *top);
    CDB_SGATE_IO* plain = new CDB_SGATE_IO(static_cast<HDB_INSTANCE_NAME*>(nullptr), CDB_IO_OUTPUT);
    netlist.add_node(plain, true);
    vesk_register_global_pin(s.impl(), "global.bp.b_gl", plain, *temp);
    for (CDB_SGATE_IO* pin : {kept, plain}) {
        EXPECT_TRUE(pin->test_flags(CDB_NODE_FLAG_BOUNDARY_PIN));
        EXPECT_TRUE(pin->test_flags(CDB_NODE_FLAG_GLOBAL_PIN));
    }
    // Only the pin of top has an entry. The pin of temp was marked in the loop above although its
    // registration added nothing here.
    ASSERT_EQ(s.impl().global_pins().size(), 1u);
    EXPECT_EQ(s.impl().global_pins().begin()->second, kept);
    // As in the previous test, the registered pin belongs to a netlist that ends before the stage
    // does.
    s.impl().global_pins().clear();
}

TEST(RecommendationPath, NamesAreJoinedToTheTopPartitionsPath) {
    STAGE_SCAFFOLD s;
    ASSERT_NE(s.stage, nullptr);
    TARN_DESIGN* design = s.impl().get_current_design();
    ASSERT_NE(design, nullptr);
    if (design->get_top_partition() == nullptr) design->create_partition(nullptr, "top");
    TARN_PARTITION* top = design->get_top_partition();
    // The design outlives this test's own namespace, so the original root name is remembered and
    // put back at the end; otherwise the partition would be left with a name from a destroyed
    // namespace.
    HDB_INSTANCE_NAME* saved = top->get_instance_name();
    // Without a root name no path can be formed, and the function is expected to raise an internal
    // error instead of returning a partial path.
    top->set_root_iname(nullptr);
    EXPECT_NE(internal_error_of([&] { vesk_make_recommendation_path(s.impl(), "r"); }).find("top_entity_name"),
              std::string::npos);
    std::unique_ptr<HDB_NAMESPACE> ns(HDB_NAMESPACE::create());
    top->set_root_iname(ns->create_instance_name_from_path("|top|core"));
    // The top's path loses its leading bar and the parts are joined by slashes, while bars inside
    // them stay: "|top|core" and "u1|r" give "/top|core/u1|r".
    EXPECT_EQ(vesk_make_recommendation_path(s.impl(), "u1|r"), "/top|core/u1|r");
    top->set_root_iname(saved);
}

// The value an input term sees when it is tied: its tie through its inversion.
int tied_value(const CDB_SGATE_ITERM* t) { return (t->is_vcc() ? 1 : 0) ^ (t->is_inverted() ? 1 : 0); }

// How the far end of a boundary pin is fed: by a node, by a constant or by nothing. OPEN is used
// for input pins alone, where the pin's own default value then decides.
enum class SIDE { DRIVEN, VCC, GND, OPEN };

// Parent: pin "a" drives (or a constant ties) the component's port; child:
// the boundary pin feeds a buffer. After the merge the buffer is fed as the
// child saw it through the component.
TEST(MergeNodes, InputPinsAreRewiredOrTiedThroughEveryInversion) {
    STAGE_SCAFFOLD s;
    ASSERT_NE(s.stage, nullptr);
    struct CASE {
        const char* label;
        SIDE side;
        bool component_inverted;
        bool fanout_inverted;
        uint8_t default_value;  // 2 = VCC
    };
    // The open cases leave the component's port without inversion, because their expected value
    // below is computed from the default value and the load's inversion only.
    const CASE cases[] = {
        {"driven", SIDE::DRIVEN, false, false, 0},   {"driven, inverted port", SIDE::DRIVEN, true, false, 0},
        {"driven, inverted load", SIDE::DRIVEN, false, true, 0},
        {"driven, both inverted", SIDE::DRIVEN, true, true, 0},
        {"vcc", SIDE::VCC, false, false, 0},         {"vcc, inverted port", SIDE::VCC, true, false, 0},
        {"gnd, inverted load", SIDE::GND, false, true, 0},
        {"open, default vcc", SIDE::OPEN, false, false, 2},
        {"open, default gnd", SIDE::OPEN, false, false, 0},
        {"open, default vcc, inverted load", SIDE::OPEN, false, true, 2},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets new hierarchies, since the merge moves nodes out of the child and rewires
        // the parent, leaving neither fit for a second run.
        CDB_SGATE_HIERARCHY parent_h, child_h;
        parent_h.set_netlist(new CDB_SGATE_NETLIST);
        child_h.set_netlist(new CDB_SGATE_NETLIST);
        CDB_SGATE_NETLIST* parent = parent_h.get_netlist();
        CDB_SGATE_NETLIST* child = child_h.get_netlist();
        auto* a = new CDB_SGATE_IO(static_cast<HDB_INSTANCE_NAME*>(nullptr), CDB_IO_INPUT);
        parent->add_node(a);
        auto* component = new CDB_SGATE_COMPONENT;
        parent->add_node(component);
        CDB_SGATE_ITERM* ci = nullptr;
        CDB_SGATE_OTERM* unused = nullptr;
        // The last argument asks for the port to be added when it is absent, which a new component
        // needs. Only ci is of use here, as the port is an input.
        ASSERT_TRUE(component->retrieve_known_port("d", CDB_SGATE_COMPONENT::PORT_INPUT, &ci, &unused, true));
        if (c.side == SIDE::DRIVEN) a->get_oterm(0)->insert_fanout(ci);
        if (c.side == SIDE::VCC) ci->set_vcc();
        if (c.side == SIDE::GND) ci->set_gnd();
        // The inversion is kept apart from the tie. A vcc tie on an inverted port therefore reads
        // as 1 ^ 1 = 0 in tied_value, though is_vcc may still be true.
        if (c.component_inverted) ci->invert();

        auto* pin = new CDB_SGATE_IO(static_cast<HDB_INSTANCE_NAME*>(nullptr), CDB_IO_INPUT);
        // The pin carries the same name as the component's port, as this name is what links the
        // two sides of the boundary.
        pin->set_string_name("d");
        pin->set_default_value(c.default_value);
        child->add_node(pin);
        auto* load = new CDB_SGATE_BUFFER;
        child->add_node(load);
        pin->get_oterm(0)->insert_fanout(load->get_iterm(0), c.fanout_inverted);

        EXPECT_TRUE(vesk_merge_nodes(s.impl(), child, parent, &parent_h, component, nullptr));
        EXPECT_EQ(load->get_netlist(), parent);
        // The load has moved to the parent, so of the child's two nodes only the boundary pin
        // remains.
        EXPECT_EQ(child->node_count(), 1u);  // only the pin is left
        CDB_SGATE_ITERM* in = load->get_iterm(0);
        // Two inversions in series cancel, so the merged connection is inverted only when exactly
        // one of the two is set.
        const bool inv = c.component_inverted != c.fanout_inverted;
        switch (c.side) {
        case SIDE::DRIVEN:
            EXPECT_EQ(in->get_source(), a->get_oterm(0));
            EXPECT_EQ(in->is_inverted(), inv);
            // The old connection must be gone too: the component's port no longer hangs on the
            // output of pin "a".
            EXPECT_FALSE(ci->get_source());
            break;
        case SIDE::VCC:
        case SIDE::GND:
            ASSERT_TRUE(in->is_vcc_or_gnd());
            // The constant passes through both inversions: "vcc, inverted port" gives 1 ^ 1 = 0
            // and "gnd, inverted load" gives 0 ^ 1 = 1. Comparing the resulting value leaves the
            // merge free to express it as a tie, an inversion or both.
            EXPECT_EQ(tied_value(in), (c.side == SIDE::VCC ? 1 : 0) ^ (inv ? 1 : 0));
            break;
        case SIDE::OPEN:
            ASSERT_TRUE(in->is_vcc_or_gnd());
            // With nothing on the port, the pin's default becomes the constant. For default vcc
            // with an inverted load this is 1 ^ 1 = 0.
            EXPECT_EQ(tied_value(in), (c.default_value == 2 ? 1 : 0) ^ (c.fanout_inverted ? 1 : 0));
            break;
        }
    }
}

// Child: a buffer (or a constant) drives the output pin; parent: the
// component's output feeds pin "y". After the merge "y" is fed by the buffer.
TEST(MergeNodes, OutputPinsHandTheirDriverToTheComponentsLoads) {
    STAGE_SCAFFOLD s;
    ASSERT_NE(s.stage, nullptr);
    struct CASE {
        const char* label;
        SIDE side;
        bool pin_inverted;
        bool load_inverted;
    };
    const CASE cases[] = {
        {"driven", SIDE::DRIVEN, false, false}, {"driven, inverted pin", SIDE::DRIVEN, true, false},
        {"driven, inverted load", SIDE::DRIVEN, false, true}, {"gnd", SIDE::GND, false, false},
        {"vcc, inverted pin", SIDE::VCC, true, false},       {"vcc, both inverted", SIDE::VCC, true, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.label);
        CDB_SGATE_HIERARCHY parent_h, child_h;
        parent_h.set_netlist(new CDB_SGATE_NETLIST);
        child_h.set_netlist(new CDB_SGATE_NETLIST);
        CDB_SGATE_NETLIST* parent = parent_h.get_netlist();
        CDB_SGATE_NETLIST* child = child_h.get_netlist();
        auto* component = new CDB_SGATE_COMPONENT;
        parent->add_node(component);
        CDB_SGATE_ITERM* unused = nullptr;
        CDB_SGATE_OTERM* co = nullptr;
        ASSERT_TRUE(component->retrieve_known_port("q", CDB_SGATE_COMPONENT::PORT_OUTPUT, &unused, &co, true));
        auto* y = new CDB_SGATE_IO(static_cast<HDB_INSTANCE_NAME*>(nullptr), CDB_IO_OUTPUT);
        parent->add_node(y);
        // The load's inversion sits on the connection in the parent, while the pin's inversion is
        // set on the child's side further down; the merge has to combine the two.
        co->insert_fanout(y->get_iterm(0), c.load_inverted);

        auto* driver = new CDB_SGATE_BUFFER;
        child->add_node(driver);
        auto* pin = new CDB_SGATE_IO(static_cast<HDB_INSTANCE_NAME*>(nullptr), CDB_IO_OUTPUT);
        pin->set_string_name("q");
        child->add_node(pin);
        CDB_SGATE_ITERM* pi = pin->get_iterm(0);
        // Exactly one of these three applies, as no case in this table uses OPEN.
        if (c.side == SIDE::DRIVEN) driver->get_oterm(0)->insert_fanout(pi);
        if (c.side == SIDE::VCC) pi->set_vcc();
        if (c.side == SIDE::GND) pi->set_gnd();
        if (c.pin_inverted) pi->invert();

        EXPECT_TRUE(vesk_merge_nodes(s.impl(), child, parent, &parent_h, component, nullptr));
        CDB_SGATE_ITERM* in = y->get_iterm(0);
        const bool inv = c.pin_inverted != c.load_inverted;
        if (c.side == SIDE::DRIVEN) {
            EXPECT_EQ(in->get_source(), driver->get_oterm(0));
            EXPECT_EQ(in->is_inverted(), inv);
            // The driver now feeds "y" directly, so the child's pin must have lost its source.
            EXPECT_FALSE(pi->get_source());
        } else {
            ASSERT_TRUE(in->is_vcc_or_gnd());
            // For "vcc, both inverted" the inversions cancel and "y" sees 1; for "vcc, inverted
            // pin" it sees 1 ^ 1 = 0.
            EXPECT_EQ(tied_value(in), (c.side == SIDE::VCC ? 1 : 0) ^ (inv ? 1 : 0));
        }
    }
}

// A pin "base[i]" matches a scalar component port "base" only when no
// other pin of the child belongs to the same bus; other names that merely
// contain the base do not count.
TEST(FindComponentPort, ASingleBusMemberMatchesAScalarPortWithAWarning) {
    STAGE_SCAFFOLD s;
    struct CASE {
        std::vector<const char*> other_pins;
        bool matched;
    };
    // "mydata[1]" ends in the same text but is another bus, so the match stands. "DATA[1]" blocks
    // it just as "data[1]" does, because bus names are compared without case.
    const CASE cases[] = {{{}, true}, {{"mydata[1]"}, true}, {{"data[1]"}, false}, {{"DATA[1]"}, false}};
    for (const CASE& c : cases) {
        // The scaffold lives through the whole loop, so the report is emptied for each case; a
        // warning from an earlier case would otherwise be counted again.
        msg_get_default_report()->clear();
        CDB_SGATE_NETLIST child;
        auto* pin = new CDB_SGATE_IO(static_cast<HDB_INSTANCE_NAME*>(nullptr), CDB_IO_INPUT);
        pin->set_string_name("data[0]");
        child.add_node(pin);
        for (const char* other : c.other_pins) {
            auto* p = new CDB_SGATE_IO(static_cast<HDB_INSTANCE_NAME*>(nullptr), CDB_IO_INPUT);
            p->set_string_name(other);
            child.add_node(p);
        }
        CDB_SGATE_COMPONENT component;
        CDB_SGATE_ITERM* port = nullptr;
        CDB_SGATE_OTERM* unused = nullptr;
        // The port is the plain "data", with no index, so "data[0]" cannot match it by its full
        // name and depends on the single-member rule.
        component.retrieve_known_port("data", CDB_SGATE_COMPONENT::PORT_INPUT, &port, &unused, true);
        CDB_SGATE_ITERM* ci = nullptr;
        CDB_SGATE_OTERM* co = nullptr;
        vesk_find_component_port(&child, pin, &component, 0, &ci, &co);
        SCOPED_TRACE(c.other_pins.empty() ? "alone" : c.other_pins[0]);
        EXPECT_EQ(ci == port, c.matched);
        // The match rests on an assumption about the width, so it is accompanied by one warning; a
        // refused match gives none.
        EXPECT_EQ(msg_get_default_report()->find("WVESK_MISMATCH_ASSUMPTION").size(), c.matched ? 1u : 0u);
    }
}

// Names of a child namespace merged below a component's name, and the
// netlist's ids translated into the merged names.
TEST(NameIdTranslation, MergedNamesFollowTheirNodesAndUnknownIdsStay) {
    std::unique_ptr<HDB_NAMESPACE> parent(HDB_NAMESPACE::create());
    std::unique_ptr<HDB_NAMESPACE> child(HDB_NAMESPACE::create());
    HDB_INSTANCE_NAME* u = parent->create_instance_name_from_path("|u");
    HDB_INSTANCE_NAME* r = child->create_instance_name_from_path("|r");
    HDB_INSTANCE_NAME* q = child->create_group_instance_name(nullptr, "q", HDB_RANGE(1, 0));
    HDB_INSTANCE_NAME* stray = child->create_instance_name_from_path("|stray");

    VESK_NAME_ID_MAP ids;
    // The merge puts the child's names below |u and fills ids, keyed by the child's name ids,
    // through which the renaming calls below find the merged names.
    ASSERT_TRUE(HDB_NAME_MGR().merge_child_cap(u, child.get(), &ids, "p", true, false, false, true));
    ids.erase(stray->get_id());  // an id the merge did not give
    HDB_INSTANCE_NAME* merged_q = parent->find_instance_name_from_path("|u|q");
    ASSERT_NE(merged_q, nullptr);
    EXPECT_TRUE(merged_q->is_group());
    EXPECT_EQ(merged_q->get_members().size(), q->get_members().size());

    CDB_SGATE_NETLIST netlist;
    auto* reg = new CDB_SGATE_BUFFER(r);
    // An output term has a name of its own besides its node's. A bus member is used here so that
    // the translation of single bits inside a merged group is covered as well.
    reg->get_oterm(0)->set_instance_name(q->get_member(1));
    auto* other = new CDB_SGATE_BUFFER(stray);
    netlist.add_node(reg);
    netlist.add_node(other);
    VESK_NAME_ID_MAP back;
    vesk_rename_nodes(&netlist, ids, back, parent.get());
    EXPECT_EQ(reg->get_instance_name()->get_short_hpath(), "|u|r");
    EXPECT_EQ(reg->get_oterm(0)->get_instance_name()->get_short_hpath(), "|u|q[1]");
    EXPECT_EQ(other->get_instance_name(), stray);  // kept, not renamed to some other name
    // The second map is filled in the opposite direction, from the merged name's id to the
    // child's, and gets no entry for a name that was left alone.
    EXPECT_EQ(back.at(reg->get_instance_name()->get_id()), r->get_id());
    EXPECT_EQ(back.count(stray->get_id()), 0u);

    CDB_SGATE_HIERARCHY h;
    // The state machine call takes no namespace argument, unlike vesk_rename_nodes, so the
    // hierarchy is given the parent's namespace beforehand.
    h.set_namespace(parent.get());
    CDB_STATE_MACHINE* known = h.add_machine();
    known->set_instance_name(r);
    CDB_STATE_MACHINE* unknown = h.add_machine();
    unknown->set_instance_name(stray);
    vesk_rename_state_machines(&h, ids);
    EXPECT_EQ(known->get_instance_name()->get_short_hpath(), "|u|r");
    EXPECT_EQ(unknown->get_instance_name(), stray);
}

}  // namespace

#include "passes/vesk_child_binding.h"
#include "internal_error_of.h"

namespace {

TEST(PortBusIndex, IndicesAreReadAndStrippedAfterTheLastDot) {
    struct CASE {
        const char* name;
        const char* stripped;
        int index;
    };
    // An index of -1 means there is none, as for "a[1].d", whose bracket belongs to an earlier
    // segment. For the escaped name the two functions differ on purpose of the table: the index 2
    // is read, yet the name is returned with its bracket.
    const CASE cases[] = {
        {"d[3]", "d", 3},           {"d", "d", -1},           {"u.v.d[12]", "u.v.d", 12},
        {"a[1].d", "a[1].d", -1},   {"\\esc[2]", "\\esc[2]", 2},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vesk_strip_port_bus_index(c.name), c.stripped);
        EXPECT_EQ(vesk_get_port_bus_index(c.name), c.index);
    }
    // Two indices on the last segment cannot be returned as one number, so this is an internal
    // error and not -1.
    EXPECT_NE(internal_error_of([] { vesk_get_port_bus_index("m[1][2]"); }).find("The port is no an 1-D bus"),
              std::string::npos);
}

// A device primitive "tst_atom" (ports 1 in, 2 out) drives or is fed by a
// component or a boundary pin; a virtual port on either side is reported.
TEST(BadVirtualConnections, BoundaryNodesNextToVirtualPortsAreReported) {
    QUIET_MESSAGES quiet;
    constexpr CDB_WYSIWYG_TYPE kType = 341;
    constexpr int kAtom = 91;
    // The primitive registry is static and shared with other tests, so it is emptied before the
    // registration and again at the end.
    WYS_INFO::reset();
    WYS_PRIMITIVE prim;
    prim.name = "tst_atom";
    prim.wysiwyg_type = kType;
    prim.atom_type = kAtom;
    WYS_INFO::register_primitive(prim);
    // Components and boundary pins are the kinds that get reported; the buffer is the control that
    // must pass unreported next to the same virtual port.
    enum class BOUNDARY { COMPONENT, PIN, BUFFER };
    struct CASE {
        const char* label;
        BOUNDARY boundary;
        bool atom_drives;     // else the boundary node feeds the atom
        bool port_virtual;
        bool with_port_table;
        bool dynamic;         // a dynamic atom naming the primitive
        const char* expected;  // message text, null when nothing is reported
    };
    const CASE cases[] = {
        {"virtual output into a component", BOUNDARY::COMPONENT, true, true, true, false, "Blackbox \"|b\""},
        {"pin into a virtual input", BOUNDARY::PIN, false, true, true, false, "Boundary port \"|b\""},
        {"dynamic atom, virtual output into a pin", BOUNDARY::PIN, true, true, true, true, "Boundary port"},
        {"ordinary port", BOUNDARY::COMPONENT, true, false, true, false, nullptr},
        {"atom without port table", BOUNDARY::COMPONENT, true, true, false, false, nullptr},
        {"buffer is not checked", BOUNDARY::BUFFER, true, true, true, false, nullptr},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.label);
        msg_get_default_report()->clear();
        // Port tables are static too. Without this reset the case without a table would still find
        // the definitions of the case before it.
        CDB_ATOM_DEFINITIONS::reset_port_tables();
        if (c.with_port_table) {
            // Only the port in use is made virtual: when the atom drives, port 2 takes the flag
            // and port 1 stays ordinary, and the other way round when it is fed.
            CDB_ATOM_DEFINITIONS::define_port(kAtom, {"1[0]", false, c.port_virtual && !c.atom_drives});
            CDB_ATOM_DEFINITIONS::define_port(kAtom, {"2[0]", true, c.port_virtual && c.atom_drives});
        }
        std::unique_ptr<HDB_NAMESPACE> names(HDB_NAMESPACE::create());
        CDB_SGATE_HIERARCHY h;
        h.set_netlist(new CDB_SGATE_NETLIST);
        CDB_SGATE_NETLIST* nl = h.get_netlist();
        // The dynamic atom is given no type number, only a name in capitals, so the check has to
        // find the registered "tst_atom" by name and without regard to case.
        CDB_SGATE_WYSIWYG* atom =
            c.dynamic ? new CDB_SGATE_DYNAMIC_ATOM("TST_ATOM", names->create_instance_name_from_path("|a"))
                      : new CDB_SGATE_WYSIWYG(names->create_instance_name_from_path("|a"), kType);
        // These term numbers correspond to the ports "1[0]" and "2[0]" of the table, which is how
        // a connection leads to its port's virtual flag.
        atom->add_input_term(1);
        atom->add_output_term(2);
        nl->add_node(atom);
        HDB_INSTANCE_NAME* b = names->create_instance_name_from_path("|b");
        b->set_location("rtl/top.sv", 12);
        CDB_SGATE_ITERM* into_boundary = nullptr;
        CDB_SGATE_OTERM* out_of_boundary = nullptr;
        if (c.boundary == BOUNDARY::COMPONENT) {
            auto* component = new CDB_SGATE_COMPONENT;
            component->set_instance_name(b);
            nl->add_node(component);
            CDB_SGATE_ITERM* ci = nullptr;
            CDB_SGATE_OTERM* co = nullptr;
            ASSERT_TRUE(component->retrieve_known_port("d", CDB_SGATE_COMPONENT::PORT_INPUT, &ci, &co, true));
            into_boundary = ci;
        } else if (c.boundary == BOUNDARY::PIN) {
            // Direction is seen from the netlist: a pin fed by the atom is an output, and one that
            // feeds the atom is an input.
            auto* pin = new CDB_SGATE_IO(b, c.atom_drives ? CDB_IO_OUTPUT : CDB_IO_INPUT);
            nl->add_node(pin);
            if (c.atom_drives) into_boundary = pin->get_iterm(0);
            else out_of_boundary = pin->get_oterm(0);
        } else {
            auto* buffer = new CDB_SGATE_BUFFER;
            nl->add_node(buffer);
            // The component and buffer branches set only into_boundary, so their cases must have
            // atom_drives true; otherwise out_of_boundary would be null when it is used below.
            into_boundary = buffer->get_iterm(0);
        }
        if (c.atom_drives) atom->get_oterm(0)->insert_fanout(into_boundary);
        else out_of_boundary->insert_fanout(atom->get_iterm(0));

        // The result is true when a bad connection was found, so success here means false.
        EXPECT_EQ(vesk_check_bad_virtual_connections(nl), c.expected != nullptr);
        std::vector<MSG_RECORD> errors = msg_get_default_report()->find("EVESK_CHECK_BAD_VIRTUAL");
        ASSERT_EQ(errors.size(), c.expected ? 1u : 0u);
        if (c.expected) {
            EXPECT_NE(errors[0].text.find(c.expected), std::string::npos) << errors[0].text;
            EXPECT_NE(errors[0].text.find("virtual port on \"|a\""), std::string::npos) << errors[0].text;
            // At the boundary instance's place in the sources.
            EXPECT_EQ(errors[0].location_file, "rtl/top.sv");
            EXPECT_EQ(errors[0].location_line, 12);
        }
    }
    CDB_ATOM_DEFINITIONS::reset_port_tables();
    WYS_INFO::reset();
}

// A wildcard target applies to every name whose path matches; project-wide
// ones are applied by init_wildcarded_assignments, the others by the
// per-namespace expansion, and a second run makes nothing new.
TEST(WildcardExpansion, PatternsReachMatchingNamesOnce) {
    std::unique_ptr<HDB_NAMESPACE> names(HDB_NAMESPACE::create());
    HDB_INSTANCE_NAME* a = names->create_instance_name_from_path("|alu");
    HDB_INSTANCE_NAME* ab = names->create_instance_name_from_path("|alu|add");
    HDB_INSTANCE_NAME* c = names->create_instance_name_from_path("|ctrl");
    // "alu*" is meant to reach |alu and also |alu|add, so the star matches across the bar, while
    // |ctrl stays out.
    HDB_ASSIGNMENT* global = hdb_set_assignment(names.get(), ACF_VARIABLE_TYPE_CARRY_CHAIN, "IGNORE", "alu*");
    global->set_flag(HDB_ASSIGNMENT::FLAG_WILDCARD_TARGET);
    HDB_ASSIGNMENT* literal = hdb_set_assignment(names.get(), ACF_VARIABLE_TYPE_CASCADE_CHAIN, "IGNORE", "ctrl");
    HDB_CREATE_ASGN_INFO info;
    info.section_kind = ACF_SECTION_TYPE_COMPONENT;
    info.variable = ACF_VARIABLE_TYPE_CARRY_CHAIN;
    info.value = "MANUAL";
    // The question mark stands for one character, here the "t" of "ctrl".
    info.target = "c?rl";
    HDB_ASSIGNMENT* local = names->create_section(ACF_SECTION_TYPE_COMPONENT, "ctrl")->create_assignment(info);
    local->set_flag(HDB_ASSIGNMENT::FLAG_WILDCARD_TARGET);

    HDB_ENTITY_WILDCARD_EXPANDER expander(names.get(), false, true);
    // The return value counts new applications. Only the assignment held in the component section
    // is handled here, hence 1, and the project-wide pattern has reached nothing yet, as the
    // checks below confirm.
    EXPECT_EQ(expander.expand_assignments_given_namespaces({names.get()}), 1u);
    EXPECT_TRUE(hdb_is_target_of(c, local));
    EXPECT_FALSE(hdb_is_target_of(a, global));
    // Two names match "alu*", so the count is 2.
    EXPECT_EQ(expander.init_wildcarded_assignments(names.get()), 2u);
    EXPECT_TRUE(hdb_is_target_of(a, global));
    EXPECT_TRUE(hdb_is_target_of(ab, global));
    EXPECT_FALSE(hdb_is_target_of(c, global));
    EXPECT_FALSE(hdb_is_target_of(c, literal));  // no wildcard flag: not expanded here
    // One line for each application so far: 1 from the namespace expansion and 2 from the
    // project-wide one.
    EXPECT_EQ(expander.dump_lines().size(), 3u);
    // C++ does not fix which of the two calls runs first, but both must add nothing on a second
    // run, so the sum is 0 in either order.
    EXPECT_EQ(
        expander.expand_assignments_given_namespaces({names.get()}) + expander.init_wildcarded_assignments(names.get()),
        0u);
}

// A partition whose path names itself keeps it; one naming another
// partition moves to its own, snapshot "partitioned" at the top's iteration.
TEST(PartitionDbPath, OnlyAPathNamingAnotherPartitionIsMoved) {
    TARN_DESIGN design("d");
    TARN_PARTITION* top = design.create_partition(nullptr, "top");
    TARN_PARTITION* child = design.create_partition(top, "child");
    top->set_vlnv({"v", "lib", "top", "1"});
    child->set_vlnv({"v", "lib", "child", "1"});
    // Only the top's iteration is set to 3, so a 3 in the child's path later on must have come
    // from the top.
    LOMB_PATH top_path = top->get_db_path();
    top_path.set_iteration(3);
    top->set_db_path(top_path);

    const LOMB_PATH own = child->get_db_path();
    vesk_correct_partition_db_path(*child);
    // The whole path is compared, so a path that already names its partition must not pick up the
    // top's iteration or another snapshot.
    EXPECT_EQ(child->get_db_path(), own);

    LOMB_PATH other;
    // Only the third field differs from the child's own identity, and that is enough for the path
    // to count as another partition's.
    other.set_location("v", "lib", "elsewhere", "1");
    child->set_db_path(other);
    vesk_correct_partition_db_path(*child);
    // The name goes back to "child", the snapshot becomes "partitioned" and the iteration is the
    // top's 3. The fourth place is empty: the "1" of the identity is not carried into this path.
    EXPECT_EQ(child->get_db_path().to_string(), "v/lib/child//partitioned/3/");
    // The model paths keep the identity's location.
    EXPECT_EQ(child->model_path(TARN_SNAPSHOT_BASE::SYNTHESIZED, 1, "netlist").get_field(LOMB_PATH::LOCATION_3), "1");
}

}  // namespace
