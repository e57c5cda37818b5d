// The command handlers of the Tcl package, vesk_tcl_<command>, one per
// command of VESK_TCL_COMMAND_LIST, taking strings or Tcl objects as the list
// says. A handler is defined where its command is built and named in its row
// of the callback table in vesk_tcl.cpp; until then the command answers that
// it is not available in this build.
#pragma once

#include <tcl.h>

#include "tcl/vesk_tcl_args_auto.h"

#define VESK_TCL_DECLARE_HANDLER(ident, name, form) \
    int vesk_tcl_##ident(ClientData client_data, Tcl_Interp* interp, int count, VESK_AUTO_ARGV_TYPE_##form);
VESK_TCL_COMMAND_LIST(VESK_TCL_DECLARE_HANDLER)
#undef VESK_TCL_DECLARE_HANDLER
