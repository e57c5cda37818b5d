// Failed assertions of header-only libraries must reach the internal-error
// report through the library's hook.
#define BOOST_ENABLE_ASSERT_HANDLER 1
#include <boost/assert.hpp>

#include <gtest/gtest.h>

#include "stage/vesk_utils.h"

namespace {

// Common start of the mismatch text. The raw format string, a newline and the argument lines
// follow it, so the tests below build their whole expected text from this constant.
const char* const k_header = "ERROR: args not compatible with format string\nformat: ";

}  // namespace

// Both functions answer success by their return value and put the text in out, replacing what it
// held. On failure out is replaced too, by a fixed marker, so a caller can print it without
// looking at the result.
TEST(VeskUtils, TryFormatAndTrySprintf) {
    std::string out = "old";
    EXPECT_TRUE(vesk_try_format(out, "{}-{}", fmt::make_format_args(1, "b")));
    EXPECT_EQ(out, "1-b");
    EXPECT_TRUE(vesk_try_sprintf(out, "%s=%d", fmt::make_printf_args("n", 3)));
    EXPECT_EQ(out, "n=3");

    // Too few arguments, or an argument of the wrong kind: never a throw.
    struct Case {
        bool brace;
        const char* format;
    };
    // The one argument is the integer 7 in all four rows. Two formats ask for more arguments than
    // that, and two ask for a string: even a lone %s must refuse an integer here.
    for (const Case& c : {Case{true, "{} {} {}"}, Case{true, "{:s}"}, Case{false, "%s %s"}, Case{false, "%s"}}) {
        // Reset on each turn, so that the marker left by the row before cannot satisfy the
        // comparison below.
        out = "old";
        // Starting from true makes a throw, which would skip the assignment, fail the check of ok
        // as well.
        bool ok = true;
        EXPECT_NO_THROW(ok = c.brace ? vesk_try_format(out, c.format, fmt::make_format_args(7))
                                     : vesk_try_sprintf(out, c.format, fmt::make_printf_args(7)));
        EXPECT_FALSE(ok) << c.format;
        EXPECT_EQ(out, "(unprintable)") << c.format;
    }
}

TEST(VeskUtils, MismatchTextListsEachArgumentAlone) {
    std::string out = "old";
    // The count is passed beside the packed arguments and sets the number of arg lines: three
    // places but a count of 2 give arg[0] and arg[1].
    vesk_format_mismatch_text(out, "{} and {} and {}", 2, fmt::make_format_args(7, "x"));
    EXPECT_EQ(out, std::string(k_header) + "{} and {} and {}\narg[0]: 7\narg[1]: x\n");

    // Percent signs and braces of the format are shown, not interpreted.
    vesk_format_mismatch_text(out, "%d items {0:x}", 1, fmt::make_format_args("many"));
    EXPECT_EQ(out, std::string(k_header) + "%d items {0:x}\narg[0]: many\n");

    // No arguments: the header alone.
    vesk_format_mismatch_text(out, "{}", 0, fmt::make_format_args());
    EXPECT_EQ(out, std::string(k_header) + "{}\n");

    // An argument that cannot be shown alone (a null C string), and a count
    // beyond the packed arguments.
    const char* null_text = nullptr;
    // The count of 3 exceeds the two packed values. Index 0 is the null string, index 1 prints as
    // 5 and index 2 has nothing behind it, so an argument that fails does not stop the ones after
    // it.
    EXPECT_NO_THROW(vesk_format_mismatch_text(out, "{}{}", 3, fmt::make_format_args(null_text, 5)));
    EXPECT_EQ(out, std::string(k_header) + "{}{}\narg[0]: (unprintable)\narg[1]: 5\narg[2]: (unprintable)\n");
}

TEST(VeskUtils, SafeWrappersFallBackToTheDiagnostic) {
    EXPECT_EQ(vesk_safe_format_ss("%s.%s", "top", "u1"), "top.u1");
    EXPECT_EQ(vesk_safe_format_d("%d partitions", 4), "4 partitions");
    std::string out;
    vesk_safe_format_d(out, "%d%%", 50);
    EXPECT_EQ(out, "50%");
    EXPECT_EQ(vesk_safe_format("{}: {}", "a", 2), "a: 2");

    // With too few arguments the wrappers return the diagnostic as their ordinary result, so the
    // caller still gets the format and the values instead of an exception.
    EXPECT_EQ(vesk_safe_format_d("%s and %s", 4), std::string(k_header) + "%s and %s\narg[0]: 4\n");
    EXPECT_EQ(vesk_safe_format_ss("%s %s %s", "a", "b"), std::string(k_header) + "%s %s %s\narg[0]: a\narg[1]: b\n");
    EXPECT_EQ(vesk_safe_format("{} {} {}", 1.5), std::string(k_header) + "{} {} {}\narg[0]: 1.5\n");
}

