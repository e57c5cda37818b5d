// Comparisons, and selections by comparisons, mapped to LUTs before ABC.
//
// A circuit that picks the largest of several words compares them in a
// tournament: two pairs of words compare, each comparison selects a word of
// its pair, and the two selected words compare in turn. Written that way the
// last comparison waits for the first two and for the words they select: a
// cut mapper follows the logic as written and lands at twice a comparison's
// depth, or spends LUTs copying logic to get shallower. The comparison of
// the selected words is the selection, by the first two comparisons, among
// the comparisons of the words themselves; made so, every comparison runs
// side by side as one carry chain, the comparison of the selected words is
// one LUT of the two selecting comparisons and the four comparisons it
// selects among, and each bit of the selected word is one LUT of two select
// bits and the four words' bits.
//
// Everything is found by what the logic computes, on its AND-inverter
// graph:
// - a comparison is a node of 2n inputs that ties at all 0 and that n of
//   them, set alone, turn: the pairs, their order, which side of each pair
//   wins and the value on a tie are read off its values on inputs set two
//   at a time, then checked on random patterns;
// - a comparison of selected words is a node that, wherever two comparisons
//   take given values, computes a comparison of a word of the one with a
//   word of the other (those are made as chains to match it against, on
//   random patterns whose words share their upper bits);
// - an output is taken when random patterns show it a function of those
//   nodes and of its own few inputs that fits a LUT, or a LUT of its own
//   inputs and of two select bits that the nodes give, shared by every
//   output that selects alike.
// The LUTs are only a guess of what the logic computes until proved: the
// caller checks them against the logic taken before it keeps them.
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <numeric>
#include <queue>
#include <random>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "engines/engines_aig_graph.h"
#include "engines/engines_map_internal.h"
#include "engines/engines_written_logic.h"

namespace engines {
namespace {

// A comparison takes at least this many pairs of inputs (shorter ones gain
// little as chains).
constexpr size_t PAIRS_MIN = 32;
// ... and at most this many (its order is read with pairs² patterns).
constexpr size_t PAIRS_MAX = 256;
// Logic beyond this many AND nodes, or whose inputs' sets per node would
// take more than this many bits, is left as it is.
constexpr size_t AND_NODES_MAX = 100000;
constexpr size_t SUPPORT_BITS_MAX = size_t{1} << 27;
// The nodes the search visits, in multiples of the graph's size.
constexpr size_t WORK_PER_NODE = 512;
// An output's logic down to the comparisons and the inputs has at most this
// many leaves.
constexpr size_t LEAVES_MAX = 12;
// The random patterns an output's table is read from, in 64s.
constexpr size_t OBSERVED_WORDS = 64;
// ... and an output's own inputs found from (a sign bit changes a
// comparison but on a few patterns).
constexpr size_t OWN_INPUT_WORDS = 8;
// The comparisons whose words are compared crosswise, at most; the random
// patterns (in 64s) a node is matched on, and how many of them each pair of
// select values must take.
constexpr size_t OUTER_COMPARISONS_MAX = 6;
// The AND levels a cut mapper puts in a LUT level at least (a 128-bit
// comparison tournament written as a ripple: about five).
constexpr int AND_LEVELS_PER_LUT = 4;
constexpr size_t MATCH_WORDS = 32;
constexpr size_t MATCH_PATTERNS_MIN = 32;
// Finding each output's own inputs simulates the logic once an input:
// logic beyond this many nodes times inputs is left as it is.
constexpr size_t FLIP_WORK_MAX = size_t{1} << 24;

using aig::FALSE_LIT;
using aig::GRAPH;
using aig::LIT;
using aig::node_of;
using aig::TRUE_LIT;
using aig::is_complement;

// A comparison: the node's value is the winning side's input of the most
// significant pair whose two inputs differ, tie when none does.
struct COMPARISON {
    std::vector<std::pair<uint32_t, uint32_t>> pairs;  // (wins, loses) inputs, least significant first
    bool tie = false;
};

// A comparison of selected words: the node's value is cofactor[m] ^
// inverted[m], where bit j of m is the value of selects[j].
struct SELECTION {
    std::vector<uint32_t> selects;
    std::vector<uint32_t> cofactors;  // comparison nodes
    std::vector<bool> inverted;
};

class SEARCH {
public:
    explicit SEARCH(GRAPH& g) : m_g(g) {}

    GRAPH& graph() { return m_g; }
    size_t work() const { return m_work; }

    // The AND nodes v's value depends on (v among them), ascending, not
    // going through the nodes stop marks.
    std::vector<uint32_t> cone(uint32_t v, const std::vector<char>* stop = nullptr) {
        std::vector<uint32_t> out, stack{v};
        if (m_mark.size() < m_g.nodes()) m_mark.resize(m_g.nodes(), 0);
        ++m_epoch;
        while (!stack.empty()) {
            const uint32_t n = stack.back();
            stack.pop_back();
            if (!m_g.is_and(n) || m_mark[n] == m_epoch) continue;
            m_mark[n] = m_epoch;
            out.push_back(n);
            if (n != v && stop && n < stop->size() && (*stop)[n]) continue;
            stack.push_back(node_of(m_g.fanins(n).first));
            stack.push_back(node_of(m_g.fanins(n).second));
        }
        std::sort(out.begin(), out.end());
        m_work += out.size();
        return out;
    }

    // The inputs that a cone's nodes read.
    std::vector<uint32_t> inputs_of(const std::vector<uint32_t>& cone) const {
        std::vector<uint32_t> in;
        for (uint32_t n : cone)
            for (LIT l : {m_g.fanins(n).first, m_g.fanins(n).second})
                if (m_g.is_input(node_of(l))) in.push_back(node_of(l));
        std::sort(in.begin(), in.end());
        in.erase(std::unique(in.begin(), in.end()), in.end());
        return in;
    }

