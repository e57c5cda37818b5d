/*
 * Checks how nlutil_set_input_port_default_for_wysiwyg treats the input ports of a primitive
 * instance: it ties unconnected ports to a constant net, disconnects ports that already see their
 * default when a rule asks for it, and posts errors when a rule is broken. Each test builds a
 * WYS_DESIGN, which registers the primitive, creates a cell with matching port names and places
 * one instance of it below the top module. The test then connects or inverts ports, runs the call
 * and reads the nets back through port(). The primitive registry and the configuration switches
 * are global, so the fixture resets both when it is built and again when it is destroyed.
 */
#include <gtest/gtest.h>

#include "cfg/cfg.h"
#include "nlutil_design.h"

namespace {

// Port types of the test primitive and their names.
enum { P_DATA = 5, P_ENA = 6, P_CLR = 7, P_SPARE = 9, P_BUS = 12 };

// A WYSIWYG primitive "tst_cell" with one entry per port type above.
struct WYS_DESIGN : TEST_DESIGN {
    DDM_INSTANCE* inst = nullptr;
    DDM_MODULE* cell = nullptr;

    // Rules are keyed by port type, and a type left out of the map gets no rule from the test.
    // With explicit_defaults false the call succeeds but leaves ena unconnected.
    explicit WYS_DESIGN(const std::map<int, WYS_PORT_RULES>& rules, bool explicit_defaults = true) {
        cfg_reset();
        WYS_INFO::reset();
        WYS_PRIMITIVE prim;
        prim.name = "tst_cell";
        prim.wysiwyg_type = 321;
        prim.atom_type = 77;
        prim.has_explicit_default_values = explicit_defaults;
        // The number after the type is the width; the two flags mean "defaults to 0" and "defaults
        // to 1". So ena goes to power, clr and bus go to ground, and datain, with neither flag,
        // stays open.
        prim.port_map = {{P_DATA, 1, false, false}, {P_ENA, 1, false, true}, {P_CLR, 1, true, false},
                         {P_SPARE, 1, true, false}, {P_BUS, 4, true, false}};
        prim.rules = rules;
        // These names must match the cell ports created below, or a port type would not find its
        // port. The bus is named once here but has ports bus[0] to bus[3].
        prim.input_port_names = {{P_DATA, "datain"}, {P_ENA, "ena"}, {P_CLR, "clr"}, {P_SPARE, "spare"},
                                 {P_BUS, "bus"}};
        WYS_INFO::register_primitive(prim);
        cell = DDM_MODULE::allocate(db.get(), "tst_cell");
        cell->set_sgate_type(9);
        for (const char* p : {"datain", "ena", "clr", "spare"}) DDM_PORT::allocate(cell, p, cell->get_num_ports(), nullptr, DDM_PORT::INPUT);
        DDM_PORT_BUS* bus = DDM_PORT_BUS::allocate(cell, "bus", 3, 0);
        for (int k = 0; k < 4; ++k)
            bus->set_port(k, DDM_PORT::allocate(cell, "bus[" + std::to_string(k) + "]", cell->get_num_ports(), nullptr,
                                                DDM_PORT::INPUT));
        DDM_PORT::allocate(cell, "q", cell->get_num_ports(), nullptr, DDM_PORT::OUTPUT);
        // The instance sits in mid, not in top, so messages name it "m|w" and the constant nets
        // belong to mid, which is what parent() returns.
        DDM_MODULE* mid = DDM_MODULE::allocate(db.get(), "mid");
        DDM_INSTANCE::allocate(top, mid, "m");
        inst = DDM_INSTANCE::allocate(mid, cell, "w");
    }
    ~WYS_DESIGN() {
        WYS_INFO::reset();
        cfg_reset();
    }
    DDM_INST_PORT* port(const std::string& name) { return inst->find_inst_port(name); }
    DDM_MODULE* parent() { return inst->get_parent(); }
};

}  // namespace

TEST(NlutilWysiwygDefaults, UnconnectedInputsTakeTheirDefaults) {
    WYS_DESIGN d({});
    POSTED posted;
    EXPECT_TRUE(nlutil_set_input_port_default_for_wysiwyg(d.inst));
    EXPECT_EQ(d.port("datain")->get_net(), nullptr);  // no default flag
    ASSERT_NE(d.port("ena")->get_net(), nullptr);
    EXPECT_TRUE(d.port("ena")->get_net()->is_power());
    EXPECT_EQ(d.port("ena")->get_net()->get_name(), "vdd");
    EXPECT_TRUE(d.port("clr")->get_net()->is_ground());
    EXPECT_TRUE(d.port("bus[3]")->get_net()->is_ground());
    EXPECT_TRUE(posted.all().empty());

    // Building this second design resets the shared registry and registers tst_cell again without
    // defaults, so d must not be run after this point.
    WYS_DESIGN none({}, false);
    EXPECT_TRUE(nlutil_set_input_port_default_for_wysiwyg(none.inst));
    EXPECT_EQ(none.port("ena")->get_net(), nullptr);
}

