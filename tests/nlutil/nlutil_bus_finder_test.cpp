/*
 * Exercises the search that turns loose instances and nets into bus objects, starting from net
 * buses already in a module. The main fixture offers one bus whose bits are driven by matching
 * flip-flops; nlutil_find_buses() should group those drivers and then the nets on their data
 * inputs, unless something makes the group ambiguous. The two helpers behind it are also tested
 * directly: make_smallest_bus() decides on the width and order, and create_grouped_bus() builds
 * the object and reports it. The cfg settings are global, so tests reset them first.
 */
#include <gtest/gtest.h>

#include "cfg/cfg.h"
#include "nlutil_bus_finder.h"
#include "nlutil_design.h"

namespace {

// A 4-bit register bank: net bus "q"[3:0] driven by four flip-flops whose
// data inputs come from nets d0..d3.
struct REGISTER_BANK : TEST_DESIGN {
    std::vector<DDM_INSTANCE*> ffs;
    std::vector<DDM_NET*> q, dn;
    DDM_NET_BUS* qbus = nullptr;
    REGISTER_BANK() {
        // Only the q nets get a bus here. The flip-flops and the d nets stay ungrouped, so a bus
        // found on them later was made by the finder.
        qbus = DDM_NET_BUS::allocate(top, "q", 3, 0);
        for (int k = 0; k < 4; ++k) {
            q.push_back(net("q" + std::to_string(k)));
            dn.push_back(net("d" + std::to_string(k)));
            qbus->set_net(k, q[k]);
            ffs.push_back(nlutil_create_dff(top, "ff" + std::to_string(k), false));
            nlutil_get_dff_oport(ffs[k])->connect(q[k]);
            nlutil_get_dff_data(ffs[k])->connect(dn[k]);
        }
    }
};

// An absent property means not grouped. If present it must hold a bool, because std::get throws
// for another type.
bool grouped(const DDM_OBJECT* bus) {
    const DDM_PROP_VALUE* v = bus->find_property_ptr("GTN:APP:is_grouped_bus");
    return v && std::get<bool>(*v);
}

}  // namespace

