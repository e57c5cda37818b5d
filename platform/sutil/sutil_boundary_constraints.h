// Synthesis utility library: netlist constraints on partition boundaries.
// This build has no netlist constraints library, so partitions carry no
// boundary constraints and processing them has nothing to do.
#pragma once

// Processes the boundary constraints of the current design's partitions.
void sutil_process_boundary_constraints();
