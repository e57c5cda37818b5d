// The converter between the design model and the gate netlist: the object
// mapper, the edge cases of the model-to-gate direction on hand-built
// models, round trips back into the design model, and the failure path.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "cfg/cfg.h"
#include "gtn/gtn.h"
#include "gtn/gtn_fsm.h"
#include "internal_error_of.h"
#include "m2g_fixture.h"
#include "m2g_sgate_internal.h"
#include "msg/msg.h"
#include "synth_nlutil.h"
#include "test_requirements.h"

namespace {

using m2g_fixture::canonical_dump;
using m2g_fixture::convert;
using m2g_fixture::port;
using m2g_fixture::prim;

DDM_INSTANCE* comb(DDM_MODULE* m, const std::string& name, CDB_COMB_TYPE t, int n) {
    DDM_PARAM_VALUES p;
    p.set("sgate_subtype", static_cast<unsigned>(t));
    p.set("num_inputs", n);
    return prim(m, name, "COMB", p);
}

std::vector<std::string> pin_names(const CDB_SGATE_HIERARCHY& h) {
    std::vector<std::string> out;
    for (CDB_SGATE_NODE* n : h.get_netlist()->live_nodes())
        if (n->get_sgate_type() == CDB_SGATE_IO_ENUM) out.push_back(n->get_string_name());
    return out;
}

// Round trip: into a new module, and back into the source module itself.
void expect_round_trip(DDM_MODULE* m) {
    const std::string before = canonical_dump(m);
    auto c = convert(m);
    ASSERT_NE(c->h, nullptr);
    DDM_MODULE* fresh = m2g_write_ddm_netlist(c->h.get(), nullptr, DMS_DESIGN_HANDLE(m->get_db()));
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, m);
    EXPECT_EQ(canonical_dump(fresh), before) << "new module";
    DDM_MODULE* same = m2g_write_ddm_netlist(c->h.get(), m, DMS_DESIGN_HANDLE(m->get_db()));
    EXPECT_EQ(same, m);
    EXPECT_EQ(canonical_dump(m), before) << "target module";
}

class M2GConvert : public m2g_fixture::MODEL_TEST {};

// Keys anywhere in the address space (the low 32 bits of the address
// shifted by 3 near zero and near the top) land in a bucket and are found
// again through every growth; lookups of absent neighbours miss. Enough
// keys for entry chunks cut from large blocks and a large bucket array.
TEST(M2GObjectMapper, KeysAcrossTheAddressSpaceSurviveGrowth) {
    DTU::OBJECT_MAPPER map(61);
    std::vector<uintptr_t> keys;
    const uintptr_t bases[] = {0x8, 0x7ffffff8, 0x7fffffff8, 0xfffffff8, 0x7ffc12345678, 0xffff800000000000};
    for (uintptr_t base : bases)
        for (uintptr_t k = 0; k < 40000; ++k) keys.push_back(base + 8 * k * 13);
    for (size_t i = 0; i < keys.size(); ++i)
        map.set_node(reinterpret_cast<const void*>(keys[i]), reinterpret_cast<CDB_SGATE_NODE*>(keys[i] + 1));
    EXPECT_EQ(map.size(), keys.size());
    EXPECT_GT(map.bucket_count(), keys.size());
    for (uintptr_t k : keys) {
        EXPECT_EQ(map.find_node(reinterpret_cast<const void*>(k)), reinterpret_cast<CDB_SGATE_NODE*>(k + 1));
        EXPECT_EQ(map.find_node(reinterpret_cast<const void*>(k + 4)), nullptr);
    }
}

TEST(M2GObjectMapper, SlotsLookupsAndGrowth) {
    MSG_INTERNAL_ERROR::set_throw_for_tests(true);
    DTU::OBJECT_MAPPER map(5);
    int keys[40];
    EXPECT_EQ(map.find_node(&keys[0]), nullptr);
    EXPECT_EQ(map.size(), 0u);
    auto* a = reinterpret_cast<CDB_SGATE_NODE*>(&keys[1]);
    auto* b = reinterpret_cast<CDB_SGATE_NODE*>(&keys[2]);
    auto* t = reinterpret_cast<CDB_SGATE_ITERM*>(&keys[3]);
    map.set_node(&keys[0], a);
    map.set_node(&keys[0], a);  // the same value again is accepted
    EXPECT_EQ(internal_error_of([&] { map.set_node(&keys[0], b); }).substr(0, 13), "is_same_value");
    map.set_iterm(&keys[0], t);  // slots are independent
    EXPECT_EQ(map.find_node(&keys[0]), a);
    EXPECT_EQ(map.find_iterm(&keys[0]), t);
    for (int& k : keys) map.find_or_insert(&k);
    EXPECT_GT(map.bucket_count(), 5u);
    EXPECT_EQ(map.size(), 40u);
    EXPECT_EQ(map.find_node(&keys[0]), a);
    map.clear_gate_slots(&keys[0]);
    EXPECT_EQ(map.find_node(&keys[0]), nullptr);
}