TEST(NlutilWysiwygDefaults, DisconnectWhenUsingTheDefault) {
    WYS_PORT_RULES rule;
    rule.disconnect_port_if_using_dv = true;
    WYS_DESIGN d({{P_CLR, rule}});
    DDM_NET* gnd = nlutil_get_or_create_constant_net(d.parent(), false);
    d.port("clr")->connect(gnd);
    // The net stays at ground but the inversion makes the port see 1, so the rule must judge the
    // value after inversion, not the net alone.
    gtn_set_iport_invert(d.port("clr"), true);  // sees 1: not its default
    EXPECT_TRUE(nlutil_set_input_port_default_for_wysiwyg(d.inst));
    EXPECT_EQ(d.port("clr")->get_net(), gnd);
    gtn_set_iport_invert(d.port("clr"), false);  // sees 0: its default
    EXPECT_TRUE(nlutil_set_input_port_default_for_wysiwyg(d.inst));
    EXPECT_EQ(d.port("clr")->get_net(), nullptr);
}

TEST(NlutilWysiwygDefaults, MustConnectAndIniMessagesWithDetails) {
    WYS_PORT_RULES must;
    must.user_must_connect_port = true;
    WYS_PORT_RULES ini;
    ini.ini_restriction = "tst_allow_spare";
    // Two kinds of rule are broken at once: datain and clr are left open although they must be
    // connected, while spare and bus need a switch that is off.
    WYS_DESIGN d({{P_DATA, must}, {P_CLR, must}, {P_SPARE, ini}, {P_BUS, ini}});
    d.port("spare")->connect(d.net("s", d.parent()));
    d.port("bus[1]")->connect(d.net("b1", d.parent()));
    d.port("bus[2]")->connect(nlutil_get_or_create_constant_net(d.parent(), true));  // not the default 0
    d.port("bus[3]")->connect(nlutil_get_or_create_constant_net(d.parent(), false));  // the default: fine
    POSTED posted;
    DEBUG_CAPTURE debug(2);
    EXPECT_FALSE(nlutil_set_input_port_default_for_wysiwyg(d.inst));
    auto records = posted.all();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, "ENLUTIL_ATOM_HAS_PORTS_THAT_USER_MUST_CONNECT");
    EXPECT_EQ(records[0].text, "WYSIWYG primitive \"m|w\" uses ports that must be connected");
    ASSERT_EQ(records[0].details.size(), 2u);
    EXPECT_EQ(records[0].details[0].text,
              "Port datain of WYSIWYG primitive \"m|w\" is not connected, but the port must be connected");
    EXPECT_EQ(records[0].details[1].text,
              "Port clr of WYSIWYG primitive \"m|w\" is not connected, but the port must be connected");
    EXPECT_EQ(records[1].name, "ENLUTIL_ATOM_HAS_PORTS_THAT_REQUIRE_INI");
    // The three details are spare, bus[1] and bus[2]. The open bus[0] and the grounded bus[3] use
    // no more than the default, so neither is reported.
    ASSERT_EQ(records[1].details.size(), 3u);
    EXPECT_EQ(records[1].details[0].text,
              "WYSIWYG primitive \"m|w\" uses the INI protected port spare, but the port can only be used when the "
              "INI is enabled");
    EXPECT_NE(records[1].details[1].text.find("port bus[1]"), std::string::npos);
    EXPECT_NE(records[1].details[2].text.find("port bus[2]"), std::string::npos);
    EXPECT_NE(debug.text().find("User must connect port datain of WYSIWYG m|w"), std::string::npos);

    // With the switch on, the restricted ports follow the ordinary rules.
    posted.all();
    msg_get_default_report()->clear();
    // Connecting datain and clr meets their must-connect rule, so the switch alone decides whether
    // the second call succeeds.
    d.port("datain")->connect(d.net("x", d.parent()));
    d.port("clr")->connect(d.net("y", d.parent()));
    cfg_set_on("tst_allow_spare");
    EXPECT_TRUE(nlutil_set_input_port_default_for_wysiwyg(d.inst));
    EXPECT_TRUE(posted.all().empty());
    EXPECT_TRUE(d.port("bus[0]")->get_net()->is_ground());
}
