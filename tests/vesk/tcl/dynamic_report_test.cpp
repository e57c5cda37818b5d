// dynamic_report on a removed-registers database made here: the summary,
// the dumps and their files, and every refusal (report name, missing panel
// or database, row range, file names, queries that are not one read-only
// SELECT, which must leave the database as it was).
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "package_interpreter.h"
#include "rdb/rdb.h"
#include "rdb/rdb_tcl_shell.h"
#include "sgate/sgate_removed_regs.h"
#include "tarn/tarn.h"

namespace fs = std::filesystem;

namespace {

// Runs the dynamic_report command in a Tcl interpreter against a small SQLite file and checks the
// status, the text it gives back and the files it writes. The fixture points the lomb service at a
// fresh directory, so the database a test puts there is the one the command opens, and its dumps
// land beside it. A report needs both that file and a panel in the main report folder:
// make_database creates the two together, while some tests create the panel alone to reach the
// refusal in between. The prefix ends in a blank so that options can be appended directly.
const char* const kReport = "dynamic_report -report {registers removed} ";

// After run, text holds what that one call gave back, an error message or printed output, so it
// has to be checked before the next run.
class DynamicReportTest : public ::testing::Test, protected VESK_TEST_INTERPRETER {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time apart. The directory is
        // emptied first because a database left in it would make the CREATE TABLE of make_database
        // fail.
        dir = fs::temp_directory_path() / ("dynamic_report_test_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        TARN_ROOT::get().get_lomb_service().set_root_dir(dir.string());
        // The report is reached through static calls and outlives a test, so a panel left by an
        // earlier one would hide the missing-panel refusal.
        RDB_REPORT::reset();
        ASSERT_EQ(start(), TCL_OK);
        rdb_tcl_register_shell_commands(interp);
    }
    // Stops the interpreter before resetting the state its commands work on, and removes the
    // directory last. The test framework calls this even when an assertion ended SetUp early.
    void TearDown() override {
        stop();
        RDB_REPORT::reset();
        TARN_ROOT::get().reset();
        fs::remove_all(dir);
    }