// Mappers made one after another reuse the entry blocks of those gone; two
// alive at once never share one. Enough keys for every small block.
TEST(M2GObjectMapper, MappersInTurnKeepTheirOwnEntries) {
    constexpr uintptr_t k_keys = 20000;
    auto fill = [](DTU::OBJECT_MAPPER& map, uintptr_t base) {
        for (uintptr_t k = 0; k < k_keys; ++k)
            map.set_node(reinterpret_cast<const void*>(base + 8 * k), reinterpret_cast<CDB_SGATE_NODE*>(base + 8 * k + 1));
    };
    auto holds = [](const DTU::OBJECT_MAPPER& map, uintptr_t base) {
        for (uintptr_t k = 0; k < k_keys; ++k)
            if (map.find_node(reinterpret_cast<const void*>(base + 8 * k)) != reinterpret_cast<CDB_SGATE_NODE*>(base + 8 * k + 1))
                return false;
        return true;
    };
    constexpr uintptr_t a = 0x100000, b = 0x900000, c = 0x1100000;
    {
        DTU::OBJECT_MAPPER first(61);
        fill(first, a);
        EXPECT_TRUE(holds(first, a));
    }
    DTU::OBJECT_MAPPER second(61), third(61);
    fill(second, b);
    fill(third, c);
    EXPECT_TRUE(holds(second, b));
    EXPECT_TRUE(holds(third, c));
    EXPECT_EQ(second.find_node(reinterpret_cast<const void*>(a)), nullptr);
    EXPECT_EQ(second.find_node(reinterpret_cast<const void*>(c)), nullptr);
    EXPECT_EQ(second.size(), k_keys);
}

// A key's four slots are independent whichever of them are set, in every
// order of setting, through growth: a lookup of one kind never returns
// another kind's object; size counts keys, not slots; clearing the gate
// slots keeps the name and lets them be set anew.
TEST(M2GObjectMapper, EachSlotOfAKeyIsItsOwn) {
    MSG_INTERNAL_ERROR::set_throw_for_tests(true);
    DTU::OBJECT_MAPPER map(5);
    constexpr int k_kinds = 4;  // oterm, iterm, node, name
    int keys[16];
    char values[16][k_kinds];
    auto set = [&](int key, int kind) {
        void* v = &values[key][kind];
        switch (kind) {
        case 0: map.set_oterm(&keys[key], static_cast<CDB_SGATE_OTERM*>(v)); break;
        case 1: map.set_iterm(&keys[key], static_cast<CDB_SGATE_ITERM*>(v)); break;
        case 2: map.set_node(&keys[key], static_cast<CDB_SGATE_NODE*>(v)); break;
        default: map.set_iname(&keys[key], static_cast<HDB_INSTANCE_NAME*>(v)); break;
        }
    };
    auto found = [&](int key) {
        return std::vector<const void*>{map.find_oterm(&keys[key]), map.find_iterm(&keys[key]),
                                        map.find_node(&keys[key]), map.find_iname(&keys[key])};
    };
    auto expected = [&](int key, int slots) {
        std::vector<const void*> v(k_kinds, nullptr);
        for (int kind = 0; kind < k_kinds; ++kind)
            if (slots & (1 << kind)) v[kind] = &values[key][kind];
        return v;
    };
    // Key k holds the slots of the bits of k, set last kind first for odd keys.
    for (int k = 0; k < 16; ++k) {
        map.find_or_insert(&keys[k]);
        for (int i = 0; i < k_kinds; ++i) {
            const int kind = k % 2 ? k_kinds - 1 - i : i;
            if (k & (1 << kind)) set(k, kind);
        }
    }
    EXPECT_EQ(map.size(), 16u);
    EXPECT_GT(map.bucket_count(), 5u);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(found(k), expected(k, k)) << "key " << k;
    for (int k = 0; k < 16; ++k) map.clear_gate_slots(&keys[k]);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(found(k), expected(k, k & 8)) << "cleared key " << k;
    // A cleared slot takes a new object; a name slot still refuses another.
    map.set_node(&keys[3], reinterpret_cast<CDB_SGATE_NODE*>(&values[0][0]));
    EXPECT_EQ(map.find_node(&keys[3]), reinterpret_cast<CDB_SGATE_NODE*>(&values[0][0]));
    EXPECT_EQ(internal_error_of([&] { map.set_iname(&keys[8], reinterpret_cast<HDB_INSTANCE_NAME*>(&values[0][0])); })
                  .substr(0, 13),
              "is_same_value");
    EXPECT_EQ(map.size(), 16u);
}

