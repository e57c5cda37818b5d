// The stored form of an atom netlist: what it keeps through a write and a
// read, what it refuses, and the pool the atoms live in.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "atom/atom.h"
#include "atom/atom_kinds.h"
#include "hdb/hdb.h"
#include "hdb/hdb_model.h"
#include "lomb/lomb.h"

namespace {

struct FIXTURE {
    std::unique_ptr<HDB_NAMESPACE> ns{HDB_NAMESPACE::create(64)};
    std::unique_ptr<CDB_ATOM_NETLIST> atoms = std::make_unique<CDB_ATOM_NETLIST>();
    CDB_ATOM_NETLIST outside;  // a netlist the stored one must not point into
};

// Pins, a two-output atom feeding several inputs (one inverted), a LUT with
// a long mask, an unconnected input, an input driven from another netlist,
// and a black box with ports and a child netlist of its own connections.
void build(FIXTURE& f) {
    HDB_INSTANCE_NAME* top = f.ns->get_root()->create_child("top");
    auto* a = f.atoms->add_node(std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_IO_INPUT, top->create_child("a")));
    CDB_ATOM_OTERM* pad = a->add_oterm(CDB_ATOM_PORT_PAD);
    auto* two = f.atoms->add_node(std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_LGCELL_LUT, top->create_child("two"), -3));
    pad->connect(two->add_iterm(CDB_ATOM_PORT_DATA, 0));
    CDB_ATOM_OTERM* o0 = two->add_oterm(CDB_ATOM_PORT_OUT, 0);
    CDB_ATOM_OTERM* o1 = two->add_oterm(CDB_ATOM_PORT_OUT, 1);
    auto* lut = f.atoms->add_node(std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_LGCELL_LUT, top->create_child("lut")));
    cdb_atom_set_parameter(*lut, "LUT_MASK", "6996966996696996a5a5");
    for (uint16_t k = 0; k < 4; ++k) (k % 2 ? o1 : o0)->connect(lut->add_iterm(CDB_ATOM_PORT_DATA, k));
    lut->iterms()[2]->set_inverted(true);
    lut->add_iterm(CDB_ATOM_PORT_DATA, 4);  // left open
    auto* stray = f.outside.add_node(std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_VCC, nullptr));
    stray->add_oterm(CDB_ATOM_PORT_OUT)->connect(lut->add_iterm(CDB_ATOM_PORT_DATA, 5));
    lut->add_oterm(CDB_ATOM_PORT_OUT);
    lut->set_skip_mark(true);

    auto box = std::make_unique<CDB_ATOM_BLACKBOX>(CDB_ATOM_HIERARCHY, top->create_child("box"));
    box->add_port("p0");
    box->add_port("p1");
    auto child = std::make_unique<CDB_ATOM_NETLIST>();
    auto* port = child->add_node(std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_IO_INPUT, nullptr));
    port->set_boundary(CDB_ATOM_NODE::BOUNDARY_INPUT);
    auto* inner = child->add_node(std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_LGCELL_LUT, nullptr));
    port->add_oterm(CDB_ATOM_PORT_PAD)->connect(inner->add_iterm(CDB_ATOM_PORT_DATA));
    child->set_modifiable(false);
    box->set_child_netlist(std::move(child));
    auto* b = f.atoms->add_node(std::move(box));
    o0->connect(b->add_iterm(CDB_ATOM_PORT_DATA, 0));
}

std::unique_ptr<CDB_ATOM_NETLIST> round_trip(const CDB_ATOM_NETLIST& n, HDB_NAMESPACE* ns, std::string* err) {
    LOMB_WRITER w;
    EXPECT_TRUE(cdb_atom_write_netlist(n, w));
    LOMB_READER r(w.buffer().data(), w.buffer().size());
    auto back = cdb_atom_read_netlist(r, ns, err);
    EXPECT_TRUE(!back || r.at_end());
    return back;
}

// Every output's fanouts as (atom position, input position) pairs, sorted.
std::vector<std::vector<std::pair<size_t, size_t>>> fanouts(const CDB_ATOM_NETLIST& n) {
    std::vector<std::vector<std::pair<size_t, size_t>>> out;
    const auto& nodes = n.raw_nodes();
    for (const CDB_ATOM_NODE* a : nodes)
        for (const auto& o : a->oterms()) {
            auto& list = out.emplace_back();
            for (const CDB_ATOM_ITERM* t : o->fanouts()) {
                size_t at = std::find(nodes.begin(), nodes.end(), t->get_owner()) - nodes.begin();
                size_t k = 0;
                while (t->get_owner()->iterms()[k] != t) ++k;
                list.emplace_back(at, k);
            }
            std::sort(list.begin(), list.end());
        }
    return out;
}

