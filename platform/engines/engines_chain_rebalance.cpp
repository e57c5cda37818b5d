// Output chains rebuilt as shared prefix networks, before mapping.
//
// An output written as a chain of two-input steps, each an AND or an OR of
// the chain so far with a function of a few inputs (a priority or carry
// chain: t' = x | (t & y)), is one composition of maps v -> (v & A) | B,
// which compose to a map of the same form. Many such outputs over windows
// of one sequence (a round-robin arbiter's grant per requester, each a
// chain once around the ring from its own place) share nothing as written:
// every chain starts somewhere else. Rebuilt as a tree of compositions whose
// segments end where the steps' own content says (a step ends a segment of
// level L when a hash of it and L says so), the same run of steps makes the
// same segments in every chain that holds it, and structural hashing shares
// them; the tree is also logarithmically deep. On a 128-requester arbiter
// the logic falls from 11.8k AND nodes at 87 levels to 5.3k at 38, and
// maps at the same LUT depth to a third of the LUTs.
//
// The logic is read from the BLIF the mapper writes (one model of covers),
// as an AND-inverter graph with structural hashing; the rebuilt logic is
// kept only when its outputs' cones have fewer AND nodes than before.
#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engines/engines_map_internal.h"
#include "engines/engines_written_logic.h"

