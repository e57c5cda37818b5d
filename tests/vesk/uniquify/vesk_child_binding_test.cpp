// Child-netlist binding: a child partition's component is replaced by one
// named after the child's pins (connections moved, width mismatches warned
// and cut), a bound component is checked, and child ports that only letter
// case tells apart are a user error, not a crash.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basex/basex.h"
#include "cfg/cfg.h"
#include "hdb/hdb.h"
#include "msg/msg.h"
#include "sgate/sgate.h"
#include "internal_error_of.h"
#include "passes/vesk_child_binding.h"
#include "quiet_messages.h"

namespace {

constexpr int VHDL = BASEX_DESIGN_UNIT_VHDL;
constexpr int VERILOG = BASEX_DESIGN_UNIT_VERILOG;
constexpr int TDF = BASEX_DESIGN_UNIT_TDF;
constexpr int LOMB = BASEX_DESIGN_UNIT_LOMB;

size_t count(const char* name) { return msg_get_default_report()->find(name).size(); }
std::string first_text(const char* name) {
    auto found = msg_get_default_report()->find(name);
    return found.empty() ? std::string{} : found.front().text;
}

// A parent netlist holding the child's component u_child, and the child
// netlist with its pins named in the child's own namespace.
struct BINDING {
    QUIET_MESSAGES quiet;
    std::unique_ptr<HDB_NAMESPACE> child_names{HDB_NAMESPACE::create()};
    std::unique_ptr<HDB_NAMESPACE> parent_names{HDB_NAMESPACE::create()};
    CDB_SGATE_NETLIST child;
    CDB_SGATE_HIERARCHY parent_hierarchy;
    CDB_SGATE_NETLIST& parent;
    CDB_SGATE_COMPONENT* component = new CDB_SGATE_COMPONENT(nullptr);

    BINDING() : parent(*(parent_hierarchy.set_netlist(new CDB_SGATE_NETLIST), parent_hierarchy.get_netlist())) {
        component->set_instance_name(parent_names->create_instance_name_from_path("|u_child"));
        parent.add_node(component);
    }

    CDB_SGATE_IO* pin(HDB_INSTANCE_NAME* iname, CDB_IO_TYPE type) {
        auto* io = new CDB_SGATE_IO(iname, type);
        child.add_node(io);
        return io;
    }
    void scalar(const char* name, CDB_IO_TYPE type) {
        pin(child_names->create_instance_name_from_path(std::string("|") + name), type);
    }
    // A bus [width-1:0]; its pins from bit 0 up.
    void bus(const char* name, int width, CDB_IO_TYPE type) {
        HDB_INSTANCE_NAME* group = child_names->create_group_instance_name(nullptr, name, HDB_RANGE(width - 1, 0));
        for (int i = 0; i < width; ++i) pin(group->get_member(i), type);
    }
    // An input entry driven by a buffer of the parent; the buffer is returned.
    CDB_SGATE_BUFFER* driven_entry(const std::string& name) {
        CDB_SGATE_ITERM* in = nullptr;
        CDB_SGATE_OTERM* unused = nullptr;
        component->retrieve_known_port(name, CDB_SGATE_COMPONENT::PORT_INPUT, &in, &unused, true);
        auto* driver = new CDB_SGATE_BUFFER(static_cast<HDB_INSTANCE_NAME*>(nullptr));
        parent.add_node(driver);
        driver->get_oterm(0)->insert_fanout(in);
        return driver;
    }
    // An output entry feeding a buffer of the parent; the buffer is returned.
    CDB_SGATE_BUFFER* loaded_entry(const std::string& name) {
        CDB_SGATE_ITERM* unused = nullptr;
        CDB_SGATE_OTERM* out = nullptr;
        component->retrieve_known_port(name, CDB_SGATE_COMPONENT::PORT_OUTPUT, &unused, &out, true);
        auto* load = new CDB_SGATE_BUFFER(static_cast<HDB_INSTANCE_NAME*>(nullptr));
        parent.add_node(load);
        out->insert_fanout(load->get_iterm(0));
        return load;
    }
    CDB_SGATE_COMPONENT* bind(int child_kind, int parent_kind, bool& ok) {
        return vesk_bind_child_netlist_to_component(component, &child, {child_kind, parent_kind, "parent_entity"}, ok);
    }
};

CDB_SGATE_ITERM* input_of(CDB_SGATE_COMPONENT* c, const std::string& port) {
    CDB_SGATE_ITERM* in = nullptr;
    CDB_SGATE_OTERM* out = nullptr;
    return c->retrieve_known_port(port, CDB_SGATE_COMPONENT::PORT_INPUT, &in, &out) ? in : nullptr;
}

TEST(ChildBinding, ReplacementTakesTheChildsNamesAndMovesEveryConnection) {
    BINDING b;
    b.bus("D", 4, CDB_IO_INPUT);
    b.scalar("Q", CDB_IO_OUTPUT);
    std::vector<CDB_SGATE_BUFFER*> drivers;
    for (int i = 0; i < 4; ++i) drivers.push_back(b.driven_entry("d[" + std::to_string(i) + "]"));
    CDB_SGATE_BUFFER* load = b.loaded_entry("q");
    CDB_SGATE_COMPONENT* old = b.component;
    bool ok = true;
    CDB_SGATE_COMPONENT* n = b.bind(VERILOG, VHDL, ok);

    EXPECT_TRUE(ok);
    ASSERT_NE(n, nullptr);
    EXPECT_NE(n, old);
    EXPECT_EQ(b.component, nullptr);  // the old one is gone from the netlist
    EXPECT_EQ(n->get_interface_type(), CDB_COMPONENT_INTERFACE_PARTITION);
    EXPECT_EQ(n->get_instance_name()->get_short_hpath(), "|u_child");
    EXPECT_EQ(n->get_netlist(), &b.parent);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        CDB_SGATE_ITERM* in = input_of(n, "D[" + std::to_string(i) + "]");
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(in->get_source(), drivers[i]->get_oterm(0));
    }
    CDB_SGATE_ITERM* unused = nullptr;
    CDB_SGATE_OTERM* out = nullptr;
    ASSERT_TRUE(n->retrieve_known_port("Q", CDB_SGATE_COMPONENT::PORT_OUTPUT, &unused, &out));
    EXPECT_EQ(load->get_iterm(0)->get_source(), out);
    EXPECT_EQ(msg_get_default_report()->records().size(), 0u);
}