TEST(AtomStore, ReadBackKeepsEveryAtomTerminalAndConnection) {
    FIXTURE f;
    build(f);
    std::string err;
    auto back = round_trip(*f.atoms, f.ns.get(), &err);
    ASSERT_NE(back, nullptr) << err;
    EXPECT_EQ(cdb_atom_compare(*f.atoms, *back), "");
    EXPECT_EQ(fanouts(*back), fanouts(*f.atoms)) << "fanout lists differ";
    const CDB_ATOM_NODE* lut = back->raw_nodes()[2];
    EXPECT_EQ(lut->get_instance_name(), f.ns->get_root()->find_in_descendants("top|lut"));
    EXPECT_EQ(lut->parameters().front().second, "6996966996696996a5a5");
    EXPECT_TRUE(lut->iterms()[2]->is_inverted());
    EXPECT_EQ(lut->iterms()[4]->get_source(), nullptr);
    EXPECT_EQ(lut->iterms()[5]->get_source(), nullptr) << "a source outside the netlist is stored unconnected";
    EXPECT_EQ(back->raw_nodes()[1]->get_basic_type(), -3);
    for (const CDB_ATOM_NODE* a : back->raw_nodes())
        for (const auto& o : a->oterms()) EXPECT_EQ(o->fanout_room(), o->fanouts().size());
    const CDB_ATOM_BLACKBOX* box = back->raw_nodes()[3]->as_blackbox();
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->get_child_netlist(), nullptr);
    EXPECT_FALSE(box->get_child_netlist()->is_modifiable());
    EXPECT_EQ(box->get_child_netlist()->raw_nodes()[1]->iterms()[0]->get_source()->get_owner(),
              box->get_child_netlist()->raw_nodes()[0]);
    EXPECT_EQ(back->blackboxes().size(), 1u);
}

// Two threads writing one netlist at once write the same bytes.
TEST(AtomStore, ConcurrentWritesOfOneNetlistAgree) {
    FIXTURE f;
    build(f);
    LOMB_WRITER alone;
    cdb_atom_write_netlist(*f.atoms, alone);
    std::vector<std::string> got(4);
    std::vector<std::thread> threads;
    for (std::string& out : got)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                LOMB_WRITER w;
                cdb_atom_write_netlist(*f.atoms, w);
                if (w.buffer() != alone.buffer()) return;
            }
            out = alone.buffer();
        });
    for (auto& t : threads) t.join();
    for (const std::string& out : got) EXPECT_EQ(out, alone.buffer());
}

TEST(AtomStore, DamagedPayloadsAreRefused) {
    FIXTURE f;
    build(f);
    LOMB_WRITER w;
    cdb_atom_write_netlist(*f.atoms, w);
    const std::string good = w.buffer();
    struct CASE {
        const char* what;
        std::string bytes;
        const char* error;
    };
    // The last connection (the black box's input) names the first atom's
    // output: pointing it at a missing atom or output must fail.
    std::string bad_atom = good, bad_output = good;
    bad_atom[good.size() - 2] = 100;
    bad_output[good.size() - 1] = 7;
    std::string undefined_shape = good;
    undefined_shape[4] = 9;  // the first atom's shape, before any is defined
    std::string newer = good;
    newer[1] = static_cast<char>(good[1] + 1);  // a layout version after this build's
    const CASE cases[] = {
        {"newer layout", newer, "layout this build does not know"},
        {"not a layout", std::string("\x05\x00", 2), "unknown layout"},
        {"truncated", good.substr(0, good.size() / 2), "truncated"},
        {"missing atom", bad_atom, "bad connection"},
        {"missing output", bad_output, "bad connection"},
        {"undefined shape", undefined_shape, "shape it has not defined"},
    };
    for (const CASE& c : cases) {
        LOMB_READER r(c.bytes.data(), c.bytes.size());
        std::string err;
        EXPECT_EQ(cdb_atom_read_netlist(r, f.ns.get(), &err), nullptr) << c.what;
        EXPECT_NE(err.find(c.error), std::string::npos) << c.what << ": " << err;
    }
    LOMB_READER r(good.data(), good.size());
    std::string err;
    EXPECT_EQ(cdb_atom_read_netlist(r, nullptr, &err), nullptr) << "names without a namespace";
}

