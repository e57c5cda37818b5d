// The design-interface (DNI) road of the host, which plays the outside flow
// that drives the stage in that mode: it hands the stage a design with an
// empty design model and the project's top-level entity, then runs
// analyze_files, elaborate_ddm and post_elab_ddm, sweeps the design model,
// maps it to logic and flip-flop cells when asked (prima_techmap),
// converts its top module, with every module below it, into the top
// partition's gate netlist, has the
// stage post-process the converted netlist (post_process_and_save_tarn_design)
// and then synthesizes and saves as the gate road does.
#pragma once

#include <string>

#include <tcl.h>

// Switches the process to design-interface mode; before the project opens,
// so that the stage is made for it.
void host_dni_enter_mode();

// Makes the design's model database, fills its assignment cache with the
// project's top-level entities and hands it to the current stage; registers
// the commands elaborate_ddm, post_elab_ddm, sweep_ddm, convert_ddm and
// write_ddm_verilog FILE, and sets ::torvane_syn_ddm_verilog to ddm_verilog
// (the --ddm-verilog file). TCL_ERROR (with the reason as result) when
// there is no stage.
int host_dni_open_design(Tcl_Interp* interp, const std::string& ddm_verilog);

// The sweep's mode (0-4; --dni-sweep-mode). Its records are switched on
// through the configuration the sweep reads (--sweep-records).
void host_dni_set_sweep_mode(int mode);

// The road's script after the project is open: the design-model steps, then
// synthesis_steps (the gate road's, closing the script); with write_model,
// the swept (and, with prima, mapped) model is written as Verilog to
// ::torvane_syn_ddm_verilog; with prima, the model is mapped to cells
// (prima_techmap) before that.
std::string host_dni_flow_script(const std::string& step_procedure, const std::string& synthesis_steps,
                                 bool write_model, bool prima);
