// A block's interfaces brought onto its parent's boundary: new pins joined
// to the block's component terminals, unique export names, bus groups with
// their array types, and the interfaces found for a netlist.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hdb/hdb.h"
#include "hdb/hdb_if.h"
#include "quiet_messages.h"
#include "sgate/sgate.h"
#include "vesk_interface_processor.h"

namespace {

// A parent hierarchy "top" holding the block's component "top|u_blk"; the
// block's own netlist has an input pin a and an output bus d[1:0].
struct BLOCK {
    QUIET_MESSAGES quiet;
    std::unique_ptr<HDB_NAMESPACE> ns{HDB_NAMESPACE::create()};
    HDB_INSTANCE_NAME* top = ns->create_instance_name(nullptr, "top");
    HDB_INSTANCE_NAME* blk = ns->create_instance_name(top, "u_blk");
    CDB_SGATE_HIERARCHY parent;
    CDB_SGATE_HIERARCHY block;
    CDB_SGATE_COMPONENT* owner = new CDB_SGATE_COMPONENT(top);  // the parent's own component
    CDB_SGATE_COMPONENT* component = new CDB_SGATE_COMPONENT(blk);
    CDB_SGATE_IO* a = nullptr;
    std::vector<CDB_SGATE_IO*> d;

    BLOCK() {
        parent.set_instance_name(top);
        parent.set_namespace(ns.get());
        parent.set_netlist(new CDB_SGATE_NETLIST());
        parent.get_netlist()->set_parent_component(owner);
        parent.get_netlist()->add_node(component);
        block.set_instance_name(blk);
        block.set_namespace(ns.get());
        block.set_netlist(new CDB_SGATE_NETLIST());
        block.get_netlist()->set_parent_component(component);
        a = new CDB_SGATE_IO(ns->create_instance_name(blk, "a"), CDB_IO_INPUT);
        block.get_netlist()->add_node(a);
        HDB_INSTANCE_NAME* group = ns->create_group_instance_name(blk, "d", HDB_RANGE(1, 0));
        for (int k = 0; k < 2; ++k) {
            d.push_back(new CDB_SGATE_IO(group->get_member(k), CDB_IO_OUTPUT));
            block.get_netlist()->add_node(d.back());
        }
    }
    ~BLOCK() {
        HDB_IF_JSON::forget(ns.get());
        delete owner;
    }
    HDB_IF_INTERFACE conduit() const {
        HDB_IF_INTERFACE i("conduit", HDB_IF_INTERFACE::CONDUIT);
        i.get_ports().add("a", "A_IN");
        i.get_ports().add("d");
        return i;
    }
};

std::vector<std::string> pin_names(const CDB_SGATE_NETLIST& netlist) {
    std::vector<std::string> out;
    for (CDB_SGATE_NODE* node : netlist.nodes())
        if (node && node->get_sgate_type() == CDB_SGATE_IO_ENUM) out.push_back(node->get_string_hpath());
    return out;
}

TEST(VeskInterfaceBoundary, PlainInterfacesCollectTheNetlistsPins) {
    BLOCK b;
    HDB_IF_JSON::describe(b.ns.get(), b.conduit());
    HDB_IF_INTERFACE clock("clock", HDB_IF_INTERFACE::CLOCK);
    clock.get_ports().add("a");
    HDB_IF_JSON::describe(b.ns.get(), clock);
    std::unique_ptr<HDB_IF_INTERFACES> found(
        VESK_INTERFACE_PROCESSOR::s_get_interfaces(b.block.get_netlist(), b.component, nullptr));
    ASSERT_EQ(found->size(), 2u);
    const HDB_IF_INTERFACE& plain = found->interfaces()[0];
    EXPECT_EQ(plain.get_component(), b.component);
    EXPECT_EQ(plain.get_ports().ports().at("a").get_ios(), std::vector<CDB_SGATE_IO*>{b.a});
    EXPECT_EQ(plain.get_ports().ports().at("d").get_ios(), b.d);
    // A pin named by a plain interface goes to every port of that name.
    EXPECT_EQ(found->interfaces()[1].get_ports().ports().at("a").get_ios(), std::vector<CDB_SGATE_IO*>{b.a});
    // Named by no plain interface: no pins.
    HDB_IF_JSON::forget(b.ns.get());
    HDB_IF_JSON::describe(b.ns.get(), clock);
    std::unique_ptr<HDB_IF_INTERFACES> clock_only(
        VESK_INTERFACE_PROCESSOR::s_get_interfaces(b.block.get_netlist(), b.component, nullptr));
    ASSERT_EQ(clock_only->size(), 1u);
    EXPECT_TRUE(clock_only->interfaces()[0].get_ports().ports().at("a").get_ios().empty());
    // Nothing described: no interface.
    HDB_IF_JSON::forget(b.ns.get());
    std::unique_ptr<HDB_IF_INTERFACES> none(
        VESK_INTERFACE_PROCESSOR::s_get_interfaces(b.block.get_netlist(), b.component, nullptr));
    EXPECT_EQ(none->size(), 0u);
}

// Every port becomes a pin of the parent: the input pin drives the
// component's input, the output pins are driven by its outputs; the export
// names are unique legal names below the parent, a bus keeps its group and
// range; an empty entry of given names falls back to the unique name.
TEST(VeskInterfaceBoundary, PortsBecomeParentPins) {
    BLOCK b;
    HDB_IF_JSON::describe(b.ns.get(), b.conduit());
    std::unique_ptr<HDB_IF_INTERFACES> found(
        VESK_INTERFACE_PROCESSOR::s_get_interfaces(b.block.get_netlist(), b.component, nullptr));
    const std::vector<std::string> names = {"", ""};
    std::unique_ptr<HDB_IF_INTERFACE> moved(VESK_INTERFACE_PROCESSOR::s_connect_ports_to_parent_boundary(
        &found->interfaces()[0], nullptr, &names, false));
    EXPECT_EQ(moved->get_hierarchy(), &b.parent);
    EXPECT_EQ(moved->get_type_text(), "conduit");
    EXPECT_EQ(pin_names(*b.parent.get_netlist()),
              (std::vector<std::string>{"|top|auto_export_u_blk_a", "|top|auto_export_u_blk_d[0]",
                                        "|top|auto_export_u_blk_d[1]"}));
    EXPECT_EQ(moved->get_ports().get_original_name("auto_export_u_blk_a"), "A_IN");
    ASSERT_TRUE(moved->get_ports().port_exists("auto_export_u_blk_d[1]"));
    // The pins are joined to the component's terminals.
    CDB_SGATE_ITERM* in = nullptr;
    CDB_SGATE_OTERM* out = nullptr;
    ASSERT_TRUE(b.component->retrieve_known_port("a", CDB_SGATE_COMPONENT::PORT_INPUT, &in, &out));
    ASSERT_NE(in, nullptr);
    ASSERT_NE(in->get_source(), nullptr);
    EXPECT_EQ(in->get_source()->get_owner()->get_string_hpath(), "|top|auto_export_u_blk_a");
    ASSERT_TRUE(b.component->retrieve_known_port("d[1]", CDB_SGATE_COMPONENT::PORT_OUTPUT, &in, &out));
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->get_fanout_count(), 1u);
    EXPECT_EQ(out->get_first_fanout()->get_owner()->get_string_hpath(), "|top|auto_export_u_blk_d[1]");
    // The new bus group has the old one's range.
    HDB_INSTANCE_NAME* group = b.top->find_in_children("auto_export_u_blk_d");
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->is_group());
    ASSERT_TRUE(group->has_array_type());
    EXPECT_EQ(group->get_range(), HDB_RANGE(1, 0));
}

