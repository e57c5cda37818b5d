#include "hdl/hdl_yosys_session.h"

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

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
    IPC_TOOL_SESSION session{IPC_TOOL_YOSYS, {"-q", "-Q", "-T"}};
    int requests = 0;
    bool recorded = false;
    HDL_SESSION_DESIGN design;
    std::vector<STAMP> stamps;
    // The requests' script and log, written again by each request: one
    // folder for all, removed with the run's temporary folder.
    FIO_TEMP_DIR folder;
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
    return s.folder.create("torvane_yosys_", error) ? s.folder.path() : std::string();
}

IPC_TOOL_RESULT run_locked(SHARED_YOSYS& s, const std::string& script, double time_limit_seconds) {
    std::string error;
    std::string dir = request_folder(s, &error);
    IPC_TOOL_RESULT failed;
    failed.tool = IPC_TOOL_YOSYS;
    if (dir.empty() || !hdl_yosys_plain_word(dir)) {
        failed.process.error = "cannot use a temporary folder for yosys: " + (dir.empty() ? error : dir);
        return failed;
    }
    s.design.top.clear();
    const std::string n = std::to_string(++s.requests);
    const std::string script_path = dir + "/request.ys", log_path = dir + "/request.log";
    if (!write_all(script_path, script)) {
        failed.process.error = "cannot write the yosys script " + script_path;
        return failed;
    }
    const std::string end = "torvane-request-end-" + n;
    IPC_TOOL_RESULT r = s.session.request("tee -q -o " + log_path + " script " + script_path + "\nlog -stderr " +
                                              end + "\n",
                                          end, time_limit_seconds);
    if (!r.process.ok()) {
        // Whatever the process held is gone with it.
        s.recorded = false;
        return r;
    }
    r.process.err = read_all(log_path);
    r.process.out.clear();
    r.diagnostics = ipc_tool_diagnostics(IPC_TOOL_YOSYS, r.process.err);
    r.process.exit_code = r.error_count() == 0 ? 0 : 1;
    return r;
}

}  // namespace

IPC_TOOL_RESULT hdl_yosys_session_run(const std::string& script, double time_limit_seconds) {
    SHARED_YOSYS& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    return run_locked(s, script, time_limit_seconds);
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
