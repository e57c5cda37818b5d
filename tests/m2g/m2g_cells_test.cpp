// The converter's cells beyond plain gates: synchronous RAMs with their
// settings and memory-initialisation files, the power-up of input pins and
// registers, the LGCELL assignment flags, the encoded registers of a state
// machine written back into the design model as OR gates, and the
// terminals of a dynamic atom.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "acf/acf.h"
#include "atomdef/atomdef.h"
#include "cfg/cfg.h"
#include "gtn/gtn.h"
#include "gtn/gtn_fsm.h"
#include "gtn/gtn_ram.h"
#include "hdb/hdb.h"
#include "internal_error_of.h"
#include "m2g_fixture.h"
#include "msg/msg.h"
#include "synth_nlutil.h"
#include "wys/wys.h"

namespace {

namespace fs = std::filesystem;
using m2g_fixture::canonical_dump;
using m2g_fixture::convert;
using m2g_fixture::port;
using m2g_fixture::prim;

DDM_INST_PORT* iport(DDM_INSTANCE* i, const std::string& name) {
    DDM_INST_PORT* p = i->find_inst_port(name);
    EXPECT_NE(p, nullptr) << name;
    return p;
}

class M2GCells : public m2g_fixture::MODEL_TEST {};

// Settings of a dual-port RAM with byte enables: read and write widths
// differ on port A; port B is narrower.
DDM_PARAM_VALUES ram_settings() {
    DDM_PARAM_VALUES p;
    const std::pair<const char*, int> values[] = {
        {"width_rd_addr", 3}, {"width_wr_addr", 4}, {"width_rd_data", 4}, {"width_wr_data", 2},
        {"width_rd_addr_b", 3}, {"width_wr_addr_b", 3}, {"width_rd_data_b", 2}, {"width_wr_data_b", 2},
        {"width_en_mask_a", 2}, {"width_en_mask_b", 0}, {"is_dual", 1}, {"block_type", 3}, {"max_depth", 512},
        {"no_rw_check", 1}, {"force_zero", 0}, {"depth_read", 8}, {"depth_write", 16}, {"depth_read_b", 8},
        {"depth_write_b", 8}, {"rd_a_during_wr_a", -1}, {"rd_b_during_wr_b", 2}, {"rd_a_during_wr_b", 1},
        {"rd_b_during_wr_a", 0}};
    for (auto& [name, v] : values) p.set(name, v);
    return p;
}

// A RAM becomes a gate RAM with every setting of its cell, its terminals
// wired by the cell's port names; the round trip gives the same cell and
// connectivity. Initial contents given as text become generated files,
// one per RAM and process counter value; a named file is kept as it is;
// contents given as bits stay bits on the node and come back.
TEST_F(M2GCells, SynchronousRamSettingsFilesAndRoundTrip) {
    const fs::path dir = fs::temp_directory_path() / ("m2g_ram_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path cwd = fs::current_path();
    fs::current_path(dir);

    DDM_NET* clk = net("clk");
    port(m, "clk", DDM_PORT::INPUT, clk);
    std::vector<DDM_INSTANCE*> rams;
    for (const char* name : {"named", "text1", "text2", "none"}) {
        DDM_PARAM_VALUES p = ram_settings();
        if (std::string(name) == "named") p.set("mif", std::string("given.mif"));
        if (std::string(name) == "none") p.set("init", std::string("10x1"));
        rams.push_back(prim(m, name, "SYNC_RAM", p));
    }
    gtn_ram_set_mif_info(rams[1], "DEPTH = 8;\n");
    gtn_ram_set_mif_info(rams[2], "DEPTH = 16;\n");
    // Port A of the first RAM wired to pins; the rest of its inputs open.
    DDM_INSTANCE* r = rams[0];
    for (int i = 0; i < 4; ++i) {
        DDM_NET* d = net("d" + std::to_string(i));
        port(m, "d" + std::to_string(i), DDM_PORT::INPUT, d);
        iport(r, "datain[" + std::to_string(i) + "]")->connect(d);
        DDM_NET* q = net("q" + std::to_string(i));
        port(m, "q" + std::to_string(i), DDM_PORT::OUTPUT, q);
        iport(r, "dataout[" + std::to_string(i) + "]")->connect(q);
    }
    iport(r, "clk")->connect(clk);
    iport(r, "we")->connect(nlutil_get_or_create_constant_net(m, true));
    DDM_NET* qb = net("qb");
    port(m, "qb", DDM_PORT::OUTPUT, qb);
    iport(r, "portbdataout[1]")->connect(qb);

    auto c = convert(m);
    fs::current_path(cwd);
    ASSERT_NE(c->h, nullptr);
    auto* node = static_cast<CDB_SGATE_SYNCHRONOUS_RAM*>(c->objects.find_node(r));
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->get_sgate_type(), CDB_SGATE_SYNCHRONOUS_RAM_ENUM);
    ASSERT_NE(node->get_settings(), nullptr);
    const CDB_SGATE_RAM_SETTINGS& s = *node->get_settings();
    EXPECT_EQ(std::vector<int>({s.rd_addr_a, s.wr_addr_a, s.rd_data_a, s.wr_data_a, s.rd_addr_b, s.wr_addr_b,
                                s.rd_data_b, s.wr_data_b, s.byte_ena_a, s.byte_ena_b}),
              std::vector<int>({3, 4, 4, 2, 3, 3, 2, 2, 2, 0}));
    EXPECT_TRUE(s.true_dual_port);
    EXPECT_EQ(s.block_type, 3);
    EXPECT_EQ(s.max_depth, 512);
    EXPECT_TRUE(s.no_rw_check);
    EXPECT_FALSE(s.force_to_zero);
    EXPECT_EQ(std::vector<int>({s.depth_read_a, s.depth_write_a, s.depth_read_b, s.depth_write_b}),
              std::vector<int>({8, 16, 8, 8}));
    EXPECT_EQ(std::vector<int>({s.rd_a_during_wr_a, s.rd_b_during_wr_b, s.rd_a_during_wr_b, s.rd_b_during_wr_a}),
              std::vector<int>({-1, 2, 1, 0}));
    // Terminals: data bit 2 from its pin, the clock, a constant write enable.
    CDB_SGATE_NODE* d2 = c->objects.find_node(m->find_port("d2"));
    EXPECT_EQ(node->get_iterm_by_type(CDB_RAM_PORT_A, CDB_SGATE_RAM_BASE::ROLE_DATA_IN, 2)->get_source(),
              d2->get_oterm(0));
    EXPECT_TRUE(node->get_iterm_by_type(CDB_RAM_PORT_A, CDB_SGATE_RAM_BASE::ROLE_WE, 0)->is_vcc());
    EXPECT_TRUE(node->get_oterm_by_type(CDB_RAM_PORT_B, 1)->has_fanout());

    // Files: the named one kept; two generated with consecutive counters.
    EXPECT_EQ(node->get_mif_file(), "given.mif");
    auto mif_of = [&](DDM_INSTANCE* i) {
        return static_cast<CDB_SGATE_RAM_BASE*>(c->objects.find_node(i))->get_mif_file();
    };
    const std::string f1 = mif_of(rams[1]), f2 = mif_of(rams[2]);
    ASSERT_EQ(f1.rfind("top_", 0), 0u) << f1;
    ASSERT_EQ(f2.rfind("top_", 0), 0u) << f2;
    const int n1 = std::stoi(f1.substr(4)), n2 = std::stoi(f2.substr(4));
    EXPECT_EQ(n2, n1 + 1);
    std::stringstream text;
    text << std::ifstream(dir / f2).rdbuf();
    EXPECT_EQ(text.str(), "DEPTH = 16;\n");
    EXPECT_EQ(mif_of(rams[3]), "");
    EXPECT_EQ(static_cast<CDB_SGATE_RAM_BASE*>(c->objects.find_node(rams[3]))->get_init(), "10x1");

    // Back into the model: the same cell, file name and connectivity.
    const std::string before = canonical_dump(m);
    DDM_MODULE* fresh = m2g_write_ddm_netlist(c->h.get(), nullptr, DMS_DESIGN_HANDLE(&db));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(canonical_dump(fresh), before);
    EXPECT_EQ(gtn_ram_get_mif_filename(fresh->find_instance("named")), "given.mif");
    EXPECT_EQ(gtn_ram_get_mif_filename(fresh->find_instance("none")), "");
    EXPECT_EQ(gtn_ram_get_init(fresh->find_instance("none")), "10x1");
    EXPECT_EQ(gtn_ram_get_mif_filename(fresh->find_instance("text2")), f2);
    fs::remove_all(dir);
}

// A file that cannot be written fails the conversion with a message
// naming the RAM, instead of a RAM that lost its contents.
TEST_F(M2GCells, UnwritableMemoryFileFailsTheConversion) {
    const fs::path cwd = fs::current_path();
    const fs::path dir = fs::temp_directory_path() / ("m2g_ro_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Folders where the files would go, whatever the process's counter is.
    for (int k = 0; k < 100; ++k) fs::create_directories(dir / ("top_" + std::to_string(k) + ".mif"));
    fs::current_path(dir);
    DDM_INSTANCE* r = prim(m, "ram", "SYNC_RAM", ram_settings());
    gtn_ram_set_mif_info(r, "DEPTH = 8;\n");
    MSG_REPORT* report = msg_get_default_report();
    const int errors = report->get_msg_count(0);
    auto c = convert(m);
    fs::current_path(cwd);
    fs::remove_all(dir);
    EXPECT_EQ(c->h, nullptr);
    EXPECT_EQ(report->get_msg_count(0), errors + 2);
    EXPECT_EQ(c->objects.find_node(r), nullptr);
}

// Initial values: an input port's becomes its pin's power-up, an output
// port's none; a register's (low as well as high) becomes a given power-up
// and comes back as the same initial value.
TEST_F(M2GCells, PowerUpOfPinsAndRegisters) {
    struct CASE {
        const char* port;
        DDM_PORT::DIR_TYPE dir;
        int initial;  // -1 none
        CDB_SGATE_IO::PIN_POWER_UP expect;
    };
    const CASE cases[] = {
        {"in_hi", DDM_PORT::INPUT, 1, CDB_SGATE_IO::PIN_POWER_UP_HIGH},
        {"in_lo", DDM_PORT::INPUT, 0, CDB_SGATE_IO::PIN_POWER_UP_LOW},
        {"in_none", DDM_PORT::INPUT, -1, CDB_SGATE_IO::PIN_POWER_UP_NONE},
        {"out_hi", DDM_PORT::OUTPUT, 1, CDB_SGATE_IO::PIN_POWER_UP_NONE},
    };
    DDM_NET* clk = net("clk");
    port(m, "clk", DDM_PORT::INPUT, clk);
    for (const CASE& k : cases) {
        DDM_PORT* p = port(m, k.port, k.dir, net(k.port));
        if (k.initial >= 0) gtn_set_initial_value(p, k.initial == 1);
    }
    const int inits[] = {1, 0, -1};
    std::vector<DDM_INSTANCE*> ffs;
    for (int k = 0; k < 3; ++k) {
        DDM_INSTANCE* ff = prim(m, "r" + std::to_string(k), "DFFE");
        nlutil_get_dff_clk(ff)->connect(clk);
        nlutil_get_dff_data(ff)->connect(m->find_port("in_none")->get_net());
        DDM_NET* q = net("q" + std::to_string(k));
        nlutil_get_dff_oport(ff)->connect(q);
        port(m, "q" + std::to_string(k), DDM_PORT::OUTPUT, q);
        if (inits[k] >= 0) gtn_set_initial_value(ff, inits[k] == 1);
        ffs.push_back(ff);
    }
    auto c = convert(m);
    ASSERT_NE(c->h, nullptr);
    for (const CASE& k : cases) {
        auto* pin = static_cast<CDB_SGATE_IO*>(c->objects.find_node(m->find_port(k.port)));
        EXPECT_EQ(pin->get_power_up(), k.expect) << k.port;
    }
    for (int k = 0; k < 3; ++k) {
        auto* ff = static_cast<CDB_SGATE_DFF*>(c->objects.find_node(ffs[k]));
        EXPECT_EQ(ff->is_power_up_given(), inits[k] >= 0) << k;
        EXPECT_EQ(ff->is_power_up_high(), inits[k] == 1) << k;
    }
    DDM_MODULE* fresh = m2g_write_ddm_netlist(c->h.get(), nullptr, DMS_DESIGN_HANDLE(&db));
    for (int k = 0; k < 3; ++k) {
        bool v = false;
        DDM_INSTANCE* back = fresh->find_instance("r" + std::to_string(k));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(gtn_has_initial_value(back, &v), inits[k] >= 0) << k;
        EXPECT_EQ(v, inits[k] == 1) << k;
    }
    EXPECT_EQ(canonical_dump(fresh), canonical_dump(m));
}

// An LGCELL buffer gets its LGCELL flags when a debug-preservation
// assignment made by the system applies to it; a user's assignment, or
// none, leaves the node as it is; other buffers never get them.
TEST_F(M2GCells, LgcellFlagsFromDebugPreservation) {
    struct CASE {
        bool assignment;
        bool system_made;
        bool flagged;
    };
    const CASE cases[] = {{true, true, true}, {true, false, false}, {false, false, false}};
    for (const CASE& k : cases) {
        DDM_DB d("d");
        DDM_MODULE* top = DDM_MODULE::allocate(&d, "top");
        DDM_NET* a = DDM_NET::allocate(top, "a");
        DDM_NET* y = DDM_NET::allocate(top, "y");
        DDM_NET* z = DDM_NET::allocate(top, "z");
        port(top, "a", DDM_PORT::INPUT, a);
        port(top, "y", DDM_PORT::OUTPUT, y);
        port(top, "z", DDM_PORT::OUTPUT, z);
        DDM_PARAM_VALUES lg;
        lg.set("sgate_subtype", static_cast<unsigned>(CDB_BUFFER_LGCELL));
        DDM_INSTANCE* cell = prim(top, "keep", "BUFFER", lg);
        cell->get_inst_port_by_index(1)->connect(a);
        cell->get_inst_port_by_index(0)->connect(y);
        DDM_INSTANCE* soft = prim(top, "soft", "BUFFER");
        soft->get_inst_port_by_index(1)->connect(a);
        soft->get_inst_port_by_index(0)->connect(z);
        m2g_fixture::CONVERTED c;
        m2g_make_instance_names(top, c.ns.get(), c.names);
        if (k.assignment) {
            const std::string path = c.names.find_iname(cell)->get_short_hpath();
            HDB_ASSIGNMENT* asgn =
                hdb_set_assignment(c.ns.get(), ACF_VARIABLE_TYPE_PRESERVE_FOR_DEBUG_TAG, "on", path);
            ASSERT_NE(asgn, nullptr);
            asgn->set_flag(HDB_ASSIGNMENT::FLAG_SYSTEM_MADE, k.system_made);
        }
        c.h.reset(m2g_write_sgate_netlist(top, c.ns.get(), c.ns.get(), c.names, c.objects));
        ASSERT_NE(c.h, nullptr);
        const uint8_t flags = c.objects.find_node(cell)->get_flag_byte() & CDB_NODE_BYTE_LGCELL;
        EXPECT_EQ(flags, k.flagged ? CDB_NODE_BYTE_LGCELL : 0) << k.assignment << k.system_made;
        EXPECT_EQ(c.objects.find_node(soft)->get_flag_byte() & CDB_NODE_BYTE_LGCELL, 0);
    }
}

// A soft or direct buffer on a constant hands the constant on to its loads,
// with the buffer input's inversion; a buffer the user made, an LGCELL
// buffer and a plain wire keep their loads driven. An I/O buffer whose data
// and output enable are constant, the enable high, hands on its data; with
// the enable low its loads stay driven. Buffers come before and after the
// gates they feed, and among many other instances.
TEST_F(M2GCells, ConstantsThroughBuffers) {
    struct CASE {
        const char* cell;
        CDB_BUFFER_TYPE type;  // for BUFFER
        bool from_user;
        bool value;      // the constant on the data input
        bool inverted;   // the data input's inversion
        bool oe;         // the enable (IO_BUF)
        int expect;      // the load's constant, -1 when it stays driven
    };
    const CASE cases[] = {
        {"BUFFER", CDB_BUFFER_SOFT, false, true, false, true, 1},
        {"BUFFER", CDB_BUFFER_SOFT, false, false, true, true, 1},
        {"BUFFER", CDB_BUFFER_DIRECT, false, false, false, true, 0},
        {"BUFFER", CDB_BUFFER_SOFT, true, true, false, true, -1},
        {"BUFFER", CDB_BUFFER_LGCELL, false, true, false, true, -1},
        {"IO_BUF", CDB_BUFFER_SOFT, false, true, false, true, 1},
        {"IO_BUF", CDB_BUFFER_SOFT, false, false, true, true, 1},
        {"IO_BUF", CDB_BUFFER_SOFT, false, true, false, false, -1},
    };
    DDM_NET* vcc = nlutil_get_or_create_constant_net(m, true);
    DDM_NET* gnd = nlutil_get_or_create_constant_net(m, false);
    DDM_NET* a = DDM_NET::allocate(m, "a");
    port(m, "a", DDM_PORT::INPUT, a);
    DDM_PARAM_VALUES and2;
    and2.set("sgate_subtype", static_cast<unsigned>(CDB_COMB_AND));
    and2.set("num_inputs", 2);
    std::vector<DDM_INSTANCE*> loads;
    for (size_t k = 0; k < std::size(cases); ++k) {
        const CASE& c = cases[k];
        const std::string n = std::to_string(k);
        DDM_NET* mid = DDM_NET::allocate(m, "mid" + n);
        DDM_NET* y = DDM_NET::allocate(m, "y" + n);
        port(m, "y" + n, DDM_PORT::OUTPUT, y);
        // Odd cases make the gate first, so that its buffer comes after it.
        DDM_INSTANCE* g = nullptr;
        if (k % 2) g = prim(m, "g" + n, "COMB", and2);
        for (int j = 0; j < 3; ++j) {
            DDM_INSTANCE* other = prim(m, "x" + n + "_" + std::to_string(j), "COMB", and2);
            other->get_inst_port_by_index(1)->connect(a);
            other->get_inst_port_by_index(2)->connect(a);
        }
        DDM_PARAM_VALUES bp;
        if (std::string(c.cell) == "BUFFER") bp.set("sgate_subtype", static_cast<unsigned>(c.type));
        DDM_INSTANCE* b = prim(m, "b" + n, c.cell, bp);
        b->get_inst_port_by_index(1)->connect(c.value ? vcc : gnd);
        b->get_inst_port_by_index(1)->set_inverted(c.inverted);
        if (std::string(c.cell) == "IO_BUF") b->get_inst_port_by_index(2)->connect(c.oe ? vcc : gnd);
        if (c.from_user) gtn_set_is_from_user(b, true);
        b->get_inst_port_by_index(0)->connect(mid);
        if (!g) g = prim(m, "g" + n, "COMB", and2);
        g->get_inst_port_by_index(1)->connect(mid);
        g->get_inst_port_by_index(2)->connect(a);
        g->get_inst_port_by_index(0)->connect(y);
        loads.push_back(g);
    }
    auto c = convert(m);
    ASSERT_NE(c->h, nullptr);
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(k);
        CDB_SGATE_ITERM* t = DDM_SGATE::get_iterm(loads[k]->get_inst_port_by_index(1), c->objects);
        ASSERT_NE(t, nullptr);
        if (cases[k].expect < 0) {
            EXPECT_FALSE(t->is_vcc_or_gnd());
            EXPECT_NE(t->get_source(), nullptr);
        } else {
            EXPECT_EQ(t->is_vcc(), cases[k].expect == 1);
            EXPECT_EQ(t->is_gnd(), cases[k].expect == 0);
        }
    }
}

// Written into a new module, two nodes that carry one instance name are an
// internal error, not a second instance of that name; two outputs whose
// names share their last unit (under different parents) get nets of
// different names.
TEST_F(M2GCells, NamesComingTwiceIntoANewModule) {
    DDM_NET* a = net("a");
    port(m, "a", DDM_PORT::INPUT, a);
    std::vector<DDM_INSTANCE*> bufs;
    for (const char* name : {"p", "q"}) {
        DDM_NET* y = net(std::string("y_") + name);
        port(m, std::string("y_") + name, DDM_PORT::OUTPUT, y);
        DDM_INSTANCE* b = prim(m, name, "BUFFER");
        b->get_inst_port_by_index(1)->connect(a);
        b->get_inst_port_by_index(0)->connect(y);
        bufs.push_back(b);
    }
    auto c = convert(m);
    ASSERT_NE(c->h, nullptr);
    CDB_SGATE_NODE* p = c->objects.find_node(bufs[0]);
    CDB_SGATE_NODE* q = c->objects.find_node(bufs[1]);
    // Outputs named u1|o and u2|o: the nets "o" and "o_0".
    HDB_NAMESPACE* ns = c->ns.get();
    HDB_INSTANCE_NAME* root = ns->get_root();
    p->set_instance_name(ns->create_instance_name(ns->create_instance_name(root, "u1"), "o"));
    q->set_instance_name(ns->create_instance_name(ns->create_instance_name(root, "u2"), "o"));
    DDM_MODULE* fresh = m2g_write_ddm_netlist(c->h.get(), nullptr, DMS_DESIGN_HANDLE(&db));
    ASSERT_NE(fresh, nullptr);
    std::vector<std::string> driven;
    for (const char* inst : {"u1|o", "u2|o"}) {
        DDM_INSTANCE* i = fresh->find_instance(inst);
        ASSERT_NE(i, nullptr) << inst;
        DDM_NET* n = i->get_inst_port_by_index(0)->get_net();
        ASSERT_NE(n, nullptr) << inst;
        driven.push_back(n->get_name());
    }
    std::sort(driven.begin(), driven.end());
    EXPECT_EQ(driven, std::vector<std::string>({"o", "o_0"}));
    // One name on both nodes.
    q->set_instance_name(p->get_instance_name());
    EXPECT_EQ(internal_error_of([&] { m2g_write_ddm_netlist(c->h.get(), nullptr, DMS_DESIGN_HANDLE(&db)); })
                  .find("m_existing_instances.erase(instance) == 1"),
              0u);
}

// Every kind of node name gives the instance and the net it drives their
// names, into a new module and into the module itself: a leaf right below
// the root is both, a deeper name's path names the instance and its leaf
// the net, a temporary name gets the node's position on the instance, and
// an escaped name loses its escape on the instance only where escaped
// names are not used.
TEST_F(M2GCells, InstanceAndNetNamesForEveryKindOfNodeName) {
    struct CASE {
        const char* what;
        std::vector<std::string> path;  // below the root
        bool temporary;
        bool escape_names;
        std::string instance;  // "#" stands for the node's position
        std::string net;
    };
    const CASE cases[] = {
        {"own leaf", {"x"}, false, true, "x", "x"},
        {"path", {"u1", "o"}, false, true, "u1|o", "o"},
        {"temporary", {"t"}, true, true, "t__#", "t"},
        {"temporary path", {"u2", "t"}, true, true, "u2|t__#", "t"},
        {"escaped, kept", {"\\e"}, false, true, "\\e", "\\e"},
        {"escaped, dropped", {"\\e"}, false, false, "e", "\\e"},
    };
    for (const CASE& c : cases) {
        for (bool into_target : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (into_target ? " (into the module)" : " (new module)"));
            cfg_reset();
            cfg_reset_cached_switches();
            cfg_set_value("dni_use_escape_names", c.escape_names ? "on" : "off");
            DDM_DB d("names");
            DDM_MODULE* top = DDM_MODULE::allocate(&d, "top");
            gtn_set_entity_name(top, "top");
            d.set_top_module(top);
            DDM_NET* a = DDM_NET::allocate(top, "a");
            port(top, "a", DDM_PORT::INPUT, a);
            // Enough buffers in a chain for the walks that look ahead.
            DDM_INSTANCE* named = nullptr;
            DDM_NET* in = a;
            for (int k = 0; k < 40; ++k) {
                DDM_INSTANCE* b = prim(top, "b" + std::to_string(k), "BUFFER");
                b->get_inst_port_by_index(1)->connect(in);
                in = DDM_NET::allocate(top, "n" + std::to_string(k));
                b->get_inst_port_by_index(0)->connect(in);
                if (k == 20) named = b;
            }
            port(top, "y", DDM_PORT::OUTPUT, in);
            auto conv = convert(top);
            ASSERT_NE(conv->h, nullptr);
            CDB_SGATE_NODE* node = conv->objects.find_node(named);
            ASSERT_NE(node, nullptr);
            HDB_NAMESPACE* ns = conv->ns.get();
            HDB_INSTANCE_NAME* iname = ns->get_root();
            for (const std::string& unit : c.path) iname = ns->create_instance_name(iname, unit);
            if (c.temporary) iname->set_flag(HDB_INSTANCE_NAME_FLAG_TEMPORARY);
            node->set_instance_name(iname);
            std::string instance = c.instance;
            if (size_t hash = instance.find('#'); hash != std::string::npos)
                instance.replace(hash, 1, std::to_string(node->get_position()));
            DDM_MODULE* back = m2g_write_ddm_netlist(conv->h.get(), into_target ? top : nullptr, DMS_DESIGN_HANDLE(&d));
            ASSERT_NE(back, nullptr);
            DDM_INSTANCE* inst = back->find_instance(instance);
            ASSERT_NE(inst, nullptr) << instance;
            DDM_NET* out = inst->get_inst_port_by_index(0)->get_net();
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(out->get_name(), c.net);
            // The neighbours keep their own names, for instance and net.
            for (const char* other : {"b19", "b21"}) {
                DDM_INSTANCE* o = back->find_instance(other);
                ASSERT_NE(o, nullptr) << other;
                ASSERT_NE(o->get_inst_port_by_index(0)->get_net(), nullptr) << other;
                EXPECT_EQ(o->get_inst_port_by_index(0)->get_net()->get_name(), other);
            }
        }
    }
}

