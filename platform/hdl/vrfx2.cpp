#include "hdl/vrfx2.h"

#include <stdlib.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "cfg/cfg.h"
#include "fio/fio_atomic.h"
#include "fio/fio.h"
#include "gen/gen.h"
#include "gtn/gtn_entity.h"
#include "hdl/hdl_elab_front.h"
#include "hdl/hdl_elaborate.h"
#include "hdl/hdl_msg.h"
#include "hdl/hdl_tools.h"
#include "hdl/hdl_ghdl_library.h"
#include "hdl/hdl_yosys_session.h"
#include "acf/acf.h"
#include "hdb/hdb_asgn.h"
#include "ipc/ipc_tool.h"
#include "msg/msg.h"

namespace fs = std::filesystem;

namespace {

// Every analyzer's work directory, so that the static clean-up can empty them.
std::mutex g_dirs_mutex;
// Work directories of analyzers still alive at exit (a stage the host
// never destroys) are removed then, so no run leaves files behind.
void remove_remaining_work_dirs();
std::set<std::string>& all_work_dirs() {
    static std::set<std::string>* dirs = [] {
        std::atexit(remove_remaining_work_dirs);
        return new std::set<std::string>;
    }();
    return *dirs;
}
void remove_remaining_work_dirs() {
    std::lock_guard<std::mutex> lock(g_dirs_mutex);
    for (const auto& dir : all_work_dirs()) {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
}

// Units entered by the netlist registration, by (name, library); a unit
// analyzed again from the sources leaves the set.
std::mutex g_netlist_units_mutex;
std::set<std::pair<std::string, std::string>>& netlist_units() {
    static std::set<std::pair<std::string, std::string>> units;
    return units;
}

void forget_netlist_unit(const std::string& name, const std::string& library) {
    std::lock_guard<std::mutex> lock(g_netlist_units_mutex);
    netlist_units().erase({name, library});
}

std::pair<std::map<std::string, std::string>, std::map<std::string, std::string>>& cond_variables() {
    static std::pair<std::map<std::string, std::string>, std::map<std::string, std::string>> v;
    return v;
}

std::string full_path_of(BASEX_SRC_FILE* f) {
    std::string full;
    if (!f || !f->get_fullpath(full)) return {};
    return full;
}

// Module names of a yosys "ls" listing ("$abstract\" marks a parsed,
// not yet elaborated module).
std::vector<std::string> parse_ls(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    bool in_modules = false;
    while (std::getline(in, line)) {
        if (line.find("modules:") != std::string::npos) {
            in_modules = true;
            continue;
        }
        if (!in_modules) continue;
        if (line.size() < 3 || line[0] != ' ') {
            if (!line.empty()) in_modules = false;
            continue;
        }
        std::string name = line.substr(line.find_first_not_of(' '));
        static const std::string abstract = "$abstract\\";
        if (name.rfind(abstract, 0) == 0) name = name.substr(abstract.size());
        if (!name.empty() && name[0] == '\\') name = name.substr(1);
        out.push_back(name);
    }
    return out;
}

// The modules a reading stored, from its log: "Storing AST representation
// for module `$abstract\NAME'." (a deferred module) or "Generating RTLIL
// representation for module `\NAME'." (one elaborated as it was read).
std::vector<std::string> parse_read_log(const std::string& text) {
    static constexpr std::string_view heads[] = {"Storing AST representation for module `",
                                                 "Generating RTLIL representation for module `"};
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        for (std::string_view head : heads) {
            if (line.rfind(head, 0) != 0) continue;
            size_t end = line.rfind("'.");
            if (end == std::string::npos || end < head.size()) break;
            std::string name = line.substr(head.size(), end - head.size());
            static const std::string abstract = "$abstract\\";
            if (name.rfind(abstract, 0) == 0) name = name.substr(abstract.size());
            if (!name.empty() && name[0] == '\\') name = name.substr(1);
            if (!name.empty()) out.push_back(name);
            break;
        }
    }
    return out;
}

bool valid_vhdl_library(const std::string& lib) {
    static const std::regex re("^[A-Za-z][A-Za-z0-9_]*$");
    return std::regex_match(lib, re);
}

double tool_time_limit() { return hdl_tool_time_limit(); }

// The project's top-level entity as its settings name it ("" when none).
std::string project_top() {
    HDB_NAMESPACE* ns = BASEX_DDM_WRAPPER::get_top_namespace();
    HDB_OPTION* o = ns ? HDB_OPTION::get_global_option(ns, ACF_VARIABLE_TYPE_ROOT) : nullptr;
    return o ? o->get_value_str() : std::string();
}

// Registers one unit: a held hierarchy entity with its file and line, on
// the request's unit list.
void add_unit(BASEX_ANALYZE_INFO* info, BASEX_SRC_FILE* file, const std::string& name, const std::string& library,
              int unit_type, const std::string& keyword, int line) {
    forget_netlist_unit(name, library);
    // In the design-model flow the unit is an entity of the design's model
    // database, not of a hierarchy namespace.
    if (BASEX_DDM_WRAPPER::is_ddm_flow()) {
        GTN_ENTITY* e = GTN_ENTITY_MANAGER::get().find_or_create(BASEX_DDM_WRAPPER::get_ddm_db(), unit_type, unit_type,
                                                                 name, library, file ? file->get_gtn_file() : nullptr,
                                                                 line);
        if (e && info && info->units) info->units->push_back(BASEX_DDM_WRAPPER::get_gtn_entity_wrapper(e));
        return;
    }
    auto entity = std::make_unique<VRFX_ENTITY>(name, library, unit_type, keyword);
    entity->set_file(file ? file->get_hdb_file() : nullptr);
    entity->set_line(line);
    HDB_ENTITY* raw = basex_hold_entity(std::move(entity));
    if (info && info->units) info->units->push_back(BASEX_DDM_WRAPPER::get_hdb_entity_wrapper(raw));
}

bool tool_installed(IPC_TOOL tool, const std::string& for_file) {
    if (ipc_tool_installed(tool)) return true;
    hdl_post_at(hdl_message(MSG_POST_TYPE_ERROR, "EVRFX2_TOOL_NOT_FOUND",
                            "Can't analyze file " + for_file + ": " + ipc_tool_missing_text(tool)),
                for_file, 0);
    return false;
}

std::string library_of(BASEX_SRC_FILE* f) {
    std::string lib = f ? f->get_library() : std::string{};
    return lib.empty() ? std::string(BASEX_DEFAULT_LIBRARY) : lib;
}

// A Verilog file of one analysis run, with its name as the yosys script quotes it.
// Its text and the units the lexical scan finds in it are taken once, when
// first asked for (entry_text, entry_units), and serve the whole analysis.
struct VERILOG_ENTRY {
    BASEX_SRC_FILE* file;
    std::string full;
    std::string quoted;
    bool sv;
    mutable std::optional<std::string> text = std::nullopt;
    mutable std::optional<std::vector<HDL_UNIT_DECL>> units = std::nullopt;
};

const std::string& entry_text(const VERILOG_ENTRY& e) {
    if (!e.text) e.text = hdl_read_text_file(e.full);
    return *e.text;
}

const std::vector<HDL_UNIT_DECL>& entry_units(const VERILOG_ENTRY& e) {
    if (!e.units) e.units = hdl_scan_verilog_units(entry_text(e));
    return *e.units;
}

// The files whose names a yosys script can hold; each other one is an error.
// yosys reads them by their names relative to the base folder when every
// process reading them runs there (hdl_yosys_read_name).
bool quotable_entries(const std::vector<BASEX_SRC_FILE*>& files, std::vector<VERILOG_ENTRY>* entries) {
    bool ok = true;
    const bool relative = !hdl_yosys_session_enabled() || hdl_yosys_session_runs_in(hdl_yosys_base_folder());
    for (BASEX_SRC_FILE* f : files) {
        std::string full = full_path_of(f);
        std::string quoted = hdl_yosys_quote(full);
        if (relative && !quoted.empty()) quoted = hdl_yosys_quote(hdl_yosys_read_name(full));
        if (quoted.empty()) {
            hdl_post(hdl_message(MSG_POST_TYPE_ERROR, "EVRFX2_UNSUPPORTED_FILE_NAME",
                                 "Can't analyze file \"" + f->get_unmodified_filename() +
                                     "\": its name holds a double quote or a line break, which cannot be passed to "
                                     "the HDL parser"));
            ok = false;
            continue;
        }
        entries->push_back({f, full, quoted, f->get_type() == HDB_SOURCE_FILE::SYSTEMVERILOG_FILE});
    }
    return ok;
}

// The diagnostics of yosys' log text, with the file names whole.
std::vector<IPC_DIAGNOSTIC> yosys_diagnostics(const std::string& log) {
    std::vector<IPC_DIAGNOSTIC> out = ipc_tool_diagnostics(IPC_TOOL_YOSYS, log);
    hdl_yosys_full_names(&out);
    return out;
}

// A yosys run of its own, its diagnostics naming files whole.
IPC_TOOL_RESULT run_yosys(IPC_TOOL_RUNNER& runner, const std::vector<std::string>& args) {
    IPC_TOOL_RESULT run = runner.run(IPC_TOOL_YOSYS, args);
    hdl_yosys_full_names(&run.diagnostics);
    return run;
}

// A run that stopped for want of space in the work folder is a write
// error there, not an error in the file it was reading.
bool work_folder_full(const std::string& dir) {
    std::error_code ec;
    fs::space_info space = fs::space(dir, ec);
    if (ec || space.available >= (1u << 20)) return false;
    hdl_post(hdl_message(MSG_POST_TYPE_ERROR, "EVRFX2_NO_WORK_DIRECTORY",
                         "Can't analyze Verilog HDL files: cannot write in the temporary directory \"" + dir +
                             "\": no space is left on its device"));
    return true;
}

// The work folder appears unquoted in the yosys script ("tee -o" takes no quotes).
bool script_folder_usable(const std::string& dir) {
    if (hdl_yosys_plain_word(dir)) return true;
    hdl_post(hdl_message(MSG_POST_TYPE_ERROR, "EVRFX2_NO_WORK_DIRECTORY",
                         "Can't analyze Verilog HDL files in the temporary directory \"" + dir +
                             "\": its path holds characters the HDL parser's script cannot take; set TMPDIR to a "
                             "plain directory path"));
    return false;
}

// Includes are found next to the including file by yosys itself; the
// project directory is added when it can be written as a plain word.
std::string project_include_dir() {
    std::string dir = FIO_PATH(gen_get_project_dir_path()).fullpath();
    return hdl_yosys_plain_word(dir) ? dir : std::string();
}

std::string analysis_script_path(const std::string& dir) { return dir + "/analyze.ys"; }
// The last line of a listing written whole (yosys says nothing when a
// full disk cuts its "tee" files short).
constexpr const char* kListingEnd = "end-of-listing";
std::string listing_path(const std::string& dir, size_t i) { return dir + "/ls_" + std::to_string(i) + ".txt"; }
std::string design_listing_path(const std::string& dir) { return dir + "/ls_design.txt"; }

// The module listings of the last reading, each file's the log of its
// read, taken once; a listing is forgotten when it is removed for a new
// reading to write it. (A listing of the whole design after each file would
// make a reading of many files quadratic in their module count.)
class LISTINGS {
public:
    explicit LISTINGS(std::string dir) : m_dir(std::move(dir)) {}

