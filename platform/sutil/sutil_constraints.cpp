/*
 * Walks the nodes of a netlist and, for each one flagged for deletion, looks up the constraints
 * that name the node, then its input terminals, then its output terminals. Each one found is
 * reported first and then loses that target.
 */
#include "sutil/sutil_constraints.h"

#include <vector>

#include "ncon/cdb_constraints_base_sys.h"
#include "sgate/sgate.h"

size_t sutil_process_cdb_constraints(CDB_SGATE_NETLIST* netlist) {
    if (!netlist) return 0;
    CDB_CONSTRAINTS_T& db = CDB_CONSTRAINTS_MGR::get();
    size_t dropped = 0;
    auto drop = [&](const CDB_CONSTRAINT_TARGET& target) {
        // A copy of the list: each removal changes the target's index entry.
        for (const CDB_CONSTRAINT_REF& c : db.constraints_of(target)) {
            CONSTRAINTS_REPORT_INTERFACE::report_constraint_deleted(c, target, SUTIL_CONSTRAINT_DROP_DELETED_NODE);
            db.remove_target(c.kind, c.position, target);
            // Counts pairs of target and constraint: a node named by two constraints, with one
            // terminal named by a third, adds 3.
            ++dropped;
        }
    };
    for (CDB_SGATE_NODE* node : netlist->nodes()) {
        if (!node || !node->test_flags(CDB_SWEEP_DELETE)) continue;
        drop(CDB_CONSTRAINT_TARGET(static_cast<const CDB_SGATE_NODE*>(node)));
        for (CDB_SGATE_ITERM* t : node->iterms())
            if (t) drop(CDB_CONSTRAINT_TARGET(static_cast<const CDB_SGATE_ITERM*>(t)));
        for (CDB_SGATE_OTERM* t : node->oterms())
            if (t) drop(CDB_CONSTRAINT_TARGET(static_cast<const CDB_SGATE_OTERM*>(t)));
    }
    return dropped;
}
