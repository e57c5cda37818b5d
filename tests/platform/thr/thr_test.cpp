/*
 * Exercises threads, the recursive mutex and library preloading, then the process-wide termination
 * record and handler switch. The thread test creates all its workers first and waits for each
 * before it reads their results. The termination test resets its record at both ends, because that
 * state outlives a single test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdlib.h>
#include <string>

#include "glob/glob.h"
#include "thr/thr.h"

namespace {

// The shared count is a plain int, protected by the mutex alone: 4 threads of 1000 rounds must
// give exactly 4000, and a lost update would make it less.
TEST(Thr, ThreadsRunAndAreWaitedFor) {
    std::atomic<int> counter{0};
    THR_MUTEX* m = thr_mutex_create();
    int shared = 0;
    struct arg_t {
        std::atomic<int>* counter;
        THR_MUTEX* m;
        int* shared;
    } arg{&counter, m, &shared};
    auto body = [](void* p) {
        auto* a = static_cast<arg_t*>(p);
        for (int i = 0; i < 1000; ++i) {
            thr_mutex_lock(a->m);
            thr_mutex_lock(a->m);  // the owner may lock again
            ++*a->shared;
            thr_mutex_unlock(a->m);
            thr_mutex_unlock(a->m);
        }
        a->counter->fetch_add(1);
        EXPECT_FALSE(thr_is_main_thread());
    };
    THR_THREAD_ID ids[4];
    for (auto& id : ids) {
        id = thr_thread_create(body, &arg);
        ASSERT_NE(id, 0u);
    }
    for (auto id : ids) EXPECT_TRUE(thr_thread_wait(id));
    EXPECT_FALSE(thr_thread_wait(ids[0]));  // already waited for
    EXPECT_EQ(counter.load(), 4);
    EXPECT_EQ(shared, 4000);
    thr_mutex_destroy(m);
    EXPECT_TRUE(thr_is_main_thread());
    // A missing body is refused with id 0, the value the loop above treats as a failed start.
    EXPECT_EQ(thr_thread_create(nullptr, nullptr), 0u);
    thr_msleep(1);
}

TEST(Thr, PreloadRecordsTheName) {
    thr_drl_load("libexample.so");
    auto names = thr_drl_loaded_names();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "libexample.so");
}

TEST(Glob, TerminationRecordAndHostSwitch) {
    main_reset_terminate_called();
    EXPECT_FALSE(main_terminate_called(false));
    EXPECT_FALSE(main_terminate_called(false));  // asking does not record
    EXPECT_FALSE(main_terminate_called(true));   // first request
    EXPECT_TRUE(main_terminate_called(true));    // second request
    EXPECT_TRUE(main_terminate_called(false));
    main_reset_terminate_called();

    main_set_eh_enabled(true);
    EXPECT_TRUE(main_eh_enabled());
    main_set_eh_enabled(false);
    EXPECT_FALSE(main_eh_enabled());
    EXPECT_EQ(main_seh_callback.load(), nullptr);
    EXPECT_EQ(main_terminator_callback.load(), nullptr);
}

// GoogleTest runs suites named DeathTest before the others, so no test here has set the switch
// yet. Each child process then makes the first ask itself and reports the answer as its exit code.
TEST(GlobDeathTest, EnvironmentEnablesHandlersAtFirstAsk) {
    setenv("TORVANE_ENABLE_FATAL_HANDLERS", "1", 1);
    EXPECT_EXIT(_exit(main_eh_enabled() ? 0 : 1), ::testing::ExitedWithCode(0), "");
    setenv("TORVANE_ENABLE_FATAL_HANDLERS", "0", 1);
    EXPECT_EXIT(_exit(main_eh_enabled() ? 0 : 1), ::testing::ExitedWithCode(1), "");
    unsetenv("TORVANE_ENABLE_FATAL_HANDLERS");
}

}  // namespace