    // Whether file i's listing was written whole.
    bool complete(size_t i) { return at(i).complete; }
    // The modules file i's reading stored, less those the listing of the
    // whole design the reading ended with leaves out (black boxes).
    const std::vector<std::string>& modules(size_t i) { return at(i).modules; }

    void remove(size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            fs::remove(listing_path(m_dir, i));
            m_read.erase(i);
        }
        fs::remove(design_listing_path(m_dir));
        m_design.reset();
    }

private:
    struct LISTING {
        bool complete = false;
        std::vector<std::string> modules;
    };

    LISTING& at(size_t i) {
        auto [it, fresh] = m_read.try_emplace(i);
        if (fresh) {
            std::string text = hdl_read_text_file(listing_path(m_dir, i));
            it->second.complete = text.find(kListingEnd) != std::string::npos;
            it->second.modules = parse_read_log(text);
            const std::set<std::string>* listed = design();
            if (listed)
                std::erase_if(it->second.modules, [listed](const std::string& m) { return !listed->count(m); });
        }
        return it->second;
    }

    // The modules of the whole design after the last reading, when it got
    // to the end.
    const std::set<std::string>* design() {
        if (!m_design) {
            std::string text = hdl_read_text_file(design_listing_path(m_dir));
            std::vector<std::string> names = parse_ls(text);
            m_design.emplace(text.find(kListingEnd) != std::string::npos, std::set<std::string>(names.begin(), names.end()));
        }
        return m_design->first ? &m_design->second : nullptr;
    }

    std::string m_dir;
    std::map<size_t, LISTING> m_read;
    std::optional<std::pair<bool, std::set<std::string>>> m_design;
};

// The yosys command parsing one file (elaborating its modules too when not
// deferred).
std::string read_command(const VERILOG_ENTRY& e, const std::string& include_dir, const char* options,
                         bool defer = true) {
    std::string command = std::string(defer ? "read_verilog -defer -overwrite" : "read_verilog -overwrite") + options;
    if (e.sv) command += " -sv";
    if (!include_dir.empty()) command += " -I " + include_dir;
    return command + " " + e.quoted;
}

// Commands joined by " ; " (a ";" right after a quoted file name would be
// taken as part of the name) made one line of a script.
std::string end_line(std::string commands) {
    if (commands.ends_with(" ; ")) commands.resize(commands.size() - 3);
    return commands.empty() ? commands : commands + "\n";
}

