/*
 * Checks the support layer under the netlist helpers: configuration switches, text formatting,
 * debug output and the assertion hook. The switches, debug levels and line capture are
 * process-wide state, so the tests that change them put them back before they end. The formatting
 * tests feed deliberately mismatched arguments and expect readable text in place of an exception.
 */
#include <gtest/gtest.h>

#include "cfg/cfg.h"
#include "synth_nlutil_helper_sys.h"

TEST(NlutilHelperSys, SwitchesAreReadOnceAtLoad) {
    // Nothing set when the library loaded: both off.
    EXPECT_FALSE(nlutil_skip_wys_kestrin_lgcell_checks());
    EXPECT_FALSE(nlutil_show_wys_kestrin_lgcell_legality_debug());
    // Changing the configuration has no effect by itself, because the getters return values stored
    // by the last nlutil_read_load_switches call.
    cfg_set_on("cdb_sgate_skip_wys_kestrin_lgcell_checks");
    EXPECT_FALSE(nlutil_skip_wys_kestrin_lgcell_checks()) << "fixed after load";
    nlutil_read_load_switches();
    EXPECT_TRUE(nlutil_skip_wys_kestrin_lgcell_checks());
    EXPECT_FALSE(nlutil_show_wys_kestrin_lgcell_legality_debug());
    cfg_reset();
    // Rereading after the reset is what turns the stored switch off again for later tests.
    nlutil_read_load_switches();
}

TEST(NlutilHelperSys, FormattingNeverThrows) {
    std::string out;
    // Two placeholders but one argument: the call returns false and leaves fixed text in the
    // output.
    EXPECT_FALSE(nlutil_try_format(out, "{} {}", fmt::make_format_args("a")));
    EXPECT_EQ(out, "(unprintable)");
    nlutil_append_format_mismatch(out, "{} {}", 1, fmt::make_format_args("a"));
    EXPECT_EQ(out, "ERROR: args not compatible with format string\nformat: {} {}\narg[0]: a\n");

    nlutil_sprintf(out, "%s/%s/%s", "a", "b", "c");
    EXPECT_EQ(out, "a/b/c");
    // "%d" meets the string "b", so the result is a report that lists all three arguments in
    // order.
    nlutil_sprintf(out, "%s %d %s", "a", "b", "c");
    EXPECT_EQ(out, "ERROR: args not compatible with format string\nformat: %s %d %s\narg[0]: a\narg[1]: b\narg[2]: c\n");
    EXPECT_EQ(nlutil_safe_sprintf("%s has %d", "bus", 4), "bus has 4");
}

TEST(NlutilHelperSys, DebugGateAndStreams) {
    MSG_D::set_level("NLUTIL", 2);
    // The level alone would allow output here. The gate must still refuse, and the unchanged
    // instance count shows that it does so without building a MSG_D object.
    msg_set_initialized(false);
    long long before = MSG_D::instances_created();
    EXPECT_FALSE(nlutil_debug_msg_enabled(2));
    EXPECT_EQ(MSG_D::instances_created(), before);
    msg_set_initialized(true);
    EXPECT_TRUE(nlutil_debug_msg_enabled(2));
    EXPECT_FALSE(nlutil_debug_msg_enabled(3));

    std::vector<std::string> lines;
    msg_debug_capture(&lines);
    std::ostringstream os;
    os << "NLUTIL_SWEEP::get_col_as_vector: { " << "no such column" << "}";
    EXPECT_TRUE(nlutil_debug_print_stream(os));
    // An empty stream still counts as printed and adds an empty line to the capture.
    std::stringstream empty;
    EXPECT_TRUE(nlutil_debug_print_stream(empty));
    EXPECT_TRUE(nlutil_debug_msg(2, "%s", "plain"));
    // Level 3 is above the configured 2, so "detail" is dropped and three lines remain.
    EXPECT_FALSE(nlutil_debug_msg(3, "%s", "detail"));
    msg_debug_capture(nullptr);
    MSG_D::reset_levels();
    EXPECT_EQ(lines, (std::vector<std::string>{"NLUTIL_SWEEP::get_col_as_vector: { no such column}", "", "plain"}));
}

TEST(NlutilHelperSys, AssertionHookReportsUnderTheTag) {
    try {
        nlutil_assertion_failed("this->is_initialized()", "get", "/usr/include/boost/optional/optional.hpp", 1212);
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.condition, "this->is_initialized()");
        EXPECT_EQ(e.tag, "NLUTIL");
        EXPECT_EQ(e.file, "/usr/include/boost/optional/optional.hpp");
        EXPECT_EQ(e.line, 1212);
        // Leaving from the handler is the passing path; the FAIL below is reached when the hook
        // returns normally.
        return;
    }
    FAIL() << "the hook returned";
}
