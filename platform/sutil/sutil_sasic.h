// Synthesis utility library: the process-wide structured-ASIC switch. A
// design is in the structured-ASIC flow once the hand-off flow has been
// switched on (set_sasic_handoff_flow); the flow's steps ask here.
#pragma once

bool sutil_is_in_sasic_flow();
void sutil_set_sasic_handoff_flow(bool on);
