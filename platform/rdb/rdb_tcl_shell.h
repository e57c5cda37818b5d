// The report commands of the product's Tcl shell, for the shell that hosts
// the synthesis package (torvane_syn) and for tests:
//   load_package NAME        makes a package of the shell available:
//                            "report", or one another library added with
//                            rdb_tcl_add_package (an error for others)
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

// Makes a package of another library known to load_package: loading it
// calls create with the interpreter (again at each load).
using RDB_TCL_PACKAGE_CREATOR = void (*)(Tcl_Interp* interp);
void rdb_tcl_add_package(const char* name, RDB_TCL_PACKAGE_CREATOR create);
