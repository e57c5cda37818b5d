/*
 * Checks the message catalogue from two sides: the row table that nlutil_msg_catalogue returns,
 * and the NLUTIL_MSG functions that build messages from it. The first two tests walk the table and
 * then expand the .def list, so that a built message is compared with the row that row_of finds
 * for its number. The later tests look at filled texts, suppression and source locations, reading
 * posted messages back from a local MSG_REPORT. A message belongs to the test that built it and is
 * deleted there, the null message included.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ddm/ddm.h"
#include "msg_catalogue_check.h"
#include "nlutil_msg.h"

namespace {

using namespace msg_catalogue_check;

const MSG_CATALOGUE_ENTRY& row_of(MSG_ID id) {
    // The result refers into the catalogue's own array, so the id must have a row there.
    size_t n = 0;
    const MSG_CATALOGUE_ENTRY* rows = nlutil_msg_catalogue(&n);
    auto* it = std::find_if(rows, rows + n, [&](const MSG_CATALOGUE_ENTRY& e) { return e.id == id; });
    EXPECT_NE(it, rows + n) << id;
    return *it;
}

}  // namespace

TEST(NlutilMsg, CatalogueCountsAndRegistration) {
    size_t n = 0;
    const MSG_CATALOGUE_ENTRY* rows = nlutil_msg_catalogue(&n);
    // The 92 rows are 29 with a text and 63 without; by letter they are 79 errors, 11 warnings and
    // 2 infos.
    ASSERT_EQ(n, 92u);
    COUNTS c = count_rows(rows, n);
    EXPECT_EQ(c.without_text, 63);
    // 20 errors and 7 warnings with a text, plus 58 errors, 3 warnings and 2
    // infos registered without one, and one error and one warning of this
    // system's own.
    EXPECT_EQ(c.by_letter['E'], 20 + 58 + 1);
    EXPECT_EQ(c.by_letter['W'], 7 + 3 + 1);
    EXPECT_EQ(c.by_letter['I'], 2);
    for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(msg_registered_type(rows[i].id), rows[i].type) << rows[i].id;
        // The first row has no predecessor. Strictly less also rules out a number that is used
        // twice.
        if (i) {
            EXPECT_LT(rows[i - 1].id, rows[i].id) << "registered in ascending order";
        }
    }
    EXPECT_EQ(msg_registered_type(23286), MSG_POST_TYPE_WARNING);
    EXPECT_EQ(msg_registered_type(23381), MSG_POST_TYPE_INFO);
    EXPECT_EQ(msg_registered_type(23330), MSG_POST_TYPE_ERROR);
    // A number without a registration gives -1, even right after the registered 23330.
    EXPECT_EQ(msg_registered_type(23331), -1);
}

TEST(NlutilMsg, EveryRowBuildsAsWritten) {
    size_t n = 0;
    const MSG_CATALOGUE_ENTRY* rows = nlutil_msg_catalogue(&n);
    for (size_t i = 0; i < n; ++i)
        if (rows[i].stored_text) {
            check_row(rows[i], "NLUTIL_");
            // Every warning of this library is raised to level 1, no error is.
            EXPECT_EQ(rows[i].severity_level, rows[i].type == MSG_POST_TYPE_WARNING ? 1 : 0) << rows[i].name;
        }
    int built = 0;
// Each table entry expands to one check: NUMBER selects the row and NAME the building function, so
// the two must agree. The macro has to be defined before the table is included.
#define NLUTIL_MSG_ENTRY(NAME, NUMBER, SEVERITY, LEVEL, TEXT, ...)                \
    check_built(row_of(NUMBER), NLUTIL_MSG::NAME(MSG_CAT_TEST_ARGS(__VA_ARGS__))); \
    ++built;
#include "nlutil_msg_table.def"
    // 29 entries have a building function, the same number as the rows with a text (92 - 63).
    EXPECT_EQ(built, 27 + 2);
}

TEST(NlutilMsg, TextsFilledAsWritten) {
    MSG_E* e = NLUTIL_MSG::ENLUTIL_ATOM_CANT_READ_CONTENT_FILE_FOR_ROM("rom.mif", "u_rom");
    EXPECT_EQ(e->get_id(), 23411u);
    EXPECT_EQ(e->get_msg_text(),
              "Can't read Memory Initialization File or Hexadecimal (Corvant-Format) File rom.mif for ROM instance "
              "u_rom. If the file exists, it is not in correct format.");
    // The stored text carries the message name after a slash, which the filled text above does not
    // show.
    const std::string suffix = "correct format./ENLUTIL_ATOM_CANT_READ_CONTENT_FILE_FOR_ROM";
    EXPECT_EQ(e->get_stored_text().substr(e->get_stored_text().size() - suffix.size()), suffix);
    delete e;

    // Arguments are placed by position number, not by order of appearance: the text uses these
    // four in reverse, the file name first and "on" last.
    MSG_E* missing = NLUTIL_MSG::ENLUTIL_ATOM_MISSING_FILE("on", "MIF", "u_ram", "init.mif");
    EXPECT_EQ(missing->get_msg_text(),
              "Can't find file \"init.mif\" required by the WYSIWYG \"u_ram\" with the parameter \"MIF\" set to \"on\".");
    delete missing;

    MSG_W* w = NLUTIL_MSG::WNLUTIL_RAMCELL_MORE_INI_CONTENT(16, 32, "a.mif");
    EXPECT_EQ(w->get_msg_text(),
              "Memory depth (16) in the design file differs from memory depth (32) in the Memory Initialization File "
              "\"a.mif\" -- truncated remaining initial content value to fit RAM");
    EXPECT_EQ(w->get_severity_level(), 1);
    delete w;

    // Three arguments fill four places, as MODE appears twice in the text.
    MSG_E* twice = NLUTIL_MSG::ENLUTIL_ATOM_MISSING_PARAM("u1", "MODE", "A, B");
    EXPECT_EQ(twice->get_msg_text(),
              "WYSIWYG primitive \"u1\" is missing value for MODE parameter. Legal values for MODE parameter are A, B.");
    delete twice;
}

TEST(NlutilMsg, SuppressedWarningIsTheNullMessageButAnErrorIsBuilt) {
    // A warning and an error are suppressed alike, and only the warning becomes the null message.
    MSG_INDEX::get_default_index().suppress(23418);
    MSG_INDEX::get_default_index().suppress(23415);
    MSG_W* w = NLUTIL_MSG::WNLUTIL_ATOM_FILE_NOT_FOUND("x.mif");
    EXPECT_TRUE(w->is_null());
    MSG_REPORT report;
    w->set_report(&report);
    w->post();
    delete w;
    EXPECT_TRUE(report.records().empty());

    MSG_E* e = NLUTIL_MSG::ENLUTIL_ATOM_FILE_NOT_FOUND_FOR_ROM("x.mif", "u_rom");
    EXPECT_FALSE(e->is_null());
    e->set_report(&report);
    e->post();
    delete e;
    // Both messages were given the same report, so one record means that the warning left nothing
    // behind.
    ASSERT_EQ(report.records().size(), 1u);
    EXPECT_EQ(report.records()[0].name, "ENLUTIL_ATOM_FILE_NOT_FOUND_FOR_ROM");
    // The default index is shared by the whole process, so the suppressions must not outlast this
    // test.
    MSG_INDEX::get_default_index().clear();
}

TEST(NlutilMsg, InstanceLocationIsAttachedWhenTheInstanceHasASourceFile) {
    DDM_DB* db = DDM_DB::create("work");
    DDM_MODULE* top = DDM_MODULE::allocate(db, "top");
    DDM_MODULE* rom = DDM_MODULE::allocate(db, "rom_cell");
    DDM_INSTANCE* located = DDM_INSTANCE::allocate(top, rom, "u_rom");
    located->set_src_location("rtl/top.v", 42);
    DDM_INSTANCE* unlocated = DDM_INSTANCE::allocate(top, rom, "u_rom2");

    MSG_REPORT report;
    for (DDM_INSTANCE* inst : {located, unlocated}) {
        MSG_E* e = NLUTIL_MSG::ENLUTIL_ATOM_ZUVO_NO_MASK(inst->get_name());
        // The location has to be attached before post, because the record is made from the message
        // as posted.
        nlutil_add_instance_msg_location(e, inst);
        e->set_report(&report);
        e->post();
        delete e;
    }
    // Records follow the posting order: the located instance first, then the one without a source
    // file.
    auto recs = report.records();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].location_file, "rtl/top.v");
    EXPECT_EQ(recs[0].location_line, 42);
    EXPECT_EQ(recs[1].location_file, "");
    EXPECT_EQ(MSG_REPORT::format(recs[0]),
              "Error (23380): WYSIWYG LGCELL COMB primitive \"u_rom\" must use LUT_MASK parameter File: rtl/top.v Line: 42\n");
}