// yosys takes a line apart word by word, copying what is left of the line
// for each word, so a line's cost grows with the square of its length; and
// it checks the design after every line. Lines of a few hundred files keep
// both small: a file's commands go on the current line until it holds that
// many, then a new line starts.
constexpr size_t kFilesPerLine = 200;
void add_file_commands(std::string& script, size_t& on_line, const std::string& commands) {
    if (on_line == kFilesPerLine) {
        script = end_line(std::move(script));
        on_line = 0;
    }
    script += commands;
    ++on_line;
}

// Undeclared names show only when a module is elaborated: yosys declares
// nets for them as the elaboration's run does (no -noautowire), and after
// the files are read, "chparam" elaborates every module alone with its
// default parameters, reached from a top or not. A mark on standard error
// parts the reading's diagnostics from the check's.
constexpr const char* kCheckStart = "torvane-check-all-modules";

// The script reading the files from start on, each read's log kept as the
// listing of the modules it stored, and the design's modules listed at the
// end, a few hundred files a line (add_file_commands): yosys checks the whole
// design after each line of a script, which a line per file would make
// quadratic in the module count. Listings of an earlier run are removed.
std::string reading_script(const std::vector<VERILOG_ENTRY>& entries, size_t start, const std::string& dir,
                           const std::string& include_dir, bool defer = true) {
    std::string script;
    size_t on_line = 0;
    for (size_t i = start; i < entries.size(); ++i)
        add_file_commands(script, on_line,
                          "tee -o " + listing_path(dir, i) + " " + read_command(entries[i], include_dir, "", defer) +
                              " ; tee -q -a " + listing_path(dir, i) + " log " + kListingEnd + " ; ");
    script += "tee -q -o " + design_listing_path(dir) + " ls ; ";
    script += "tee -q -a " + design_listing_path(dir) + " log " + kListingEnd;
    return end_line(script);
}

bool write_analysis_script(const std::vector<VERILOG_ENTRY>& entries, size_t start, const std::string& dir,
                           const std::string& include_dir, LISTINGS& listings) {
    std::string script = reading_script(entries, start, dir, include_dir);
    script += "log -stderr " + std::string(kCheckStart) + "\nchparam\n";
    std::string error;
    if (!fio_write_file_atomically(analysis_script_path(dir), script, &error)) {
        hdl_post(hdl_message(MSG_POST_TYPE_ERROR, "EVRFX2_NO_WORK_DIRECTORY",
                             "Can't write the HDL analysis script: " + error));
        return false;
    }
    listings.remove(start, entries.size());
    return true;
}

// What the parsing runs got through: the files read whole and the modules
// they hold, each name once, in the order first listed.
struct PARSED_VERILOG {
    std::vector<const VERILOG_ENTRY*> files;
    std::vector<std::string> modules;
    std::set<std::string> known;

    void add_files(const std::vector<VERILOG_ENTRY>& entries, size_t begin, size_t end, LISTINGS& listings) {
        if (begin >= end) return;
        for (size_t i = begin; i < end; ++i) {
            files.push_back(&entries[i]);
            for (const std::string& name : listings.modules(i))
                if (known.insert(name).second) modules.push_back(name);
        }
    }
};

// The commands reading the parsed files again, a few hundred files a line.
std::string rereading_line(const PARSED_VERILOG& parsed, const std::string& include_dir) {
    std::string line;
    size_t on_line = 0;
    for (const VERILOG_ENTRY* e : parsed.files) add_file_commands(line, on_line, read_command(*e, include_dir, "") + " ; ");
    return end_line(line);
}

// The modules of files whose run stopped before its check ended are
// checked in runs of their own, which read those files again and elaborate
// the modules alone with one "chparam". yosys stops at a module whose
// elaboration fails; the next run leaves that module out and checks the
// others again. The header yosys prints as it starts each module ("-v 1")
// tells which module a diagnostic belongs to, so that what a module said
// in an earlier run is not reported twice. The selection names only the
// modules left out: a selection costs yosys a walk over every module per
// name, and one naming each module to check is quadratic in their count.
// Only names a yosys selection takes as they are can be left out so.
constexpr std::string_view kModuleHeader = "Executing AST frontend in derive mode using pre-parsed AST for module `";
std::string check_script_path(const std::string& dir) { return dir + "/check.ys"; }

bool write_check_script(const PARSED_VERILOG& parsed, const std::set<std::string>& left_out, const std::string& dir,
                        const std::string& include_dir) {
    std::string script = rereading_line(parsed, include_dir);
    script += "chparam";
    if (!left_out.empty()) {
        script += " *";
        for (const std::string& m : left_out) script += " " + m + " %d";
    }
    script += "\n";
    std::string error;
    if (fio_write_file_atomically(check_script_path(dir), script, &error)) return true;
    hdl_post(hdl_message(MSG_POST_TYPE_ERROR, "EVRFX2_NO_WORK_DIRECTORY", "Can't write the HDL analysis script: " + error));
    return false;
}

// The log lines of a check run that follow the header of a module no
// earlier run checked; *checked takes the run's modules, *last the one it
// came to last ("" when it came to none).
std::string log_of_new_modules(const std::string& log, std::set<std::string>* checked, std::string* last) {
    std::string kept;
    bool keep = false;
    last->clear();
    for (size_t at = 0; at < log.size();) {
        size_t nl = log.find('\n', at);
        size_t end = nl == std::string::npos ? log.size() : nl + 1;
        std::string_view line(log.data() + at, end - at);
        at = end;
        size_t header = line.find(kModuleHeader);
        if (header == std::string_view::npos) {
            if (keep) kept.append(line);
            continue;
        }
        std::string_view name = line.substr(header + kModuleHeader.size());
        name = name.substr(0, name.rfind('\''));
        if (!name.empty() && name.front() == '\\') name.remove_prefix(1);
        *last = std::string(name);
        keep = checked->insert(*last).second;
    }
    return kept;
}

// A script reading the files and elaborating every module but `top` alone
// with its default parameters. The modules are selected as all less the
// top: a selection naming each module costs yosys a walk over every module
// per name, which makes the check quadratic in the module count. It has a
// file of its own, as its run may start before the reading ends (see
// start_others_check) and go on while another check script is written.
std::string others_script_path(const std::string& dir) { return dir + "/check_others.ys"; }

bool write_others_check_script(const std::vector<const VERILOG_ENTRY*>& files, const std::string& top,
                               const std::string& dir, const std::string& include_dir, bool post_failure = true) {
    std::string line;
    size_t on_line = 0;
    for (const VERILOG_ENTRY* e : files) add_file_commands(line, on_line, read_command(*e, include_dir, "") + " ; ");
    std::string script = end_line(line) + "chparam * " + top + " %d\n";
    std::string error;
    if (fio_write_file_atomically(others_script_path(dir), script, &error)) return true;
    if (post_failure)
        hdl_post(hdl_message(MSG_POST_TYPE_ERROR, "EVRFX2_NO_WORK_DIRECTORY", "Can't write the HDL analysis script: " + error));
    return false;
}

