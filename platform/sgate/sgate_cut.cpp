/*
 * Groups the live nodes of a netlist into connected pieces with a union-find over node slots, and
 * defines the netlist method that puts a node into a chosen slot. One pass joins each node with
 * the drivers of its inputs; a second pass in slot order hands every node to the piece of its
 * set's leader.
 */
#include "sgate/sgate_cut.h"

#include <numeric>


namespace {

struct DISJOINT_SETS {
    std::vector<size_t> parent;
    explicit DISJOINT_SETS(size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), size_t{0}); }
    // Each step points a node at its grandparent, so the chains shorten as they are searched.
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
    // A node is known by its slot in the netlist: a driver belongs to this
    // netlist when the slot of its position holds it.
    const size_t slots = netlist.size();
    // The value slots is one past the last valid index and means "not in this netlist".
    auto slot = [&](const CDB_SGATE_NODE* node) -> size_t {
        return netlist.lists_in_place(node, slots) ? node->get_position() : slots;
    };

    DISJOINT_SETS sets(slots);
    for (auto it = netlist.begin_node_list(); it != netlist.end_node_list(); ++it) {
        const CDB_SGATE_NODE* node = *it;
        if (node == nullptr) continue;
        for (uint32_t t = 0; t < node->num_iterms(); ++t) {
            const CDB_SGATE_ITERM* iterm = node->get_iterm(t);
            const CDB_SGATE_OTERM* source = iterm != nullptr ? iterm->get_source() : nullptr;
            if (source == nullptr) continue;
            const size_t driver = slot(source->get_owner());
            // With nodes 0, 1 and 2 where 2 drives 0, slot 2 gets leader 0 and the pieces are {0,
            // 2} and {1}.
            if (driver != slots) sets.join(it.index(), driver);
        }
    }

    constexpr size_t NO_PIECE = SIZE_MAX;
    std::vector<std::vector<CDB_SGATE_NODE*>> pieces;
    std::vector<size_t> piece_of_leader(slots, NO_PIECE);
    for (auto it = netlist.begin_node_list(); it != netlist.end_node_list(); ++it) {
        if (*it == nullptr) continue;
        size_t& piece = piece_of_leader[sets.find(it.index())];
        if (piece == NO_PIECE) {
            piece = pieces.size();
            pieces.emplace_back();
        }
        pieces[piece].push_back(*it);
    }
    return pieces;
}

// Fails on a null node or a taken slot; slots skipped by growing stay null.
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