// Older layouts are still read: the first (no mark, no fanout counts) and
// the second (every record in full), each holding a pin's pad driving a
// LUT's inverted input.
TEST(AtomStore, OlderLayoutsAreStillRead) {
    using namespace std::string_literals;
    const std::string v1 =
        "\x01\x02"                                      // modifiable, two atoms
        "\x00\x01\x00\x00\x00\x00\x00\x01\x06\x00\x00"  // pin: one output (pad 0), no parameters
        "\x00\x02\x00\x00\x00\x00\x01\x03\x00\x01\x00\x01\x08LUT_MASK\x01"
        "a"           // LUT, inverted input
        "\x01\x00"s;  // its source: atom 1, output 0
    const std::string v2 =
        "\xA7\x02\x01\x02"                                  // mark, layout, modifiable, two atoms
        "\x00\x01\x00\x00\x00\x00\x00\x01\x06\x00\x01\x00"  // pin: its output has one fanout
        "\x00\x02\x00\x00\x00\x00\x01\x03\x00\x01\x00\x01\x08LUT_MASK\x01"
        "a"
        "\x01\x00"s;
    for (const std::string& bytes : {v1, v2}) {
        SCOPED_TRACE(bytes.size() == v1.size() ? "first layout" : "second layout");
        LOMB_READER r(bytes.data(), bytes.size());
        std::string err;
        auto n = cdb_atom_read_netlist(r, nullptr, &err);
        ASSERT_NE(n, nullptr) << err;
        EXPECT_TRUE(r.at_end());
        ASSERT_EQ(n->size(), 2u);
        const CDB_ATOM_NODE* lut = n->raw_nodes()[1];
        EXPECT_EQ(lut->get_atom_type(), 2);
        EXPECT_TRUE(lut->iterms()[0]->is_inverted());
        EXPECT_EQ(lut->iterms()[0]->get_source(), n->raw_nodes()[0]->oterms()[0]);
        EXPECT_EQ(lut->parameters().front(), CDB_ATOM_PARAMETER("LUT_MASK", "a"));
        EXPECT_TRUE(n->is_modifiable());
        LOMB_WRITER w;  // written again, it takes today's layout and reads back the same
        ASSERT_TRUE(cdb_atom_write_netlist(*n, w));
        LOMB_READER again(w.buffer().data(), w.buffer().size());
        auto back = cdb_atom_read_netlist(again, nullptr, &err);
        ASSERT_NE(back, nullptr) << err;
        EXPECT_EQ(cdb_atom_compare(*n, *back), "");
    }
}

// Atoms of one shape and parameters are stored by reference to the first:
// a chain of LUTs whose masks take turns costs a few bytes an atom, and
// after the read every atom with a mask shares that mask's one list.
TEST(AtomStore, RepeatedShapesAndParametersAreStoredOnce) {
    FIXTURE f;
    HDB_INSTANCE_NAME* top = f.ns->get_root()->create_child("top");
    auto* pin = f.atoms->add_node(std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_IO_INPUT, top->create_child("pin")));
    CDB_ATOM_OTERM* last = pin->add_oterm(CDB_ATOM_PORT_PAD);
    constexpr int LUTS = 1000;
    for (int i = 0; i < LUTS; ++i) {
        auto* lut = f.atoms->add_node(std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_LGCELL_LUT, nullptr));
        cdb_atom_set_parameter(*lut, "LUT_MASK", i % 2 ? "6996966996696996" : "8000000000000000");
        for (uint16_t k = 0; k < 2; ++k) last->connect(lut->add_iterm(CDB_ATOM_PORT_DATA, k));
        last = lut->add_oterm(CDB_ATOM_PORT_OUT);
    }
    LOMB_WRITER w;
    ASSERT_TRUE(cdb_atom_write_netlist(*f.atoms, w));
    EXPECT_LT(w.size(), 8u * LUTS) << "shapes or parameter lists are written again";
    std::string err;
    auto back = round_trip(*f.atoms, f.ns.get(), &err);
    ASSERT_NE(back, nullptr) << err;
    EXPECT_EQ(cdb_atom_compare(*f.atoms, *back), "");
    const auto& nodes = back->raw_nodes();
    EXPECT_EQ(nodes[1]->parameters().begin(), nodes[LUTS - 1]->parameters().begin());
    EXPECT_EQ(nodes[2]->parameters().begin(), nodes[LUTS]->parameters().begin());
    EXPECT_NE(nodes[1]->parameters().begin(), nodes[2]->parameters().begin());
}

