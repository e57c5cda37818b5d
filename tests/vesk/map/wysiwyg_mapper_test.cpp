// Components that name device cells become cells: names, ports, widths,
// parameters and constraints, on small hand-built netlists.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "acf/acf.h"
#include "atomdef/atomdef.h"
#include "dev/dev.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "msg/msg.h"
#include "ncon/cdb_constraints_base_sys.h"
#include "quiet_messages.h"
#include "sgate/sgate.h"
#include "wys/wys.h"
#include "map/vesk_wysiwyg_mapper.h"

namespace {

// Maps small netlists and inspects the result. A test builds IO nodes with input and output,
// places components with instance, wires their ports with in and out, calls run, and then looks at
// the cell, at the old component and at the posted messages. Primitive tables, atom port
// definitions, constraints and the message report are shared by the process, so they are reset
// around tests, and loops over cases clear the report themselves.
struct WYS_NET : ::testing::Test {
    QUIET_MESSAGES quiet;
    // Declared before root and hier because root is taken from it and hier keeps a raw pointer to
    // it; members are destroyed in reverse order, so the namespace outlives the hierarchy.
    std::unique_ptr<HDB_NAMESPACE> ns{HDB_NAMESPACE::create()};
    HDB_INSTANCE_NAME* root = ns->get_root();
    CDB_SGATE_HIERARCHY hier;
    // Mirrors the hierarchy's current netlist. After another set_netlist it must be read again, or
    // add and cell would go on using the previous netlist.
    CDB_SGATE_NETLIST* nl = nullptr;
    std::unique_ptr<VESK_WYSIWYG_MAPPER> mapper;

    void SetUp() override {
        WYS_INFO::reset();
        CDB_CONSTRAINTS_MGR::reset();
        // The root needs a source component: its schema is where the parameter test looks for
        // leftover instance parameters.
        root->set_source_component(ns->create_component("top"));
        hier.set_netlist(new CDB_SGATE_NETLIST);
        nl = hier.get_netlist();
        hier.set_instance_name(root);
        hier.set_namespace(ns.get());
        // Some tests register primitives after this point, so mapping has to see entries added
        // once the mapper exists.
        mapper.reset(VESK_WYSIWYG_MAPPER::create(DEV_FAMILY_FENWYR, "/tmp", nullptr));
    }
    void TearDown() override {
        WYS_INFO::reset();
        // Clears what the dynamic atom test defines, so that later tests do not find TV_PACK.
        CDB_ATOM_DEFINITIONS::reset_atom_ports();
        CDB_CONSTRAINTS_MGR::reset();
    }

