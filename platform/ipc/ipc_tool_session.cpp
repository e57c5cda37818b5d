// A tool kept running between requests (see IPC_TOOL_SESSION in ipc_tool.h).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "ipc/ipc_launch.h"
#include "ipc/ipc_tool.h"

extern char** environ;

namespace {

using CLOCK = std::chrono::steady_clock;

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The environment of a kept tool (see ipc_kept_tool_environment).
std::vector<char*> kept_tool_environment() {
    size_t count = 0;
    for (char** e = environ; *e; ++e) ++count;
    std::vector<char*> env(count + 1);
    env.resize(ipc_kept_tool_environment(environ, env.data()) + 1);
    return env;
}

// Whether text holds line as a whole line; its start in *at.
bool find_line(const std::string& text, const std::string& line, size_t* at) {
    for (size_t p = text.find(line); p != std::string::npos; p = text.find(line, p + 1)) {
        bool starts = p == 0 || text[p - 1] == '\n';
        size_t end = p + line.size();
        bool ends = end < text.size() && (text[end] == '\n' || text[end] == '\r');
        if (starts && ends) {
            *at = p;
            return true;
        }
    }
    return false;
}

// A tool a launcher started for a session to take over (one of each tool).
struct STARTED_TOOL {
    std::string program;
    std::vector<std::string> args;
    int pid = -1;
    int in = -1, out = -1, err = -1;
    pid_t owner = 0;  // a forked child that exits leaves its parent's tool alone

    ~STARTED_TOOL() { end(); }
    void end() {
        if (pid <= 0 || owner != ::getpid()) return;
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        forget();
    }
    // After its end has been waited for (its number may be reused).
    void forget() {
        pid = -1;
        close_fd(in);
        close_fd(out);
        close_fd(err);
    }
};

STARTED_TOOL& started_tool(IPC_TOOL tool) {
    static STARTED_TOOL s[IPC_TOOL_ABC + 1];
    return s[tool];
}

std::mutex& started_tool_mutex() {
    static std::mutex m;
    return m;
}

// Takes over the started tool when it is the one asked for and still runs;
// ends it otherwise.
bool take_started(IPC_TOOL tool, const std::string& program, const std::vector<std::string>& args, int* pid,
                  int* in, int* out, int* err) {
    std::lock_guard<std::mutex> lock(started_tool_mutex());
    STARTED_TOOL& s = started_tool(tool);
    if (s.pid <= 0) return false;
    if (s.program != program || s.args != args) {
        s.end();
        return false;
    }
    // A program that could not be run has ended already (and is waited for now).
    if (::waitpid(s.pid, nullptr, WNOHANG) != 0) {
        s.forget();
        return false;
    }
    *pid = s.pid;
    *in = s.in;
    *out = s.out;
    *err = s.err;
    s.pid = s.in = s.out = s.err = -1;
    return true;
}

// The tools sessions let go of (killed), whose end is not waited for yet.
struct ENDED_TOOLS {
    std::mutex mutex;
    std::vector<int> pids;
    ~ENDED_TOOLS() { wait_all(); }
    // Waits for those that have ended already (so that a long run that
    // lets go of many keeps few), then adds pid.
    void add(int pid) {
        std::lock_guard<std::mutex> lock(mutex);
        std::erase_if(pids, [](int p) { return ended(p, WNOHANG); });
        pids.push_back(pid);
    }
    void wait_all() {
        std::lock_guard<std::mutex> lock(mutex);
        for (int p : pids) ended(p, 0);
        pids.clear();
    }
    // Whether the end of pid was waited for now (or cannot be: not a child
    // of this process, as in a forked copy of it).
    static bool ended(int pid, int options) {
        pid_t got;
        while ((got = ::waitpid(pid, nullptr, options)) < 0 && errno == EINTR) {
        }
        return got != 0;
    }
};

ENDED_TOOLS& ended_tools() {
    static ENDED_TOOLS e;
    return e;
}

}  // namespace

void ipc_tool_wait_for_ended() { ended_tools().wait_all(); }