// Every terminal as (atom position, port type, index, inverted), in order.
std::vector<std::tuple<size_t, int, int, bool>> terminals(const CDB_ATOM_NETLIST& n) {
    std::vector<std::tuple<size_t, int, int, bool>> out;
    const auto& nodes = n.raw_nodes();
    for (size_t i = 0; i < nodes.size(); ++i) {
        for (const CDB_ATOM_OTERM* o : nodes[i]->oterms()) {
            EXPECT_EQ(o->get_owner(), nodes[i]);
            out.emplace_back(i, o->get_port_type(), o->get_port_index(), false);
        }
        for (const CDB_ATOM_ITERM* t : nodes[i]->iterms()) {
            EXPECT_EQ(t->get_owner(), nodes[i]);
            out.emplace_back(i, t->get_port_type(), t->get_port_index(), t->is_inverted());
        }
    }
    return out;
}

// Terminals read back know their atom and port, whatever holds them: a
// LUT, a two-output atom, an atom too wide to keep its terminals beside it,
// a black box; and keep knowing them when their atom gets more terminals.
TEST(AtomStore, ReadTerminalsKnowTheirAtomAndPort) {
    FIXTURE f;
    build(f);
    auto* wide = f.atoms->add_node(std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_RAM_BLOCK, nullptr));
    CDB_ATOM_OTERM* pad = f.atoms->raw_nodes()[0]->oterms()[0];
    for (uint16_t k = 0; k < 17000; ++k) {
        CDB_ATOM_ITERM* t = wide->add_iterm(static_cast<uint16_t>(CDB_ATOM_PORT_DATA + k % 3), k);
        if (k % 1000 == 0) pad->connect(t);
    }
    wide->add_oterm(CDB_ATOM_PORT_OUT, 9)->connect(f.atoms->raw_nodes()[2]->add_iterm(CDB_ATOM_PORT_DATA, 6));
    std::string err;
    auto back = round_trip(*f.atoms, f.ns.get(), &err);
    ASSERT_NE(back, nullptr) << err;
    EXPECT_EQ(terminals(*back), terminals(*f.atoms));
    EXPECT_EQ(fanouts(*back), fanouts(*f.atoms));
    for (const auto& n : {f.atoms.get(), back.get()}) {
        CDB_ATOM_NODE* two = n->raw_nodes()[1];
        two->add_oterm(CDB_ATOM_PORT_OUT, 7);
        two->add_iterm(CDB_ATOM_PORT_DATA, 8)->set_inverted(true);
        n->raw_nodes()[2]->oterms()[0]->connect(two->add_iterm(CDB_ATOM_PORT_DATA, 9));
    }
    EXPECT_EQ(terminals(*back), terminals(*f.atoms));
    EXPECT_EQ(fanouts(*back), fanouts(*f.atoms));
    EXPECT_EQ(cdb_atom_compare(*f.atoms, *back), "");
}

std::string bytes_of(const CDB_ATOM_NETLIST& n) {
    LOMB_WRITER w;
    EXPECT_TRUE(cdb_atom_write_netlist(n, w));
    return w.buffer();
}

