// torvane_syn: the synthesis executable. It embeds a Tcl 8.6 interpreter in
// which the package ::torvane::interactive_synthesis 1.0 of libsynth_vesk is
// available, and runs Tcl flow scripts in it.
#include <dlfcn.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host_launch.h"

#include "acf/acf.h"
#include "atom/atom.h"
#include "atom/atom_count.h"
#include "atcl/atcl.h"
#include "cfg/cfg.h"
#include "hdb/hdb.h"
#include "hdl/hdl_yosys_session.h"
#include "ipc/ipc_tool.h"
#include "mirv/mirv.h"
#include "mirv/mirv_reports.h"
#include "mirv/project_settings.h"
#include "host_exe_interface.h"
#include "msg/msg.h"
#include "rdb/rdb_tcl_shell.h"
#include "tarn/tarn.h"
#include "vesk_interactive_synthesis.h"

namespace {

constexpr int host_exit_ok = 0;
constexpr int host_exit_script_failed = 1;
constexpr int host_exit_usage = 2;

const char* const host_usage =
    "Usage:\n"
    "  torvane_syn -t SCRIPT.tcl [ARG...]   run a Tcl script\n"
    "  torvane_syn -e 'TCL SCRIPT' [ARG...]  run a Tcl script given on the command line\n"
    "  torvane_syn --project DIR [--top TOP] [--dni] [FILE...]\n"
    "                                       run the default flow on a project\n"
    "  torvane_syn --project DIR -t SCRIPT.tcl [ARG...]\n"
    "                                       open the project, then run a Tcl script\n"
    "  torvane_syn -h | --help              show this help\n"
    "\n"
    "The script runs in a Tcl 8.6 interpreter in which\n"
    "  package require ::torvane::interactive_synthesis 1.0\n"
    "provides the synthesis commands. The ARGs are the script's $argv ($argc of them);\n"
    "$argv0 is the script file (or \"-e\").\n"
    "\n"
    "Options:\n"
    "  -t SCRIPT.tcl   Tcl script file to run; all later arguments are its ARGs\n"
    "  -e SCRIPT       Tcl script text to run; all later arguments are its ARGs\n"
    "  --project DIR   project directory (reads DIR/torvane.settings)\n"
    "  --top TOP       top-level entity, in place of the settings file's\n"
    "  --dni           run the design-interface (DNI) steps before synthesis\n"
    "  FILE...         source files, added to the settings file's\n"
    "  -h, --help      show this help\n"
    "\n"
    "Exit status: 0 when the script succeeds, 1 when it fails (the Tcl error and its\n"
    "errorInfo are printed on standard error), 2 for a wrong command line.\n"
    "A script may end the program with its own status through Tcl's \"exit\".\n";

struct HOST_OPTIONS {
    enum MODE { NONE, SCRIPT_FILE, SCRIPT_TEXT, HELP, DEFAULT_FLOW } mode = NONE;
    std::string script;  // file name or script text
    std::vector<std::string> script_args;
    // The default flow on a project.
    std::string project;
    std::string top;
    bool dni = false;
    std::vector<std::string> files;
};

int host_usage_error(const std::string& problem) {
    std::fprintf(stderr, "torvane_syn: %s\nType \"torvane_syn --help\" for the options.\n", problem.c_str());
    return host_exit_usage;
}

// Reads the command line; returns -1 when the program should go on, else its
// exit status.
int host_parse_options(int argc, char** argv, HOST_OPTIONS& options) {
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word == "-h" || word == "--help" || word == "-help") {
            options.mode = HOST_OPTIONS::HELP;
            return -1;
        }
        if (word == "-t" || word == "-e") {
            if (options.mode == HOST_OPTIONS::DEFAULT_FLOW &&
                (!options.top.empty() || options.dni || !options.files.empty()))
                return host_usage_error(word + " can be combined with --project only");
            if (i + 1 >= argc)
                return host_usage_error(word == "-t" ? "-t needs a script file" : "-e needs a script text");
            options.mode = word == "-t" ? HOST_OPTIONS::SCRIPT_FILE : HOST_OPTIONS::SCRIPT_TEXT;
            options.script = argv[++i];
            for (++i; i < argc; ++i)
                options.script_args.emplace_back(argv[i]);
            return -1;
        }
        // The default flow on a project.
        if (word == "--project" || word == "--top") {
            if (i + 1 >= argc)
                return host_usage_error(word + " needs a value");
            (word == "--project" ? options.project : options.top) = argv[++i];
            options.mode = HOST_OPTIONS::DEFAULT_FLOW;
            continue;
        }
        if (word == "--dni") {
            options.dni = true;
            options.mode = HOST_OPTIONS::DEFAULT_FLOW;
            continue;
        }
        if (options.mode == HOST_OPTIONS::DEFAULT_FLOW && !word.empty() && word[0] != '-') {
            options.files.push_back(word);
            continue;
        }
        return host_usage_error("unknown argument \"" + word + "\"");
    }
    if (options.mode == HOST_OPTIONS::DEFAULT_FLOW && options.project.empty())
        return host_usage_error("the default flow needs --project DIR");
    if (options.mode == HOST_OPTIONS::NONE)
        return host_usage_error("nothing to do: give -t SCRIPT.tcl, -e SCRIPT or --project DIR --top TOP");
    return -1;
}

