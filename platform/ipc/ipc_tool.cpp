#include "ipc/ipc_tool.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <regex>
#include <set>
#include <sstream>
#include <string_view>

#include "fio/fio_atomic.h"
#include "ipc/ipc_launch.h"

extern char** environ;

namespace {

using PARSER = std::vector<IPC_DIAGNOSTIC> (*)(const std::string&);

IPC_SEVERITY severity_of(bool error) { return error ? IPC_SEVERITY_ERROR : IPC_SEVERITY_WARNING; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Digits from i on; the index past them, or npos when there are none.
size_t skip_digits(std::string_view s, size_t i) {
    size_t j = i;
    while (j < s.size() && is_digit(s[j])) ++j;
    return j == i ? std::string_view::npos : j;
}

// "ERROR: " or "Warning: " at i: the index of the text after it, or npos.
size_t after_severity(std::string_view s, size_t i, bool* error) {
    for (std::string_view mark : {std::string_view("ERROR: "), std::string_view("Warning: ")})
        if (s.substr(i, mark.size()) == mark) {
            *error = mark[0] == 'E';
            return i + mark.size();
        }
    return std::string_view::npos;
}

// One line of a yosys log: "FILE:LINE[.COL[-LINE.COL]]: ERROR|Warning: TEXT"
// (the file name being the shortest that fits) or "ERROR|Warning: TEXT".
// Yosys writes some thousands of lines per run, which a hand-written match
// reads in a fraction of the time a compiled std::regex takes to start.
bool yosys_diagnostic(std::string_view line, IPC_DIAGNOSTIC* d) {
    if (line.find('\r') != std::string_view::npos) return false;
    bool error = false;
    size_t text = std::string_view::npos;
    for (size_t colon = line.find(':', 1); colon != std::string_view::npos; colon = line.find(':', colon + 1)) {
        size_t digits = colon + 1;
        size_t i = skip_digits(line, digits);
        if (i == std::string_view::npos) continue;
        size_t line_end = i;
        if (i < line.size() && line[i] == '.') {
            size_t col = skip_digits(line, i + 1);
            if (col != std::string_view::npos) {
                i = col;
                if (i < line.size() && line[i] == '-') {
                    size_t l2 = skip_digits(line, i + 1);
                    size_t c2 = l2 != std::string_view::npos && l2 < line.size() && line[l2] == '.'
                                    ? skip_digits(line, l2 + 1)
                                    : std::string_view::npos;
                    if (c2 != std::string_view::npos) i = c2;
                }
            }
        }
        if (line.substr(i, 2) != ": ") continue;
        text = after_severity(line, i + 2, &error);
        if (text == std::string_view::npos) continue;
        *d = {severity_of(error), std::string(line.substr(0, colon)),
              ipc_line_number(std::string(line.substr(digits, line_end - digits))), std::string(line.substr(text))};
        return true;
    }
    text = after_severity(line, 0, &error);
    if (text == std::string_view::npos) return false;
    *d = {severity_of(error), "", 0, std::string(line.substr(text))};
    return true;
}

std::vector<IPC_DIAGNOSTIC> parse_yosys(const std::string& log) {
    std::vector<IPC_DIAGNOSTIC> out;
    std::string_view rest(log);
    while (!rest.empty()) {
        size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Every message line holds "ERROR: " or "Warning: ".
        if (line.find(": ") == std::string_view::npos) continue;
        IPC_DIAGNOSTIC d;
        if (yosys_diagnostic(line, &d)) out.push_back(std::move(d));
    }
    return out;
}

std::vector<IPC_DIAGNOSTIC> parse_ghdl(const std::string& log) {
    static const std::regex located(R"(^(.+?):([0-9]+):([0-9]+):\s*(warning:|error:|note:)?\s*(.*)$)");
    std::vector<IPC_DIAGNOSTIC> out;
    for (const auto& line : ipc_split_lines(log)) {
        std::smatch m;
        if (std::regex_match(line, m, located)) {
            if (m[4] == "note:") continue;
            out.push_back({severity_of(m[4] != "warning:"), m[1], ipc_line_number(m[2]), m[5]});
        } else if (line.rfind("ghdl:", 0) == 0 || line.rfind("error:", 0) == 0) {
            out.push_back({IPC_SEVERITY_ERROR, "", 0, line});
        }
    }
    return out;
}

std::vector<IPC_DIAGNOSTIC> parse_abc(const std::string& log) {
    static const std::regex marked(R"(^(Error|\*\* cmd error|Warning): *(.*)$)");
    std::vector<IPC_DIAGNOSTIC> out;
    for (const auto& line : ipc_split_lines(log)) {
        std::smatch m;
        if (std::regex_match(line, m, marked)) out.push_back({severity_of(m[1] != "Warning"), "", 0, m[2]});
    }
    return out;
}

struct TOOL_INFO {
    IPC_TOOL tool;
    const char* program;
    const char* package;
    bool diagnostics_on_stdout;  // else standard output is the tool's product (ghdl --synth writes Verilog there)
    bool exit_status_trusted;
    PARSER parse;
    unsigned long long stack_bytes;  // the stack the tool starts with (0: the caller's)
    const char* tunable;             // a C library tunable the tool runs with ("name=value"), or null
    const char* session_tunables;    // ... and those it runs with when kept for many requests ("a=1:b=2"), or null
    const char* time_limit_setting;  // the setting of its time limit (the front end's tools share one)
    const char* closing_argument;    // see ipc_tool_closing_argument
    const char* preload;             // see ipc_tool_preload
};

// berkeley-abc reads a netlist and hashes its structure by recursing along
// the logic: a chain some 100,000 gates deep (a long mux chain, a wide XOR
// reduction) overflows the usual 8 MB stack. Only what it uses is taken.
constexpr unsigned long long ABC_STACK_BYTES = 1ull << 30;
// Several of berkeley-abc's commands set up tables of tens of megabytes
// each time they run, whatever the size of the logic: taken a small page
// at a time, their page faults cost more processor time than the whole
// mapping of a small design. Its heap is asked to use huge pages (where
// the system has them on request; the tunable is ignored elsewhere).
constexpr const char* ABC_TUNABLE = "glibc.malloc.hugetlb=1";
// Kept for the requests of a mapping, berkeley-abc runs those commands
// again and again, and each run takes its tables from the system and gives
// them back: every page of them faults in anew, a fifth of a small
// design's mapping. Served from a heap that keeps what was freed, the
// next run finds its pages there. The first run still faults them in a
// small page at a time (a thousand faults in a router's first round, on
// the mapping's path): in huge pages as well, a small design's whole run
// takes a third fewer page faults and 8 to 14 % less processor time, for
// some 5 MB more of ABC's peak (a router's 20 MB becomes 25 MB, yosys'
// own run takes 31 MB).
constexpr const char* ABC_SESSION_TUNABLES = IPC_ABC_SESSION_TUNABLES;
// yosys takes every node of the syntax tree, every wire, cell and name of
// the design a small block at a time from a heap that grows a small page at
// a time: their page faults are about a quarter of the processor time of
// reading and elaborating a netlist of thousands of assignments. Its heap is
// asked to use huge pages, in a run of its own and in the shared process
// alike, which adds some 2 MB to its peak. It grows 4 MB at a time: the C
// library asks for huge pages only on steps of one huge page or more, and
// the heap starts anywhere within a huge page, so that its first step of
// 2 MB holds no whole huge page and the next one, up to the following
// huge page's start, is too short to be asked for; a heap of a few
// megabytes (a small design's) then took no huge page at all. Reading and
// elaborating a router of 257 AND nodes takes half the page faults and a
// sixth to a third less processor time so, for 1 MB more of peak (1 to
// 2 MB more of the 136 MB a wide arbitration design takes).
constexpr const char* YOSYS_TUNABLE = IPC_YOSYS_SESSION_TUNABLES;

const TOOL_INFO kTools[] = {
    {IPC_TOOL_YOSYS, IPC_YOSYS_PROGRAM, "yosys", true, true, parse_yosys, 0, YOSYS_TUNABLE, YOSYS_TUNABLE,
     "vrfx2_tool_time_limit", nullptr, nullptr},
    {IPC_TOOL_GHDL, IPC_GHDL_PROGRAM, "ghdl", false, true, parse_ghdl, 0, nullptr, nullptr, "vrfx2_tool_time_limit",
     nullptr, nullptr},
    {IPC_TOOL_ABC, IPC_ABC_PROGRAM, "berkeley-abc", true, false, parse_abc, ABC_STACK_BYTES, ABC_TUNABLE,
     ABC_SESSION_TUNABLES, "engines_abc_time_limit", IPC_ABC_CLOSING_ARGUMENT, IPC_ABC_PRELOAD},
};

const TOOL_INFO& info_of(IPC_TOOL tool) {
    for (const TOOL_INFO& t : kTools)
        if (t.tool == tool) return t;
    return kTools[0];
}

// The Debian ghdl is a shell script that runs a back-end program lying next
// to it ($GHDL_BACKEND, else mcode, gcc or llvm): that program is run
// directly, as the script would run it, which spares a shell and its child
// on every run. Any other ghdl (and every other tool) runs by its name.
std::string ghdl_backend_next_to(const std::string& script) {
    char head[2] = {};
    std::ifstream in(script, std::ios::binary);
    if (!in.read(head, 2) || head[0] != '#' || head[1] != '!') return {};
    const std::string dir = std::filesystem::path(script).parent_path().string();
    const char* chosen = std::getenv("GHDL_BACKEND");
    for (std::string backend : {std::string(chosen ? chosen : ""), std::string("mcode"), std::string("gcc"),
                                std::string("llvm")}) {
        std::string program = dir + "/ghdl-" + backend;
        if (!backend.empty() && ::access(program.c_str(), X_OK) == 0) return program;
    }
    return {};
}

std::string program_to_run(const TOOL_INFO& info) {
    if (info.tool != IPC_TOOL_GHDL) return info.program;
    std::string backend = ghdl_backend_next_to(ipc_find_program(info.program));
    return backend.empty() ? info.program : backend;
}

}  // namespace

const char* ipc_tool_program(IPC_TOOL tool) { return info_of(tool).program; }

std::vector<std::string> ipc_environment_with_tunable(char* const* env, const std::string& tunables) {
    // The launcher of torvane_syn starts tools with the same entry.
    long at = -1;
    std::unique_ptr<char, decltype(&std::free)> entry(ipc_tunables_entry(env, tunables.c_str(), &at), &std::free);
    if (!entry) throw std::bad_alloc();
    std::vector<std::string> out;
    for (long i = 0; env[i] != nullptr; ++i) out.emplace_back(i == at ? entry.get() : env[i]);
    if (at < 0) out.emplace_back(entry.get());
    return out;
}

const char* ipc_tool_session_tunables(IPC_TOOL tool) { return info_of(tool).session_tunables; }

std::vector<std::string> ipc_environment_with_preload(char* const* env, const char* library) {
    // The launcher of torvane_syn starts tools with the same entry.
    long at = -1;
    std::unique_ptr<char, decltype(&std::free)> entry(ipc_preload_entry(env, library, &at), &std::free);
    std::vector<std::string> out;
    for (long i = 0; env[i] != nullptr; ++i) out.emplace_back(entry && i == at ? entry.get() : env[i]);
    if (entry && at < 0) out.emplace_back(entry.get());
    return out;
}

const char* ipc_tool_preload(IPC_TOOL tool) { return info_of(tool).preload; }

std::vector<std::string> ipc_tool_environment(char* const* env, const char* tunables, const char* library) {
    std::vector<std::string> out;
    if (tunables != nullptr) out = ipc_environment_with_tunable(env, tunables);
    else
        for (long i = 0; env[i] != nullptr; ++i) out.emplace_back(env[i]);
    if (library == nullptr) return out;
    std::vector<char*> entries;
    for (std::string& e : out) entries.push_back(e.data());
    entries.push_back(nullptr);
    return ipc_environment_with_preload(entries.data(), library);
}

const char* ipc_tool_closing_argument(IPC_TOOL tool) { return info_of(tool).closing_argument; }

const char* ipc_tool_package(IPC_TOOL tool) { return info_of(tool).package; }

const char* ipc_tool_time_limit_setting(IPC_TOOL tool) { return info_of(tool).time_limit_setting; }

bool ipc_tool_installed(IPC_TOOL tool) { return !ipc_find_program(ipc_tool_program(tool)).empty(); }

std::string ipc_tool_program_to_run(IPC_TOOL tool) {
    return ipc_tool_installed(tool) ? program_to_run(info_of(tool)) : std::string();
}

std::string ipc_tool_missing_text(IPC_TOOL tool) {
    return std::string("the ") + ipc_tool_program(tool) + " program is not installed; install the Debian package \"" +
           ipc_tool_package(tool) + "\"";
}

std::vector<IPC_DIAGNOSTIC> ipc_tool_diagnostics(IPC_TOOL tool, const std::string& log) {
    return info_of(tool).parse(log);
}

bool IPC_TOOL_RESULT::ok() const {
    if (!process.ok()) return false;
    return info_of(tool).exit_status_trusted || error_count() == 0;
}

size_t IPC_TOOL_RESULT::error_count() const {
    return static_cast<size_t>(std::count_if(diagnostics.begin(), diagnostics.end(),
                                             [](const IPC_DIAGNOSTIC& d) { return d.is_error(); }));
}

std::string IPC_TOOL_RESULT::stop_text(const std::string& doing) const {
    const std::string program = ipc_tool_program(tool);
    if (!installed) return ipc_tool_missing_text(tool);
    if (!process.started) return "cannot run " + program + ": " + process.error;
    if (!stopped_by.empty()) return program + " was stopped " + (doing.empty() ? "" : "while " + doing) + ": " + stopped_by;
    if (!process.timed_out) return {};
    std::string limit = "within the time limit";
    if (time_limit > 0) {
        std::ostringstream seconds;
        seconds << time_limit;
        limit += " of " + seconds.str() + " s";
    }
    return program + " did not finish " + (doing.empty() ? "" : doing + " ") + limit + " (setting " +
           ipc_tool_time_limit_setting(tool) + "; raise it if the design needs longer)";
}

namespace {

// A line of a tool's output as a message can show it: terminal colour
// sequences dropped, a long line cut.
std::string plain_line(const std::string& line) {
    constexpr size_t longest = 200;
    std::string out;
    for (size_t i = 0; i < line.size() && out.size() < longest; ++i) {
        if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
            i += 2;
            while (i < line.size() && !(line[i] >= '@' && line[i] <= '~')) ++i;
            continue;
        }
        out += line[i];
    }
    return out.size() < longest ? out : out + "...";
}

}  // namespace