// Atoms read back are written by what they already share (their ports,
// their parameter list) rather than by their stored bytes: the bytes must
// still be those of the netlist they were read from, with shapes and lists
// in turns, shapes told apart only by an inverted input or a mark, an atom
// too wide for that shortcut, and after edits that change an atom's shape
// or give it a list of its own equal to another.
TEST(AtomStore, ReadNetlistIsWrittenAsTheOneItWasReadFrom) {
    FIXTURE f;
    CDB_ATOM_NETLIST& n = *f.atoms;
    auto* pin = n.add_node(std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_IO_INPUT, nullptr));
    CDB_ATOM_OTERM* last = pin->add_oterm(CDB_ATOM_PORT_PAD);
    const char* masks[] = {"8000", "6996", "8000", nullptr, "6996"};
    for (int i = 0; i < 60; ++i) {
        const int kind = i % 4;
        auto* a = n.add_node(std::make_unique<CDB_ATOM_NODE>(
            kind == 3 ? CDB_ATOM_RAM_BLOCK : CDB_ATOM_LGCELL_LUT, nullptr));
        const uint16_t inputs = kind == 3 ? 70 : 4;
        for (uint16_t k = 0; k < inputs; ++k) {
            CDB_ATOM_ITERM* t = a->add_iterm(CDB_ATOM_PORT_DATA, k);
            last->connect(t);
            t->set_inverted(kind == 1 && k == i % 4);  // same ports, inverted input moving
        }
        if (kind == 2) a->set_skip_mark(true);
        if (const char* m = masks[i % 5]) cdb_atom_set_parameter(*a, "LUT_MASK", m);
        last = a->add_oterm(CDB_ATOM_PORT_OUT);
        if (kind == 0) a->add_oterm(CDB_ATOM_PORT_OUT, 1);
    }
    std::string err;
    auto back = round_trip(n, nullptr, &err);
    ASSERT_NE(back, nullptr) << err;
    EXPECT_EQ(bytes_of(*back), bytes_of(n));
    for (CDB_ATOM_NETLIST* x : {&n, back.get()}) {
        x->raw_nodes()[5]->iterms()[1]->set_inverted(true);
        cdb_atom_set_parameter(*x->raw_nodes()[4], "LUT_MASK", "6996");
        x->raw_nodes()[9]->set_skip_mark(true);
    }
    EXPECT_EQ(bytes_of(*back), bytes_of(n));
    auto again = round_trip(*back, nullptr, &err);
    ASSERT_NE(again, nullptr) << err;
    EXPECT_EQ(bytes_of(*again), bytes_of(n));
}

TEST(AtomStore, PoolGivesBackWhatANetlistFrees) {
    const size_t before = cdb_atom_pool_bytes_in_use();
    {
        FIXTURE f;
        build(f);
        EXPECT_GT(cdb_atom_pool_bytes_in_use(), before);
    }
    EXPECT_EQ(cdb_atom_pool_bytes_in_use(), before);
}

// A netlist large enough that its read has its memory made ahead on other
// threads (its atom list faulted in while the read fills it) reads back
// equal, again after the first read gave its chunks back, and gives back
// all it held.
TEST(AtomStore, LargeNetlistReadsBackEqualWithItsMemoryMadeAhead) {
    FIXTURE f;
    HDB_INSTANCE_NAME* top = f.ns->get_root()->create_child("top");
    constexpr int LUTS = 80000;
    std::vector<CDB_ATOM_OTERM*> outs;
    auto* pin = f.atoms->add_node(std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_IO_INPUT, top->create_child("in")));
    outs.push_back(pin->add_oterm(CDB_ATOM_PORT_PAD));
    uint64_t seed = 7;
    for (int i = 0; i < LUTS; ++i) {
        auto* lut = f.atoms->add_node(
            std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_LGCELL_LUT, top->create_child("n" + std::to_string(i))));
        cdb_atom_set_parameter(*lut, "LUT_MASK", i % 3 ? "6996" : "8001");
        for (uint16_t k = 0; k < 4; ++k) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            outs[outs.size() - 1 - (seed >> 33) % std::min<size_t>(outs.size(), 500)]->connect(
                lut->add_iterm(CDB_ATOM_PORT_DATA, k));
        }
        outs.push_back(lut->add_oterm(CDB_ATOM_PORT_OUT));
    }
    const size_t before = cdb_atom_pool_bytes_in_use();
    for (int pass = 0; pass < 2; ++pass) {
        std::string err;
        auto back = round_trip(*f.atoms, f.ns.get(), &err);
        ASSERT_NE(back, nullptr) << err;
        ASSERT_EQ(back->size(), f.atoms->size());
        EXPECT_EQ(cdb_atom_compare(*f.atoms, *back), "") << pass;
        EXPECT_EQ(back->raw_nodes()[LUTS]->get_instance_name(), f.atoms->raw_nodes()[LUTS]->get_instance_name());
        back.reset();
        EXPECT_EQ(cdb_atom_pool_bytes_in_use(), before) << pass;
    }
}