// A machine of three states with two encoded registers: written back into
// the model, each register becomes an OR of the states whose code has a 1
// for it (a constant 0 when none has), driving what the register drove,
// in the register's place in its bus.
TEST_F(M2GCells, EncodedStateRegistersBecomeOrGates) {
    const m2g_fixture::MACHINE fsm = m2g_fixture::make_machine(m, 0);
    DDM_NET* clk = fsm.clk;
    const std::vector<DDM_NET*>& q = fsm.q;
    // The encoded registers, in a bus of their own.
    DDM_INSTANCE_BUS* enc = DDM_INSTANCE_BUS::allocate(m, "enc", 1, 0);
    const char* codes_out[] = {"e0", "e1", "e2"};
    std::vector<DDM_INSTANCE*> regs;
    for (int i = 0; i < 3; ++i) {
        DDM_INSTANCE* r = prim(m, i < 2 ? "enc[" + std::to_string(i) + "]" : std::string("zero"), "DFFE");
        if (i < 2) enc->set_instance(i, r);
        nlutil_get_dff_clk(r)->connect(clk);
        nlutil_get_dff_data(r)->connect(q[0]);
        DDM_NET* o = net(codes_out[i]);
        nlutil_get_dff_oport(r)->connect(o);
        port(m, codes_out[i], DDM_PORT::OUTPUT, o);
        regs.push_back(r);
    }
    auto c = convert(m);
    ASSERT_NE(c->h, nullptr);
    CDB_STATE_MACHINE& sm = *c->h->get_machines()[0];
    // States in machine order (reset first): codes per register.
    const std::vector<std::vector<int>> codes = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    for (size_t k = 0; k < 3; ++k) sm.get_states()[k]->set_user_code(codes[k]);
    for (DDM_INSTANCE* r : regs) sm.registers().push_back(c->objects.find_node(r));
    // The first two registers are named as members of a group "enc".
    HDB_INSTANCE_NAME* group = c->ns->create_group_instance_name(c->ns->get_root(), "enc", HDB_RANGE(1, 0));
    for (int i = 0; i < 2; ++i) c->objects.find_node(regs[i])->set_instance_name(group->get_member(i));

    DDM_MODULE* fresh = m2g_write_ddm_netlist(c->h.get(), nullptr, DMS_DESIGN_HANDLE(&db));
    ASSERT_NE(fresh, nullptr);
    DDM_LIBRARY_MANAGER* lib = dms_get_lib_manager();
    // What each OR reads: the state instances' names, or the constant.
    auto or_inputs = [&](const std::string& name) {
        std::vector<std::string> out;
        DDM_INSTANCE* g = fresh->find_instance(name);
        if (!g) return std::vector<std::string>{"(none)"};
        EXPECT_EQ(lib->get_basic_type(g->get_module()), "COMB") << name;
        EXPECT_EQ(nlutil_get_comb_type(g->get_module()), CDB_COMB_OR) << name;
        for (DDM_INST_PORT* p : g->iter_inst_ports()) {
            if (!p->is_input()) continue;
            DDM_NET* n = p->get_net();
            if (!n) out.push_back("(open)");
            else if (n->is_ground()) out.push_back("0");
            else
                for (DDM_INST_PORT* d : n->inst_ports())
                    if (d->is_output()) out.push_back(d->get_inst()->get_name());
        }
        return out;
    };
    EXPECT_EQ(or_inputs("enc[0]"), std::vector<std::string>({"fsm[1]", "fsm[2]"}));
    EXPECT_EQ(or_inputs("enc[1]"), std::vector<std::string>({"fsm[2]"}));
    EXPECT_EQ(or_inputs("zero"), std::vector<std::string>({"0"}));
    // The OR drives the register's net, and holds its place in the bus.
    DDM_INSTANCE* g1 = fresh->find_instance("enc[1]");
    ASSERT_NE(g1, nullptr);
    DDM_NET* out = g1->get_inst_port_by_index(0)->get_net();
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->iter_ports().size(), 1u);
    EXPECT_EQ(out->iter_ports()[0]->get_name(), "e1");
    ASSERT_NE(g1->get_bus(), nullptr);
    EXPECT_EQ((*g1->get_bus())[1], g1);
    // A state whose code is shorter than the register list is broken.
    sm.get_states()[1]->set_user_code({1});
    EXPECT_EQ(internal_error_of([&] { m2g_write_ddm_netlist(c->h.get(), nullptr, DMS_DESIGN_HANDLE(&db)); })
                  .find("state->get_user_code().size() >= registers.size()"),
              0u);
}

