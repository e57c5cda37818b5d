// A BLIF writer that keeps its covers writes the same text as one that
// does not, and the covers it keeps are what reading that text back gives:
// the same LUTs (inputs, output, truth table) in the same order, and the
// same refusal of a cover wider than the LUTs. Each case is a small gate
// netlist between input pins, written with the roots the case asks for.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "engines/engines_aig_graph.h"
#include "engines/engines_gates.h"
#include "engines/engines_map_internal.h"
#include "engines/engines_written_logic.h"
#include "sgate/sgate.h"

namespace {

using engines::BLIF_LUT;
using engines::BLIF_NETLIST;
using engines::BLIF_WRITER;
using engines::SIG;

// Input pins p0..p5 (or as many as asked) of a netlist; the case's gates
// read them.
struct NET {
    CDB_SGATE_HIERARCHY h;
    CDB_SGATE_NETLIST* nl;
    std::vector<CDB_SGATE_IO*> pins;
    explicit NET(uint32_t pin_count = 6) {
        h.set_netlist(new CDB_SGATE_NETLIST);
        nl = h.get_netlist();
        for (uint32_t i = 0; i < pin_count; ++i) {
            auto* p = new CDB_SGATE_IO(i, CDB_IO_INPUT);
            p->set_string_name("p" + std::to_string(i));
            nl->add_node(p);
            pins.push_back(p);
        }
    }
    SIG pin(size_t i, bool inv = false) const { return SIG{pins[i]->get_oterm(0), inv, false}; }
    // A node reading the signals, one per input term.
    template <typename NODE>
    SIG add(NODE* n, const std::vector<SIG>& ins) {
        nl->add_node(n);
        for (size_t k = 0; k < ins.size(); ++k) engines::connect(n->get_iterm(static_cast<uint32_t>(k)), ins[k]);
        return SIG{n->get_oterm(0), false, false};
    }
    SIG lut(uint64_t mask, const std::vector<SIG>& ins) {
        const int n = static_cast<int>(ins.size());
        return add(new CDB_SGATE_LUT(nullptr, n, CDB_LUTMASK(mask, n)), ins);
    }
    SIG comb(CDB_COMB_TYPE t, const std::vector<SIG>& ins) {
        return add(new CDB_SGATE_COMB(nullptr, t, static_cast<int>(ins.size())), ins);
    }
};

std::string text_of(const BLIF_LUT& l) {
    std::string t = l.output + "=" + std::to_string(l.mask) + "(";
    for (size_t k = 0; k < l.inputs.size(); ++k) t += (k ? "," : "") + l.inputs[k];
    return t + ")";
}

std::vector<std::string> texts(const BLIF_NETLIST& nl) {
    std::vector<std::string> out;
    for (const BLIF_LUT& l : nl.luts) out.push_back(text_of(l));
    return out;
}

// A root the writer is asked for: output(sigs[0]), and_output(sigs), or
// cover_output(sigs, rows).
struct ROOT {
    enum { OUTPUT, AND, COVER } kind;
    std::vector<SIG> sigs;
    std::vector<std::string> rows = {};
};

void ask(BLIF_WRITER& w, const std::vector<ROOT>& roots) {
    for (const ROOT& r : roots) {
        if (r.kind == ROOT::OUTPUT) w.output(r.sigs[0]);
        if (r.kind == ROOT::AND) w.and_output(r.sigs);
        if (r.kind == ROOT::COVER) w.cover_output(r.sigs, r.rows);
    }
}

struct KEEP_CASE {
    const char* name;
    int k;
    // Builds the gates and gives the roots.
    std::function<std::vector<ROOT>(NET&)> roots;
    bool refused = false;  // a cover is wider than k: reading the text refuses it too
};

const KEEP_CASE keep_cases[] = {
    {"luts_with_inverted_repeated_and_constant_inputs", 6,
     [](NET& n) {
         SIG a = n.lut(0x96, {n.pin(0), n.pin(1, true), SIG::constant(true)});
         SIG b = n.lut(0x6, {n.pin(2), n.pin(2)});
         SIG c = n.lut(0xFEDCBA9876543210ULL, {a, b, n.pin(3, true), n.pin(4), n.pin(5, true), SIG::constant(false)});
         SIG d = n.lut(0x1, {});
         SIG e = n.lut(0x0, {n.pin(0, true)});
         return std::vector<ROOT>{{ROOT::OUTPUT, {c}}, {ROOT::OUTPUT, {~a}}, {ROOT::OUTPUT, {d}}, {ROOT::OUTPUT, {e}}};
     }},
    {"gates_of_every_kind", 6,
     [](NET& n) {
         SIG x3 = n.comb(CDB_COMB_XOR, {n.pin(0), n.pin(1, true), n.pin(2)});
         SIG x1 = n.comb(CDB_COMB_XOR, {n.pin(3, true)});
         SIG both = n.comb(CDB_COMB_AND, {x3, ~x1, n.pin(4)});
         SIG either = n.comb(CDB_COMB_OR, {both, n.pin(5, true)});
         SIG no = n.comb(CDB_COMB_NOT, {either});
         SIG kept = n.comb(CDB_COMB_NAME_KEEPER, {no});
         SIG none_and = n.comb(CDB_COMB_AND, {});
         SIG none_or = n.comb(CDB_COMB_OR, {});
         SIG mux = n.add(new CDB_SGATE_MUX(nullptr), {kept, ~none_and, n.pin(1)});
         SIG buf = n.add(new CDB_SGATE_BUFFER(nullptr), {~mux});
         return std::vector<ROOT>{{ROOT::OUTPUT, {buf}}, {ROOT::OUTPUT, {none_or}}};
     }},
    {"roots_of_every_kind", 6,
     [](NET& n) {
         const std::vector<SIG> three = {n.pin(3), n.pin(4, true), n.pin(5)};
         return std::vector<ROOT>{{ROOT::OUTPUT, {n.pin(0)}},
                                  {ROOT::OUTPUT, {n.pin(0, true)}},
                                  {ROOT::OUTPUT, {SIG::constant(false)}},
                                  {ROOT::OUTPUT, {SIG::constant(true)}},
                                  {ROOT::AND, {n.pin(1), n.pin(2, true), SIG::constant(true)}},
                                  {ROOT::AND, {}},
                                  {ROOT::COVER, three, {"1-0", "-11", "000"}},
                                  // Asked twice: written once.
                                  {ROOT::COVER, three, {"1-0", "-11", "000"}}};
     }},
    {"a_lut_wider_than_k", 4,
     [](NET& n) {
         return std::vector<ROOT>{{ROOT::OUTPUT, {n.lut(0x8000, {n.pin(0), n.pin(1), n.pin(2), n.pin(3), n.pin(4)})}}};
     },
     true},
    {"an_enable_wider_than_k", 4,
     [](NET& n) {
         return std::vector<ROOT>{{ROOT::OUTPUT, {n.lut(0x8, {n.pin(0), n.pin(1)})}},
                                  {ROOT::AND, {n.pin(0), n.pin(1), n.pin(2), n.pin(3), n.pin(4, true)}}};
     },
     true},
    {"an_enable_wider_than_a_truth_table", 6,
     [](NET& n) {
         std::vector<SIG> all;
         for (size_t i = 0; i < 6; ++i) all.push_back(n.pin(i));
         all.push_back(n.lut(0x2, {n.pin(0)}));
         return std::vector<ROOT>{{ROOT::AND, all}};
     },
     true},
};

class EnginesBlifWrite : public testing::TestWithParam<KEEP_CASE> {};

TEST_P(EnginesBlifWrite, KeptCoversAreWhatTheTextReadsBackAs) {
    const KEEP_CASE& c = GetParam();
    NET n;
    const std::vector<ROOT> roots = c.roots(n);
    BLIF_WRITER plain(*n.nl), writer(*n.nl, true);
    ask(plain, roots);
    plain.write_pending();
    ask(writer, roots);
    writer.write_pending();
    const std::string text = writer.text();
    EXPECT_EQ(text, plain.text());
    if (c.refused) {
        EXPECT_THROW(engines::read_blif(text, c.k), engines::MAP_ERROR);
        EXPECT_THROW(writer.written_luts(c.k), engines::MAP_ERROR);
        EXPECT_EQ(writer.text(), text) << "a refusal leaves the text for ABC";
        return;
    }
    const BLIF_NETLIST read = engines::read_blif(text, c.k);
    ASSERT_FALSE(read.luts.empty());
    EXPECT_EQ(texts(writer.written_luts(c.k)), texts(read)) << text;
}

INSTANTIATE_TEST_SUITE_P(All, EnginesBlifWrite, testing::ValuesIn(keep_cases),
                         [](const testing::TestParamInfo<KEEP_CASE>& info) { return std::string(info.param.name); });

// A writer that keeps nothing has nothing to give: it refuses rather than
// give an empty mapping.
TEST(EnginesBlifWrite, WriterThatKeepsNoCoversRefuses) {
    NET n;
    BLIF_WRITER writer(*n.nl);
    writer.output(n.pin(0, true));
    writer.write_pending();
    EXPECT_THROW(writer.written_luts(6), engines::MAP_ERROR);
    EXPECT_EQ(engines::read_blif(writer.text(), 6).luts.size(), 1u);
}

// The text itself, line by line, for a writer that keeps its covers and one
// that does not: the model's inputs and outputs, the constant's cover ahead
// of the others, the outputs' covers in the order they were asked for, each
// gate's cover once (the last one found first; an XOR as a chain of
// two-input covers), then the end.
TEST(EnginesBlifWrite, TextIsTheModelLineByLine) {
    NET n(3);
    const SIG a = n.comb(CDB_COMB_AND, {n.pin(0), n.pin(1, true)});
    const SIG o = n.comb(CDB_COMB_OR, {a, n.pin(2)});
    const SIG x = n.comb(CDB_COMB_XOR, {o, n.pin(0), a});
    const std::string expected =
        ".model logic\n.inputs i2 i3 i5\n.outputs o0 o1 o2\n"
        ".names c1\n1\n"
        ".names n0 o0\n0 1\n"
        ".names c1 o1\n1 1\n"
        ".names n1 o2\n1 1\n"
        ".names i2 i3 n1\n10 1\n"
        ".names n4 i2 n0_x1\n01 1\n10 1\n"
        ".names n0_x1 n1 n0\n01 1\n10 1\n"
        ".names n1 i5 n4\n1- 1\n-1 1\n"
        ".end\n";
    for (const bool keep : {false, true}) {
        BLIF_WRITER writer(*n.nl, keep);
        writer.output(~x);
        writer.output(SIG::constant(true));
        writer.output(a);
        writer.write_pending();
        EXPECT_EQ(writer.text(), expected) << (keep ? "keeping covers" : "plain");
    }
}

// ---- the written logic as the rewrites take it ----------------------------------

// Gate netlists of the shapes the rewrites look for, each with the roots
// it asks the writer for: a ripple-carry adder of XOR, AND and OR gates,
// a round-robin arbiter whose grants are chains of AND and OR steps, and
// the larger of two signed words picked by a comparison chain and muxes.
SIG xor2(NET& n, SIG a, SIG b) { return n.comb(CDB_COMB_XOR, {a, b}); }
SIG and2(NET& n, SIG a, SIG b) { return n.comb(CDB_COMB_AND, {a, b}); }
SIG or2(NET& n, SIG a, SIG b) { return n.comb(CDB_COMB_OR, {a, b}); }

std::vector<ROOT> adder_roots(NET& n, int bits) {
    std::vector<ROOT> roots;
    SIG carry = SIG::constant(false);
    for (int i = 0; i < bits; ++i) {
        const SIG a = n.pin(2 * i), b = n.pin(2 * i + 1), x = xor2(n, a, b), g = and2(n, a, b);
        roots.push_back({ROOT::OUTPUT, {i ? xor2(n, x, carry) : x}});
        carry = i ? or2(n, g, and2(n, x, carry)) : g;
    }
    roots.push_back({ROOT::OUTPUT, {carry}});
    return roots;
}

std::vector<ROOT> arbiter_roots(NET& n, int requesters) {
    auto pri = [&](int i) { return n.pin(2 * i); };
    auto req = [&](int i) { return n.pin(2 * i + 1); };
    std::vector<ROOT> roots;
    for (int i = 0; i < requesters; ++i) {
        SIG token = pri((i + 1) % requesters);
        for (int d = 2; d <= requesters; ++d)
            token = or2(n, pri((i + d) % requesters), and2(n, token, ~req((i + d - 1) % requesters)));
        roots.push_back({ROOT::OUTPUT, {and2(n, req(i), token)}});
    }
    return roots;
}

std::vector<ROOT> maximum_roots(NET& n, int bits) {
    auto x = [&](int i) { return n.pin(i); };
    auto y = [&](int i) { return n.pin(bits + i); };
    SIG le = SIG::constant(true);
    for (int i = 0; i < bits; ++i) {
        const bool sign = i + 1 == bits;
        const SIG above = and2(n, sign ? ~x(i) : x(i), sign ? y(i) : ~y(i));
        const SIG below = and2(n, sign ? x(i) : ~x(i), sign ? ~y(i) : y(i));
        le = or2(n, below, and2(n, ~above, le));
    }
    std::vector<ROOT> roots;
    for (int i = 0; i < bits; ++i) roots.push_back({ROOT::OUTPUT, {n.add(new CDB_SGATE_MUX(nullptr), {x(i), y(i), le})}});
    roots.push_back({ROOT::OUTPUT, {le}});
    return roots;
}

struct LOGIC_CASE {
    const char* name;
    uint32_t pins;
    std::function<std::vector<ROOT>(NET&)> roots;
    bool rewritten = false;  // a rewrite takes part of it (an addition, the chains)
};
void PrintTo(const LOGIC_CASE& c, std::ostream* os) { *os << c.name; }

const LOGIC_CASE logic_cases[] = {
    // The keeping writer's cases, written plainly: LUT nodes, every kind
    // of gate, every kind of root, the constants' covers.
    {"luts_and_constants", 6, keep_cases[0].roots},
    {"gates_of_every_kind", 6, keep_cases[1].roots},
    {"roots_of_every_kind", 6, keep_cases[2].roots},
    {"adder", 64, [](NET& n) { return adder_roots(n, 32); }, true},
    {"arbiter_large_enough_for_the_rewrites_side_by_side", 96, [](NET& n) { return arbiter_roots(n, 48); }, true},
    {"maximum", 80, [](NET& n) { return maximum_roots(n, 40); }},
    {"all_three", 96,
     [](NET& n) {
         std::vector<ROOT> roots = adder_roots(n, 32), more = arbiter_roots(n, 12), max = maximum_roots(n, 32);
         roots.insert(roots.end(), more.begin(), more.end());
         roots.insert(roots.end(), max.begin(), max.end());
         return roots;
     },
     true},
};

// Each node of a graph with its two fanins, and the outputs' literals.
std::vector<std::pair<engines::aig::LIT, engines::aig::LIT>> nodes_of(const engines::aig::GRAPH& g) {
    std::vector<std::pair<engines::aig::LIT, engines::aig::LIT>> out;
    for (uint32_t i = 0; i < g.nodes(); ++i) out.push_back(g.fanins(i));
    return out;
}

class EnginesWrittenLogicTaken : public testing::TestWithParam<LOGIC_CASE> {};

// The logic the writer hands the rewrites is what reading its text back
// gives: the same header, inputs, outputs and covers, the same graph built
// from them, and the same rewrites run on it; it is handed over once.
TEST_P(EnginesWrittenLogicTaken, IsWhatTheTextReadsBackAs) {
    const LOGIC_CASE& c = GetParam();
    NET n(c.pins);
    BLIF_WRITER writer(*n.nl);
    ask(writer, c.roots(n));
    writer.write_pending();
    const std::string text = writer.text();
    std::optional<engines::LOGIC> taken = writer.take_logic();
    ASSERT_TRUE(taken.has_value());
    EXPECT_FALSE(writer.take_logic().has_value());
    EXPECT_EQ(writer.text(), text) << "taking the logic leaves the text";
    engines::LOGIC read;
    ASSERT_TRUE(engines::read_logic(text, &read));

    EXPECT_EQ(taken->header, read.header);
    EXPECT_EQ(taken->inputs, read.inputs);
    EXPECT_EQ(taken->outputs, read.outputs);
    ASSERT_EQ(taken->covers.size(), read.covers.size());
    for (const auto& [net, cover] : read.covers) {
        SCOPED_TRACE(net);
        auto it = taken->covers.find(net);
        ASSERT_NE(it, taken->covers.end());
        EXPECT_EQ(it->second.ins, cover.ins);
        EXPECT_EQ(it->second.rows, cover.rows);
        EXPECT_EQ(it->second.off_set, cover.off_set);
    }

    engines::aig::GRAPH from_taken(taken->inputs.size()), from_read(read.inputs.size());
    std::vector<uint32_t> taken_outputs, read_outputs;
    ASSERT_TRUE(engines::build_outputs(*taken, from_taken, &taken_outputs));
    ASSERT_TRUE(engines::build_outputs(read, from_read, &read_outputs));
    EXPECT_EQ(taken_outputs, read_outputs);
    EXPECT_EQ(nodes_of(from_taken), nodes_of(from_read));

    auto proved = [](const engines::PREMAPPED_SELECTS&) { return true; };
    const engines::REWRITES_BEFORE_ABC want = engines::rewrite_before_abc(text, 6, proved),
                                       got = engines::rewrite_before_abc(text, std::move(taken), 6, proved);
    EXPECT_EQ(got.selects.comparisons, want.selects.comparisons);
    EXPECT_EQ(got.selects.rest, want.selects.rest);
    EXPECT_EQ(texts(got.selects.luts), texts(want.selects.luts));
    EXPECT_EQ(got.adders.chains, want.adders.chains);
    EXPECT_EQ(got.adders.rest, want.adders.rest);
    EXPECT_EQ(texts(got.adders.luts), texts(want.adders.luts));
    EXPECT_EQ(got.rebalanced, want.rebalanced);
    EXPECT_EQ(got.adders.chains > 0 || !got.rebalanced.empty(), c.rewritten);
}

INSTANTIATE_TEST_SUITE_P(All, EnginesWrittenLogicTaken, testing::ValuesIn(logic_cases),
                         [](const testing::TestParamInfo<LOGIC_CASE>& info) { return std::string(info.param.name); });

// A writer that keeps its covers hands no logic over: the rewrites read
// its text.
TEST(EnginesWrittenLogicTaken, WriterThatKeepsCoversHandsNoneOver) {
    NET n;
    BLIF_WRITER writer(*n.nl, true);
    writer.output(n.pin(0, true));
    writer.write_pending();
    EXPECT_FALSE(writer.take_logic().has_value());
}

}  // namespace