// A netlist read back holds its atoms in chunks of its own, its atoms with
// equal parameters sharing one list: edits after the read (a parameter
// changed or added, inputs added, connections made and undone, links to
// another netlist) touch only what they change, and the netlist gives all
// its memory back when it goes, leaving the other netlist unlinked.
TEST(AtomStore, EditsAfterReadTouchOnlyWhatTheyChange) {
    FIXTURE f;
    HDB_INSTANCE_NAME* top = f.ns->get_root()->create_child("top");
    auto* pin = f.atoms->add_node(std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_IO_INPUT, top->create_child("pin")));
    CDB_ATOM_OTERM* pad = pin->add_oterm(CDB_ATOM_PORT_PAD);
    for (const char* name : {"x", "y", "z"}) {
        auto* lut = f.atoms->add_node(std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_LGCELL_LUT, top->create_child(name)));
        cdb_atom_set_parameter(*lut, "LUT_MASK", "6996");
        pad->connect(lut->add_iterm(CDB_ATOM_PORT_DATA, 0));
        lut->add_oterm(CDB_ATOM_PORT_OUT);
    }
    // An atom of a netlist that outlives the read one.
    auto* keep = f.outside.add_node(std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_LGCELL_LUT, nullptr));
    CDB_ATOM_ITERM* driven = keep->add_iterm(CDB_ATOM_PORT_DATA);
    CDB_ATOM_OTERM* keep_out = keep->add_oterm(CDB_ATOM_PORT_OUT);
    const size_t before = cdb_atom_pool_bytes_in_use();
    std::string err;
    auto back = round_trip(*f.atoms, f.ns.get(), &err);
    ASSERT_NE(back, nullptr) << err;
    const auto& nodes = back->raw_nodes();
    CDB_ATOM_NODE *x = nodes[1], *y = nodes[2], *z = nodes[3];
    ASSERT_EQ(x->parameters().begin(), y->parameters().begin()) << "equal lists read one after another are shared";

    cdb_atom_set_parameter(*x, "LUT_MASK", "a5a5");
    y->add_parameter("SUM", "on");
    EXPECT_EQ(x->get_parameter_vector(), (std::vector<std::pair<std::string, std::string>>{{"LUT_MASK", "a5a5"}}));
    EXPECT_EQ(y->get_parameter_vector(),
              (std::vector<std::pair<std::string, std::string>>{{"LUT_MASK", "6996"}, {"SUM", "on"}}));
    EXPECT_EQ(z->get_parameter_vector(), (std::vector<std::pair<std::string, std::string>>{{"LUT_MASK", "6996"}}));

    CDB_ATOM_OTERM* read_pad = nodes[0]->oterms()[0];
    CDB_ATOM_ITERM* first = x->iterms()[0];
    CDB_ATOM_ITERM* added = x->add_iterm(CDB_ATOM_PORT_DATA, 1);
    EXPECT_EQ(x->iterms()[0], first) << "inputs read keep their place when the list grows";
    read_pad->connect(added);
    z->oterms()[0]->connect(y->add_iterm(CDB_ATOM_PORT_DATA, 1));
    read_pad->disconnect(y->iterms()[0]);
    std::vector<CDB_ATOM_ITERM*> want = {first, z->iterms()[0], added};
    EXPECT_EQ(std::vector<CDB_ATOM_ITERM*>(read_pad->fanouts().begin(), read_pad->fanouts().end()), want);
    EXPECT_EQ(y->iterms()[0]->get_source(), nullptr);
    EXPECT_EQ(y->iterms()[1]->get_source(), z->oterms()[0]);

    // Links both ways with the other netlist.
    read_pad->connect(driven);
    keep_out->connect(z->add_iterm(CDB_ATOM_PORT_DATA, 1));
    back.reset();
    EXPECT_EQ(driven->get_source(), nullptr);
    EXPECT_TRUE(keep_out->fanouts().empty());
    EXPECT_EQ(cdb_atom_pool_bytes_in_use(), before) << "the read netlist gave back all it held";
}

