// The periphery tool of the structured-ASIC flow, which runs between the
// anchor insertion and the hand-off: the command "vanu_periphery" writes the
// periphery of the current design's anchored core (see the structured-ASIC
// library's vanu_write_periphery).
#pragma once

#include <tcl.h>

void host_register_periphery_tool(Tcl_Interp* interp);
