// Ripple-carry additions mapped to LUTs before ABC.
//
// A chain of full adders (each bit's carry a majority and its sum an XOR of
// the bit's two operand bits and the carry into it) maps poorly through
// ABC's cut mapping: on a 128-bit adder of gates every script tried lands
// at two LUTs a bit (254 LUTs at 51 levels), the depth bought by copying
// logic. Mapped here instead, each 6-input LUT of the carry path takes the
// carry and two bits, and each sum is one LUT that reads the carry of at
// most one bit below: one level per two bits, 192 LUTs at 64 levels for 128
// bits. Where that is deeper than a cut mapper goes (two fifths of a level
// a bit), some steps take four bits in one level instead of two: a
// three-bit block's generate and kill, each one LUT of its six inputs, let
// one carry LUT take the bit below the block and the block at once, and
// the block's sums ripple from the sum below each (a sum and its operand
// bits give the carry out of its bit), so that each such step costs one
// LUT more than two two-bit steps and saves a level (205 LUTs at 51 levels
// for 128 bits).
//
// Only chains the rest of the logic does not see into are taken: operand
// bits and the carry into the chain are inputs of the logic (or the carry
// a half adder of two inputs), and outputs of the logic read none of the
// chain's carries but as its sums and its carry out. Such a chain's LUTs
// are final; the rest of the logic goes to ABC without the chain's outputs.
//
// Full adders are found by function, on cuts of three inputs of the
// logic's AND-inverter graph: a node whose cut computes a majority (inputs
// inverted or not) is a carry, one that computes an XOR of the same three
// leaves its sum; a carry whose leaf is another full adder's carry links
// the two.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "engines/engines_aig_graph.h"
#include "engines/engines_map_internal.h"
#include "engines/engines_written_logic.h"

