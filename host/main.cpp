// torvane_syn: the synthesis executable. It embeds a Tcl 8.6 interpreter in
// which the package ::torvane::interactive_synthesis 1.0 of libsynth_vesk is
// available, and runs Tcl flow scripts in it.
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host_helper.h"
#include "host_launch.h"

#include "acf/acf.h"
#include "atom/atom.h"
#include "atom/atom_count.h"
#include "atcl/atcl.h"
#include "cfg/cfg.h"
#include "engines/engines.h"
#include "fio/fio_beside.h"
#include "hdb/hdb.h"
#include "hdl/hdl_yosys_session.h"
#include "ipc/ipc_tool.h"
#include "mirv/mirv.h"
#include "mirv/mirv_reports.h"
#include "mirv/project_settings.h"
#include "nlutil_sweep.h"
#include "host_dni.h"
#include "host_exe_interface.h"
#include "host_periphery_tool.h"
#include "msg/msg.h"
#include "rdb/rdb_tcl_shell.h"
#include "tarn/tarn.h"
#include "thr/thr_named_pipe.h"
#include "tst/tst.h"
#include "vesk_interactive_synthesis.h"
#include "vesk_parallel_helper_export.h"

namespace {

constexpr int host_exit_ok = 0;
constexpr int host_exit_script_failed = 1;
constexpr int host_exit_usage = 2;

const char* const host_usage =
    "Usage:\n"
    "  torvane_syn --project DIR [--top TOP] [--netlist FILE]\n"
    "              [--dni [--dni-sweep-mode N] [--dni-prima] [--sweep-records[-parallel]]\n"
    "                     [--ddm-verilog FILE]] [FILE...]\n"
    "                                       run the default flow on a project\n"
    "  torvane_syn --project DIR [--dni] -t SCRIPT.tcl [ARG...]\n"
    "                                       open the project, then run a Tcl script\n"
    "                                       (with --dni, on the design-model road:\n"
    "                                       elaborate_ddm, post_elab_ddm, sweep_ddm ...)\n"
    "  torvane_syn -t SCRIPT.tcl [ARG...]   run a Tcl script\n"
    "  torvane_syn -e 'TCL SCRIPT' [ARG...]  run a Tcl script given on the command line\n"
    "  torvane_syn                          on a terminal: an interactive Tcl shell\n"
    "  torvane_syn -h | --help              show this help\n"
    "\n"
    "Options:\n"
    "  --project DIR   project folder; its settings are DIR/torvane.settings\n"
    "  --top TOP       top-level entity, in place of the settings file's \"top\"\n"
    "  --netlist FILE  where the default flow writes the atom netlist, in place of\n"
    "                  the settings file's \"netlist\" (FILE is taken from the\n"
    "                  current folder)\n"
    "  --dni           run the design-interface (DNI) road: the design is elaborated\n"
    "                  into the design model, post-processed and swept there,\n"
    "                  converted into a gate netlist, then synthesized and saved\n"
    "                  as by the default flow\n"
    "  --dni-sweep-mode N  with --dni: the design-model sweep's mode, 0 dangling\n"
    "                  nets, 1 lite, 2 heavy, 3 across module boundaries, 4 (the\n"
    "                  default) also replicating modules\n"
    "  --dni-prima     with --dni: map the swept design model to logic and flip-flop\n"
    "                  cells (prima_techmap) before the conversion\n"
    "  --ddm-verilog FILE  with --dni: write the swept (and mapped) design model as\n"
    "                  Verilog to FILE\n"
    "  --sweep-records, --sweep-records-parallel  with --dni: the sweep records why it\n"
    "                  removed or changed each object, in DIR/tv_db/sweep_records.sqlite\n"
    "                  (the second form writes them from a writer thread)\n"
    "  FILE...         source files, added to the settings file's\n"
    "  -t SCRIPT.tcl   Tcl script file to run; all later arguments are its ARGs\n"
    "  -e SCRIPT       Tcl script text to run; all later arguments are its ARGs\n"
    "  -h, --help      show this help\n"
    "\n"
    "Project settings (DIR/torvane.settings): one \"key = value\" per line; blank\n"
    "lines and comments (from a '#' at the start of a line or after a blank) are\n"
    "ignored; keys are case-insensitive; fields inside a value are separated by\n"
    "\" : \". Keys:\n"
    "  family    = Fenwyr              device family (required)\n"
    "  device    = FW100-C8            device of the family (optional)\n"
    "  top       = top                 top-level entity\n"
    "  source    = rtl/top.v           source file (Verilog, SystemVerilog, VHDL),\n"
    "                                  relative to DIR; repeatable; \": LIBRARY\" may follow\n"
    "  netlist   = out/top.v           atom netlist file, relative to DIR\n"
    "  partition = core : |top|u_core  partition name and instance path\n"
    "  temporary_partition = t : |top|u_t\n"
    "  parameter = WIDTH : 8           parameter of the top entity\n"
    "  assign    = NAME : |TARGET : VALUE\n"
    "  entity_assign = ENTITY : LIBRARY : NAME : TARGET : VALUE\n"
    "  default_parameter = NAME : VALUE\n"
    "  rtl_parameter = |PARTITION|PATH : NAME=VALUE\n"
    "Device families: Dravik, Kestrin, Ombrel, Tessin, Fenwyr, Sennet 10, Zindle.\n"
    "\n"
    "Outputs of the default flow (analyze_files, elaborate, uniquify, synthesize,\n"
    "synthesis_report, write_rtl_report, save_rtl_design):\n"
    "  the atom netlist    structural Verilog with the atoms' simulation models,\n"
    "                      DIR/<top>_netlist.v unless --netlist or \"netlist\" names a file\n"
    "  DIR/synthesis.rpt   the synthesis report (also .html, .csv and .xml)\n"
    "  DIR/tv_db/          the design database, with the run's messages in\n"
    "                      DIR/tv_db/<project>.syn.crell (SQLite)\n"
    "The last lines name every file the run wrote, then the closing line: the\n"
    "time, the peak memory (the largest of torvane_syn and every program it\n"
    "started) and the LUTs, registers and I/O atoms, or the step that failed.\n"
    "\n"
    "Switches: TORVANE_INI=FILE names a file of \"name = value\" lines; or set one\n"
    "at a time as TORVANE_INI_<name>=VALUE in the environment (see README). Among them:\n"
    "  smt_lut_max_inputs=6             inputs of a LUT atom\n"
    "  engines_ram_atoms=on             memories become RAM atoms where the family has them\n"
    "  engines_abc_time_limit=600       seconds a LUT mapping run may take\n"
    "  vrfx2_tool_time_limit=600        seconds a front-end run (yosys, ghdl) may take\n"
    "  engines_atom_verilog_directory=D also each partition's atoms as D/<module>_atoms.v\n"
    "\n"
    "A script runs in a Tcl 8.6 interpreter in which\n"
    "  package require ::torvane::interactive_synthesis 1.0\n"
    "provides the synthesis commands. The ARGs are the script's $argv ($argc of them);\n"
    "$argv0 is the script file (or \"-e\").\n"
    "\n"
    "Exit status: 0 when the run or script succeeds, 1 when it fails (the Tcl error and\n"
    "its errorInfo are printed on standard error), 2 for a wrong command line.\n"
    "A script may end the program with its own status through Tcl's \"exit\".\n";

struct HOST_OPTIONS {
    enum MODE { NONE, SCRIPT_FILE, SCRIPT_TEXT, HELP, DEFAULT_FLOW, INTERACTIVE } mode = NONE;
    std::string script;  // file name or script text
    std::vector<std::string> script_args;
    // The default flow on a project.
    std::string project;
    std::string top;
    std::string netlist;  // --netlist: the atom netlist's file
    bool dni = false;
    std::string ddm_verilog;  // --ddm-verilog: the design model as Verilog
    int sweep_mode = -1;      // --dni-sweep-mode: the design-model sweep's mode (-1: the road's own)
    bool sweep_records = false;  // --sweep-records[-parallel]: the sweep records why it removed each object
    bool prima = false;          // --dni-prima: technology mapping of the design model before the conversion
    std::vector<std::string> files;
    // The script synthesizes the design's top partition: with parallel
    // synthesis on, its helper processes start up while the design is read.
    bool helpers_ahead = false;
    // The script is the host's own (the default flow, a helper's command),
    // made of the package's commands and Tcl's built-in ones alone.
    bool own_script = false;
};

int host_usage_error(const std::string& problem) {
    std::fprintf(stderr, "torvane_syn: %s\nType \"torvane_syn --help\" for the options.\n", problem.c_str());
    return host_exit_usage;
}

// Without arguments torvane_syn is a Tcl shell, as tclsh is, when a person
// types at it; a script or a pipe that runs it so is told what to give.
int host_no_arguments(HOST_OPTIONS& options) {
    if (isatty(STDIN_FILENO)) {
        options.mode = HOST_OPTIONS::INTERACTIVE;
        return -1;
    }
    return host_usage_error(
        "nothing to do: give --project DIR (the default flow), -t SCRIPT.tcl or -e SCRIPT; "
        "on a terminal, torvane_syn without arguments is an interactive Tcl shell");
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
                (!options.top.empty() || !options.files.empty() || !options.netlist.empty()))
                return host_usage_error(word + " can be combined with --project and --dni only");
            // On the design-model road the script drives its steps itself.
            if (options.dni && options.project.empty()) return host_usage_error("--dni needs --project DIR");
            if (i + 1 >= argc)
                return host_usage_error(word == "-t" ? "-t needs a script file" : "-e needs a script text");
            options.mode = word == "-t" ? HOST_OPTIONS::SCRIPT_FILE : HOST_OPTIONS::SCRIPT_TEXT;
            options.script = argv[++i];
            for (++i; i < argc; ++i)
                options.script_args.emplace_back(argv[i]);
            return -1;
        }
        // The default flow on a project.
        if (word == "--ddm-verilog") {
            if (i + 1 >= argc) return host_usage_error(word + " needs a value");
            options.ddm_verilog = argv[++i];
            options.mode = HOST_OPTIONS::DEFAULT_FLOW;
            continue;
        }
        // --sweep-records and --sweep-records-parallel switch the sweep's
        // records on through the configuration it reads.
        if (int used = nlutil_read_sweep_records_switch(argc, argv, i)) {
            options.sweep_records = true;
            options.mode = HOST_OPTIONS::DEFAULT_FLOW;
            i += used - 1;
            continue;
        }
        if (word == "--dni-sweep-mode") {
            const std::string value = i + 1 < argc ? argv[++i] : "";
            if (value.size() != 1 || value[0] < '0' || value[0] > '4')
                return host_usage_error(word + " needs a mode from 0 to 4");
            options.sweep_mode = value[0] - '0';
            options.mode = HOST_OPTIONS::DEFAULT_FLOW;
            continue;
        }
        if (word == "--project" || word == "--top" || word == "--netlist") {
            if (i + 1 >= argc)
                return host_usage_error(word + " needs a value");
            (word == "--project" ? options.project : word == "--top" ? options.top : options.netlist) = argv[++i];
            options.mode = HOST_OPTIONS::DEFAULT_FLOW;
            continue;
        }
        if (word == "--dni-prima") {
            options.prima = true;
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
    if (!options.ddm_verilog.empty() && !options.dni) return host_usage_error("--ddm-verilog needs --dni");
    if (options.sweep_mode >= 0 && !options.dni) return host_usage_error("--dni-sweep-mode needs --dni");
    if (options.sweep_records && !options.dni) return host_usage_error("--sweep-records needs --dni");
    if (options.prima && !options.dni) return host_usage_error("--dni-prima needs --dni");
    if (options.mode == HOST_OPTIONS::NONE) return host_no_arguments(options);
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
int host_run_script(const char* program, const HOST_OPTIONS& options, std::string* failed_step = nullptr);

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
// note saying so; a step that fails ends it with its name in
// ::torvane_syn::failed_step, for the closing line.
// The start of a flow script: the package and the step procedure.
const char* const host_flow_step_procedure = R"TCL(
package require ::torvane::interactive_synthesis 1.0
namespace eval ::torvane_syn {
    variable failed_step ""
    proc step {name args} {
        set t0 [clock milliseconds]
        puts "torvane_syn: $name"
        if {[catch {::$name {*}$args} result options]} {
            if {[lrange [dict get $options -errorcode] 0 1] eq {TORVANE NOT_BUILT}} {
                puts "torvane_syn: $name is not available in this build; the flow stops here"
                return -code return
            }
            puts stderr "torvane_syn: $name failed: $result"
            variable failed_step $name
            return -code return
        }
        puts [format "torvane_syn: %s done in %.2f s" $name [expr {([clock milliseconds] - $t0) / 1000.0}]]
    }
)TCL";

// The steps from a uniquified design to its saved synthesized snapshot,
// closing a flow script; both roads end with them.
const char* const host_flow_synthesis_steps = R"TCL(    foreach partition [get_rtl_partitions] {
        step synthesize -partition [get_rtl_partition_name -name $partition]
    }
    step synthesis_report
    step write_rtl_report -ascii -xml
    step save_rtl_design -snapshot synthesized
}
)TCL";

