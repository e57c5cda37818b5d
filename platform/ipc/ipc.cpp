#include "ipc/ipc.h"

#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ipc/ipc_launch.h"

extern char** environ;

std::string ipc_find_program(const std::string& name) {
    char path[PATH_MAX];
    return ipc_find_program_file(name.c_str(), path, sizeof path) ? std::string(path) : std::string();
}

// Under ThreadSanitizer the child is a copy of the caller (fork) instead of
// running on the caller's memory: the sanitizer keeps each thread's state
// in that memory, and a child running there (its own calls and the system
// calls the sanitizer intercepts) would leave its steps in the caller's
// thread state, which then misreads the locks the caller takes later. The
// child's error then comes back through a pipe that exec closes.
#if defined(__SANITIZE_THREAD__)
#define IPC_SPAWN_COPIES_CALLER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define IPC_SPAWN_COPIES_CALLER 1
#endif
#endif

namespace {

struct SPAWN_CHILD {
    const IPC_SPAWN* spawn;
    pid_t parent;
    sigset_t mask;    // the caller's signal mask, which the program gets
    int error = 0;    // why the program did not start, set by the child
    int report = -1;  // when the child is a copy: where it writes error
};

// A program's main stack is as large as the limit it starts with: a tool
// that recurses along its input gets more than the usual 8 MB (never more
// than the hard limit allows, never less than it had).
void raise_stack_limit(unsigned long long bytes) {
    struct rlimit now {};
    if (::getrlimit(RLIMIT_STACK, &now) != 0) return;
    rlim_t wanted = static_cast<rlim_t>(bytes);
    if (now.rlim_max != RLIM_INFINITY && wanted > now.rlim_max) wanted = now.rlim_max;
    if (now.rlim_cur == RLIM_INFINITY || now.rlim_cur >= wanted) return;
    now.rlim_cur = wanted;
    ::setrlimit(RLIMIT_STACK, &now);
}

// The child until exec. It runs on the caller's memory (the caller waits),
// so it only makes system calls and writes nothing but its own error. A
// signal handler of the caller must not run here: every handled signal is
// set back to its default before the caller's mask is restored. The child
// ends with its parent (a killed run leaves no tool behind).
int spawn_child(void* arg) {
    SPAWN_CHILD* c = static_cast<SPAWN_CHILD*>(arg);
    const IPC_SPAWN& s = *c->spawn;
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction now;
        if (::sigaction(sig, nullptr, &now) != 0) continue;
        if (now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN) ::sigaction(sig, &fallback, nullptr);
    }
    ::sigprocmask(SIG_SETMASK, &c->mask, nullptr);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != c->parent) ::_exit(127);  // the parent died before the line above
    const int in = s.in >= 0 ? s.in : ::open("/dev/null", O_RDONLY);
    bool ok = in >= 0 && ::dup2(in, 0) == 0 && ::dup2(s.out, 1) == 1 && ::dup2(s.err, 2) == 2;
    if (ok && s.dir != nullptr) ok = ::chdir(s.dir) == 0;
    if (ok && s.stack_limit != 0) raise_stack_limit(s.stack_limit);
    if (ok && s.processor_seconds != 0) {
        // SIGXCPU at the limit, SIGKILL a little after should the program
        // catch it; no core file is left for either.
        const struct rlimit cpu {static_cast<rlim_t>(s.processor_seconds), static_cast<rlim_t>(s.processor_seconds + 2)};
        const struct rlimit core {0, 0};
        ok = ::setrlimit(RLIMIT_CPU, &cpu) == 0 && ::setrlimit(RLIMIT_CORE, &core) == 0;
    }
    if (ok) ::execve(s.program, s.argv, s.envp);
    c->error = errno != 0 ? errno : ECHILD;
    if (c->report >= 0) {
        const ssize_t written = ::write(c->report, &c->error, sizeof c->error);
        (void)written;
    }
    ::_exit(127);
}

}  // namespace

