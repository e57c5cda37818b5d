// Reporter state and the report factory's plain-text and HTML forms.
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "cfg/cfg.h"
#include "dcl/dcl.h"
#include "fio/fio.h"
#include "mirv/mirv.h"
#include "mirv/mirv_reports.h"
#include "msg/msg.h"
#include "noc/noc.h"
#include "quiet_messages.h"
#include "rdb/rdb.h"
#include "tarn/tarn.h"
#include "vesk_reporter.h"
#include "vesk_rtl_stage_fixture.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_stage_internal.h"

namespace {

// Makes the report object it was given (or none) once per request.
class TEST_FACTORY : public VESK_REPORT_FACTORY {
public:
    TEST_FACTORY() : VESK_REPORT_FACTORY(nullptr) {}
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
    const std::string path =
        (std::filesystem::temp_directory_path() / ("vesk_reporter_" + std::to_string(getpid()))).string();
    {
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
    EXPECT_EQ(written(factory, false), "\n");
    EXPECT_EQ(written(factory, true), "");

    factory.kind = TEST_FACTORY::TABLE;
    std::ostringstream table_text, table_html;
    RDB_TABLE_OBJECT expected("Gates", {"Name", "Count"});
    expected.add_row(std::vector<std::string>{"and", "3"});
    rdb_write_text(expected, table_text);
    rdb_write_html(expected, table_html);
    EXPECT_EQ(written(factory, false), table_text.str() + "\n");
    EXPECT_EQ(written(factory, true), table_html.str());  // a table has no heading

    factory.kind = TEST_FACTORY::FOLDER;
    std::string html = written(factory, true);
    EXPECT_EQ(html.rfind("<BR><B><U>Fits &lt;a&amp;b&gt;</U></B><BR>\n", 0), 0u) << html;
}

TEST(ReporterTest, StateAndAccessors) {
    VESK_REPORTER* reporter = VESK_REPORTER::create(nullptr);
    EXPECT_TRUE(reporter->get_available_reports().empty());
    EXPECT_EQ(reporter->get_current_table(), nullptr);
    RDB_FOLDER_OBJECT folder("f");
    RDB_TABLE_OBJECT table("t", {"A"});
    reporter->change_object(&folder);
    EXPECT_EQ(reporter->get_current_table(), nullptr);
    reporter->change_object(&table);
    EXPECT_EQ(reporter->get_current_table(), &table);
    reporter->change_object(nullptr);
    EXPECT_EQ(reporter->get_current_table(), nullptr);

    struct ADDING : VESK_REPORTER {
        ADDING() : VESK_REPORTER(nullptr) {}
        using VESK_REPORTER::add_report;
    } adding;
    adding.add_report("Synthesis Report");
    adding.add_report("Synthesis Report");
    EXPECT_EQ(adding.get_available_reports(), (std::vector<std::string>{"Synthesis Report", "Synthesis Report"}));
    delete reporter;  // the report objects are not its own
}

// A reporter on a real stage of an open project, with the report, the
// network-on-chip requests and the messages cleared.
class ReporterRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        SYNTH::VESK::vesk_set_exe_interface(&exe);
        RDB_REPORT::reset();
        NCT::clear_requests();
        project.open();
        stage = VESK_RTL_STAGE::get_current_rtl_stage(false, false, false);
        ASSERT_NE(stage, nullptr);
        reporter.reset(VESK_REPORTER::create(stage));
        facade()->set_vesk_current_partition("Top");
    }
    void TearDown() override {
        reporter.reset();
        delete vesk_current_rtl_stage();
        SYNTH::VESK::vesk_set_exe_interface(nullptr);
        MSG_INTERNAL_ERROR::set_throw_for_tests(true);
        cfg_reset();
        DCL_ENV::set_dni_mode(false);
        facade()->set_vesk_current_partition("");
        RDB_REPORT::reset();
        NCT::clear_requests();
    }
    CMP_FACADE* facade() { return MIRV_FRAMEWORK::get_mirv_instance()->get_facade(); }
    RDB_FOLDER_OBJECT* main_folder() { return RDB_REPORT::get_report()->get_main_folder(); }
    // The value of the row named `row` in the table at `path`; "" when absent.
    std::string cell(const std::string& path, const std::string& row) {
        RDB_OBJECT* o = main_folder()->find_object_by_path(path);
        if (o == nullptr || o->get_kind() != RDB_OBJECT::KIND_TABLE) return {};
        auto* t = static_cast<RDB_TABLE_OBJECT*>(o);
        for (size_t r = 0; r < t->get_number_of_rows(); ++r)
            if (t->get_row(r)[0]->get_text() == row) return t->get_row(r)[1]->get_text();
        return {};
    }
    std::vector<std::string> debug_lines_of(const std::function<void()>& f) {
        std::vector<std::string> lines;
        msg_debug_capture(&lines);
        msg_set_initialized(true);
        MSG_D::set_level("VESK", 2);
        f();
        msg_debug_capture(nullptr);
        return lines;
    }
    static bool has_line(const std::vector<std::string>& lines, const std::string& text) {
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    void panels(bool always) {
        if (always) cfg_set_on("vesk_always_print_ipcores_panel");
        TARN_DESIGN* design = stage->get_current_design();
        ASSERT_NE(design->create_partition(design->get_top_partition(), "child"), nullptr);
        struct CASE {
            const char* report;
            const char* partition;
            const char* expected;  // debug line, or null for none
        } cases[] = {
            {"Synthesis Report", "Top", "Creating ipcores panel"},
            {"Synthesis Report", "child", always ? "Creating ipcores panel" : nullptr},
            {"Synthesis Pre-compiled Partition Report", "Top",
             "Creating ipcores panel for pre-compiled top-level partition"},
            {"Synthesis Pre-compiled Partition Report", "child", nullptr},
        };
        for (const CASE& c : cases) {
            SCOPED_TRACE(std::string(c.report) + " " + c.partition);
            facade()->set_vesk_current_partition(c.partition);
            auto lines = debug_lines_of([&] { reporter->run(c.report, options); });
            if (c.expected)
                EXPECT_TRUE(has_line(lines, c.expected));
            else
                EXPECT_FALSE(has_line(lines, "Creating ipcores panel"));
        }
    }

    QUIET_MESSAGES quiet;
    VESK_TEST_EXE exe;
    VESK_TEST_PROJECT project;
    VESK_RTL_STAGE* stage = nullptr;
    std::unique_ptr<VESK_REPORTER> reporter;
    const VESK_REPORTER::OPTIONS options{61};
};

// Every known name writes its bundle and gives false; the network-on-chip
// file is asked for after the final synthesis and analysis bundles only.
TEST_F(ReporterRunTest, EachBundleNameWritesItsTablesAndGivesFalse) {
    struct CASE {
        const char* name;
        const char* table;  // path of the table the bundle writes
        const char* noc;    // network-on-chip stage asked for, or null
    } cases[] = {
        {"Analysis and Elaboration Report", "Analysis & Elaboration/Analysis & Elaboration Summary",
         "Analysis and Elaboration"},
        {"Quick Elaboration Report", "Quick Elaboration/Quick Elaboration Summary", nullptr},
        {"Synthesis Final Report", "Synthesis/Synthesis Summary", "Synthesis"},
        {"Synthesis Report", "Synthesis/Partition \"Top\"/Partition Synthesis Summary", nullptr},
        {"Synthesis Pre-compiled Partition Report",
         "Synthesis/Partition \"Top\"/Pre-compiled Partition Synthesis Summary", nullptr},
        {"Pre-compiled Component Synthesis Report",
         "Synthesis/Partition \"Top\"/Pre-compiled Component Synthesis Summary", nullptr},
        {"Synthesis Flow Report", "Flow Summary/Flow Summary", nullptr},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        RDB_REPORT::reset();
        NCT::clear_requests();
        EXPECT_FALSE(reporter->run(c.name, options));
        EXPECT_NE(main_folder()->find_object_by_path(c.table), nullptr);
        EXPECT_EQ(NCT::get_requested_stages(),
                  c.noc ? std::vector<std::string>{c.noc} : std::vector<std::string>{});
    }
}

// Only the exact name matches: no case folding, no trimming; the
// table-filling reports of this build fill nothing and say so with false.
TEST_F(ReporterRunTest, NamesMatchExactlyAndUnknownNamesWriteNothing) {
    for (const char* name : {"analysis and elaboration report", "Analysis and Elaboration Report ",
                             " Quick Elaboration Report", "Synthesis report", "", "Check Connections",
                             "Report Parameters", "Report Assignments", "PR Initial Conditions Report"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(reporter->run(name, options));
        EXPECT_TRUE(main_folder()->objects().empty());
        EXPECT_TRUE(NCT::get_requested_stages().empty());
    }
}

// The bundles print the stage's flag of the moment.
TEST_F(ReporterRunTest, BundlesShowTheFlowSuccessFlag) {
    const std::string summary = "Analysis & Elaboration/Analysis & Elaboration Summary";
    stage->set_flow_success(false);
    reporter->run("Analysis and Elaboration Report", options);
    EXPECT_EQ(cell(summary, "Analysis & Elaboration Status").rfind("Failed - ", 0), 0u)
        << cell(summary, "Analysis & Elaboration Status");
    EXPECT_EQ(cell(summary, "Top-level Entity Name"), "top");
    stage->set_flow_success(true);
    reporter->run("Analysis and Elaboration Report", options);
    EXPECT_EQ(cell(summary, "Analysis & Elaboration Status").rfind("Successful - ", 0), 0u);
    // Printed twice, the bundle keeps one table.
    auto* folder = static_cast<RDB_FOLDER_OBJECT*>(main_folder()->find_object("Analysis & Elaboration"));
    EXPECT_EQ(folder->objects().size(), 2u);
}

// The bundle goes to the compilation's report file of the open project when
// the run ends, not before: a run killed half way leaves the last report.
TEST_F(ReporterRunTest, BundleIsWrittenToTheReportFile) {
    stage->set_flow_success(false);
    MSG_E error;
    error.fill("Something broke/EVESK_TEST_ERROR");
    error.post();
    reporter->run("Analysis and Elaboration Report", options);
    EXPECT_FALSE(std::filesystem::exists(project.dir() + "/synthesis.rpt"));
    mirv_finish_compilation_report();
    std::ifstream in(project.dir() + "/synthesis.rpt");
    ASSERT_TRUE(in.good());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("; Analysis & Elaboration/Analysis & Elaboration Summary"), std::string::npos);
    EXPECT_NE(text.str().find("Analysis & Elaboration Status ; Failed - "), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("Something broke"), std::string::npos);
}

// The IP cores panel follows the synthesis bundle of the top partition, or
// of any partition when the switch says always; the pre-compiled bundle
// adds it for the top partition only. The switch is read once per process,
// so each setting has a test of its own.
TEST_F(ReporterRunTest, IpCoresPanelForTheTopPartitionOnly) { panels(false); }
TEST_F(ReporterRunTest, IpCoresPanelForEveryPartitionWhenAlwaysOn) { panels(true); }

// Without a current partition the top-partition test is an internal error,
// after the bundle has been printed.
TEST_F(ReporterRunTest, EmptyCurrentPartitionIsAnInternalErrorAfterTheBundle) {
    MSG_INTERNAL_ERROR::set_throw_for_tests(true);
    facade()->set_vesk_current_partition("");
    try {
        reporter->run("Synthesis Report", options);
        ADD_FAILURE() << "no internal error";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.condition, "facade->get_vesk_current_partition() != \"\"");
    }
    EXPECT_NE(main_folder()->find_object_by_path("Synthesis/Partition Synthesis Summary"), nullptr);
    facade()->set_vesk_current_partition("nowhere");
    try {
        reporter->is_top_level_partition();
        ADD_FAILURE() << "no internal error";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.condition, "Couldn't find partition with block name \"nowhere\".");
    }
}