    // Values of the cone's nodes on 64 patterns, the inputs' given in
    // value (indexed by node); value[0] is 0.
    void simulate(const std::vector<uint32_t>& cone, std::vector<uint64_t>& value) {
        if (value.size() < m_g.nodes()) value.resize(m_g.nodes(), 0);
        value[0] = 0;
        for (uint32_t n : cone) {
            const auto [a, b] = m_g.fanins(n);
            value[n] = (value[node_of(a)] ^ (is_complement(a) ? ~uint64_t{0} : 0)) &
                       (value[node_of(b)] ^ (is_complement(b) ? ~uint64_t{0} : 0));
        }
        m_work += cone.size();
    }

    std::optional<COMPARISON> comparison(uint32_t v);

private:
    GRAPH& m_g;
    std::vector<uint32_t> m_mark;
    uint32_t m_epoch = 0;
    size_t m_work = 0;
};

std::optional<COMPARISON> SEARCH::comparison(uint32_t v) {
    const std::vector<uint32_t> nodes = cone(v);
    const std::vector<uint32_t> in = inputs_of(nodes);
    if (in.size() % 2 || in.size() < 2 * PAIRS_MIN || in.size() > 2 * PAIRS_MAX) return std::nullopt;
    const size_t n = in.size() / 2;

    // The node's values on patterns that set at most two inputs to 1 (0
    // for none), the rest 0: pattern(p) gives pattern p's.
    std::vector<uint64_t> value;
    auto run = [&](size_t patterns, const auto& pattern) {
        std::vector<bool> out(patterns);
        for (size_t first = 0; first < patterns; first += 64) {
            const size_t count = std::min<size_t>(64, patterns - first);
            if (value.size() < m_g.nodes()) value.resize(m_g.nodes(), 0);
            for (uint32_t x : in) value[x] = 0;
            for (size_t p = 0; p < count; ++p)
                for (uint32_t x : pattern(first + p))
                    if (x) value[x] |= uint64_t{1} << p;
            simulate(nodes, value);
            for (size_t p = 0; p < count; ++p) out[first + p] = (value[v] >> p) & 1u;
        }
        return out;
    };
    // All inputs 0 is a tie. An input set alone decides its pair: one side
    // of each pair turns the value from the tie's (the set "turning"), the
    // other keeps it.
    std::vector<bool> r =
        run(1 + in.size(), [&](size_t p) { return std::array<uint32_t, 2>{p ? in[p - 1] : 0, 0}; });
    COMPARISON c;
    c.tie = r[0];
    std::vector<uint32_t> turning, keeping;
    for (size_t j = 0; j < in.size(); ++j) (r[1 + j] != c.tie ? turning : keeping).push_back(in[j]);
    if (turning.size() != n) return std::nullopt;
    // A turning input x set with a keeping one y keeps the tie's value when
    // y is x's partner or y's pair is above x's: the keeping inputs that do
    // are x's partner and those of every pair above, so their number ranks
    // x's pair, and each pair's partner is the one its set has more than
    // the set of the pair above.
    r = run(n * n, [&](size_t p) { return std::array<uint32_t, 2>{turning[p / n], keeping[p % n]}; });
    std::vector<size_t> rank(n, 0), at_rank(n + 1, SIZE_MAX);
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) rank[i] += r[i * n + j] == c.tie;
        if (rank[i] == 0 || at_rank[rank[i]] != SIZE_MAX) return std::nullopt;
        at_rank[rank[i]] = i;
    }
    std::vector<std::pair<uint32_t, uint32_t>> pairs;  // from the top
    for (size_t k = 1; k <= n; ++k) {
        const size_t i = at_rank[k];
        uint32_t partner = 0;
        for (size_t j = 0; j < n; ++j) {
            const bool keeps = r[i * n + j] == c.tie, keeps_above = k > 1 && r[at_rank[k - 1] * n + j] == c.tie;
            if (keeps && !keeps_above) {
                if (partner) return std::nullopt;
                partner = keeping[j];
            } else if (keeps != keeps_above) {
                return std::nullopt;
            }
        }
        if (!partner) return std::nullopt;
        // The winning side sets the value to 1.
        if (c.tie) pairs.emplace_back(partner, turning[i]);
        else pairs.emplace_back(turning[i], partner);
    }
    c.pairs.assign(pairs.rbegin(), pairs.rend());

    // Random patterns, most of them with the upper pairs tied down to a
    // random pair, must agree with the comparison so read.
    std::mt19937_64 random(v);
    for (int round = 0; round < 8; ++round) {
        if (value.size() < m_g.nodes()) value.resize(m_g.nodes(), 0);
        uint64_t expected = 0;
        std::vector<uint64_t> wins(n), loses(n);
        for (size_t p = 0; p < n; ++p) wins[p] = random(), loses[p] = random();
        for (int bit = 0; bit < 64; ++bit) {
            const size_t tied_from = bit < 8 ? n : random() % (n + 1);
            for (size_t p = tied_from; p < n; ++p)
                loses[p] = (loses[p] & ~(uint64_t{1} << bit)) | (wins[p] & (uint64_t{1} << bit));
            bool e = c.tie;
            for (size_t p = n; p-- > 0;)
                if (((wins[p] ^ loses[p]) >> bit) & 1u) {
                    e = (wins[p] >> bit) & 1u;
                    break;
                }
            expected |= uint64_t{e} << bit;
        }
        for (size_t p = 0; p < n; ++p) value[c.pairs[p].first] = wins[p], value[c.pairs[p].second] = loses[p];
        simulate(nodes, value);
        if (value[v] != expected) return std::nullopt;
    }
    return c;
}

