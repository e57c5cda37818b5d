// Grouping of undriven output pins into one message per bus run, and the
// message level of each pin with its use outside the instance.
#include <gtest/gtest.h>

#include <memory>

#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_asgn_support.h"
#include "msg/msg.h"
#include "sgate/sgate.h"
#include "elab/vesk_elab_internal.h"
#include "elab/vesk_elab_unconnected_outputs.h"

namespace {

// Members are initialized in declaration order, so `ns` must stay ahead of `dout` and `ack`, whose
// initializers call it.
struct BUS {
    std::unique_ptr<HDB_NAMESPACE> ns{HDB_NAMESPACE::create()};
    HDB_INSTANCE_NAME* dout = ns->create_group_instance_name(nullptr, "dout", HDB_RANGE(7, 0));
    HDB_INSTANCE_NAME* ack = ns->create_instance_name(nullptr, "ack");
    VESK_UNCONNECTED_PIN bit(int i, bool vcc = false) { return {dout->get_member(i), vcc}; }
};

// Flattens each port to its name plus tie value, so one vector comparison checks the grouping, the
// tie and the order of the ports.
std::vector<std::string> names(const std::vector<VESK_UNCONNECTED_PORT>& ports) {
    std::vector<std::string> v;
    for (const auto& p : ports) v.push_back(p.name + (p.is_vcc ? "=vcc" : "=gnd"));
    return v;
}

}  // namespace

TEST(VeskElabUnconnectedOutputs, RangeText) {
    // Consecutive indices collapse into a run and a gap starts a new item: 0 to 3 join, 5 stands
    // alone, and even the pair 7, 8 is written as a range.
    EXPECT_EQ(vesk_unconnected_range_text({0, 1, 2, 3, 5, 7, 8}), "[0..3,5,7..8]");
    EXPECT_EQ(vesk_unconnected_range_text({2, 4}), "[2,4]");
    EXPECT_EQ(vesk_unconnected_range_text({6}), "[6]");
}

TEST(VeskElabUnconnectedOutputs, BusRunsPerTieValueAndSinglePins) {
    BUS b;
    // Given out of order: bits 7, 5, 0-3 to ground, 4 and 6 to VCC, plus a scalar pin.
    std::vector<VESK_UNCONNECTED_PIN> pins = {b.bit(7), b.bit(3), {b.ack, true}, b.bit(5), b.bit(0),
                                              b.bit(4, true), b.bit(2), b.bit(1), b.bit(6, true)};
    // Ground bits 7, 3, 5, 0, 2, 1 come back sorted as 0..3,5,7. Bits 4 and 6 stay apart because
    // bit 5 between them is tied to the other value. `ack` comes first although it was third in
    // the input.
    EXPECT_EQ(names(vesk_group_unconnected_output_ports(pins)),
              (std::vector<std::string>{"ack=vcc", "dout[0..3,5,7]=gnd", "dout[4,6]=vcc"}));
}

TEST(VeskElabUnconnectedOutputs, OneWarningPerPortAtTopLevel) {
    BUS b;
    MSG_REPORT* report = msg_get_default_report();
    // The default report may already hold records from earlier tests, so the new ones are found by
    // their offset from this count.
    size_t before = report->records().size();
    // Four pins give two ports: bits 0, 1 and 3 share ground, while bit 5 is tied to VCC and needs
    // its own message.
    size_t n = vesk_post_unconnected_output_port_messages("top", {b.bit(0), b.bit(1), b.bit(3), b.bit(5, true)}, false,
                                                          nullptr);
    ASSERT_EQ(n, 2u);
    const auto& recs = report->records();
    ASSERT_EQ(recs.size(), before + 2);
    EXPECT_EQ(recs[before].id, 21610u);
    EXPECT_EQ(recs[before].text,
              "Output port \"dout[0..1,3]\" in top-level entity \"top\" does not have a driver. Connecting to the "
              "default value \"gnd\".");
    EXPECT_EQ(recs[before + 1].text.find("Output port \"dout[5]\""), 0u);
    // With the third argument true the same kind of port is posted under id 21611 instead of
    // 21610.
    EXPECT_EQ(vesk_post_unconnected_output_port_messages("top", {b.bit(2)}, true, nullptr), 1u);
    EXPECT_EQ(report->records().back().id, 21611u);
}