// Pins of a bus come least significant bit first (switch on), or in the
// bus's own order (off), whichever way the bus runs.
TEST_F(M2GConvert, BusPinOrder) {
    struct CASE {
        int left, right;
        bool lsb_first;
        std::vector<std::string> order;
    };
    const CASE cases[] = {
        {2, 0, true, {"a[0]", "a[1]", "a[2]"}},
        {0, 2, true, {"a[2]", "a[1]", "a[0]"}},
        {2, 0, false, {"a[2]", "a[1]", "a[0]"}},
        {0, 2, false, {"a[0]", "a[1]", "a[2]"}},
    };
    for (const CASE& c : cases) {
        cfg_reset();
        cfg_reset_cached_switches();
        cfg_set_value("m2g_visit_ports_lsb_to_msb", c.lsb_first ? "on" : "off");
        DDM_DB db("d");
        DDM_MODULE* mod = DDM_MODULE::allocate(&db, "top");
        DDM_PORT_BUS* bus = DDM_PORT_BUS::allocate(mod, "a", c.left, c.right);
        int step = c.left > c.right ? -1 : 1;
        for (int i = c.left;; i += step) {
            bus->set_port(i, port(mod, "a[" + std::to_string(i) + "]", DDM_PORT::INPUT, nullptr));
            if (i == c.right) break;
        }
        auto conv = convert(mod);
        ASSERT_NE(conv->h, nullptr);
        EXPECT_EQ(pin_names(*conv->h), c.order) << c.left << ":" << c.right << " " << c.lsb_first;
    }
}

// A net's loads enter the driver's fanout last first (switch on) or in
// model order (off).
TEST_F(M2GConvert, FanoutOrder) {
    for (bool reverse : {true, false}) {
        cfg_reset();
        cfg_reset_cached_switches();
        cfg_set_value("m2g_reverse_fanout_order", reverse ? "on" : "off");
        DDM_DB db("d");
        DDM_MODULE* mod = DDM_MODULE::allocate(&db, "top");
        DDM_NET* in = DDM_NET::allocate(mod, "in");
        port(mod, "i", DDM_PORT::INPUT, in);
        for (const char* name : {"A", "B", "C"}) {
            DDM_INSTANCE* b = prim(mod, name, "BUFFER");
            b->get_inst_port_by_index(1)->connect(in);
        }
        auto conv = convert(mod);
        ASSERT_NE(conv->h, nullptr);
        CDB_SGATE_NODE* pin = conv->objects.find_node(mod->find_port("i"));
        std::string order;
        for (CDB_SGATE_ITERM* f : pin->get_oterm(0)->fanouts()) order += f->get_owner()->get_string_name();
        EXPECT_EQ(order, reverse ? "CBA" : "ABC");
    }
}

// Two drivers, or a bidirectional pin, meet in a tri-state bus named after
// the net; the round trip gives the same connectivity.
TEST_F(M2GConvert, TriBusForTwoDriversAndBidirPin) {
    DDM_NET* x = DDM_NET::allocate(m, "x");
    DDM_NET* a = DDM_NET::allocate(m, "a");
    DDM_NET* io = DDM_NET::allocate(m, "io");
    port(m, "a", DDM_PORT::INPUT, a);
    port(m, "y", DDM_PORT::OUTPUT, x);
    port(m, "io", DDM_PORT::BIDIR, io);
    for (const char* name : {"d1", "d2"}) {
        DDM_INSTANCE* b = prim(m, name, "BUFFER");
        b->get_inst_port_by_index(1)->connect(a);
        b->get_inst_port_by_index(0)->connect(x);
    }
    DDM_INSTANCE* drv = prim(m, "drv", "BUFFER");
    drv->get_inst_port_by_index(1)->connect(a);
    drv->get_inst_port_by_index(0)->connect(io);
    DDM_INSTANCE* rd = prim(m, "rd", "BUFFER");
    rd->get_inst_port_by_index(1)->connect(io);
    auto c = convert(m);
    ASSERT_NE(c->h, nullptr);
    int tri_buses = 0;
    for (CDB_SGATE_NODE* n : c->h->get_netlist()->live_nodes()) {
        if (n->get_sgate_type() != CDB_SGATE_TRI_BUS_ENUM) continue;
        ++tri_buses;
        EXPECT_EQ(n->num_iterms(), 2u) << n->get_string_name();
        EXPECT_TRUE(n->get_string_name() == "x" || n->get_string_name() == "io~ ") << n->get_string_name();
    }
    EXPECT_EQ(tri_buses, 2);
    expect_round_trip(m);
}

