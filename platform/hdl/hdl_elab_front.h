// The one way yosys elaborates a design, for every road that reads one (the
// gate netlist and the design model).
//
// A road asks with an elaboration request (HDL_ELAB_REQUEST: the top, its
// parameter values, the sources; VHDL sources are turned into Verilog by
// ghdl first, hdl_elaborate_vhdl.cpp, which asks again with a Verilog
// request of the same kind). One function makes the request's yosys script,
// the parameters going in there and nowhere else, with the passes the road
// needs after the hierarchy is made. One executor runs it: in the run's
// shared yosys process (hdl_yosys_session.h) when that process holds the
// design already or has run nothing yet, else in a run of its own. The
// netlist it writes is read into one document (HDL_YOSYS_DOC,
// hdl_yosys_json.h / hdl_yosys_rtlil.h).
#pragma once

#include <string>
#include <vector>

#include "ipc/ipc_tool.h"

struct HDL_ELAB_REQUEST;

// What runs on the design once its hierarchy is made.
enum HDL_ELAB_PASSES {
    // The gate netlist: processes, tri-state buffers and memories as yosys
    // collects them (hdl_elab_gate_passes).
    HDL_ELAB_FOR_GATE_NETLIST,
    // The design model: the hierarchy checked, memories kept whole (the
    // request's model_rams, hdl_elab_model_memory_passes), those never read
    // or written without a clock turned into registers. The loader removes
    // what nothing uses and checks the design (ddm_yosys_clean.h), and
    // lowers multiplexers as the gate netlist does
    // (hdl_yosys_lower_select.h).
    HDL_ELAB_FOR_DESIGN_MODEL,
    // The design model of a design that instantiates modules no source
    // defines: the same passes, with the hierarchy left open (such an
    // instance stays a cell of its module's name).
    HDL_ELAB_FOR_DESIGN_MODEL_OPEN,
};

// yosys' proc, as both roads run it: its steps only on the modules that
// hold a process, its closing constant folding on every module. Some steps
// build tables of a whole module even where there is no process to turn
// into logic (a third of proc's time on a netlist of thousands of
// assignments and no process); on such a module the steps change nothing,
// and the netlist comes out as proc's own.
#define HDL_ELAB_PROC_PASSES "proc -noopt p:* %m; opt_expr -keepdc"

// The passes of the gate netlist, which the shared process also runs alone
// on a hierarchy the analysis made.
inline constexpr const char* hdl_elab_gate_passes = HDL_ELAB_PROC_PASSES "; tribuf; memory_collect";

// The writer of an RTLIL netlist in the shared process, its file name to
// follow. The places of made-up wires go first: the netlist leaves those
// wires out, and their "src" strings are a good part of what yosys formats
// and the reader reads.
inline constexpr const char* hdl_elab_rtlil_writer = "setattr -unset src w:$*\nwrite_rtlil";

// The command that makes the gate netlist's hierarchy of a top with its
// default parameters, as the script starts. The analysis runs it in the
// shared process on the expected top, and an elaboration of that top goes
// on from there with hdl_elab_gate_passes.
std::string hdl_elab_default_hierarchy(const std::string& top);

// The design model's memory passes: with rams, a memory whose write ports
// (up to eight) are all clocked and that is read at least once stays one
// yosys memory cell ($mem_v2, all its reads at once: a read register stays
// a register of its own), which the loader takes as RAM cells (or
// registers, where no RAM cell fits); every other memory, and all of them
// without rams, becomes registers and multiplexers.
std::string hdl_elab_model_memory_passes(bool rams);
// All the design model's passes after the hierarchy. The shared process
// runs them alone on the hierarchy the analysis made of the same top: what
// the model's checked hierarchy adds to it (every instance's module and
// ports known), the design-model loader checks on the netlist.
std::string hdl_elab_model_passes(bool rams);

// The request's script, one line of commands. Only checked names and
// constants go into it (file names go as arguments of their own): false
// with *error for a parameter name that is no plain identifier or a value
// that is no Verilog constant. String values go through chparam
// (hierarchy's -chparam takes numbers only). The top's name is the
// caller's to check.
bool hdl_elab_script(const HDL_ELAB_REQUEST& request, HDL_ELAB_PASSES passes, std::string* script,
                     std::string* error);

// One elaboration for the executor.
struct HDL_ELAB_JOB {
    std::string script;              // hdl_elab_script's
    std::vector<std::string> files;  // what yosys reads, in order, as command-line arguments
    // The netlist: its file, and the writer the shared process runs ("write_json",
    // or hdl_elab_rtlil_writer for a ".il" file); a run of its own picks the
    // writer from the file name's extension.
    std::string path;
    std::string write = "write_json";
    // A file of the first files that declares primitives ("" when none):
    // it joins a design the analysis left in the shared process after that
    // design's own modules, so that a module of the design keeps a
    // primitive's name.
    std::string primitives;
    // Whether the shared process may run it (else always a run of its own).
    bool may_share = false;
    // What the shared process runs on the hierarchy the analysis made of
    // the same top: the gate netlist's passes, as that hierarchy is the
    // gate netlist's own, the design model's (hdl_elab_model_passes), whose
    // loader checks what its hierarchy would, or the whole script for a
    // road whose hierarchy differs. A request sent ahead
    // (hdl_yosys_session_send_ahead) serves the job when it sent the same
    // commands and writer.
    std::string after_analysis = hdl_elab_gate_passes;
};

// Runs the job for the request (its top, sources, parameters and time
// limit), in the shared process when it may and that serves (true in
// *shared, when given), else through runner (a runner of its own when
// null). A shared process that fails without an error of the design's is
// not trusted: the run of its own repeats the job, to report how it ends.
// The result holds the run's log and diagnostics, those of the analysis's
// elaboration of the same top first when the job takes that design over.
IPC_TOOL_RESULT hdl_elab_run(const HDL_ELAB_REQUEST& request, const HDL_ELAB_JOB& job, IPC_TOOL_RUNNER* runner,
                             bool* shared = nullptr);
