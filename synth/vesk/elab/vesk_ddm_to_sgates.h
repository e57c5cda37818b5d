// Post-processing of the gate netlists that the model-to-gate converter made
// from the design model (design-interface mode), and the name check of such
// a netlist.
#pragma once

#include "vesk_rtl_stage.h"

class CDB_SGATE_HIERARCHY;

// Checks that every node and output terminal of the hierarchy's netlist has
// a name, that registers, I/O nodes and latches have lasting names, and that
// no two objects share one name. Findings are debug lines; an unnamed
// preferred terminal takes its node's name. With vesk_error_on_bad_names a
// finding is an internal error.
void vesk_check_sgate_netlist_names(CDB_SGATE_HIERARCHY* hierarchy);

// The design-level preparation and post-processing of every converted
// netlist of the stage's current design (block assignments, constraints,
// each partition, then the post-uniquify step); false when a partition
// fails or the post-uniquify step does.
bool vesk_post_process_tarn_design(VESK_RTL_STAGE::IMPL& impl);
