// ABC's LUTs made unique before they become atoms: each LUT's inputs are
// read through what they stand for (a buffer is the net it passes on, an
// inverter its net inverted, a constant its value), inversions and
// constants are folded into the mask, inputs the function does not depend
// on are dropped, and a LUT with the same function of the same inputs as
// one already kept is that LUT. One pass in topological order, each LUT
// hashed once.
#include <algorithm>
#include <unordered_set>

#include "engines/engines_map_internal.h"

namespace engines {
namespace {

// A function of named nets: input i is bit i of the word the mask is read at.
struct FUNCTION {
    std::vector<std::string> inputs;
    uint64_t mask = 0;
};

bool bit(uint64_t mask, uint64_t word) { return (mask >> word) & 1; }

// Variable k's truth table: bit w is bit k of w.
constexpr uint64_t VARIABLE[6] = {0xAAAAAAAAAAAAAAAAULL, 0xCCCCCCCCCCCCCCCCULL, 0xF0F0F0F0F0F0F0F0ULL,
                                  0xFF00FF00FF00FF00ULL, 0xFFFF0000FFFF0000ULL, 0xFFFFFFFF00000000ULL};

// The words of a function of m variables.
uint64_t all_words(size_t m) { return m >= 6 ? ~uint64_t{0} : (uint64_t{1} << (uint64_t{1} << m)) - 1; }

// The function mask of n inputs with input k's value given by the truth
// table of[k]: bit w of the result is the mask's bit at the word whose
// bit k is bit w of of[k]. Each input in turn, the last first, selects
// between the halves of the tables left.
uint64_t composed(uint64_t mask, size_t n, const uint64_t* of) {
    uint64_t t[64];
    for (uint64_t u = 0; u < (uint64_t{1} << n); ++u) t[u] = bit(mask, u) ? ~uint64_t{0} : 0;
    for (size_t k = n; k-- > 0;) {
        const uint64_t half = uint64_t{1} << k;
        for (uint64_t u = 0; u < half; ++u) t[u] = (of[k] & t[u + half]) | (~of[k] & t[u]);
    }
    return t[0];
}

// The function over its own support only, inputs kept in their order:
// input k is dropped when the mask is the same at every word with bit k
// set as at the word without it.
void keep_support_only(FUNCTION& f) {
    const size_t n = f.inputs.size();
    size_t used[6];
    size_t count = 0;
    for (size_t k = 0; k < n; ++k)
        if (((f.mask ^ (f.mask >> (uint64_t{1} << k))) & ~VARIABLE[k] & all_words(n)) != 0) used[count++] = k;
    if (count == n) return;
    FUNCTION g;
    for (size_t j = 0; j < count; ++j) g.inputs.push_back(std::move(f.inputs[used[j]]));
    for (uint64_t w = 0; w < (uint64_t{1} << count); ++w) {
        uint64_t full = 0;
        for (size_t j = 0; j < count; ++j) full |= ((w >> j) & 1) << used[j];
        if (bit(f.mask, full)) g.mask |= uint64_t{1} << w;
    }
    f = std::move(g);
}

class MERGER {
public:
    MERGER(const BLIF_NETLIST& mapped, const std::vector<BLIF_ROOT>& roots) : m_roots(roots) {
        for (size_t k = 0; k < mapped.luts.size(); ++k) {
            m_by_output.emplace(mapped.luts[k].output, &mapped.luts[k]);
            m_place.emplace(mapped.luts[k].output, k);
        }
    }

    MERGED_LUTS run() {
        for (const BLIF_ROOT& r : m_roots) visit(r.net);
        keep_roots();
        keep_live();
        in_abc_order();
        return std::move(m_result);
    }

private:
    // What a net carries: a kept LUT's output or an input of the logic
    // (possibly inverted), or a constant.
    BLIF_SIGNAL signal_of(const std::string& net) const {
        auto it = m_result.signals.find(net);
        return it == m_result.signals.end() ? BLIF_SIGNAL{net} : it->second;
    }

    // Every LUT the net depends on is settled before the net's own, with an
    // explicit stack so that deep logic cannot overflow the call stack.
    void visit(const std::string& root) {
        std::vector<std::pair<const BLIF_LUT*, size_t>> stack;
        auto enter = [&](const std::string& net) {
            auto it = m_by_output.find(net);
            if (it == m_by_output.end() || !m_seen.insert(net).second) return;
            stack.push_back({it->second, 0});
        };
        enter(root);
        while (!stack.empty()) {
            auto& [lut, next] = stack.back();
            if (next < lut->inputs.size()) {
                enter(lut->inputs[next++]);
                continue;
            }
            const BLIF_LUT* done = lut;
            stack.pop_back();
            settle(*done);
        }
    }