// A bidirectional pin on a constant net meets the constant in a tri-state
// bus of its own. Those buses stand in the netlist before the buses of
// driven nets, in net order, wherever the constant nets lie among the
// nets: before the first driven net with two drivers, between two such
// nets, and after the last.
TEST_F(M2GConvert, ConstantNetTriBusesComeBeforeThoseOfDrivenNets) {
    DDM_NET* a = net("a");
    port(m, "a", DDM_PORT::INPUT, a);
    // Net order: vcc, x (two drivers), gnd, z (two drivers), then a
    // constant net made last.
    DDM_NET* vcc = nlutil_get_or_create_constant_net(m, true);
    for (const char* name : {"x", "gnd", "z"}) {
        if (std::string(name) == "gnd") {
            port(m, "io_gnd", DDM_PORT::BIDIR, nlutil_get_or_create_constant_net(m, false));
            continue;
        }
        DDM_NET* n = net(name);
        port(m, std::string(name) + "_out", DDM_PORT::OUTPUT, n);
        for (int k = 1; k <= 2; ++k) {
            DDM_INSTANCE* b = prim(m, std::string(name) + std::to_string(k), "BUFFER");
            b->get_inst_port_by_index(1)->connect(a);
            b->get_inst_port_by_index(0)->connect(n);
        }
    }
    port(m, "io_vcc", DDM_PORT::BIDIR, vcc);
    DDM_NET* last = net("tied");
    last->set_is_ground(true);
    port(m, "io_tied", DDM_PORT::BIDIR, last);
    auto c = convert(m);
    ASSERT_NE(c->h, nullptr);
    // Each bus by what drives its first input: a pin, or a buffer.
    std::vector<std::string> buses;
    for (CDB_SGATE_NODE* n : c->h->get_netlist()->live_nodes()) {
        if (n->get_sgate_type() != CDB_SGATE_TRI_BUS_ENUM) continue;
        ASSERT_GE(n->num_iterms(), 1u);
        CDB_SGATE_OTERM* source = n->get_iterm(0)->get_source();
        ASSERT_NE(source, nullptr);
        buses.push_back(source->get_owner()->get_string_name());
    }
    EXPECT_EQ(buses, (std::vector<std::string>{"io_vcc", "io_gnd", "io_tied", "x1", "z1"}));
    for (const char* pin : {"io_vcc", "io_gnd", "io_tied"}) {
        SCOPED_TRACE(pin);
        CDB_SGATE_ITERM* t = static_cast<CDB_SGATE_NODE*>(c->objects.find_node(m->find_port(pin)))->get_iterm(0);
        EXPECT_TRUE(std::string(pin) == "io_vcc" ? t->is_vcc() : t->is_gnd());
    }
}

// Constants reach inputs with the port's inversion applied; an inverted
// gate output flips its loads.
TEST_F(M2GConvert, ConstantsAndInversions) {
    DDM_NET* gnd = nlutil_get_or_create_constant_net(m, false);
    DDM_NET* a = DDM_NET::allocate(m, "a");
    DDM_NET* y = DDM_NET::allocate(m, "y");
    port(m, "a", DDM_PORT::INPUT, a);
    port(m, "y", DDM_PORT::OUTPUT, y);
    DDM_INSTANCE* g = comb(m, "g", CDB_COMB_AND, 3);
    g->get_inst_port_by_index(1)->connect(a);
    g->get_inst_port_by_index(2)->connect(gnd);
    g->get_inst_port_by_index(2)->set_inverted(true);  // inverted input on GND reads 1
    g->get_inst_port_by_index(3)->connect(gnd);
    g->get_inst_port_by_index(0)->connect(y);
    nlutil_set_comb_is_inverted(g, true);
    auto c = convert(m);
    ASSERT_NE(c->h, nullptr);
    CDB_SGATE_NODE* node = c->objects.find_node(g);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->get_iterm(1)->is_vcc());
    EXPECT_TRUE(node->get_iterm(2)->is_gnd());
    EXPECT_TRUE(node->get_oterm(0)->is_inverted());
    expect_round_trip(m);
}

// Many instances of a few cells, each wired its own way (inputs inverted or
// not, a flip-flop's clear, preset and enable on some only, cells of two
// widths interleaved): every input lands on the terminal the converter's
// own look-up names for it, driven by its net's driver, with the inversion
// of its inst port; the round trip gives the model back. Small, and big
// enough for the walks that fetch ahead.
void expect_cells_shared_by_many_instances_map_every_port_alike(DDM_MODULE* m, int count) {
    std::vector<DDM_NET*> nets;
    for (const char* name : {"a", "b", "c", "clk", "rst"}) {
        nets.push_back(DDM_NET::allocate(m, name));
        port(m, name, DDM_PORT::INPUT, nets.back());
    }
    DDM_NET* clk = nets[3];
    DDM_NET* rst = nets[4];
    std::vector<DDM_INSTANCE*> insts;
    for (int k = 0; k < count; ++k) {
        const std::string name = "u" + std::to_string(k);
        DDM_NET* out = DDM_NET::allocate(m, "n" + std::to_string(k));
        auto pick = [&](int j) { return nets[nets.size() - 1 - static_cast<size_t>((k * 7 + j * 3) % 5)]; };
        DDM_INSTANCE* inst = nullptr;
        if (k % 3 == 2) {
            // d, clk, then clear / preset / enable on some registers only.
            inst = prim(m, name, "DFFE");
            inst->get_inst_port_by_index(1)->connect(pick(0));
            inst->get_inst_port_by_index(2)->connect(clk);
            if (k % 4 == 0) inst->get_inst_port_by_index(3)->connect(rst);
            if (k % 4 == 1) inst->get_inst_port_by_index(4)->connect(rst);
            if (k % 5 < 2) inst->get_inst_port_by_index(5)->connect(pick(1));
            if (k % 2) inst->get_inst_port_by_index(k % 4 == 0 ? 3 : 1)->set_inverted(true);
        } else {
            const int width = k % 2 ? 3 : 2;
            inst = comb(m, name, k % 2 ? CDB_COMB_OR : CDB_COMB_AND, width);
            for (int i = 1; i <= width; ++i) {
                inst->get_inst_port_by_index(static_cast<uint32_t>(i))->connect(pick(i));
                if ((k + i) % 3 == 0) inst->get_inst_port_by_index(static_cast<uint32_t>(i))->set_inverted(true);
            }
        }
        inst->get_inst_port_by_index(0)->connect(out);
        nets.push_back(out);
        insts.push_back(inst);
    }
    port(m, "y", DDM_PORT::OUTPUT, nets.back());
    auto c = convert(m);
    ASSERT_NE(c->h, nullptr);
    for (DDM_INSTANCE* inst : insts) {
        for (DDM_INST_PORT* p : inst->iter_inst_ports()) {
            if (!p->is_input() || !p->get_net()) continue;
            SCOPED_TRACE(inst->get_name() + "." + p->get_name());
            CDB_SGATE_ITERM* t = DDM_SGATE::get_iterm(p, c->objects);
            ASSERT_NE(t, nullptr);
            ASSERT_TRUE(t->is_connected());
            DDM_NET* net = p->get_net();
            CDB_SGATE_OTERM* driver = t->get_source();
            ASSERT_NE(driver, nullptr);
            if (net->num_ports()) {
                EXPECT_EQ(driver->get_owner(), c->objects.find_node(net->port_at(0)));
            } else {
                DDM_INST_PORT* from = nullptr;
                for (DDM_INST_PORT* q : net->inst_ports())
                    if (q->is_output()) from = q;
                ASSERT_NE(from, nullptr);
                EXPECT_EQ(driver, DDM_SGATE::get_oterm(from, c->objects));
            }
        }
    }
    expect_round_trip(m);
}