// An unordered input bus [7:0] of a dynamic atom: the unconnected members
// at its right end get no terminal, one between connected members does;
// an ordered input and the output get theirs; a port the definitions do
// not know is an internal error.
TEST(M2GDynamicAtom, UnorderedBusMembersAndUnknownPorts) {
    MSG_INTERNAL_ERROR::set_throw_for_tests(true);
    WYS_PRIMITIVE prim;
    prim.name = "m2g_dyn";
    prim.wysiwyg_type = 4000;
    prim.pure_dynamic = true;
    WYS_INFO::register_primitive(prim);
    CDB_ATOM_DEFINITION_PORTS defs;
    defs.inputs.push_back({"datain", "DATAIN", 40, 8, 0, false, true});
    defs.inputs.push_back({"clk", "CLK", 7, 1, 0, true, false});
    defs.outputs.push_back({"dataout", "DATAOUT", 3, 1, 0, false, false});
    CDB_ATOM_DEFINITIONS::define_atom_ports("M2G_DYN", defs);

    for (bool unknown_port : {false, true}) {
        DDM_DB atoms("atoms", DDM_DB::LIBRARY);
        DDM_MODULE* cell = DDM_MODULE::allocate(&atoms, "m2g_dyn", 0, DDM_MODULE::ATOM);
        cell->set_sgate_type(CDB_SGATE_WYSIWYG_ENUM);
        DDM_PORT_BUS* bus = DDM_PORT_BUS::allocate(cell, "datain", 7, 0);
        for (int i = 0; i < 8; ++i)
            bus->set_port(i, DDM_PORT::allocate(cell, "datain[" + std::to_string(i) + "]", cell->get_num_ports(),
                                                nullptr, DDM_PORT::INPUT));
        DDM_PORT::allocate(cell, "clk", cell->get_num_ports(), nullptr, DDM_PORT::INPUT);
        DDM_PORT::allocate(cell, unknown_port ? "strange" : "dataout", cell->get_num_ports(), nullptr,
                           DDM_PORT::OUTPUT);

        DDM_DB db("design");
        DDM_MODULE* top = DDM_MODULE::allocate(&db, "top");
        db.set_top_module(top);
        DDM_INSTANCE* u = DDM_INSTANCE::allocate(top, cell, "u");
        DDM_NET* a = DDM_NET::allocate(top, "a");
        DDM_PORT::allocate(top, "a", 0, a, DDM_PORT::INPUT);
        for (int i : {2, 3, 5, 6, 7}) u->get_inst_port_for_port((*bus)[i])->connect(a);
        DDM_NET* y = DDM_NET::allocate(top, "y");
        DDM_PORT::allocate(top, "y", 1, y, DDM_PORT::OUTPUT);
        u->get_inst_port_by_index(9)->connect(y);

        if (unknown_port) {
            EXPECT_EQ(internal_error_of([&] { m2g_fixture::convert(top); }).find("aiport || aoport"), 0u);
            continue;
        }
        auto c = m2g_fixture::convert(top);
        ASSERT_NE(c->h, nullptr);
        CDB_SGATE_NODE* node = c->objects.find_node(u);
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(node->get_sgate_type(), CDB_SGATE_DYNAMIC_ATOM_ENUM);
        std::string with_terms;
        for (int i = 0; i < 8; ++i)
            if (c->objects.find_iterm(u->get_inst_port_for_port((*bus)[i]))) with_terms += std::to_string(i);
        EXPECT_EQ(with_terms, "234567");
        // The clock is ordered and on no net: no terminal; the output has one, driving the pin.
        EXPECT_EQ(c->objects.find_iterm(u->get_inst_port_by_index(8)), nullptr);
        CDB_SGATE_OTERM* out = c->objects.find_oterm(u->get_inst_port_by_index(9));
        ASSERT_NE(out, nullptr);
        EXPECT_TRUE(out->has_fanout());
        EXPECT_EQ(node->get_iterm_by_type(40, 2) == nullptr, false);
    }
    WYS_INFO::reset();
    CDB_ATOM_DEFINITIONS::reset_atom_ports();
}


