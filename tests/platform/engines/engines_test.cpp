// Clean-up passes, expansion refusals, mapper errors and LUT mask texts on
// small hand-made netlists (no outside tools).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "atom/atom.h"
#include "atom/atom_kinds.h"
#include "engines/engines.h"
#include "engines/engines_gates.h"
#include "sgate/sgate.h"
#include "test_requirements.h"
#include "wys/wys.h"

namespace {

using engines::SIG;

// Two input pins a, b and an output pin y in a hierarchy of their own.
struct PINS {
    CDB_SGATE_HIERARCHY h;
    CDB_SGATE_NETLIST* nl;
    CDB_SGATE_IO *a, *b, *y;
    PINS() {
        h.set_netlist(new CDB_SGATE_NETLIST);
        nl = h.get_netlist();
        a = pin(0, CDB_IO_INPUT, "a");
        b = pin(1, CDB_IO_INPUT, "b");
        y = pin(2, CDB_IO_OUTPUT, "y");
    }
    CDB_SGATE_IO* pin(uint32_t n, CDB_IO_TYPE t, const char* name) {
        auto* p = new CDB_SGATE_IO(n, t);
        p->set_string_name(name);
        nl->add_node(p);
        return p;
    }
    SIG sig_a() const { return SIG{a->get_oterm(0), false, false}; }
    SIG sig_b() const { return SIG{b->get_oterm(0), false, false}; }
    template <typename NODE>
    NODE* add(NODE* n) {
        nl->add_node(n);
        return n;
    }
    SIG y_reads() const { return engines::read(y->get_iterm(0)); }
};

// The pins' hierarchy mapped to atoms and written as Verilog; "" (and a
// failure) when it does not map or cannot be written.
std::string mapped_verilog(const PINS& p, ENGINES_MAP_RESULT* r) {
    auto atoms = engines_map_to_atoms(p.h, {}, r);
    if (!atoms) {
        ADD_FAILURE() << r->error;
        return "";
    }
    std::ostringstream out;
    std::string error;
    if (!engines_write_atom_verilog(*atoms, "top", out, &error)) ADD_FAILURE() << error;
    return out.str();
}

// One gate (or mux) between the pins, reduced by constant propagation.
struct REDUCE_CASE {
    const char* what;
    CDB_SGATE_TYPE type;
    CDB_COMB_TYPE comb;
    // Inputs: 'a', 'b', '0', '1', '~' before a letter inverts it.
    std::vector<std::string> inputs;
    std::string expect;  // "a", "~a", "b", "0", "1", or "gate" when it stays
};

SIG input_of(const PINS& p, const std::string& s) {
    bool inv = s[0] == '~';
    char c = s.back();
    SIG v = c == 'a' ? p.sig_a() : c == 'b' ? p.sig_b() : SIG::constant(c == '1');
    return inv ? ~v : v;
}

TEST(EnginesCleanUp, ReducesEachGateKindByItsConstants) {
    const REDUCE_CASE cases[] = {
        {"and with 0", CDB_SGATE_COMB_ENUM, CDB_COMB_AND, {"a", "0"}, "0"},
        {"and with 1", CDB_SGATE_COMB_ENUM, CDB_COMB_AND, {"1", "~a"}, "~a"},
        {"and of two", CDB_SGATE_COMB_ENUM, CDB_COMB_AND, {"a", "b"}, "gate"},
        {"or with 1", CDB_SGATE_COMB_ENUM, CDB_COMB_OR, {"a", "1", "b"}, "1"},
        {"or with 0", CDB_SGATE_COMB_ENUM, CDB_COMB_OR, {"0", "b"}, "b"},
        {"xor with 1", CDB_SGATE_COMB_ENUM, CDB_COMB_XOR, {"1", "a"}, "~a"},
        {"xor of constants", CDB_SGATE_COMB_ENUM, CDB_COMB_XOR, {"1", "1", "1"}, "1"},
        {"not of 0", CDB_SGATE_COMB_ENUM, CDB_COMB_NOT, {"0"}, "1"},
        {"not of a", CDB_SGATE_COMB_ENUM, CDB_COMB_NOT, {"~a"}, "a"},
        {"mux on 1", CDB_SGATE_MUX_ENUM, CDB_COMB_AND, {"a", "b", "1"}, "b"},
        {"mux on ~1", CDB_SGATE_MUX_ENUM, CDB_COMB_AND, {"a", "b", "~1"}, "a"},
        {"mux of one value", CDB_SGATE_MUX_ENUM, CDB_COMB_AND, {"~b", "~b", "a"}, "~b"},
        {"buffer", CDB_SGATE_BUFFER_ENUM, CDB_COMB_AND, {"~b"}, "~b"},
    };
    for (const REDUCE_CASE& c : cases) {
        SCOPED_TRACE(c.what);
        PINS p;
        CDB_SGATE_NODE* g = nullptr;
        if (c.type == CDB_SGATE_MUX_ENUM) g = p.add(new CDB_SGATE_MUX(nullptr));
        else if (c.type == CDB_SGATE_BUFFER_ENUM) g = p.add(new CDB_SGATE_BUFFER(nullptr));
        else g = p.add(new CDB_SGATE_COMB(nullptr, c.comb, static_cast<int>(c.inputs.size())));
        for (size_t k = 0; k < c.inputs.size(); ++k) engines::connect(g->get_iterm(k), input_of(p, c.inputs[k]));
        p.y->get_iterm(0)->change_fanin(g->get_oterm(0));
        engines_clean_up(*p.nl);
        SIG got = p.y_reads();
        if (c.expect == "gate") {
            EXPECT_EQ(p.nl->node_count(), 4u);
            EXPECT_FALSE(got.is_const());
        } else {
            EXPECT_EQ(p.nl->node_count(), 3u) << "the gate stays";
            EXPECT_TRUE(got == input_of(p, c.expect));
        }
    }
}

// A chain that folds away leaves its readers folded too, and logic that
// reaches no output goes with registers that only feed it.
TEST(EnginesCleanUp, FoldsThroughChainsAndRemovesDeadLogic) {
    PINS p;
    auto* g1 = p.add(new CDB_SGATE_COMB(nullptr, CDB_COMB_AND, 2));
    engines::connect(g1->get_iterm(0), p.sig_a());
    g1->get_iterm(1)->set_gnd();
    auto* g2 = p.add(new CDB_SGATE_COMB(nullptr, CDB_COMB_OR, 2));
    g2->get_iterm(0)->change_fanin(g1->get_oterm(0));
    engines::connect(g2->get_iterm(1), p.sig_b());
    auto* buf = p.add(new CDB_SGATE_BUFFER(nullptr));
    buf->get_iterm(0)->change_fanin(g2->get_oterm(0), 0, true);
    p.y->get_iterm(0)->change_fanin(buf->get_oterm(0));
    // Dead: a register loop and the gate it feeds.
    auto* ff = p.add(new CDB_SGATE_DFF(nullptr));
    auto* dead = p.add(new CDB_SGATE_COMB(nullptr, CDB_COMB_XOR, 2));
    dead->get_iterm(0)->change_fanin(ff->get_oterm(0));
    engines::connect(dead->get_iterm(1), p.sig_a());
    ff->get_iterm(0)->change_fanin(dead->get_oterm(0));
    engines::connect(ff->get_iterm(1), p.sig_b());
    auto* kept = p.add(new CDB_SGATE_DFF(nullptr));
    kept->set_preserve();

    engines_clean_up(*p.nl);
    EXPECT_EQ(p.nl->node_count(), 4u);
    EXPECT_TRUE(p.y_reads() == ~p.sig_b());
}

// Two registers with the same inputs are one; a register that can only
// hold its constant data is that constant, unless it powers up otherwise.
TEST(EnginesCleanUp, MergesEqualRegistersAndFoldsConstantOnes) {
    PINS p;
    auto reg = [&](const SIG& d, bool high) {
        auto* ff = p.add(new CDB_SGATE_DFF(nullptr));
        engines::connect(ff->get_iterm(0), d);
        engines::connect(ff->get_iterm(1), p.sig_b());
        ff->get_iterm(2)->set_vcc();
        ff->get_iterm(3)->set_vcc();
        ff->get_iterm(4)->set_vcc();
        if (high) ff->set_power_up_high();
        return ff;
    };
    auto* x = p.add(new CDB_SGATE_COMB(nullptr, CDB_COMB_XOR, 3));
    auto *r1 = reg(p.sig_a(), false), *r2 = reg(p.sig_a(), false), *r3 = reg(SIG::constant(false), false),
         *r4 = reg(SIG::constant(false), true);
    x->get_iterm(0)->change_fanin(r1->get_oterm(0));
    x->get_iterm(1)->change_fanin(r2->get_oterm(0));
    x->get_iterm(2)->change_fanin(r4->get_oterm(0));
    auto* o = p.add(new CDB_SGATE_COMB(nullptr, CDB_COMB_OR, 2));
    o->get_iterm(0)->change_fanin(x->get_oterm(0));
    o->get_iterm(1)->change_fanin(r3->get_oterm(0));
    p.y->get_iterm(0)->change_fanin(o->get_oterm(0));
    engines_clean_up(*p.nl);
    // y = r1 ^ r1 ^ r4 | 0: r2 and r3 go, and the OR with them.
    EXPECT_EQ(p.nl->node_count(), 6u);
    EXPECT_EQ(p.y_reads().term, x->get_oterm(0));
    EXPECT_EQ(x->get_iterm(1)->get_source(), r1->get_oterm(0));
    EXPECT_EQ(x->get_iterm(2)->get_source(), r4->get_oterm(0));
}

// A register whose data keeps it at one value once it is there (a
// constant, its own output, a mux or gate of those) is that value when it
// powers up to it or to anything and no clear or preset takes it away.
struct HOLD_CASE {
    const char* what;
    CDB_SGATE_TYPE type;  // the gate that feeds D from the register's output q and pin a
    CDB_COMB_TYPE comb;
    std::vector<std::string> inputs;  // 'q', 'a', '0', '1'; mux inputs are when0, when1, select
    const char* power_up;             // "low", "high", "dc"
    const char* async;                // "", "clear" or "preset" driven by pin b
    const char* expect;               // "0", "1" or "reg"
};

const HOLD_CASE hold_cases[] = {
    {"hold_or_load_zero", CDB_SGATE_MUX_ENUM, CDB_COMB_AND, {"q", "0", "a"}, "dc", "", "0"},
    {"hold_or_load_one_from_low", CDB_SGATE_MUX_ENUM, CDB_COMB_AND, {"q", "1", "a"}, "low", "", "reg"},
    {"hold_or_load_one_from_high", CDB_SGATE_MUX_ENUM, CDB_COMB_AND, {"q", "1", "a"}, "high", "", "1"},
    {"own_output", CDB_SGATE_BUFFER_ENUM, CDB_COMB_AND, {"q"}, "dc", "", "0"},
    {"and_with_own_output", CDB_SGATE_COMB_ENUM, CDB_COMB_AND, {"q", "a"}, "low", "", "0"},
    {"or_with_own_output", CDB_SGATE_COMB_ENUM, CDB_COMB_OR, {"q", "a"}, "dc", "", "1"},
    {"xor_with_own_output", CDB_SGATE_COMB_ENUM, CDB_COMB_XOR, {"q", "a"}, "dc", "", "reg"},
    {"loads_the_pin", CDB_SGATE_MUX_ENUM, CDB_COMB_AND, {"q", "a", "a"}, "dc", "", "reg"},
    {"clear_keeps_zero", CDB_SGATE_MUX_ENUM, CDB_COMB_AND, {"q", "0", "a"}, "dc", "clear", "0"},
    {"preset_leaves_zero", CDB_SGATE_MUX_ENUM, CDB_COMB_AND, {"q", "0", "a"}, "dc", "preset", "reg"},
};

class EnginesHold : public testing::TestWithParam<HOLD_CASE> {};

TEST_P(EnginesHold, FoldsRegistersThatKeepTheirValue) {
    const HOLD_CASE& c = GetParam();
    PINS p;
    auto* ff = p.add(new CDB_SGATE_DFF(nullptr));
    SIG q{ff->get_oterm(0), false, false};
    CDB_SGATE_NODE* g = c.type == CDB_SGATE_MUX_ENUM      ? p.add<CDB_SGATE_NODE>(new CDB_SGATE_MUX(nullptr))
                        : c.type == CDB_SGATE_BUFFER_ENUM ? p.add<CDB_SGATE_NODE>(new CDB_SGATE_BUFFER(nullptr))
                                                          : p.add<CDB_SGATE_NODE>(new CDB_SGATE_COMB(
                                                                nullptr, c.comb, static_cast<int>(c.inputs.size())));
    for (size_t k = 0; k < c.inputs.size(); ++k)
        engines::connect(g->get_iterm(static_cast<uint32_t>(k)), c.inputs[k] == "q" ? q : input_of(p, c.inputs[k]));
    engines::connect(ff->get_iterm(0), SIG{g->get_oterm(0), false, false});
    engines::connect(ff->get_iterm(1), p.sig_b());
    ff->get_iterm(2)->set_vcc();
    ff->get_iterm(3)->set_vcc();
    ff->get_iterm(4)->set_vcc();
    if (std::string(c.async) == "clear") engines::connect(ff->get_iterm(3), p.sig_b());
    if (std::string(c.async) == "preset") engines::connect(ff->get_iterm(4), p.sig_b());
    if (std::string(c.power_up) == "high") ff->set_power_up_high();
    if (std::string(c.power_up) == "dc") ff->set_power_up_dc();
    engines::connect(p.y->get_iterm(0), q);
    engines_clean_up(*p.nl);
    std::string expect = c.expect;
    if (expect == "reg") EXPECT_TRUE(p.y_reads() == q);
    else EXPECT_TRUE(p.y_reads() == SIG::constant(expect == "1"));
}

INSTANTIATE_TEST_SUITE_P(All, EnginesHold, testing::ValuesIn(hold_cases),
                         [](const auto& info) { return std::string(info.param.what); });

// Registers that read each other hold together or not at all: a ring of
// them each loading the next keeps its value, and one that can leave its
// value takes with it every register whose data reads it, however late
// that is found (in the order the registers are listed).
TEST(EnginesCleanUp, FoldsRegistersThatHoldOnlyTogether) {
    struct CASE {
        const char* what;
        // Per register, in list order: its data ("rK" the output of
        // register K, "a" the pin, "~" before one inverts it, "x&y" or
        // "x|y" a gate of two) and its power-up ("low", "high", "dc").
        std::vector<std::pair<std::string, std::string>> registers;
        std::vector<std::string> expect;  // per register: "0", "1" or "reg"
    } cases[] = {
        {"two_that_load_each_other", {{"r1", "low"}, {"r0", "low"}}, {"0", "0"}},
        {"two_that_load_each_other_inverted", {{"~r1", "high"}, {"~r0", "low"}}, {"1", "0"}},
        {"two_powering_up_to_anything", {{"r1", "dc"}, {"r0", "dc"}}, {"0", "0"}},
        {"a_ring_that_inverts_itself", {{"~r1", "dc"}, {"r0", "dc"}}, {"reg", "reg"}},
        {"a_ring_kept_low_by_a_gate", {{"r1&a", "low"}, {"r2", "low"}, {"r0", "low"}}, {"0", "0", "0"}},
        {"a_chain_that_ends_at_the_pin", {{"r1", "low"}, {"r2", "low"}, {"a", "low"}}, {"reg", "reg", "reg"}},
        {"a_ring_with_a_way_out", {{"r1", "low"}, {"r2|a", "low"}, {"r0", "low"}}, {"reg", "reg", "reg"}},
        {"a_ring_beside_a_register_that_leaves",
         {{"r1", "low"}, {"r0", "low"}, {"a", "low"}, {"r2&r0", "low"}},
         {"0", "0", "reg", "0"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        PINS p;
        std::vector<CDB_SGATE_DFF*> regs;
        std::vector<CDB_SGATE_IO*> outs;
        for (size_t i = 0; i < c.registers.size(); ++i) {
            regs.push_back(p.add(new CDB_SGATE_DFF(nullptr)));
            outs.push_back(p.pin(static_cast<uint32_t>(3 + i), CDB_IO_OUTPUT, ("y" + std::to_string(i)).c_str()));
        }
        auto source = [&](std::string s) {
            const bool inv = s[0] == '~';
            if (inv) s = s.substr(1);
            const SIG v = s == "a" ? p.sig_a() : SIG{regs[std::stoul(s.substr(1))]->get_oterm(0), false, false};
            return inv ? ~v : v;
        };
        for (size_t i = 0; i < c.registers.size(); ++i) {
            const auto& [data, power_up] = c.registers[i];
            CDB_SGATE_DFF* ff = regs[i];
            const size_t gate = data.find_first_of("&|");
            SIG d;
            if (gate == std::string::npos) {
                d = source(data);
            } else {
                auto* g = p.add(new CDB_SGATE_COMB(nullptr, data[gate] == '&' ? CDB_COMB_AND : CDB_COMB_OR, 2));
                engines::connect(g->get_iterm(0), source(data.substr(0, gate)));
                engines::connect(g->get_iterm(1), source(data.substr(gate + 1)));
                d = SIG{g->get_oterm(0), false, false};
            }
            engines::connect(ff->get_iterm(0), d);
            engines::connect(ff->get_iterm(1), p.sig_b());
            ff->get_iterm(2)->set_vcc();
            ff->get_iterm(3)->set_vcc();
            ff->get_iterm(4)->set_vcc();
            if (power_up == "high") ff->set_power_up_high();
            if (power_up == "dc") ff->set_power_up_dc();
            engines::connect(outs[i]->get_iterm(0), SIG{ff->get_oterm(0), false, false});
        }
        engines_clean_up(*p.nl);
        for (size_t i = 0; i < c.expect.size(); ++i) {
            SCOPED_TRACE("register " + std::to_string(i));
            const SIG got = engines::read(outs[i]->get_iterm(0));
            if (c.expect[i] == "reg") {
                EXPECT_FALSE(got.is_const());
            } else {
                EXPECT_TRUE(got == SIG::constant(c.expect[i] == "1"));
            }
        }
    }
}

// A mux holding the register's output on either side becomes its enable;
// nested holds AND their selects; a mux of other signals stays data.
TEST(EnginesCleanUp, MovesHoldingMuxesIntoTheEnable) {
    PINS p;
    auto* ff = p.add(new CDB_SGATE_DFF(nullptr));
    SIG q{ff->get_oterm(0), false, false};
    auto mux = [&](const SIG& when0, const SIG& when1, const SIG& sel) {
        auto* m = p.add(new CDB_SGATE_MUX(nullptr));
        engines::connect(m->get_iterm(0), when0);
        engines::connect(m->get_iterm(1), when1);
        engines::connect(m->get_iterm(2), sel);
        return SIG{m->get_oterm(0), false, false};
    };
    auto* c = p.pin(3, CDB_IO_INPUT, "c");
    SIG sc{c->get_oterm(0), false, false};
    // q <= a ? (b ? q : c) : q, then through a mux of pins only.
    SIG data = mux(sc, p.sig_b(), p.sig_a());
    engines::connect(ff->get_iterm(0), mux(q, mux(data, q, p.sig_b()), p.sig_a()));
    engines::connect(ff->get_iterm(1), p.sig_b());
    ff->get_iterm(2)->set_vcc();
    ff->get_iterm(3)->set_vcc();
    ff->get_iterm(4)->set_vcc();
    ff->set_power_up_dc();
    engines::connect(p.y->get_iterm(0), q);
    engines_clean_up(*p.nl);
    EXPECT_TRUE(engines::read(ff->get_iterm(0)) == data);
    SIG ena = engines::read(ff->get_iterm(2));
    ASSERT_FALSE(ena.is_const());
    const CDB_SGATE_NODE* g = ena.term->get_owner();
    ASSERT_EQ(g->get_sgate_type(), CDB_SGATE_COMB_ENUM);
    EXPECT_FALSE(ena.inv);
    EXPECT_TRUE(engines::read(g->get_iterm(0)) == p.sig_a());
    EXPECT_TRUE(engines::read(g->get_iterm(1)) == ~p.sig_b());
}

TEST(EnginesExpand, RefusesOperatorKindsItDoesNotKnow) {
    PINS p;
    auto* o = p.add(new CDB_SGATE_OPERATOR(nullptr, CDB_OPER_ROT_LEFT));
    o->set_string_name("rot");
    o->add_port(CDB_OPER_PORT_DATA_A, false, 2);
    o->add_port(CDB_OPER_PORT_DATA_B, false, 1);
    o->add_port(CDB_OPER_PORT_OUT, true, 2);
    std::string error;
    EXPECT_FALSE(engines_expand_operators(*p.nl, &error));
    EXPECT_NE(error.find("\"rot\""), std::string::npos) << error;
    EXPECT_EQ(p.nl->node_count(), 4u);
}

TEST(EnginesMap, RefusesNodesItCannotMapAndBadLutSizes) {
    PINS p;
    auto* o = p.add(new CDB_SGATE_OPERATOR(nullptr, CDB_OPER_ADDITION));
    o->set_string_name("sum");
    ENGINES_MAP_RESULT r;
    EXPECT_EQ(engines_map_to_atoms(p.h, {}, &r), nullptr);
    EXPECT_NE(r.error.find("\"sum\""), std::string::npos) << r.error;

    PINS q;
    ENGINES_MAP_OPTIONS seven;
    seven.lut_inputs = 7;
    EXPECT_EQ(engines_map_to_atoms(q.h, seven, &r), nullptr);
    EXPECT_NE(r.error.find("7 inputs"), std::string::npos) << r.error;
}

TEST(EnginesMap, MissingAbcNamesItsPackage) {
    PINS p;
    auto* g = p.add(new CDB_SGATE_COMB(nullptr, CDB_COMB_AND, 2));
    engines::connect(g->get_iterm(0), p.sig_a());
    engines::connect(g->get_iterm(1), p.sig_b());
    p.y->get_iterm(0)->change_fanin(g->get_oterm(0));
    std::filesystem::path empty = std::filesystem::temp_directory_path() / ("engines_no_tools" + std::to_string(getpid()));
    std::filesystem::create_directories(empty);
    const char* old = std::getenv("PATH");
    const std::string saved = old ? old : "";
    setenv("PATH", empty.c_str(), 1);
    ENGINES_MAP_RESULT r;
    auto atoms = engines_map_to_atoms(p.h, {}, &r);
    setenv("PATH", saved.c_str(), 1);  // later tests of this process run the tools
    std::filesystem::remove_all(empty);
    EXPECT_EQ(atoms, nullptr);
    EXPECT_NE(r.error.find("berkeley-abc"), std::string::npos) << r.error;
}

// Logic that needs no LUT maps without ABC: pins wired through, a register
// with inverted controls kept on its inputs, a constant as a wire from
// ground, no LUT.
TEST(EnginesMap, WiresAndRegistersNeedNoLogic) {
    PINS p;
    auto* ff = p.add(new CDB_SGATE_DFF(nullptr));
    engines::connect(ff->get_iterm(0), p.sig_a());
    engines::connect(ff->get_iterm(1), ~p.sig_b());
    ff->get_iterm(2)->set_gnd();
    ff->get_iterm(3)->set_vcc();
    ff->get_iterm(4)->set_vcc();
    ff->set_power_up_high();
    p.y->get_iterm(0)->change_fanin(ff->get_oterm(0));
    ENGINES_MAP_RESULT r;
    auto atoms = engines_map_to_atoms(p.h, {}, &r);
    ASSERT_NE(atoms, nullptr) << r.error;
    EXPECT_EQ(r.registers, 1u);
    EXPECT_EQ(r.luts, 0u) << "the enable tied low reads ground";
    std::string text, error;
    std::ostringstream out;
    ASSERT_TRUE(engines_write_atom_verilog(*atoms, "top", out, &error)) << error;
    text = out.str();
    EXPECT_NE(text.find(".CLK(~b)"), std::string::npos) << text;
    EXPECT_NE(text.find(".CLRN(1'b1)"), std::string::npos) << text;
    EXPECT_NE(text.find(" = 1'b0;"), std::string::npos) << text;
    EXPECT_NE(text.find("POWER_UP(\"high\")"), std::string::npos) << text;
    EXPECT_NE(text.find("output y;"), std::string::npos) << text;
}

// The device's register cell becomes the same register atom as a gate
// register: an input the cell lacks leaves the atom's port inactive, and
// the cell's power-up carries over.
TEST(EnginesMap, RegisterCellsBecomeTheSameRegisterAtom) {
    PINS p;
    auto* cell = p.add(new CDB_SGATE_WYSIWYG(nullptr, WYS_TYPE_FFCELL));
    engines::connect(cell->add_input_term(WYS_PORT_FF_D), p.sig_a());
    engines::connect(cell->add_input_term(WYS_PORT_FF_CLK), ~p.sig_b());
    engines::connect(cell->add_input_term(WYS_PORT_FF_PRN), p.sig_a());
    cell->add_output_term(WYS_OPORT_Q);
    cell->set_power_up_dc();
    p.y->get_iterm(0)->change_fanin(cell->get_oterm(0));
    ENGINES_MAP_RESULT r;
    std::string text = mapped_verilog(p, &r);
    EXPECT_EQ(r.registers, 1u);
    EXPECT_EQ(r.luts, 0u);
    for (const char* port : {".D(a)", ".CLK(~b)", ".ENA(1'b1)", ".CLRN(1'b1)", ".PRN(a)", ".SCLR(1'b0)", ".SSET(1'b0)",
                             "POWER_UP(\"dont_care\")"})
        EXPECT_NE(text.find(port), std::string::npos) << port << "\n" << text;
}

// A register cell's synchronous clear acts only while the cell is enabled:
// it becomes the atom's clear gated by the enable (one AND), the data stays
// a wire.
TEST(EnginesMap, RegisterCellClearIsGatedByItsEnable) {
    TORVANE_REQUIRE_TOOLS("berkeley-abc");
    PINS p;
    auto* c = p.pin(3, CDB_IO_INPUT, "c");
    auto* cell = p.add(new CDB_SGATE_WYSIWYG(nullptr, WYS_TYPE_FFCELL));
    engines::connect(cell->add_input_term(WYS_PORT_FF_D), SIG{c->get_oterm(0), false, false});
    engines::connect(cell->add_input_term(WYS_PORT_FF_CLK), p.sig_b());
    engines::connect(cell->add_input_term(WYS_PORT_FF_ENA), p.sig_b());
    engines::connect(cell->add_input_term(WYS_PORT_FF_SCLR), p.sig_a());
    cell->add_output_term(WYS_OPORT_Q);
    p.y->get_iterm(0)->change_fanin(cell->get_oterm(0));
    ENGINES_MAP_RESULT r;
    std::string text = mapped_verilog(p, &r);
    EXPECT_EQ(r.luts, 1u) << text;
    for (const char* port : {".D(c)", ".ENA(b)", ".SSET(1'b0)"})
        EXPECT_NE(text.find(port), std::string::npos) << port << "\n" << text;
    EXPECT_EQ(text.find(".SCLR(1'b0)"), std::string::npos) << text;
}

// The muxes at the top of a register's data become its synchronous set
// (or clear) and enable: q <= a ? 1 : (b ? c : q) reads its pins directly.
TEST(EnginesMap, SetAndEnableMuxesBecomeRegisterControls) {
    PINS p;
    auto* c = p.pin(3, CDB_IO_INPUT, "c");
    auto* ff = p.add(new CDB_SGATE_DFF(nullptr));
    auto mux = [&](const SIG& when0, const SIG& when1, const SIG& sel) {
        auto* m = p.add(new CDB_SGATE_MUX(nullptr));
        engines::connect(m->get_iterm(0), when0);
        engines::connect(m->get_iterm(1), when1);
        engines::connect(m->get_iterm(2), sel);
        return SIG{m->get_oterm(0), false, false};
    };
    SIG hold = mux(SIG{ff->get_oterm(0), false, false}, SIG{c->get_oterm(0), false, false}, p.sig_b());
    engines::connect(ff->get_iterm(0), ~mux(~hold, SIG::constant(false), p.sig_a()));
    engines::connect(ff->get_iterm(1), p.sig_b());
    ff->get_iterm(2)->set_vcc();
    ff->get_iterm(3)->set_vcc();
    ff->get_iterm(4)->set_vcc();
    p.y->get_iterm(0)->change_fanin(ff->get_oterm(0));
    ENGINES_MAP_RESULT r;
    std::string text = mapped_verilog(p, &r);
    EXPECT_EQ(r.luts, 0u);
    for (const char* port : {".D(c)", ".ENA(b)", ".SSET(a)", ".SCLR(1'b0)"})
        EXPECT_NE(text.find(port), std::string::npos) << port << "\n" << text;
}

// Pins named like Verilog keywords are written escaped, as any name that is
// no plain identifier: the written netlist must stay readable Verilog.
TEST(EnginesMap, KeywordNamesAreEscapedInTheAtomNetlist) {
    PINS p;
    p.a->set_string_name("wire");
    p.y->set_string_name("module");
    p.y->get_iterm(0)->change_fanin(p.a->get_oterm(0));
    ENGINES_MAP_RESULT r;
    auto atoms = engines_map_to_atoms(p.h, {}, &r);
    ASSERT_NE(atoms, nullptr) << r.error;
    std::ostringstream out;
    std::string error;
    ASSERT_TRUE(engines_write_atom_verilog(*atoms, "top", out, &error)) << error;
    const std::string text = out.str();
    for (const char* declaration : {"input \\wire ;", "output \\module ;", "input b;"})
        EXPECT_NE(text.find(declaration), std::string::npos) << declaration << "\n" << text;
    for (const char* bare : {" wire;", " module;", " wire)", "(wire", " wire,"})
        EXPECT_EQ(text.find(bare), std::string::npos) << bare << "\n" << text;
}

TEST(EnginesAtoms, LutMaskTextsRoundTrip) {
    struct CASE {
        uint64_t mask;
        int inputs;
        const char* text;
    } cases[] = {{0, 0, "0"}, {1, 0, "1"}, {2, 1, "2"}, {0x8, 2, "8"}, {0x96, 3, "96"},
                 {0x6996, 4, "6996"}, {0x8000000000000001ull, 6, "8000000000000001"}};
    for (const CASE& c : cases) {
        EXPECT_EQ(cdb_atom_lut_mask_text(c.mask, c.inputs), c.text);
        EXPECT_EQ(cdb_atom_lut_mask_parse(c.text, c.inputs), c.mask) << c.text;
    }
    EXPECT_FALSE(cdb_atom_lut_mask_parse("1F", 2)) << "more bits than four";
    EXPECT_FALSE(cdb_atom_lut_mask_parse("G", 2));
    EXPECT_FALSE(cdb_atom_lut_mask_parse("", 2));
}

}  // namespace