TEST_F(M2GConvert, CellsSharedByManyInstancesMapEveryPortAlike) {
    expect_cells_shared_by_many_instances_map_every_port_alike(m, 24);
}

TEST_F(M2GConvert, CellsSharedByManyInstancesMapEveryPortAlikeInABigModule) {
    expect_cells_shared_by_many_instances_map_every_port_alike(m, 40000);
}

// Big enough that both converters make the netlist's memory ready on other
// threads while they fill it: the round trip is the same.
TEST_F(M2GConvert, CellsSharedByManyInstancesMapEveryPortAlikeWithMemoryMadeAhead) {
    expect_cells_shared_by_many_instances_map_every_port_alike(m, 270000);
}

// Inputs on no net read their cell's default, on every instance that has
// one open and on no other: registers with their clear, preset and enable
// each open or driven in every combination, interleaved with gates (whose
// inputs are all driven) and with registers whose defaulted inputs are all
// driven, so that the instances with an open input are not the cell's
// first ones nor every one. An open clear or preset leaves the register
// neither cleared nor preset (the gate node's are active low: tied high);
// an open enable enables it.
TEST_F(M2GConvert, OpenInputsReadTheirDefaultsOnEveryInstance) {
    DDM_NET* d = net("d");
    DDM_NET* clk = net("clk");
    DDM_NET* rst = net("rst");
    for (auto [name, n] : {std::pair{"d", d}, {"clk", clk}, {"rst", rst}}) port(m, name, DDM_PORT::INPUT, n);
    // DFFE inputs by index: d 1, clk 2, clear 3, preset 4, enable 5.
    constexpr uint32_t k_controls[] = {3, 4, 5};
    std::vector<DDM_INSTANCE*> regs;
    for (int k = 0; k < 40; ++k) {
        const std::string name = std::to_string(k);
        DDM_INSTANCE* g = comb(m, "g" + name, CDB_COMB_AND, 2);
        g->get_inst_port_by_index(1)->connect(d);
        g->get_inst_port_by_index(2)->connect(rst);
        g->get_inst_port_by_index(0)->connect(net("gy" + name));
        DDM_INSTANCE* r = prim(m, "r" + name, "DFFE");
        r->get_inst_port_by_index(1)->connect(d);
        r->get_inst_port_by_index(2)->connect(clk);
        // Which controls are driven: the combinations in turn, the first
        // registers with all of them driven.
        const int driven = k < 8 ? 7 : k % 8;
        for (int j = 0; j < 3; ++j)
            if (driven & (1 << j)) r->get_inst_port_by_index(k_controls[j])->connect(rst);
        r->get_inst_port_by_index(0)->connect(net("q" + name));
        regs.push_back(r);
    }
    auto c = convert(m);
    ASSERT_NE(c->h, nullptr);
    for (DDM_INSTANCE* r : regs) {
        for (uint32_t index : k_controls) {
            DDM_INST_PORT* p = r->get_inst_port_by_index(index);
            SCOPED_TRACE(r->get_name() + "." + p->get_name());
            CDB_SGATE_ITERM* t = DDM_SGATE::get_iterm(p, c->objects);
            ASSERT_NE(t, nullptr);
            if (p->get_net()) {
                EXPECT_NE(t->get_source(), nullptr);
                EXPECT_FALSE(t->is_vcc_or_gnd());
            } else {
                EXPECT_EQ(t->get_source(), nullptr);
                EXPECT_TRUE(t->is_vcc());
                EXPECT_FALSE(t->is_inverted());
            }
        }
    }
    expect_round_trip(m);
}

