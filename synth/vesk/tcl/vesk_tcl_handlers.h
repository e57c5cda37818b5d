// The command handlers of the Tcl package, vesk_tcl_<command>, one per
// command of VESK_TCL_COMMAND_LIST, taking strings or Tcl objects as the list
// says. A handler is defined where its command is built and named in its row
// of the callback table in vesk_tcl.cpp; until then the command answers that
// it is not available in this build.
#pragma once

#include <tcl.h>

#include <string>
#include <vector>

#include "tcl/vesk_tcl_args_auto.h"

#define VESK_TCL_DECLARE_HANDLER(ident, name, form) \
    int vesk_tcl_##ident(ClientData client_data, Tcl_Interp* interp, int count, VESK_AUTO_ARGV_TYPE_##form);
VESK_TCL_COMMAND_LIST(VESK_TCL_DECLARE_HANDLER)
#undef VESK_TCL_DECLARE_HANDLER

class TARN_DESIGN;
class VESK_RTL_STAGE;
// After a saved design is loaded: new gate nodes are numbered after every
// loaded node of the partitions that are not pre-compiled.
void vesk_tcl_restart_node_debug_counter(TARN_DESIGN& design, VESK_RTL_STAGE* stage);
// The details of an ECO refusal reason: one field is one change; otherwise
// five fields per change (an incomplete last group is dropped).
std::vector<std::string> vesk_eco_reason_details(const std::string& reason);