std::string IPC_TOOL_RESULT::last_lines(size_t n) const {
    std::vector<std::string> lines;
    for (const std::string* stream : {&process.out, &process.err})
        for (const std::string& line : ipc_split_lines(*stream)) {
            std::string plain = plain_line(line);
            if (plain.find_first_not_of(" \t") != std::string::npos) lines.push_back(std::move(plain));
        }
    std::string text;
    for (size_t i = lines.size() > n ? lines.size() - n : 0; i < lines.size(); ++i)
        text += (text.empty() ? "" : " | ") + lines[i];
    return text;
}

IPC_TOOL_RUNNER::IPC_TOOL_RUNNER(double time_limit_seconds) : m_time_limit(time_limit_seconds) {}

IPC_TOOL_RUNNER::~IPC_TOOL_RUNNER() = default;

std::string IPC_TOOL_RUNNER::scratch_folder(const std::string& prefix, std::string* error) {
    if (m_scratch && std::filesystem::is_directory(m_scratch->path())) return m_scratch->path();
    auto folder = std::make_unique<FIO_TEMP_DIR>();
    if (!folder->create(prefix, error)) return {};
    m_scratch = std::move(folder);
    return m_scratch->path();
}

std::string IPC_TOOL_RUNNER::scratch_path() const { return m_scratch ? m_scratch->path() : std::string(); }

