#include <gtest/gtest.h>

#include "msg/msg.h"

// Internal errors throw in unit tests so a test can check them.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    MSG_INTERNAL_ERROR::set_throw_for_tests(true);
    return RUN_ALL_TESTS();
}