// The check of the other modules running beside the shared process; it can
// be called off once the top's elaboration turns out to have elaborated
// every one of them as the check would (see elaborated_alone).
class OTHERS_CHECK {
public:
    OTHERS_CHECK() = default;
    explicit OTHERS_CHECK(const std::string& dir) : m_stop(std::make_shared<STOP>()) {
        m_result = std::async(std::launch::async, [dir, limit = tool_time_limit(), stop = m_stop] {
            IPC_TOOL_RUNNER runner(limit);
            runner.set_stop_event(stop->fd);
            return run_yosys(runner, {"-q", "-s", others_script_path(dir)});
        });
    }
    bool valid() const { return m_result.valid(); }
    void wait() {
        if (m_result.valid()) m_result.wait();
    }
    IPC_TOOL_RESULT get() { return m_result.get(); }
    // Ends the run (and waits for it): its result serves nobody.
    void call_off() {
        if (!m_result.valid()) return;
        if (m_stop->fd >= 0) {
            const uint64_t one = 1;
            [[maybe_unused]] ssize_t n = ::write(m_stop->fd, &one, sizeof one);
        }
        m_result.wait();
        m_result = {};
    }

private:
    struct STOP {
        int fd = ::eventfd(0, EFD_CLOEXEC);
        ~STOP() {
            if (fd >= 0) ::close(fd);
        }
    };
    std::shared_ptr<STOP> m_stop;
    std::future<IPC_TOOL_RESULT> m_result;
};

// A run's diagnostics parted at the start of its check: those of the
// reading stay in run, the check's go to *check. False when the run did not
// come to its check.
bool part_check_diagnostics(IPC_TOOL_RESULT& run, IPC_TOOL_RESULT* check) {
    size_t mark = run.process.err.find(kCheckStart);
    if (mark == std::string::npos) return false;
    check->diagnostics = yosys_diagnostics(run.process.err.substr(mark));
    run.diagnostics = yosys_diagnostics(run.process.err.substr(0, mark));
    std::vector<IPC_DIAGNOSTIC> out = yosys_diagnostics(run.process.out);
    run.diagnostics.insert(run.diagnostics.end(), out.begin(), out.end());
    return true;
}

// The uses of undeclared names the elaboration would refuse, each an error
// at its place with the elaboration's text; true when there is none.
bool post_undeclared_names(const IPC_TOOL_RESULT& run) {
    bool none = true;
    auto post = [&none](const std::string& text, const std::string& file, int line) {
        hdl_post_at(hdl_message(MSG_POST_TYPE_ERROR, "EVRFX2_UNDECLARED_OBJECT", text), file, line);
        none = false;
    };
    for (const HDL_IMPLICIT_NET_ERROR& e : hdl_implicit_net_errors(run.diagnostics)) post(e.text, e.file, e.line);
    for (const IPC_DIAGNOSTIC& d : run.diagnostics)
        if (d.is_error() && hdl_is_nettype_none_error(d.text)) post(d.text, d.file, d.line);
    return none;
}

// `define and `NAME uses of one file: a second definition of a name is a
// redefinition, a use before any definition an undefined use.
void record_macro_usage(BASEX_ANALYZE_INFO* info, const VERILOG_ENTRY& e, const std::string& text) {
    if (!info || !info->macro_usage) return;
    std::vector<std::pair<std::string, int>> defs, refs;
    hdl_scan_verilog_macros(text, defs, refs);
    auto& per_file = (*info->macro_usage)[e.full];
    for (auto& [name, line] : defs) {
        auto& u = per_file[name];
        u.definition_lines.push_back(line);
        u.events.emplace_back(u.definition_lines.size() > 1 ? 2 : 0, line);
    }
    for (auto& [name, line] : refs) {
        auto it = per_file.find(name);
        if (it != per_file.end()) it->second.references.emplace_back(0, line);
        else per_file[name].references.emplace_back(1, line);
    }
}

// Units of one parsed file: the modules its reading stored (`stored`) that
// no earlier file of the run did (`before`), at the lines the lexical scan
// finds for them (line 0 for any the scan missed); a unit the scan finds
// in the file that an earlier file stored is the file's too.
void register_file_units(BASEX_ANALYZE_INFO* info, const VERILOG_ENTRY& e, const std::vector<std::string>& stored,
                         const std::set<std::string>& before) {
    std::set<std::string> now(stored.begin(), stored.end());
    std::string library = library_of(e.file);
    std::set<std::string> taken;
    for (const auto& u : entry_units(e)) {
        if ((!now.count(u.name) && !before.count(u.name)) || taken.count(u.name)) continue;
        taken.insert(u.name);
        add_unit(info, e.file, u.name, library, BASEX_DESIGN_UNIT_VERILOG, u.keyword, u.line);
    }
    for (const auto& name : stored)
        if (!before.count(name) && !taken.count(name)) {
            taken.insert(name);
            add_unit(info, e.file, name, library, BASEX_DESIGN_UNIT_VERILOG, "module", 0);
        }
}

// Registers the units of every file the run got through (it wrote the
// file's listing); returns the index of the first file it did not.
size_t register_listed_units(BASEX_ANALYZE_INFO* info, const std::vector<VERILOG_ENTRY>& entries, size_t start,
                             LISTINGS& listings) {
    std::set<std::string> before;
    size_t done = start;
    for (; done < entries.size(); ++done) {
        if (!listings.complete(done)) break;
        const std::vector<std::string>& stored = listings.modules(done);
        register_file_units(info, entries[done], stored, before);
        record_macro_usage(info, entries[done], entry_text(entries[done]));
        before.insert(stored.begin(), stored.end());
    }
    return done;
}

// "Verilog HDL warning at <file>(<line>): <text>", at the place the
// warning's text names when the tool put none before it; a warning without
// any place is posted without one.
void post_verilog_warning(const IPC_DIAGNOSTIC& tool_warning) {
    const IPC_DIAGNOSTIC d = hdl_front_end_warning(tool_warning);
    const std::string at = d.file.empty() ? std::string(": ") : " at " + d.file + "(" + std::to_string(d.line) + "): ";
    hdl_post_at(hdl_message(MSG_POST_TYPE_WARNING, "WVRFX2_VERILOG_WARNING", "Verilog HDL warning" + at + d.text),
                d.file, d.line);
}

// "Verilog HDL error at <file>(<line>): <text>"; a located-less error is
// put on the file the run stopped in. True when an error was posted.
bool post_verilog_diagnostics(const IPC_TOOL_RESULT& run, const VERILOG_ENTRY* failing) {
    bool error_posted = false;
    for (const auto& d : run.diagnostics) {
        if (!d.is_error()) {
            post_verilog_warning(d);
            continue;
        }
        std::string file = d.file.empty() && failing ? failing->full : d.file;
        std::string place = (file.empty() ? std::string("<unknown>") : file) + "(" + std::to_string(d.line) + "): ";
        hdl_post_at(hdl_message(MSG_POST_TYPE_ERROR, "EVRFX2_VERILOG_SYNTAX_ERROR",
                                "Verilog HDL error at " + place + hdl_syntax_error_in_words(d.text)),
                    file, d.line);
        error_posted = true;
    }
    return error_posted;
}