    // The database with the table of the report as SQL gives it, and the
    // report's panel of the same name.
    void make_database(const std::string& table_sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir / "registers_removed.sqlite").c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, table_sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        // Closed before the command opens the same file, so no connection of the test can hold a
        // lock on it.
        sqlite3_close(db);
        // The panel gets no register rows, so a count such as 3 in the output can come only from
        // the database.
        rdb_create_table(RDB_REPORT::get_report()->get_main_folder(), CDB_REMOVED_REGISTERS_REPORT_TABLE, {"Rows"});
    }
    // The rows serve later checks: '|b' has a NULL reason for the empty cell, and '|c' is the
    // third row, which a dump of two lines must leave out.
    void make_three_registers() {
        make_database(
            "CREATE TABLE 'Registers Removed During Synthesis'(name TEXT, reason TEXT);"
            "INSERT INTO 'Registers Removed During Synthesis' VALUES('|a', 'Lost fanout'), ('|b', NULL),"
            " ('|c', 'Stuck at GND');");
    }
    // A file that is missing or cannot be opened reads as an empty string, so a search for
    // expected text fails instead of throwing.
    std::string file(const std::string& name) const {
        std::ifstream in(dir / name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path dir;
};

TEST_F(DynamicReportTest, RefusesWhatItCannotReport) {
    struct CASE {
        const char* why;
        bool database;
        const char* arguments;
        const char* text;
    };
    // Order matters, as the cases share one fixture: the first needs the panel to be absent, the
    // second creates it. No more than one case may ask for the database, since creating the table
    // twice fails.
    const CASE cases[] = {
        {"no panel", false, "dynamic_report -report {registers removed} -summary",
         "ERROR: The referred sqlite database does not exist. There's no \"Registers Removed During Synthesis\" "
         "report table generated in your design."},
        {"name in other case", true, "dynamic_report -report {Registers Removed} -summary",
         "ERROR: This report name: \"Registers Removed\" is currently not supported for dynamic reporting.\n"
         "Please use dynamic_report -help to see current supported report."},
    };
    for (const CASE& c : cases) {
        if (c.database) make_three_registers();
        EXPECT_EQ(run(c.arguments), TCL_ERROR) << c.why;
        EXPECT_EQ(text, c.text) << c.why;
    }
}

TEST_F(DynamicReportTest, PanelWithoutDatabaseCannotBeOpened) {
    // With the panel alone the command gets past the missing-panel refusal and stops at opening
    // the database.
    rdb_create_table(RDB_REPORT::get_report()->get_main_folder(), CDB_REMOVED_REGISTERS_REPORT_TABLE, {"Rows"});
    EXPECT_EQ(run(std::string(kReport) + "-summary"), TCL_ERROR);
    EXPECT_NE(text.find("ERROR: Failed to open the SQLite database."), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(dir / "registers_removed.sqlite")) << "a read-only open must not create the file";
}

// With -report alone the command checks the panel and opens the database,
// then prints nothing and writes no file.
TEST_F(DynamicReportTest, ReportAloneChecksAndPrintsNothing) {
    EXPECT_EQ(run(kReport), TCL_ERROR);
    EXPECT_NE(text.find("There's no \"Registers Removed During Synthesis\" report table"), std::string::npos) << text;
    rdb_create_table(RDB_REPORT::get_report()->get_main_folder(), CDB_REMOVED_REGISTERS_REPORT_TABLE, {"Rows"});
    EXPECT_EQ(run(kReport), TCL_ERROR);
    EXPECT_NE(text.find("ERROR: Failed to open the SQLite database."), std::string::npos) << text;
    // Drops the panel made above, because make_three_registers adds one of the same name itself.
    RDB_REPORT::reset();
    make_three_registers();
    EXPECT_EQ(run(kReport), TCL_OK) << text;
    EXPECT_EQ(text, "");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "only the database";
}

TEST_F(DynamicReportTest, SummaryListsSizeAndColumns) {
    make_three_registers();
    // The file name is given to draw the warning; the last check confirms that no file came of it.
    ASSERT_EQ(run(std::string(kReport) + "-summary -filename out"), TCL_OK) << text;
    const std::string rule(67, '=');
    EXPECT_EQ(text,
              "WARNING: Summary content directly returns from terminal, further options(filename, html, and xml) "
              "are ignored.\nINFO: The report's database summary is shown as the following:\n" +
                  rule + "\nDatabase name: " + (dir / "registers_removed.sqlite").string() +
                  "\nTable name: 'Registers Removed During Synthesis'\nTotal size: 3\nColumn: name\nColumn: reason\n" +
                  rule + "\n");
    EXPECT_FALSE(fs::exists(dir / "out.rpt"));
}

TEST_F(DynamicReportTest, SummaryOfAnEmptyTableHasNoColumns) {
    // The table declares two columns, yet with no row in it the closing rule must follow the size
    // line directly.
    make_database("CREATE TABLE 'Registers Removed During Synthesis'(name TEXT, reason TEXT);");
    ASSERT_EQ(run(std::string(kReport) + "-summary"), TCL_OK) << text;
    EXPECT_NE(text.find("Total size: 0\n" + std::string(67, '=')), std::string::npos) << text;
    EXPECT_EQ(text.find("Column:"), std::string::npos) << text;
}

TEST_F(DynamicReportTest, DumpsWriteTheirFiles) {
    make_three_registers();
    struct CASE {
        const char* options;
        const char* file;
        int lines;
        const char* in_file;
    };
    // The expected line count is one more than the rows reported: three registers give 4, two
    // asked rows give 3, and the single row of count(*) gives 2. Asking for 5 lines of a table
    // with three rows is no error and still gives 4.
    const CASE cases[] = {
        {"-dump_all", "registers_removed.rpt", 4, "dump for Registers Removed During Synthesis"},
        {"-dump_lines 5", "registers_removed.rpt", 4, "Stuck at GND"},
        {"-dump_lines 2 -filename two", "two.rpt", 3, "|b"},
        {"-dump_all -xml -filename regs", "regs.xml", 4, "<cell>|c</cell>"},
        {"-dump_all -html -filename page", "page.html", 4, "<table"},
        {"-query {select count(*) from 'Registers Removed During Synthesis'} -filename count", "count.rpt", 2,
         "count(*)"},
    };
    for (const CASE& c : cases) {
        ASSERT_EQ(run(std::string(kReport) + c.options), TCL_OK) << c.options << ": " << text;
        const std::string path = (dir / c.file).string();
        EXPECT_NE(text.find("INFO: Successfully generated output file: " + path + ". " + std::to_string(c.lines) +
                            " lines reported.\n"),
                  std::string::npos)
            << c.options << ": " << text;
        EXPECT_NE(file(c.file).find(c.in_file), std::string::npos) << c.options;
        const bool named = std::string(c.options).find("-filename") != std::string::npos;
        // Both sides are booleans: the notice about the default name must appear exactly when the
        // case gives no file name.
        EXPECT_EQ(text.find("No specified filename provided. Use \"registers_removed\"") != std::string::npos, !named)
            << c.options;
    }
    // Two rows asked: the third register is not in the file.
    EXPECT_EQ(file("two.rpt").find("|c"), std::string::npos);
}

TEST_F(DynamicReportTest, RefusesBadRowCountsNamesAndQueries) {
    make_three_registers();
    const std::string bad_name = "ERROR: Invalid filename input.";
    const std::string not_select = "is not a read-only SELECT statement";
    struct CASE {
        const char* options;
        std::string text;
    };
    // 1000000000 fits a signed 32-bit integer, so it is refused by a limit on rows and not by
    // number parsing. ATTACH and BEGIN are listed because SQLite's own sqlite3_stmt_readonly
    // reports them as read-only, so that test alone would let them pass. In the last case the
    // first statement is a harmless SELECT, and the refusal must come from the text after it.
    const CASE cases[] = {
        {"-dump_lines 0", "ERROR: Illegal value: 0. " + std::string("Specify")},
        {"-dump_lines -1", "ERROR: Illegal value: -1."},
        {"-dump_lines 1000000000", "ERROR: Illegal value: 1000000000."},
        {"-dump_all -filename regs.txt", bad_name},
        {"-dump_all -filename {a b}", bad_name},
        {"-dump_all -filename ../out", bad_name},
        {"-dump_all -filename {}", bad_name},
        {"-query {selec * from x}", "ERROR: SQLite error: \"near \"selec\": syntax error\""},
        {"-query {DELETE FROM 'Registers Removed During Synthesis'}", not_select},
        {"-query {DROP TABLE 'Registers Removed During Synthesis'}", not_select},
        {"-query {ATTACH DATABASE 'other.sqlite' AS other}", not_select},
        {"-query {BEGIN}", not_select},
        {"-query {select 1; DELETE FROM 'Registers Removed During Synthesis'}", "holds more than one SQL statement"},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(run(std::string(kReport) + c.options), TCL_ERROR) << c.options;
        EXPECT_NE(text.find(c.text), std::string::npos) << c.options << ": " << text;
    }
    EXPECT_FALSE(fs::exists(dir / "other.sqlite"));
    ASSERT_EQ(run(std::string(kReport) + "-summary"), TCL_OK);
    EXPECT_NE(text.find("Total size: 3"), std::string::npos) << "the refused queries changed the database";
}

TEST_F(DynamicReportTest, NullValueGivesAnEmptyCell) {
    make_three_registers();
    // Picks the one row whose reason is NULL, for which SQLite's text access gives a null pointer.
    // The cell must still be written, so that the row keeps its number of cells.
    ASSERT_EQ(run(std::string(kReport) + "-query {select reason from 'Registers Removed During Synthesis' "
                                         "where name = '|b'} -xml -filename null"),
              TCL_OK)
        << text;
    EXPECT_NE(file("null.xml").find("<row><cell></cell></row>"), std::string::npos) << file("null.xml");
}

}  // namespace