// A function of up to 12 leaves (nodes) as a truth table: bit m of the
// table is its value where leaf j is bit j of m.
struct FUNCTION {
    std::vector<uint32_t> leaves;
    std::vector<uint64_t> table;
    bool value(uint64_t m) const { return (table[m >> 6] >> (m & 63)) & 1u; }
};

template <class F>
FUNCTION make_function(std::vector<uint32_t> leaves, const F& f) {
    FUNCTION out;
    out.leaves = std::move(leaves);
    const uint64_t size = uint64_t{1} << out.leaves.size();
    out.table.assign((size + 63) / 64, 0);
    for (uint64_t m = 0; m < size; ++m)
        if (f(m)) out.table[m >> 6] |= uint64_t{1} << (m & 63);
    return out;
}

// Whether the function depends on leaf j.
bool depends_on(const FUNCTION& f, size_t j) {
    const uint64_t size = uint64_t{1} << f.leaves.size();
    for (uint64_t m = 0; m < size; ++m)
        if (!((m >> j) & 1u) && f.value(m) != f.value(m | (uint64_t{1} << j))) return true;
    return false;
}

// The function without the leaves it does not depend on, its leaves
// ascending.
FUNCTION normalised(const FUNCTION& f) {
    std::vector<uint32_t> kept;
    for (size_t j = 0; j < f.leaves.size(); ++j)
        if (depends_on(f, j)) kept.push_back(f.leaves[j]);
    std::sort(kept.begin(), kept.end());
    return make_function(kept, [&](uint64_t m) {
        uint64_t old = 0;
        for (size_t j = 0; j < f.leaves.size(); ++j) {
            const auto at = std::find(kept.begin(), kept.end(), f.leaves[j]);
            if (at != kept.end() && ((m >> (at - kept.begin())) & 1u)) old |= uint64_t{1} << j;
        }
        return f.value(old);
    });
}

// f with leaf `leaf` replaced by the function def of other leaves.
FUNCTION compose(const FUNCTION& f, uint32_t leaf, const FUNCTION& def) {
    std::vector<uint32_t> leaves;
    for (uint32_t l : f.leaves)
        if (l != leaf) leaves.push_back(l);
    for (uint32_t l : def.leaves)
        if (std::find(leaves.begin(), leaves.end(), l) == leaves.end()) leaves.push_back(l);
    if (leaves.size() > LEAVES_MAX) return f;
    auto bit_of = [&](uint64_t m, uint32_t l) {
        return static_cast<bool>((m >> (std::find(leaves.begin(), leaves.end(), l) - leaves.begin())) & 1u);
    };
    return normalised(make_function(leaves, [&](uint64_t m) {
        uint64_t d = 0;
        for (size_t j = 0; j < def.leaves.size(); ++j) d |= uint64_t{bit_of(m, def.leaves[j])} << j;
        const bool dv = def.value(d);
        uint64_t old = 0;
        for (size_t j = 0; j < f.leaves.size(); ++j)
            if (f.leaves[j] == leaf ? dv : bit_of(m, f.leaves[j])) old |= uint64_t{1} << j;
        return f.value(old);
    }));
}

}  // namespace

PREMAPPED_SELECTS map_compare_selects(const std::string& blif_text, int k) {
    LOGIC logic;
    return map_compare_selects(blif_text, read_logic(blif_text, &logic) ? &logic : nullptr, k);
}