TEST(NlutilBusFinder, RegisterBankGivesInstanceAndNetBuses) {
    cfg_reset();
    REGISTER_BANK d;
    DEBUG_CAPTURE debug(2);
    nlutil_find_buses(d.top);
    DDM_INSTANCE_BUS* ib = d.ffs[0]->get_bus();
    ASSERT_NE(ib, nullptr);
    // The new bus takes the name of the member at its left index, so ff3 here and d3 below.
    EXPECT_EQ(ib->get_name(), "ff3");
    EXPECT_EQ(ib->get_left_index(), 3);
    EXPECT_EQ(ib->get_right_index(), 0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(ib->get_instance(k), d.ffs[k]);
    EXPECT_TRUE(grouped(ib));
    DDM_NET_BUS* nb = d.dn[0]->get_bus();
    ASSERT_NE(nb, nullptr);
    EXPECT_EQ(nb->get_name(), "d3");
    for (int k = 0; k < 4; ++k) EXPECT_EQ(nb->get_net(k), d.dn[k]);
    EXPECT_TRUE(grouped(nb));
    EXPECT_EQ(debug.text(), "Module top: Searched 5 buses. Created 2 bus objects\n");

    // A second run finds nothing new: every object is in a bus already.
    debug.lines.clear();
    nlutil_find_buses(d.top);
    EXPECT_TRUE(debug.lines.empty());
}

TEST(NlutilBusFinder, AmbiguousGroupsAreLeftAlone) {
    cfg_reset();
    {
        REGISTER_BANK d;
        // One user-declared member is enough to keep the whole group from being formed.
        d.ffs[2]->set_property("GTN:APP:is_user_declared", true);
        nlutil_find_buses(d.top);
        EXPECT_EQ(d.ffs[0]->get_bus(), nullptr);
    }
    {
        REGISTER_BANK d;  // a second driver on one bit
        nlutil_get_oport(nlutil_create_comb(d.top, CDB_COMB_AND, 1, "x", false), 0)->connect(d.q[1]);
        nlutil_find_buses(d.top);
        EXPECT_EQ(d.ffs[0]->get_bus(), nullptr);
    }
    {
        REGISTER_BANK d;  // a driver of another kind
        // Disconnected first, so that q3 has a single driver and the differing kind is the only
        // reason to refuse.
        nlutil_get_dff_oport(d.ffs[3])->disconnect();
        nlutil_get_oport(nlutil_create_comb(d.top, CDB_COMB_AND, 1, "x", false), 0)->connect(d.q[3]);
        nlutil_find_buses(d.top);
        EXPECT_EQ(d.ffs[0]->get_bus(), nullptr);
    }
    {
        REGISTER_BANK d;  // ground bits leave holes; the rest is compacted
        nlutil_get_dff_oport(d.ffs[1])->disconnect();
        d.qbus->set_net(1, nlutil_get_or_create_constant_net(d.top, false));
        nlutil_find_buses(d.top);
        DDM_INSTANCE_BUS* ib = d.ffs[0]->get_bus();
        ASSERT_NE(ib, nullptr);
        // Bit 1 is tied to ground, so three of the four flip-flops remain and close up into a bus
        // of 3.
        EXPECT_EQ(ib->get_size(), 3);
        EXPECT_EQ(d.ffs[1]->get_bus(), nullptr);
    }
    {
        REGISTER_BANK d;
        cfg_set_on("ddmx_skip_bus_finder");
        nlutil_find_buses(d.top);
        EXPECT_EQ(d.ffs[0]->get_bus(), nullptr);
        cfg_reset();
    }
}

TEST(NlutilBusFinder, SmallestBusCompaction) {
    cfg_reset();
    // Only the addresses matter: they stand for distinct objects and are never valid instances, so
    // make_smallest_bus() must not dereference its entries.
    int o[8];
    // With the setting on, six objects in 7..0 close up to 5..0, and in 0..7 to 0..5, keeping the
    // direction. With it off, holes stay if the bus is full enough: 6 of 8 keeps width 8 and 2 of
    // 4 keeps width 4, but 3 of 8 is closed up to 3. A single object makes no bus.
    struct CASE {
        bool smallest;
        std::vector<int> present;  // positions with distinct objects
        int left, right;
        int width;  // 0 = no candidate
        int new_left, new_right;
    } cases[] = {
        {true, {0, 1, 2, 4, 5, 7}, 7, 0, 6, 5, 0},  {true, {0, 1, 2, 4, 5, 7}, 0, 7, 6, 0, 5},
        {false, {0, 1, 2, 4, 5, 7}, 7, 0, 8, 7, 0}, {false, {0, 3, 7}, 7, 0, 3, 2, 0},
        {false, {0, 3}, 3, 0, 4, 3, 0},             {true, {2}, 3, 0, 0, 0, 0},
    };
    for (auto& c : cases) {
        cfg_set_value("nlutil_make_smallest_bus", c.smallest ? "1" : "0");
        // Both ends are included and either may be the larger: 7 to 0 gives 8.
        int size = std::abs(c.left - c.right) + 1;
        std::vector<int*> list(static_cast<size_t>(size), nullptr);
        for (int p : c.present) list[static_cast<size_t>(p)] = &o[p];
        std::vector<DDM_INSTANCE*> objs;
        for (int* p : list) objs.push_back(reinterpret_cast<DDM_INSTANCE*>(p));
        auto bus = make_smallest_bus(objs, c.left, c.right);
        if (c.width == 0) {
            EXPECT_EQ(bus, nullptr);
            continue;
        }
        ASSERT_NE(bus, nullptr);
        EXPECT_EQ(static_cast<int>(bus->objects.size()), c.width);
        EXPECT_EQ(bus->left_index, c.new_left);
        EXPECT_EQ(bus->right_index, c.new_right);
    }
    // Repeats become holes: the object stays at its first position.
    cfg_set_value("nlutil_make_smallest_bus", "0");
    std::vector<DDM_INSTANCE*> objs(4, nullptr);
    auto* x = reinterpret_cast<DDM_INSTANCE*>(&o[0]);
    auto* y = reinterpret_cast<DDM_INSTANCE*>(&o[1]);
    objs[0] = x;
    objs[2] = x;
    // The second x turns into a hole, which leaves one distinct object and so no candidate.
    EXPECT_EQ(make_smallest_bus(objs, 3, 0), nullptr);
    objs[2] = x;
    objs[3] = y;
    auto bus = make_smallest_bus(objs, 3, 0);
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(bus->objects[0], x);
    // x and y fill 2 of 4 positions, so the width stays and the repeat shows up as a hole.
    EXPECT_EQ(bus->objects[2], nullptr);
    EXPECT_EQ(bus->objects[3], y);
    cfg_reset();
}

TEST(NlutilBusFinder, GroupedBusPlacesMembersAndReports) {
    cfg_reset();
    TEST_DESIGN d;
    std::vector<DDM_NET*> nets;
    // Entries 3 and 6 are left empty, which gives the 6 out of 8 in the report below.
    for (int k = 0; k < 8; ++k) nets.push_back(k == 3 || k == 6 ? nullptr : d.net("n" + std::to_string(k)));
    // Must be set before the bus is created, which takes its source location from the first
    // object.
    nets[0]->set_src_location("bank.v", 12);
    DEBUG_CAPTURE debug(3);
    DDM_NET_BUS* bus = create_grouped_bus(d.top, nets[0], nets, 7, 0);
    EXPECT_EQ(bus->get_net(7), nets[0]);  // first entry at the left index, moving down
    // Entry i lands at index 7 - i, so the empty entry 3 is found at index 4.
    EXPECT_EQ(bus->get_net(4), nullptr);
    EXPECT_EQ(bus->get_src_location().file, "bank.v");
    EXPECT_EQ(debug.text(), "Module top: creating bus n0[7:0] first object n0. Elements 6 out of 8 (75%)\n");
}
