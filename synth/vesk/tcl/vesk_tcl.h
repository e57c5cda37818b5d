// The Tcl package "::torvane::interactive_synthesis": its callback table,
// registration, and what every command handler shares.
//
// Every handler runs the same frame:
//     ATCL_ARGS args;
//     bool help_shown = false;
//     int status = vesk_auto_process_<command>_arguments(&args, &help_shown, count, vector);
//     if (status != TCL_OK || help_shown)
//         return status;            // the binding library has answered already
//     ... read options with args.get_*_option(VESK_AUTO_ARGUMENT_...) ...
//     ... take the stage through a guard, do the work ...
//     ... hand error texts to atcl_error_msg_impl, set the result, return TCL_OK or TCL_ERROR.
#pragma once

#include <array>

#include "atcl/atcl.h"
#include "tcl/vesk_tcl_args_auto.h"

// The text every stage guard hands over when there is no usable design.
inline constexpr const char* VESK_TCL_CURRENT_DESIGN_NOT_FOUND = "ERROR: Current design not found";

// The table registered with the binding library: the 42 commands in table
// order, then the all-zero end record.
extern const std::array<ATCL_CALLBACK, VESK_TCL_COMMAND_COUNT + 1> vesk_interactive_synthesis_callbacks;

// Whether the command's own handler is in this build (else it answers that
// it is not available).
bool vesk_tcl_handler_landed(int command);

// The error code ($::errorCode, the -errorcode of catch) of a command that is
// not in this build: callers tell "not built" from a failure by it, never by
// the error text.
inline constexpr const char* VESK_TCL_ERROR_CODE_NOT_BUILT[] = {"TORVANE", "NOT_BUILT"};

// The handler of a command that is not in this build: the frame's parsing
// (so help and argument errors work as for the real command), then the error
// "ERROR: Command <name> is not available in this build", the error code
// VESK_TCL_ERROR_CODE_NOT_BUILT and TCL_ERROR.
int vesk_tcl_not_available(Tcl_Interp* interp, int command, int objc, Tcl_Obj* const objv[]);
int vesk_tcl_not_available(Tcl_Interp* interp, int command, int argc, const char* argv[]);

// Whether the regression-test variable DNI_MODE_FOR_REGTEST is on: its first
// two characters are "on" in any case.
bool vesk_is_dni_mode_for_regtest();