PREMAPPED_SELECTS map_compare_selects(const std::string& blif_text, const LOGIC* read, int k) {
    PREMAPPED_SELECTS result;
    if (k < 6) return result;  // a selection's LUT takes six inputs
    if (read == nullptr) return result;
    const LOGIC& logic = *read;
    GRAPH g(logic.inputs.size());
    std::vector<LIT> outputs;
    if (!build_outputs(logic, g, &outputs) || g.nodes() - g.inputs() > AND_NODES_MAX) return result;
    const size_t original = g.nodes();
    if (original * logic.inputs.size() > SUPPORT_BITS_MAX) return result;

    // Each node's number of inputs, from the sets of its fanins.
    const size_t words = (g.inputs() + 64) / 64;
    std::vector<uint32_t> support(original, 0);
    std::vector<uint64_t> sets(original * words, 0);  // each node's inputs
    {
        for (uint32_t n = 1; n < original; ++n) {
            uint64_t* s = &sets[n * words];
            if (g.is_input(n)) {
                s[n / 64] |= uint64_t{1} << (n % 64);
            } else {
                const uint64_t* a = &sets[node_of(g.fanins(n).first) * words];
                const uint64_t* b = &sets[node_of(g.fanins(n).second) * words];
                for (size_t w = 0; w < words; ++w) s[w] = a[w] | b[w];
            }
            for (size_t w = 0; w < words; ++w) support[n] += static_cast<uint32_t>(__builtin_popcountll(s[w]));
        }
    }
    // A comparison of n pairs ties while all its inputs are 0, and one side
    // of each pair, set alone, turns it from the tie's value: the nodes that
    // as many inputs turn as half their inputs.
    std::vector<uint32_t> turned(original, 0);
    {
        auto simulate_all = [&](std::vector<uint64_t>& value) {
            for (uint32_t n = static_cast<uint32_t>(g.inputs()) + 1; n < original; ++n) {
                const auto [a, b] = g.fanins(n);
                value[n] = (value[node_of(a)] ^ (is_complement(a) ? ~uint64_t{0} : 0)) &
                           (value[node_of(b)] ^ (is_complement(b) ? ~uint64_t{0} : 0));
            }
        };
        std::vector<uint64_t> tie(original, 0), value(original, 0);
        simulate_all(tie);
        for (uint32_t first = 1; first <= g.inputs(); first += 64) {
            const uint32_t count = std::min<uint32_t>(64, static_cast<uint32_t>(g.inputs()) + 1 - first);
            std::fill(value.begin(), value.begin() + static_cast<long>(g.inputs()) + 1, 0);
            for (uint32_t j = 0; j < count; ++j) value[first + j] = uint64_t{1} << j;
            simulate_all(value);
            const uint64_t mask = count == 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
            for (uint32_t n = static_cast<uint32_t>(g.inputs()) + 1; n < original; ++n)
                turned[n] += static_cast<uint32_t>(__builtin_popcountll((value[n] ^ (tie[n] & 1u ? ~uint64_t{0} : 0)) & mask));
        }
    }
    std::mt19937_64 random_word(original + 5);
    SEARCH search(g);
    const size_t budget = WORK_PER_NODE * original;
    // The outermost comparisons: the nodes read from the outputs down, a
    // comparison's own logic not searched again.
    std::unordered_map<uint32_t, COMPARISON> comparisons;
    std::vector<char> inside(original, 0);
    for (uint32_t n = static_cast<uint32_t>(original); n-- > g.inputs() + 1;) {
        if (inside[n] || 2 * turned[n] != support[n] || support[n] < 2 * PAIRS_MIN || support[n] > 2 * PAIRS_MAX || support[n] % 2)
            continue;
        if (search.work() > budget) break;
        std::optional<COMPARISON> c = search.comparison(n);
        if (!c) continue;
        for (uint32_t m : search.cone(n)) inside[m] = 1;
        comparisons.emplace(n, std::move(*c));
    }
    if (comparisons.empty()) return result;
    std::vector<char> is_comparison(original, 0);
    for (const auto& [n, c] : comparisons) is_comparison[n] = 1;

    // The comparisons of the words two comparisons compare are made as
    // chains, and a node that, wherever the two take given values, computes
    // one of those is a selection among them (the logic itself may compare
    // the selected words bit by bit, inside the selects' own logic).
    std::unordered_map<uint32_t, SELECTION> selections;
    {
        std::vector<uint32_t> outer;
        for (const auto& [n, c] : comparisons) outer.push_back(n);
        std::sort(outer.begin(), outer.end());
        if (outer.size() > OUTER_COMPARISONS_MAX) outer.resize(OUTER_COMPARISONS_MAX);
        // A comparison's words: the sides of its pairs, and the same with
        // the top pair's sides exchanged (a sign).
        auto words_of = [&](const COMPARISON& c) {
            std::vector<std::vector<uint32_t>> w(4);
            for (const auto& [win, lose] : c.pairs) w[0].push_back(win), w[1].push_back(lose);
            w[2] = w[0], w[3] = w[1];
            std::swap(w[2].back(), w[3].back());
            return w;
        };
        for (size_t i = 0; i < outer.size(); ++i)
            for (size_t j = i + 1; j < outer.size(); ++j) {
                const COMPARISON& c1 = comparisons.at(outer[i]);
                const COMPARISON& c2 = comparisons.at(outer[j]);
                const size_t n = c1.pairs.size();
                if (c2.pairs.size() != n) continue;
                // The nodes that may select among comparisons of the two
                // comparisons' words: such a node reads a word of each, n
                // inputs of either comparison at least. Most pairs of
                // comparisons have none, and are left before their words'
                // comparisons are made and simulated.
                std::vector<uint64_t> in1(words, 0), in2(words, 0);
                for (const auto& [c, in] : {std::pair{&c1, &in1}, std::pair{&c2, &in2}})
                    for (const auto& [a, b] : c->pairs)
                        for (uint32_t x : {a, b}) (*in)[x / 64] |= uint64_t{1} << (x % 64);
                auto reads = [&](uint32_t node, const std::vector<uint64_t>& in) {
                    size_t count = 0;
                    for (size_t w = 0; w < words; ++w)
                        count += static_cast<size_t>(__builtin_popcountll(sets[node * words + w] & in[w]));
                    return count;
                };
                std::vector<uint32_t> candidates;
                for (uint32_t n2 = static_cast<uint32_t>(original); n2-- > g.inputs() + 1;) {
                    if (is_comparison[n2] || support[n2] < 4 * PAIRS_MIN || 4 * turned[n2] < support[n2] ||
                        4 * turned[n2] > 3 * support[n2] || reads(n2, in1) < n || reads(n2, in2) < n)
                        continue;
                    candidates.push_back(n2);
                }
                if (candidates.empty()) continue;
                // The candidates: a word of each compared, the second
                // winning (its sign losing, where a sign is), either tie.
                std::vector<LIT> lits;
                std::vector<COMPARISON> made;
                for (const auto& x : words_of(c1))
                    for (const auto& y : words_of(c2))
                        for (int sign = 0; sign < 2; ++sign)
                            for (int tie = 0; tie < 2; ++tie) {
                                COMPARISON d;
                                d.tie = tie;
                                for (size_t b = 0; b < n; ++b) d.pairs.emplace_back(y[b], x[b]);
                                if (sign) std::swap(d.pairs.back().first, d.pairs.back().second);
                                LIT carry = tie ? TRUE_LIT : FALSE_LIT;
                                for (const auto& [win, lose] : d.pairs) {
                                    const LIT w = win * 2, l = lose * 2 + 1;
                                    carry = g.or_of(g.and_of(w, l), g.and_of(carry, g.or_of(w, l)));
                                }
                                lits.push_back(carry);
                                made.push_back(std::move(d));
                            }
                // Values of every node on random patterns on which the four
                // words share their upper bits down to a random bit each, so
                // that every bit decides somewhere.
                std::vector<std::vector<uint64_t>> value(MATCH_WORDS, std::vector<uint64_t>(g.nodes(), 0));
                for (auto& v : value) {
                    for (uint32_t x = 1; x <= g.inputs(); ++x) v[x] = random_word();
                    std::vector<uint64_t> base(n);
                    for (auto& b : base) b = random_word();
                    for (const COMPARISON* c : {&c1, &c2})
                        for (int side = 0; side < 2; ++side)
                            for (int bit = 0; bit < 64; ++bit) {
                                // A quarter of the words are the shared one: ties.
                                const size_t from = random_word() % 4 == 0 ? 0 : random_word() % (n + 1);
                                // Half the words keep a top bit of their own (a sign).
                                const size_t to = random_word() % 2 ? n : n - 1;
                                for (size_t b = from; b < to; ++b) {
                                    const uint32_t x = side ? c->pairs[b].second : c->pairs[b].first;
                                    v[x] = (v[x] & ~(uint64_t{1} << bit)) | (base[b] & (uint64_t{1} << bit));
                                }
                            }
                    for (uint32_t m = static_cast<uint32_t>(g.inputs()) + 1; m < g.nodes(); ++m) {
                        const auto [a, b] = g.fanins(m);
                        v[m] = (v[node_of(a)] ^ (is_complement(a) ? ~uint64_t{0} : 0)) &
                               (v[node_of(b)] ^ (is_complement(b) ? ~uint64_t{0} : 0));
                    }
                }
                auto lit_value = [&](const std::vector<uint64_t>& v, LIT l) {
                    return v[node_of(l)] ^ (is_complement(l) ? ~uint64_t{0} : 0);
                };
                for (uint32_t n2 : candidates) {
                    SELECTION sel;
                    sel.selects = {outer[i], outer[j]};
                    for (unsigned m = 0; m < 4; ++m) {
                        size_t seen = 0;
                        std::optional<std::pair<size_t, bool>> match;
                        for (size_t k = 0; k < lits.size() && !match; ++k)
                            for (bool inverted : {false, true}) {
                                bool same = true;
                                seen = 0;
                                for (const auto& v : value) {
                                    const uint64_t where = (m & 1u ? v[outer[i]] : ~v[outer[i]]) &
                                                           (m & 2u ? v[outer[j]] : ~v[outer[j]]);
                                    seen += static_cast<size_t>(__builtin_popcountll(where));
                                    if ((v[n2] ^ lit_value(v, lits[k]) ^ (inverted ? ~uint64_t{0} : 0)) & where) {
                                        same = false;
                                        break;
                                    }
                                }
                                if (same && seen >= MATCH_PATTERNS_MIN) {
                                    match = std::make_pair(k, inverted);
                                    break;
                                }
                            }
                        if (!match) break;
                        const LIT l = lits[match->first];
                        const uint32_t node = node_of(l);
                        COMPARISON d = made[match->first];
                        if (is_complement(l)) {
                            // The node is the complement: the other sides win, the tie turns.
                            for (auto& pr : d.pairs) std::swap(pr.first, pr.second);
                            d.tie = !d.tie;
                        }
                        comparisons.emplace(node, std::move(d));
                        sel.cofactors.push_back(node);
                        sel.inverted.push_back(match->second != is_complement(l));
                    }
                    if (sel.cofactors.size() != 4) continue;
                    selections.emplace(n2, std::move(sel));
                    break;
                }
            }
    }
    if (selections.empty()) return result;

    // A selection as a function of its selects and cofactors.
    auto selection_function = [&](const SELECTION& s) {
        std::vector<uint32_t> leaves = s.selects;
        for (uint32_t c : s.cofactors)
            if (std::find(leaves.begin(), leaves.end(), c) == leaves.end()) leaves.push_back(c);
        return normalised(make_function(leaves, [&](uint64_t m) {
            const uint64_t pick = m & ((uint64_t{1} << s.selects.size()) - 1);
            const size_t at = std::find(leaves.begin(), leaves.end(), s.cofactors[pick]) - leaves.begin();
            return static_cast<bool>((m >> at) & 1u) != s.inverted[pick];
        }));
    };
    // A function with its selection leaves replaced by their own functions
    // where the LUT still takes at most k inputs (a level less).
    auto collapsed = [&](FUNCTION f) {
        for (bool again = true; again;) {
            again = false;
            for (uint32_t l : f.leaves) {
                auto it = selections.find(l);
                if (it == selections.end()) continue;
                FUNCTION c = compose(f, l, selection_function(it->second));
                if (c.leaves.size() <= static_cast<size_t>(k) && c.leaves != f.leaves) {
                    f = std::move(c);
                    again = true;
                    break;
                }
            }
        }
        return f;
    };

    // The select signals: the comparisons and selections of the logic
    // itself (not the comparisons made for the selections).
    std::vector<uint32_t> signals;
    for (const auto& [n, c] : comparisons)
        if (n < original) signals.push_back(n);
    for (const auto& [n, sel] : selections) signals.push_back(n);
    std::sort(signals.begin(), signals.end());
    if (signals.size() > 6 || original * g.inputs() > FLIP_WORK_MAX) return result;
    auto simulate_all = [&](std::vector<uint64_t>& value) {
        for (uint32_t n = static_cast<uint32_t>(g.inputs()) + 1; n < original; ++n) {
            const auto [a, b] = g.fanins(n);
            value[n] = (value[node_of(a)] ^ (is_complement(a) ? ~uint64_t{0} : 0)) &
                       (value[node_of(b)] ^ (is_complement(b) ? ~uint64_t{0} : 0));
        }
    };
    // Each output's own inputs: those whose change, on random patterns,
    // changes the output where no select signal changes.
    // The patterns of every round are simulated side by side (node n's
    // value in round r at n * OWN_INPUT_WORDS + r). A flipped input changes
    // only nodes a fanin of which it changed: those alone are simulated
    // again, in order, and set back after. Each output's own inputs come
    // out ascending.
    std::vector<std::vector<uint32_t>> own(outputs.size());
    std::mt19937_64 random(original + 17);
    {
        constexpr size_t R = OWN_INPUT_WORDS;
        std::vector<uint64_t> base(original * R, 0);
        for (size_t round = 0; round < R; ++round)
            for (uint32_t x = 1; x <= g.inputs(); ++x) base[x * R + round] = random();
        auto simulate_node = [&](std::vector<uint64_t>& value, uint32_t n) {
            const auto [a, b] = g.fanins(n);
            const uint64_t* va = &value[node_of(a) * R];
            const uint64_t* vb = &value[node_of(b) * R];
            const uint64_t ia = is_complement(a) ? ~uint64_t{0} : 0, ib = is_complement(b) ? ~uint64_t{0} : 0;
            std::array<uint64_t, R> v;
            for (size_t round = 0; round < R; ++round) v[round] = (va[round] ^ ia) & (vb[round] ^ ib);
            std::copy(v.begin(), v.end(), &value[n * R]);
        };
        for (uint32_t n = static_cast<uint32_t>(g.inputs()) + 1; n < original; ++n) simulate_node(base, n);
        std::vector<uint64_t> flipped = base;
        // The nodes that read each node: those of n at readers[from[n]] to
        // readers[from[n + 1]], ascending.
        std::vector<uint32_t> from(original + 1, 0), readers;
        for (uint32_t n = static_cast<uint32_t>(g.inputs()) + 1; n < original; ++n) {
            const auto [a, b] = g.fanins(n);
            ++from[node_of(a) + 1];
            if (node_of(b) != node_of(a)) ++from[node_of(b) + 1];
        }
        for (size_t n = 0; n < original; ++n) from[n + 1] += from[n];
        readers.resize(from[original]);
        {
            std::vector<uint32_t> at(from.begin(), from.end() - 1);
            for (uint32_t n = static_cast<uint32_t>(g.inputs()) + 1; n < original; ++n) {
                const auto [a, b] = g.fanins(n);
                readers[at[node_of(a)]++] = n;
                if (node_of(b) != node_of(a)) readers[at[node_of(b)]++] = n;
            }
        }
        // The input whose flip last changed the node, or last queued it.
        std::vector<uint32_t> changed_by(original, 0), queued_by(original, 0);
        std::vector<uint32_t> changed;
        std::priority_queue<uint32_t, std::vector<uint32_t>, std::greater<>> pending;  // lowest (earliest) first
        for (uint32_t x = 1; x <= g.inputs(); ++x) {
            for (size_t round = 0; round < R; ++round) flipped[x * R + round] = ~base[x * R + round];
            changed_by[x] = x;
            changed.clear();
            auto queue_readers = [&](uint32_t n) {
                for (uint32_t i = from[n]; i < from[n + 1]; ++i)
                    if (queued_by[readers[i]] != x) {
                        queued_by[readers[i]] = x;
                        pending.push(readers[i]);
                    }
            };
            queue_readers(x);
            while (!pending.empty()) {
                const uint32_t n = pending.top();
                pending.pop();
                simulate_node(flipped, n);
                if (!std::equal(&base[n * R], &base[n * R] + R, &flipped[n * R])) {
                    changed_by[n] = x;
                    changed.push_back(n);
                    queue_readers(n);
                }
            }
            std::array<uint64_t, R> selects_kept;
            selects_kept.fill(~uint64_t{0});
            for (uint32_t sgl : signals)
                if (changed_by[sgl] == x)
                    for (size_t round = 0; round < R; ++round)
                        selects_kept[round] &= ~(base[sgl * R + round] ^ flipped[sgl * R + round]);
            for (size_t o = 0; o < outputs.size(); ++o) {
                const uint32_t r = node_of(outputs[o]);
                if (changed_by[r] != x) continue;
                uint64_t differs = 0;
                for (size_t round = 0; round < R; ++round)
                    differs |= (base[r * R + round] ^ flipped[r * R + round]) & selects_kept[round];
                if (differs) own[o].push_back(x);
            }
            for (size_t round = 0; round < R; ++round) flipped[x * R + round] = base[x * R + round];
            for (uint32_t n : changed) std::copy_n(&base[n * R], R, &flipped[n * R]);
        }
    }
    // Each output's table over the select signals and its own inputs, as
    // random patterns show it (what they never show is free).
    std::vector<std::vector<uint64_t>> observed(OBSERVED_WORDS);
    for (auto& value : observed) {
        value.assign(original, 0);
        for (uint32_t x = 1; x <= g.inputs(); ++x) value[x] = random();
        simulate_all(value);
    }
    struct OUTPUT_LUTS {
        FUNCTION f;                   // over leaves, or over the codes then the own inputs
        std::vector<FUNCTION> codes;  // the select bits, when the output needs them
    };
    // An output's table index on each observed pattern is made four
    // patterns to a word, 16 bits each (LEAVES_MAX fits): leaf j's values
    // on patterns 4q to 4q + 3 are bits j, 16 + j, 32 + j and 48 + j of
    // word q. The select signals' bits (the low bits of every index) are
    // made once.
    static_assert(LEAVES_MAX <= 16);
    auto spread = [](uint64_t leaf, size_t q) {
        const uint64_t nibble = (leaf >> (4 * q)) & 15u;
        return (nibble & 1u) | (nibble & 2u) << 15 | (nibble & 4u) << 30 | (nibble & 8u) << 45;
    };
    std::vector<uint64_t> signal_index(OBSERVED_WORDS * 16, 0);
    for (size_t w = 0; w < OBSERVED_WORDS; ++w)
        for (size_t j = 0; j < signals.size(); ++j)
            for (size_t q = 0; q < 16; ++q) signal_index[w * 16 + q] |= spread(observed[w][signals[j]], q) << j;
    std::map<size_t, OUTPUT_LUTS> taken;
    for (size_t o = 0; o < outputs.size(); ++o) {
        const uint32_t root = node_of(outputs[o]);
        if (!g.is_and(root)) continue;
        std::vector<uint32_t> leaves = signals;
        std::vector<uint32_t> free = own[o];
        std::sort(free.begin(), free.end());
        leaves.insert(leaves.end(), free.begin(), free.end());
        if (leaves.size() > LEAVES_MAX) continue;
        const uint64_t size = uint64_t{1} << leaves.size();
        std::vector<char> value(size, 0), care(size, 0);
        bool consistent = true;
        for (size_t w = 0; w < OBSERVED_WORDS && consistent; ++w) {
            const std::vector<uint64_t>& v = observed[w];
            std::array<uint64_t, 16> index;
            std::copy_n(&signal_index[w * 16], 16, index.begin());
            for (size_t j = signals.size(); j < leaves.size(); ++j) {
                const uint64_t leaf = v[leaves[j]];
                for (size_t q = 0; q < 16; ++q) index[q] |= spread(leaf, q) << j;
            }
            for (int bit = 0; bit < 64 && consistent; ++bit) {
                const uint64_t m = (index[bit / 4] >> (16 * (bit % 4))) & 0xffffu;
                const char out = static_cast<char>(((v[root] >> bit) & 1u) != is_complement(outputs[o]));
                if (care[m] && value[m] != out) consistent = false;
                care[m] = 1, value[m] = out;
            }
        }
        if (!consistent) continue;
        FUNCTION f = make_function(leaves, [&](uint64_t m) { return value[m] != 0; });
        if (leaves.size() <= static_cast<size_t>(k) || free.empty()) {
            f = normalised(f);
            if (f.leaves.size() > static_cast<size_t>(k)) continue;
            taken[o] = {collapsed(f), {}};
            continue;
        }
        // Select bits: the columns of the table over the select signals, as
        // functions of the own inputs, are at most four; two bits of the
        // signals tell which, and one LUT of those and the own inputs is the
        // output.
        const std::vector<uint32_t>& bound = signals;
        if (free.size() + 2 > static_cast<size_t>(k)) continue;
        const uint64_t column_size = uint64_t{1} << free.size();
        std::vector<uint64_t> columns, column_care;
        constexpr size_t ANY = SIZE_MAX;
        std::vector<size_t> class_of(size_t{1} << bound.size(), ANY);
        for (uint64_t b = 0; b < class_of.size(); ++b) {
            uint64_t column = 0, cared = 0;
            for (uint64_t x = 0; x < column_size; ++x) {
                const uint64_t m = b | (x << bound.size());
                column |= uint64_t{value[m] != 0} << x;
                cared |= uint64_t{care[m] != 0} << x;
            }
            if (!cared) continue;
            size_t c = 0;
            while (c < columns.size() && ((columns[c] ^ column) & cared & column_care[c])) ++c;
            if (c == columns.size()) {
                columns.push_back(0);
                column_care.push_back(0);
            }
            columns[c] = (columns[c] & column_care[c]) | (column & cared);
            column_care[c] |= cared;
            class_of[b] = c;
        }
        if (columns.size() > 4) continue;
        // The codes of the classes: the assignment whose code bits are
        // most often a signal itself (no LUT of their own).
        auto leaf_of_bit = [&](const std::vector<size_t>& code, int bit) -> int {
            for (size_t j = 0; j < bound.size(); ++j) {
                bool same = true;
                for (uint64_t b = 0; b < class_of.size() && same; ++b)
                    same = class_of[b] == ANY ||
                           static_cast<bool>((code[class_of[b]] >> bit) & 1u) == static_cast<bool>((b >> j) & 1u);
                if (same) return static_cast<int>(j);
            }
            return -1;
        };
        std::vector<size_t> code(4);
        std::iota(code.begin(), code.end(), 0);
        std::vector<size_t> best_code;
        int best_cost = INT32_MAX;
        do {
            const int cost = (leaf_of_bit(code, 0) < 0) + (leaf_of_bit(code, 1) < 0);
            if (cost < best_cost) best_cost = cost, best_code = code;
        } while (std::next_permutation(code.begin(), code.end()));
        OUTPUT_LUTS out;
        for (int bit = 0; bit < 2; ++bit) {
            const int leaf = leaf_of_bit(best_code, bit);
            out.codes.push_back(collapsed(normalised(make_function(bound, [&](uint64_t b) {
                if (class_of[b] == ANY) return leaf >= 0 && ((b >> leaf) & 1u);
                return static_cast<bool>((best_code[class_of[b]] >> bit) & 1u);
            }))));
        }
        // Over the two code bits (leaves 0 and 1), then the own inputs.
        std::vector<uint32_t> lut_leaves{0, 0};
        lut_leaves.insert(lut_leaves.end(), free.begin(), free.end());
        out.f = make_function(lut_leaves, [&](uint64_t m) {
            const size_t c = m & 3u;
            const auto cls = std::find(best_code.begin(), best_code.begin() + static_cast<long>(columns.size()), c);
            if (cls == best_code.begin() + static_cast<long>(columns.size())) return false;  // no class has that code
            return static_cast<bool>((columns[static_cast<size_t>(cls - best_code.begin())] >> (m >> 2)) & 1u);
        });
        taken[o] = std::move(out);
    }
    result.selections = selections.size();
    if (taken.empty()) return result;

    // The LUTs: a chain for each comparison the taken outputs read, the
    // selections and select bits, then the outputs.
    const std::string prefix = fresh_prefix(blif_text, "compare_n");
    std::unordered_map<uint32_t, std::string> net;
    for (size_t i = 0; i < logic.inputs.size(); ++i) net[static_cast<uint32_t>(i + 1)] = logic.inputs[i];
    size_t made = 0;
    std::function<std::string(uint32_t)> net_of;
    std::map<std::pair<std::vector<uint32_t>, std::vector<uint64_t>>, std::string> lut_of;
    auto make_lut = [&](const FUNCTION& f, const std::vector<std::string>& ins, const std::string& name) {
        BLIF_LUT l;
        l.inputs = ins;
        l.output = name;
        for (uint64_t m = 0; m < (uint64_t{1} << ins.size()); ++m)
            if (f.value(m)) l.mask |= uint64_t{1} << m;
        result.luts.luts.push_back(l);
        return name;
    };
    // A function of known leaves as a LUT, made once.
    auto shared_lut = [&](const FUNCTION& f) {
        auto it = lut_of.find({f.leaves, f.table});
        if (it != lut_of.end()) return it->second;
        if (f.leaves.size() == 1 && f.value(1) && !f.value(0)) return net_of(f.leaves[0]);
        std::vector<std::string> ins;
        for (uint32_t l : f.leaves) ins.push_back(net_of(l));
        const std::string name = make_lut(f, ins, prefix + "s" + std::to_string(made++));
        lut_of[{f.leaves, f.table}] = name;
        return name;
    };
    net_of = [&](uint32_t n) -> std::string {
        auto it = net.find(n);
        if (it != net.end()) return it->second;
        std::string name;
        if (auto c = comparisons.find(n); c != comparisons.end()) {
            // A tie of 0: the carry out of wins + ~loses from 0; a tie of 1
            // its complement, the carry of loses + ~wins.
            std::vector<std::pair<CARRY_OPERAND, CARRY_OPERAND>> bits;
            for (const auto& [w, l] : c->second.pairs) {
                const uint32_t a = c->second.tie ? l : w, b = c->second.tie ? w : l;
                bits.push_back({{net.at(a), false}, {net.at(b), true}});
            }
            name = prefix + "c" + std::to_string(made++);
            map_carry_out(bits, prefix + "c" + std::to_string(made++) + "_", name, c->second.tie, &result.luts);
            ++result.comparisons;
        } else {
            name = shared_lut(selection_function(selections.at(n)));
        }
        net[n] = name;
        return name;
    };
    for (auto& [o, out] : taken) {
        std::vector<std::string> ins;
        if (out.codes.empty()) {
            for (uint32_t l : out.f.leaves) ins.push_back(net_of(l));
        } else {
            for (const FUNCTION& c : out.codes) ins.push_back(shared_lut(c));
            for (size_t j = 2; j < out.f.leaves.size(); ++j) ins.push_back(net_of(out.f.leaves[j]));
        }
        make_lut(out.f, ins, logic.outputs[o]);
    }

    // Chains are worth their depth only on logic much deeper than they are:
    // a cut mapper brings logic of parallel prefixes (comparisons written as
    // trees) shallower.
    {
        std::vector<int> level(original, 0);
        for (uint32_t n = static_cast<uint32_t>(g.inputs()) + 1; n < original; ++n)
            level[n] = 1 + std::max(level[node_of(g.fanins(n).first)], level[node_of(g.fanins(n).second)]);
        int logic_levels = 0;
        for (const auto& [o, out] : taken) logic_levels = std::max(logic_levels, level[node_of(outputs[o])]);
        std::unordered_map<std::string, const BLIF_LUT*> by_output;
        for (const BLIF_LUT& l : result.luts.luts) by_output[l.output] = &l;
        std::unordered_map<std::string, int> lut_level;
        for (const BLIF_LUT& l : result.luts.luts) {  // each LUT after those it reads
            int deepest = 0;
            for (const std::string& i : l.inputs)
                if (by_output.count(i)) deepest = std::max(deepest, lut_level[i]);
            lut_level[l.output] = deepest + 1;
        }
        int lut_levels = 0;
        for (const auto& [net, l] : lut_level) lut_levels = std::max(lut_levels, l);
        if (lut_levels * AND_LEVELS_PER_LUT > logic_levels) return PREMAPPED_SELECTS{};
    }

    // The logic with and without the outputs taken.
    std::ostringstream rest, kept;
    std::istringstream header(logic.header);
    for (std::string line; std::getline(header, line);)
        if (line.rfind(".outputs", 0) != 0) rest << line << "\n", kept << line << "\n";
    rest << ".outputs";
    kept << ".outputs";
    for (size_t o = 0; o < outputs.size(); ++o) {
        if (taken.count(o)) {
            kept << " " << logic.outputs[o];
        } else {
            rest << " " << logic.outputs[o];
            ++result.rest_outputs;
        }
    }
    rest << "\n";
    kept << "\n";
    size_t body = 0;
    while (body < blif_text.size() && blif_text.compare(body, 6, ".names") != 0) {
        body = blif_text.find('\n', body);
        body = body == std::string::npos ? blif_text.size() : body + 1;
    }
    rest << blif_text.substr(body);
    kept << blif_text.substr(body);
    result.rest = rest.str();
    result.taken = kept.str();
    return result;
}

}  // namespace engines
