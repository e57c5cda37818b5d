// A structurally hashed graph of two-input AND nodes with complemented
// edges, as the pre-mapping passes build their rewritten logic: literal 2n
// is node n, 2n+1 its complement; node 0 is constant false, nodes 1..inputs
// are the inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engines::aig {

using LIT = uint32_t;
inline constexpr LIT FALSE_LIT = 0, TRUE_LIT = 1;
inline uint32_t node_of(LIT a) { return a >> 1; }
inline bool is_complement(LIT a) { return (a & 1u) != 0; }

class GRAPH {
public:
    explicit GRAPH(size_t inputs) : m_inputs(inputs), m_fanins(inputs + 1, {FALSE_LIT, FALSE_LIT}) {}
    size_t inputs() const { return m_inputs; }
    size_t nodes() const { return m_fanins.size(); }
    bool is_input(uint32_t n) const { return n >= 1 && n <= m_inputs; }
    bool is_and(uint32_t n) const { return n > m_inputs; }
    const std::pair<LIT, LIT>& fanins(uint32_t n) const { return m_fanins[n]; }

    LIT and_of(LIT a, LIT b) {
        if (a > b) std::swap(a, b);
        if (a == FALSE_LIT || a == (b ^ 1u)) return FALSE_LIT;
        if (a == TRUE_LIT || a == b) return b;
        const uint64_t key = (uint64_t{a} << 32) | b;
        auto it = m_hash.find(key);
        if (it != m_hash.end()) return it->second * 2;
        const auto n = static_cast<uint32_t>(m_fanins.size());
        m_fanins.push_back({a, b});
        m_hash.emplace(key, n);
        return n * 2;
    }
    LIT or_of(LIT a, LIT b) { return and_of(a ^ 1u, b ^ 1u) ^ 1u; }

private:
    size_t m_inputs;
    std::vector<std::pair<LIT, LIT>> m_fanins;
    std::unordered_map<uint64_t, uint32_t> m_hash;
};

}  // namespace engines::aig
