#include <gtest/gtest.h>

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