    // The LUT's function with its inputs read through their signals.
    FUNCTION folded(const BLIF_LUT& l) const {
        const size_t n = l.inputs.size();
        if (n > 6) throw MAP_ERROR{"LUT \"" + l.output + "\" has more than six inputs"};
        FUNCTION f;
        f.inputs.reserve(n);
        // Input k's value as a function of the function's inputs.
        uint64_t of[6];
        for (size_t k = 0; k < n; ++k) {
            auto it = m_result.signals.find(l.inputs[k]);
            const BLIF_SIGNAL* s = it == m_result.signals.end() ? nullptr : &it->second;
            if (s && s->constant) {
                of[k] = *s->constant ? ~uint64_t{0} : 0;
                continue;
            }
            const std::string& net = s ? s->net : l.inputs[k];
            const size_t place = static_cast<size_t>(std::find(f.inputs.begin(), f.inputs.end(), net) - f.inputs.begin());
            if (place == f.inputs.size()) f.inputs.push_back(net);
            of[k] = VARIABLE[place] ^ (s && s->inv ? ~uint64_t{0} : 0);
        }
        f.mask = composed(l.mask, n, of) & all_words(f.inputs.size());
        keep_support_only(f);
        return f;
    }

    // The hash key: the function with its inputs in name order.
    static std::string key_of(const FUNCTION& f) {
        const size_t n = f.inputs.size();
        size_t order[6];
        for (size_t k = 0; k < n; ++k) order[k] = k;
        std::sort(order, order + n, [&](size_t a, size_t b) { return f.inputs[a] < f.inputs[b]; });
        // Input order[j] is the key's input j.
        uint64_t of[6];
        for (size_t j = 0; j < n; ++j) of[order[j]] = VARIABLE[j];
        const uint64_t mask = composed(f.mask, n, of) & all_words(n);
        std::string key = std::to_string(mask);
        for (size_t j = 0; j < n; ++j) key.append(" ").append(f.inputs[order[j]]);
        return key;
    }

    void settle(const BLIF_LUT& l) {
        FUNCTION f = folded(l);
        if (f.inputs.empty()) {
            m_result.signals[l.output] = BLIF_SIGNAL{"", false, bit(f.mask, 0)};
            return;
        }
        if (f.inputs.size() == 1 && (f.mask == 1 || f.mask == 2)) {
            m_result.signals[l.output] = BLIF_SIGNAL{f.inputs[0], f.mask == 1};
            return;
        }
        auto [it, fresh] = m_kept_by_key.emplace(key_of(f), l.output);
        if (!fresh) {
            m_result.signals[l.output] = BLIF_SIGNAL{it->second};
            return;
        }
        m_result.luts.push_back(BLIF_LUT{std::move(f.inputs), l.output, f.mask});
    }

    // A root read by a term that cannot invert gets its net plain: an
    // inverter LUT (one per net inverted) where its signal is inverted.
    void keep_roots() {
        std::unordered_map<std::string, std::string> inverter_of;
        for (const BLIF_ROOT& r : m_roots) {
            BLIF_SIGNAL s = signal_of(r.net);
            if (r.invertible || s.constant || !s.inv) continue;
            auto [it, fresh] = inverter_of.emplace(s.net, r.net);
            if (fresh) m_result.luts.push_back(BLIF_LUT{{s.net}, r.net, 1});
            m_result.signals[r.net] = BLIF_SIGNAL{it->second};
        }
    }

    // Only the LUTs some root reads, directly or through other LUTs, stay.
    void keep_live() {
        std::unordered_map<std::string, const BLIF_LUT*> kept;
        for (const BLIF_LUT& l : m_result.luts) kept.emplace(l.output, &l);
        std::unordered_set<std::string> live;
        std::vector<std::string> stack;
        auto reach = [&](const std::string& net) {
            if (kept.count(net) && live.insert(net).second) stack.push_back(net);
        };
        for (const BLIF_ROOT& r : m_roots) reach(signal_of(r.net).net);
        while (!stack.empty()) {
            const BLIF_LUT* l = kept.at(stack.back());
            stack.pop_back();
            for (const std::string& in : l->inputs) reach(in);
        }
        std::erase_if(m_result.luts, [&](const BLIF_LUT& l) { return !live.count(l.output); });
    }

    // The LUTs kept stay in the order ABC wrote them, the inverters roots
    // keep after them.
    // Each LUT's place is looked up once: (place, where it is now), sorted.
    void in_abc_order() {
        std::vector<std::pair<size_t, size_t>> order;
        order.reserve(m_result.luts.size());
        for (size_t i = 0; i < m_result.luts.size(); ++i) {
            auto it = m_place.find(m_result.luts[i].output);
            order.emplace_back(it == m_place.end() ? m_place.size() : it->second, i);
        }
        std::sort(order.begin(), order.end());
        std::vector<BLIF_LUT> sorted;
        sorted.reserve(order.size());
        for (const auto& [place, i] : order) sorted.push_back(std::move(m_result.luts[i]));
        m_result.luts = std::move(sorted);
    }

    const std::vector<BLIF_ROOT>& m_roots;
    std::unordered_map<std::string, const BLIF_LUT*> m_by_output;
    std::unordered_map<std::string, size_t> m_place;  // a LUT's place in ABC's netlist
    std::unordered_set<std::string> m_seen;
    std::unordered_map<std::string, std::string> m_kept_by_key;
    MERGED_LUTS m_result;
};

}  // namespace

BLIF_SIGNAL MERGED_LUTS::of(const std::string& net) const {
    auto it = signals.find(net);
    return it == signals.end() ? BLIF_SIGNAL{net} : it->second;
}

MERGED_LUTS merge_luts(const BLIF_NETLIST& mapped, const std::vector<BLIF_ROOT>& roots) {
    return MERGER(mapped, roots).run();
}

}  // namespace engines