    // Returns the node with its own type, so that callers can go straight on to get_oterm or
    // get_iterm.
    template <typename NODE>
    NODE* add(NODE* n, const std::string& name) {
        n->set_string_name(name);
        nl->add_node(n);
        return n;
    }
    // A design input drives logic, so the terminal handed back is an output terminal; output below
    // is the mirror image.
    CDB_SGATE_OTERM* input(const std::string& name) {
        return add(new CDB_SGATE_IO(root->create_name(name), CDB_IO_INPUT), name)->get_oterm(0);
    }
    CDB_SGATE_ITERM* output(const std::string& name) {
        return add(new CDB_SGATE_IO(root->create_name(name), CDB_IO_OUTPUT), name)->get_iterm(0);
    }
    // An instance of the cell named inst, declared at line 7 of top.v.
    CDB_SGATE_COMPONENT* instance(const std::string& cell, const std::string& inst) {
        HDB_INSTANCE_NAME* iname = root->create_name(inst);
        // Several instances of one cell share a source component, as with the two regs elements,
        // so it is created only when the namespace does not have it yet.
        HDB_SOURCE_COMPONENT* c = ns->get_component(cell);
        iname->set_source_component(c ? c : ns->create_component(cell));
        // The reserved-name and collision messages print this line, and the error records carry it
        // as their location.
        iname->set_location("top.v", 7);
        return add(new CDB_SGATE_COMPONENT(iname), inst);
    }
    // Adds an input port and wires it to from. A null from leaves the port open, and the returned
    // terminal lets a test invert it or tie it afterwards. ot is only there because the call wants
    // both directions.
    static CDB_SGATE_ITERM* in(CDB_SGATE_COMPONENT* c, const std::string& port, CDB_SGATE_OTERM* from) {
        CDB_SGATE_ITERM* it = nullptr;
        CDB_SGATE_OTERM* ot = nullptr;
        c->retrieve_known_port(port, CDB_SGATE_COMPONENT::PORT_INPUT, &it, &ot, true);
        if (from) from->insert_fanout(it);
        return it;
    }
    // The output counterpart of in: a null to leaves the port without fanout.
    static CDB_SGATE_OTERM* out(CDB_SGATE_COMPONENT* c, const std::string& port, CDB_SGATE_ITERM* to) {
        CDB_SGATE_ITERM* it = nullptr;
        CDB_SGATE_OTERM* ot = nullptr;
        c->retrieve_known_port(port, CDB_SGATE_COMPONENT::PORT_OUTPUT, &it, &ot, true);
        if (to) ot->insert_fanout(to);
        return ot;
    }
    // Gives the first cell in the netlist, so it is only useful while a netlist holds one. Tests
    // that map several cells into the same netlist search by name instead. Slots in nodes() may be
    // null.
    CDB_SGATE_WYSIWYG* cell() const {
        for (CDB_SGATE_NODE* n : nl->nodes())
            if (n && n->is_wysiwyg()) return static_cast<CDB_SGATE_WYSIWYG*>(n);
        return nullptr;
    }
    // Gives the mapper's own verdict: false once an error was posted for a component, while
    // warnings leave it true.
    bool run(bool keep_names = false) { return mapper->map_wysiwygs(&hier, nullptr, nullptr, keep_names); }
    static std::vector<MSG_RECORD> posted(const std::string& id) { return msg_get_default_report()->find(id); }
};

TEST_F(WYS_NET, ALogicCellTakesOverThePortsByNameInAnyLetterCase) {
    CDB_SGATE_OTERM* a = input("a");
    CDB_SGATE_OTERM* b = input("b");
    CDB_SGATE_ITERM* y = output("y");
    CDB_SGATE_COMPONENT* u = instance("lgcell", "u1");
    CDB_SGATE_ITERM* ua = in(u, "DataA", a);
    // The inversion sits on the component's terminal and has to be carried over with the
    // connection; it is checked on DATAB below.
    in(u, "datab", b)->invert();
    out(u, "COMBOUT", y);
    u->set_parameter("LUT_MASK", "8", 531);

    ASSERT_TRUE(run());
    CDB_SGATE_WYSIWYG* c = cell();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->get_wysiwyg_type(), WYS_TYPE_LGCELL);
    EXPECT_EQ(c->get_string_name(), "u1");
    EXPECT_EQ(c->get_instance_name(), u->get_instance_name());
    // The driver itself is compared, so the cell must hang directly on the input and not on
    // something put in between.
    EXPECT_EQ(c->get_iterm_by_type(WYS_PORT_DATAA)->get_source(), a);
    EXPECT_EQ(c->get_iterm_by_type(WYS_PORT_DATAB)->get_source(), b);
    EXPECT_TRUE(c->get_iterm_by_type(WYS_PORT_DATAB)->is_inverted());
    EXPECT_TRUE(c->get_iterm_by_type(WYS_PORT_DATAC)->is_gnd());  // unconnected inputs take their defaults
    EXPECT_EQ(y->get_source(), c->get_oterm_by_type(WYS_OPORT_COMBOUT));
    EXPECT_EQ(c->get_lutmask().imask(), 8u);
    // The component is left disconnected and marked for deletion.
    EXPECT_TRUE(u->test_flags(CDB_SWEEP_DELETE));
    // ua can still be read because the component is only marked; it has not been deleted yet.
    EXPECT_FALSE(ua->is_connected());
    EXPECT_FALSE(u->get_oterm(0)->has_fanout());
    EXPECT_EQ(msg_get_default_report()->get_msg_count(MSG_POST_TYPE_ERROR), 0);
}