// The step the analysis's runs of yosys are, as its errors name it.
constexpr const char* kReadingStep = "reading the design";

// "yosys did not finish reading the design within the time limit of <n> s (setting ...)".
std::string timed_out_text(double limit) {
    IPC_TOOL_RESULT late;
    late.process.started = late.process.timed_out = true;
    late.time_limit = limit;
    return late.stop_text(kReadingStep);
}

// A run of the analysis stopped at the time limit: the error names the
// tool, the step and the setting, and the analysis ends there (a second try
// of the same work would take as long). True when it was posted.
bool post_time_limit(const IPC_TOOL_RESULT& run) {
    if (!run.process.timed_out) return false;
    hdl_post(hdl_message(MSG_POST_TYPE_ERROR, "EVRFX2_TOOL_TIME_LIMIT", run.stop_text(kReadingStep)));
    return true;
}

// A failed run that named no error: why it stopped, at the file it stopped in.
void post_verilog_failure(const IPC_RESULT& r, const VERILOG_ENTRY* failing) {
    std::string why = !r.started     ? r.error
                      : r.timed_out  ? timed_out_text(tool_time_limit())
                      : r.err.empty() ? std::string("the parser stopped")
                                      : r.err;
    std::string file = failing ? failing->full : std::string();
    hdl_post_at(hdl_message(MSG_POST_TYPE_ERROR, "EVRFX2_VERILOG_SYNTAX_ERROR",
                            "Verilog HDL error at " + (failing ? file : std::string("<unknown>")) + ": " + why),
                file, 0);
}

// "VHDL error at <file>(<line>): <text>"; ghdl names the file as it was
// given, so its diagnostics go on the full path. True when an error was posted.
bool post_vhdl_diagnostics(const IPC_TOOL_RESULT& run, const std::string& full) {
    bool error_posted = false;
    for (const auto& d : run.diagnostics) {
        std::string where = d.file.empty() || !FIO_PATH(d.file).absolute() ? full : d.file;
        std::string place = where + "(" + std::to_string(d.line) + "): ";
        if (d.is_error())
            hdl_post_at(hdl_message(MSG_POST_TYPE_ERROR, "EVRFX2_VHDL_SYNTAX_ERROR", "VHDL error at " + place + d.text),
                        where, d.line);
        else
            hdl_post_at(hdl_message(MSG_POST_TYPE_WARNING, "WVRFX2_VHDL_WARNING", "VHDL warning at " + place + d.text),
                        where, d.line);
        error_posted = error_posted || d.is_error();
    }
    return error_posted;
}

// Whether VHDL text declares the entity (a lowercase basic identifier):
// "entity <name> is", in any case, comments not told apart.
bool declares_entity(const std::string& text, const std::string& name) {
    const std::string l = gen_tolower(text);
    auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    for (size_t at = l.find("entity"); at != std::string::npos; at = l.find("entity", at + 1)) {
        if (at > 0 && word(l[at - 1])) continue;
        size_t i = at + 6;
        if (i >= l.size() || !space(l[i])) continue;
        while (i < l.size() && space(l[i])) ++i;
        if (l.compare(i, name.size(), name) != 0) continue;
        i += name.size();
        if (i >= l.size() || !space(l[i])) continue;
        while (i < l.size() && space(l[i])) ++i;
        if (l.compare(i, 2, "is") == 0 && (i + 2 >= l.size() || !word(l[i + 2]))) return true;
    }
    return false;
}

// The conversion of the project's top, when one of the VHDL files declares
// it, starts beside their analysis (hdl_ghdl_library.h), so that the
// elaboration finds it done or under way.
void start_top_conversion(IPC_TOOL_RUNNER& runner, const std::vector<BASEX_SRC_FILE*>& vhdl) {
    const std::string top = gen_tolower(project_top());
    if (!hdl_is_plain_identifier(top) || !ipc_tool_installed(IPC_TOOL_GHDL)) return;
    std::vector<HDL_ELAB_VHDL_SOURCE> files;
    bool declared = false;
    for (BASEX_SRC_FILE* f : vhdl) {
        files.push_back({full_path_of(f), library_of(f)});
        declared = declared || declares_entity(hdl_read_text_file(files.back().path), top);
    }
    std::string dir = declared ? runner.scratch_folder("torvane_hdl_") : std::string();
    if (!dir.empty()) hdl_ghdl_library_start_top_conversion(dir, files, top, tool_time_limit());
}

// Checks the modules of `parsed` (see write_check_script); true when no
// undeclared name was found.
bool check_undeclared_names(IPC_TOOL_RUNNER& runner, const PARSED_VERILOG& parsed, const std::string& dir,
                            const std::string& include_dir) {
    if (parsed.modules.empty()) return true;
    bool ok = true;
    std::set<std::string> checked, left_out;
    for (;;) {
        if (!write_check_script(parsed, left_out, dir, include_dir)) return false;
        runner.set_time_limit(tool_time_limit());
        IPC_TOOL_RESULT run = run_yosys(runner, {"-v", "1", "-s", check_script_path(dir)});
        std::string last;
        IPC_TOOL_RESULT fresh;
        fresh.diagnostics = yosys_diagnostics(log_of_new_modules(run.process.err, &checked, &last));
        ok = post_undeclared_names(fresh) && ok;
        if (run.ok()) break;
        if (!run.process.started || run.process.timed_out) {
            post_verilog_failure(run.process, nullptr);
            return false;
        }
        // Any other error of a module's elaboration is the elaboration's to
        // report: the check goes on without that module.
        if (last.empty() || !hdl_is_plain_identifier(last) || !left_out.insert(last).second) break;
    }
    return ok;
}


// ---------------------------------------------------------------------------
// Analysis in the run's shared yosys process (hdl_yosys_session.h): the
// files are read once and the parsed design kept for the elaboration. The
// check of undeclared names elaborates the expected top (the project's
// top-level entity) as the elaboration will, kept for it, and every other
// module alone with its default parameters.

// The project's top-level entity when it is one of the parsed modules and
// every module name can stand in a script; "" otherwise.
std::string expected_top(const PARSED_VERILOG& parsed) {
    for (const std::string& m : parsed.modules)
        if (!hdl_is_plain_identifier(m)) return {};
    std::string top = project_top();
    return parsed.known.count(top) ? top : std::string();
}