// Given export names are used; with keep names a port name that already
// exists under the parent is taken again.
TEST(VeskInterfaceBoundary, GivenNamesAndReuse) {
    BLOCK b;
    HDB_INSTANCE_NAME* existing = b.ns->create_instance_name(b.top, "din");
    HDB_IF_INTERFACE only_a("conduit", HDB_IF_INTERFACE::CONDUIT);
    only_a.get_ports().add("a");
    HDB_IF_JSON::describe(b.ns.get(), only_a);
    std::unique_ptr<HDB_IF_INTERFACES> found(
        VESK_INTERFACE_PROCESSOR::s_get_interfaces(b.block.get_netlist(), b.component, nullptr));
    const std::vector<std::string> names = {"din"};
    std::unique_ptr<HDB_IF_INTERFACES> moved(
        VESK_INTERFACE_PROCESSOR::s_connect_interfaces_to_parent_boundary(found.get(), nullptr, &names, true));
    ASSERT_EQ(moved->size(), 1u);
    const auto& ports = moved->interfaces()[0].get_ports().ports();
    ASSERT_EQ(ports.count("din"), 1u);
    ASSERT_EQ(ports.at("din").get_ios().size(), 1u);
    EXPECT_EQ(ports.at("din").get_ios()[0]->get_instance_name(), existing);
}

// Single terminals: a new input pin drives a terminal, a new output pin is
// driven by one.
TEST(VeskInterfaceBoundary, PinsForSingleTerminals) {
    BLOCK b;
    CDB_SGATE_ITERM* in = nullptr;
    CDB_SGATE_OTERM* out = nullptr;
    ASSERT_TRUE(b.component->retrieve_known_port("x", CDB_SGATE_COMPONENT::PORT_INPUT, &in, &out, true));
    CDB_SGATE_IO* pin = VESK_INTERFACE_PROCESSOR::s_create_and_connect_iterm(&b.parent, in, "x_pin");
    EXPECT_TRUE(pin->is_input());
    EXPECT_EQ(in->get_source(), pin->get_oterm(0));
    ASSERT_TRUE(b.component->retrieve_known_port("y", CDB_SGATE_COMPONENT::PORT_OUTPUT, &in, &out, true));
    CDB_SGATE_IO* opin = VESK_INTERFACE_PROCESSOR::s_create_and_connect_oterm(&b.parent, out, "y_pin");
    EXPECT_TRUE(opin->is_output());
    EXPECT_EQ(opin->get_iterm(0)->get_source(), out);
    EXPECT_EQ(b.parent.get_netlist()->node_count(), 3u);
}

}  // namespace
