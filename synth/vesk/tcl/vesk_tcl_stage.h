// How a Tcl command of the package gets the current stage.
#pragma once

#include <tcl.h>

#include <string>

class TARN_PARTITION;
class VESK_RTL_STAGE;

// The current stage (made on demand for the open project); when there is
// none, or its flow-success flag is false, the command error "ERROR: Current
// design not found" is handed to the interpreter. The stage is returned in
// both cases: a caller returns TCL_ERROR on null and otherwise goes on.
VESK_RTL_STAGE* vesk_tcl_get_current_stage(Tcl_Interp* interp, bool is_parallel_helper);

// Why a command given too early cannot work on the partition, naming the
// command(s) to run first; empty when the partition is ready, or when an
// earlier step failed (that failure is the reason). uniquify needs the
// partition elaborated, synthesize elaborated and uniquified.
std::string vesk_tcl_steps_to_run_first(const VESK_RTL_STAGE& stage, const TARN_PARTITION& partition,
                                        bool needs_uniquify);

// The current design's partition of that exact name; when there is none,
// the command error "ERROR: Partition \"<name>\" not found" is handed to the
// interpreter and null returned.
TARN_PARTITION* vesk_tcl_find_partition(Tcl_Interp* interp, const VESK_RTL_STAGE& stage, const char* name);
