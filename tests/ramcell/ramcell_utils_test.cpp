/*
 * Checks the RAMCELL helpers for formatting, debug messages and failed assertions. Formatting
 * errors must come back as text or a false result, debug output depends on the tag's level and the
 * initialized flag, and a failed assertion must throw.
 */
#include <gtest/gtest.h>

#include "ramcell_utils.h"

TEST(RAMCELLUtils, FormattingNeverThrows) {
    EXPECT_EQ(ramcell_safe_sprintf("port b data width is : %d", 36), "port b data width is : 36");
    EXPECT_EQ(ramcell_safe_format("{}.{}", "u", 1), "u.1");
    std::string out;
    EXPECT_FALSE(ramcell_try_sprintf(out, "%s", fmt::make_printf_args(36)));
    EXPECT_EQ(out, "(unprintable)");
    EXPECT_EQ(ramcell_safe_sprintf("%d %d", 36),
              "ERROR: args not compatible with format string\nformat: %d %d\narg[0]: 36\n");
}

TEST(RAMCELLUtils, DebugUnderItsOwnTag) {
    MSG_D::set_level("RAMCELL", 2);
    msg_set_initialized(false);
    long long before = MSG_D::instances_created();
    // With the flag off, even level 2, which was just enabled, answers false, and the unchanged
    // count shows that asking created no MSG_D.
    EXPECT_FALSE(ramcell_debug_msg_enabled(2));
    EXPECT_EQ(MSG_D::instances_created(), before);
    msg_set_initialized(true);
    EXPECT_TRUE(ramcell_debug_msg_enabled(2));
    EXPECT_FALSE(ramcell_debug_msg_enabled(3));
    std::vector<std::string> lines;
    msg_debug_capture(&lines);
    EXPECT_TRUE(ramcell_debug_msg(2, "%s", "shown"));
    MSG_D::set_level("RAMCELL", 0);
    MSG_D::set_level("VESK", 2);
    EXPECT_FALSE(ramcell_debug_msg(2, "%s", "not shown"));
    // Capture writes into the local vector, so it is switched off before that goes out of scope.
    msg_debug_capture(nullptr);
    MSG_D::reset_levels();
    EXPECT_EQ(lines, std::vector<std::string>{"shown"});
}

TEST(RAMCELLUtils, AssertionHookReportsUnderTheTag) {
    try {
        ramcell_assertion_failed("px != 0", "operator->", "/usr/include/boost/smart_ptr/shared_ptr.hpp", 786);
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.condition, "px != 0");
        EXPECT_EQ(e.tag, "RAMCELL");
        EXPECT_EQ(e.line, 786);
        return;
    }
    // Reached only when the hook returns normally.
    FAIL() << "the hook returned";
}