// Back in the design model every net is named for what drives it: the
// driving instance or input pin, else, where another net has that name
// already, the name and a number; no two nets share a name. An instance is
// named as a pin, so that two drivers ask for one name. Small, and big
// enough for the walks that fetch ahead.
void expect_nets_named_for_their_drivers(DDM_MODULE* m, int count) {
    std::vector<DDM_NET*> nets;
    for (const char* name : {"a", "b", "clk"}) {
        nets.push_back(DDM_NET::allocate(m, name));
        port(m, name, DDM_PORT::INPUT, nets.back());
    }
    DDM_NET* clk = nets.back();
    for (int k = 0; k < count; ++k) {
        const std::string name = k == 1 ? "b" : "u" + std::to_string(k);
        auto pick = [&](int j) { return nets[nets.size() - 1 - static_cast<size_t>((k * 5 + j) % std::min<int>(7, static_cast<int>(nets.size())))]; };
        DDM_INSTANCE* inst = nullptr;
        if (k % 4 == 3) {
            inst = prim(m, name, "DFFE");
            nlutil_get_dff_data(inst)->connect(pick(0));
            nlutil_get_dff_clk(inst)->connect(clk);
        } else {
            inst = comb(m, name, CDB_COMB_AND, 2);
            inst->get_inst_port_by_index(1)->connect(pick(1));
            inst->get_inst_port_by_index(2)->connect(pick(2));
        }
        nets.push_back(DDM_NET::allocate(m, "n" + std::to_string(k)));
        inst->get_inst_port_by_index(0)->connect(nets.back());
    }
    port(m, "y", DDM_PORT::OUTPUT, nets.back());
    // A net comes back where its driver has a load.
    size_t loaded = 0;
    for (DDM_NET* net : m->iter_nets()) {
        size_t loads = 0;
        for (size_t k = 0; k < net->num_ports(); ++k) loads += net->port_at(k)->is_output();
        for (DDM_INST_PORT* p : net->inst_ports()) loads += p->is_input();
        loaded += loads > 0;
    }
    auto c = convert(m);
    ASSERT_NE(c->h, nullptr);
    auto named_for = [](const std::string& name, const std::string& driver) {
        if (name == driver) return true;
        if (name.size() <= driver.size() + 1 || name.compare(0, driver.size() + 1, driver + "_") != 0) return false;
        return std::all_of(name.begin() + static_cast<long>(driver.size()) + 1, name.end(),
                           [](char ch) { return ch >= '0' && ch <= '9'; });
    };
    for (DDM_MODULE* target : {static_cast<DDM_MODULE*>(nullptr), m}) {
        DDM_MODULE* back = m2g_write_ddm_netlist(c->h.get(), target, DMS_DESIGN_HANDLE(m->get_db()));
        ASSERT_NE(back, nullptr);
        std::set<std::string> names;
        size_t numbered = 0, driven = 0;
        for (DDM_NET* net : back->iter_nets()) {
            const std::string name = net->get_name();
            SCOPED_TRACE(name + (target ? " (target module)" : " (new module)"));
            EXPECT_TRUE(names.insert(name).second);
            // The constants the registers' open inputs read have no driver.
            if (net->is_power() || net->is_ground()) continue;
            ++driven;
            std::string driver;
            for (size_t k = 0; k < net->num_ports(); ++k)
                if (net->port_at(k)->is_input()) driver = net->port_at(k)->get_name();
            for (DDM_INST_PORT* p : net->inst_ports())
                if (p->is_output()) {
                    EXPECT_TRUE(driver.empty());
                    driver = p->get_inst()->get_name();
                }
            ASSERT_FALSE(driver.empty());
            EXPECT_TRUE(named_for(name, driver)) << "driven by " << driver;
            numbered += name != driver;
        }
        EXPECT_EQ(driven, loaded);
        // Only the instance named as a pin and that pin ask for one name.
        EXPECT_LE(numbered, 1u);
    }
}

TEST_F(M2GConvert, NetsNamedForTheirDrivers) { expect_nets_named_for_their_drivers(m, 40); }

TEST_F(M2GConvert, NetsNamedForTheirDriversInABigModule) { expect_nets_named_for_their_drivers(m, 40000); }

