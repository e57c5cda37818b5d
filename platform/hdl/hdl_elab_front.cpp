#include "hdl/hdl_elab_front.h"

#include "hdl/hdl_elaborate.h"
#include "hdl/hdl_tools.h"
#include "hdl/hdl_yosys_session.h"

namespace {

// A shared process that died is started again, empty, for the next
// request: a run of its own repeats the job to report how it ends.
bool ended_of_itself(const IPC_TOOL_RESULT& run) {
    return run.process.signaled || (!run.process.timed_out && !run.process.ok() && run.error_count() == 0);
}

// The elaboration of the top the analysis already elaborated in the shared
// process, whose diagnostics count as this run's; false in *ran when there
// is none, other parameters are asked for, or the process could not finish.
// The primitive declarations join the design there too.
IPC_TOOL_RESULT elaborate_in_session(const HDL_ELAB_REQUEST& request, const HDL_ELAB_JOB& job, bool* ran) {
    *ran = false;
    IPC_TOOL_RESULT run;
    if (!hdl_yosys_plain_word(job.path) || (!job.primitives.empty() && !hdl_yosys_plain_word(job.primitives)) ||
        !request.parameters.empty())
        return run;
    const HDL_SESSION_DESIGN* design = hdl_yosys_session_design_for(request.sources);
    if (!design || design->top.empty() || design->top != request.top) return run;
    std::vector<IPC_DIAGNOSTIC> earlier = design->top_diagnostics;
    // The analysis made the hierarchy of this top, and nothing ran since: the
    // gate netlist's is made again only for primitives joining the design.
    run = job.primitives.empty()
              ? hdl_yosys_session_run_writing(job.after_analysis, job.write, job.path, request.time_limit_seconds)
              : hdl_yosys_session_run("read_verilog -nooverwrite " + job.primitives + "\n" + job.script + "\n" +
                                          job.write + " " + job.path + "\n",
                                      request.time_limit_seconds);
    if (!run.process.started || ended_of_itself(run)) return run;
    run.diagnostics.insert(run.diagnostics.begin(), earlier.begin(), earlier.end());
    *ran = true;
    return run;
}

// The elaboration as the first request of the shared process, which then
// makes what a run of its own makes (the files read as yosys reads those of
// its command line); false in *ran when the process ran a request before, a
// name cannot stand in the script, or the process could not finish.
IPC_TOOL_RESULT elaborate_first_in_session(const HDL_ELAB_REQUEST& request, const HDL_ELAB_JOB& job, bool* ran) {
    *ran = false;
    IPC_TOOL_RESULT run;
    if (!hdl_yosys_plain_word(job.path) || !hdl_yosys_session_unused()) return run;
    std::string commands;
    for (const std::string& f : job.files) {
        std::string quoted = hdl_yosys_quote(f);
        if (quoted.empty()) return run;
        commands += "read_verilog -defer " + quoted + "\n";
    }
    bool first = false;
    run = hdl_yosys_session_run_first(commands + job.script + "\n" + job.write + " " + job.path + "\n",
                                      request.time_limit_seconds, &first);
    if (!first || !run.process.started || ended_of_itself(run)) return run;
    *ran = true;
    return run;
}

}  // namespace

std::string hdl_elab_default_hierarchy(const std::string& top) { return "hierarchy -top " + top; }

namespace {

// The module attribute that marks, for the while of one selection, the
// modules whose memories the design model's passes look at (a name of
// yosys' own kind, which no source can give), and the pattern of those
// modules.
constexpr const char* memory_mark = "$torvane_memories";
constexpr const char* memory_mark_pattern = "A:$torvane_memories";
// The same for the modules holding a memory written without a clock.
constexpr const char* unclocked_mark = "$torvane_unclocked_writes";
constexpr const char* unclocked_mark_pattern = "A:$torvane_unclocked_writes";

}  // namespace

