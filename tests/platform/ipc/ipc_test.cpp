#include <gtest/gtest.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ipc/ipc.h"
#include "ipc/ipc_launch.h"

TEST(IpcCommand, RunsWithoutAShellAndCapturesOutput) {
    // The argument reaches the program as one word: no shell expands it.
    IPC_RESULT r = IPC_COMMAND({"echo", "a; echo b $HOME"}).run();
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.out, "a; echo b $HOME\n");

    r = IPC_COMMAND({"sh", "-c", "echo oops >&2; exit 3"}).run();
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.err, "oops\n");
    EXPECT_FALSE(r.ok());
}

TEST(IpcCommand, MissingProgramAndTimeLimit) {
    IPC_RESULT r = IPC_COMMAND({"torvane-no-such-program"}).run();
    EXPECT_FALSE(r.started);
    EXPECT_NE(r.error.find("not found"), std::string::npos);

    IPC_COMMAND slow({"sleep", "10"});
    slow.set_time_limit(0.2);
    r = slow.run();
    EXPECT_TRUE(r.timed_out);
    EXPECT_FALSE(r.ok());
}

// A stop event ends the child once it fires, whether it fired before the
// child started or while it runs (what the child wrote by then is kept);
// an event that never fires leaves the run as it is.
TEST(IpcCommand, StopEventEndsTheChild) {
    const uint64_t one = 1;
    const int early = eventfd(0, EFD_CLOEXEC);
    ASSERT_GE(early, 0);
    ASSERT_EQ(write(early, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    IPC_COMMAND slow({"sleep", "30"});
    slow.set_stop_event(early);
    const auto t0 = std::chrono::steady_clock::now();
    IPC_RESULT r = slow.run();
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.signaled);
    EXPECT_FALSE(r.ok());

    // The event fires once the child has written (it leaves a file behind
    // its output), however long a loaded machine takes to start it.
    const int later = eventfd(0, EFD_CLOEXEC);
    ASSERT_GE(later, 0);
    const std::filesystem::path begun =
        std::filesystem::temp_directory_path() / ("torvane_ipc_begun_" + std::to_string(getpid()));
    std::filesystem::remove(begun);
    IPC_COMMAND talking({"sh", "-c", "echo begun; : > \"$0\"; exec sleep 30", begun.string()});
    talking.set_stop_event(later);
    std::thread stopper([later, one, &begun] {
        for (int i = 0; i < 6000 && !std::filesystem::exists(begun); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        [[maybe_unused]] ssize_t n = write(later, &one, sizeof one);
    });
    r = talking.run();
    stopper.join();
    std::filesystem::remove(begun);
    EXPECT_TRUE(r.signaled);
    EXPECT_EQ(r.out, "begun\n");
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 20);

    const int never = eventfd(0, EFD_CLOEXEC);
    ASSERT_GE(never, 0);
    IPC_COMMAND quick({"echo", "done"});
    quick.set_stop_event(never);
    r = quick.run();
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.out, "done\n");
    close(early);
    close(later);
    close(never);
}

// A processor-time limit stops a program that works past it, and only that
// one: a program that waits (sleep) spends no processor time, and a program
// that catches SIGXCPU is still stopped. Neither leaves a core file.
TEST(IpcCommand, ProcessorTimeLimit) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("ipc_cpu_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    IPC_COMMAND busy({"sh", "-c", "while :; do :; done"});
    busy.set_processor_time_limit(1);
    busy.set_time_limit(60);
    busy.set_working_directory(dir.string());
    IPC_RESULT r = busy.run();
    EXPECT_TRUE(r.processor_time_out);
    EXPECT_FALSE(r.timed_out || r.signaled || r.ok());
    EXPECT_EQ(r.end_text(), "");

    IPC_COMMAND stubborn({"sh", "-c", "trap '' XCPU; while :; do :; done"});
    stubborn.set_processor_time_limit(1);
    stubborn.set_time_limit(60);
    stubborn.set_working_directory(dir.string());
    r = stubborn.run();
    EXPECT_TRUE(r.processor_time_out);
    EXPECT_FALSE(r.signaled);

    IPC_COMMAND waits({"sleep", "1.5"});
    waits.set_processor_time_limit(1);
    r = waits.run();
    EXPECT_TRUE(r.ok());
    EXPECT_FALSE(r.processor_time_out);
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    std::filesystem::remove_all(dir);
}

// The program gets the caller's signal mask (the caller blocks every signal
// while its child starts) and the caller gets it back; a program that cannot
// be executed is reported with its reason and leaves no child behind.
TEST(IpcSpawn, ProgramGetsTheCallersMaskAndAFailedExecLeavesNothing) {
    sigset_t before, after;
    ::sigprocmask(SIG_SETMASK, nullptr, &before);

    // With SIGTERM still blocked the shell would sleep and end normally.
    IPC_RESULT r = IPC_COMMAND({"sh", "-c", "kill -TERM $$; sleep 5"}).run();
    EXPECT_TRUE(r.signaled);
    EXPECT_EQ(r.exit_code, SIGTERM);

    std::string dir = (std::filesystem::temp_directory_path() / "torvane-ipc-XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    const std::string bad = dir + "/not-a-program";
    { std::ofstream(bad) << "\x7f" "ELF broken"; }
    ASSERT_EQ(::chmod(bad.c_str(), 0755), 0);
    r = IPC_COMMAND({bad}).run();
    EXPECT_FALSE(r.started);
    EXPECT_NE(r.error.find("Exec format error"), std::string::npos) << r.error;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);  // no child left behind
    EXPECT_EQ(errno, ECHILD);

    ::sigprocmask(SIG_SETMASK, nullptr, &after);
    for (int sig = 1; sig < NSIG; ++sig) EXPECT_EQ(sigismember(&before, sig), sigismember(&after, sig)) << sig;
    std::filesystem::remove_all(dir);
}

