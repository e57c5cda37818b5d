// The report commands of the product's Tcl shell, for the shell that hosts
// the synthesis package (torvane_syn) and for tests:
//   load_package NAME        makes a package of the shell available; only
//                            "report" is known here (an error for others)
//   load_report              loads the report of the compilation: the
//                            process-wide report (RDB_REPORT::get_report)
//   unload_report            forgets the loaded report
//   get_report_panel_names   the panels (tables) of the loaded report as a
//                            Tcl list of their paths, "Folder/Panel"; an
//                            error when no report is loaded
// The report commands exist once "load_package report" has run.
#pragma once

#include <tcl.h>

// Creates load_package in the interpreter.
void rdb_tcl_register_shell_commands(Tcl_Interp* interp);