// Whether the elaboration can go on from what the analysis read: it reads
// the files as they are, so none may include another file (the analysis
// adds the project folder to the include path) or declare a module an
// earlier one declared (the analysis lets the later replace it), and a
// SystemVerilog file is one named so.
// The units the files declare go to *units when asked for.
bool reusable_for_elaboration(const std::vector<VERILOG_ENTRY>& entries, std::vector<HDL_UNIT_DECL>* units = nullptr) {
    std::set<std::string> declared;
    for (const VERILOG_ENTRY& e : entries) {
        if (entry_text(e).find("`include") != std::string::npos) return false;
        if (e.sv != (gen_tolower(fs::path(e.full).extension().string()) == ".sv")) return false;
        for (const HDL_UNIT_DECL& u : entry_units(e)) {
            if (!declared.insert(u.name).second) return false;
            if (units) units->push_back(u);
        }
    }
    return true;
}

// Whether the files, reusable by the elaboration, declare one unit: a
// module named as the project's top. yosys then elaborates it as it reads
// it; deferred, the check would elaborate a copy of the parsed module, and
// a large flat design would take a sixth more memory.
bool sole_top_module(const std::vector<VERILOG_ENTRY>& entries) {
    const std::string top = project_top();
    std::vector<HDL_UNIT_DECL> units;
    if (top.empty() || !reusable_for_elaboration(entries, &units) || units.size() != 1) return false;
    return units[0].name == top && (units[0].keyword == "module" || units[0].keyword == "macromodule");
}

// Whether the listings of a reading name the project's top alone.
bool lists_top_alone(const std::vector<VERILOG_ENTRY>& entries, LISTINGS& listings) {
    std::set<std::string> stored;
    for (size_t i = 0; i < entries.size(); ++i) stored.insert(listings.modules(i).begin(), listings.modules(i).end());
    return stored == std::set<std::string>{project_top()};
}

// The log of a reading that elaborated its module: what yosys said from the
// start of that elaboration on goes to *elaboration (as if the check had
// elaborated it), the rest stays the reading's.
void part_elaboration_diagnostics(IPC_TOOL_RESULT& run, std::vector<IPC_DIAGNOSTIC>* elaboration) {
    size_t mark = run.process.err.find("Generating RTLIL representation for module");
    if (mark == std::string::npos) return;
    mark = run.process.err.rfind('\n', mark) + 1;  // npos + 1 == 0: the first line
    *elaboration = yosys_diagnostics(run.process.err.substr(mark));
    run.diagnostics = yosys_diagnostics(run.process.err.substr(0, mark));
}

// Whether the elaboration of a top (its log) elaborated every module of
// the design but the top under the module's own name, that is with its
// default parameters, as the check of the other modules elaborates each:
// that check would then find nothing the elaboration did not.
bool elaborated_alone(const std::string& log, const std::vector<std::string>& modules, const std::string& top) {
    static constexpr std::string_view head = "Generating RTLIL representation for module `";
    std::set<std::string_view> generated;
    for (size_t at = log.find(head); at != std::string::npos; at = log.find(head, at)) {
        at += head.size();
        const size_t end = log.find('\'', at);
        if (end == std::string::npos) break;
        std::string_view name(log.data() + at, end - at);
        if (!name.empty() && name.front() == '\\') name.remove_prefix(1);
        generated.insert(name);
    }
    for (const std::string& m : modules)
        if (m != top && !generated.count(m)) return false;
    return true;
}

// Whether the elaboration of `top` may leave a module of the files not
// elaborated under its own name (see elaborated_alone), as far as a lexical
// scan of the files tells: a module that no module reached from the top
// instantiates without parameters, or a unit other than a module. When it
// may not, the check of the other modules starts only once the top's
// elaboration shows there is something left for it.
bool others_check_may_find_more(const std::vector<VERILOG_ENTRY>& entries, const std::string& top) {
    std::unordered_set<std::string_view> modules;
    for (const VERILOG_ENTRY& e : entries) {
        if (entry_text(e).find("`include") != std::string::npos) return true;
        for (const HDL_UNIT_DECL& u : entry_units(e)) {
            if ((u.keyword != "module" && u.keyword != "macromodule") || !hdl_is_plain_identifier(u.name)) return true;
            modules.insert(u.name);
        }
    }
    if (modules.size() < 2) return false;
    if (!modules.count(top)) return true;
    std::unordered_map<std::string_view, std::vector<std::pair<std::string, bool>>> uses;
    std::vector<std::vector<HDL_MODULE_USES>> scans;
    for (const VERILOG_ENTRY& e : entries) {
        scans.push_back(hdl_scan_verilog_module_uses(entry_text(e), modules));
        for (HDL_MODULE_USES& m : scans.back()) {
            auto& to = uses[m.module];
            to.insert(to.end(), m.uses.begin(), m.uses.end());
        }
    }
    std::unordered_set<std::string_view> reached{top}, alone;
    std::vector<std::string_view> next{top};
    while (!next.empty()) {
        const std::string_view m = next.back();
        next.pop_back();
        auto it = uses.find(m);
        if (it == uses.end()) continue;
        for (const auto& [name, parameters] : it->second) {
            if (!parameters) alone.insert(name);
            if (reached.insert(name).second) next.push_back(name);
        }
    }
    for (std::string_view m : modules)
        if (m != top && !alone.count(m)) return true;
    return false;
}

// Whether a run's diagnostics hold a use of an undeclared name that the
// elaboration refuses (what post_undeclared_names posts).
bool has_undeclared_names(const IPC_TOOL_RESULT& run) {
    if (!hdl_implicit_net_errors(run.diagnostics).empty()) return true;
    for (const IPC_DIAGNOSTIC& d : run.diagnostics)
        if (d.is_error() && hdl_is_nettype_none_error(d.text)) return true;
    return false;
}