// Terminals added in any order keep their order within inputs and outputs
// while their lists grow; a parameter set again is replaced in place, and
// equal texts are one interned copy.
TEST(AtomStore, TerminalsAndParametersKeepTheirOrderAsTheyGrow) {
    CDB_ATOM_NODE atom(CDB_ATOM_RAM_BLOCK, nullptr);
    std::vector<CDB_ATOM_ITERM*> ins;
    std::vector<CDB_ATOM_OTERM*> outs;
    for (uint16_t k = 0; k < 11; ++k) {
        ins.push_back(atom.add_iterm(CDB_ATOM_PORT_DATA, k));
        if (k % 3 == 0) outs.push_back(atom.add_oterm(CDB_ATOM_PORT_OUT, k));
    }
    EXPECT_EQ(std::vector<CDB_ATOM_ITERM*>(atom.iterms().begin(), atom.iterms().end()), ins);
    EXPECT_EQ(std::vector<CDB_ATOM_OTERM*>(atom.oterms().begin(), atom.oterms().end()), outs);
    EXPECT_THROW(atom.oterms().at(outs.size()), std::out_of_range);
    outs[1]->connect(ins[7]);
    EXPECT_EQ(ins[7]->get_source(), outs[1]);

    cdb_atom_set_parameter(atom, "WIDTH", "8");
    cdb_atom_set_parameter(atom, "DEPTH", "256");
    cdb_atom_set_parameter(atom, "WIDTH", "16");
    const std::vector<std::pair<std::string, std::string>> want = {{"WIDTH", "16"}, {"DEPTH", "256"}};
    EXPECT_EQ(atom.get_parameter_vector(), want);
    EXPECT_EQ(cdb_atom_intern_text(std::string("16")).data(), atom.parameters()[0].second.data());
    atom.clear_parameters();
    EXPECT_TRUE(atom.parameters().empty());
    EXPECT_FALSE(cdb_atom_parameter(atom, "WIDTH").has_value());
}

// A partition stored as the database keeps it: a names model and an atom
// netlist of luts LUTs, each with a name of its own, in a database folder of
// this process.
struct STORED_PARTITION {
    inline static int s_made = 0;
    std::string dir = (std::filesystem::temp_directory_path() /
                       ("tv_atom_prepare_" + std::to_string(::getpid()) + "_" + std::to_string(s_made++)))
                          .string();
    LOMB_SERVICE db{dir};
    LOMB_PATH names, netlist;
    explicit STORED_PARTITION(int luts) {
        db.register_model_handler(std::make_unique<HDB_MODEL_HANDLER>());
        db.register_model_handler(std::make_unique<CDB_ATOM_MODEL_HANDLER>());
        for (auto [path, model] : {std::pair{&names, "names"}, std::pair{&netlist, "netlist"}}) {
            path->set_location("tv", "work", "top", "1");
            path->set_field(LOMB_PATH::SNAPSHOT, "synthesized");
            path->set_iteration(0);
            path->set_field(LOMB_PATH::MODEL, model);
        }
        FIXTURE f;
        // Location files and components are stored ahead of the names.
        f.ns->intern_location_file("top.v");
        f.ns->create_component("lut6")->add_component_schema()->create_instantiation_parameter("MASK", "6996");
        f.ns->create_component("pin", "lib");
        HDB_INSTANCE_NAME* top = f.ns->get_root()->create_child("top");
        auto* pin = f.atoms->add_node(std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_IO_INPUT, top->create_child("in")));
        CDB_ATOM_OTERM* from = pin->add_oterm(CDB_ATOM_PORT_PAD);
        for (int i = 0; i < luts; ++i) {
            auto* lut = f.atoms->add_node(
                std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_LGCELL_LUT, top->create_child("n" + std::to_string(i))));
            cdb_atom_set_parameter(*lut, "LUT_MASK", "6996");
            from->connect(lut->add_iterm(CDB_ATOM_PORT_DATA, 0));
            from = lut->add_oterm(CDB_ATOM_PORT_OUT);
        }
        HDB_MODEL n(f.ns.get(), false);
        n.set_path(names);
        CDB_ATOM_LOMB_MODEL a(f.atoms.get(), false);
        a.set_path(netlist);
        LOMB_STORE_CONTEXT ctx;
        ctx.ns = f.ns.get();
        std::string err;
        EXPECT_TRUE(db.store_model(n, &err)) << err;
        EXPECT_TRUE(db.store_model(a, &err, ctx)) << err;
    }
    ~STORED_PARTITION() { std::filesystem::remove_all(dir); }
    // Names, then the netlist in them; null (and the reason) when one fails.
    std::pair<std::unique_ptr<LOMB_MODEL>, std::unique_ptr<LOMB_MODEL>> load(std::string* err) const {
        auto n = db.load_model(names, err);
        if (!n) return {};
        LOMB_LOAD_CONTEXT ctx;
        ctx.ns = lomb_model_cast<HDB_MODEL>(n.get())->get_namespace();
        auto a = db.load_model(netlist, err, ctx);
        if (!a) return {};
        return {std::move(n), std::move(a)};
    }
};