std::string hdl_elab_model_memory_passes(bool rams) {
    // The memory passes run on the modules that hold a memory or a cell
    // they turn into one (a multiplexer of constants into a ROM): elsewhere
    // they only clean up, which the design-model loader does.
    if (!rams) return "memory m:* %m t:$mem* %m t:$bmux %m";
    // Memories are collected whole first; those that cannot stay RAM cells
    // (never read, or a write port without a clock) and the multiplexers of
    // constants then go the registers' way. The loader makes registers of
    // the other memories that fit no RAM cell.
    // Every pattern of a selection looks at each cell of the modules it
    // names, and a parameter pattern costs a good deal per cell: the
    // modules holding a memory or a multiplexer of constants are marked
    // first, the patterns look in those only, and the mark goes again.
    // A memory written without a clock has a write port whose CLK_ENABLE is
    // off before the ports are collected: the modules holding one are
    // marked then (the pattern looking only in modules that write a
    // memory). Only in those can a collected memory be written without a
    // clock: there, a memory whose write ports are all clocked has as many
    // ones in WR_CLK_ENABLE as it has write ports, and the written memories
    // less those of up to eight ports all clocked go the registers' way;
    // every other written memory, at any number of ports, is the loader's.
    const std::string in = std::string(memory_mark_pattern) + "/";
    const std::string unclocked_in = std::string(unclocked_mark_pattern) + "/";
    std::string clocked;
    for (int ports = 1; ports <= 8; ++ports)
        clocked += " " + unclocked_in + "r:WR_CLK_ENABLE=" + std::to_string(ports) + "'b" +
                   std::string(static_cast<size_t>(ports), '1') + (ports > 1 ? " %u" : "");
    // yosys' memory pass, step by step on the selected cells, without its
    // two clean-ups: they work on whole modules only, so on these cells
    // they would only sort the design.
    return "setattr -mod -set " + std::string(memory_mark) + " 1 t:$memwr* %m; setattr -mod -set " +
           unclocked_mark + " 1 " + in + "t:$memwr* " + in + "r:CLK_ENABLE=1'b0 %i %m; setattr -mod -unset " +
           memory_mark + " " + memory_mark_pattern + "; memory_collect m:* %m t:$mem* %m; setattr -mod -set " +
           memory_mark + " 1 t:$mem_v2 t:$bmux %u %m; select " + in + "t:$mem_v2 " + in + "r:RD_PORTS=0 %i " +
           unclocked_in + "t:$mem_v2 " + unclocked_in + "r:WR_PORTS>0 %i" + clocked + " %d %u " + in +
           "t:$bmux %u; setattr -mod -unset " + memory_mark + " " + memory_mark_pattern + "; setattr -mod -unset " +
           unclocked_mark + " " + unclocked_mark_pattern +
           "; opt_mem; opt_mem_priority; opt_mem_feedback; memory_bmux2rom; memory_dff; memory_share; opt_mem_widen; "
           "memory_collect; memory_map; select -clear";
}

std::string hdl_elab_model_passes(bool rams) {
    return HDL_ELAB_PROC_PASSES "; " + hdl_elab_model_memory_passes(rams);
}

bool hdl_elab_script(const HDL_ELAB_REQUEST& request, HDL_ELAB_PASSES passes, std::string* script,
                     std::string* error) {
    std::string hierarchy = passes == HDL_ELAB_FOR_DESIGN_MODEL ? "hierarchy -check -top " + request.top
                                                                : hdl_elab_default_hierarchy(request.top);
    std::string before;
    for (const auto& [name, value] : request.parameters) {
        if (!hdl_is_plain_identifier(name)) {
            *error = "parameter name \"" + name + "\" is not a plain Verilog identifier";
            return false;
        }
        if (!hdl_is_acceptable_parameter_value(value)) {
            *error = "value \"" + value + "\" of parameter \"" + name + "\" is not a Verilog constant";
            return false;
        }
        if (!value.empty() && value[0] == '"') before += "chparam -set " + name + " " + value + " " + request.top + "; ";
        else hierarchy += " -chparam " + name + " " + value;
    }
    if (passes == HDL_ELAB_FOR_GATE_NETLIST) {
        *script += before + hierarchy + "; " + hdl_elab_gate_passes;
        return true;
    }
    // The design-model loader removes what nothing uses and checks the
    // design itself (ddm_yosys_clean.h), in a fraction of yosys' time.
    *script += before + hierarchy + "; " + hdl_elab_model_passes(request.model_rams);
    return true;
}

IPC_TOOL_RESULT hdl_elab_run(const HDL_ELAB_REQUEST& request, const HDL_ELAB_JOB& job, IPC_TOOL_RUNNER* runner,
                             bool* shared) {
    bool ran = false;
    IPC_TOOL_RESULT run;
    if (job.may_share && hdl_yosys_session_enabled()) {
        run = elaborate_in_session(request, job, &ran);
        if (!ran) run = elaborate_first_in_session(request, job, &ran);
    }
    if (shared) *shared = ran;
    if (ran) return run;
    std::vector<std::string> args = {"-q", "-p", job.script, "-o", job.path};
    args.insert(args.end(), job.files.begin(), job.files.end());
    IPC_TOOL_RUNNER own(request.time_limit_seconds);
    IPC_TOOL_RUNNER& tools = runner ? *runner : own;
    tools.set_time_limit(request.time_limit_seconds);
    return tools.run(IPC_TOOL_YOSYS, args);
}
