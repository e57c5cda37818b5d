// The design-interface (DNI) road of the host, which plays the outside flow
// that drives the stage in that mode: it hands the stage a design with an
// empty design model and the project's top-level entity, then runs
// analyze_files, elaborate_ddm, post_elab_ddm and the technology mapping of
// the model (prima_techmap). The sweep and the model-to-gate conversion are
// not on this road yet, so it stops after the mapping with a note.
#pragma once

#include <string>

#include <tcl.h>

// Switches the process to design-interface mode; before the project opens,
// so that the stage is made for it.
void host_dni_enter_mode();

// Makes the design's model database, fills its assignment cache with the
// project's top-level entities and hands it to the current stage; registers
// the commands elaborate_ddm, post_elab_ddm and write_ddm_verilog FILE, and
// sets ::torvane_syn_ddm_verilog to ddm_verilog (the --ddm-verilog file).
// TCL_ERROR (with the reason as result) when there is no stage.
int host_dni_open_design(Tcl_Interp* interp, const std::string& ddm_verilog);

// The road's script after the project is open; with write_model, the model
// is written as Verilog to ::torvane_syn_ddm_verilog after post_elab_ddm.
std::string host_dni_flow_script(const std::string& step_procedure, bool write_model);
