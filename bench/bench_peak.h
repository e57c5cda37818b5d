// Peak resident memory of one step, for the benchmarks' bytes-per-cell
// counters: the step runs in a forked child that first gives the parent's
// free heap back (else the step would reuse pages already resident), maps
// in again the program's code and read-only data the parent already holds
// (a child gets no page-table entries for file pages at fork, so the code
// the step runs would otherwise count as its memory), and resets its peak
// to what it holds now (else the parent's earlier peak would hide the
// step's), then reports VmHWM growth through a pipe with the step's own
// result.
#pragma once

#include <malloc.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace bench_peak {

// Kilobytes of a "Name:   123 kB" line of /proc/self/status.
inline double status_kb(const char* name) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(name, 0) == 0) return std::stod(line.substr(line.find(':') + 1));
    return 0;
}

// Reads one byte of every page of the readable, unwritable file mappings
// (code and read-only data of the program and its libraries) that is in
// the page cache: a read fault on such a page takes no new memory, and
// pages outside the cache (or past the end of a file) are left alone.
inline void touch_file_mappings() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> in_cache;
    while (std::getline(maps, line)) {
        unsigned long from = 0, to = 0, offset = 0, inode = 0;
        char perms[5] = {}, dev[16] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s %lx %15s %lu", &from, &to, perms, &offset, dev, &inode) != 6) continue;
        if (inode == 0 || perms[0] != 'r' || perms[1] == 'w') continue;
        auto* base = reinterpret_cast<char*>(from);
        size_t pages = (to - from) / page;
        in_cache.assign(pages, 0);
        if (::mincore(base, to - from, in_cache.data()) != 0) continue;
        for (size_t k = 0; k < pages; ++k)
            if (in_cache[k] & 1) (void)*static_cast<volatile const char*>(base + k * page);
    }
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
        touch_file_mappings();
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