// The search along PATH that the runner and torvane_syn's launcher share:
// the first regular, runnable file along PATH, an empty entry standing for
// the current folder; a name with a '/' is the file itself.
TEST(IpcLaunch, FindsProgramsAlongPathAsTheLauncherDoes) {
    namespace fs = std::filesystem;
    const fs::path base = fs::temp_directory_path() / ("ipc_launch_" + std::to_string(::getpid()));
    fs::create_directories(base / "a" / "tool");  // a folder named like the tool is passed over
    fs::create_directories(base / "b");
    fs::create_directories(base / "c");
    { std::ofstream(base / "b" / "tool") << "#!/bin/sh\n"; }
    { std::ofstream(base / "c" / "tool") << "#!/bin/sh\n"; }
    { std::ofstream(base / "c" / "data") << "not runnable\n"; }
    ASSERT_EQ(::chmod((base / "b" / "tool").c_str(), 0755), 0);
    ASSERT_EQ(::chmod((base / "c" / "tool").c_str(), 0755), 0);
    const char* old_path = std::getenv("PATH");
    const std::string saved = old_path ? old_path : "";
    const std::string path = (base / "a").string() + ":" + (base / "b").string() + ":" + (base / "c").string();
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(ipc_find_program("tool"), (base / "b" / "tool").string());
    EXPECT_EQ(ipc_find_program("data"), "");
    EXPECT_EQ(ipc_find_program(""), "");
    EXPECT_EQ(ipc_find_program((base / "c" / "tool").string()), (base / "c" / "tool").string());
    EXPECT_EQ(ipc_find_program((base / "c" / "data").string()), "");
    char small[8];
    EXPECT_EQ(ipc_find_program_file("tool", small, sizeof small), 0);  // no room for the path
    const fs::path here = fs::current_path();
    fs::current_path(base / "c");
    ::setenv("PATH", (":" + (base / "a").string()).c_str(), 1);
    EXPECT_EQ(ipc_find_program("tool"), "./tool");
    fs::current_path(here);
    ::setenv("PATH", saved.c_str(), 1);
    fs::remove_all(base);
}

TEST(IpcLaunch, AKeptToolGetsTheEnvironmentWithoutHome) {
    char a[] = "A=1", home[] = "HOME=/h", homely[] = "HOMELY=x", b[] = "B=2";
    char* from[] = {a, home, homely, b, nullptr};
    char* to[5];
    ASSERT_EQ(ipc_kept_tool_environment(from, to), 3u);
    EXPECT_STREQ(to[0], "A=1");
    EXPECT_STREQ(to[1], "HOMELY=x");
    EXPECT_STREQ(to[2], "B=2");
    EXPECT_EQ(to[3], nullptr);
}

// A program can be given a larger stack than the caller's (a tool that
// recurses along deep logic), never one above the hard limit; how a run
// ended reads as a message can say it.
TEST(IpcCommand, StackLimitAndEndText) {
    constexpr unsigned long long megabytes = 1024ull * 1024;
    IPC_COMMAND plain({"sh", "-c", "ulimit -s"});
    IPC_COMMAND raised({"sh", "-c", "ulimit -s"});
    raised.set_stack_limit(256 * megabytes);
    IPC_RESULT before = plain.run(), after = raised.run();
    ASSERT_TRUE(before.ok() && after.ok()) << before.err << after.err;
    struct rlimit hard {};
    ::getrlimit(RLIMIT_STACK, &hard);
    if (before.out == "unlimited\n") {
        EXPECT_EQ(after.out, "unlimited\n");
    } else if (hard.rlim_max == RLIM_INFINITY || hard.rlim_max >= 256 * megabytes) {
        EXPECT_EQ(after.out, "262144\n");
    } else {
        EXPECT_EQ(after.out, std::to_string(hard.rlim_max / 1024) + "\n");
    }

    struct CASE {
        const char* script;
        const char* end_text;
    } cases[] = {
        {"exit 0", ""},
        {"exit 3", "it ended with exit status 3"},
        {"kill -SEGV $$", "it ended with signal 11 (Segmentation fault)"},
    };
    for (const CASE& c : cases) EXPECT_EQ(IPC_COMMAND({"sh", "-c", c.script}).run().end_text(), c.end_text) << c.script;
    IPC_COMMAND slow({"sleep", "10"});
    slow.set_time_limit(0.1);
    EXPECT_EQ(slow.run().end_text(), "") << "a run stopped at the time limit says so elsewhere";
}