// Back in the design model a net lists its loads in its driver's fanout
// order, for fanouts of one load to dozens, an input pin's of hundreds, a
// gate loading one net twice, output pins among the loads: in a small
// module and in one big enough for the walks that fetch ahead.
TEST_F(M2GConvert, NetsListTheirLoadsInFanoutOrder) {
    for (int drivers : {40, 800}) {
        SCOPED_TRACE(std::to_string(drivers) + " drivers");
        DDM_DB db("d");
        DDM_MODULE* mod = DDM_MODULE::allocate(&db, "top");
        DDM_NET* a = DDM_NET::allocate(mod, "a");
        port(mod, "a", DDM_PORT::INPUT, a);
        for (int k = 0; k < drivers; ++k) {
            const std::string name = "d" + std::to_string(k);
            DDM_INSTANCE* d = prim(mod, name, "BUFFER");
            d->get_inst_port_by_index(1)->connect(a);
            DDM_NET* out = DDM_NET::allocate(mod, "n" + std::to_string(k));
            d->get_inst_port_by_index(0)->connect(out);
            for (int j = 0; j < 1 + k % 40; ++j) {
                const std::string load = name + "_" + std::to_string(j);
                if (j % 5 == 3) {
                    DDM_INSTANCE* g = comb(mod, load, CDB_COMB_AND, 2);
                    g->get_inst_port_by_index(1)->connect(out);
                    g->get_inst_port_by_index(2)->connect(out);
                } else {
                    prim(mod, load, "BUFFER")->get_inst_port_by_index(1)->connect(out);
                }
                if (k % 7 == 0 && j == k % 3) port(mod, "y" + std::to_string(k), DDM_PORT::OUTPUT, out);
            }
        }
        auto c = convert(mod);
        ASSERT_NE(c->h, nullptr);
        ASSERT_EQ(c->h->get_netlist()->size() >= M2G_FETCH_AHEAD_MIN, drivers > 40);
        DDM_MODULE* back = m2g_write_ddm_netlist(c->h.get(), nullptr, DMS_DESIGN_HANDLE(&db));
        ASSERT_NE(back, nullptr);
        // The gate side's loads (pins aside) by node name, and the net's.
        auto gate_loads = [](const CDB_SGATE_OTERM* out) {
            std::vector<std::string> names;
            for (CDB_SGATE_ITERM* f : out->fanouts())
                if (f->get_owner()->get_sgate_type() != CDB_SGATE_IO_ENUM) names.push_back(f->get_owner()->get_string_name());
            return names;
        };
        auto net_loads = [](const DDM_NET* net) {
            std::vector<std::string> names;
            for (DDM_INST_PORT* p : net->inst_ports())
                if (p->is_input()) names.push_back(p->get_inst()->get_name());
            return names;
        };
        size_t checked = 0;
        for (CDB_SGATE_NODE* n : c->h->get_netlist()->live_nodes()) {
            const std::string name = n->get_string_name();
            const bool pin = n->get_sgate_type() == CDB_SGATE_IO_ENUM;
            if (pin ? name != "a" : name.find('_') != std::string::npos) continue;
            SCOPED_TRACE(name);
            const DDM_NET* net = pin ? back->find_port("a")->get_net()
                                     : back->find_instance(name)->get_inst_port_by_index(0)->get_net();
            ASSERT_NE(net, nullptr);
            EXPECT_EQ(net_loads(net), gate_loads(n->get_oterm(0)));
            ++checked;
        }
        EXPECT_EQ(checked, static_cast<size_t>(drivers) + 1);
    }
}

// A three-state machine with its reset state at index 2: states listed
// reset first, reset position 2, clock and reset recorded on the machine.
TEST_F(M2GConvert, StateMachineResetAtIndexTwo) {
    const m2g_fixture::MACHINE fsm = m2g_fixture::make_machine(m, 2);
    DDM_INSTANCE_BUS* bus = fsm.bus;
    const std::vector<DDM_NET*>& q = fsm.q;
    port(m, "out", DDM_PORT::OUTPUT, q[0]);
    auto c = convert(m);
    ASSERT_NE(c->h, nullptr);
    ASSERT_EQ(c->h->get_machines().size(), 1u);
    const CDB_STATE_MACHINE& sm = *c->h->get_machines()[0];
    ASSERT_EQ(sm.get_states().size(), 3u);
    EXPECT_EQ(sm.get_states()[0], c->objects.find_node((*bus)[2]));
    EXPECT_EQ(sm.get_states()[1], c->objects.find_node((*bus)[0]));
    EXPECT_EQ(sm.get_states()[2], c->objects.find_node((*bus)[1]));
    EXPECT_EQ(sm.get_orig_reset_position_in_seq_encoding(), 2);
    CDB_SGATE_OTERM* clk_pin = c->objects.find_node(m->find_port("clk"))->get_oterm(0);
    CDB_SGATE_OTERM* rst_pin = c->objects.find_node(m->find_port("rst"))->get_oterm(0);
    EXPECT_EQ(sm.get_clk(), clk_pin);
    EXPECT_FALSE(sm.clk_is_inverted());
    EXPECT_EQ(sm.get_reset(), rst_pin);
    expect_round_trip(m);
    // A register whose clock comes from elsewhere breaks the machine.
    DDM_NET* other = DDM_NET::allocate(m, "other");
    port(m, "other", DDM_PORT::INPUT, other);
    nlutil_get_dff_clk(m->find_instance("fsm[1]"))->connect(other);  // the round trip made a new bus
    EXPECT_EQ(internal_error_of([&] { convert(m); }).find("nlutil_same_source(reset_clk_iport,clk_iport)"), 0u);
}

