// Synthesis utility library: the netlist constraints of one gate netlist as
// the design-model road hands the netlist on to post-processing.
#pragma once

#include <cstddef>

class CDB_SGATE_NETLIST;

// Why a constraint target left its constraint here (the constraints report
// records it): its node was flagged for deletion.
inline constexpr int SUTIL_CONSTRAINT_DROP_DELETED_NODE = 7;

// Processes the netlist constraints that name objects of the netlist: a
// target that is a node flagged for deletion (CDB_SWEEP_DELETE), or an
// input or output terminal of one, leaves every constraint naming it, each
// drop reported to the constraints report, so that no constraint keeps an
// object the post-processing deletes. Targets of live nodes, of other
// netlists and clocks stay. Answers how many targets left a constraint.
size_t sutil_process_cdb_constraints(CDB_SGATE_NETLIST* netlist);
