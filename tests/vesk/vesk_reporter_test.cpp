// Reporter state and the report factory's plain-text and HTML forms.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "fio/fio.h"
#include "rdb/rdb.h"
#include "vesk_reporter.h"

namespace {

// Makes the report object it was given (or none) once per request.
class TEST_FACTORY : public VESK_REPORT_FACTORY {
public:
    TEST_FACTORY() : VESK_REPORT_FACTORY(nullptr) {}
    // Read on every request, so one factory can be switched between cases by assigning this field.
    enum { NONE, TABLE, FOLDER } kind = NONE;
    RDB_OBJECT* create_report_object() override {
        if (kind == TABLE) {
            auto* table = new RDB_TABLE_OBJECT("Gates", {"Name", "Count"});
            table->add_row(std::vector<std::string>{"and", "3"});
            return table;
        }
        if (kind == FOLDER) return new RDB_FOLDER_OBJECT("Fits <a&b>");
        return nullptr;
    }
};

std::string written(TEST_FACTORY& factory, bool html) {
    // The process id in the name keeps test processes running at the same time from overwriting
    // each other's file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("vesk_reporter_" + std::to_string(getpid()))).string();
    {
        // The inner scope destroys the stream before the file is read back; otherwise buffered
        // output could still be missing from it.
        std::brennic_ofstream out(path);
        if (html)
            factory.output_html(out);
        else
            factory.output_ascii(out);
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove(path);
    return text.str();
}

TEST(ReportFactoryTest, PlainTextAndHtmlForms) {
    TEST_FACTORY factory;
    EXPECT_EQ(factory.get_stage(), nullptr);  // built without a stage: not attached
    // With no report object the text form still ends with its newline, while the HTML form writes
    // nothing.
    EXPECT_EQ(written(factory, false), "\n");
    EXPECT_EQ(written(factory, true), "");

    factory.kind = TEST_FACTORY::TABLE;
    std::ostringstream table_text, table_html;
    // Same title, columns and row as the factory's table. Rendering it directly with the rdb
    // writers isolates what the factory adds: one trailing newline in text, nothing in HTML.
    RDB_TABLE_OBJECT expected("Gates", {"Name", "Count"});
    expected.add_row(std::vector<std::string>{"and", "3"});
    rdb_write_text(expected, table_text);
    rdb_write_html(expected, table_html);
    EXPECT_EQ(written(factory, false), table_text.str() + "\n");
    EXPECT_EQ(written(factory, true), table_html.str());  // a table has no heading

    factory.kind = TEST_FACTORY::FOLDER;
    std::string html = written(factory, true);
    // Searching backwards from position 0 can match only at the very start, so this pins the
    // heading and its escaped name but not the folder body that follows.
    EXPECT_EQ(html.rfind("<BR><B><U>Fits &lt;a&amp;b&gt;</U></B><BR>\n", 0), 0u) << html;
}

TEST(ReporterTest, StateAndAccessors) {
    VESK_REPORTER* reporter = VESK_REPORTER::create(nullptr);
    EXPECT_TRUE(reporter->get_available_reports().empty());
    EXPECT_EQ(reporter->get_current_table(), nullptr);
    RDB_FOLDER_OBJECT folder("f");
    RDB_TABLE_OBJECT table("t", {"A"});
    // A folder can be the current object, but it is not a table, so the table accessor still
    // returns null.
    reporter->change_object(&folder);
    EXPECT_EQ(reporter->get_current_table(), nullptr);
    reporter->change_object(&table);
    EXPECT_EQ(reporter->get_current_table(), &table);
    reporter->change_object(nullptr);
    EXPECT_EQ(reporter->get_current_table(), nullptr);

    // The using declaration makes add_report public here, so the test can call it directly.
    struct ADDING : VESK_REPORTER {
        ADDING() : VESK_REPORTER(nullptr) {}
        using VESK_REPORTER::add_report;
    } adding;
    adding.add_report("Synthesis Report");
    // Adding the same name twice keeps both entries; the list does not remove duplicates.
    adding.add_report("Synthesis Report");
    EXPECT_EQ(adding.get_available_reports(), (std::vector<std::string>{"Synthesis Report", "Synthesis Report"}));
    delete reporter;  // the report objects are not its own
}

}  // namespace