namespace {

// A child entity with undriven outputs y[1], y[2] (bus y[2:1]) and z,
// instantiated as component u_c whose y[1] the parent reads and whose y[2]
// and z nothing outside uses.
struct CHILD {
    // Both namespaces come before the members that take names from them, and so are also destroyed
    // after those members.
    std::unique_ptr<HDB_NAMESPACE> parent_ns{HDB_NAMESPACE::create()};
    std::unique_ptr<HDB_NAMESPACE> ns{HDB_NAMESPACE::create()};
    CDB_SGATE_NETLIST parent;
    CDB_SGATE_COMPONENT* comp = new CDB_SGATE_COMPONENT(parent_ns->create_instance_name(nullptr, "u_c"));
    CDB_SGATE_HIERARCHY hier;
    std::vector<CDB_SGATE_NODE*> pins;
    HDB_INSTANCE_NAME* y = ns->create_group_instance_name(nullptr, "y", HDB_RANGE(2, 1));

    CHILD() {
        parent.add_node(comp);
        auto* reader = new CDB_SGATE_COMB(nullptr, CDB_COMB_NOT, 1);
        parent.add_node(reader);
        // All three outputs exist on the component, but only y[1] gets a fanout, which is what
        // makes it count as used.
        for (const char* port : {"y[2]", "y[1]", "z"}) {
            CDB_SGATE_ITERM* it = nullptr;
            CDB_SGATE_OTERM* ot = nullptr;
            comp->retrieve_known_port(port, CDB_SGATE_COMPONENT::PORT_OUTPUT, &it, &ot, true);
            if (std::string(port) == "y[1]") ot->insert_fanout(reader->get_iterm(0));
        }
        hier.set_netlist(new CDB_SGATE_NETLIST());
        uint32_t k = 0;
        for (HDB_INSTANCE_NAME* n : {y->get_member(2), y->get_member(1), ns->create_instance_name(nullptr, "z")}) {
            auto* p = new CDB_SGATE_IO(k++, CDB_IO_OUTPUT);
            p->set_instance_name(n);
            p->set_string_name(std::string(n->name()));
            // The constant on the input stands for the missing driver; as every pin has the same
            // one, y[1] and y[2] can share a message.
            p->get_iterm(0)->set_gnd();
            hier.get_netlist()->add_node(p);
            pins.push_back(p);
        }
    }
    // Gives every pin its own assignment and option, so it has to run before the ports are
    // reported.
    void set_level(const char* value) {
        for (CDB_SGATE_NODE* p : pins) {
            HDB_CREATE_ASGN_INFO i;
            i.variable = 679;
            i.value = value;
            i.target = p->get_instance_name()->get_short_hpath();
            hdb_create_chip_section(ns.get())->create_assignment(i)->create_option(nullptr, p->get_instance_name());
        }
    }
};

}  // namespace

// CONNECTED_OUTPUT_PORT_MESSAGE_LEVEL per level: the "if used" levels skip
// ports that nothing outside the instance reads.
TEST(VeskElabUnconnectedOutputs, MessageLevelsAndUseOutsideTheInstance) {
    struct LEVEL {
        const char* value;
        std::vector<std::string> warnings, errors;
        bool result;
    };
    // The "if used" rows expect y[1] alone, since y[2] and z have no reader. The result is false
    // just in the rows that expect errors; warnings leave it true.
    const std::vector<LEVEL> levels = {
        {"DEBUG", {}, {}, true},
        {"WARNING_IF_USED", {"y[1]"}, {}, true},
        {"WARNING", {"y[1..2]", "z"}, {}, true},
        {"ERROR_IF_USED", {}, {"y[1]"}, false},
        {"ERROR", {}, {"y[1..2]", "z"}, false},
    };
    for (const LEVEL& l : levels) {
        SCOPED_TRACE(l.value);
        // A new child per level keeps the assignments of one row from reaching the next.
        CHILD c;
        c.set_level(l.value);
        MSG_REPORT* report = msg_get_default_report();
        size_t before = report->records().size();
        EXPECT_EQ(vesk_report_unconnected_output_ports("child", c.comp, &c.hier, c.pins, nullptr), l.result);
        std::vector<std::string> warnings, errors;
        const auto records = report->records();
        for (size_t i = before; i < records.size(); ++i) {
            const auto& r = records[i];
            if (r.id != 21610u && r.id != 21611u) continue;
            EXPECT_NE(r.text.find("in instance \"|u_c\" of entity \"child\""), std::string::npos) << r.text;
            // The port name is the first quoted text. If the message starts with Output port
            // "y[1]", the opening quote is at 12, `a` is 13, the closing quote is at 17, and 4
            // characters are taken.
            size_t a = r.text.find('"') + 1;
            (r.id == 21610u ? warnings : errors).push_back(r.text.substr(a, r.text.find('"', a) - a));
        }
        EXPECT_EQ(warnings, l.warnings);
        EXPECT_EQ(errors, l.errors);
    }
}