const std::string host_default_flow_script = std::string(host_flow_step_procedure) + R"TCL(
    step analyze_files
    step elaborate
    step uniquify
)TCL" + host_flow_synthesis_steps;

// Where the failing part of a run stopped, for its closing line: a step of
// the default flow, or what the host did around the flow.
constexpr const char* host_step_open_project = "opening the project";
constexpr const char* host_step_write_netlist = "writing the netlist";
constexpr const char* host_step_read_switches = "reading the switches of TORVANE_INI";

// Peak resident memory in MB the run cost the machine: the largest of this
// process and every process it started and waited for (yosys, berkeley-abc,
// ghdl, parallel helpers), as /usr/bin/time gives it.
double host_peak_resident_mb() {
    rusage self{};
    rusage children{};
    if (getrusage(RUSAGE_SELF, &self) != 0) return 0;
    if (getrusage(RUSAGE_CHILDREN, &children) != 0) children.ru_maxrss = 0;
    return static_cast<double>(std::max(self.ru_maxrss, children.ru_maxrss)) / 1024.0;  // ru_maxrss is in KB
}

// The module of a partition's atom netlist: the entity at the root of its
// names, by which its parent's atoms instantiate it.
std::string host_partition_module(const TARN_PARTITION& partition, const CDB_ATOM_NETLIST& atoms) {
    HDB_NAMESPACE* ns = atoms.get_namespace();
    std::string module = ns != nullptr && ns->get_root() != nullptr ? ns->get_root()->get_unit_name_str() : "";
    if (module.empty() && partition.get_root_iname() != nullptr) module = partition.get_root_iname()->get_unit_name_str();
    return module.empty() ? partition.get_name() : module;
}