void ipc_tool_offer_started(IPC_TOOL tool, const std::string& program, const std::vector<std::string>& args, int pid,
                            int in, int out, int err) {
    std::lock_guard<std::mutex> lock(started_tool_mutex());
    STARTED_TOOL& s = started_tool(tool);
    s.end();
    s.program = program;
    s.args = args;
    s.pid = pid;
    s.in = in;
    s.out = out;
    s.err = err;
    s.owner = ::getpid();
}

IPC_TOOL_SESSION::IPC_TOOL_SESSION(IPC_TOOL tool, std::vector<std::string> args)
    : m_tool(tool), m_args(std::move(args)) {}

IPC_TOOL_SESSION::~IPC_TOOL_SESSION() { stop(); }

bool IPC_TOOL_SESSION::start(IPC_RESULT* failure) {
    std::string program = ipc_find_program(ipc_tool_program(m_tool));
    if (program.empty()) {
        failure->error = std::string("program \"") + ipc_tool_program(m_tool) + "\" not found";
        return false;
    }
    m_started_ahead = take_started(m_tool, program, m_args, &m_pid, &m_in, &m_out, &m_err);
    if (m_started_ahead) {
        ++m_starts;
        return true;
    }
    int in[2], out[2], err[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) {
        failure->error = std::string("socketpair: ") + std::strerror(errno);
        return false;
    }
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        failure->error = std::string("pipe: ") + std::strerror(errno);
        ::close(in[0]);
        ::close(in[1]);
        return false;
    }
    std::vector<std::string> argv_text = {program};
    argv_text.insert(argv_text.end(), m_args.begin(), m_args.end());
    if (const char* closing = ipc_tool_closing_argument(m_tool)) argv_text.push_back(closing);
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp = kept_tool_environment();
    std::vector<std::string> tool_env =
        ipc_tool_environment(envp.data(), ipc_tool_session_tunables(m_tool), ipc_tool_preload(m_tool));
    envp.clear();
    for (std::string& e : tool_env) envp.push_back(e.data());
    envp.push_back(nullptr);
    IPC_SPAWN child;
    child.program = program.c_str();
    child.argv = argv.data();
    child.envp = envp.data();
    child.in = in[1];
    child.out = out[1];
    child.err = err[1];
    int pid = -1;
    const int rc = ipc_spawn(child, &pid);
    ::close(in[1]);
    ::close(out[1]);
    ::close(err[1]);
    if (rc != 0) {
        failure->error = "cannot run \"" + program + "\": " + std::strerror(rc);
        ::close(in[0]);
        ::close(out[0]);
        ::close(err[0]);
        return false;
    }
    m_pid = pid;
    m_in = in[0];
    m_out = out[0];
    m_err = err[0];
    ++m_starts;
    return true;
}

void IPC_TOOL_SESSION::prestart() {
    IPC_RESULT failure;
    if (m_ending) reap(nullptr, true);
    if (m_pid <= 0 && ipc_tool_installed(m_tool)) start(&failure);
}

void IPC_TOOL_SESSION::reap(IPC_RESULT* r, bool killed) {
    if (m_pid <= 0) return;
    if (killed) ::kill(m_pid, SIGKILL);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (r && WIFEXITED(status)) r->exit_code = WEXITSTATUS(status);
    if (r && WIFSIGNALED(status)) {
        r->signaled = !killed;
        r->exit_code = WTERMSIG(status);
    }
    forget();
}

void IPC_TOOL_SESSION::forget() {
    m_pid = -1;
    m_ending = false;
    m_left[0].clear();
    m_left[1].clear();
    close_fd(m_in);
    close_fd(m_out);
    close_fd(m_err);
}

void IPC_TOOL_SESSION::stop() {
    // Between requests the tool holds nothing that is not also lost at its
    // end: it is killed rather than left to take down what it built (yosys
    // takes a noticeable part of a second on a large design).
    reap(nullptr, true);
}

void IPC_TOOL_SESSION::end_soon() {
    if (m_pid <= 0 || m_ending) return;
    ::kill(m_pid, SIGKILL);
    m_ending = true;
}