// ---------------------------------------------------------------------------
// The default flow on a project (--project, --top, --dni, FILE...).
// ---------------------------------------------------------------------------

// Quotes one word for a Tcl script so that no character in it can change
// what the script does (project paths and names come from the user).
std::string host_tcl_word(const std::string& word) {
    Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
    Tcl_IncrRefCount(list);
    Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(word.c_str(), static_cast<int>(word.size())));
    std::string quoted = Tcl_GetString(list);
    Tcl_DecrRefCount(list);
    return quoted;
}

// Opens the project of --project before anything else runs, then applies
// --top and the FILE arguments on top of its settings file.
int host_run_script(const char* program, const HOST_OPTIONS& options);

int host_open_project(Tcl_Interp* interp, const HOST_OPTIONS& options) {
    if (options.project.empty()) return TCL_OK;
    std::string script = "project_open " + host_tcl_word(options.project);
    if (Tcl_EvalEx(interp, script.c_str(), -1, TCL_EVAL_GLOBAL) != TCL_OK) return TCL_ERROR;
    HDB_NAMESPACE* global = MIRV_FRAMEWORK::get_mirv_instance()->get_global_namespace();
    if (!options.top.empty()) hdb_set_assignment(global, ACF_VARIABLE_TYPE_ROOT, options.top);
    // File names are data: whatever characters they hold, each is one source file.
    const std::string here = std::filesystem::current_path().string();
    for (const std::string& file : options.files) mirv_add_source_file(global, file, here, "command line");
    if (std::string error; !mirv_check_source_files_exist(global, &error)) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(("ERROR: " + error).c_str(), -1));
        return TCL_ERROR;
    }
    return TCL_OK;
}

// The steps of the default flow, each a command of the package, synthesize
// once for each partition the design lists. A step whose command is not in
// this build (its error code is {TORVANE NOT_BUILT}) ends the flow with a
// note saying so.
const char* const host_default_flow_script = R"TCL(
package require ::torvane::interactive_synthesis 1.0
namespace eval ::torvane_syn {
    proc step {name args} {
        set t0 [clock milliseconds]
        puts "torvane_syn: $name"
        if {[catch {::$name {*}$args} result options]} {
            if {[lrange [dict get $options -errorcode] 0 1] eq {TORVANE NOT_BUILT}} {
                puts "torvane_syn: $name is not available in this build; the flow stops here"
                return -code return
            }
            puts stderr "torvane_syn: $name failed: $result"
            exit 1
        }
        puts [format "torvane_syn: %s done in %.2f s" $name [expr {([clock milliseconds] - $t0) / 1000.0}]]
    }
    step analyze_files
    step elaborate
    step uniquify
    foreach partition [get_rtl_partitions] {
        step synthesize -partition [get_rtl_partition_name -name $partition]
    }
    step synthesis_report
    step write_rtl_report -ascii -xml
    step save_rtl_design -snapshot synthesized
}
)TCL";

// Peak resident memory in MB of this process or of the largest outside tool
// it ran (yosys, berkeley-abc), the figure /usr/bin/time gives as its
// maximum resident set size.
double host_peak_resident_mb() {
    rusage self{};
    rusage children{};
    if (getrusage(RUSAGE_SELF, &self) != 0) return 0;
    if (getrusage(RUSAGE_CHILDREN, &children) != 0) children.ru_maxrss = 0;
    return static_cast<double>(std::max(self.ru_maxrss, children.ru_maxrss)) / 1024.0;  // ru_maxrss is in KB
}

