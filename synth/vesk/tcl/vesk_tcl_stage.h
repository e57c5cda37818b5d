// How a Tcl command of the package gets the current stage.
#pragma once

#include <tcl.h>

class VESK_RTL_STAGE;

// The current stage (made on demand for the open project); when there is
// none, or its flow-success flag is false, the command error "ERROR: Current
// design not found" is handed to the interpreter. The stage is returned in
// both cases: a caller returns TCL_ERROR on null and otherwise goes on.
VESK_RTL_STAGE* vesk_tcl_get_current_stage(Tcl_Interp* interp, bool is_parallel_helper);