// The memory asked for ahead of a large partition's loads, from the first
// bytes of both models, covers the fresh large blocks the two loads then
// take (the names' own, the pool's new chunks) without asking for twice as
// much; a second load, with the pool's chunks given back, asks for no more
// than the names; what loads after it reads back as stored.
TEST(AtomStore, MemoryOfAStoredPartitionIsAskedForAheadOfItsLoads) {
    constexpr int LUTS = 70000;  // names and atoms both many enough to take large blocks
    STORED_PARTITION p(LUTS);
    for (int pass = 0; pass < 2; ++pass) {
        const size_t held = cdb_atom_pool_bytes_held();
        const size_t asked = p.db.prepare_loads({p.names, p.netlist});
        std::string err;
        auto [names, atoms] = p.load(&err);
        ASSERT_NE(atoms, nullptr) << err;
        const size_t names_blocks = lomb_model_cast<HDB_MODEL>(names.get())->get_namespace()->large_block_bytes();
        const size_t fresh = names_blocks + (cdb_atom_pool_bytes_held() - held);
        ASSERT_GT(names_blocks, 0u);
        // What is made ahead is whole blocks.
        const size_t block = cdb_atom_pool_chunk_bytes();
        EXPECT_GE((asked + block - 1) / block * block, fresh) << pass;
        EXPECT_LE(asked, 2 * fresh + 2 * cdb_atom_pool_chunk_bytes()) << pass;
        if (pass == 1) {
            EXPECT_LE(asked, 2 * names_blocks);
        }
        CDB_ATOM_NETLIST* n = lomb_model_cast<CDB_ATOM_LOMB_MODEL>(atoms.get())->get_atom_netlist();
        ASSERT_EQ(n->size(), size_t{LUTS} + 1);
        EXPECT_EQ(n->raw_nodes()[LUTS]->get_instance_name()->get_short_hpath(), "|top|n" + std::to_string(LUTS - 1));
        EXPECT_EQ(n->raw_nodes()[LUTS]->iterms()[0]->get_source()->get_owner(), n->raw_nodes()[LUTS - 1]);
        atoms.reset();
    }
}

// Models whose memory cannot be told ahead (missing, not a model file, cut
// short, of a kind without a handler, too small to take large blocks) are
// skipped: nothing is asked for them, and their loads fail, or succeed, as
// they would have.
TEST(AtomStore, ModelsThatCannotBeSizedAheadAreSkippedAndLoadAsBefore) {
    STORED_PARTITION p(70000);
    const std::string file = p.db.path_to_file(p.names);
    std::string stored;
    {
        std::ifstream in(file, std::ios::binary);
        stored.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(p.db.prepare_loads({p.names}), 0u);
    auto write = [&](const std::string& bytes) { std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes; };
    LOMB_SERVICE atoms_only(p.dir);
    atoms_only.register_model_handler(std::make_unique<CDB_ATOM_MODEL_HANDLER>());
    const struct {
        const char* what;
        std::function<void()> damage;
        const LOMB_SERVICE& db;
        const char* error;  // of the load
    } cases[] = {
        {"missing", [&] { std::filesystem::remove(file); }, p.db, "does not exist"},
        {"not a model file", [&] { write(std::string(stored.size(), 'x')); }, p.db, "bad magic"},
        {"cut short", [&] { write(stored.substr(0, stored.size() / 2)); }, p.db, "truncated"},
        {"no handler for its kind", [] {}, atoms_only, "no handler"},
    };
    for (const auto& c : cases) {
        write(stored);
        c.damage();
        EXPECT_EQ(c.db.prepare_loads({p.names}), 0u) << c.what;
        std::string err;
        EXPECT_EQ(c.db.load_model(p.names, &err), nullptr) << c.what;
        EXPECT_NE(err.find(c.error), std::string::npos) << c.what << ": " << err;
    }
    write(stored);
    std::string err;
    EXPECT_NE(p.load(&err).second, nullptr) << err;

    STORED_PARTITION small(1000);
    EXPECT_EQ(small.db.prepare_loads({small.names, small.netlist}), 0u);
    EXPECT_NE(small.load(&err).second, nullptr) << err;
}

}  // namespace
