/*
 * Tallies netlist atoms by type and measures the longest chain of LUTs. Repeated calls to add
 * accumulate: counts sum over the netlists, while the level figure keeps the deepest one. That
 * depth comes from a walk that gives a LUT its level only after its source LUTs have been visited.
 */
#include "atom/atom_count.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

void CDB_ATOM_COUNTS::add(const CDB_ATOM_NETLIST& netlist) {
    for (const CDB_ATOM_NODE* atom : netlist.raw_nodes()) {
        if (atom == nullptr || cdb_atom_is_constant(atom->get_atom_type())) continue;
        ++m_by_type[atom->get_atom_type()];
        ++m_total;
    }
    m_levels = std::max(m_levels, cdb_atom_lut_levels(netlist));
}

size_t CDB_ATOM_COUNTS::of(CDB_ATOM_TYPE type) const {
    auto it = m_by_type.find(type);
    return it == m_by_type.end() ? 0 : it->second;
}

size_t cdb_atom_lut_levels(const CDB_ATOM_NETLIST& netlist) {
    // Depth-first over LUT sources with an explicit stack, so that long
    // chains cannot overflow the call stack; a LUT met again while still on
    // the stack closes a loop and adds nothing.
    constexpr size_t open = static_cast<size_t>(-1);
    std::unordered_map<const CDB_ATOM_NODE*, size_t> level;
    auto is_lut = [](const CDB_ATOM_NODE* a) { return a && a->get_atom_type() == CDB_ATOM_LGCELL_LUT; };
    auto source_lut = [&](const CDB_ATOM_ITERM& t) -> const CDB_ATOM_NODE* {
        const CDB_ATOM_OTERM* s = t.get_source();
        return s && is_lut(s->get_owner()) ? s->get_owner() : nullptr;
    };
    size_t best = 0;
    std::vector<std::pair<const CDB_ATOM_NODE*, size_t>> stack;  // LUT, next input to visit
    for (const CDB_ATOM_NODE* root : netlist.raw_nodes()) {
        if (!is_lut(root) || level.count(root)) continue;
        level[root] = open;
        stack.push_back({root, 0});
        while (!stack.empty()) {
            auto& [lut, next] = stack.back();
            if (next < lut->iterms().size()) {
                // The index advances before the push below, because push_back may reallocate the
                // stack and leave lut and next dangling; neither may be touched between that push
                // and the continue.
                const CDB_ATOM_NODE* src = source_lut(*lut->iterms()[next++]);
                if (src && !level.count(src)) {
                    level[src] = open;
                    stack.push_back({src, 0});
                }
                continue;
            }
            size_t below = 0;
            // By now each source LUT has an entry, finished or open. As open is the largest
            // size_t, letting it into the max would wrap below + 1 to 0. Sources on levels 1 and 3
            // put this LUT on level 4.
            for (const auto& t : lut->iterms())
                if (const CDB_ATOM_NODE* src = source_lut(*t); src && level[src] != open) below = std::max(below, level[src]);
            level[lut] = below + 1;
            best = std::max(best, below + 1);
            stack.pop_back();
        }
    }
    return best;
}
