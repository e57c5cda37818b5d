#include "sgate/sgate_cut.h"

#include <numeric>
#include <unordered_map>


namespace {

struct DISJOINT_SETS {
    std::vector<size_t> parent;
    explicit DISJOINT_SETS(size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), size_t{0}); }
    size_t find(size_t x) {
        while (parent[x] != x) x = parent[x] = parent[parent[x]];
        return x;
    }
    void join(size_t a, size_t b) {
        a = find(a);
        b = find(b);
        if (a != b) parent[a < b ? b : a] = a < b ? a : b;  // the earlier node leads
    }
};

}  // namespace

std::vector<std::vector<CDB_SGATE_NODE*>> cdb_sgate_connected_pieces(const CDB_SGATE_NETLIST& netlist) {
    const std::vector<CDB_SGATE_NODE*> nodes = netlist.live_nodes();
    std::unordered_map<const CDB_SGATE_NODE*, size_t> index;
    index.reserve(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) index.emplace(nodes[i], i);

    DISJOINT_SETS sets(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i)
        for (uint32_t t = 0; t < nodes[i]->num_iterms(); ++t) {
            const CDB_SGATE_ITERM* iterm = nodes[i]->get_iterm(t);
            const CDB_SGATE_OTERM* source = iterm != nullptr ? iterm->get_source() : nullptr;
            if (source == nullptr) continue;
            auto driver = index.find(source->get_owner());
            if (driver != index.end()) sets.join(i, driver->second);
        }

    std::vector<std::vector<CDB_SGATE_NODE*>> pieces;
    std::unordered_map<size_t, size_t> piece_of_leader;
    for (size_t i = 0; i < nodes.size(); ++i) {
        auto [it, fresh] = piece_of_leader.emplace(sets.find(i), pieces.size());
        if (fresh) pieces.emplace_back();
        pieces[it->second].push_back(nodes[i]);
    }
    return pieces;
}

bool CDB_SGATE_NETLIST::place_node(CDB_SGATE_NODE* node, size_t position) {
    if (node == nullptr) return false;
    if (position >= m_nodes.size()) m_nodes.resize(position + 1, nullptr);
    if (m_nodes[position] != nullptr) return false;
    m_nodes[position] = node;
    node->m_position = static_cast<uint32_t>(position);
    node->m_hierarchy = m_hierarchy;
    ++m_live;
    return true;
}
