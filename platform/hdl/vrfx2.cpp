#include "hdl/vrfx2.h"

#include <stdlib.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>

#include "cfg/cfg.h"
#include "fio/fio.h"
#include "gen/gen.h"
#include "gtn/gtn_entity.h"
#include "hdl/hdl_tools.h"
#include "ipc/ipc_tool.h"
#include "msg/msg.h"

namespace fs = std::filesystem;

namespace {

// Every analyzer's work directory, so that the static clean-up can empty them.
std::mutex g_dirs_mutex;
// Work directories of analyzers still alive at exit (a stage the host
// never destroys) are removed then, so no run leaves files in /tmp.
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

std::pair<std::map<std::string, std::string>, std::map<std::string, std::string>>& cond_variables() {
    static std::pair<std::map<std::string, std::string>, std::map<std::string, std::string>> v;
    return v;
}

void post(MSG_POST* msg, const std::string& file, int line) {
    if (!file.empty()) {
        MSG_TEXT_LOCATION_SCHEMA loc(file, line, 0);
        msg->add_location(file, &loc);
    }
    msg->set_report(nullptr);
    msg->post();
    delete msg;
}

void post_error(const std::string& id, const std::string& text, const std::string& file, int line) {
    auto* m = new MSG_E;
    m->fill_args(("%1!s!/" + id).c_str(), {MSG_BASE::to_arg(text)});
    post(m, file, line);
}

void post_warning(const std::string& id, const std::string& text, const std::string& file, int line) {
    auto* m = new MSG_W;
    m->fill_args(("%1!s!/" + id).c_str(), {MSG_BASE::to_arg(text)});
    post(m, file, line);
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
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

bool valid_vhdl_library(const std::string& lib) {
    static const std::regex re("^[A-Za-z][A-Za-z0-9_]*$");
    return std::regex_match(lib, re);
}

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

double tool_time_limit() { return static_cast<double>(cfg_get_int_value("vrfx2_tool_time_limit", 600)); }

// Registers one unit: a held hierarchy entity with its file and line, on
// the request's unit list.
void add_unit(BASEX_ANALYZE_INFO* info, BASEX_SRC_FILE* file, const std::string& name, const std::string& library,
              int unit_type, const std::string& keyword, int line) {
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
    post_error("EVRFX2_TOOL_NOT_FOUND", "Can't analyze file " + for_file + ": " + ipc_tool_missing_text(tool), for_file,
               0);
    return false;
}

std::string library_of(BASEX_SRC_FILE* f) {
    std::string lib = f ? f->get_library() : std::string{};
    return lib.empty() ? std::string(BASEX_DEFAULT_LIBRARY) : lib;
}

}  // namespace

namespace new_verific {

VRFX2_ANALYZER::VRFX2_ANALYZER(bool quick_elab_tile_ip)
    : m_quick_elab_tile_ip(quick_elab_tile_ip), m_runner(std::make_unique<IPC_TOOL_RUNNER>()) {}

int VRFX2_ANALYZER::get_tool_runs() const { return m_runner->runs(); }

VRFX2_ANALYZER::~VRFX2_ANALYZER() {
    std::string dir = m_runner->scratch_path();
    m_runner.reset();
    if (dir.empty()) return;
    std::lock_guard<std::mutex> lock(g_dirs_mutex);
    all_work_dirs().erase(dir);
}

BASEX_ANALYZER* VRFX2_ANALYZER::clone(MEM_SEGMENT*) {
    auto* copy = new VRFX2_ANALYZER(m_quick_elab_tile_ip);
    copy->m_lint = m_lint;
    return copy;
}

std::string VRFX2_ANALYZER::work_dir() {
    const std::string& dir = m_runner->scratch_folder("torvane_hdl_");
    if (dir.empty()) return {};
    std::lock_guard<std::mutex> lock(g_dirs_mutex);
    all_work_dirs().insert(dir);
    return dir;
}

void VRFX2_ANALYZER::delete_all_vrfx_static_data() {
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
    for (BASEX_SRC_FILE* f : vhdl) ok = analyze_vhdl(info, f) && ok;
    return ok;
}

bool VRFX2_ANALYZER::analyze_verilog(BASEX_ANALYZE_INFO* info, const std::vector<BASEX_SRC_FILE*>& files) {
    struct ENTRY {
        BASEX_SRC_FILE* file;
        std::string full;
        std::string quoted;
        bool sv;
    };
    if (!tool_installed(IPC_TOOL_YOSYS, files.front()->get_unmodified_filename())) return false;
    std::string dir = work_dir();
    if (dir.empty()) {
        post_error("EVRFX2_NO_WORK_DIRECTORY", "Can't create a temporary directory for HDL analysis", "", 0);
        return false;
    }
    // The folder appears unquoted in the yosys script.
    if (!hdl_yosys_plain_word(dir)) {
        post_error("EVRFX2_NO_WORK_DIRECTORY",
                   "Can't analyze Verilog HDL files in the temporary directory \"" + dir +
                       "\": its path holds characters the HDL parser's script cannot take; set TMPDIR to a plain "
                       "directory path",
                   "", 0);
        return false;
    }
    bool ok = true;
    std::vector<ENTRY> entries;
    for (BASEX_SRC_FILE* f : files) {
        std::string full = full_path_of(f);
        std::string quoted = hdl_yosys_quote(full);
        if (quoted.empty()) {
            post_error("EVRFX2_UNSUPPORTED_FILE_NAME",
                       "Can't analyze file \"" + f->get_unmodified_filename() +
                           "\": its name holds a double quote or a line break, which cannot be passed to the HDL parser",
                       "", 0);
            ok = false;
            continue;
        }
        bool sv = f->get_type() == HDB_SOURCE_FILE::SYSTEMVERILOG_FILE;
        entries.push_back({f, full, quoted, sv});
    }
    // Includes are found next to the including file by yosys itself; the
    // project directory is added when it can be written as a plain word.
    std::string include_project = FIO_PATH(gen_get_project_dir_path()).fullpath();
    if (!hdl_yosys_plain_word(include_project)) include_project.clear();

    size_t start = 0;
    while (start < entries.size()) {
        // One script reads the remaining files, listing the modules after
        // each, so that a failure can be placed at its file and the files
        // after it analyzed by the next run.
        std::string script_path = dir + "/analyze.ys";
        {
            std::ofstream script(script_path, std::ios::trunc);
            for (size_t i = start; i < entries.size(); ++i) {
                const ENTRY& e = entries[i];
                script << "read_verilog -defer -overwrite -noautowire";
                if (e.sv) script << " -sv";
                if (!include_project.empty()) script << " -I " << include_project;
                script << " " << e.quoted << "\n";
                script << "tee -q -o " << dir << "/ls_" << i << ".txt ls\n";
            }
            if (!script) {
                post_error("EVRFX2_NO_WORK_DIRECTORY", "Can't write the HDL analysis script " + script_path, "", 0);
                return false;
            }
        }
        for (size_t i = start; i < entries.size(); ++i) fs::remove(dir + "/ls_" + std::to_string(i) + ".txt");

        m_runner->set_time_limit(tool_time_limit());
        IPC_TOOL_RESULT run = m_runner->run(IPC_TOOL_YOSYS, {"-q", "-s", script_path});
        const IPC_RESULT& r = run.process;

        std::set<std::string> before;
        size_t done = start;
        for (; done < entries.size(); ++done) {
            std::string listing_path = dir + "/ls_" + std::to_string(done) + ".txt";
            if (!fs::exists(listing_path)) break;
            std::vector<std::string> listed = parse_ls(read_text(listing_path));
            std::set<std::string> now(listed.begin(), listed.end());
            const ENTRY& e = entries[done];
            std::string text = read_text(e.full);
            std::string library = library_of(e.file);
            std::set<std::string> taken;
            for (const auto& u : hdl_scan_verilog_units(text)) {
                if (!now.count(u.name) || taken.count(u.name)) continue;
                taken.insert(u.name);
                add_unit(info, e.file, u.name, library, BASEX_DESIGN_UNIT_VERILOG, u.keyword, u.line);
            }
            for (const auto& name : listed)
                if (!before.count(name) && !taken.count(name)) {
                    taken.insert(name);
                    add_unit(info, e.file, name, library, BASEX_DESIGN_UNIT_VERILOG, "module", 0);
                }
            if (info && info->macro_usage) {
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
            before = std::move(now);
        }

        const ENTRY* failing = done < entries.size() ? &entries[done] : nullptr;
        bool error_posted = false;
        for (const auto& d : run.diagnostics) {
            std::string file = d.file.empty() && failing && d.is_error() ? failing->full : d.file;
            if (d.is_error()) {
                post_error("EVRFX2_VERILOG_SYNTAX_ERROR",
                           "Verilog HDL error at " + (file.empty() ? std::string("<unknown>") : file) + "(" +
                               std::to_string(d.line) + "): " + d.text,
                           file, d.line);
                error_posted = true;
            } else {
                post_warning("WVRFX2_VERILOG_WARNING",
                             "Verilog HDL warning at " + (file.empty() ? std::string("<unknown>") : file) + "(" +
                                 std::to_string(d.line) + "): " + d.text,
                             file, d.line);
            }
        }
        if (r.ok() && !failing) break;
        ok = false;
        if (!error_posted) {
            std::string why = !r.started ? r.error : r.timed_out ? std::string("the parser ran out of time")
                                                                 : r.err.empty() ? std::string("the parser stopped")
                                                                                 : r.err;
            post_error("EVRFX2_VERILOG_SYNTAX_ERROR",
                       "Verilog HDL error at " + (failing ? failing->full : std::string("<unknown>")) + ": " + why,
                       failing ? failing->full : std::string(), 0);
        }
        if (!failing) break;
        start = done + 1;
    }
    return ok;
}

bool VRFX2_ANALYZER::analyze_vhdl(BASEX_ANALYZE_INFO* info, BASEX_SRC_FILE* file) {
    std::string full = full_path_of(file);
    if (!tool_installed(IPC_TOOL_GHDL, file->get_unmodified_filename())) return false;
    std::string dir = work_dir();
    if (dir.empty()) {
        post_error("EVRFX2_NO_WORK_DIRECTORY", "Can't create a temporary directory for HDL analysis", "", 0);
        return false;
    }
    std::string library = library_of(file);
    if (!valid_vhdl_library(library)) {
        post_error("EVRFX2_VHDL_LIBRARY_NAME",
                   "Can't analyze VHDL file " + full + " into library \"" + library +
                       "\": a VHDL library name is a letter followed by letters, digits and '_'",
                   full, 0);
        return false;
    }
    m_runner->set_time_limit(tool_time_limit());
    IPC_TOOL_RESULT run = m_runner->run(
        IPC_TOOL_GHDL, {"-a", "--std=08", "-fsynopsys", "-frelaxed", "--workdir=" + dir, "-P" + dir, "--work=" + library,
                        full});
    const IPC_RESULT& r = run.process;
    bool error_posted = false;
    for (const auto& d : run.diagnostics) {
        std::string where = d.file.empty() ? full : d.file;
        if (!d.file.empty() && !FIO_PATH(d.file).absolute()) where = full;  // ghdl names the file as given
        if (d.is_error()) {
            post_error("EVRFX2_VHDL_SYNTAX_ERROR",
                       "VHDL error at " + where + "(" + std::to_string(d.line) + "): " + d.text, where, d.line);
            error_posted = true;
        } else {
            post_warning("WVRFX2_VHDL_WARNING",
                         "VHDL warning at " + where + "(" + std::to_string(d.line) + "): " + d.text, where, d.line);
        }
    }
    if (!r.ok()) {
        if (!error_posted)
            post_error("EVRFX2_VHDL_SYNTAX_ERROR",
                       "VHDL error at " + full + ": " + (r.started ? (r.err.empty() ? "the parser stopped" : r.err)
                                                                    : r.error),
                       full, 0);
        return false;
    }
    std::string cf = read_text(dir + "/" + lower(library) + "-obj08.cf");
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
        ns->insert_entity(std::move(owned));
    }
}

}  // namespace new_verific

void vrfx_ddm_clear_cache() {}

void vrfx2_set_vhdl_cond_analysis_variables(HDB_NAMESPACE*) {
    auto& v = cond_variables();
    v.first = {{"TOOL_EDITION", "Torvane"}, {"TOOL_NAME", "torvane_syn"}, {"TOOL_TYPE", "SYNTHESIS"},
               {"TOOL_VENDOR", "Corvant"}, {"TOOL_VERSION", "1.0"}, {"VHDL_VERSION", "2008"}};
    v.second.clear();
}

std::pair<std::map<std::string, std::string>, std::map<std::string, std::string>>
vrfx2_get_vhdl_cond_analysis_variables() {
    return cond_variables();
}