// The atom netlists of the synthesized partitions, the top's first, with the
// path of each one's root instance when roots is given.
std::vector<ENGINES_ATOM_MODULE> host_atom_modules(std::vector<std::string>* roots = nullptr) {
    std::vector<ENGINES_ATOM_MODULE> modules;
    std::vector<std::string> paths;
    TARN_DESIGN* design = TARN_ROOT::get().get_design();
    if (design == nullptr) return modules;
    for (TARN_PARTITION* partition : design->partitions()) {
        const auto* model = lomb_model_cast<CDB_ATOM_LOMB_MODEL>(partition->get_state().find("netlist"));
        if (model == nullptr || model->get_atom_netlist() == nullptr) continue;
        ENGINES_ATOM_MODULE module{host_partition_module(*partition, *model->get_atom_netlist()),
                                   model->get_atom_netlist(), {}};
        const std::string root = partition->get_root_iname() ? partition->get_root_iname()->get_short_hpath() : "";
        const size_t at = partition->is_top() ? 0 : modules.size();
        modules.insert(modules.begin() + static_cast<std::ptrdiff_t>(at), module);
        paths.insert(paths.begin() + static_cast<std::ptrdiff_t>(at), root);
    }
    if (roots != nullptr) *roots = std::move(paths);
    return modules;
}