TEST(VeskUtils, DebugGateIsClosedBeforeTheMessageLibraryIsInitialised) {
    // The level is opened first, so the refusal below can come from nothing but the uninitialised
    // library.
    MSG_D::set_level("VESK", 4);
    msg_set_initialized(false);
    long long before = MSG_D::instances_created();
    EXPECT_FALSE(vesk_debug_msg_enabled(2));
    // An unchanged count shows that the gate answered before making a message object. The count
    // must grow once the library is initialised, which proves that the counter does notice the
    // gate.
    EXPECT_EQ(MSG_D::instances_created(), before);

    msg_set_initialized(true);
    EXPECT_TRUE(vesk_debug_msg_enabled(2));
    EXPECT_TRUE(vesk_debug_msg_enabled(4));
    EXPECT_FALSE(vesk_debug_msg_enabled(5));
    EXPECT_GT(MSG_D::instances_created(), before);
    // Levels outlive the test, so they are cleared for the ones that follow.
    MSG_D::reset_levels();
}

TEST(VeskUtils, DebugGateFollowsTheTagLevel) {
    msg_set_initialized(true);
    MSG_D::reset_levels();
    EXPECT_FALSE(vesk_debug_msg_enabled(2));  // debug output off altogether
    MSG_D::set_level("NLUTIL", 3);
    EXPECT_FALSE(vesk_debug_msg_enabled(2));  // on, but not for this tag
    MSG_D::set_level("VESK", 2);
    EXPECT_TRUE(vesk_debug_msg_enabled(2));
    EXPECT_FALSE(vesk_debug_msg_enabled(3));
    MSG_D::reset_levels();
}

TEST(VeskUtils, DebugMessagesGoOutUnderTheTag) {
    std::vector<std::string> lines;
    msg_debug_capture(&lines);
    MSG_D::set_level("VESK", 2);
    // Text that is already formatted goes through "%s", so a percent sign in it would not be read
    // as a second format.
    EXPECT_TRUE(vesk_debug_msg(2, "%s", vesk_safe_format_d("partition %d", 3).c_str()));
    EXPECT_FALSE(vesk_debug_msg(3, "detail %d", 1));
    MSG_D::set_level("VESK", 0);
    EXPECT_FALSE(vesk_debug_msg(2, "off"));
    // The capture was given the address of a local vector, so it is detached before that vector
    // goes away.
    msg_debug_capture(nullptr);
    MSG_D::reset_levels();
    EXPECT_EQ(lines, std::vector<std::string>{"partition 3"});
}

TEST(VeskUtils, FailedAssertionsAndChecksAreInternalErrors) {
    try {
        // The hook has to leave by throwing. If it returned, FAIL would record the error and leave
        // the test, and the second half would not run.
        BOOST_ASSERT(1 + 1 == 3);
        FAIL() << "the hook returned";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.condition, "1 + 1 == 3");
        EXPECT_EQ(e.tag, "VESK");
        // The assertion macro passes on the compiler's spelling of the path, which depends on the
        // build, so a part of it is compared. The library's own check below reports a shortened
        // name that can be compared whole.
        EXPECT_NE(e.file.find("vesk_utils_test.cpp"), std::string::npos);
        EXPECT_GT(e.line, 0);
    }
    try {
        int iter = -1;
        VESK_ASSERT(iter >= 0);
        FAIL() << "the check passed";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.condition, "iter >= 0");
        EXPECT_EQ(e.tag, "VESK");
        EXPECT_EQ(e.file, "tests/vesk/stage/vesk_utils_test");
    }
    EXPECT_FALSE(synth_utils::source_root().empty());
    // Three spellings lead to a name relative to the source tree without its extension: the root
    // is cut off, a relative path is kept, and leading "../" steps are dropped.
    EXPECT_EQ(vesk_source_name((std::string(synth_utils::source_root()) + "synth/h/vesk_parallel_helper_export.h").c_str()),
              "synth/h/vesk_parallel_helper_export");
    EXPECT_EQ(vesk_source_name("h/lomb_path_sys.h"), "h/lomb_path_sys");
    EXPECT_EQ(vesk_source_name("../../synth/vesk/stage/vesk_utils.cpp"), "synth/vesk/stage/vesk_utils");
}