// A flow report that the compiler utility library refuses (its table made
// read-only) is an error message, not the end of the run; in design-interface
// mode the folder's objects are made writable first and the update succeeds.
TEST_F(ReporterRunTest, FlowReportErrorIsPostedAndDesignInterfaceModeMakesItWritable) {
    ASSERT_FALSE(reporter->run("Synthesis Flow Report", options));
    const std::string path = "Flow Summary/Flow Summary";
    auto* table = static_cast<RDB_TABLE_OBJECT*>(main_folder()->find_object_by_path(path));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(cell(path, "Flow Status").rfind("Successful - ", 0), 0u);
    table->set_writable(false);
    stage->set_flow_success(false);
    EXPECT_FALSE(reporter->run("Synthesis Flow Report", options));
    auto errors = msg_get_default_report()->find("EVESK_FLOW_REPORT_NOT_UPDATED");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].text.find("is not writable"), std::string::npos) << errors[0].text;
    EXPECT_EQ(cell(path, "Flow Status").rfind("Successful - ", 0), 0u);  // left as it was

    DCL_ENV::set_dni_mode(true);
    EXPECT_FALSE(reporter->run("Synthesis Flow Report", options));
    EXPECT_EQ(msg_get_default_report()->find("EVESK_FLOW_REPORT_NOT_UPDATED").size(), 1u);
    EXPECT_EQ(cell(path, "Flow Status").rfind("Failed - ", 0), 0u);
}

// With no current design the flow report names no top-level entity.
TEST_F(ReporterRunTest, FlowReportWithoutCurrentDesignHasNoNamespace) {
    MIRV_REPORT_INFO_BUNDLE bundle(MIRV_FRAMEWORK::get_mirv_instance());
    ASSERT_TRUE(mirv_get_flow_folder(bundle.flow_report_name).has_value());
    ASSERT_TRUE(mirv_vesk_update_flow_report(bundle, true, 3723000, nullptr).has_value());
    EXPECT_EQ(cell("Flow Summary/Flow Summary", "Top-level Entity Name"), "--");
    EXPECT_EQ(cell("Flow Summary/Flow Summary", "Elapsed Time"), "01:02:03");
    EXPECT_TRUE(mirv_get_flow_folder("").has_error());
}

}  // namespace