// The check after a reading in the shared process: the expected top is
// elaborated there, as the elaboration will have it, while a run of its own
// elaborates every other module alone (called off when the top's
// elaboration elaborated them all so). A top the reading elaborated is
// checked as it is, what its elaboration said (`elaborated`) counting as
// the check's. False in *done when either could not finish (the caller
// checks module by module then). True when no undeclared name was found.
bool check_in_session(const PARSED_VERILOG& parsed, const std::vector<VERILOG_ENTRY>& entries,
                      const std::string& dir, const std::string& include_dir,
                      const std::vector<IPC_DIAGNOSTIC>& elaborated, OTHERS_CHECK early, bool* done) {
    *done = false;
    HDL_SESSION_DESIGN design;
    for (const VERILOG_ENTRY& e : entries) design.files.push_back(e.full);
    design.top = expected_top(parsed);
    OTHERS_CHECK rest;
    // The top is one of the parsed modules: any other is checked on its own,
    // by the run started with the reading when it checks these files for
    // this top; with none started, once the top's elaboration leaves a module
    // for it.
    const bool others = !design.top.empty() && parsed.modules.size() > 1;
    auto start_rest = [&] {
        if (!write_others_check_script(parsed.files, design.top, dir, include_dir)) return false;
        rest = OTHERS_CHECK(dir);
        return true;
    };
    if (others && early.valid()) {
        if (design.top == project_top() && parsed.files.size() == entries.size()) {
            rest = std::move(early);
        } else {
            early.wait();
            if (!start_rest()) return true;
        }
    }
    early.call_off();
    const bool reusable = reusable_for_elaboration(entries);
    IPC_TOOL_RESULT check;
    if (!design.top.empty()) {
        check = hdl_yosys_session_run(hdl_elab_default_hierarchy(design.top) + "\n", tool_time_limit());
        if (post_time_limit(check)) {
            rest.call_off();
            *done = true;
            return false;
        }
        check.diagnostics.insert(check.diagnostics.begin(), elaborated.begin(), elaborated.end());
        if (!check.ok()) design.top.clear();
        design.top_diagnostics = check.diagnostics;
    }
    if (!design.top.empty()) {
        // yosys elaborates the top for the elaboration while the other
        // modules' check finishes (or is called off) and the analysis ends;
        // a request that no elaboration takes is dropped.
        if (reusable && !has_undeclared_names(check)) hdl_elaborate_send_ahead(design.files, design.top);
        if (elaborated_alone(check.process.err, parsed.modules, design.top)) rest.call_off();
        else if (others && !rest.valid() && !start_rest()) return true;
    }
    if (design.top.empty()) {
        // The top's elaboration failed (or there is none): every module alone,
        // in the shared process, from the files read again (the process keeps
        // no copy of what it read: on a large design the copy costs a quarter
        // of its peak memory).
        rest.wait();
        check = hdl_yosys_session_run("design -reset\n" + reading_script(entries, 0, dir, include_dir) + "chparam\n",
                                      tool_time_limit());
        if (!check.ok()) return true;
    } else if (rest.valid()) {
        IPC_TOOL_RESULT others_run = rest.get();
        if (!others_run.ok()) return true;
        check.diagnostics.insert(check.diagnostics.end(), others_run.diagnostics.begin(), others_run.diagnostics.end());
    }
    *done = true;
    const bool clean = post_undeclared_names(check);
    if (reusable) {
        std::vector<std::string_view> texts;
        for (const VERILOG_ENTRY& e : entries) texts.push_back(entry_text(e));
        hdl_yosys_session_record(design, texts);
    }
    return clean;
}

}  // namespace

namespace new_vrfx {

VRFX2_ANALYZER::VRFX2_ANALYZER(bool quick_elab_tile_ip)
    : m_quick_elab_tile_ip(quick_elab_tile_ip), m_runner(std::make_unique<IPC_TOOL_RUNNER>()) {}

int VRFX2_ANALYZER::get_tool_runs() const { return m_runner->runs() + m_shared_readings; }

VRFX2_ANALYZER::~VRFX2_ANALYZER() {
    std::string dir = m_runner->scratch_path();
    m_runner.reset();
    if (dir.empty()) return;
    hdl_ghdl_library_forget(dir);
    std::lock_guard<std::mutex> lock(g_dirs_mutex);
    all_work_dirs().erase(dir);
}

BASEX_ANALYZER* VRFX2_ANALYZER::clone(MEM_SEGMENT*) {
    auto* copy = new VRFX2_ANALYZER(m_quick_elab_tile_ip);
    copy->m_lint = m_lint;
    return copy;
}

std::string VRFX2_ANALYZER::work_dir() {
    std::string error;
    std::string dir = m_runner->scratch_folder("torvane_hdl_", &error);
    if (dir.empty()) {
        hdl_post(hdl_message(MSG_POST_TYPE_ERROR, "EVRFX2_NO_WORK_DIRECTORY",
                             "Can't create a temporary directory for HDL analysis: " + error));
        return {};
    }
    std::lock_guard<std::mutex> lock(g_dirs_mutex);
    all_work_dirs().insert(dir);
    return dir;
}

void VRFX2_ANALYZER::delete_all_vrfx_static_data() {
    hdl_ghdl_library_forget("");
    {
        std::lock_guard<std::mutex> lock(g_netlist_units_mutex);
        netlist_units().clear();
    }
    std::lock_guard<std::mutex> lock(g_dirs_mutex);
    for (const auto& dir : all_work_dirs()) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
    }
}

bool VRFX2_ANALYZER::analyze(BASEX_ANALYZE_INFO* info) {
    if (!info || !info->file) return false;
    return auto_discover_and_analyze_files(info, BASEX_DDM_WRAPPER::get_top_namespace(), {info->file}, nullptr);
}

bool VRFX2_ANALYZER::auto_discover_and_analyze_files(BASEX_ANALYZE_INFO* info, HDB_NAMESPACE* top_ns,
                                                     const std::vector<BASEX_SRC_FILE*>& files, const char*) {
    if (top_ns) BASEX_DDM_WRAPPER::set_top_namespace(top_ns);
    if (!files.empty()) ++m_analysis_calls;
    std::vector<BASEX_SRC_FILE*> verilog;
    std::vector<BASEX_SRC_FILE*> vhdl;
    for (BASEX_SRC_FILE* f : files) {
        if (!f) continue;
        if (f->get_type() == HDB_SOURCE_FILE::VHDL_FILE)
            vhdl.push_back(f);
        else
            verilog.push_back(f);
    }
    bool ok = true;
    if (!verilog.empty()) ok = analyze_verilog(info, verilog) && ok;
    if (!vhdl.empty()) start_top_conversion(*m_runner, vhdl);
    for (BASEX_SRC_FILE* f : vhdl) ok = analyze_vhdl(info, f) && ok;
    return ok;
}

