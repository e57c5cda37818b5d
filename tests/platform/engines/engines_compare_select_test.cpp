// The largest of four words, picked in a tournament of comparisons written as
// gates, is mapped before ABC: every comparison a carry chain side by side,
// the last one as a selection among the comparisons of the words
// themselves, and one LUT per bit of the result. Short words, and
// comparisons written as trees, stay with ABC.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "engines/engines_map_internal.h"
#include "engines_lut_eval.h"

namespace {

// Writes two-input gates as BLIF covers under fresh names.
class GATES {
public:
    explicit GATES(std::ostringstream& s) : m_s(s) {}
    // x & y, each read inverted where asked.
    std::string and2(const std::string& x, bool nx, const std::string& y, bool ny) {
        const std::string out = "g" + std::to_string(m_next++);
        m_s << ".names " << x << " " << y << " " << out << "\n" << (nx ? '0' : '1') << (ny ? '0' : '1') << " 1\n";
        return out;
    }
    std::string or2(const std::string& x, const std::string& y) {
        const std::string out = "g" + std::to_string(m_next++);
        m_s << ".names " << x << " " << y << " " << out << "\n1- 1\n-1 1\n";
        return out;
    }
    std::string mux(const std::string& s, const std::string& one, const std::string& zero) {
        return or2(and2(s, false, one, false), and2(s, true, zero, false));
    }
    void buffer(const std::string& x, const std::string& out, bool inverted = false) {
        m_s << ".names " << x << " " << out << "\n" << (inverted ? "0 1\n" : "1 1\n");
    }

private:
    std::ostringstream& m_s;
    int m_next = 0;
};

// x <= y on two's complement words (nets lowest bit first), as a tree of
// greater-than and less-than pairs; ripple: as a chain from the lowest bit.
std::string less_or_equal(GATES& g, const std::vector<std::string>& x, const std::vector<std::string>& y, bool ripple) {
    const size_t n = x.size();
    std::vector<std::pair<std::string, std::string>> gl;  // (x above y, x below y) per bit
    for (size_t i = 0; i < n; ++i) {
        const bool sign = i + 1 == n;  // the sign bit counts the other way
        gl.emplace_back(g.and2(x[i], sign, y[i], !sign), g.and2(x[i], !sign, y[i], sign));
    }
    if (ripple) {
        // le_{i+1} = below_i | (!above_i & le_i), le_0 = 1
        std::string le = g.or2(gl[0].second, g.and2(gl[0].first, true, gl[0].first, true));
        for (size_t i = 1; i < n; ++i) le = g.or2(gl[i].second, g.and2(gl[i].first, true, le, false));
        return le;
    }
    while (gl.size() > 1) {
        std::vector<std::pair<std::string, std::string>> up;
        for (size_t i = 0; i + 1 < gl.size(); i += 2) {
            const auto& lo = gl[i];
            const auto& hi = gl[i + 1];
            up.emplace_back(g.or2(hi.first, g.and2(hi.second, true, lo.first, false)),
                            g.or2(hi.second, g.and2(hi.first, true, lo.second, false)));
        }
        if (gl.size() % 2) up.push_back(gl.back());
        gl = up;
    }
    return g.and2(gl[0].first, true, gl[0].first, true);
}

// Four signed words in0..in3 of n bits; s0 = in0 <= in1 picks in1 over in0,
// s1 = in2 <= in3 in3 over in2, and the picked words compare alike: outputs
// result (the word picked last) and address (its number).
std::string tournament_blif(int n, bool ripple) {
    std::ostringstream s;
    s << ".model tournament\n.inputs";
    std::vector<std::vector<std::string>> in(4);
    for (int w = 0; w < 4; ++w)
        for (int i = 0; i < n; ++i) {
            in[w].push_back("in" + std::to_string(w) + "_" + std::to_string(i));
            s << " " << in[w].back();
        }
    s << "\n.outputs";
    for (int i = 0; i < n; ++i) s << " result" << i;
    s << " address0 address1\n";
    GATES g(s);
    const std::string s0 = less_or_equal(g, in[0], in[1], ripple), s1 = less_or_equal(g, in[2], in[3], ripple);
    std::vector<std::string> w01, w23;
    for (int i = 0; i < n; ++i) {
        w01.push_back(g.mux(s0, in[1][i], in[0][i]));
        w23.push_back(g.mux(s1, in[3][i], in[2][i]));
    }
    const std::string a1 = less_or_equal(g, w01, w23, ripple);
    for (int i = 0; i < n; ++i) g.buffer(g.mux(a1, w23[i], w01[i]), "result" + std::to_string(i));
    g.buffer(g.mux(a1, s1, s0), "address0");
    g.buffer(a1, "address1");
    s << ".end\n";
    return s.str();
}

using engines_test::depth;
using engines_test::evaluate;

TEST(EnginesCompareSelect, TournamentOfComparisonsMapsToChainsSideBySide) {
    struct CASE {
        int bits;
        bool ripple;
    };
    for (const CASE c : {CASE{64, true}, CASE{48, true}, CASE{64, false}, CASE{24, true}}) {
        SCOPED_TRACE(std::to_string(c.bits) + (c.ripple ? " bits, rippled" : " bits, as a tree"));
        const engines::PREMAPPED_SELECTS m = engines::map_compare_selects(tournament_blif(c.bits, c.ripple), 6);
        if (c.bits < 32 || !c.ripple) {
            // Short words, and comparisons written as trees: a cut mapper
            // makes them shallower than chains.
            EXPECT_EQ(m.comparisons, 0u);
            EXPECT_TRUE(m.luts.luts.empty());
            continue;
        }
        ASSERT_EQ(m.rest_outputs, 0u);
        EXPECT_EQ(m.selections, 1u);
        EXPECT_EQ(m.comparisons, 6u);
        // Six chains of at most one LUT a bit pair and a block LUT every four
        // bits, the selection and its select bit, a LUT per result bit.
        const size_t chain_max = static_cast<size_t>(c.bits / 2 + c.bits / 8 + 1);
        EXPECT_LE(m.luts.luts.size(), 6 * chain_max + 3 + static_cast<size_t>(c.bits) + 1);
        EXPECT_LE(depth(m.luts), 2 * c.bits / 5 + 3);
        std::mt19937_64 random(c.bits);
        for (int trial = 0; trial < 400; ++trial) {
            // Words that often share their upper bits, so that the low bits decide.
            std::vector<int64_t> word(4);
            std::unordered_map<std::string, bool> inputs;
            const uint64_t base = random();
            for (int w = 0; w < 4; ++w) {
                const int differ = static_cast<int>(random() % (c.bits + 1));
                uint64_t v = base ^ (differ == 0 ? 0 : random() & ((uint64_t{1} << (differ - 1)) * 2 - 1));
                if (trial % 7 == 0) v = base;
                if (c.bits < 64) v &= (uint64_t{1} << c.bits) - 1;
                for (int i = 0; i < c.bits; ++i) inputs["in" + std::to_string(w) + "_" + std::to_string(i)] = (v >> i) & 1u;
                word[w] = static_cast<int64_t>(v << (64 - c.bits)) >> (64 - c.bits);
            }
            const int pick01 = word[0] <= word[1] ? 1 : 0, pick23 = word[2] <= word[3] ? 3 : 2;
            const int pick = word[pick01] <= word[pick23] ? pick23 : pick01;
            const auto v = evaluate(m.luts, inputs);
            int64_t result = 0;
            for (int i = 0; i < c.bits; ++i) result |= int64_t{v.at("result" + std::to_string(i))} << i;
            result = static_cast<int64_t>(static_cast<uint64_t>(result) << (64 - c.bits)) >> (64 - c.bits);
            ASSERT_EQ(result, word[pick]) << "trial " << trial;
            ASSERT_EQ(v.at("address0") + 2 * v.at("address1"), pick) << "trial " << trial;
        }
    }
}

}  // namespace