// Atoms of the stored "netlist" models of the design's partitions.
CDB_ATOM_COUNTS host_count_atoms() {
    CDB_ATOM_COUNTS counts;
    for (const ENGINES_ATOM_MODULE& module : host_atom_modules()) counts.add(*module.atoms);
    return counts;
}

// The atom netlist's file: --netlist (from the current folder), else the
// settings' "netlist" (from the project folder), else "<top>_netlist.v" in
// the project folder.
std::string host_netlist_file(const HOST_OPTIONS& options, const std::vector<ENGINES_ATOM_MODULE>& modules) {
    if (!options.netlist.empty()) return options.netlist;
    const std::string& set = MIRV_FRAMEWORK::get_mirv_instance()->get_netlist_file();
    if (!set.empty()) return set;
    return (std::filesystem::path(options.project) / (modules.front().name + "_netlist.v")).string();
}

// The names of a design's atom modules: each partition's entity, and for a
// further partition of the same entity (one used again with other
// parameters) "<entity>_<n>". A hierarchy atom of a partition instantiates
// the module of the partition rooted at its instance (its path is taken
// from the partition's root).
void host_name_modules_apart(std::vector<ENGINES_ATOM_MODULE>& modules, const std::vector<std::string>& roots) {
    auto by_root = std::make_shared<std::map<std::string, std::string>>();
    std::map<std::string, int> uses;
    for (size_t i = 0; i < modules.size(); ++i) {
        const int n = ++uses[modules[i].name];
        if (n > 1) modules[i].name += "_" + std::to_string(n);
        (*by_root)[roots[i]] = modules[i].name;
    }
    for (size_t i = 0; i < modules.size(); ++i) {
        const std::string root = roots[i] == "|" ? std::string() : roots[i];
        modules[i].hierarchy_module = [by_root, root](const CDB_ATOM_NODE& atom) {
            HDB_INSTANCE_NAME* iname = atom.get_instance_name();
            if (iname == nullptr) return std::string();
            auto it = by_root->find(root + iname->get_short_hpath());
            return it != by_root->end() ? it->second : std::string();
        };
    }
}