// Where names are compared: without case unless both entities are Verilog.
TEST(ChildBinding, NamesMatchWithoutCaseUnlessBothSidesAreCaseSensitive) {
    struct CASE {
        int child_kind, parent_kind;
        bool bound;
    };
    const CASE cases[] = {{VERILOG, VHDL, true}, {VHDL, VERILOG, true}, {VERILOG, VERILOG, false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.child_kind) + "/" + std::to_string(c.parent_kind));
        BINDING b;
        b.scalar("EN", CDB_IO_INPUT);
        b.driven_entry("en");
        bool ok = true;
        CDB_SGATE_COMPONENT* n = b.bind(c.child_kind, c.parent_kind, ok);
        EXPECT_EQ(ok, c.bound);
        EXPECT_EQ(count("EVESK_NON_EXISTENT_PORT"), c.bound ? 0u : 1u);
        if (!c.bound) {
            EXPECT_NE(first_text("EVESK_NON_EXISTENT_PORT").find("\"en\""), std::string::npos);
        }
        ASSERT_NE(n, nullptr);
    }
}

// The parent connects a four-bit input bus with another width.
TEST(ChildBinding, WidthMismatchesAreWarnedAndSurplusBitsCut) {
    struct CASE {
        int entries;
        const char* warning;
        int actual;
    };
    const CASE cases[] = {{6, "WVESK_WIDTH_MISMATCH_INPUT_PORT_TOO_NARROW", 6},
                          {2, "WVESK_WIDTH_MISMATCH_INPUT_PORT_TOO_WIDE", 2}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.entries);
        BINDING b;
        b.bus("d", 4, CDB_IO_INPUT);
        std::vector<CDB_SGATE_BUFFER*> drivers;
        for (int i = 0; i < c.entries; ++i) drivers.push_back(b.driven_entry("d[" + std::to_string(i) + "]"));
        bool ok = true;
        CDB_SGATE_COMPONENT* n = b.bind(VERILOG, VERILOG, ok);
        EXPECT_TRUE(ok);  // a warning only
        ASSERT_EQ(count(c.warning), 1u);
        const std::string widths = "width " + std::to_string(c.actual) + ". The formal width of the signal in the "
                                   "module is 4.";
        EXPECT_NE(first_text(c.warning).find(widths), std::string::npos) << first_text(c.warning);
        for (int i = 0; i < c.entries; ++i) {
            SCOPED_TRACE(i);
            const bool kept = i < 4;
            EXPECT_EQ(drivers[i]->get_oterm(0)->has_fanout(), kept);
            if (kept) {
                EXPECT_EQ(input_of(n, "d[" + std::to_string(i) + "]")->get_source(), drivers[i]->get_oterm(0));
            }
        }
    }
}

