// The Tcl package "::torvane::interactive_synthesis" 1.0 of synth_vesk.
// Loading the library declares the static Tcl package "Interactive_synthesis",
// so in any interpreter of the process
//     load {} Interactive_synthesis
// registers the package's commands and provides the package.
#pragma once

#include <tcl.h>

#include "vesk_export.h"

#define VESK_TCL_PACKAGE_NAME "::torvane::interactive_synthesis"
#define VESK_TCL_PACKAGE_VERSION "1.0"
#define VESK_TCL_STATIC_PACKAGE_NAME "Interactive_synthesis"
#define VESK_TCL_LIBRARY_NAME "synth_vesk"
#define VESK_TCL_MODULE_NAME "vesk_interactive_synthesis"

extern "C" {
// Tcl's entry points for the package (found by name by Tcl's load/unload).
// Init registers the commands in the interpreter it is given and returns the
// status of providing the package.
VESK_EXPORT int Interactive_synthesis_Init(Tcl_Interp* interp);
VESK_EXPORT int Interactive_synthesis_Unload(Tcl_Interp* interp, int flags);
}

// Registers the commands in the binding library's current interpreter and
// provides the package; returns the Tcl status of the provision.
VESK_EXPORT int vesk_interactive_synthesis_register_tcl();
// Removes the commands from the current interpreter.
VESK_EXPORT void vesk_interactive_synthesis_unregister_tcl();