// Writes the design's atom netlist; false (with the reason printed) when it
// cannot. A flow that synthesized nothing has no netlist to write.
bool host_write_netlist(const HOST_OPTIONS& options, std::string* written) {
    std::vector<std::string> roots;
    std::vector<ENGINES_ATOM_MODULE> modules = host_atom_modules(&roots);
    if (modules.empty()) return true;
    host_name_modules_apart(modules, roots);
    const std::string file = host_netlist_file(options, modules);
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    std::string error;
    if (!engines_write_design_atom_verilog_file(modules, file, &error)) {
        std::fprintf(stderr, "torvane_syn: cannot write the netlist \"%s\": %s\n", file.c_str(), error.c_str());
        return false;
    }
    *written = file;
    return true;
}

// The times of the files in the project folder and its design database
// before the run: a file is the run's when it is new or its time changed
// (file times are coarser than the clock, so no moment tells them apart).
using HOST_FILE_TIMES = std::map<std::filesystem::path, std::filesystem::file_time_type>;

HOST_FILE_TIMES host_file_times(const std::string& project) {
    namespace fs = std::filesystem;
    HOST_FILE_TIMES times;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(project, ec))
        if (e.is_regular_file(ec)) times[e.path()] = e.last_write_time(ec);
    const fs::path db = fs::path(project) / "tv_db";
    for (auto it = fs::recursive_directory_iterator(db, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec)) times[it->path()] = it->last_write_time(ec);
    return times;
}

// The files the run wrote (see HOST_FILE_TIMES) in the project folder, its
// message database, and the design database folder when the run stored
// anything else in it; each with what it is.
std::vector<std::pair<std::string, std::string>> host_files_written(const std::string& project,
                                                                    const HOST_FILE_TIMES& before) {
    namespace fs = std::filesystem;
    const fs::path db = fs::path(project) / "tv_db";
    auto changed = [&](const fs::directory_entry& e) {
        std::error_code ec;
        if (!e.is_regular_file(ec) || e.path().filename() == MIRV_PROJECT_LOCK_FILE) return false;
        const auto time = e.last_write_time(ec);
        const auto was = before.find(e.path());
        return !ec && (was == before.end() || was->second != time);
    };
    std::vector<fs::path> files;
    bool database = false;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(project, ec))
        if (changed(e)) files.push_back(e.path());
    for (auto it = fs::recursive_directory_iterator(db, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!changed(*it)) continue;
        if (it->path().parent_path() == db && it->path().extension() == ".crell")
            files.push_back(it->path());
        else
            database = true;
    }
    std::sort(files.begin(), files.end());
    std::vector<std::pair<std::string, std::string>> out;
    for (const fs::path& p : files)
        out.emplace_back(p.string(), p.extension() == ".crell"                              ? "messages"
                                     : p.filename().string().rfind("synthesis.", 0) == 0 ? "report"
                                                                                          : "");
    if (database) out.emplace_back(db.string() + "/", "design database");
    return out;
}

