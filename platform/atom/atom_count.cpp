#include "atom/atom_count.h"

void CDB_ATOM_COUNTS::add(const CDB_ATOM_NETLIST& netlist) {
    for (const CDB_ATOM_NODE* atom : netlist.raw_nodes()) {
        if (atom == nullptr) continue;
        ++m_by_type[atom->get_atom_type()];
        ++m_total;
    }
}

size_t CDB_ATOM_COUNTS::of(CDB_ATOM_TYPE type) const {
    auto it = m_by_type.find(type);
    return it == m_by_type.end() ? 0 : it->second;
}
