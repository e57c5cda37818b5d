// Generic netlist library: constraint lookups on the design model. The
// lookup by object name walks the constraints placed on that name in its
// module; the folded query holds the set of objects that constraint
// statements target, answered by pointer.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "ddm/ddm_constraints.h"

class DDM_DB;
class DDM_MODULE;

namespace GTN::UTILS::DETAIL {
// Calls visitor with each constraint of `variable` that matches the object
// `name` of module as `type`, until the visitor answers true; answers
// whether one did.
bool visit_constraint_matches_impl(const DDM_MODULE* module, std::string_view name, int variable,
                                   const std::function<bool(const DDM_CONSTRAINT_MATCH&)>& visitor,
                                   DDM_CONSTRAINT_MATCH_TYPE type);
}  // namespace GTN::UTILS::DETAIL

class GTN_CONSTRAINED_OBJECT_FOLDED_QUERY {
public:
    // The objects (instances, nets, module ports) of db's modules that a
    // constraint statement targets, gathered once. The three flags are the
    // library's query options; this build's model folds nothing further.
    GTN_CONSTRAINED_OBJECT_FOLDED_QUERY(DDM_DB* db, bool, bool, bool);
    bool contains(const void* object) const { return !m_objects.empty() && m_objects.count(object) != 0; }
    size_t size() const { return m_objects.size(); }

private:
    std::unordered_set<const void*> m_objects;
};