// "torvane_syn: wrote FILE (what)" for every file the run wrote.
void host_print_files_written(const std::string& project, const HOST_FILE_TIMES& before,
                              const std::string& netlist) {
    auto files = host_files_written(project, before);
    if (!netlist.empty()) {
        std::error_code ec;
        std::erase_if(files, [&](const auto& f) { return std::filesystem::equivalent(f.first, netlist, ec); });
        files.insert(files.begin(), {netlist, "netlist"});
    }
    for (const auto& [file, what] : files)
        std::printf("torvane_syn: wrote %s%s\n", file.c_str(), what.empty() ? "" : (" (" + what + ")").c_str());
}

// The run's closing line: its time, what it cost in memory and what it made,
// or the step it failed at.
void host_print_closing_line(const std::string& failed_step, double seconds) {
    if (!failed_step.empty()) {
        std::printf("torvane_syn: failed at %s in %.2f s, peak memory %.1f MB\n", failed_step.c_str(), seconds,
                    host_peak_resident_mb());
        return;
    }
    const CDB_ATOM_COUNTS atoms = host_count_atoms();
    std::printf("torvane_syn: finished in %.2f s, peak memory %.1f MB; %zu LUTs (%zu levels), %zu registers, %zu I/O atoms\n",
                seconds, host_peak_resident_mb(), atoms.luts(), atoms.levels(), atoms.registers(), atoms.io_pins());
}

