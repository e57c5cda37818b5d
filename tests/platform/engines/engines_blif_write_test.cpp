// A BLIF writer that keeps its covers writes the same text as one that
// does not, and the covers it keeps are what reading that text back gives:
// the same LUTs (inputs, output, truth table) in the same order, and the
// same refusal of a cover wider than the LUTs. Each case is a small gate
// netlist between input pins, written with the roots the case asks for.
#include <gtest/gtest.h>

#include <functional>

#include "engines/engines_gates.h"
#include "engines/engines_map_internal.h"
#include "sgate/sgate.h"

namespace {

using engines::BLIF_LUT;
using engines::BLIF_NETLIST;
using engines::BLIF_WRITER;
using engines::SIG;

// Input pins p0..p5 of a netlist; the case's gates read them.
struct NET {
    CDB_SGATE_HIERARCHY h;
    CDB_SGATE_NETLIST* nl;
    std::vector<CDB_SGATE_IO*> pins;
    NET() {
        h.set_netlist(new CDB_SGATE_NETLIST);
        nl = h.get_netlist();
        for (uint32_t i = 0; i < 6; ++i) {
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

}  // namespace
