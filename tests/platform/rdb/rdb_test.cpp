// Report tables written as text, CSV and HTML, and report files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fio/fio_atomic.h"
#include "msg/msg.h"
#include "rdb/rdb.h"
#include "rdb/rdb_store.h"

TEST(Rdb, TableAsTextCsvAndEscapedHtml) {
    // The report is shared across the process, so it is emptied before this test adds its folder.
    RDB_REPORT::reset();
    RDB_FOLDER_OBJECT* syn = rdb_get_folder_by_name(RDB_REPORT::get_report()->get_main_folder(), "Synthesis", true);
    RDB_TABLE_OBJECT* t = rdb_create_table(syn, "Resource <Usage>", {"Instance", "Cells"});
    // This cell carries characters special to CSV and HTML; the next row adds a comma, which
    // matters to CSV.
    t->add_row({"|top|u<1>&\"q\"", "12"});
    t->add_row(rdb_create_row("|top|b, c", "3", RDB_ROW_END));
    EXPECT_EQ(rdb_get_table_by_name(syn, "Resource <Usage>"), t);
    EXPECT_EQ(RDB_REPORT::get_report()->get_main_folder()->find_object_by_path("Synthesis/Resource <Usage>"), t);

    std::ostringstream text;
    rdb_write_text(*RDB_REPORT::get_report()->get_main_folder(), text);
    EXPECT_NE(text.str().find("; Synthesis/Resource <Usage>"), std::string::npos) << text.str();
    // Columns are padded to their widest entry: "Cells" is five wide, so 12 gets three spaces of
    // padding and one before the separator.
    EXPECT_NE(text.str().find("; |top|u<1>&\"q\" ; 12    ;"), std::string::npos) << text.str();

    std::ostringstream csv;
    rdb_write_csv(*t, csv);
    // A field with a quote or a comma is enclosed in quotes and its inner quotes are doubled; 12
    // stays bare, and lines end in CR LF.
    EXPECT_EQ(csv.str(), "Instance,Cells\r\n\"|top|u<1>&\"\"q\"\"\",12\r\n\"|top|b, c\",3\r\n");

    std::ostringstream html;
    rdb_write_html(*syn, html);
    const std::string h = html.str();
    EXPECT_NE(h.find("<td>|top|u&lt;1&gt;&amp;&quot;q&quot;</td>"), std::string::npos) << h;
    EXPECT_NE(h.find("Resource &lt;Usage&gt;"), std::string::npos);
    // The raw text must not turn up anywhere in the page, even if the cell itself is escaped.
    EXPECT_EQ(h.find("u<1>"), std::string::npos);
}

TEST(Rdb, RowOfWrongWidthOrReadOnlyTableIsAnInternalError) {
    RDB_TABLE_OBJECT t("t", {"a", "b"});
    try {
        t.add_row({"1"});
        FAIL();
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.condition, "Error: Column count of the inserted row is different from the table defined value.");
    }
    // The next row has the right width, so the error can come from the table being closed to
    // writing.
    t.set_writable(false);
    try {
        t.add_row({"1", "2"});
        FAIL();
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.condition, "is_writable()");
    }
    // Both rows were refused before being stored, so a caught error leaves the table unchanged.
    EXPECT_EQ(t.get_number_of_rows(), 0u);
}

TEST(Rdb, ReportFileReplacesTheOldOneWholeAndFailuresNameTheFile) {
    FIO_TEMP_DIR dir;
    ASSERT_TRUE(dir.create("rdb_test_", nullptr));
    const std::string path = dir.path() + "/synthesis.rpt";
    // If the report were written over the old bytes without shortening the file, a tail of x would
    // remain and fail the comparison below.
    std::ofstream(path) << std::string(4096, 'x');  // longer than the report
    RDB_TABLE_OBJECT t("Summary", {"Name", "Value"});
    t.add_row({"Status", "Successful"});
    std::string error;
    ASSERT_TRUE(rdb_write_report_file(t, path, "text", &error)) << error;
    std::ostringstream expected;
    rdb_write_text(t, expected);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), expected.str());

    // The first path lies in a folder that does not exist; the second has an existing folder but
    // asks for an unknown format.
    const struct {
        std::string path, format;
    } failures[] = {{dir.path() + "/missing/synthesis.rpt", "text"}, {path, "pdf"}};
    for (const auto& f : failures) {
        error.clear();
        EXPECT_FALSE(rdb_write_report_file(t, f.path, f.format, &error)) << f.path;
        EXPECT_NE(error.find("\"" + f.path + "\""), std::string::npos) << error;
    }
    // The one entry is the report itself: no write, successful or failed, leaves a temporary file
    // or creates the missing folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// The stored form reads back into the same report: folders, tables, rows,
// header, footer and text notice, shown alike in the text form; a damaged
// file leaves the folder it was read into as it was.
TEST(Rdb, StoredReportReadsBackAsWritten) {
    RDB_FOLDER_OBJECT main("");
    RDB_FOLDER_OBJECT* folder = rdb_get_folder_by_name(&main, "Synthesis", true);
    RDB_TABLE_OBJECT* table = rdb_create_table(folder, "Registers \"Removed\"", {"Name", "Reason"});
    table->add_row({"|top|q", "Stuck at GND"});
    // The empty cell and the line break, like the quotes in the table's name, must survive the
    // stored form unchanged.
    table->add_row({"", "line\nbreak"});
    table->set_header("head");
    table->set_footer("foot");
    rdb_create_table(&main, "Hidden", {"A"})->set_not_ascii_writable("see the viewer");
    std::ostringstream stored;
    rdb_write_stored_report(main, stored);

    RDB_FOLDER_OBJECT back("");
    std::string error;
    ASSERT_TRUE(rdb_read_stored_report(stored.str(), back, &error)) << error;
    std::ostringstream before, after;
    rdb_write_text(main, before);
    rdb_write_text(back, after);
    EXPECT_EQ(after.str(), before.str());
    // Equal text does not prove that lookup by path works in the folder read back, so that is
    // checked separately.
    ASSERT_NE(back.find_object_by_path("Synthesis/Registers \"Removed\""), nullptr);

    // Three kinds of damage: a report cut in half, an object with no content, and a version the
    // reader does not accept.
    for (const std::string& damaged : {stored.str().substr(0, stored.str().size() / 2), std::string("{}"),
                                       std::string("{\"version\": 99, \"report\": {\"objects\": []}}")}) {
        RDB_FOLDER_OBJECT untouched("");
        EXPECT_FALSE(rdb_read_stored_report(damaged, untouched, &error));
        EXPECT_NE(error.find("not a stored report"), std::string::npos) << error;
        EXPECT_TRUE(untouched.objects().empty());
    }
}