TEST_F(WYS_NET, ABusOnAOneBitPortKeepsItsFirstBitAndWarnsOnce) {
    CDB_SGATE_OTERM* bits[3] = {input("d0"), input("d1"), input("d2")};
    CDB_SGATE_COMPONENT* u = instance("LGCELL", "u1");
    // Writes dataa[0], dataa[1] and dataa[2] against a port of width 1, so d1 and d2 have no place
    // to go.
    for (int k = 0; k < 3; ++k) in(u, "dataa[" + std::to_string(k) + "]", bits[k]);
    in(u, "datab", bits[0]);
    out(u, "combout", output("y"));
    // Lost bits are a warning, not an error, so mapping still succeeds.
    EXPECT_TRUE(run());
    EXPECT_EQ(cell()->get_iterm_by_type(WYS_PORT_DATAA)->get_source(), bits[0]);
    auto warnings = posted("WVESK_WIDTH_MISMATCH_INPUT_PORT_TOO_NARROW");
    ASSERT_EQ(warnings.size(), 1u);
    // The warning names the last bit written, dataa[2], and gives the written width 3 beside the
    // port's width 1. One warning covers both lost bits.
    EXPECT_NE(warnings[0].text.find("Port \"dataa[2]\""), std::string::npos) << warnings[0].text;
    EXPECT_NE(warnings[0].text.find("width 3"), std::string::npos) << warnings[0].text;
    EXPECT_NE(warnings[0].text.find("is 1."), std::string::npos) << warnings[0].text;
}