// Atoms of the stored "netlist" models of the design's partitions.
CDB_ATOM_COUNTS host_count_atoms() {
    CDB_ATOM_COUNTS counts;
    TARN_DESIGN* design = TARN_ROOT::get().get_design();
    if (design == nullptr) return counts;
    for (TARN_PARTITION* partition : design->partitions()) {
        const auto* model = lomb_model_cast<CDB_ATOM_LOMB_MODEL>(partition->get_state().find("netlist"));
        if (model != nullptr && model->get_atom_netlist() != nullptr) counts.add(*model->get_atom_netlist());
    }
    return counts;
}

int host_run_default_flow(const char* program, HOST_OPTIONS options) {
    options.mode = HOST_OPTIONS::SCRIPT_TEXT;
    options.script = host_default_flow_script;
    if (options.dni) setenv("DNI_MODE_FOR_REGTEST", "1", 1);
    const auto start = std::chrono::steady_clock::now();
    int status = host_run_script(program, options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The shared yosys, ended but not waited for yet, counts in the peak.
    hdl_yosys_session_stop();
    const CDB_ATOM_COUNTS atoms = host_count_atoms();
    std::printf("torvane_syn: %s in %.2f s, peak memory %.1f MB; %zu LUTs (%zu levels), %zu registers, %zu I/O atoms\n",
                status == host_exit_ok ? "finished" : "failed", seconds, host_peak_resident_mb(), atoms.luts(),
                atoms.levels(), atoms.registers(), atoms.io_pins());
    return status;
}

// Messages of the libraries go through the interpreter's standard output, so
// they keep their place among the script's own "puts" output.
void host_route_messages(Tcl_Interp* interp) {
    msg_set_output([](const std::string& text) {
        Tcl_Channel channel = Tcl_GetStdChannel(TCL_STDOUT);
        if (channel == nullptr) {
            std::fputs(text.c_str(), stdout);
            return;
        }
        Tcl_WriteChars(channel, text.data(), static_cast<int>(text.size()));
    });
}

// Makes `package require ::torvane::interactive_synthesis 1.0` load the
// package: from the static package declared when libsynth_vesk was loaded,
// or, when the binding library loads packages itself, from the library file.
int host_declare_package(Tcl_Interp* interp) {
    std::string file;
    if (atcl_is_dynamically_loading()) {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&Interactive_synthesis_Init), &info) == 0 || info.dli_fname == nullptr) {
            Tcl_SetObjResult(interp, Tcl_NewStringObj("cannot find the file of libsynth_vesk", -1));
            return TCL_ERROR;
        }
        file = info.dli_fname;
    }
    Tcl_Obj* load = Tcl_NewListObj(0, nullptr);
    for (const char* word : {"load", file.c_str(), VESK_TCL_STATIC_PACKAGE_NAME})
        Tcl_ListObjAppendElement(nullptr, load, Tcl_NewStringObj(word, -1));
    Tcl_Obj* ifneeded = Tcl_NewListObj(0, nullptr);
    for (Tcl_Obj* word : {Tcl_NewStringObj("package", -1), Tcl_NewStringObj("ifneeded", -1),
                          Tcl_NewStringObj(VESK_TCL_PACKAGE_NAME, -1), Tcl_NewStringObj(VESK_TCL_PACKAGE_VERSION, -1),
                          load})
        Tcl_ListObjAppendElement(nullptr, ifneeded, word);
    Tcl_IncrRefCount(ifneeded);
    int status = Tcl_EvalObjEx(interp, ifneeded, TCL_EVAL_GLOBAL);
    Tcl_DecrRefCount(ifneeded);
    return status;
}

void host_set_script_variables(Tcl_Interp* interp, const HOST_OPTIONS& options) {
    const std::string argv0 = options.mode == HOST_OPTIONS::SCRIPT_FILE ? options.script : "-e";
    Tcl_Obj* args = Tcl_NewListObj(0, nullptr);
    for (const std::string& arg : options.script_args)
        Tcl_ListObjAppendElement(nullptr, args, Tcl_NewStringObj(arg.c_str(), static_cast<int>(arg.size())));
    Tcl_SetVar2Ex(interp, "argv0", nullptr, Tcl_NewStringObj(argv0.c_str(), -1), TCL_GLOBAL_ONLY);
    Tcl_SetVar2Ex(interp, "argv", nullptr, args, TCL_GLOBAL_ONLY);
    Tcl_SetVar2Ex(interp, "argc", nullptr, Tcl_NewIntObj(static_cast<int>(options.script_args.size())),
                  TCL_GLOBAL_ONLY);
    Tcl_SetVar2Ex(interp, "tcl_interactive", nullptr, Tcl_NewIntObj(0), TCL_GLOBAL_ONLY);
}

