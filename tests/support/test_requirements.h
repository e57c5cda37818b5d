// Skips for tests whose outside needs are missing: programs on PATH (the
// tools the flow runs, and those scripts/equiv-check runs). The design corpus
// and the checker come with the checkout; a machine without the tools still
// passes its tests, and the skip says what is missing.
#pragma once

#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "ipc/ipc.h"

namespace torvane_test {

// The programs of the list that are not on PATH, each after a blank; "" when
// all are there.
inline std::string missing_programs(std::initializer_list<const char*> programs) {
    std::string missing;
    for (const char* program : programs)
        if (ipc_find_program(program).empty()) missing += std::string(" ") + program;
    return missing;
}

}  // namespace torvane_test

// TORVANE_REQUIRE_TOOLS("yosys", "iverilog"); skips the test (returns from
// the function it is in) unless every program is on PATH.
#define TORVANE_REQUIRE_TOOLS(...)                                                                              \
    switch (0)                                                                                                  \
    case 0:                                                                                                     \
    default:                                                                                                    \
        if (const std::string torvane_missing_ = ::torvane_test::missing_programs({__VA_ARGS__});              \
            torvane_missing_.empty()) {                                                                         \
        } else                                                                                                  \
            GTEST_SKIP() << "not installed:" << torvane_missing_ << " (scripts/setup installs the packages)"

// TORVANE_REQUIRE_EQUIV_CHECK(); skips the test unless the programs
// scripts/equiv-check runs are installed.
#define TORVANE_REQUIRE_EQUIV_CHECK() TORVANE_REQUIRE_TOOLS("python3", "yosys", "iverilog", "vvp")
