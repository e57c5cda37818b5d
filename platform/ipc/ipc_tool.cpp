#include "ipc/ipc_tool.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "fio/fio_atomic.h"

namespace {

using PARSER = std::vector<IPC_DIAGNOSTIC> (*)(const std::string&);

IPC_SEVERITY severity_of(bool error) { return error ? IPC_SEVERITY_ERROR : IPC_SEVERITY_WARNING; }

std::vector<IPC_DIAGNOSTIC> parse_yosys(const std::string& log) {
    static const std::regex located(R"(^(.+?):([0-9]+)(?:\.[0-9]+(?:-[0-9]+\.[0-9]+)?)?: (ERROR|Warning): (.*)$)");
    static const std::regex bare(R"(^(ERROR|Warning): (.*)$)");
    std::vector<IPC_DIAGNOSTIC> out;
    for (const auto& line : ipc_split_lines(log)) {
        std::smatch m;
        if (std::regex_match(line, m, located))
            out.push_back({severity_of(m[3] == "ERROR"), m[1], ipc_line_number(m[2]), m[4]});
        else if (std::regex_match(line, m, bare))
            out.push_back({severity_of(m[1] == "ERROR"), "", 0, m[2]});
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
};

const TOOL_INFO kTools[] = {
    {IPC_TOOL_YOSYS, "yosys", "yosys", true, true, parse_yosys},
    {IPC_TOOL_GHDL, "ghdl", "ghdl", false, true, parse_ghdl},
    {IPC_TOOL_ABC, "berkeley-abc", "berkeley-abc", true, false, parse_abc},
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

const char* ipc_tool_package(IPC_TOOL tool) { return info_of(tool).package; }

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
    if (!process.timed_out) return {};
    return program + " did not finish " + (doing.empty() ? "" : doing + " ") + "within the time limit";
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
    IPC_COMMAND cmd(std::move(argv));
    cmd.set_time_limit(m_time_limit);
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
