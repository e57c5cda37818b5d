// The rewrites the mapper runs before ABC sees the logic (comparisons and
// their selections, ripple-carry additions, chains of AND and OR steps)
// hand on, together, what each one in turn hands the next, on logic large
// enough for them to run side by side and on smaller logic: whichever of
// them takes something, and where a proof of the comparisons' LUTs fails.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engines/engines_map_internal.h"

namespace {

// A part of a BLIF model: its inputs, outputs and covers, every net named
// after the part's prefix.
struct PART {
    std::vector<std::string> inputs, outputs;
    std::ostringstream covers;
};

// A round-robin arbiter of n requesters: grant i is req i and a token that
// starts at any j with pri j and passes each later place (around the ring,
// up to i) only while that place's req is low, each grant written as its
// own chain once around the ring.
void arbiter(PART& p, const std::string& at, int n) {
    for (int i = 0; i < n; ++i) {
        p.inputs.push_back(at + "pri" + std::to_string(i));
        p.inputs.push_back(at + "req" + std::to_string(i));
        p.outputs.push_back(at + "grant" + std::to_string(i));
    }
    for (int i = 0; i < n; ++i) {
        const std::string g = at + "g" + std::to_string(i) + "_";
        std::string t = at + "pri" + std::to_string((i + 1) % n);
        for (int d = 2; d <= n; ++d) {
            const int j = (i + d) % n, prev = (i + d - 1 + n) % n;
            const std::string held = g + "h" + std::to_string(d), next = g + "t" + std::to_string(d);
            p.covers << ".names " << t << " " << at << "req" << prev << " " << held << "\n10 1\n";
            p.covers << ".names " << at << "pri" << j << " " << held << " " << next << "\n1- 1\n-1 1\n";
            t = next;
        }
        p.covers << ".names " << at << "req" << i << " " << t << " " << at << "grant" << i << "\n11 1\n";
    }
}

// An n-bit ripple-carry adder of two words, its n + 1 sum bits outputs.
void adder(PART& p, const std::string& at, int n) {
    std::string c;
    for (int i = 0; i < n; ++i) {
        const std::string a = at + "a" + std::to_string(i), b = at + "b" + std::to_string(i),
                          x = at + "x" + std::to_string(i), g = at + "g" + std::to_string(i),
                          sum = at + "s" + std::to_string(i), next = at + "c" + std::to_string(i + 1);
        p.inputs.push_back(a);
        p.inputs.push_back(b);
        p.outputs.push_back(sum);
        p.covers << ".names " << a << " " << b << " " << x << "\n01 1\n10 1\n";
        p.covers << ".names " << a << " " << b << " " << g << "\n11 1\n";
        if (c.empty()) {
            p.covers << ".names " << x << " " << sum << "\n1 1\n.names " << g << " " << next << "\n1 1\n";
        } else {
            const std::string q = at + "p" + std::to_string(i);
            p.covers << ".names " << x << " " << c << " " << sum << "\n01 1\n10 1\n";
            p.covers << ".names " << x << " " << c << " " << q << "\n11 1\n";
            p.covers << ".names " << g << " " << q << " " << next << "\n1- 1\n-1 1\n";
        }
        c = next;
    }
    p.outputs.push_back(at + "s" + std::to_string(n));
    p.covers << ".names " << c << " " << at << "s" << n << "\n1 1\n";
}

// Two-input gates as covers under fresh names after a prefix.
class GATES {
public:
    GATES(PART& p, std::string at) : m_p(p), m_at(std::move(at)) {}
    // x & y, each read inverted where asked.
    std::string and2(const std::string& x, bool nx, const std::string& y, bool ny) {
        const std::string out = fresh();
        m_p.covers << ".names " << x << " " << y << " " << out << "\n" << (nx ? '0' : '1') << (ny ? '0' : '1') << " 1\n";
        return out;
    }
    std::string or2(const std::string& x, const std::string& y) {
        const std::string out = fresh();
        m_p.covers << ".names " << x << " " << y << " " << out << "\n1- 1\n-1 1\n";
        return out;
    }
    std::string mux(const std::string& s, const std::string& one, const std::string& zero) {
        return or2(and2(s, false, one, false), and2(s, true, zero, false));
    }
    void buffer(const std::string& x, const std::string& out) { m_p.covers << ".names " << x << " " << out << "\n1 1\n"; }

private:
    std::string fresh() { return m_at + "g" + std::to_string(m_next++); }
    PART& m_p;
    std::string m_at;
    int m_next = 0;
};

// x <= y on two's complement words (nets lowest bit first), written as a
// ripple chain from the lowest bit.
std::string less_or_equal(GATES& g, const std::vector<std::string>& x, const std::vector<std::string>& y) {
    std::vector<std::pair<std::string, std::string>> gl;  // (x above y, x below y) per bit
    for (size_t i = 0; i < x.size(); ++i) {
        const bool sign = i + 1 == x.size();  // the sign bit counts the other way
        gl.emplace_back(g.and2(x[i], sign, y[i], !sign), g.and2(x[i], !sign, y[i], sign));
    }
    std::string le = g.or2(gl[0].second, g.and2(gl[0].first, true, gl[0].first, true));
    for (size_t i = 1; i < x.size(); ++i) le = g.or2(gl[i].second, g.and2(gl[i].first, true, le, false));
    return le;
}

// The largest of four signed n-bit words, picked pairwise by comparisons
// and the picked words compared alike; outputs the word and its number.
void maximum(PART& p, const std::string& at, int n) {
    std::vector<std::vector<std::string>> in(4);
    for (int w = 0; w < 4; ++w)
        for (int i = 0; i < n; ++i) {
            in[w].push_back(at + "in" + std::to_string(w) + "_" + std::to_string(i));
            p.inputs.push_back(in[w].back());
        }
    for (int i = 0; i < n; ++i) p.outputs.push_back(at + "max" + std::to_string(i));
    p.outputs.push_back(at + "address0");
    p.outputs.push_back(at + "address1");
    GATES g(p, at);
    const std::string s0 = less_or_equal(g, in[0], in[1]), s1 = less_or_equal(g, in[2], in[3]);
    std::vector<std::string> w01, w23;
    for (int i = 0; i < n; ++i) {
        w01.push_back(g.mux(s0, in[1][i], in[0][i]));
        w23.push_back(g.mux(s1, in[3][i], in[2][i]));
    }
    const std::string a1 = less_or_equal(g, w01, w23);
    for (int i = 0; i < n; ++i) g.buffer(g.mux(a1, w23[i], w01[i]), at + "max" + std::to_string(i));
    g.buffer(g.mux(a1, s1, s0), at + "address0");
    g.buffer(a1, at + "address1");
}

std::string model(const PART& p) {
    std::ostringstream s;
    s << ".model logic\n.inputs";
    for (const std::string& i : p.inputs) s << " " << i;
    s << "\n.outputs";
    for (const std::string& o : p.outputs) s << " " << o;
    s << "\n" << p.covers.str() << ".end\n";
    return s.str();
}

void expect_same_luts(const engines::BLIF_NETLIST& got, const engines::BLIF_NETLIST& want) {
    ASSERT_EQ(got.luts.size(), want.luts.size());
    for (size_t i = 0; i < got.luts.size(); ++i) {
        EXPECT_EQ(got.luts[i].output, want.luts[i].output);
        EXPECT_EQ(got.luts[i].inputs, want.luts[i].inputs);
        EXPECT_EQ(got.luts[i].mask, want.luts[i].mask);
    }
}

}  // namespace

