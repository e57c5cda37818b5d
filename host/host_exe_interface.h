// The host's side of synth_vesk: the executable interface (compiler facade
// of the open project, chip database entry, report manager) and the Tcl
// command that opens a project.
#pragma once

#include <tcl.h>

// Installs the executable interface for the process (before any stage
// exists) and creates the host's project command in the interpreter:
//     project_open DIR    reads DIR/torvane.settings and opens the project
int host_install_exe_interface(Tcl_Interp* interp);
// For a process that never analyses HDL (a parallel-synthesis helper):
// opening a project then starts no front-end process ahead of its use.
void host_open_projects_without_front_end();
