/*
 * Splits a netlist into pieces that can be optimised separately and later joins them again. The
 * cut moves the nodes themselves and notes their old positions in the boundaries, which the merge
 * uses to put them back. Both calls need the same boundaries and the same order of pieces, because
 * piece p is matched with position list p.
 */
#include "sutil/sutil_parallel.h"

#include "sgate/sgate_cut.h"

bool sutil_get_partition_netlists(std::vector<CDB_SGATE_NETLIST*>& pieces, CDB_SGATE_NETLIST* netlist,
                                  CDB_SGATE_HIERARCHY* hierarchy, CMP_FACADE*, SUTIL_PARTITION_BOUNDARIES* boundaries,
                                  bool) {
    if (netlist == nullptr || boundaries == nullptr) return false;
    boundaries->netlist_size = netlist->size();
    boundaries->positions.clear();
    pieces.clear();
    for (const std::vector<CDB_SGATE_NODE*>& nodes : cdb_sgate_connected_pieces(*netlist)) {
        auto* piece = new CDB_SGATE_NETLIST;
        piece->set_hierarchy(hierarchy);
        std::vector<uint32_t>& positions = boundaries->positions.emplace_back();
        positions.reserve(nodes.size());
        for (CDB_SGATE_NODE* node : nodes) {
            // Read before detach_node, while the node still has its slot in the netlist.
            positions.push_back(node->get_position());
            piece->add_node(netlist->detach_node(node));
        }
        pieces.push_back(piece);
    }
    return true;
}

void sutil_merge_netlists(const std::vector<CDB_SGATE_NETLIST*>& pieces, CDB_SGATE_NETLIST* netlist,
                          CDB_SGATE_HIERARCHY* hierarchy, const SUTIL_PARTITION_BOUNDARIES* boundaries) {
    if (netlist == nullptr) return;
    if (netlist->get_hierarchy() == nullptr) netlist->set_hierarchy(hierarchy);
    // Nodes without an old slot wait here until every piece has been placed, so they cannot take a
    // position a later piece needs.
    std::vector<CDB_SGATE_NODE*> appended;
    for (size_t p = 0; p < pieces.size(); ++p) {
        CDB_SGATE_NETLIST* piece = pieces[p];
        if (piece == nullptr) continue;
        const std::vector<CDB_SGATE_NODE*> nodes = piece->live_nodes();
        const std::vector<uint32_t>* positions =
            boundaries != nullptr && p < boundaries->positions.size() ? &boundaries->positions[p] : nullptr;
        // Node k returns to position k of the list, so a piece cut with 5 nodes that comes back
        // with 4 has all its nodes appended.
        const bool same_nodes = positions != nullptr && positions->size() == nodes.size();
        for (size_t k = 0; k < nodes.size(); ++k) {
            CDB_SGATE_NODE* node = piece->detach_node(nodes[k]);
            if (!same_nodes || !netlist->place_node(node, (*positions)[k])) appended.push_back(node);
        }
    }
    for (CDB_SGATE_NODE* node : appended) netlist->add_node(node);
}
