// Skips for tests whose outside needs are missing: programs on PATH, and the
// ../shared folder beside the checkout with the design corpus and the
// equivalence checker. A checkout alone, or a machine without the tools,
// still passes its tests; the skip says what is missing.
#pragma once

#include <unistd.h>

#include <filesystem>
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

// What of ../shared is missing, or "" when the corpus and the checker are there.
inline std::string missing_shared() {
    if (!std::filesystem::is_directory(TORVANE_CORPUS)) return "no design corpus at " TORVANE_CORPUS;
    if (access(TORVANE_EQUIV_CHECK, X_OK) != 0) return "no equivalence checker at " TORVANE_EQUIV_CHECK;
    return {};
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

// TORVANE_REQUIRE_SHARED(); skips the test unless ../shared holds the design
// corpus and the equivalence checker.
#define TORVANE_REQUIRE_SHARED()                                                                                \
    switch (0)                                                                                                  \
    case 0:                                                                                                     \
    default:                                                                                                    \
        if (const std::string torvane_missing_ = ::torvane_test::missing_shared(); torvane_missing_.empty()) { \
        } else                                                                                                  \
            GTEST_SKIP() << torvane_missing_ << " (../shared is not beside this checkout)"
