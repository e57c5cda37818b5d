// Naming device-cell outputs after module ports on the design model: the
// choice among several output ports by their loads above, and the names
// the outputs take.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ddm/ddm.h"
#include "gtn/gtn.h"
#include "map/vesk_ddm_wysiwyg_naming.h"
#include "synth_nlutil.h"

namespace {

// Module m (not the top) with output ports o0, o1, o2 on one net that a
// device cell drives; the top instantiates m once and gives each output
// port, when asked, a load of its own (a gate input).
struct DESIGN {
    explicit DESIGN(DDM_MODULE* cell) : cell(cell) {
        top = DDM_MODULE::allocate(&db, "top");
        m = DDM_MODULE::allocate(&db, "m");
        db.set_top_module(top);
        net = DDM_NET::allocate(m, "n");
        for (int i = 0; i < 3; ++i) ports.push_back(DDM_PORT::allocate(m, "o" + std::to_string(i), i, net, DDM_PORT::OUTPUT));
        DDM_INSTANCE::allocate(m, cell, "u")->find_inst_port("COMBOUT")->connect(net);
        child = DDM_INSTANCE::allocate(top, m, "c");
    }
    void give_load(int port) {
        DDM_NET* above = DDM_NET::allocate(top, "l" + std::to_string(port));
        child->get_inst_port_for_port(ports[port])->connect(above);
        DDM_INSTANCE* gate = nlutil_create_comb(top, CDB_COMB_AND, 1, "g" + std::to_string(port), false);
        gate->get_inst_port_by_index(1)->connect(above);
    }

    DDM_DB db{"naming"};
    DDM_MODULE* cell;
    DDM_MODULE* top = nullptr;
    DDM_MODULE* m = nullptr;
    DDM_NET* net = nullptr;
    std::vector<DDM_PORT*> ports;
    DDM_INSTANCE* child = nullptr;
};

class WysNaming : public ::testing::Test {
protected:
    void TearDown() override {
        d.reset();
        dms_get_lib_manager()->reset();
    }
    DDM_MODULE* cell = dms_get_lib_manager()->define_atom_cell(
        "naming_test_cell", 45, {{"DATAA", DDM_PORT::INPUT, 1}, {"COMBOUT", DDM_PORT::OUTPUT, 1}});
    std::unique_ptr<DESIGN> d = std::make_unique<DESIGN>(cell);
};

TEST_F(WysNaming, PortChoiceAmongSeveralOutputPorts) {
    const struct {
        std::vector<int> loaded;
        int chosen;  // -1: none
    } cases[] = {
        {{}, 2},      // no loads: the highest index
        {{2}, 2},     // the only one with loads, and the highest
        {{0}, -1},    // the only one with loads, not the highest
        {{0, 2}, -1}, // two with loads
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        d = std::make_unique<DESIGN>(cell);
        for (int p : c.loaded) d->give_load(p);
        VESK_PORT_FANOUT_MEMO memo;
        DDM_PORT* chosen = vesk_choose_port_for_wysiwyg_output(d->net, memo, false);
        EXPECT_EQ(chosen, c.chosen < 0 ? nullptr : d->ports[c.chosen]);
    }
}

TEST_F(WysNaming, TopModulePortsAndNeverInstantiatedModules) {
    VESK_PORT_FANOUT_MEMO memo;
    DDM_PORT* top_port = DDM_PORT::allocate(d->top, "t", 0, nullptr, DDM_PORT::OUTPUT);
    EXPECT_TRUE(vesk_port_has_fanout(top_port, memo, 20, false));
    DDM_MODULE* lonely = DDM_MODULE::allocate(&d->db, "lonely");
    DDM_PORT* lonely_port = DDM_PORT::allocate(lonely, "p", 0, nullptr, DDM_PORT::OUTPUT);
    EXPECT_FALSE(vesk_port_has_fanout(lonely_port, memo, 20, false));
    // No level left: counted as having fanout.
    EXPECT_TRUE(vesk_port_has_fanout(d->ports[1], memo, 0, false));
}

// An output reaching one port is renamed after it, its net joining the
// port bus's net bus at the port's index; an output already named like its
// port is only marked.
TEST_F(WysNaming, OutputsTakeThePortsName) {
    DDM_PORT_BUS* bus = DDM_PORT_BUS::allocate(d->m, "q", 3, 2);
    DDM_NET* q3 = DDM_NET::allocate(d->m, "x");
    DDM_NET* q2 = DDM_NET::allocate(d->m, "q[2]");
    DDM_PORT* p3 = DDM_PORT::allocate(d->m, "q[3]", 3, q3, DDM_PORT::OUTPUT);
    DDM_PORT* p2 = DDM_PORT::allocate(d->m, "q[2]", 4, q2, DDM_PORT::OUTPUT);
    bus->set_port(3, p3);
    bus->set_port(2, p2);
    DDM_INSTANCE* a = DDM_INSTANCE::allocate(d->m, cell, "a");
    DDM_INSTANCE* b = DDM_INSTANCE::allocate(d->m, cell, "b");
    a->find_inst_port("COMBOUT")->connect(q3);
    b->find_inst_port("COMBOUT")->connect(q2);
    VESK_WYS_NET_RENAME_LIST renames;
    vesk_name_wysiwyg_outputs(a, renames);
    vesk_name_wysiwyg_outputs(b, renames);
    ASSERT_EQ(renames.size(), 1u);
    vesk_rename_wysiwyg_output_nets(d->m, renames);
    EXPECT_EQ(q3->get_name(), "q[3]");
    ASSERT_NE(q3->get_bus(), nullptr);
    EXPECT_EQ(q3->get_bus()->get_name(), "q");
    EXPECT_EQ(q3->get_bus()->get_net(3), q3);
    for (DDM_INSTANCE* inst : {a, b})
        EXPECT_EQ(std::get<std::string>(*inst->find_inst_port("COMBOUT")->find_property("synth::use_net_name_on_iport")),
                  inst == a ? "q[3]" : "q[2]");
}

}  // namespace