// A register input the gate netlist cannot hold fails the conversion with
// a message; nothing is left of the netlist and the mapper forgets it.
TEST_F(M2GConvert, FailureLeavesNothing) {
    DDM_NET* a = DDM_NET::allocate(m, "a");
    DDM_NET* q = DDM_NET::allocate(m, "q");
    port(m, "a", DDM_PORT::INPUT, a);
    port(m, "q", DDM_PORT::OUTPUT, q);
    DDM_INSTANCE* ok = prim(m, "ok", "BUFFER");
    ok->get_inst_port_by_index(1)->connect(a);
    DDM_INSTANCE* ff = prim(m, "ff", "DFFE");
    nlutil_get_dff_oport(ff)->connect(q);
    nlutil_get_dff_data(ff)->connect(a);
    nlutil_get_dff_sclr(ff)->connect(a);  // a synchronous clear: no gate form
    MSG_REPORT* report = msg_get_default_report();
    const int errors = report->get_msg_count(0);
    auto c = convert(m);
    EXPECT_EQ(c->h, nullptr);
    EXPECT_EQ(report->get_msg_count(0), errors + 2);
    EXPECT_EQ(c->objects.find_node(ok), nullptr);
    EXPECT_EQ(c->objects.find_node(m->find_port("a")), nullptr);
    std::string error;
    auto ns = std::unique_ptr<HDB_NAMESPACE>(HDB_NAMESPACE::create());
    EXPECT_EQ(m2g_build_partition_netlist(m, ns.get(), &error), nullptr);
    EXPECT_NE(error.find("top"), std::string::npos) << error;
}

// A flip-flop input the gate flip-flop has no terminal for fails the
// conversion unless it never acts (open, or on a constant at its inactive
// level); an input with a terminal takes any signal or constant.
TEST(M2GConvertFlipFlop, InputsWithoutTerminalMustNeverAct) {
    MSG_INTERNAL_ERROR::set_throw_for_tests(true);
    enum ON { OPEN, SIGNAL, GND, VCC };
    struct CASE {
        const char* name;
        DDM_INST_PORT* (*input)(const DDM_INSTANCE*);
        ON on;
        bool converts;
    } cases[] = {
        {"sclr open", nlutil_get_dff_sclr, OPEN, true},
        {"sclr on GND", nlutil_get_dff_sclr, GND, true},
        {"sclr on VCC", nlutil_get_dff_sclr, VCC, false},
        {"sld on a signal", nlutil_get_dff_sld, SIGNAL, false},
        {"sld on GND", nlutil_get_dff_sld, GND, true},
        {"ena on GND", nlutil_get_dff_ena, GND, true},
        {"clr on VCC", nlutil_get_dff_clr, VCC, true},
        {"pre on a signal", nlutil_get_dff_pre, SIGNAL, true},
    };
    for (const CASE& k : cases) {
        SCOPED_TRACE(k.name);
        DDM_DB d("d");
        DDM_MODULE* top = DDM_MODULE::allocate(&d, "top");
        d.set_top_module(top);
        DDM_NET* a = DDM_NET::allocate(top, "a");
        DDM_NET* clk = DDM_NET::allocate(top, "clk");
        DDM_NET* q = DDM_NET::allocate(top, "q");
        port(top, "a", DDM_PORT::INPUT, a);
        port(top, "clk", DDM_PORT::INPUT, clk);
        port(top, "q", DDM_PORT::OUTPUT, q);
        DDM_INSTANCE* ff = prim(top, "ff", "DFFE");
        nlutil_get_dff_oport(ff)->connect(q);
        nlutil_get_dff_data(ff)->connect(a);
        nlutil_get_dff_clk(ff)->connect(clk);
        if (k.on == SIGNAL) k.input(ff)->connect(a);
        if (k.on == GND || k.on == VCC) k.input(ff)->connect(nlutil_get_or_create_constant_net(top, k.on == VCC));
        MSG_REPORT* report = msg_get_default_report();
        const int errors = report->get_msg_count(0);
        auto c = convert(top);
        EXPECT_EQ(c->h != nullptr, k.converts);
        EXPECT_EQ(report->get_msg_count(0), errors + (k.converts ? 0 : 2));
        if (c->h) {
            EXPECT_EQ(c->objects.find_node(ff)->get_sgate_type(), CDB_SGATE_DFF_ENUM);
        }
    }
}

// An error posted before the conversion does not fail it.
TEST_F(M2GConvert, EarlierErrorsAreNotTheConversions) {
    MSG_E* e = new MSG_E();
    msg_post(e);
    DDM_NET* a = DDM_NET::allocate(m, "a");
    port(m, "a", DDM_PORT::INPUT, a);
    port(m, "y", DDM_PORT::OUTPUT, a);
    auto c = convert(m);
    EXPECT_NE(c->h, nullptr);
}

}  // namespace
