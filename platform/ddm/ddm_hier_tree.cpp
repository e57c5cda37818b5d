// The unfolded hierarchy of a design-model database.
#include <utility>
#include <vector>

#include "ddm/ddm.h"

std::vector<DDM_DB::HIER_ENTRY> DDM_DB::iter_hier_tree(const void*) const {
    std::vector<HIER_ENTRY> entries;
    if (m_top == nullptr) return entries;
    // Explicit stack, children pushed in reverse so they come out in order.
    std::vector<HIER_ENTRY> stack{{nullptr, m_top}};
    while (!stack.empty()) {
        HIER_ENTRY entry = stack.back();
        stack.pop_back();
        entries.push_back(entry);
        std::vector<HIER_ENTRY> below;
        for (DDM_INSTANCE* inst : entry.module->iter_instances())
            if (inst->get_module() != nullptr && inst->get_module()->is_hierarchy())
                below.push_back({inst, inst->get_module()});
        stack.insert(stack.end(), below.rbegin(), below.rend());
    }
    return entries;
}