int host_run_default_flow(const char* program, HOST_OPTIONS options) {
    options.mode = HOST_OPTIONS::SCRIPT_TEXT;
    options.script = host_default_flow_script;
    options.own_script = true;
    options.helpers_ahead = !options.dni;
    if (options.dni) {
        host_dni_enter_mode();
        if (options.sweep_mode >= 0) host_dni_set_sweep_mode(options.sweep_mode);
        options.script =
            host_dni_flow_script(host_flow_step_procedure, host_flow_synthesis_steps, !options.ddm_verilog.empty(),
                                 options.prima);
    }
    const auto start = std::chrono::steady_clock::now();
    const HOST_FILE_TIMES before = host_file_times(options.project);
    std::string failed_step;
    int status;
    {
        // No code but the flow's own steps runs in this script, and a step
        // that reads what an earlier one wrote waits for it: the syncs of the
        // files a step writes beside later work may overlap that work. The
        // run's last finish of them is in host_run_script.
        FIO_COMMITS_BESIDE_ALLOWED own_steps_only;
        status = host_run_script(program, options, &failed_step);
    }
    if (status != host_exit_ok && failed_step.empty()) failed_step = "the flow";
    std::string netlist;
    if (status == host_exit_ok && !host_write_netlist(options, &netlist)) {
        status = host_exit_script_failed;
        failed_step = host_step_write_netlist;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The shared yosys, ended but not waited for yet, and the ABC processes
    // the mappings let go of count in the peak.
    hdl_yosys_session_stop();
    ipc_tool_wait_for_ended();
    host_print_files_written(options.project, before, netlist);
    host_print_closing_line(failed_step, seconds);
    std::fflush(stdout);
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
void host_finish_run(ClientData) {
    fio_finish_commits_beside();
    mirv_finish_compilation_report();
}

// The host's services in a new interpreter: the binding library's, the
// messages' way out, the host interface and the report shell commands.
// The Tcl library's scripts (init.tcl: the package search along auto_path,
// auto-loading, the unknown handler's shell fallbacks, clock's formatting)
// are for a user's scripts and the shell: the host's own script uses none of
// them, and reading and compiling them is a good part of the interpreter's
// start, which the front end's first request waits for.
void host_prepare_interpreter(Tcl_Interp* interp, bool library_scripts = true) {
    if (library_scripts && Tcl_Init(interp) != TCL_OK) {
        // Without the Tcl library scripts the built-in commands still work.
        std::fprintf(stderr, "torvane_syn: warning: Tcl library not initialised: %s\n", Tcl_GetStringResult(interp));
        Tcl_ResetResult(interp);
    }
    atcl_set_interpreter(interp);
    host_route_messages(interp);
    host_install_exe_interface(interp);
    rdb_tcl_register_shell_commands(interp);
    host_register_periphery_tool(interp);
}

// The step of the default flow that failed (empty when none did).
std::string host_flow_failed_step(Tcl_Interp* interp) {
    const char* step = Tcl_GetVar2(interp, "::torvane_syn::failed_step", nullptr, TCL_GLOBAL_ONLY);
    return step != nullptr ? step : "";
}

int host_run_script(const char* program, const HOST_OPTIONS& options, std::string* failed_step) {
    Tcl_FindExecutable(program);
    Tcl_CreateExitHandler(host_finish_run, nullptr);
    Tcl_Interp* interp = Tcl_CreateInterp();
    host_prepare_interpreter(interp, !options.own_script);

    int exit_code = host_exit_ok;
    std::string failed;
    if (host_declare_package(interp) != TCL_OK) {
        host_report_tcl_error(interp, "declaring the package " VESK_TCL_PACKAGE_NAME);
        exit_code = host_exit_script_failed;
    } else if (host_open_project(interp, options) != TCL_OK) {
        // The user wrote no Tcl here: the reason alone says what to mend.
        host_report_tcl_error(interp, "opening the project " + options.project, false);
        exit_code = host_exit_script_failed;
        failed = host_step_open_project;
    } else if (options.dni && host_dni_open_design(interp, options.ddm_verilog) != TCL_OK) {
        host_report_tcl_error(interp, "opening the design model of " + options.project, false);
        exit_code = host_exit_script_failed;
        failed = host_step_open_project;
    } else {
        host_set_script_variables(interp, options);
        // Those of the first stage only: the later stage's start while the
        // design is synthesized, not competing with the front end.
        if (options.helpers_ahead)
            SYNTH::VESK::start_parallel_helpers_ahead(TARN_DESIGN::TOP_PARTITION_NAME, SYNTH::VESK::OPTIMIZATION_STAGE::RTL,
                                                      SYNTH::VESK::OPTIMIZATION_STAGE::RTL);
        int status = options.mode == HOST_OPTIONS::SCRIPT_FILE
                         ? Tcl_EvalFile(interp, options.script.c_str())
                         : Tcl_EvalEx(interp, options.script.c_str(), -1, TCL_EVAL_GLOBAL);
        if (status != TCL_OK) {
            host_report_tcl_error(interp, options.mode == HOST_OPTIONS::SCRIPT_FILE
                                              ? "script " + options.script
                                              : std::string("script of -e"));
            exit_code = host_exit_script_failed;
        }
        failed = host_flow_failed_step(interp);
        if (!failed.empty()) exit_code = host_exit_script_failed;
    }
    if (failed_step != nullptr) *failed_step = failed;
    SYNTH::VESK::finish_parallel_helpers_started_ahead();  // those the flow did not take
    // Files a step left to be synced beside later work are on disk before the run ends.
    fio_finish_commits_beside();
    mirv_finish_compilation_report();

    msg_set_output(nullptr);
    atcl_set_interpreter(nullptr);
    Tcl_DeleteInterp(interp);
    Tcl_Finalize();  // flushes the standard channels
    return exit_code;
}

// The interactive shell's interpreter: the host's services and the package,
// loaded.
int host_interactive_init(Tcl_Interp* interp) {
    Tcl_CreateExitHandler(host_finish_run, nullptr);
    host_prepare_interpreter(interp);
    if (host_declare_package(interp) != TCL_OK) return TCL_ERROR;
    const std::string require = "package require " VESK_TCL_PACKAGE_NAME " " VESK_TCL_PACKAGE_VERSION;
    if (Tcl_EvalEx(interp, require.c_str(), -1, TCL_EVAL_GLOBAL) != TCL_OK) return TCL_ERROR;
    std::fputs("torvane_syn: interactive Tcl shell; the package " VESK_TCL_PACKAGE_NAME " " VESK_TCL_PACKAGE_VERSION
               " is loaded (\"project_open DIR\" opens a project; \"exit\" ends the shell)\n",
               stderr);
    return TCL_OK;
}

// An interactive Tcl shell on the terminal, as tclsh is; ends the process
// when the input ends or "exit" is typed.
[[noreturn]] void host_run_interactive(char* program) {
    char* args[] = {program, nullptr};
    Tcl_Main(1, args, host_interactive_init);
    std::exit(host_exit_ok);  // Tcl_Main ends the process itself
}

// A parallel-synthesis helper: its pipes are opened before anything else
// (the main process waits for them), then the project is opened and the
// helper's command does the work. A helper whose work fails ends with a
// non-zero status, which is how the main process learns of it.
int host_run_helper(const char* program, int argc, char** argv) {
    HOST_HELPER_OPTIONS helper;
    if (std::string problem; !host_parse_helper_command_line(argc, argv, helper, &problem))
        return host_usage_error(problem);
    if (helper.regression) tst_set_regtest_mode(true);
    host_open_projects_without_front_end();  // a helper reads no HDL
    // A helper of the stage that maps its pieces to LUTs has ABC start up
    // while it opens the project and reads its first piece.
    if (helper.stage == "mls") engines_prestart_abc();
    Tcl_FindExecutable(program);  // the script's words are quoted by Tcl
    auto* down = new THR_NAMED_PIPE(helper.down_link);
    auto* up = new THR_NAMED_PIPE(helper.up_link);
    if (!down->open_for_read() || !up->open_for_write()) {
        std::fprintf(stderr, "torvane_syn: cannot open the helper's pipes %s and %s: %s\n", helper.down_link.c_str(),
                     helper.up_link.c_str(), std::strerror(down->get_error_code() ? down->get_error_code()
                                                                                   : up->get_error_code()));
        return host_exit_script_failed;
    }
    SYNTH::VESK::PARALLEL_HELPER::set_named_pipes({down, up});
    HOST_OPTIONS options;
    options.mode = HOST_OPTIONS::SCRIPT_TEXT;
    options.project = helper.project;
    options.script = host_helper_script(helper, host_tcl_word);
    options.own_script = true;
    const int status = host_run_script(program, options);
    if (std::string problem; !host_helper_write_regtest_values(helper, &problem)) {
        std::fprintf(stderr, "torvane_syn: %s\n", problem.c_str());
        return status != host_exit_ok ? status : host_exit_script_failed;
    }
    return status;
}

}  // namespace

int torvane_host_main(int argc, char** argv, const TORVANE_STARTED_TOOL* yosys, const TORVANE_STARTED_TOOL* abc) {
    for (auto [tool, started] : {std::pair{IPC_TOOL_YOSYS, yosys}, std::pair{IPC_TOOL_ABC, abc}}) {
        if (started == nullptr) continue;
        std::vector<std::string> args;
        for (const char* const* a = started->args; *a; ++a) args.emplace_back(*a);
        ipc_tool_offer_started(tool, started->program, args, started->pid, started->in, started->out, started->err);
    }
    if (host_is_helper_command_line(argc, argv)) {
        if (std::string error; !cfg_load_environment_file(&error)) {
            std::fprintf(stderr, "torvane_syn: %s\n", error.c_str());
            return host_exit_script_failed;
        }
        return host_run_helper(argv[0], argc, argv);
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
        if (options.mode == HOST_OPTIONS::DEFAULT_FLOW) host_print_closing_line(host_step_read_switches, 0);
        return host_exit_script_failed;
    }
    switch (options.mode) {
    case HOST_OPTIONS::DEFAULT_FLOW:
        // The flow starts with analysis: yosys starts up while Tcl does.
        if (hdl_yosys_session_enabled()) hdl_yosys_session_prestart();
        // So does the ABC process that synthesis maps the logic in (this
        // takes over the one the launcher started).
        engines_prestart_abc();
        return host_run_default_flow(argv[0], options);
    case HOST_OPTIONS::INTERACTIVE: host_run_interactive(argv[0]);
    default:
        if (options.dni) host_dni_enter_mode();
        return host_run_script(argv[0], options);
    }
}