namespace engines {
namespace {

// Cuts kept a node: the full adders' cuts of three leaves are among the
// first few a node has, as its fanins' cuts merge.
constexpr size_t CUTS_PER_NODE = 8;
// Logic beyond this many AND nodes is left as it is: the cuts cost memory
// in proportion (150 bytes a node).
constexpr size_t AND_NODES_MAX = 200000;

using aig::FALSE_LIT;
using aig::GRAPH;
using aig::LIT;
using aig::node_of;
using aig::TRUE_LIT;

// A cut of at most three leaves (ascending) and its function: bit m of
// table is the value where leaf j is bit j of m.
struct CUT {
    std::array<uint32_t, 3> leaves{};
    uint8_t size = 0;
    uint8_t table = 0;
};

// The table of a cut over other leaves (a superset of its own).
uint8_t expand(const CUT& c, const CUT& to) {
    std::array<int, 3> at{};
    for (size_t j = 0; j < c.size; ++j)
        at[j] = static_cast<int>(std::find(to.leaves.begin(), to.leaves.begin() + to.size, c.leaves[j]) - to.leaves.begin());
    uint8_t t = 0;
    for (unsigned m = 0; m < 8; ++m) {
        unsigned index = 0;
        for (size_t j = 0; j < c.size; ++j) index |= ((m >> at[j]) & 1u) << j;
        t |= static_cast<uint8_t>(((c.table >> index) & 1u) << m);
    }
    return t;
}

// Every node's cuts, the trivial one first, of which only those with at
// most one leaf that is not an input of the logic.
std::vector<std::vector<CUT>> enumerate_cuts(const GRAPH& g) {
    std::vector<std::vector<CUT>> cuts(g.nodes());
    for (uint32_t n = 1; n < g.nodes(); ++n) {
        CUT trivial;
        trivial.leaves[0] = n;
        trivial.size = 1;
        trivial.table = 0xAA;
        cuts[n].push_back(trivial);
        if (!g.is_and(n)) continue;
        const auto [a, b] = g.fanins(n);
        if (node_of(a) == 0 || node_of(b) == 0) continue;  // constants fold away in the graph
        for (const CUT& ca : cuts[node_of(a)])
            for (const CUT& cb : cuts[node_of(b)]) {
                if (cuts[n].size() >= CUTS_PER_NODE) break;
                // The union of two ascending leaf lists, when it has at most three.
                CUT c;
                size_t i = 0, j = 0;
                bool fits = true;
                while (fits && (i < ca.size || j < cb.size)) {
                    uint32_t leaf;
                    if (j == cb.size || (i < ca.size && ca.leaves[i] < cb.leaves[j])) leaf = ca.leaves[i++];
                    else if (i == ca.size || cb.leaves[j] < ca.leaves[i]) leaf = cb.leaves[j++];
                    else leaf = ca.leaves[i++], ++j;
                    if (c.size == 3) fits = false;
                    else c.leaves[c.size++] = leaf;
                }
                if (!fits) continue;
                // A full adder's cut has two inputs of the logic among its
                // leaves, and a leaf stays in every cut merged from one that
                // has it: cuts of two other leaves lead nowhere.
                const auto others = std::count_if(c.leaves.begin(), c.leaves.begin() + c.size,
                                                  [&](uint32_t leaf) { return !g.is_input(leaf); });
                if (others > 1) continue;
                const bool seen = std::any_of(cuts[n].begin(), cuts[n].end(), [&](const CUT& o) {
                    return o.size == c.size && o.leaves == c.leaves;
                });
                if (seen) continue;
                const uint8_t ta = expand(ca, c) ^ ((a & 1u) ? 0xFF : 0), tb = expand(cb, c) ^ ((b & 1u) ? 0xFF : 0);
                c.table = ta & tb;
                cuts[n].push_back(c);
            }
    }
    return cuts;
}

// The table of the majority of the three leaves, leaf j inverted where bit
// j of inverted is set.
uint8_t majority_table(unsigned inverted) {
    uint8_t t = 0;
    for (unsigned m = 0; m < 8; ++m) {
        const unsigned v = m ^ inverted;
        const unsigned ones = (v & 1u) + ((v >> 1) & 1u) + ((v >> 2) & 1u);
        if (ones >= 2) t |= static_cast<uint8_t>(1u << m);
    }
    return t;
}

constexpr uint8_t XOR3_TABLE = 0x96, XOR2_TABLE = 0x66;

// One bit of a chain: operands a and b (literals of inputs), the node of its
// sum when the logic has one (0: none), and the sum's value as
// a ^ b ^ carry-in ^ sum_inverted.
struct BIT {
    LIT a = FALSE_LIT, b = FALSE_LIT;
    uint32_t sum = 0;
    bool sum_inverted = false;
};

// A chain: carry into bit 0 (an input's literal, or FALSE_LIT), its bits,
// the node of its carry out, whose value is the carry ^ carry_inverted.
struct CHAIN {
    LIT carry_in = FALSE_LIT;
    std::vector<BIT> bits;
    uint32_t carry_out = 0;
    bool carry_inverted = false;
    std::vector<uint32_t> carries;  // the nodes of its carries, the carry out last
};

// A full adder as found: the carry node, its leaves (two inputs x, y and the
// carry in z) and the inversions under which the carry is their majority.
struct FULL_ADDER {
    uint32_t x = 0, y = 0, z = 0;
    bool px = false, py = false, pz = false;
};

std::vector<CHAIN> find_chains(const GRAPH& g, size_t min_bits) {
    const std::vector<std::vector<CUT>> cuts = enumerate_cuts(g);
    std::array<uint8_t, 8> majority{};
    for (unsigned p = 0; p < 8; ++p) majority[p] = majority_table(p);
    std::unordered_map<uint32_t, FULL_ADDER> adders;  // by carry node
    std::map<std::array<uint32_t, 3>, std::pair<uint32_t, bool>> xor3;  // leaves -> node, inverted
    std::map<std::pair<uint32_t, uint32_t>, std::pair<uint32_t, bool>> xor2;
    for (uint32_t n = 1; n < g.nodes(); ++n) {
        if (!g.is_and(n)) continue;
        for (size_t i = 1; i < cuts[n].size(); ++i) {
            const CUT& c = cuts[n][i];
            if (c.size == 2 && (c.table == XOR2_TABLE || c.table == static_cast<uint8_t>(~XOR2_TABLE)))
                xor2.emplace(std::make_pair(c.leaves[0], c.leaves[1]), std::make_pair(n, c.table != XOR2_TABLE));
            if (c.size != 3) continue;
            if (c.table == XOR3_TABLE || c.table == static_cast<uint8_t>(~XOR3_TABLE)) {
                xor3.emplace(c.leaves, std::make_pair(n, c.table != XOR3_TABLE));
                continue;
            }
            if (adders.count(n)) continue;
            const auto p = std::find(majority.begin(), majority.end(), c.table);
            if (p == majority.end()) continue;
            const unsigned inverted = static_cast<unsigned>(p - majority.begin());
            // Two leaves are inputs; the carry in is the third (any of
            // three inputs).
            int z = -1, inputs = 0;
            for (int j = 0; j < 3; ++j) {
                if (g.is_input(c.leaves[j])) ++inputs;
                else z = j;
            }
            if (inputs < 2) continue;
            if (z < 0) z = 2;
            const int x = z == 0 ? 1 : 0, y = z == 2 ? 1 : 2;
            adders[n] = {c.leaves[x], c.leaves[y], c.leaves[z], static_cast<bool>((inverted >> x) & 1u),
                         static_cast<bool>((inverted >> y) & 1u), static_cast<bool>((inverted >> z) & 1u)};
        }
    }
    // Each carry's one reader among the full adders.
    std::unordered_map<uint32_t, uint32_t> next;
    std::unordered_set<uint32_t> forks;
    for (const auto& [n, fa] : adders)
        if (adders.count(fa.z) && !next.emplace(fa.z, n).second) forks.insert(fa.z);
    std::vector<uint32_t> starts;
    for (const auto& [n, fa] : adders)
        if (!adders.count(fa.z)) starts.push_back(n);
    std::sort(starts.begin(), starts.end());

    std::vector<CHAIN> chains;
    for (uint32_t first : starts) {
        CHAIN chain;
        const FULL_ADDER& fa0 = adders.at(first);
        bool inverted = false;  // the carry node's value is the carry ^ inverted
        if (g.is_input(fa0.z)) {
            chain.carry_in = fa0.z * 2;
        } else {
            // A half adder: the carry in is the AND of two inputs' literals.
            const auto [l1, l2] = g.fanins(fa0.z);
            if (!g.is_input(node_of(l1)) || !g.is_input(node_of(l2))) continue;
            BIT half{l1, l2, 0, false};
            const auto s = xor2.find(std::minmax(node_of(l1), node_of(l2)));
            if (s != xor2.end()) {
                half.sum = s->second.first;
                half.sum_inverted = s->second.second != static_cast<bool>((l1 ^ l2) & 1u);
            }
            chain.bits.push_back(half);
            chain.carries.push_back(fa0.z);
        }
        for (uint32_t n = first;;) {
            const FULL_ADDER& fa = adders.at(n);
            const bool d = inverted != fa.pz;
            BIT bit{(fa.x * 2) ^ static_cast<LIT>(fa.px != d), (fa.y * 2) ^ static_cast<LIT>(fa.py != d), 0, false};
            std::array<uint32_t, 3> leaves{fa.x, fa.y, fa.z};
            std::sort(leaves.begin(), leaves.end());
            const auto s = xor3.find(leaves);
            if (s != xor3.end()) {
                bit.sum = s->second.first;
                bit.sum_inverted = s->second.second != (fa.px != (fa.py != inverted));
            }
            chain.bits.push_back(bit);
            inverted = d;
            chain.carry_out = n;
            chain.carry_inverted = inverted;
            chain.carries.push_back(n);
            auto it = next.find(n);
            if (it == next.end() || forks.count(n)) break;
            n = it->second;
        }
        if (chain.bits.size() >= min_bits) chains.push_back(std::move(chain));
    }
    return chains;
}

// ---- the LUTs of a chain ----

// A LUT input: a net, read inverted or not.
struct REF {
    std::string net;
    bool inverted = false;
    int level = 0;
};

// A LUT not yet made: its inputs and its function of their values.
struct RECIPE {
    std::vector<REF> ins;
    std::function<bool(const std::vector<bool>&)> f;
    int level() const {
        int l = 0;
        for (const REF& r : ins) l = std::max(l, r.level);
        return l + 1;
    }
};

class LUT_MAKER {
public:
    LUT_MAKER(std::string prefix, BLIF_NETLIST* out) : m_prefix(std::move(prefix)), m_out(out) {}
    // The LUT under the name given ("" for a new one), its value inverted
    // where inverted is set.
    REF make(const RECIPE& r, const std::string& name = "", bool inverted = false) {
        if (r.ins.size() > 6) throw MAP_ERROR{"an adder's LUT takes more than six inputs"};
        BLIF_LUT l;
        l.output = name.empty() ? m_prefix + std::to_string(m_out->luts.size()) : name;
        for (const REF& i : r.ins) l.inputs.push_back(i.net);
        std::vector<bool> v(r.ins.size());
        for (uint64_t m = 0; m < (uint64_t{1} << r.ins.size()); ++m) {
            for (size_t j = 0; j < r.ins.size(); ++j) v[j] = static_cast<bool>((m >> j) & 1u) != r.ins[j].inverted;
            if (r.f(v) != inverted) l.mask |= uint64_t{1} << m;
        }
        m_out->luts.push_back(l);
        return {l.output, inverted, r.level()};
    }

private:
    std::string m_prefix;
    BLIF_NETLIST* m_out;
};

bool majority3(bool a, bool b, bool c) { return (a && b) || (c && (a || b)); }

// The carry after the bits that follow in v, pairwise from first, from c.
bool ripple(bool c, const std::vector<bool>& v, size_t first, size_t bits) {
    for (size_t k = 0; k < bits; ++k) c = majority3(v[first + 2 * k], v[first + 2 * k + 1], c);
    return c;
}

// The chain's LUTs with `blocks` four-bit blocks near its bottom: the sums
// (recipes by bit) and the carry out. The carries between steps are made;
// the sums and the carry out are left for the caller to make under the
// outputs' names, but for the sums that other sums read, which make_sum
// makes as it is handed them.
struct CHAIN_LUTS {
    std::vector<RECIPE> sums;
    RECIPE carry;
};

using MAKE_SUM = std::function<REF(size_t bit, const RECIPE& sum)>;

// The carry out of a bit from its sum and its operand bits: the carry into
// it is the sum's XOR with them.
bool carry_after_sum(bool sum, bool a, bool b) { return majority3(a, b, sum != (a != b)); }

CHAIN_LUTS chain_luts(const CHAIN& chain, const std::vector<REF>& inputs, size_t blocks, LUT_MAKER& maker,
                      const MAKE_SUM& make_sum) {
    auto ref = [&](LIT l) { return REF{inputs[node_of(l) - 1].net, static_cast<bool>(l & 1u), 0}; };
    const size_t n = chain.bits.size();
    std::vector<REF> bit_refs;  // a and b of each bit
    for (const BIT& b : chain.bits) {
        bit_refs.push_back(ref(b.a));
        bit_refs.push_back(ref(b.b));
    }
    auto bits = [&](size_t i, size_t count) {
        return std::vector<REF>(bit_refs.begin() + static_cast<long>(2 * i), bit_refs.begin() + static_cast<long>(2 * (i + count)));
    };
    auto join = [](std::vector<REF> a, const std::vector<REF>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The true carry into the bit at hand; none while it is 0.
    std::optional<REF> carry;
    if (chain.carry_in != FALSE_LIT) carry = ref(chain.carry_in);
    auto with_carry = [&](const std::vector<REF>& rest) {
        return carry ? join({*carry}, rest) : rest;
    };
    CHAIN_LUTS out;
    out.sums.resize(n);
    RECIPE carry_recipe;
    size_t i = 0;
    // The blocks follow the first two bits, whose carry comes at the level
    // of the blocks' generates; at least two bits follow them, so that
    // their inner sums (up to three levels above the carry into the block)
    // are never the deepest.
    const size_t units_from = std::min<size_t>(2, n);
    while (i < n) {
        // v[0] is the carry when there is one; the bits start at v[o].
        const size_t o = carry ? 1 : 0;
        auto c = [o](const std::vector<bool>& v) { return o ? static_cast<bool>(v[0]) : false; };
        out.sums[i] = {with_carry(bits(i, 1)), [c, o](const std::vector<bool>& v) { return c(v) != (v[o] != v[o + 1]); }};
        if (i >= units_from && i + 4 <= n && i + 4 <= units_from + 4 * blocks) {
            // A bit and a block of three (its generate and kill, each a LUT
            // of its six inputs) in one carry LUT. The block's sums ripple
            // from the sum below each, which carries the carry into that
            // bit: they cost no LUT but their own.
            const REF gen = maker.make({bits(i + 1, 3), [](const std::vector<bool>& v) { return ripple(false, v, 0, 3); }});
            const REF kill = maker.make({bits(i + 1, 3), [](const std::vector<bool>& v) { return !ripple(true, v, 0, 3); }});
            out.sums[i + 1] = {with_carry(bits(i, 2)), [c, o](const std::vector<bool>& v) {
                                   return ripple(c(v), v, o, 1) != (v[o + 2] != v[o + 3]);
                               }};
            if (make_sum) {  // none: only the carry out is wanted
                REF below = make_sum(i + 1, out.sums[i + 1]);
                for (size_t b = i + 2; b < i + 4; ++b) {
                    out.sums[b] = {join({below}, bits(b - 1, 2)), [](const std::vector<bool>& v) {
                                       return carry_after_sum(v[0], v[1], v[2]) != (v[3] != v[4]);
                                   }};
                    if (b + 1 < i + 4) below = make_sum(b, out.sums[b]);
                }
            }
            carry_recipe = {with_carry(join(bits(i, 1), {gen, kill})), [c, o](const std::vector<bool>& v) {
                                return v[o + 2] || (ripple(c(v), v, o, 1) && !v[o + 3]);
                            }};
            i += 4;
        } else {
            // Two bits, one where that brings the carry to the blocks.
            const size_t step = std::min<size_t>({2, n - i, i < units_from ? units_from - i : 2});
            if (step == 2)
                out.sums[i + 1] = {with_carry(bits(i, 2)), [c, o](const std::vector<bool>& v) {
                                       return ripple(c(v), v, o, 1) != (v[o + 2] != v[o + 3]);
                                   }};
            carry_recipe = {with_carry(bits(i, step)), [c, o, step](const std::vector<bool>& v) { return ripple(c(v), v, o, step); }};
            i += step;
        }
        if (i < n) carry = maker.make(carry_recipe);
    }
    out.carry = carry_recipe;
    return out;
}

// The fewest four-bit blocks that bring a chain of n bits within two fifths
// of a level a bit (the depth a cut mapper reaches on a ripple), else as
// many as fit; depth_with gives the depth with so many blocks. Each block
// takes the chain a level shallower: the least number that does is found by
// halving, so that a long chain costs a few trial builds, not one a block.
size_t fewest_blocks(size_t n, const std::function<int(size_t)>& depth_with) {
    const int depth_aim = std::max<int>(1, static_cast<int>(2 * n / 5));
    size_t low = 0, blocks = n >= 8 ? (n - 4) / 4 : 0;
    if (depth_with(0) <= depth_aim) blocks = 0;
    while (blocks > 0 && low + 1 < blocks) {
        const size_t middle = (low + blocks) / 2;
        if (depth_with(middle) <= depth_aim) blocks = middle;
        else low = middle;
    }
    return blocks;
}

}  // namespace

PREMAPPED_ADDERS map_adder_chains(const std::string& blif_text, int k, size_t min_bits) {
    LOGIC logic;
    return map_adder_chains(blif_text, read_logic(blif_text, &logic) ? &logic : nullptr, k, min_bits);
}

PREMAPPED_ADDERS map_adder_chains(const std::string& blif_text, const LOGIC* read, int k, size_t min_bits) {
    PREMAPPED_ADDERS result;
    if (k < 6) return result;  // the carry's LUTs take six inputs
    if (read == nullptr) return result;
    const LOGIC& logic = *read;
    GRAPH g(logic.inputs.size());
    std::vector<LIT> outputs;
    if (!build_outputs(logic, g, &outputs) || g.nodes() - g.inputs() > AND_NODES_MAX) return result;
    std::vector<CHAIN> chains = find_chains(g, std::max<size_t>(min_bits, 1));
    if (chains.empty()) return result;

    // Which chain each output reads, if it is one of a chain's sums or its
    // carry out: (chain, bit), bit n for the carry out.
    std::unordered_map<uint32_t, std::pair<size_t, size_t>> result_nodes;
    for (size_t c = 0; c < chains.size(); ++c) {
        for (size_t b = 0; b < chains[c].bits.size(); ++b)
            if (chains[c].bits[b].sum) result_nodes.emplace(chains[c].bits[b].sum, std::make_pair(c, b));
        result_nodes.emplace(chains[c].carry_out, std::make_pair(c, chains[c].bits.size()));
    }
    // Which chain's carries each node reads (the nodes are in order, each
    // after its fanins); a node that reads two chains' carries takes both
    // out. Nodes of the operand bits alone (a bit's XOR, which a comparison
    // of the same operands may share) belong to no chain.
    constexpr size_t NONE = SIZE_MAX, SHARED = SIZE_MAX - 1;
    std::vector<size_t> reads(g.nodes(), NONE);
    for (size_t c = 0; c < chains.size(); ++c)
        for (uint32_t n : chains[c].carries) reads[n] = reads[n] == NONE ? c : SHARED;
    std::vector<char> taken(chains.size(), 1);
    for (uint32_t v = static_cast<uint32_t>(g.inputs()) + 1; v < g.nodes(); ++v) {
        const size_t a = reads[node_of(g.fanins(v).first)], b = reads[node_of(g.fanins(v).second)];
        size_t r = reads[v];
        for (size_t from : {a, b})
            if (from != NONE && r != from) r = r == NONE ? from : SHARED;
        reads[v] = r;
    }
    for (uint32_t v = 1; v < g.nodes(); ++v)
        if (reads[v] == SHARED && g.is_and(v)) {
            // Both chains meet here: neither is taken.
            for (size_t from : {reads[node_of(g.fanins(v).first)], reads[node_of(g.fanins(v).second)]})
                if (from < chains.size()) taken[from] = 0;
        }
    // Other outputs must not read a chain's carries (ABC would make the
    // chain again for them).
    std::vector<char> seen(g.nodes(), 0);
    for (LIT o : outputs) {
        if (result_nodes.count(node_of(o))) continue;
        std::vector<uint32_t> stack{node_of(o)};
        while (!stack.empty()) {
            const uint32_t v = stack.back();
            stack.pop_back();
            if (!g.is_and(v) || seen[v]) continue;
            seen[v] = 1;
            if (reads[v] < chains.size()) taken[reads[v]] = 0;
            if (reads[v] != NONE) continue;
            stack.push_back(node_of(g.fanins(v).first));
            stack.push_back(node_of(g.fanins(v).second));
        }
    }

    std::vector<REF> inputs;
    for (const std::string& in : logic.inputs) inputs.push_back({in, false, 0});
    const std::string prefix = fresh_prefix(blif_text, "adder_n");
    LUT_MAKER maker(prefix, &result.luts);
    std::vector<char> output_taken(outputs.size(), 0);
    for (size_t c = 0; c < chains.size(); ++c) {
        if (!taken[c]) continue;
        const CHAIN& chain = chains[c];
        const size_t n = chain.bits.size();
        // The outputs the chain drives: (output, bit, inverted).
        std::vector<std::tuple<size_t, size_t, bool>> drives;
        for (size_t o = 0; o < outputs.size(); ++o) {
            auto it = result_nodes.find(node_of(outputs[o]));
            if (it == result_nodes.end() || it->second.first != c) continue;
            const size_t b = it->second.second;
            const bool inverted = (b == n ? chain.carry_inverted : chain.bits[b].sum_inverted) != (outputs[o] & 1u);
            drives.emplace_back(o, b, inverted);
        }
        if (drives.empty()) continue;
        const size_t blocks = fewest_blocks(n, [&](size_t tried) {
            BLIF_NETLIST scratch;
            LUT_MAKER trial(prefix, &scratch);
            const CHAIN_LUTS l = chain_luts(chain, inputs, tried, trial,
                                            [&](size_t, const RECIPE& r) { return trial.make(r); });
            int depth = 0;
            for (const auto& [o, b, inverted] : drives) depth = std::max(depth, b == n ? l.carry.level() : l.sums[b].level());
            return depth;
        });
        // A sum that other sums read is made under the name of the first
        // output it drives (or a new one when it drives none).
        std::vector<char> made(drives.size(), 0);
        auto make_sum = [&](size_t bit, const RECIPE& r) {
            for (size_t d = 0; d < drives.size(); ++d) {
                const auto& [o, b, inverted] = drives[d];
                if (b != bit || made[d]) continue;
                made[d] = 1;
                return maker.make(r, logic.outputs[o], inverted);
            }
            return maker.make(r);
        };
        const CHAIN_LUTS l = chain_luts(chain, inputs, blocks, maker, make_sum);
        for (size_t d = 0; d < drives.size(); ++d) {
            const auto& [o, b, inverted] = drives[d];
            if (!made[d]) maker.make(b == n ? l.carry : l.sums[b], logic.outputs[o], inverted);
            output_taken[o] = 1;
        }
        ++result.chains;
    }
    if (!result.chains) {
        result.luts.luts.clear();
        return result;
    }
    // The rest of the logic: the same covers, without the chains' outputs
    // (ABC leaves out the covers no output needs).
    std::ostringstream rest;
    std::istringstream header(logic.header);
    for (std::string line; std::getline(header, line);)
        if (line.rfind(".outputs", 0) != 0) rest << line << "\n";
    rest << ".outputs";
    for (size_t o = 0; o < outputs.size(); ++o)
        if (!output_taken[o]) {
            rest << " " << logic.outputs[o];
            ++result.rest_outputs;
        }
    rest << "\n";
    size_t body = 0;
    while (body < blif_text.size() && blif_text.compare(body, 6, ".names") != 0) {
        body = blif_text.find('\n', body);
        body = body == std::string::npos ? blif_text.size() : body + 1;
    }
    rest << blif_text.substr(body);
    result.rest = rest.str();
    return result;
}

int map_carry_out(const std::vector<std::pair<CARRY_OPERAND, CARRY_OPERAND>>& bits, const std::string& prefix,
                  const std::string& name, bool inverted, BLIF_NETLIST* out) {
    if (bits.empty()) throw MAP_ERROR{"a carry chain of no bits"};
    // The operands' nets as inputs of a graph of their own.
    std::vector<REF> inputs;
    std::unordered_map<std::string, uint32_t> node;
    auto lit = [&](const CARRY_OPERAND& op) {
        auto [it, added] = node.emplace(op.net, static_cast<uint32_t>(inputs.size() + 1));
        if (added) inputs.push_back({op.net, false, 0});
        return (it->second * 2) ^ static_cast<LIT>(op.inverted);
    };
    CHAIN chain;
    for (const auto& [a, b] : bits) chain.bits.push_back({lit(a), lit(b), 0, false});
    const size_t n = chain.bits.size();
    const size_t blocks = fewest_blocks(n, [&](size_t tried) {
        BLIF_NETLIST scratch;
        LUT_MAKER trial(prefix, &scratch);
        return chain_luts(chain, inputs, tried, trial, nullptr).carry.level();
    });
    LUT_MAKER maker(prefix, out);
    const CHAIN_LUTS l = chain_luts(chain, inputs, blocks, maker, nullptr);
    return maker.make(l.carry, name, inverted).level;
}

}  // namespace engines