// The design-model technology mapper's cells: a logic cell with its truth
// table in "LUTMASK" converts into a look-up table of that table (synthesis
// maps it again with the logic around it), a flip-flop cell into the
// family's register (its preset, which the cell lacks,
// left unconnected to read its default); a malformed table fails the
// conversion naming the instance.
TEST_F(M2GCells, MappedLogicAndFlipFlopCells) {
    using P = DDM_LIBRARY_MANAGER::ATOM_PORT;
    DDM_LIBRARY_MANAGER* lib = dms_get_lib_manager();
    std::vector<P> lg_ports = {{"COMBOUT", DDM_PORT::OUTPUT, 1}};
    for (const char* in : {"DATAA", "DATAB", "DATAC", "DATAD", "DATAE", "DATAF"}) lg_ports.push_back({in, DDM_PORT::INPUT, 1});
    DDM_MODULE* lg = lib->define_atom_cell("M2G_MAPPED_LGCELL_COMB", WYS_TYPE_LGCELL, lg_ports);
    DDM_MODULE* ff = lib->define_atom_cell(
        "M2G_MAPPED_FF", WYS_TYPE_FFCELL,
        {{"Q", DDM_PORT::OUTPUT, 1}, {"CLK", DDM_PORT::INPUT, 1}, {"D", DDM_PORT::INPUT, 1}, {"ENA", DDM_PORT::INPUT, 1}});
    for (size_t table_bytes : {size_t{12}, size_t{4}}) {
        SCOPED_TRACE(table_bytes);
        DDM_DB d("d");
        DDM_MODULE* top = DDM_MODULE::allocate(&d, "top");
        d.set_top_module(top);
        auto in = [&](const char* name) {
            DDM_NET* n = DDM_NET::allocate(top, name);
            port(top, name, DDM_PORT::INPUT, n);
            return n;
        };
        DDM_NET *a = in("a"), *b = in("b"), *clk = in("clk");
        DDM_NET* y = DDM_NET::allocate(top, "y");
        DDM_NET* q = DDM_NET::allocate(top, "q");
        port(top, "y", DDM_PORT::OUTPUT, y);
        port(top, "q", DDM_PORT::OUTPUT, q);
        DDM_INSTANCE* x = DDM_INSTANCE::allocate(top, lg, "x");
        x->get_inst_port_for_port(lg->find_port("DATAA"))->connect(a);
        x->get_inst_port_for_port(lg->find_port("DATAB"))->connect(b);
        x->get_inst_port_for_port(lg->find_port("COMBOUT"))->connect(y);
        DDM_APP_DATA table;
        const uint64_t value = 0x6;  // exclusive or of DATAA and DATAB
        const int32_t inputs = 2;
        table.bytes.resize(table_bytes);
        std::memcpy(table.bytes.data(), &value, std::min<size_t>(table_bytes, 8));
        if (table_bytes == 12) std::memcpy(table.bytes.data() + 8, &inputs, 4);
        x->set_property("LUTMASK", std::move(table));
        DDM_INSTANCE* r = DDM_INSTANCE::allocate(top, ff, "r");
        r->get_inst_port_for_port(ff->find_port("CLK"))->connect(clk);
        r->get_inst_port_for_port(ff->find_port("D"))->connect(y);
        r->get_inst_port_for_port(ff->find_port("Q"))->connect(q);

        MSG_REPORT* report = msg_get_default_report();
        const int errors = report->get_msg_count(0);
        auto c = m2g_fixture::convert(top);
        if (table_bytes != 12) {
            EXPECT_EQ(c->h, nullptr);
            EXPECT_EQ(report->get_msg_count(0), errors + 2);
            continue;
        }
        ASSERT_NE(c->h, nullptr);
        CDB_SGATE_NODE* logic = c->objects.find_node(x);
        auto* reg = static_cast<CDB_SGATE_WYSIWYG*>(c->objects.find_node(r));
        ASSERT_TRUE(logic && logic->get_sgate_type() == CDB_SGATE_LUT_ENUM && reg && reg->is_wysiwyg());
        EXPECT_EQ(static_cast<CDB_SGATE_LUT*>(logic)->get_lutmask().imask(), CDB_LUTMASK(0x6, 2).imask());
        ASSERT_EQ(logic->num_iterms(), 2u);
        EXPECT_EQ(logic->get_iterm(0)->get_source_node(), c->objects.find_node(top->find_port("a")));
        EXPECT_EQ(logic->get_iterm(1)->get_source_node(), c->objects.find_node(top->find_port("b")));
        EXPECT_EQ(reg->get_wysiwyg_type(), WYS_TYPE_FFCELL);
        CDB_SGATE_ITERM* d_in = reg->get_iterm_by_type(WYS_PORT_FF_D);
        ASSERT_NE(d_in, nullptr);
        EXPECT_EQ(d_in->get_source_node(), logic);
        CDB_SGATE_ITERM* prn = reg->get_iterm_by_type(WYS_PORT_FF_PRN);
        ASSERT_NE(prn, nullptr);
        EXPECT_EQ(prn->get_source(), nullptr);
        EXPECT_EQ(report->get_msg_count(0), errors);
    }
}