namespace engines {
namespace {

// A side of a step reads at most this many inputs, and the chain so far
// more: a step is one digit of the chain, not a branch of it.
constexpr size_t SIDE_INPUTS_MAX = 4;
// Shorter chains are left to the mapper: rebuilding them shares little.
constexpr size_t CHAIN_STEPS_MIN = 16;
// Bringing a chain of n steps to its form takes up to n moves of n steps
// each: the rebuilding stops once the chains' n * n passes this (a
// 128-requester arbiter takes 8.4M), so that logic of many long chains
// costs seconds at most, not minutes.
constexpr size_t CHAIN_WORK_MAX = size_t{1} << 26;
// Levels of segments past which the rest pairs up in order (the hash
// leaves a level without a segment of two steps or more only by chance).
constexpr int CONTENT_LEVELS_MAX = 48;

using LIT = uint32_t;  // node * 2 + complement; node 0 is constant 0
constexpr LIT FALSE_LIT = 0, TRUE_LIT = 1;

LIT neg(LIT a) { return a ^ 1u; }
uint32_t node_of(LIT a) { return a >> 1; }

uint64_t mix(uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

class AIG {
public:
    explicit AIG(size_t inputs) : m_inputs(inputs), m_fanins(inputs + 1, {FALSE_LIT, FALSE_LIT}) {
        m_support.resize(inputs + 1);
        for (uint32_t i = 1; i <= inputs; ++i) m_support[i] = {i};
    }
    size_t inputs() const { return m_inputs; }
    size_t nodes() const { return m_fanins.size(); }
    bool is_and(uint32_t n) const { return n > m_inputs; }
    const std::pair<LIT, LIT>& fanins(uint32_t n) const { return m_fanins[n]; }

    LIT and_of(LIT a, LIT b) {
        if (a > b) std::swap(a, b);
        if (a == FALSE_LIT || a == neg(b)) return FALSE_LIT;
        if (a == TRUE_LIT || a == b) return b;
        const uint64_t key = (uint64_t{a} << 32) | b;
        auto it = m_hash.find(key);
        if (it != m_hash.end()) return it->second * 2;
        const auto n = static_cast<uint32_t>(m_fanins.size());
        m_fanins.push_back({a, b});
        m_support.push_back(merged_support(node_of(a), node_of(b)));
        m_hash.emplace(key, n);
        return n * 2;
    }
    LIT or_of(LIT a, LIT b) { return neg(and_of(neg(a), neg(b))); }

    // The inputs a node reads, when at most SIDE_INPUTS_MAX; else more than that.
    size_t support_size(uint32_t n) const { return m_support[n].size(); }

    // AND nodes in the cones of the roots.
    size_t cone_size(const std::vector<LIT>& roots) const {
        std::vector<char> seen(m_fanins.size(), 0);
        std::vector<uint32_t> stack;
        for (LIT r : roots) stack.push_back(node_of(r));
        size_t n = 0;
        while (!stack.empty()) {
            const uint32_t v = stack.back();
            stack.pop_back();
            if (!is_and(v) || seen[v]) continue;
            seen[v] = 1;
            ++n;
            stack.push_back(node_of(m_fanins[v].first));
            stack.push_back(node_of(m_fanins[v].second));
        }
        return n;
    }

private:
    // The union of two supports, cut at one past SIDE_INPUTS_MAX.
    std::vector<uint32_t> merged_support(uint32_t a, uint32_t b) const {
        std::vector<uint32_t> s;
        std::set_union(m_support[a].begin(), m_support[a].end(), m_support[b].begin(), m_support[b].end(),
                       std::back_inserter(s));
        if (s.size() > SIDE_INPUTS_MAX + 1) s.resize(SIDE_INPUTS_MAX + 1);
        return s;
    }

    size_t m_inputs;
    std::vector<std::pair<LIT, LIT>> m_fanins;
    std::vector<std::vector<uint32_t>> m_support;
    std::unordered_map<uint64_t, uint32_t> m_hash;
};

// One step of a chain: v -> v & side, or v -> v | side.
struct STEP {
    bool is_or;
    LIT side;
    bool operator<(const STEP& o) const { return is_or != o.is_or ? is_or < o.is_or : side < o.side; }
};

// The chain an output is, outermost step first, and the literal it starts
// from; no steps when the output is no chain.
std::vector<STEP> chain_of(const AIG& aig, LIT out, LIT* start) {
    std::vector<STEP> steps;
    bool negated = out & 1u;
    uint32_t n = node_of(out);
    while (aig.is_and(n)) {
        auto [a, b] = aig.fanins(n);
        if (aig.support_size(node_of(a)) < aig.support_size(node_of(b))) std::swap(a, b);
        // a: the chain so far, b: the side
        if (aig.support_size(node_of(b)) > SIDE_INPUTS_MAX || aig.support_size(node_of(a)) <= SIDE_INPUTS_MAX) break;
        steps.push_back(negated ? STEP{true, neg(b)} : STEP{false, b});
        negated = negated != static_cast<bool>(a & 1u);
        n = node_of(a);
    }
    *start = n * 2 + (negated ? 1u : 0u);
    return steps;
}

// A side that is itself an AND (under an AND step) or an OR (under an OR
// step) is as many steps, one a part.
void split_side(const AIG& aig, bool is_or, LIT side, std::vector<STEP>& out) {
    const uint32_t n = node_of(side);
    const bool inverted = side & 1u;
    if (aig.is_and(n) && inverted == is_or) {
        const auto [a, b] = aig.fanins(n);
        split_side(aig, is_or, is_or ? neg(a) : a, out);
        split_side(aig, is_or, is_or ? neg(b) : b, out);
        return;
    }
    out.push_back({is_or, side});
}

// Each run of steps of one kind (which commute) in the order of their literals.
void sort_runs(std::vector<STEP>& steps) {
    for (size_t run = 0; run < steps.size();) {
        size_t end = run;
        while (end < steps.size() && steps[end].is_or == steps[run].is_or) ++end;
        std::sort(steps.begin() + static_cast<long>(run), steps.begin() + static_cast<long>(end));
        run = end;
    }
}

// One factoring moved inwards, when there is one: a step whose side is of
// the other kind (an AND by x | y) over a run of steps that holds one of
// its parts (an OR by x) is the same as that part first and the rest of the
// side after it: (x | y) & (w | x) = x | (y & w), and dually
// (x & y) | (w & x) = x & (y | w). A chain written with its steps factored
// differently from place to place (as gate-level netlists write priority
// chains, each output in its own way) comes to one step a literal, the same
// in every chain. False when no step moves.
bool move_one_factoring(AIG& aig, std::vector<STEP>& steps) {
    for (size_t run = 0; run < steps.size();) {
        size_t end = run;
        while (end < steps.size() && steps[end].is_or == steps[run].is_or) ++end;
        size_t next_end = end;
        while (next_end < steps.size() && steps[next_end].is_or != steps[run].is_or) ++next_end;
        const bool is_or = steps[run].is_or;
        for (size_t i = run; i < end && next_end > end; ++i) {
            std::vector<STEP> parts;  // the side as steps of the other kind
            split_side(aig, !is_or, steps[i].side, parts);
            if (parts.size() < 2) continue;
            for (size_t p = 0; p < parts.size(); ++p) {
                auto held = std::find_if(steps.begin() + static_cast<long>(end), steps.begin() + static_cast<long>(next_end),
                                         [&](const STEP& s) { return s.side == parts[p].side; });
                if (held == steps.begin() + static_cast<long>(next_end)) continue;
                LIT rest = is_or ? TRUE_LIT : FALSE_LIT;  // the side without the part
                for (size_t q = 0; q < parts.size(); ++q)
                    if (q != p) rest = is_or ? aig.and_of(rest, parts[q].side) : aig.or_of(rest, parts[q].side);
                const STEP part = parts[p];
                steps.erase(held);
                std::vector<STEP> moved{part, {is_or, rest}};
                steps.erase(steps.begin() + static_cast<long>(i));
                steps.insert(steps.begin() + static_cast<long>(end - 1), moved.begin(), moved.end());
                return true;
            }
        }
        run = end;
    }
    return false;
}

// The steps in one form: sides split, factorings moved inwards (see
// move_one_factoring; at most one move a step, a bound that is never
// reached on a chain of literals), and runs sorted.
std::vector<STEP> canonical(AIG& aig, const std::vector<STEP>& steps) {
    std::vector<STEP> flat;
    for (const STEP& s : steps) split_side(aig, s.is_or, s.side, flat);
    sort_runs(flat);
    for (size_t moves = 0, most = flat.size(); moves < most && move_one_factoring(aig, flat); ++moves) {
        std::vector<STEP> again;
        for (const STEP& s : flat) split_side(aig, s.is_or, s.side, again);
        flat = std::move(again);
        sort_runs(flat);
    }
    return flat;
}

// v -> (v & a) | b, with the key of the steps it composes.
struct MAP {
    uint64_t key;
    LIT a, b;
};

// outer after inner.
MAP compose(AIG& aig, const MAP& outer, const MAP& inner, uint64_t key) {
    return {key, aig.and_of(inner.a, outer.a), aig.or_of(aig.and_of(inner.b, outer.a), outer.b)};
}

// The chain's map, as a tree of segments ending where their content says.
MAP chain_map(AIG& aig, const std::vector<STEP>& steps) {
    std::vector<MAP> items;
    for (size_t i = steps.size(); i-- > 0;) {  // innermost first
        const STEP& s = steps[i];
        const uint64_t key = mix((uint64_t{s.side} << 1) | (s.is_or ? 1u : 0u));
        items.push_back(s.is_or ? MAP{key, TRUE_LIT, s.side} : MAP{key, s.side, FALSE_LIT});
    }
    for (int level = 0; items.size() > 1; ++level) {
        std::vector<MAP> next;
        size_t in_segment = 0;
        for (const MAP& m : items) {
            if (in_segment == 0)
                next.push_back(m);
            else
                next.back() = compose(aig, m, next.back(), mix(next.back().key ^ (m.key * 31)));
            ++in_segment;
            const bool ends = level >= CONTENT_LEVELS_MAX ? in_segment == 2
                                                          : (mix(m.key + static_cast<uint64_t>(level)) & 1u) == 0;
            if (ends) in_segment = 0;
        }
        items = std::move(next);
    }
    return items[0];
}

// A name no net of the logic starts with, for the new ones.
std::string fresh_prefix(const LOGIC& logic) {
    std::string prefix = "chain_n";
    auto taken = [&](const std::string& name) { return name.rfind(prefix, 0) == 0; };
    for (bool clash = true; clash; prefix += "_") {
        clash = std::any_of(logic.inputs.begin(), logic.inputs.end(), taken) ||
                std::any_of(logic.outputs.begin(), logic.outputs.end(), taken);
        if (!clash) break;
    }
    return prefix;
}

std::string write_logic(const LOGIC& logic, const AIG& aig, const std::vector<LIT>& outputs) {
    const std::string prefix = fresh_prefix(logic);
    std::vector<char> used(aig.nodes(), 0);
    std::vector<uint32_t> stack;
    for (LIT o : outputs) stack.push_back(node_of(o));
    while (!stack.empty()) {
        const uint32_t v = stack.back();
        stack.pop_back();
        if (used[v]) continue;
        used[v] = 1;
        if (!aig.is_and(v)) continue;
        stack.push_back(node_of(aig.fanins(v).first));
        stack.push_back(node_of(aig.fanins(v).second));
    }
    auto name = [&](uint32_t n) {
        if (n == 0) return prefix + "0";
        return n <= aig.inputs() ? logic.inputs[n - 1] : prefix + std::to_string(n);
    };
    std::ostringstream s;
    s << logic.header;
    if (used[0]) s << ".names " << name(0) << "\n";
    for (uint32_t v = static_cast<uint32_t>(aig.inputs()) + 1; v < aig.nodes(); ++v) {
        if (!used[v]) continue;
        const auto [a, b] = aig.fanins(v);
        s << ".names " << name(node_of(a)) << " " << name(node_of(b)) << " " << name(v) << "\n"
          << ((a & 1u) ? '0' : '1') << ((b & 1u) ? '0' : '1') << " 1\n";
    }
    const std::unordered_set<std::string> inputs(logic.inputs.begin(), logic.inputs.end());
    for (size_t i = 0; i < outputs.size(); ++i) {
        if (inputs.count(logic.outputs[i])) continue;  // an input read as an output stays so
        s << ".names " << name(node_of(outputs[i])) << " " << logic.outputs[i] << "\n"
          << ((outputs[i] & 1u) ? '0' : '1') << " 1\n";
    }
    s << ".end\n";
    return s.str();
}

}  // namespace

std::string rebalance_output_chains(const std::string& blif_text) {
    LOGIC logic;
    return rebalance_output_chains(blif_text, read_logic(blif_text, &logic) ? &logic : nullptr);
}

std::string rebalance_output_chains(const std::string&, const LOGIC* read) {
    if (read == nullptr) return "";
    const LOGIC& logic = *read;
    AIG aig(logic.inputs.size());
    std::vector<LIT> outputs;
    if (!build_outputs(logic, aig, &outputs)) return "";
    const size_t before = aig.cone_size(outputs);
    std::vector<LIT> rebuilt = outputs;
    size_t chains = 0, work = 0;
    for (LIT& o : rebuilt) {
        LIT start = FALSE_LIT;
        const std::vector<STEP> steps = chain_of(aig, o, &start);
        work += steps.size();
        if (steps.size() < CHAIN_STEPS_MIN) continue;
        work += steps.size() * steps.size();
        if (work > CHAIN_WORK_MAX) break;
        const MAP m = chain_map(aig, canonical(aig, steps));
        o = aig.or_of(aig.and_of(start, m.a), m.b);
        ++chains;
    }
    if (chains == 0 || aig.cone_size(rebuilt) >= before) return "";
    return write_logic(logic, aig, rebuilt);
}

}  // namespace engines
