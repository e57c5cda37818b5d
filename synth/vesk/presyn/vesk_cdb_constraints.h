// The netlist constraints of a partitioned design's gate netlists.
#pragma once

class TARN_DESIGN;

// Processes the netlist constraints of every partition's gate netlist (its
// stored "sgate_netlist" model), each under a legacy-compiler scope on the
// netlist's hierarchy namespace: targets on nodes flagged for deletion leave
// their constraints (sutil_process_cdb_constraints). With the switch
// sutil_dump_constraints on, the constraints are then dumped as "sgates".
void vesk_process_cdb_constraints(TARN_DESIGN& design);
