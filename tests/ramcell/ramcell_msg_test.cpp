/*
 * Checks the RAMCELL message catalogue from several sides: the list of rows, the constructors
 * generated from the table, the finished texts, the severity levels and the effect of suppression
 * on posting. Rows come from ramcell_msg_catalogue and go through the shared helpers of
 * msg_catalogue_check. A test deletes the messages it builds itself, while check_built deletes the
 * ones passed to it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "msg_catalogue_check.h"
#include "ramcell_msg.h"

namespace {

using namespace msg_catalogue_check;

// Linear search by id; the result refers to the catalogue's own row, not a copy.
const MSG_CATALOGUE_ENTRY& row_of(MSG_ID id) {
    size_t n = 0;
    const MSG_CATALOGUE_ENTRY* rows = ramcell_msg_catalogue(&n);
    auto* it = std::find_if(rows, rows + n, [&](const MSG_CATALOGUE_ENTRY& e) { return e.id == id; });
    EXPECT_NE(it, rows + n) << id;
    return *it;
}

}  // namespace

TEST(RamcellMsg, CatalogueCountsOrderAndRegistration) {
    size_t n = 0;
    const MSG_CATALOGUE_ENTRY* rows = ramcell_msg_catalogue(&n);
    ASSERT_EQ(n, 86u);
    std::vector<MSG_ID> want;
    // Catalogue order is not numeric: 68 ids from 23836 to 23903, then 24012 and 24013, then 16
    // from 23906 to 23921, which makes 86.
    for (MSG_ID id = 23836; id <= 23903; ++id) want.push_back(id);
    want.push_back(24012);
    want.push_back(24013);
    for (MSG_ID id = 23906; id <= 23921; ++id) want.push_back(id);
    std::vector<MSG_ID> got;
    for (size_t i = 0; i < n; ++i) got.push_back(rows[i].id);
    EXPECT_EQ(got, want);

    COUNTS c = count_rows(rows, n);
    EXPECT_EQ(c.without_text, 26);
    // The letters count rows with and without text alike: 72 errors, 12 warnings and 2 infos add
    // up to 86.
    EXPECT_EQ(c.by_letter['E'], 57 + 15);
    EXPECT_EQ(c.by_letter['W'], 3 + 9);
    EXPECT_EQ(c.by_letter['I'], 2);
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(msg_registered_type(rows[i].id), rows[i].type) << rows[i].id;
    EXPECT_EQ(msg_registered_type(23900), MSG_POST_TYPE_INFO);
    EXPECT_EQ(msg_registered_type(24013), MSG_POST_TYPE_WARNING);
    EXPECT_EQ(msg_registered_type(23919), MSG_POST_TYPE_ERROR);
}

TEST(RamcellMsg, EveryRowBuildsAsWritten) {
    size_t n = 0;
    const MSG_CATALOGUE_ENTRY* rows = ramcell_msg_catalogue(&n);
    for (size_t i = 0; i < n; ++i)
        if (rows[i].stored_text) check_row(rows[i], "RAMCELL_");
    int built = 0;
// Each table entry expands to one constructor call with test arguments made from its kinds,
// compared with the catalogue row of the same number. The macro must be defined before the table
// is included.
#define RAMCELL_MSG_ENTRY(NAME, NUMBER, SEVERITY, LEVEL, TEXT, ...)                \
    check_built(row_of(NUMBER), RAMCELL_MSG::NAME(MSG_CAT_TEST_ARGS(__VA_ARGS__))); \
    ++built;
#include "ramcell_msg_table.def"
    // 86 rows less the 26 without text leaves 60 to build.
    EXPECT_EQ(built, 60);
}

TEST(RamcellMsg, TextsKeepTheirBlanksAndNumbers) {
    struct Case {
        MSG_POST* msg;
        const char* text;
    };
    // Odd spacing is part of the expected text, such as the blank after "operation mode".
    // Arguments need not follow text order: ("ena1", "r", "clk1") shows "r" first. 3000000000
    // exceeds a signed 32-bit int, so formatting it as signed would fail here.
    std::vector<Case> cases = {
        {RAMCELL_MSG::ERAMCELL_RAMCELL_TOO_BIG("ram0"), "WYSIWYG RAM primitive \"ram0\" has too many bits"},
        {RAMCELL_MSG::ERAMCELL_ATOM_BAD_PARAM("r", "WIDTH", "7", "1, 2 or 4"),
         "Illegal value 7 for WIDTH parameter in WYSIWYG primitive \"r\" -- value must be 1, 2 or 4"},
        {RAMCELL_MSG::ERAMCELL_ATOM_PORTS_MISMATCH("a", "b", "CLOCK", "r"),
         "WYSIWYG RAM primitive \"r\" has mismatched CLOCK parameters for a port and b port"},
        {RAMCELL_MSG::ERAMCELL_ATOM_ILLEGAL_OPERATION_MODE("r"),
         "WYSIWYG RAM primitive \"r\" you have specified an illegal operation mode "},
        {RAMCELL_MSG::ERAMCELL_RAMCELL_ENA_NO_CLK("ena1", "r", "clk1"),
         "WYSIWYG RAM primitive \"r\" when using \"ena1\",  \"clk1\" need to be used "},
        {RAMCELL_MSG::ERAMCELL_ATOM_SQP_NO_CLK1("r", "clk1"),
         "WYSIWYG RAM Primitive \"r\" cannot use  \"clk1\" in simple quad port port."},
        {RAMCELL_MSG::WRAMCELL_ATOM_LESS_INI_CONTENT(4096u, 100u),
         "Memory size (4096) in design file differs from memory size (100) in MEM_INIT parameter -- setting initial "
         "value for remaining addresses to 0"},
        {RAMCELL_MSG::WRAMCELL_ATOM_MORE_INI_CONTENT(3000000000u, 1u),
         "Memory size (3000000000) in design file differs from memory size (1) in MEM_INIT parameter -- truncated "
         "remaining initial content value to fit RAM"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.msg->get_msg_text(), c.text);
        delete c.msg;
    }
    MSG_E* big = RAMCELL_MSG::ERAMCELL_RAMCELL_TOO_BIG("r");
    EXPECT_EQ(big->get_stored_text(), "WYSIWYG RAM primitive \"%1!s!\" has too many bits/ERAMCELL_RAMCELL_TOO_BIG");
    EXPECT_EQ(big->get_id(), 23845u);
    delete big;
}

TEST(RamcellMsg, OnlyTheMemorySizeWarningsAreRaised) {
    size_t n = 0;
    const MSG_CATALOGUE_ENTRY* rows = ramcell_msg_catalogue(&n);
    for (size_t i = 0; i < n; ++i)
        EXPECT_EQ(rows[i].severity_level, rows[i].id == 23902 || rows[i].id == 23903 ? 1 : 0) << rows[i].id;
    MSG_W* w = RAMCELL_MSG::WRAMCELL_RAMCELL_UPDATE_BYTEENA_FROM_PORT("byteena", "BYTE_SIZE", "r");
    EXPECT_EQ(w->get_severity_level(), 0);
    delete w;
}

TEST(RamcellMsg, SuppressedWarningsPostNothing) {
    MSG_REPORT report;
    for (MSG_ID id : {23842u, 23902u, 23903u, 23845u}) MSG_INDEX::get_default_index().suppress(id);
    std::vector<MSG_POST*> built = {
        RAMCELL_MSG::WRAMCELL_RAMCELL_UPDATE_BYTEENA_FROM_PORT("p", "q", "r"),
        RAMCELL_MSG::WRAMCELL_ATOM_LESS_INI_CONTENT(1u, 2u),
        RAMCELL_MSG::WRAMCELL_ATOM_MORE_INI_CONTENT(1u, 2u),
        RAMCELL_MSG::ERAMCELL_RAMCELL_TOO_BIG("r"),
    };
    for (MSG_POST* m : built) {
        m->set_report(&report);
        m->post();
        delete m;
    }
    // The default index outlives this test, so it is cleared before the ASSERT below can return
    // early; otherwise the suppressed ids would carry over into later tests.
    MSG_INDEX::get_default_index().clear();
    auto recs = report.records();
    ASSERT_EQ(recs.size(), 1u);
    // 23845 is an error: it was suppressed like the three warnings, yet it is still recorded.
    EXPECT_EQ(recs[0].id, 23845u);
}
