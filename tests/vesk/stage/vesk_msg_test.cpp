/*
 * Checks the message catalogue in two ways: as a table of rows, and through the constructors
 * generated from the same table. The table tests cover counts, unique IDs, registered severities
 * and raised levels. The others build messages and compare the filled texts, then post them to see
 * what reaches a report, with suppressed messages and detail lines included. Constructors return
 * messages that the receiver has to delete. Suppressions go into the process-wide default index,
 * so a test that adds some clears them before it ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "msg_catalogue_check.h"
#include "nlutil_msg.h"
#include "ramcell_msg.h"
#include "stage/vesk_msg.h"

namespace {

using namespace msg_catalogue_check;

// The search stops at the first row with this ID. That is enough because
// CatalogueCountsAndRegistration checks that no ID occurs twice.
const MSG_CATALOGUE_ENTRY& row_of(MSG_ID id) {
    size_t n = 0;
    const MSG_CATALOGUE_ENTRY* rows = vesk_msg_catalogue(&n);
    auto* it = std::find_if(rows, rows + n, [&](const MSG_CATALOGUE_ENTRY& e) { return e.id == id; });
    EXPECT_NE(it, rows + n) << id;
    return *it;
}

// Posts into a report of the test's own and returns what it kept.
std::vector<MSG_RECORD> post(MSG_POST* msg) {
    // The local report keeps the message out of the default report. The message is deleted here,
    // so a caller must not use it afterwards, and the records are returned by value because the
    // report ends with this function. A null message gives an empty vector.
    MSG_REPORT report;
    msg->set_report(&report);
    msg->post();
    delete msg;
    return report.records();
}

}  // namespace

TEST(VeskMsg, CatalogueCountsAndRegistration) {
    size_t n = 0;
    const MSG_CATALOGUE_ENTRY* rows = vesk_msg_catalogue(&n);
    // The counts below add up to this number: 138 errors, 36 warnings and 13 infos make 187, so no
    // row has another letter.
    ASSERT_EQ(n, 187u);
    COUNTS c = count_rows(rows, n);
    EXPECT_EQ(c.by_letter['E'], 120 + 18);
    EXPECT_EQ(c.by_letter['W'], 31 + 5);
    EXPECT_EQ(c.by_letter['I'], 13);
    // This leaves 187 - 17 = 170 rows that can be built: 157 by the plain constructors and 13 by
    // those that take an instance.
    EXPECT_EQ(c.without_text, 17);
    EXPECT_EQ(std::count_if(rows, rows + n, [](const MSG_CATALOGUE_ENTRY& e) { return e.takes_instance; }), 13);

    std::set<MSG_ID> ids;
    for (size_t i = 0; i < n; ++i) {
        // insert() reports false in second when the ID was already there, so a duplicate is named
        // at the row that repeats it.
        EXPECT_TRUE(ids.insert(rows[i].id).second) << "duplicate " << rows[i].id;
        EXPECT_EQ(msg_registered_type(rows[i].id), rows[i].type) << rows[i].id;
    }
    // Registered without a text: never built, but registered with their severity.
    for (MSG_ID id : {16193u, 19370u, 18238u, 18784u, 18813u, 19177u}) EXPECT_EQ(row_of(id).stored_text, nullptr);
    EXPECT_EQ(msg_registered_type(18239), MSG_POST_TYPE_WARNING);
    // A row without a text has no message to ask for its type, so the severity is read from the
    // registry.
    EXPECT_EQ(msg_registered_type(19177), MSG_POST_TYPE_INFO);
}

TEST(VeskMsg, LibrariesRegisterDisjointIds) {
    // The registry is process-wide: an ID shared by two libraries would take
    // the severity of whichever registered last, and vanish when either unloads.
    std::set<MSG_ID> all;
    // total counts rows and the set counts distinct IDs. One ID used twice, within a library or
    // across two, would make the set smaller than 187 + 92 + 86 = 365.
    size_t total = 0;
    for (auto get : {vesk_msg_catalogue, nlutil_msg_catalogue, ramcell_msg_catalogue}) {
        size_t n = 0;
        const MSG_CATALOGUE_ENTRY* rows = get(&n);
        for (size_t i = 0; i < n; ++i) all.insert(rows[i].id);
        total += n;
    }
    EXPECT_EQ(total, 187u + 92u + 86u);
    EXPECT_EQ(all.size(), total);
}

TEST(VeskMsg, EveryRowIsConsistentWithItsText) {
    size_t n = 0;
    const MSG_CATALOGUE_ENTRY* rows = vesk_msg_catalogue(&n);
    for (size_t i = 0; i < n; ++i)
        if (rows[i].stored_text) check_row(rows[i], "VESK_");
}

TEST(VeskMsg, EveryPlainConstructorBuildsItsRow) {
    int built = 0;
// Each plain entry of the table expands to two statements: build the message with test arguments
// and compare it with the catalogue row of the same number. Entries that take an instance are not
// counted here, as their constructors need an extra first argument.
#define VESK_MSG_ENTRY(NAME, NUMBER, SEVERITY, LEVEL, TEXT, ...)                \
    check_built(row_of(NUMBER), VESK_MSG::NAME(MSG_CAT_TEST_ARGS(__VA_ARGS__))); \
    ++built;
#include "stage/vesk_msg_table.def"
    // 147 - 13 + 23 = 157. The count also makes the test fail if the table expands to nothing.
    EXPECT_EQ(built, 147 - 13 + 23);  // and this system's own 23
}

TEST(VeskMsg, SixMessagesAreRaisedToSeverityLevelOne) {
    size_t n = 0;
    const MSG_CATALOGUE_ENTRY* rows = vesk_msg_catalogue(&n);
    std::set<std::string> raised;
    for (size_t i = 0; i < n; ++i)
        if (rows[i].severity_level == 1) raised.insert(rows[i].name);
    // Comparing whole sets catches both a row that lost its raised level and one that gained it by
    // mistake.
    EXPECT_EQ(raised, (std::set<std::string>{
                          "EVESK_NO_MATCH_PARTITION_ASSIGNMENT",
                          "WVESK_ACCESS_PERMISSION_FOR_ACF_FILENAME_LOCATION",
                          "WVESK_FOUND_INITIAL_CONDITIONS_IN_PR_PARTITION",
                          "WVESK_PRESERVE_NOT_SUPPORTED_IN_DNI",
                          "WVESK_RESET_IP_NOT_EXISTS_IN_OM_DESIGN",
                          "WVESK_RESET_IP_NOT_EXISTS_IN_V10_DESIGN",
                      }));
    // The level must also pass from the row to a built message, not just stand in the table.
    MSG_E* e = VESK_MSG::EVESK_NO_MATCH_PARTITION_ASSIGNMENT("p");
    EXPECT_EQ(e->get_severity_level(), 1);
    delete e;
}

// Texts as the catalogue gives them, with placeholders filled out of order,
// repeated, as integers, and with blanks and slashes kept.
TEST(VeskMsg, TextsFilledAsWritten) {
    // The messages are built when the list is filled and deleted in the loop below, so a case can
    // be used only once.
    struct Case {
        MSG_POST* msg;
        MSG_ID id;
        const char* name;
        const char* text;
    };
    // For a swapped order see the TOP_LEVEL_ENTITY text: the arguments are "base_top" and
    // "cur_top", but the second is printed first. The width texts print the integers 8 and 4 as
    // decimal numbers.
    std::vector<Case> cases = {
        {VESK_MSG::EVESK_TOP_ENTITY_IS_MISSING("top"), 16368, "EVESK_TOP_ENTITY_IS_MISSING",
         "Top-level design entity \"top\" is undefined"},
        {VESK_MSG::IVESK_LOMB_SET_PARAMETER_ON_MODULE("a.lomb", "WIDTH", "8", "fifo"), 20447,
         "IVESK_LOMB_SET_PARAMETER_ON_MODULE",
         "Parameter \"WIDTH\" is set to \"8\" on module \"fifo\" by Partition Database File (.lomb) \"a.lomb\"."},
        {VESK_MSG::EVESK_PORT_DIRECTION_MISMATCH("clk", "u1", "input", "output"), 20925,
         "EVESK_PORT_DIRECTION_MISMATCH", "Port \"clk\" is of type input but is used as type output on instance \"u1\""},
        {VESK_MSG::EVESK_CRITICAL_ASSIGNMENT_DOES_NOT_MATCH_BASE_DESIGN("base_top", "cur_top"), 23571,
         "EVESK_CRITICAL_ASSIGNMENT_DOES_NOT_MATCH_BASE_DESIGN",
         "The TOP_LEVEL_ENTITY assignment in the current design does not match the base design (assignment in "
         "current design = \"cur_top\", assignment in base design = \"base_top\")."},
        {VESK_MSG::EVESK_UNSUPPORTED_LANGUAGE_FOR_DNI_FLOW("alu", "TDF"), 22595,
         "EVESK_UNSUPPORTED_LANGUAGE_FOR_DNI_FLOW",
         "Corvant Torvane software does not support entity \"alu\" of type \"TDF\". Convert TDF files to Verilog or "
         "VHDL for continued support."},
        {VESK_MSG::EVESK_WIDTH_MISMATCH_WITH_PARENT_GDF("d", "child", "parent", 8, 4), 22319,
         "EVESK_WIDTH_MISMATCH_WITH_PARENT_GDF",
         "The width of the port \"d\" in \"child\" does not match the width in parent entity \"parent\". The width is "
         "8 in parent entity, but the current width is 4."},
        {VESK_MSG::EVESK_MAX_INSTANCE_NAME_LENGTH_EXCEEDED(255, "a|b"), 22504,
         "EVESK_MAX_INSTANCE_NAME_LENGTH_EXCEEDED", "Instance name exceeds the maximum length of 255: \"a|b\"."},
        {VESK_MSG::EVESK_RESERVED_WYS_NAME("cell", 12), 20278, "EVESK_RESERVED_WYS_NAME",
         "WYSIWYG declaration error at line 12: \"cell\" has name \"NULL\", which is a reserved word. Rename your "
         "WYSIWYG."},
        {VESK_MSG::EVESK_MISSING_STUB_IN_ZEK("part_a"), 20045, "EVESK_MISSING_STUB_IN_ZEK",
         "Can't find the stub file for /\"part_a/\"."},
        {VESK_MSG::EVESK_FAILED_TO_CREATE_FILE("/tmp/x"), 19930, "EVESK_FAILED_TO_CREATE_FILE",
         "Unable to create directory at:  \"/tmp/x\", check write permissions"},
        {VESK_MSG::EVESK_PARALLEL_HELPER_FAILED_DUE_TO_DATABASE_ISSUE(), 21607,
         "EVESK_PARALLEL_HELPER_FAILED_DUE_TO_DATABASE_ISSUE",
         "Parallel synthesis process failed due to database issue. Run synthesis again. If the problem persists "
         "contact Corvant. "},
        {VESK_MSG::EVESK_ECO_RECOMPILE_NOT_SUPPORTED(), 22436, "EVESK_ECO_RECOMPILE_NOT_SUPPORTED",
         "Recompile has detected unsupported changes."},
        {VESK_MSG::WVESK_SYNTHESIS_HIERARCHIES_OPTIMIZED_AWAY_WARNING(), 22574,
         "WVESK_SYNTHESIS_HIERARCHIES_OPTIMIZED_AWAY_WARNING",
         "Hierarchies were optimized away during sweep. For details, refer to \" Hierarchies Optimized Away During "
         "Sweep \" report."},
        {VESK_MSG::WVESK_MISMATCH_ASSUMPTION("p", "pin", "mf"), 18184, "WVESK_MISMATCH_ASSUMPTION",
         "Port \"p\" in macrofunction \"mf\" has no range declared,the Torvane software will connect the port to pin "
         "\"pin\" because the pin is a member of a single bit bus with the same name as the port"},
        {VESK_MSG::IVESK_USING_LOMB_SOURCE_FILE_FOR_ROOT_PARTITION("root.lomb"), 19272,
         "IVESK_USING_LOMB_SOURCE_FILE_FOR_ROOT_PARTITION", "Using root.lomb to replace the root partition."},
    };
    // The checks in the loop do not stop the test, so after a mismatch the remaining cases are
    // still compared and their messages deleted.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.msg->get_id(), c.id);
        EXPECT_EQ(c.msg->get_id_name(), c.name);
        EXPECT_EQ(c.msg->get_msg_text(), c.text);
        delete c.msg;
    }
    MSG_E* top = VESK_MSG::EVESK_TOP_ENTITY_IS_MISSING("x");
    // The stored text still has its placeholder and ends with a slash and the ID name, which the
    // filled text does not show. Only that ending may be cut off: the stub file text above keeps
    // the slashes inside it.
    EXPECT_EQ(top->get_stored_text(), "Top-level design entity \"%1!s!\" is undefined/EVESK_TOP_ENTITY_IS_MISSING");
    delete top;
}

TEST(VeskMsg, SuppressedWarningOrInfoIsTheNullMessageButAnErrorIsBuilt) {
    MSG_INDEX& index = MSG_INDEX::get_default_index();
    // The constructors look at the index when they build, so the IDs have to be suppressed before
    // the calls below.
    index.suppress(16124);  // WVESK_NO_SUCH_FILE
    index.suppress(18237);  // IVESK_SKIPPING_DUP_FILE
    index.suppress(16368);  // EVESK_TOP_ENTITY_IS_MISSING

    MSG_W* w = VESK_MSG::WVESK_NO_SUCH_FILE("a.v");
    EXPECT_TRUE(w->is_null());
    // The null message does not keep the ID that was asked for: it has ID 0 and an empty text.
    EXPECT_EQ(w->get_id(), 0u);
    EXPECT_EQ(w->get_msg_text(), "");
    EXPECT_TRUE(post(w).empty());

    MSG_I* i = VESK_MSG::IVESK_SKIPPING_DUP_FILE("a.v", "b.v");
    EXPECT_TRUE(i->is_null());
    // The type is kept even in the null message, so a suppressed info still counts as an info.
    EXPECT_EQ(i->get_type(), MSG_POST_TYPE_INFO);
    EXPECT_TRUE(post(i).empty());

    // Suppressing the ID of an error has no effect: it is built, posted and recorded under its own
    // ID.
    auto recs = post(VESK_MSG::EVESK_TOP_ENTITY_IS_MISSING("top"));
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].id, 16368u);
    EXPECT_EQ(recs[0].type, MSG_POST_TYPE_ERROR);

    // Not suppressed any more: the full warning again.
    index.suppress(16124, false);
    recs = post(VESK_MSG::WVESK_NO_SUCH_FILE("a.v"));
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].text, "Can't analyze file a.v - no such file exists");
    // Two IDs are still suppressed at this point and would affect later tests in the same process.
    index.clear();
}

TEST(VeskMsg, DetailLinesReachTheirParent) {
    MSG_E* parent = VESK_MSG::EVESK_INVALID_TO_EMPTY_NESTED_PARENT_DUE_TO_CHILD("p", "|top|p");
    parent->add_msg(VESK_MSG::EVESK_CHILD_OF_INVALID_EMPTY_PARENT("c1", "|top|p|c1"));
    parent->add_msg(VESK_MSG::EVESK_CHILD_OF_INVALID_EMPTY_PARENT("c2", "|top|p|c2"));
    auto recs = post(parent);
    // The children are not posted on their own: the report has one record for the parent, with the
    // two children as details in the order they were added.
    ASSERT_EQ(recs.size(), 1u);
    ASSERT_EQ(recs[0].details.size(), 2u);
    EXPECT_EQ(recs[0].details[0].text, "Child partition \"c1\" (\"|top|p|c1\")");
    EXPECT_EQ(recs[0].details[1].name, "EVESK_CHILD_OF_INVALID_EMPTY_PARENT");

    // A warning with detail lines, one of them suppressed: that one is dropped.
    MSG_W* top = VESK_MSG::WVESK_LMF_INVALID_PORT_TOP("ff", "DFF", "q_reg");
    top->add_msg(VESK_MSG::WVESK_LMF_INVALID_PORT("clk"));
    // This is the ID of WVESK_LMF_INVALID_PORT. The detail for "clk" was built before the
    // suppression and stays, the one for "ena" is built after it and is dropped.
    MSG_INDEX::get_default_index().suppress(16395);
    top->add_msg(VESK_MSG::WVESK_LMF_INVALID_PORT("ena"));
    // The index is cleared before the parent is posted, so posting does not decide which details
    // are kept.
    MSG_INDEX::get_default_index().clear();
    recs = post(top);
    ASSERT_EQ(recs.size(), 1u);
    ASSERT_EQ(recs[0].details.size(), 1u);
    EXPECT_EQ(recs[0].details[0].text, "Invalid port name \"clk\"");

    // Info detail under an error, posted to the default report.
    std::vector<std::string> printed;
    // The lambda refers to the local vector printed, so the output function has to be reset before
    // this test returns.
    msg_set_output([&](const std::string& s) { printed.push_back(s); });
    MSG_E* eco = VESK_MSG::EVESK_ECO_RECOMPILE_NOT_SUPPORTED();
    eco->add_msg(VESK_MSG::IVESK_ECO_RECOMPILE_NOT_SUPPORTED_REASON("port added"));
    // A null report stands for the default report, which is searched by name below.
    eco->set_report(nullptr);
    eco->post();
    delete eco;
    msg_set_output(nullptr);
    auto found = msg_get_default_report()->find("EVESK_ECO_RECOMPILE_NOT_SUPPORTED");
    // One match requires that nothing else in the process has posted this message to the default
    // report. TextsFilledAsWritten builds the same message but never posts it.
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(found[0].details.size(), 1u);
    EXPECT_EQ(found[0].details[0].text, "Detected change: port added");
    EXPECT_EQ(found[0].details[0].type, MSG_POST_TYPE_INFO);
    // The parent and its detail are printed in one call, with the detail indented by four spaces
    // under the parent.
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_NE(printed[0].find("    Info (22437): Detected change: port added"), std::string::npos);
}
