#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include "thr/thr_named_pipe.h"

namespace {

// A shell without job control starts its background commands with
// interrupts ignored, and the pipes' removal leaves an ignored signal
// ignored: what is tested here is the removal, so the program starts with
// the ending signals at their default action however it was started.
const bool s_ending_signals_default = [] {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal_number, SIG_DFL);
    return true;
}();

std::string read_one(THR_NAMED_PIPE& pipe, size_t size = 511) {
    std::string buffer(size, '\0');
    for (int tries = 0; tries < 5000; ++tries) {
        const int got = pipe.read(buffer.data(), size);
        if (got > 0) return buffer.substr(0, static_cast<size_t>(got));
        if (got < 0) return std::string("<").append(std::to_string(got)).append(">");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return "<nothing>";
}

// The main side makes the pipe and reads without waiting; the other side
// opens it by name, as a helper process does.
TEST(ThrNamedPipe, EveryWriteIsOneMessageHoweverTheBytesArrive) {
    THR_NAMED_PIPE up(thr_unique_pipe_name("ul_pipe_test_0_XXXXXX"));
    ASSERT_TRUE(up.create_r()) << up.get_error_code();
    ASSERT_TRUE(up.connect_r());
    std::string empty(16, '\0');
    EXPECT_EQ(up.read(empty.data(), empty.size()), 0) << "no writer yet is not an end";

    std::thread helper([name = up.get_name()] {
        THR_NAMED_PIPE writer(name);
        ASSERT_TRUE(writer.open_for_write());
        writer.write(std::string("Partition 7 is ready"));
        writer.write(std::string("Finished all partitions"));
        writer.write(std::string(600, 'x'));  // longer than the reader's buffer
        writer.write(std::string("after"));
    });
    helper.join();  // every message is in the pipe before the first read
    EXPECT_EQ(read_one(up), "Partition 7 is ready");
    EXPECT_EQ(read_one(up), "Finished all partitions");
    EXPECT_EQ(read_one(up), "<-2>") << "an oversized message is refused, not written past the buffer";
    EXPECT_EQ(read_one(up), "after");
    EXPECT_EQ(read_one(up), "<-1>") << "the writer has gone";
}

// The main side waits for a helper's next message instead of polling for
// it: the wait ends with a message, with one already read in beside the
// last, or with the writer's end; a writer that came and went without a
// word leaves the reads saying "not yet", and the wait times out.
TEST(ThrNamedPipe, TheMainSideWaitsForTheNextMessage) {
    THR_NAMED_PIPE up(thr_unique_pipe_name("ul_pipe_test_2_XXXXXX"));
    ASSERT_TRUE(up.create_r());
    ASSERT_TRUE(up.connect_r());
    EXPECT_FALSE(up.wait_for_message(5)) << "no writer, no message";
    std::promise<void> read_both;
    std::promise<void> wrote_both;
    std::future<void> written = wrote_both.get_future();
    // (A helper that fails drops its promise: the wait below ends too.)
    std::thread helper([name = up.get_name(), done = read_both.get_future(), wrote = std::move(wrote_both)]() mutable {
        THR_NAMED_PIPE writer(name);
        ASSERT_TRUE(writer.open_for_write());
        writer.write(std::string("Helper    0 is ready"));
        writer.write(std::string("Helper    0 is ready again"));
        wrote.set_value();
        done.wait();  // open until both are read
    });
    EXPECT_TRUE(up.wait_for_message(60000));
    written.wait();  // both in the pipe before the first is read
    EXPECT_EQ(read_one(up), "Helper    0 is ready");
    EXPECT_TRUE(up.wait_for_message(0)) << "the second message came in with the first";
    EXPECT_EQ(read_one(up), "Helper    0 is ready again");
    EXPECT_FALSE(up.wait_for_message(5)) << "the writer is there but says nothing";
    read_both.set_value();
    helper.join();
    EXPECT_TRUE(up.wait_for_message(60000)) << "the writer's end";
    EXPECT_EQ(read_one(up), "<-1>");

    THR_NAMED_PIPE silent(thr_unique_pipe_name("ul_pipe_test_3_XXXXXX"));
    ASSERT_TRUE(silent.create_r());
    ASSERT_TRUE(silent.connect_r());
    std::thread gone([name = silent.get_name()] { ASSERT_TRUE(THR_NAMED_PIPE(name).open_for_write()); });
    gone.join();
    EXPECT_FALSE(silent.wait_for_message(5));
    std::string buffer(16, '\0');
    EXPECT_EQ(silent.read(buffer.data(), buffer.size()), 0);
}

TEST(ThrNamedPipe, ConnectGivesUpWhenTheOtherSideNeverComes) {
    THR_NAMED_PIPE down(thr_unique_pipe_name("dl_pipe_test_0_XXXXXX"));
    ASSERT_TRUE(down.create());
    int asked = 0;
    EXPECT_FALSE(down.connect([&asked] { return ++asked < 5; }));
    EXPECT_EQ(asked, 5);
    EXPECT_FALSE(down.connect({}, 20)) << "the time limit ends the wait too";
}

TEST(ThrNamedPipe, HelperReadsWaitForTheMainSide) {
    THR_NAMED_PIPE down(thr_unique_pipe_name("dl_pipe_test_1_XXXXXX"));
    ASSERT_TRUE(down.create());
    std::string got;
    std::thread helper([&got, name = down.get_name()] {
        THR_NAMED_PIPE reader(name);
        ASSERT_TRUE(reader.open_for_read());
        got = read_one(reader);
    });
    ASSERT_TRUE(down.connect());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(down.write(std::string("HDB is ready")));
    helper.join();
    EXPECT_EQ(got, "HDB is ready");
}

TEST(ThrNamedPipe, APipeThatCannotBeMadeSaysWhy) {
    THR_NAMED_PIPE pipe("/nonexistent-folder/ul_pipe_rtl_0_abcdef");
    EXPECT_FALSE(pipe.create_r());
    EXPECT_NE(pipe.get_error_code(), 0);
}

}  // namespace

static bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

TEST(ThrNamedPipe, RemovingEveryMadePipeLeavesTheirObjectsNothingToRemove) {
    auto up = std::make_unique<THR_NAMED_PIPE>(thr_unique_pipe_name("ul_pipe_test_2_XXXXXX"));
    auto down = std::make_unique<THR_NAMED_PIPE>(thr_unique_pipe_name("dl_pipe_test_2_XXXXXX"));
    ASSERT_TRUE(up->create_r());
    ASSERT_TRUE(down->create());
    const std::string taken = down->get_name();
    thr_remove_named_pipes();
    EXPECT_FALSE(exists(up->get_name()));
    EXPECT_FALSE(exists(taken));
    // A file made in the removed pipe's place is not the object's.
    std::ofstream(taken) << "another's";
    down.reset();
    EXPECT_TRUE(exists(taken));
    std::remove(taken.c_str());
}

// A process ended by an interrupt, a termination or a hang-up removes the
// pipes it made and ends by that signal; one it ignores leaves the pipes to
// their objects.
TEST(ThrNamedPipeDeathTest, EndingSignalsRemoveTheMadePipes) {
    // Forked, not run again: the child makes the pipe named here.
    GTEST_FLAG_SET(death_test_style, "fast");
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        const std::string name = thr_unique_pipe_name("dl_pipe_test_3_XXXXXX");
        EXPECT_EXIT(
            {
                THR_NAMED_PIPE pipe(name);
                if (pipe.create()) raise(signal_number);
                std::_Exit(0);
            },
            testing::KilledBySignal(signal_number), "");
        EXPECT_FALSE(exists(name));
    }
    const std::string name = thr_unique_pipe_name("dl_pipe_test_4_XXXXXX");
    EXPECT_EXIT(
        {
            std::signal(SIGHUP, SIG_IGN);
            THR_NAMED_PIPE pipe(name);
            if (pipe.create()) raise(SIGHUP);
            std::_Exit(exists(name) ? 7 : 0);  // the object's removal does not run
        },
        testing::ExitedWithCode(7), "");
    EXPECT_TRUE(exists(name));
    std::remove(name.c_str());
}