TEST(EnginesRewrites, TogetherTheyHandOnWhatEachInTurnHandsTheNext) {
    struct CASE {
        const char* what;
        int requesters, adder_bits, maximum_bits;
        bool proof_holds;
        // What each rewrite takes, as the case is built to have it.
        bool selects_take, adders_take, chains_rebuilt;
    } cases[] = {
        {"large, only the chains rebuilt", 48, 0, 0, true, false, false, true},
        {"large, an addition taken, then the chains of the rest", 48, 32, 0, true, false, true, true},
        {"large, a selection, an addition, then the chains of the rest", 48, 32, 48, true, true, true, true},
        {"large, the selection's proof failing", 48, 32, 48, false, false, true, true},
        {"large, the addition alone", 0, 850, 0, true, false, true, false},
        {"small, a selection, an addition, then the chains of the rest", 12, 32, 48, true, true, true, true},
        {"small, only the chains rebuilt", 12, 0, 0, true, false, false, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        PART part;
        if (c.maximum_bits) maximum(part, "m_", c.maximum_bits);
        if (c.adder_bits) adder(part, "a_", c.adder_bits);
        if (c.requesters) arbiter(part, "r_", c.requesters);
        const std::string written = model(part);
        int proofs = 0;
        const engines::REWRITES_BEFORE_ABC got =
            engines::rewrite_before_abc(written, 6, [&](const engines::PREMAPPED_SELECTS& s) {
                ++proofs;
                EXPECT_GT(s.comparisons, 0u);
                return c.proof_holds;
            });

        // The same rewrites, one after the other, each on what the one
        // before left.
        engines::PREMAPPED_SELECTS selects = engines::map_compare_selects(written, 6);
        EXPECT_EQ(proofs, selects.comparisons ? 1 : 0);
        if (!c.proof_holds) selects = {};
        const std::string& after_selects = selects.comparisons ? selects.rest : written;
        const engines::PREMAPPED_ADDERS adders = engines::map_adder_chains(after_selects, 6);
        const std::string& before_chains = adders.chains ? adders.rest : after_selects;
        const std::string rebalanced = engines::rebalance_output_chains(before_chains);
        ASSERT_EQ(selects.comparisons > 0, c.selects_take);
        ASSERT_EQ(adders.chains > 0, c.adders_take);
        ASSERT_EQ(!rebalanced.empty(), c.chains_rebuilt);

        EXPECT_EQ(got.selects.comparisons, selects.comparisons);
        EXPECT_EQ(got.selects.rest, selects.rest);
        expect_same_luts(got.selects.luts, selects.luts);
        EXPECT_EQ(got.adders.chains, adders.chains);
        EXPECT_EQ(got.adders.rest, adders.rest);
        EXPECT_EQ(got.adders.rest_outputs, adders.rest_outputs);
        expect_same_luts(got.adders.luts, adders.luts);
        EXPECT_EQ(got.before_chains(written), before_chains);
        // The addition alone takes every output: nothing is left for the
        // chains.
        EXPECT_EQ(got.rebalanced, adders.chains && adders.rest_outputs == 0 ? "" : rebalanced);
    }
}
