#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "ipc/ipc.h"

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

    char dir[] = "/tmp/torvane-ipc-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string bad = std::string(dir) + "/not-a-program";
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
