// Peak resident memory of one step, for the benchmarks' bytes-per-cell
// counters: the step runs in a forked child that first gives the parent's
// free heap back (else the step would reuse pages already resident) and
// resets its peak to what it holds now (else the parent's earlier peak would
// hide the step's), then reports VmHWM growth through a pipe with the
// step's own result.
#pragma once

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace bench_peak {

// Kilobytes of a "Name:   123 kB" line of /proc/self/status.
inline double status_kb(const char* name) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(name, 0) == 0) return std::stod(line.substr(line.find(':') + 1));
    return 0;
}

// The step's result (trivially copyable) and the bytes its peak grew by.
template <typename RESULT, typename STEP>
RESULT run_measured(STEP step, double* peak_bytes) {
    int fds[2];
    RESULT out{};
    *peak_bytes = 0;
    if (::pipe(fds) != 0) return out;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        double before = status_kb("VmHWM:");
        struct {
            RESULT result;
            double bytes;
        } message{step(), 0};
        message.bytes = (status_kb("VmHWM:") - before) * 1024;
        ssize_t n = ::write(fds[1], &message, sizeof message);
        ::_exit(n == sizeof message ? 0 : 1);
    }
    ::close(fds[1]);
    struct {
        RESULT result;
        double bytes;
    } message{};
    if (pid > 0 && ::read(fds[0], &message, sizeof message) == sizeof message) {
        out = message.result;
        *peak_bytes = message.bytes;
    }
    ::close(fds[0]);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    return out;
}

}  // namespace bench_peak