bool VRFX2_ANALYZER::analyze_verilog(BASEX_ANALYZE_INFO* info, const std::vector<BASEX_SRC_FILE*>& files) {
    if (!tool_installed(IPC_TOOL_YOSYS, files.front()->get_unmodified_filename())) return false;
    // yosys takes longer to start than everything up to its first request:
    // it starts now, while the scratch folder and the script are made.
    if (hdl_yosys_session_enabled()) hdl_yosys_session_prestart();
    std::string dir = work_dir();
    if (dir.empty() || !script_folder_usable(dir)) return false;
    std::vector<VERILOG_ENTRY> entries;
    bool ok = quotable_entries(files, &entries);
    const std::string include_dir = project_include_dir();
    // One run reads the remaining files, listing the modules after each, so
    // that a failure is placed at its file and the files after it are
    // analyzed by the next run.
    PARSED_VERILOG parsed;
    LISTINGS listings(dir);
    size_t start = 0;
    // The first run goes to the shared process when it can: a run there that
    // fails is taken as it is; one the process could not finish is made again
    // on its own.
    hdl_yosys_session_forget();
    bool shared = hdl_yosys_session_enabled();
    // A reading that elaborates the sole module and does not come out clean
    // with that module alone is made again, deferred.
    bool elaborate_in_reading = shared && sole_top_module(entries);
    // The check of the modules other than the project's top reads the files
    // again in a run of its own: it starts now, beside the reading, and is
    // taken when the reading finds that top among the modules of all files.
    OTHERS_CHECK early;
    if (shared && !elaborate_in_reading && hdl_is_plain_identifier(project_top()) &&
        others_check_may_find_more(entries, project_top())) {
        std::vector<const VERILOG_ENTRY*> all;
        for (const VERILOG_ENTRY& e : entries) all.push_back(&e);
        if (write_others_check_script(all, project_top(), dir, include_dir, false)) early = OTHERS_CHECK(dir);
    }
    while (start < entries.size()) {
        IPC_TOOL_RESULT run;
        if (shared) {
            listings.remove(start, entries.size());
            run = hdl_yosys_session_run(
                "design -reset\n" + reading_script(entries, start, dir, include_dir, !elaborate_in_reading),
                tool_time_limit());
            if (post_time_limit(run)) return false;
            if (elaborate_in_reading && !(run.process.ok() && run.ok() && lists_top_alone(entries, listings))) {
                elaborate_in_reading = false;
                continue;
            }
            if (!run.process.ok()) {
                shared = false;
                continue;
            }
            ++m_shared_readings;
        } else {
            if (!write_analysis_script(entries, start, dir, include_dir, listings)) return false;
            m_runner->set_time_limit(tool_time_limit());
            run = run_yosys(*m_runner, {"-q", "-s", analysis_script_path(dir)});
        }
        size_t failing = register_listed_units(info, entries, start, listings);
        if (shared && failing == entries.size() && run.ok()) {
            std::vector<IPC_DIAGNOSTIC> elaborated;
            if (elaborate_in_reading) part_elaboration_diagnostics(run, &elaborated);
            parsed.add_files(entries, start, entries.size(), listings);
            post_verilog_diagnostics(run, nullptr);
            bool done = false;
            bool clean = check_in_session(parsed, entries, dir, include_dir, elaborated, std::move(early), &done);
            if (done) return clean && ok;
            return check_undeclared_names(*m_runner, parsed, dir, include_dir) && ok;
        }
        shared = false;
        IPC_TOOL_RESULT check;
        if (failing == entries.size() && part_check_diagnostics(run, &check)) {
            post_verilog_diagnostics(run, nullptr);
            if (run.ok()) ok = post_undeclared_names(check) && ok;
            else parsed.add_files(entries, start, entries.size(), listings);
            break;
        }
        parsed.add_files(entries, start, failing, listings);
        const VERILOG_ENTRY* failing_entry = failing < entries.size() ? &entries[failing] : nullptr;
        if (failing_entry && work_folder_full(dir)) return false;
        bool error_posted = post_verilog_diagnostics(run, failing_entry);
        if (run.ok() && !failing_entry) break;
        ok = false;
        if (!error_posted) post_verilog_failure(run.process, failing_entry);
        if (!failing_entry) break;
        start = failing + 1;
    }
    return check_undeclared_names(*m_runner, parsed, dir, include_dir) && ok;
}

bool VRFX2_ANALYZER::analyze_vhdl(BASEX_ANALYZE_INFO* info, BASEX_SRC_FILE* file) {
    m_vhdl_analyzed = true;
    std::string full = full_path_of(file);
    if (!tool_installed(IPC_TOOL_GHDL, file->get_unmodified_filename())) return false;
    std::string dir = work_dir();
    if (dir.empty()) return false;
    std::string library = library_of(file);
    if (!valid_vhdl_library(library)) {
        hdl_post_at(hdl_message(MSG_POST_TYPE_ERROR, "EVRFX2_VHDL_LIBRARY_NAME",
                                "Can't analyze VHDL file " + full + " into library \"" + library +
                                    "\": a VHDL library name is a letter followed by letters, digits and '_'"),
                    full, 0);
        return false;
    }
    m_runner->set_time_limit(tool_time_limit());
    std::vector<std::string> args = hdl_ghdl_arguments("-a", dir, library);
    args.push_back(full);
    IPC_TOOL_RESULT run = m_runner->run(IPC_TOOL_GHDL, args);
    bool error_posted = post_vhdl_diagnostics(run, full);
    if (run.ok()) hdl_ghdl_library_analyzed(dir, full, library);
    else hdl_ghdl_library_forget(dir);
    if (!run.ok()) {
        const IPC_RESULT& r = run.process;
        std::string why = !r.started ? r.error : r.err.empty() ? std::string("the parser stopped") : r.err;
        if (!error_posted)
            hdl_post_at(hdl_message(MSG_POST_TYPE_ERROR, "EVRFX2_VHDL_SYNTAX_ERROR", "VHDL error at " + full + ": " + why),
                        full, 0);
        return false;
    }
    std::string cf = hdl_read_text_file(dir + "/" + gen_tolower(library) + "-obj08.cf");
    for (const auto& u : hdl_parse_ghdl_library(cf, full))
        add_unit(info, file, u.name, library, BASEX_DESIGN_UNIT_VHDL, u.kind, u.line);
    return true;
}

void VRFX2_ANALYZER::vrfx2_register_netlist_to_hdb(HDB_NAMESPACE* ns, const std::string& file,
                                                   const std::string& library) {
    if (!ns || file.empty()) return;
    BASEX_SRC_FILE* src = BASEX_DDM_WRAPPER::source_file_exists(ns, file, library.c_str());
    if (!src) {
        int fio_type = hdb_type_to_fio_type(HDB_SOURCE_FILE::path_to_file_type(file));
        src = BASEX_DDM_WRAPPER::create_and_add_source_file(ns, file, fio_type, "", library, "", 0);
    }
    if (!src) return;
    std::list<BASEX_ENTITY*> units;
    BASEX_ANALYZE_INFO info;
    info.units = &units;
    auto_discover_and_analyze_files(&info, ns, {src}, nullptr);
    for (BASEX_ENTITY* u : units) {
        HDB_ENTITY* e = u->get_hdb_entity();
        std::unique_ptr<HDB_ENTITY> owned = basex_release_held_entity(e);
        if (!owned) continue;
        std::vector<HDB_ENTITY*> old;
        ns->find_entity(e->get_name(), true, e->get_library().c_str(), old);
        for (HDB_ENTITY* o : old) {
            BASEX_DDM_WRAPPER::forget_entity(o);
            ns->destroy_entity(o);
        }
        {
            std::lock_guard<std::mutex> lock(g_netlist_units_mutex);
            netlist_units().insert({e->get_name(), e->get_library()});
        }
        ns->insert_entity(std::move(owned));
    }
}

}  // namespace new_vrfx

bool vrfx2_is_from_netlist_reader(const std::string& name, const std::string& library) {
    std::lock_guard<std::mutex> lock(g_netlist_units_mutex);
    return netlist_units().count({name, library}) != 0;
}

void vrfx_ddm_clear_cache() {}

void vrfx2_set_vhdl_cond_analysis_variables(HDB_NAMESPACE*) {
    auto& v = cond_variables();
    v.first.clear();
    v.second.clear();
}

std::pair<std::map<std::string, std::string>, std::map<std::string, std::string>>
vrfx2_get_vhdl_cond_analysis_variables() {
    return cond_variables();
}