int ipc_spawn(const IPC_SPAWN& spawn, int* pid) {
    SPAWN_CHILD child;
    child.spawn = &spawn;
    child.parent = ::getpid();
    // No signal reaches the child before it has set its handlers back.
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &child.mask);
#ifdef IPC_SPAWN_COPIES_CALLER
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        const int rc = errno;
        ::pthread_sigmask(SIG_SETMASK, &child.mask, nullptr);
        *pid = -1;
        return rc;
    }
    child.report = report[1];
    *pid = ::fork();
    if (*pid == 0) spawn_child(&child);  // does not return
    int rc = *pid < 0 ? errno : 0;
    ::close(report[1]);
    if (*pid > 0) {
        // Nothing to read once exec has closed the pipe; else the errno.
        int error = 0;
        ssize_t n;
        while ((n = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
        }
        if (n == static_cast<ssize_t>(sizeof error)) rc = error;
    }
    ::close(report[0]);
#else
    constexpr size_t stack_size = 64 * 1024;
    std::unique_ptr<char[]> stack(new char[stack_size]);
    *pid = ::clone(spawn_child, stack.get() + stack_size, CLONE_VM | CLONE_VFORK | SIGCHLD, &child);
    const int rc = *pid < 0 ? errno : child.error;
#endif
    ::pthread_sigmask(SIG_SETMASK, &child.mask, nullptr);
    if (*pid > 0 && rc != 0) {
        while (::waitpid(*pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    return rc;
}

namespace {

struct PIPES {
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
};

bool open_pipes(PIPES* p, std::string* error) {
    if (pipe2(p->out, O_CLOEXEC) != 0) {
        *error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    if (pipe2(p->err, O_CLOEXEC) != 0) {
        close(p->out[0]);
        close(p->out[1]);
        *error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// Starts the program with its two output streams into the pipes; the
// parent's ends of the write sides are closed. 0, or the errno of the failure.
// The environment is the caller's when env is null.
int spawn(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>* env,
          const std::string& dir, unsigned long long stack_limit, unsigned long processor_seconds, const PIPES& p,
          pid_t* pid) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    if (env != nullptr) {
        for (auto& e : *env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
    }
    IPC_SPAWN child;
    child.program = program.c_str();
    child.argv = argv.data();
    child.envp = env != nullptr ? envp.data() : environ;
    child.out = p.out[1];
    child.err = p.err[1];
    child.dir = dir.empty() ? nullptr : dir.c_str();
    child.stack_limit = stack_limit;
    child.processor_seconds = processor_seconds;
    const int rc = ipc_spawn(child, pid);
    close(p.out[1]);
    close(p.err[1]);
    return rc;
}

// Reads both streams until the child closes them, or kills it at the time
// limit or once the stop event (-1: none) is readable.
void collect_output(const PIPES& p, pid_t pid, double time_limit, int stop_fd, IPC_RESULT* r) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(time_limit);
    pollfd fds[3] = {{p.out[0], POLLIN, 0}, {p.err[0], POLLIN, 0}, {stop_fd, POLLIN, 0}};
    int open_fds = 2;
    char buf[65536];
    while (open_fds > 0) {
        int wait_ms = -1;
        if (time_limit > 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                r->timed_out = true;
                kill(pid, SIGKILL);
                break;
            }
            wait_ms = static_cast<int>(left.count());
        }
        int n = poll(fds, fds[2].fd >= 0 ? 3 : 2, wait_ms);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        if (fds[2].fd >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
            // The streams close as the child ends; the event is not looked at again.
            kill(pid, SIGKILL);
            fds[2].fd = -1;
        }
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t got = read(fds[k].fd, buf, sizeof(buf));
            if (got > 0) {
                (k == 0 ? r->out : r->err).append(buf, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(fds[k].fd);
                fds[k].fd = -1;
                --open_fds;
            }
        }
    }
    for (int k = 0; k < 2; ++k)
        if (fds[k].fd >= 0) close(fds[k].fd);
}

// processor_seconds: the child's processor-time limit (0: none); its
// signals, SIGXCPU and then SIGKILL once the time is spent, say that the
// child reached it.
void wait_for_exit(pid_t pid, unsigned long processor_seconds, IPC_RESULT* r) {
    int status = 0;
    struct rusage used {};
    while (wait4(pid, &status, 0, &used) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) r->exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        const double spent = static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                             static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
        r->processor_time_out = processor_seconds != 0 && !r->timed_out &&
                                (sig == SIGXCPU || (sig == SIGKILL && spent >= static_cast<double>(processor_seconds)));
        r->signaled = !r->timed_out && !r->processor_time_out;
        r->exit_code = sig;
    }
}

}  // namespace

IPC_RESULT IPC_COMMAND::run() const {
    IPC_RESULT r;
    if (m_argv.empty()) {
        r.error = "no program given";
        return r;
    }
    std::string program = ipc_find_program(m_argv[0]);
    if (program.empty()) {
        r.error = "program \"" + m_argv[0] + "\" not found";
        return r;
    }
    PIPES pipes;
    if (!open_pipes(&pipes, &r.error)) return r;
    pid_t pid = 0;
    const auto processor_seconds =
        m_processor_time_limit > 0 ? static_cast<unsigned long>(std::ceil(m_processor_time_limit)) : 0UL;
    if (int rc = spawn(program, m_argv, m_own_env ? &m_env : nullptr, m_dir, m_stack_limit, processor_seconds, pipes,
                       &pid);
        rc != 0) {
        close(pipes.out[0]);
        close(pipes.err[0]);
        r.error = "cannot run \"" + program + "\": " + std::strerror(rc);
        return r;
    }
    r.started = true;
    collect_output(pipes, pid, m_time_limit, m_stop_fd, &r);
    wait_for_exit(pid, processor_seconds, &r);
    return r;
}

std::string IPC_RESULT::end_text() const {
    if (!started || timed_out || processor_time_out) return {};
    if (signaled) {
        const char* name = ::strsignal(exit_code);
        return "it ended with signal " + std::to_string(exit_code) + (name ? std::string(" (") + name + ")" : "");
    }
    return exit_code == 0 ? std::string() : "it ended with exit status " + std::to_string(exit_code);
}
