/*
 * Exercises the converter's small helpers: formatting that describes bad arguments in its result,
 * debug messages gated by a level, an assertion hook that leaves by an exception, posting of
 * messages with a source place, and a name set with an insert and a two-step probe and place.
 * Debug levels, the capture target and the default report are shared beyond one test, so the tests
 * that change them put them back or clear them before they end.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hdb/hdb.h"
#include "m2g_name_set.h"
#include "m2g_utils.h"
#include "sgate/sgate.h"

TEST(M2GUtils, FormattingNeverThrows) {
    EXPECT_EQ(m2g_safe_sprintf("port b data width is : %d", 36), "port b data width is : 36");
    EXPECT_EQ(m2g_safe_format("{}.{}", "u", 1), "u.1");
    std::string out;
    // The argument is packed as an int where %s wants a string, so the try form returns false and
    // leaves a fixed placeholder in out.
    EXPECT_FALSE(m2g_try_sprintf(out, "%s", fmt::make_printf_args(36)));
    EXPECT_EQ(out, "(unprintable)");
    // Two conversions meet one argument: the result then carries the format and the arguments
    // received, here just arg[0].
    EXPECT_EQ(m2g_safe_sprintf("%d %d", 36),
              "ERROR: args not compatible with format string\nformat: %d %d\narg[0]: 36\n");
}

TEST(M2GUtils, DebugUnderItsOwnTag) {
    MSG_D::set_level("M2G", 2);
    // The level already allows 2 here, so the false result below comes from this flag alone; the
    // instance count shows that asking builds no message object.
    msg_set_initialized(false);
    long long before = MSG_D::instances_created();
    EXPECT_FALSE(m2g_debug_msg_enabled(2));
    EXPECT_EQ(MSG_D::instances_created(), before);
    msg_set_initialized(true);
    EXPECT_TRUE(m2g_debug_msg_enabled(2));
    EXPECT_FALSE(m2g_debug_msg_enabled(3));
    std::vector<std::string> lines;
    msg_debug_capture(&lines);
    EXPECT_TRUE(m2g_debug_msg(2, "%s", "shown"));
    MSG_D::set_level("M2G", 0);
    // With M2G at 0 and VESK at 2, a helper that read another tag's level would let the second
    // message into lines.
    MSG_D::set_level("VESK", 2);
    EXPECT_FALSE(m2g_debug_msg(2, "%s", "not shown"));
    // Detaches the capture while lines, a local, is still alive.
    msg_debug_capture(nullptr);
    MSG_D::reset_levels();
    EXPECT_EQ(lines, std::vector<std::string>{"shown"});
}

TEST(M2GUtils, AssertionHookReportsUnderTheTag) {
    try {
        m2g_assertion_failed("px != 0", "operator->", "/usr/include/boost/smart_ptr/shared_ptr.hpp", 786);
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.condition, "px != 0");
        EXPECT_EQ(e.tag, "M2G");
        EXPECT_EQ(e.line, 786);
        return;
    }
    // The handler returns from the test, so this is reached only when the hook comes back without
    // throwing.
    FAIL() << "the hook returned";
}

TEST(M2GUtils, PostingPutsTheMessageAtItsPlace) {
    std::unique_ptr<HDB_NAMESPACE> ns(HDB_NAMESPACE::create());
    HDB_INSTANCE_NAME* placed = ns->create_instance_name(nullptr, "top");
    placed->set_location("top.v", 12);
    HDB_INSTANCE_NAME* unplaced = ns->create_instance_name(placed, "u1");
    CDB_SGATE_BUFFER node(nullptr);
    node.set_instance_name(placed);

    auto error = [] {
        auto* msg = new MSG_E;
        msg->fill("placed/EM2G_TEST");
        return msg;
    };
    struct Case {
        const char* what;
        // Deferred so that each message is made and posted after the loop has cleared the report.
        std::function<bool()> post;
        bool posted;
        std::string file;
        int line;
    };
    const Case cases[] = {
        {"no place", [&] { return m2g_post(error()); }, true, "", 0},
        {"file and line", [&] { return m2g_post_at(error(), "a.v", 7); }, true, "a.v", 7},
        {"empty file: no place", [&] { return m2g_post_at(error(), "", 7); }, true, "", 0},
        {"instance with a location", [&] { return m2g_post_at_iname(error(), placed); }, true, "top.v", 12},
        {"instance without one", [&] { return m2g_post_at_iname(error(), unplaced); }, true, "", 0},
        {"node", [&] { return m2g_post_at_node(error(), &node); }, true, "top.v", 12},
        {"no node", [&] { return m2g_post_at_node(error(), nullptr); }, true, "", 0},
        {"null message", [&] { return m2g_post_at(new MSG_W_NULL, "a.v", 7); }, false, "", 0},
        {"no message", [&] { return m2g_post(nullptr); }, false, "", 0},
    };
    MSG_REPORT* report = msg_get_default_report();
    for (const Case& c : cases) {
        report->clear();
        EXPECT_EQ(c.post(), c.posted) << c.what;
        std::vector<MSG_RECORD> records = report->records();
        ASSERT_EQ(records.size(), c.posted ? 1u : 0u) << c.what;
        // A case that posts nothing leaves records empty, so records[0] must not be read.
        if (!c.posted) continue;
        EXPECT_EQ(records[0].location_file, c.file) << c.what;
        EXPECT_EQ(records[0].location_line, c.line) << c.what;
    }
    report->clear();
}

// The name set compares by content, not by address, tells prefixes apart,
// and still finds every name after growing well past its first size.
TEST(M2GUtils, NameSetByContentThroughGrowth) {
    M2G_NAME_SET set;
    EXPECT_FALSE(set.contains("g1"));
    // g1_again holds the same text at another address, so its refused insert shows that content is
    // compared.
    const std::string g1 = "g1", g12 = "g12", g = "g", empty, g1_again = "g1";
    EXPECT_TRUE(set.insert(g1.c_str()));
    EXPECT_FALSE(set.insert(g1_again.c_str()));
    for (const char* absent : {"g12", "g", "", "g1 ", "G1"}) EXPECT_FALSE(set.contains(absent)) << absent;
    EXPECT_TRUE(set.insert(g12.c_str()));
    EXPECT_TRUE(set.insert(g.c_str()));
    EXPECT_TRUE(set.insert(empty.c_str()));
    EXPECT_TRUE(set.contains(""));
    std::vector<std::string> many;
    for (int i = 0; i < 5000; ++i) many.push_back("n" + std::to_string(i));
    for (const std::string& n : many) ASSERT_TRUE(set.insert(n.c_str())) << n;
    // The 4 are g1, g12, g and the empty string; the refused second g1 adds nothing, giving 5004.
    EXPECT_EQ(set.size(), many.size() + 4);
    for (const std::string& n : many) EXPECT_TRUE(set.contains(n)) << n;
    for (const char* present : {"g1", "g12", "g"}) EXPECT_TRUE(set.contains(present)) << present;
    EXPECT_FALSE(set.contains("n5000"));
    // One probe, then the text placed where it goes; a name there already
    // is found by its probe, which cannot be placed.
    std::vector<std::string> placed;
    // Filled completely before any c_str() is handed over, since a later push_back could
    // reallocate and move the text.
    for (int i = 0; i < 200000; ++i) placed.push_back("p" + std::to_string(i));
    for (const std::string& n : placed) {
        M2G_NAME_SET::PROBE p = set.probe(n);
        ASSERT_FALSE(p.found) << n;
        set.place(p, n.c_str());
    }
    EXPECT_EQ(set.size(), many.size() + 4 + placed.size());
    for (const std::string& n : placed) EXPECT_TRUE(set.contains(n)) << n;
    for (const std::string& n : many) EXPECT_TRUE(set.contains(n)) << n;
    M2G_NAME_SET::PROBE again = set.probe("p7");
    EXPECT_TRUE(again.found);
    EXPECT_THROW(set.place(again, placed[7].c_str()), std::logic_error);
    // The last name placed is p199999, so p200000 is the first one absent.
    EXPECT_FALSE(set.probe("p200000").found);
}
