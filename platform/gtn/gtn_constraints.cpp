/*
 * Answers which constraints apply to a design object in two ways. A lookup by name forwards
 * straight to the design model's constraint walk. The folded query scans the constraint statements
 * once, in its constructor, and afterwards answers from its pointer set; a null db leaves it
 * empty.
 */
#include "gtn/gtn_constraints.h"

#include "ddm/ddm.h"

bool GTN::UTILS::DETAIL::visit_constraint_matches_impl(
    const DDM_MODULE* module, std::string_view name, int variable,
    const std::function<bool(const DDM_CONSTRAINT_MATCH&)>& visitor, DDM_CONSTRAINT_MATCH_TYPE type) {
    return ddm_visit_constraints(module, name, variable, type, visitor);
}

GTN_CONSTRAINED_OBJECT_FOLDED_QUERY::GTN_CONSTRAINED_OBJECT_FOLDED_QUERY(DDM_DB* db, bool, bool, bool) {
    if (!db) return;
    ddm_for_each_constraint_statement(db, [&](const std::string& module_name, const std::string& name) {
        const DDM_MODULE* module = db->find_local_module(module_name);
        if (!module) return;
        // The three lookups are independent, not alternatives: an instance, a net and a port
        // sharing one name all go in.
        if (const DDM_INSTANCE* inst = module->find_instance(name)) m_objects.insert(inst);
        if (const DDM_NET* net = module->find_net(name)) m_objects.insert(net);
        if (const DDM_PORT* port = module->find_port(name)) m_objects.insert(port);
    });
}