void IPC_TOOL_SESSION::end_and_let_go() {
    if (m_pid <= 0) return;
    if (!m_ending) ::kill(m_pid, SIGKILL);
    ended_tools().add(m_pid);
    forget();
}

bool IPC_TOOL_SESSION::send(const std::string& commands, IPC_TOOL_RESULT* r) {
    r->tool = m_tool;
    r->installed = ipc_tool_installed(m_tool);
    if (!r->installed) return false;
    if (m_ending) reap(nullptr, true);
    if (m_pid <= 0 && !start(&r->process)) return false;
    r->process.started = true;
    for (size_t sent = 0; sent < commands.size();) {
        ssize_t n = ::send(m_in, commands.data() + sent, commands.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;  // the tool has gone: its end is read by receive
        sent += static_cast<size_t>(n);
    }
    return true;
}

IPC_TOOL_RESULT IPC_TOOL_SESSION::request(const std::string& commands, const std::string& end_line,
                                          double time_limit_seconds) {
    IPC_TOOL_RESULT r;
    if (!send(commands, &r)) return r;
    return receive(end_line, time_limit_seconds);
}

IPC_TOOL_RESULT IPC_TOOL_SESSION::receive(const std::string& end_line, double time_limit_seconds, const WATCH& watch) {
    IPC_TOOL_RESULT r;
    r.tool = m_tool;
    r.installed = true;
    r.process.started = true;
    r.time_limit = time_limit_seconds;
    if (m_pid <= 0) {
        r.process.error = "the tool is not running";
        r.process.started = false;
        return r;
    }
    const auto deadline = CLOCK::now() + std::chrono::duration<double>(time_limit_seconds);
    const auto interval = std::chrono::duration_cast<CLOCK::duration>(std::chrono::duration<double>(IPC_WATCH_INTERVAL));
    auto next_look = CLOCK::now() + interval;
    std::string* streams[2] = {&r.process.out, &r.process.err};
    // What the tool wrote after the end of the request before.
    for (int k = 0; k < 2; ++k) streams[k]->swap(m_left[k]);
    pollfd fds[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
    char buf[65536];
    size_t at = 0;
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        for (int k = 0; k < 2; ++k) {
            if (!find_line(*streams[k], end_line, &at)) continue;
            // What follows the end line is the next request's.
            const size_t next = streams[k]->find('\n', at + end_line.size());
            if (next != std::string::npos) m_left[k] = streams[k]->substr(next + 1);
            streams[k]->resize(at);
            r.process.exit_code = 0;
            r.diagnostics = ipc_tool_diagnostics(m_tool, r.process.err + r.process.out);
            return r;
        }
        if (watch && CLOCK::now() >= next_look) {
            r.stopped_by = watch();
            if (!r.stopped_by.empty()) {
                reap(&r.process, true);
                return r;
            }
            next_look = CLOCK::now() + interval;
        }
        int wait_ms = -1;
        if (time_limit_seconds > 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - CLOCK::now()).count();
            if (left <= 0) {
                r.process.timed_out = true;
                reap(&r.process, true);
                return r;
            }
            wait_ms = static_cast<int>(left);
        }
        if (watch) {
            const auto to_look = std::chrono::duration_cast<std::chrono::milliseconds>(next_look - CLOCK::now()).count();
            const int look_ms = static_cast<int>(std::max<long long>(to_look, 1));
            wait_ms = wait_ms < 0 ? look_ms : std::min(wait_ms, look_ms);
        }
        int n = ::poll(fds, 2, wait_ms);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t got = ::read(fds[k].fd, buf, sizeof buf);
            if (got > 0) streams[k]->append(buf, static_cast<size_t>(got));
            else if (got == 0 || errno != EINTR) fds[k].fd = -1;
        }
    }
    // The tool ended before the end line: how it ended.
    reap(&r.process, false);
    r.diagnostics = ipc_tool_diagnostics(m_tool, r.process.err + r.process.out);
    if (r.process.exit_code == 0 && !r.process.signaled) r.process.exit_code = 1;
    return r;
}