// An unknown port matters only if dropping it would lose a signal: a driven input or an output
// with fanout. A tied input, an open input or an unused output disappears without a message.
TEST_F(WYS_NET, APortTheCellDoesNotHaveFailsOnlyWhenItCarriesASignal) {
    const struct {
        const char* label;
        int wiring;  // 0 driven input, 1 input tied to VCC, 2 open input, 3 used output, 4 unused output
        bool ok;
    } cases[] = {{"driven", 0, false}, {"tied", 1, true}, {"open", 2, true}, {"used output", 3, false},
                 {"unused output", 4, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case builds u1 from scratch. The shared tables go back to their start, and a new
        // netlist keeps cell() from finding the cell of the case before.
        TearDown();
        msg_get_default_report()->clear();
        hier.set_netlist(new CDB_SGATE_NETLIST);
        nl = hier.get_netlist();
        mapper.reset(VESK_WYSIWYG_MAPPER::create(DEV_FAMILY_FENWYR, "/tmp", nullptr));
        CDB_SGATE_COMPONENT* u = instance("LGCELL", "u1");
        in(u, "dataa", input("a"));
        out(u, "combout", output("y"));
        if (c.wiring == 0) in(u, "bogus", input("b"));
        if (c.wiring == 1) in(u, "bogus", nullptr)->set_vcc();
        if (c.wiring == 2) in(u, "bogus", nullptr);
        // Both output cases come through here; only wiring 3 gives the port a fanout.
        if (c.wiring >= 3) out(u, "bogus", c.wiring == 3 ? output("z") : nullptr);
        EXPECT_EQ(run(), c.ok);
        auto errors = posted("EVESK_NON_EXISTENT_PRIMITIVE_PORT");
        ASSERT_EQ(errors.size(), c.ok ? 0u : 1u);
        if (c.ok) continue;
        EXPECT_EQ(errors[0].text, "Port \"bogus\" does not exist in primitive \"LGCELL\" of instance \"u1\"");
        EXPECT_EQ(errors[0].location_line, 7);
        EXPECT_NE(cell(), nullptr);  // the cell stays, the component is retired
        EXPECT_TRUE(u->test_flags(CDB_SWEEP_DELETE));
    }
}

TEST_F(WYS_NET, NamesFollowTheReservedWordEscapeAndGroupRules) {
    // Only the exact spelling NULL is reserved. A name with a colon is accepted but gets a leading
    // backslash in the node name; the doubled backslash in the literal stands for one character.
    const struct {
        const char* written;
        bool ok;
        const char* node_name;
    } cases[] = {{"NULL", false, nullptr}, {"null", true, "null"}, {"Null", true, "Null"}, {"a:b", true, "\\a:b"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        msg_get_default_report()->clear();
        CDB_SGATE_COMPONENT* u = instance("LGCELL", c.written);
        // The prefix keeps the input's name apart from the instance's, as both are created under
        // root.
        in(u, "dataa", input(std::string("i_") + c.written));
        EXPECT_EQ(run(), c.ok);
        auto reserved = posted("EVESK_RESERVED_WYS_NAME");
        if (!c.ok) {
            ASSERT_EQ(reserved.size(), 1u);
            EXPECT_EQ(reserved[0].text,
                      "WYSIWYG declaration error at line 7: \"LGCELL\" has name \"NULL\", which is a reserved word. "
                      "Rename your WYSIWYG.");
            EXPECT_EQ(reserved[0].location_line, 7);
            EXPECT_FALSE(u->test_flags(CDB_SWEEP_DELETE));  // left in place, connected
            EXPECT_TRUE(u->get_iterm(0)->is_connected());
            // The cases share one netlist. Without the flag, the next run would meet this
            // component again and report NULL once more.
            u->set_flags(CDB_SWEEP_DELETE);  // out of the way of the next case
            continue;
        }
        EXPECT_TRUE(reserved.empty());
        // Cells of earlier cases are still in the netlist, so cell() could return the wrong one;
        // the expected node name picks this case's cell.
        CDB_SGATE_WYSIWYG* made = nullptr;
        for (CDB_SGATE_NODE* n : nl->nodes())
            if (n && n->is_wysiwyg() && n->get_string_name() == c.node_name) made = static_cast<CDB_SGATE_WYSIWYG*>(n);
        ASSERT_NE(made, nullptr);
        // The escaped name must not add a level: a:b also sits directly under root.
        EXPECT_EQ(made->get_instance_name()->get_parent(), root);
    }
}

// A name with '~' that the design already uses (schema flag 16 or 32) is a
// collision; a name without '~' is never checked.
TEST_F(WYS_NET, SynthesizedLookingNamesThatExistAlreadyCollide) {
    // A collision takes both a '~' and a flag. r~3 has the '~' without a flag and r4 has a flag
    // without the '~', and both pass.
    const struct {
        const char* name;
        uint32_t flag;
        bool ok;
    } cases[] = {{"r~1", HDB_SCHEMA_FLAG_16, false}, {"r~2", HDB_SCHEMA_FLAG_32, false}, {"r~3", 0, true},
                 {"r4", HDB_SCHEMA_FLAG_16, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        msg_get_default_report()->clear();
        CDB_SGATE_COMPONENT* u = instance("LGCELL", c.name);
        // Setting the flag stands in for a design that already uses the name.
        if (c.flag) u->get_instance_name()->set_schema_flag(c.flag);
        in(u, "dataa", input(std::string("i_") + c.name));
        EXPECT_EQ(run(), c.ok);
        auto collisions = posted("EVESK_WYS_NAME_COLLISION");
        ASSERT_EQ(collisions.size(), c.ok ? 0u : 1u);
        if (!c.ok) {
            EXPECT_EQ(collisions[0].text, "WYSIWYG declaration error at line 7: \"LGCELL\" has name \"" +
                                              std::string(c.name) +
                                              "\" that already exists in the design. Choose an unique name for "
                                              "the WYSIWYG instance.");
            u->set_flags(CDB_SWEEP_DELETE);  // out of the way of the next case
        }
    }
}

// Netlists converted from the design model come without declaration
// places: the reserved-name error is then posted without one.
TEST_F(WYS_NET, AReservedNameWithoutADeclarationPlaceIsStillReported) {
    CDB_SGATE_COMPONENT* u = add(new CDB_SGATE_COMPONENT(root->create_name("NULL")), "NULL");
    u->get_instance_name()->set_source_component(ns->create_component("LGCELL"));
    in(u, "dataa", input("a"));
    EXPECT_FALSE(run());
    auto reserved = posted("EVESK_RESERVED_WYS_NAME");
    ASSERT_EQ(reserved.size(), 1u);
    EXPECT_EQ(reserved[0].location_file, "");
    EXPECT_NE(reserved[0].text.find("at line 0:"), std::string::npos) << reserved[0].text;
}

TEST_F(WYS_NET, ElementNamesShareOneGroupUnderTheHierarchy) {
    // Two elements of one register, so that a group per element would show up as an error below.
    for (const char* name : {"regs[3]", "regs[4]"}) in(instance("LGCELL", name), "dataa", input(std::string("i") + name));
    ASSERT_TRUE(run());
    // The index is cut off for the group: regs[3] and regs[4] both lead to regs.
    HDB_INSTANCE_NAME* group = root->find_in_children("regs", HDB_SCOPE_LOCAL);
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->is_group());
    EXPECT_EQ(group->get_source_component()->get_name(), "brennic_reserved_wysiwyg");
    // The element keeps its full name but is found in the members scope, not in the local scope
    // that holds the group.
    HDB_INSTANCE_NAME* member = root->find_in_children("regs[4]", HDB_SCOPE_MEMBERS);
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(ns->get_group_of(member), group);
}

// A source component that names no device cell is not an error: run succeeds, and the component
// keeps its connections for whoever handles it next.
TEST_F(WYS_NET, OtherComponentsAreLeftAlone) {
    CDB_SGATE_COMPONENT* u = instance("my_block", "u1");
    in(u, "x", input("a"));
    EXPECT_TRUE(run());
    EXPECT_EQ(cell(), nullptr);
    EXPECT_FALSE(u->test_flags(CDB_SWEEP_DELETE));
    EXPECT_TRUE(u->get_iterm(0)->is_connected());
}

TEST_F(WYS_NET, KeepingNamesTheCellTakesTheComponentsNames) {
    CDB_SGATE_COMPONENT* u = instance("FFCELL", "q_reg");
    // Differs from the instance name q_reg, so the check below can tell a name taken from the
    // component from one built out of the instance name.
    u->set_string_name("blk|q_reg");
    in(u, "d", input("d"));
    in(u, "clk", input("clk"));
    CDB_SGATE_OTERM* q = out(u, "q", output("q"));
    // The output terminal has an instance name of its own, which must reach the cell's Q terminal
    // when names are kept.
    q->set_instance_name(u->get_instance_name());
    ASSERT_TRUE(run(true));
    CDB_SGATE_WYSIWYG* c = cell();
    EXPECT_EQ(c->get_string_name(), "blk|q_reg");
    EXPECT_EQ(c->get_instance_name(), u->get_instance_name());
    EXPECT_EQ(c->get_oterm_by_type(WYS_OPORT_Q)->get_instance_name(), u->get_instance_name());
    // Defaults differ by port: an open enable is tied to VCC, whereas the open DATAC of the logic
    // cell is tied to GND.
    EXPECT_TRUE(c->get_iterm_by_type(WYS_PORT_FF_ENA)->is_vcc());
}

TEST_F(WYS_NET, ParametersAreCheckedAndDontTouchIsApplied) {
    const struct {
        const char* name;
        const char* value;
        bool ok;
        bool dont_touch;
        // Compared only when ok is true. It is 0 for the DONT_TOUCH cases because they set no
        // LUT_MASK.
        uint64_t mask;
    } cases[] = {
        {"LUT_MASK", "64'b1000", true, false, 8},
        {"lut_mask", "16'hCAFE", true, false, 0xCAFE},
        {"LUT_MASK", "banana", false, false, 0},
        {"DONT_TOUCH", "on", true, true, 0},
        {"DONT_TOUCH", "ON", true, false, 0},  // the setting is compared exactly
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        msg_get_default_report()->clear();
        // A new netlist per case, so that cell() finds the cell carrying this case's parameter.
        hier.set_netlist(new CDB_SGATE_NETLIST);
        nl = hier.get_netlist();
        CDB_SGATE_COMPONENT* u = instance("LGCELL", "u1");
        in(u, "dataa", input("a"));
        u->set_parameter(c.name, c.value, 531);
        EXPECT_EQ(run(), c.ok);
        EXPECT_EQ(msg_get_default_report()->get_msg_count(MSG_POST_TYPE_ERROR), c.ok ? 0 : 1);
        // Checked for the failing value too, so a cell must exist even when its parameter was
        // refused.
        EXPECT_EQ(cell()->mode_is_set(CDB_WYSIWYG_MODE_DONT_TOUCH), c.dont_touch);
        if (c.ok) {
            EXPECT_EQ(cell()->get_lutmask().imask(), c.mask);
        }
        // The parameters made for the cell are gone again.
        EXPECT_TRUE(root->get_source_component()->get_schema()->get_instance_parameters(u->get_instance_name()).empty());
    }
}

TEST_F(WYS_NET, TheCreatedFromParameterBecomesAnAssignment) {
    CDB_SGATE_COMPONENT* u = instance("LGCELL", "u1");
    in(u, "dataa", input("a"));
    // Written in mixed case and still recognised.
    u->set_parameter("Created_From", "tv_adder", 531);
    ASSERT_TRUE(run());
    // The value is kept as an option on the cell's instance name, so it can be looked up after the
    // component is gone.
    HDB_OPTION* o = HDB_OPTION::get_option(cell()->get_instance_name(), ACF_VARIABLE_TYPE_CREATED_FROM);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->get_value_str(), "tv_adder");
    EXPECT_TRUE(posted("WSUTIL_UNKNOWN_WYSIWYG_PARAMETER").empty());  // not handed to the cell
}

TEST_F(WYS_NET, ConstraintsFollowTheCellAndItsTerminals) {
    CDB_CONSTRAINTS_T& db = CDB_CONSTRAINTS_MGR::get();
    CDB_SGATE_COMPONENT* u = instance("LGCELL", "u1");
    CDB_SGATE_ITERM* ua = in(u, "dataa", input("a"));
    CDB_SGATE_OTERM* uy = out(u, "combout", output("y"));
    // One constraint with three targets: the component itself, its input and its output. Each has
    // to be exchanged for its counterpart on the cell, with none lost and none left over.
    size_t c0 = db.add_constraint(1, "set_max_delay");
    db.add_target(1, c0, static_cast<const CDB_SGATE_NODE*>(u));
    db.add_target(1, c0, static_cast<const CDB_SGATE_ITERM*>(ua));
    db.add_target(1, c0, static_cast<const CDB_SGATE_OTERM*>(uy));
    ASSERT_TRUE(run());
    CDB_SGATE_WYSIWYG* c = cell();
    // A set, so the comparison does not depend on the order in which the mapper moves the targets.
    const std::set<CDB_CONSTRAINT_TARGET> expected = {
        static_cast<const CDB_SGATE_NODE*>(c),
        static_cast<const CDB_SGATE_ITERM*>(c->get_iterm_by_type(WYS_PORT_DATAA)),
        static_cast<const CDB_SGATE_OTERM*>(c->get_oterm_by_type(WYS_OPORT_COMBOUT))};
    EXPECT_EQ(db.get_constraint(1, c0).targets, expected);
    EXPECT_TRUE(db.indexes_agree());
    // Terminal moves carry the cell reason 4 here too, unlike move_iterm_constraints called
    // without a reason, which reports 6.
    for (const auto& e : CONSTRAINTS_REPORT_INTERFACE::entries()) EXPECT_EQ(e.reason, 4);
    // The terminals were emptied by the moves, so retiring the component finds nothing left to
    // drop.
    EXPECT_TRUE(posted("WVESK_DROPPED_COMPONENT_PORT_CONSTRAINT").empty());
}

// A cell with a variable-width input block: every bit gets a terminal up
// to the highest one written; a one-bit block left open gets none.
TEST_F(WYS_NET, VariableWidthBlocksTakeEveryBitWritten) {
    WYS_PRIMITIVE prim;
    prim.name = "tv_mux";
    prim.wysiwyg_type = 501;
    prim.port_map = {WYS_PORT_MAP_ENTRY{40, 1, false, false}, WYS_PORT_MAP_ENTRY{41, 1, false, false}};
    prim.input_port_names = {{40, "DATAIN"}, {41, "SEL"}};
    // This is what lets datain go beyond the width 1 given in port_map; SEL stays a plain one-bit
    // port.
    prim.variable_width_inputs = {40};
    prim.output_map = {WYS_OUTPUT_PORT{50, 1, "DOUT"}};
    WYS_INFO::register_primitive(prim);

    CDB_SGATE_COMPONENT* u = instance("tv_mux", "m");
    CDB_SGATE_OTERM* a = input("a");
    CDB_SGATE_OTERM* c = input("c");
    in(u, "datain[0]", a);
    // Open, but below the written bit 2, so it still gets a terminal. That keeps bit 2 at index 2
    // instead of sliding down to 1.
    in(u, "datain[1]", nullptr);
    in(u, "datain[2]", c)->invert();
    in(u, "sel", input("s"));
    ASSERT_TRUE(run());
    CDB_SGATE_WYSIWYG* cell1 = cell();
    EXPECT_EQ(cell1->get_iterm_by_type(40, 0)->get_source(), a);
    EXPECT_FALSE(cell1->get_iterm_by_type(40, 1)->is_connected());
    EXPECT_EQ(cell1->get_iterm_by_type(40, 2)->get_source(), c);
    EXPECT_TRUE(cell1->get_iterm_by_type(40, 2)->is_inverted());
    // Bit 2 is the highest one written, so the block ends there.
    EXPECT_EQ(cell1->get_iterm_by_type(40, 3), nullptr);

    // The second half needs its own netlist, or cell() would return the first cell again.
    hier.set_netlist(new CDB_SGATE_NETLIST);
    nl = hier.get_netlist();
    CDB_SGATE_COMPONENT* v = instance("tv_mux", "n");
    // The only bit of the block is open, so no terminal is made, in contrast to the open bit 1
    // above.
    in(v, "datain", nullptr);
    in(v, "sel", input("s"));
    ASSERT_TRUE(run());
    EXPECT_EQ(cell()->get_iterm_by_type(40, 0), nullptr);
}

// A dynamic atom: a fixed two-bit input, a variable-width input and a
// two-bit output, placed by occurrence in the port table.
TEST_F(WYS_NET, DynamicAtomPortsArePlacedByOccurrence) {
    // Has no port map of its own: the ports come from the atom definition made below, under the
    // same name in capitals.
    WYS_PRIMITIVE prim;
    prim.name = "tv_pack";
    prim.wysiwyg_type = 500;
    prim.pure_dynamic = true;
    WYS_INFO::register_primitive(prim);
    CDB_ATOM_DEFINITION_PORTS ports;
    // sel is number 30 with width 2, while din is number 31 with width 1 and the variable-width
    // flag set.
    ports.inputs = {{"sel", "SEL", 30, 2, 0, true, false}, {"din", "DIN", 31, 1, 0, false, true}};
    ports.outputs = {{"dout", "DOUT", 40, 2, 0, false, false}};
    CDB_ATOM_DEFINITIONS::define_atom_ports("TV_PACK", ports);

    CDB_SGATE_COMPONENT* u = instance("tv_pack", "p");
    CDB_SGATE_OTERM* s[3] = {input("s0"), input("s1"), input("s2")};
    // Counts down so that the table order is sel[2], sel[1], sel[0], the reverse of the written
    // indexes. Placing by index would then give a different result from placing by occurrence.
    for (int k = 2; k >= 0; --k) in(u, "sel[" + std::to_string(k) + "]", s[k]);
    for (int k = 0; k < 4; ++k) in(u, "din[" + std::to_string(k) + "]", input("d" + std::to_string(k)));
    CDB_SGATE_ITERM* y0 = output("y0");
    // Only dout[1] is written, which makes it the first occurrence of dout, so it lands on bit 0
    // of output 40.
    out(u, "dout[1]", y0);
    EXPECT_TRUE(run());
    CDB_SGATE_WYSIWYG* c = cell();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->get_sgate_type(), CDB_SGATE_DYNAMIC_ATOM_ENUM);
    // sel[2] comes first in the table: it is bit 0; sel[0] is the third and is dropped.
    EXPECT_EQ(c->get_iterm_by_type(30, 0)->get_source(), s[2]);
    EXPECT_EQ(c->get_iterm_by_type(30, 1)->get_source(), s[1]);
    EXPECT_EQ(c->get_iterm_by_type(30, 2), nullptr);
    EXPECT_NE(c->get_iterm_by_type(31, 3), nullptr);  // variable width: every bit
    EXPECT_EQ(y0->get_source(), c->get_oterm_by_type(40, 0));
    auto warnings = posted("WVESK_WIDTH_MISMATCH_INPUT_PORT_TOO_NARROW");
    // Only sel overflows, with three bits for a width of 2; the four bits of din fit because its
    // width is variable. The text names the port without an index.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].text.find("Port \"sel\""), std::string::npos) << warnings[0].text;
}

// Works without a mapper run: 0 stands for an input and 1 for an output. Cell and port names match
// in any letter case, and a bit index is ignored, so dataa[2] is answered although the port has
// one bit. An unknown cell gives false.
TEST_F(WYS_NET, DeviceCellPortDirectionsComeFromThePrimitive) {
    // Neither direction, so a call that leaves dir alone cannot pass the first check.
    int dir = -1;
    EXPECT_TRUE(vesk_device_cell_port_direction("lgcell", "CombOut", &dir));
    EXPECT_EQ(dir, 1);
    EXPECT_TRUE(vesk_device_cell_port_direction("LGCELL", "dataa[2]", &dir));
    EXPECT_EQ(dir, 0);
    EXPECT_TRUE(vesk_device_cell_port_direction("FFCELL", "q", &dir));
    EXPECT_EQ(dir, 1);
    EXPECT_FALSE(vesk_device_cell_port_direction("my_block", "q", &dir));
}

}  // namespace
