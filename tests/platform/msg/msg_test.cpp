/*
 * Builds messages by hand and compares the outcome with expected values: filled texts, the records
 * a report collects, internal errors and the printed line. Where a message is posted, it is first
 * filled or suppressed and pointed at a report local to the test, and the checks then read that
 * report's records. The formatting test posts nothing and fills a record directly. Internal errors
 * are tried both as an exception and as the end of a forked child.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "msg/msg.h"
#include "thr/thr_named_pipe.h"

// The number in a placeholder is the one-based position of its argument, so "%2!s! then %1!s!"
// with a and b gives "b then a". A position past the end of the list leaves the placeholder in the
// text.
TEST(Msg, PlaceholdersFillInAnyOrderAndRepeat) {
    struct Case { const char* text; std::vector<MSG_ARG> args; const char* want; };
    std::vector<Case> cases = {
        {"A %1!s! B", {std::string("x")}, "A x B"},
        {"%2!s! then %1!s!", {std::string("a"), std::string("b")}, "b then a"},
        {"%1!s! and %1!s!", {std::string("q")}, "q and q"},
        {"n=%1!d!", {42LL}, "n=42"},
        {"missing %2!s!", {std::string("a")}, "missing %2!s!"},
        {"100%", {}, "100%"},
    };
    for (const auto& c : cases) EXPECT_EQ(msg_fill_placeholders(c.text, c.args), c.want) << c.text;
}

TEST(Msg, PostedMessageKeepsIdTextAndDetails) {
    MSG_REPORT report;
    auto* m = new MSG_E;
    m->set_id(17);
    m->fill("Top \"%1!s!\" is undefined/EVESK_TOP", "top");
    auto* d = new MSG_I;
    d->fill("detail %1!d!/IVESK_DETAIL", 3);
    m->add_msg(d);
    // A suppressed message adds no detail, so the record ends up with one detail, not two.
    m->add_msg(new MSG_W_NULL);
    m->set_report(&report);
    m->post();
    // The message is gone before the records are read, so a record has to hold its data
    // independently of it.
    delete m;
    auto recs = report.records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].name, "EVESK_TOP");
    EXPECT_EQ(recs[0].text, "Top \"top\" is undefined");
    ASSERT_EQ(recs[0].details.size(), 1u);
    EXPECT_EQ(recs[0].details[0].text, "detail 3");
    EXPECT_EQ(report.get_msg_count(MSG_POST_TYPE_ERROR), 1);
}

TEST(Msg, NullMessagePostsNothing) {
    MSG_REPORT report;
    MSG_W_NULL w;
    w.set_report(&report);
    w.post();
    EXPECT_TRUE(report.records().empty());
}

TEST(Msg, PostingHelperAttachesThePlaceAndSkipsNullMessages) {
    MSG_REPORT report;
    // Called from within a case's lambda, so the message is made after the report was cleared for
    // that case.
    auto make = [&](MSG_POST* m) {
        m->fill("text/WTEST_POSTED");
        m->set_report(&report);
        return m;
    };
    MSG_TEXT_LOCATION_SCHEMA place("rtl/a.v", 7);
    const struct {
        const char* what;
        std::function<bool()> post;
        bool posted;
        const char* file;
        int line;
    } cases[] = {
        {"no place", [&] { return msg_post(make(new MSG_W)); }, true, "", 0},
        {"a location", [&] { return msg_post(make(new MSG_E), &place); }, true, "rtl/a.v", 7},
        {"file and line", [&] { return msg_post_at(make(new MSG_I), "rtl/b.v", 0); }, true, "rtl/b.v", 0},
        {"suppressed", [&] { return msg_post_at(make(new MSG_W_NULL), "rtl/c.v", 3); }, false, "", 0},
        {"null", [] { return msg_post(nullptr, nullptr); }, false, "", 0},
    };
    for (const auto& c : cases) {
        // Without this, the second posted case would find two records instead of one.
        report.clear();
        EXPECT_EQ(c.post(), c.posted) << c.what;
        auto recs = report.records();
        ASSERT_EQ(recs.size(), c.posted ? 1u : 0u) << c.what;
        if (!c.posted) continue;
        EXPECT_EQ(recs[0].location_file, c.file) << c.what;
        EXPECT_EQ(recs[0].location_line, c.line) << c.what;
    }
}

TEST(Msg, InternalErrorThrowsInTests) {
    try {
        MSG_INTERNAL_ERROR::report("iter >= 0", "VESK", "synth/vesk/x", 12);
        FAIL();
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.condition, "iter >= 0");
        EXPECT_EQ(e.line, 12);
    }
}

// Outside tests an internal error ends the process at once with status 2,
// its line on standard error; the named pipes the process made go with it.
TEST(MsgDeathTest, InternalErrorEndsTheProcessAndRemovesItsPipes) {
    // Forked, not run again: the child makes the pipe named here.
    GTEST_FLAG_SET(death_test_style, "fast");
    // Named before the fork, so the child creates the pipe and the parent later looks for it under
    // the same path.
    const std::string name = thr_unique_pipe_name("dl_pipe_msg_test_XXXXXX");
    // Throwing is switched off in the child alone. If the pipe can't be created the child exits
    // with 0, which fails the check for status 2, so the test can't pass without a pipe.
    EXPECT_EXIT(
        {
            MSG_INTERNAL_ERROR::set_throw_for_tests(false);
            THR_NAMED_PIPE pipe(name);
            if (pipe.create()) MSG_INTERNAL_ERROR::report("iter >= 0", "VESK", "synth/vesk/x", 12);
            std::_Exit(0);
        },
        testing::ExitedWithCode(2), "Internal Error: iter >= 0 \\(VESK\\) at synth/vesk/x:12");
    struct stat st {};
    EXPECT_NE(::stat(name.c_str(), &st), 0) << name << " was left behind";
}

// The printed line: a number only when the message has one, and its place
// once, also when the text already names it as "<file>(<line>)".
TEST(Msg, PrintedLineShowsNumberAndPlaceOnce) {
    struct Case {
        const char* label;
        int id;
        const char* text;
        const char* file;
        int line;
        const char* want;
    };
    const Case cases[] = {
        {"numbered", 16186, "Can't elaborate", "", 0, "Error (16186): Can't elaborate\n"},
        {"no number", 0, "object \"x\" is not declared", "", 0, "Error: object \"x\" is not declared\n"},
        {"place added", 0, "object \"x\" is not declared", "a.v", 3, "Error: object \"x\" is not declared File: a.v Line: 3\n"},
        {"place in the text", 0, "syntax error at a.v(3): oops", "a.v", 3, "Error: syntax error at a.v(3): oops\n"},
        {"other line in the text", 0, "see a.v(2)", "a.v", 3, "Error: see a.v(2) File: a.v Line: 3\n"},
        {"whole file in the text", 0, "cannot read a.v", "a.v", 0, "Error: cannot read a.v\n"},
    };
    for (const Case& c : cases) {
        MSG_RECORD record;
        record.type = MSG_POST_TYPE_ERROR;
        record.id = c.id;
        record.text = c.text;
        record.location_file = c.file;
        record.location_line = c.line;
        EXPECT_EQ(MSG_REPORT::format(record), c.want) << c.label;
    }
}
