#include <gtest/gtest.h>

#include "cfg/cfg.h"
#include "msg/msg.h"

namespace {

// Every test starts from the configuration the process started with: what
// one test set (and the switches it cached) never reaches the next, also
// when several tests run in one process.
class CFG_RESET_AFTER_EACH_TEST : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { cfg_reset(); }
};

}  // namespace

// Internal errors throw in unit tests so a test can check them.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new CFG_RESET_AFTER_EACH_TEST);
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    MSG_INTERNAL_ERROR::set_throw_for_tests(true);
    return RUN_ALL_TESTS();
}