IPC_TOOL_RESULT IPC_TOOL_RUNNER::run(IPC_TOOL tool, const std::vector<std::string>& args) {
    const TOOL_INFO& info = info_of(tool);
    IPC_TOOL_RESULT r;
    r.tool = tool;
    r.installed = ipc_tool_installed(tool);
    if (!r.installed) return r;
    std::vector<std::string> argv = {program_to_run(info)};
    argv.insert(argv.end(), args.begin(), args.end());
    if (info.closing_argument != nullptr) argv.push_back(info.closing_argument);
    IPC_COMMAND cmd(std::move(argv));
    cmd.set_time_limit(m_time_limit);
    cmd.set_processor_time_limit(m_processor_time_limit);
    cmd.set_stop_event(m_stop_fd);
    r.time_limit = m_time_limit;
    cmd.set_stack_limit(info.stack_bytes);
    if (info.tunable != nullptr || info.preload != nullptr)
        cmd.set_environment(ipc_tool_environment(environ, info.tunable, info.preload));
    r.process = cmd.run();
    ++m_runs;
    r.diagnostics = info.parse(r.process.err);
    if (info.diagnostics_on_stdout) {
        std::vector<IPC_DIAGNOSTIC> more = info.parse(r.process.out);
        r.diagnostics.insert(r.diagnostics.end(), more.begin(), more.end());
    }
    return r;
}

std::vector<std::string> ipc_split_lines(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

int ipc_line_number(const std::string& digits) {
    // Lines beyond int range are not lines of a real file.
    if (digits.empty() || digits.size() > 9) return 0;
    return std::stoi(digits);
}
