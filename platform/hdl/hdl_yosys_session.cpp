#include "hdl/hdl_yosys_session.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string_view>

#include "cfg/cfg.h"
#include "fio/fio_atomic.h"
#include "hdl/hdl_tools.h"

namespace {

struct STAMP {
    long long size = -1;
    long long mtime_ns = -1;
    bool operator==(const STAMP&) const = default;
};

STAMP stamp_of(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return {};
    return {static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL +
                                                    st.st_mtim.tv_nsec};
}

struct SHARED_YOSYS {
    std::mutex mutex;
    // The requests' script and log, written again by each request: one
    // folder for all, removed with the run's temporary folder (and after
    // the process, which may still be writing there: members end in the
    // reverse order).
    FIO_TEMP_DIR folder;
    IPC_TOOL_SESSION session{IPC_TOOL_YOSYS, {"-q", "-Q", "-T"}};
    int requests = 0;
    bool recorded = false;
    HDL_SESSION_DESIGN design;
    std::vector<STAMP> stamps;
    // The request sent ahead, not read yet (see hdl_yosys_session_send_ahead).
    struct AHEAD {
        bool pending = false;
        std::string script, write, output, end, log;
    } ahead;
};

SHARED_YOSYS& shared() {
    static SHARED_YOSYS s;
    return s;
}

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool write_all(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

}  // namespace

bool hdl_yosys_session_enabled() { return cfg_is_on("hdl_shared_yosys", true); }

namespace {

// The folder of the requests' files, made again when it has gone.
std::string request_folder(SHARED_YOSYS& s, std::string* error) {
    struct stat st;
    if (s.folder.valid() && ::stat(s.folder.path().c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return s.folder.path();
    return s.folder.create("torvane-yosys-", error) ? s.folder.path() : std::string();
}

// A request as written: its script in the requests' folder, the commands
// that run it with its log, and the line that ends it.
struct REQUEST {
    std::string commands, end, log;
};

// The script as one line of commands parted by ';', which yosys runs as it
// runs them a line each, but checks the whole design once after the line,
// not after each command (a check of the EPFL arbiter, 24,000 cells, takes
// 36 ms). A script holding a comment, a label or a line
// continuation stays as it is.
std::string one_line(const std::string& script) {
    std::string line;
    size_t start = 0;
    while (start < script.size()) {
        size_t end = script.find('\n', start);
        if (end == std::string::npos) end = script.size();
        std::string_view command(script.data() + start, end - start);
        start = end + 1;
        while (!command.empty() && (command.back() == '\r' || command.back() == ' ' || command.back() == '\t'))
            command.remove_suffix(1);
        if (command.find_first_not_of(" \t") == std::string_view::npos) continue;
        if (command.find('#') != std::string_view::npos || command.back() == '\\' || command.back() == ':' ||
            command.back() == ';')
            return script;
        if (!line.empty()) line += "; ";
        line += command;
    }
    return line + "\n";
}

bool prepare(SHARED_YOSYS& s, const std::string& script, REQUEST* q, IPC_TOOL_RESULT* failed) {
    std::string error;
    std::string dir = request_folder(s, &error);
    failed->tool = IPC_TOOL_YOSYS;
    if (dir.empty() || !hdl_yosys_plain_word(dir)) {
        failed->process.error = "cannot use a temporary folder for yosys: " + (dir.empty() ? error : dir);
        return false;
    }
    const std::string script_path = dir + "/request.ys";
    q->log = dir + "/request.log";
    if (!write_all(script_path, one_line(script))) {
        failed->process.error = "cannot write the yosys script " + script_path;
        return false;
    }
    q->end = "torvane-request-end-" + std::to_string(++s.requests);
    q->commands = "tee -q -o " + q->log + " script " + script_path + "\nlog -stderr " + q->end + "\n";
    return true;
}

// What a request that came to its end line wrote: its log is its standard
// error, and an error there fails it.
IPC_TOOL_RESULT finish(SHARED_YOSYS& s, IPC_TOOL_RESULT r, const std::string& log) {
    if (!r.process.ok()) {
        // Whatever the process held is gone with it.
        s.recorded = false;
        return r;
    }
    r.process.err = read_all(log);
    r.process.out.clear();
    r.diagnostics = ipc_tool_diagnostics(IPC_TOOL_YOSYS, r.process.err);
    r.process.exit_code = r.error_count() == 0 ? 0 : 1;
    return r;
}

// A request sent ahead that no request takes: it may finish while the
// next one is made ready; one that takes longer has work nobody waits for,
// and the process ends (the next request starts it again). Either way the
// design it leaves serves nobody.
void drop_ahead(SHARED_YOSYS& s) {
    if (!s.ahead.pending) return;
    s.ahead.pending = false;
    s.recorded = false;
    s.design = {};
    IPC_TOOL_RESULT r = s.session.receive(s.ahead.end, 0.05);
    if (!r.process.ok()) s.session.stop();
    std::error_code ec;
    std::filesystem::remove(s.ahead.output, ec);
}

IPC_TOOL_RESULT run_locked(SHARED_YOSYS& s, const std::string& script, double time_limit_seconds) {
    drop_ahead(s);
    s.design.top.clear();
    REQUEST q;
    IPC_TOOL_RESULT r;
    if (!prepare(s, script, &q, &r)) return r;
    return finish(s, s.session.request(q.commands, q.end, time_limit_seconds), q.log);
}

}  // namespace

IPC_TOOL_RESULT hdl_yosys_session_run(const std::string& script, double time_limit_seconds) {
    SHARED_YOSYS& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    return run_locked(s, script, time_limit_seconds);
}

void hdl_yosys_session_send_ahead(const std::string& script, const std::string& write, const std::string& extension) {
    SHARED_YOSYS& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    drop_ahead(s);
    if (!s.session.running()) return;  // a process that has gone holds no design
    std::string error;
    const std::string dir = request_folder(s, &error);
    const std::string output = dir + "/ahead" + extension;
    if (dir.empty() || !hdl_yosys_plain_word(output)) return;
    REQUEST q;
    IPC_TOOL_RESULT r;
    if (!prepare(s, script + "\n" + write + " " + output + "\n", &q, &r) || !s.session.send(q.commands, &r)) return;
    s.ahead = {true, script, write, output, q.end, q.log};
}

IPC_TOOL_RESULT hdl_yosys_session_run_writing(const std::string& script, const std::string& write,
                                              const std::string& path, double time_limit_seconds) {
    SHARED_YOSYS& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.ahead.pending) return run_locked(s, script + "\n" + write + " " + path + "\n", time_limit_seconds);
    if (s.ahead.script != script || s.ahead.write != write ||
        std::filesystem::path(s.ahead.output).extension() != std::filesystem::path(path).extension()) {
        // The design is no longer the one this request expects: the caller
        // makes it on its own.
        drop_ahead(s);
        IPC_TOOL_RESULT not_run;
        not_run.tool = IPC_TOOL_YOSYS;
        not_run.process.error = "the shared yosys process went on with another request";
        return not_run;
    }
    s.ahead.pending = false;
    s.design.top.clear();
    IPC_TOOL_RESULT r = finish(s, s.session.receive(s.ahead.end, time_limit_seconds), s.ahead.log);
    // The file goes where the caller asked for it; one that cannot be
    // moved there is made again by the caller on its own.
    std::error_code ec;
    if (std::filesystem::exists(s.ahead.output, ec) && ::rename(s.ahead.output.c_str(), path.c_str()) != 0) {
        IPC_TOOL_RESULT failed;
        failed.tool = IPC_TOOL_YOSYS;
        failed.process.error = "cannot move " + s.ahead.output + " to " + path + ": " + std::strerror(errno);
        std::filesystem::remove(s.ahead.output, ec);
        return failed;
    }
    return r;
}

bool hdl_yosys_session_unused() {
    SHARED_YOSYS& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.requests == 0;
}

IPC_TOOL_RESULT hdl_yosys_session_run_first(const std::string& script, double time_limit_seconds, bool* ran) {
    SHARED_YOSYS& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    *ran = s.requests == 0;
    return *ran ? run_locked(s, script, time_limit_seconds) : IPC_TOOL_RESULT{};
}

void hdl_yosys_session_prestart() {
    SHARED_YOSYS& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.requests == 0 && s.session.starts() == 0) s.session.prestart();
}

int hdl_yosys_session_starts() { return shared().session.starts(); }

void hdl_yosys_session_end_soon() {
    SHARED_YOSYS& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.ahead.pending = false;
    s.recorded = false;
    s.design = {};
    s.session.end_soon();
}

void hdl_yosys_session_record(const HDL_SESSION_DESIGN& design) {
    SHARED_YOSYS& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.design = design;
    s.stamps.clear();
    for (const std::string& f : design.files) s.stamps.push_back(stamp_of(f));
    s.recorded = true;
}

void hdl_yosys_session_forget() {
    SHARED_YOSYS& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.recorded = false;
    s.design = {};
}

const HDL_SESSION_DESIGN* hdl_yosys_session_design_for(const std::vector<std::string>& files) {
    SHARED_YOSYS& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.recorded || files != s.design.files) return nullptr;
    for (size_t i = 0; i < files.size(); ++i)
        if (!(stamp_of(files[i]) == s.stamps[i]) || s.stamps[i].size < 0) return nullptr;
    return &s.design;
}