// The error once, then (with_trace) the Tcl stack that led to it: the
// errorInfo without the message it opens with.
void host_report_tcl_error(Tcl_Interp* interp, const std::string& where, bool with_trace = true) {
    std::string message = Tcl_GetStringResult(interp);
    const char* info = Tcl_GetVar2(interp, "errorInfo", nullptr, TCL_GLOBAL_ONLY);
    Tcl_Channel err = Tcl_GetStdChannel(TCL_STDERR);
    std::string text = "torvane_syn: " + where + " failed: " + message + "\n";
    std::string trace = with_trace && info != nullptr ? info : "";
    if (trace.rfind(message, 0) == 0) trace.erase(0, trace.find_first_not_of('\n', message.size()));
    if (trace.find_first_not_of(" \t\n") != std::string::npos)
        text += "errorInfo:\n" + trace + "\n";
    if (err != nullptr) {
        Tcl_WriteChars(err, text.data(), static_cast<int>(text.size()));
        Tcl_Flush(err);
    } else {
        std::fputs(text.c_str(), stderr);
    }
}

// The run's report goes to its files when the run ends, also when a script
// ends it through "exit".
void host_finish_run(ClientData) { mirv_finish_compilation_report(); }

int host_run_script(const char* program, const HOST_OPTIONS& options) {
    Tcl_FindExecutable(program);
    Tcl_CreateExitHandler(host_finish_run, nullptr);
    Tcl_Interp* interp = Tcl_CreateInterp();
    if (Tcl_Init(interp) != TCL_OK) {
        // Without the Tcl library scripts the built-in commands still work.
        std::fprintf(stderr, "torvane_syn: warning: Tcl library not initialised: %s\n", Tcl_GetStringResult(interp));
        Tcl_ResetResult(interp);
    }
    atcl_set_interpreter(interp);
    host_route_messages(interp);
    host_install_exe_interface(interp);
    rdb_tcl_register_shell_commands(interp);

    int exit_code = host_exit_ok;
    if (host_declare_package(interp) != TCL_OK) {
        host_report_tcl_error(interp, "declaring the package " VESK_TCL_PACKAGE_NAME);
        exit_code = host_exit_script_failed;
    } else if (host_open_project(interp, options) != TCL_OK) {
        // The user wrote no Tcl here: the reason alone says what to mend.
        host_report_tcl_error(interp, "opening the project " + options.project, false);
        exit_code = host_exit_script_failed;
    } else {
        host_set_script_variables(interp, options);
        int status = options.mode == HOST_OPTIONS::SCRIPT_FILE
                         ? Tcl_EvalFile(interp, options.script.c_str())
                         : Tcl_EvalEx(interp, options.script.c_str(), -1, TCL_EVAL_GLOBAL);
        if (status != TCL_OK) {
            host_report_tcl_error(interp, options.mode == HOST_OPTIONS::SCRIPT_FILE
                                              ? "script " + options.script
                                              : std::string("script of -e"));
            exit_code = host_exit_script_failed;
        }
    }
    mirv_finish_compilation_report();

    msg_set_output(nullptr);
    atcl_set_interpreter(nullptr);
    Tcl_DeleteInterp(interp);
    Tcl_Finalize();  // flushes the standard channels
    return exit_code;
}

}  // namespace

int torvane_host_main(int argc, char** argv, const TORVANE_STARTED_TOOL* yosys) {
    if (yosys != nullptr) {
        std::vector<std::string> args;
        for (const char* const* a = yosys->args; *a; ++a) args.emplace_back(*a);
        ipc_tool_offer_started(IPC_TOOL_YOSYS, yosys->program, args, yosys->pid, yosys->in, yosys->out, yosys->err);
    }
    HOST_OPTIONS options;
    if (int status = host_parse_options(argc, argv, options); status >= 0)
        return status;
    if (options.mode == HOST_OPTIONS::HELP) {
        std::fputs(host_usage, stdout);
        return host_exit_ok;
    }
    if (std::string error; !cfg_load_environment_file(&error)) {
        std::fprintf(stderr, "torvane_syn: %s\n", error.c_str());
        return host_exit_script_failed;
    }
    switch (options.mode) {
    case HOST_OPTIONS::DEFAULT_FLOW:
        // The flow starts with analysis: yosys starts up while Tcl does.
        if (hdl_yosys_session_enabled()) hdl_yosys_session_prestart();
        return host_run_default_flow(argv[0], options);
    default:
        return host_run_script(argv[0], options);
    }
}
