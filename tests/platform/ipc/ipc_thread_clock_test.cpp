// The library berkeley-abc is started with: its thread's processor time,
// read mostly without a system call, is never behind the system's reading
// and at most a millisecond ahead of it, never goes back, and is kept
// apart for each thread and for a forked child; other clocks read as the
// system reads them.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <thread>

#include "ipc/ipc_tool.h"

namespace {

using CLOCK_READER = int (*)(clockid_t, struct timespec*);

constexpr long long READING_NS = 1000000;  // how far ahead an answer may be
// The thread's processor time and the monotonic clock come from different
// sources: what one says passed may differ by a little from the other.
constexpr long long SOURCES_NS = 100000;

long long nanoseconds(const struct timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; }

// The clock as the system reads it, past any library.
long long system_clock(clockid_t id) {
    struct timespec t {};
    if (syscall(SYS_clock_gettime, id, &t) != 0) return -1;
    return nanoseconds(t);
}

// The library's clock_gettime, or null (with why) when it is not built.
CLOCK_READER library_clock(std::string* why) {
    const char* file = ipc_tool_preload(IPC_TOOL_ABC);
    if (file == nullptr) {
        *why = "no library is named for berkeley-abc";
        return nullptr;
    }
    void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        *why = std::string("cannot load ") + file + ": " + dlerror();
        return nullptr;
    }
    return reinterpret_cast<CLOCK_READER>(dlsym(library, "clock_gettime"));
}

// Reads the thread's processor time through the library reads times while
// the thread works (or, pause_us given, also waits that long before each
// read, when the wall clock runs on and the processor time does not), each
// between two of the system's readings; "" when every answer kept within
// them and never went back, else the first that did not.
std::string read_while_working(CLOCK_READER read, int reads, int pause_us = 0) {
    long long last = -1;
    volatile unsigned long work = 0;
    for (int i = 0; i < reads; ++i) {
        for (int j = 0; j < 200; ++j) work = work + static_cast<unsigned long>(j) * 7;
        if (pause_us > 0) ::usleep(static_cast<useconds_t>(pause_us));
        struct timespec t {};
        const long long before = system_clock(CLOCK_THREAD_CPUTIME_ID);
        if (read(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return "read " + std::to_string(i) + " failed";
        const long long after = system_clock(CLOCK_THREAD_CPUTIME_ID);
        const long long answer = nanoseconds(t);
        if (answer < before - SOURCES_NS || answer > after + READING_NS + SOURCES_NS || answer < last)
            return "read " + std::to_string(i) + ": " + std::to_string(answer) + " between " + std::to_string(before) +
                   " and " + std::to_string(after) + ", the last " + std::to_string(last);
        last = answer;
    }
    return "";
}

}  // namespace

TEST(IpcThreadClock, ProcessorTimeKeepsWithinAMillisecondOfEachThreadsOwn) {
    std::string why;
    CLOCK_READER read = library_clock(&why);
    ASSERT_NE(read, nullptr) << why;
    // Thousands of reads span many readings (each a millisecond at most).
    EXPECT_EQ(read_while_working(read, 20000), "");
    // Waits longer than a reading answers for, and shorter ones.
    for (int pause_us : {3000, 300}) EXPECT_EQ(read_while_working(read, 30, pause_us), "") << pause_us;
    // A thread of its own starts from its own processor time, near none.
    std::string other;
    std::thread([&] { other = read_while_working(read, 5000); }).join();
    EXPECT_EQ(other, "");
    // So does a forked child, whose parent has just read a larger time.
    EXPECT_EQ(read_while_working(read, 10), "");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(read_while_working(read, 2000).empty() ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's reads strayed";
}

TEST(IpcThreadClock, OtherClocksReadAsTheSystemReadsThem) {
    std::string why;
    CLOCK_READER read = library_clock(&why);
    ASSERT_NE(read, nullptr) << why;
    for (clockid_t id : {CLOCK_MONOTONIC, CLOCK_REALTIME, CLOCK_PROCESS_CPUTIME_ID}) {
        struct timespec t {};
        const long long before = system_clock(id);
        ASSERT_EQ(read(id, &t), 0) << id;
        const long long after = system_clock(id);
        EXPECT_LE(before, nanoseconds(t)) << id;
        EXPECT_LE(nanoseconds(t), after) << id;
    }
    struct timespec t {};
    errno = 0;
    EXPECT_EQ(read(static_cast<clockid_t>(1000), &t), -1);
    EXPECT_EQ(errno, EINVAL);
}