// A gate node's own data that the design model has no place for (here a
// register's preservation) is kept on the instance written for it and put
// back by the next conversion, also after it was written into its module
// again; an instance that never was a gate node keeps nothing.
TEST_F(M2GCells, NodeOwnDataSurvivesTheRoundTrip) {
    DDM_NET *d = net("d"), *clk = net("clk"), *q = net("q");
    port(m, "d", DDM_PORT::INPUT, d);
    port(m, "clk", DDM_PORT::INPUT, clk);
    port(m, "q", DDM_PORT::OUTPUT, q);
    DDM_INSTANCE* r = m2g_fixture::prim(m, "r", "DFFE");
    nlutil_get_dff_data(r)->connect(d);
    nlutil_get_dff_clk(r)->connect(clk);
    nlutil_get_dff_oport(r)->connect(q);
    auto first = m2g_fixture::convert(m);
    ASSERT_NE(first->h, nullptr);
    auto* node = static_cast<CDB_SGATE_DFF*>(first->objects.find_node(r));
    ASSERT_NE(node, nullptr);
    EXPECT_FALSE(node->is_preserved());
    node->set_preserve(true);
    DDM_MODULE* back = m2g_write_ddm_netlist(first->h.get(), nullptr, DMS_DESIGN_HANDLE(&db));
    ASSERT_NE(back, nullptr);
    DDM_INSTANCE* again = back->find_instance("r");
    ASSERT_NE(again, nullptr);
    auto second = m2g_fixture::convert(back);
    ASSERT_NE(second->h, nullptr);
    auto* restored = static_cast<CDB_SGATE_DFF*>(second->objects.find_node(again));
    ASSERT_NE(restored, nullptr);
    EXPECT_TRUE(restored->is_preserved());
    // Written back into the module it came from, the instance is reused and
    // its kept data replaced, not left as it was.
    restored->set_preserve(false);
    ASSERT_EQ(m2g_write_ddm_netlist(second->h.get(), back, DMS_DESIGN_HANDLE(&db)), back);
    EXPECT_EQ(back->find_instance("r"), again);
    auto third = m2g_fixture::convert(back);
    ASSERT_NE(third->h, nullptr);
    auto* rewritten = static_cast<CDB_SGATE_DFF*>(third->objects.find_node(again));
    ASSERT_NE(rewritten, nullptr);
    EXPECT_FALSE(rewritten->is_preserved());
    auto plain = m2g_fixture::convert(m);
    ASSERT_NE(plain->h, nullptr);
    EXPECT_FALSE(static_cast<CDB_SGATE_DFF*>(plain->objects.find_node(r))->is_preserved());
}

}  // namespace