// Ports "a" and "A" of a Verilog child under a VHDL parent: a user error
// that fails the binding and leaves the parent's netlist as it was.
TEST(ChildBinding, ChildPortsDifferingOnlyInCaseFailTheBindingWithoutTouchingTheNetlist) {
    for (bool case_sensitive : {false, true}) {
        SCOPED_TRACE(case_sensitive ? "Verilog parent" : "VHDL parent");
        BINDING b;
        b.scalar("a", CDB_IO_INPUT);
        b.scalar("A", CDB_IO_INPUT);
        CDB_SGATE_BUFFER* low = b.driven_entry("a");
        CDB_SGATE_BUFFER* high = b.driven_entry("A");
        CDB_SGATE_COMPONENT* old = b.component;
        bool ok = true;
        CDB_SGATE_COMPONENT* n = b.bind(VERILOG, case_sensitive ? VERILOG : VHDL, ok);
        EXPECT_EQ(ok, case_sensitive);
        EXPECT_EQ(count("EVESK_CHILD_PORTS_DIFFER_IN_CASE"), case_sensitive ? 0u : 1u);
        if (case_sensitive) {
            EXPECT_EQ(input_of(n, "a")->get_source(), low->get_oterm(0));
            EXPECT_EQ(input_of(n, "A")->get_source(), high->get_oterm(0));
            continue;
        }
        EXPECT_NE(first_text("EVESK_CHILD_PORTS_DIFFER_IN_CASE").find("\"a\" and \"A\""), std::string::npos);
        EXPECT_EQ(n, old);
        EXPECT_EQ(b.component, old);
        EXPECT_EQ(input_of(old, "a")->get_source(), low->get_oterm(0));
        EXPECT_EQ(input_of(old, "A")->get_source(), high->get_oterm(0));
    }
}

// A bound component is only checked: its names stay as written.
TEST(ChildBinding, CheckingABoundComponentReportsWithoutRewritingIt) {
    struct CASE {
        const char* label;
        int child_kind, parent_kind;
        bool output_on_input;  // the entry is used as output on the child's input
        bool direction_check;
        const char* error;  // null: none
    };
    const CASE cases[] = {
        {"plain kinds are not checked", VERILOG, VHDL, true, true, nullptr},
        {"direction mismatch", VERILOG, TDF, true, true, "EVESK_PORT_DIRECTION_MISMATCH"},
        {"direction check off", VERILOG, TDF, true, false, nullptr},
        {"partition database parent misses a port", VERILOG, LOMB, false, true, "EVESK_MISSING_PORT_IN_PARENT_LOMB"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.label);
        if (!c.direction_check) cfg_set_off("vesk_error_on_port_direction_mismatch");
        BINDING b;
        b.component->set_interface_type(CDB_COMPONENT_INTERFACE_PARTITION);
        b.scalar("Din", CDB_IO_INPUT);
        b.scalar("Extra", CDB_IO_INPUT);
        if (c.output_on_input) b.loaded_entry("DIN");
        else b.driven_entry("DIN");
        CDB_SGATE_COMPONENT* bound = b.component;
        if (c.output_on_input) {
            // Extra is connected too, so only the direction is wrong.
            b.driven_entry("EXTRA");
        }
        bool ok = true;
        EXPECT_EQ(b.bind(c.child_kind, c.parent_kind, ok), bound);
        EXPECT_EQ(ok, c.error == nullptr);
        if (c.error) {
            EXPECT_EQ(count(c.error), 1u) << c.error;
        }
        EXPECT_EQ(msg_get_default_report()->records().size(), c.error ? 1u : 0u);
        EXPECT_EQ(bound->port_entries()[0].get_name(), "DIN");
        if (c.error && std::string(c.error) == "EVESK_PORT_DIRECTION_MISMATCH") {
            EXPECT_NE(first_text(c.error).find("is of type INPUT but is used as type OUTPUT"), std::string::npos);
        }
        cfg_unset("vesk_error_on_port_direction_mismatch");
    }
}

// An indexed entry on a scalar child port: a replaced component takes
// entry names as written, so the entry names no port (posted at the
// component's instance); a bound one is checked without bus indexes.
TEST(ChildBinding, IndexedEntryOnAScalarPortOnlyMatchesWhenChecked) {
    for (bool bound : {false, true}) {
        SCOPED_TRACE(bound ? "bound" : "replaced");
        BINDING b;
        b.component->get_instance_name()->set_location("parent.v", 12);
        if (bound) b.component->set_interface_type(CDB_COMPONENT_INTERFACE_PARTITION);
        b.scalar("en", CDB_IO_INPUT);
        b.driven_entry("en[0]");
        bool ok = true;
        b.bind(VERILOG, TDF, ok);
        EXPECT_EQ(ok, bound);
        auto errors = msg_get_default_report()->find("EVESK_NON_EXISTENT_PORT");
        ASSERT_EQ(errors.size(), bound ? 0u : 1u);
        if (bound) continue;
        EXPECT_NE(errors[0].text.find("\"en[0]\""), std::string::npos) << errors[0].text;
        EXPECT_EQ(errors[0].location_file, "parent.v");
        EXPECT_EQ(errors[0].location_line, 12);
    }
}

TEST(ChildBinding, AComponentOfAnUnknownInterfaceTypeIsAnInternalError) {
    BINDING b;
    b.component->set_interface_type(static_cast<CDB_SGATE_COMPONENT_INTERFACE_TYPE>(3));
    bool ok = true;
    EXPECT_NE(internal_error_of([&] { b.bind(VERILOG, VHDL, ok); }).find("Unknown type of component"),
              std::string::npos);
}

}  // namespace
