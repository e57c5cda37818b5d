// The report commands of the Tcl package against a recording report
// manager: which report each runs, the panels they leave, the files
// write_rtl_report names, and their refusals.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cfg/cfg.h"
#include "mirv/mirv.h"
#include "package_interpreter.h"
#include "quiet_messages.h"
#include "rdb/rdb.h"
#include "vesk_reporter.h"
#include "vesk_rtl_stage_fixture.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_stage_internal.h"

namespace {

class RECORDING_MANAGER : public VESK_REPORT_MANAGER {
public:
    RDB_REPORT* get_report() override { return RDB_REPORT::get_report(); }
    void reserved_operation_2() override {}
    void table_created(RDB_TABLE_OBJECT* table) override { calls.push_back("table_created " + table->get_name()); }
    bool write_report(bool lomb, bool ascii, bool xml, bool flag) override {
        calls.push_back("write_report " + std::to_string(lomb) + std::to_string(ascii) + std::to_string(xml) +
                        std::to_string(flag));
        return answer;
    }
    void set_report_mode(int mode) override { calls.push_back("set_report_mode " + std::to_string(mode)); }
    std::vector<std::string> calls;
    bool answer = true;
};

class EXE_WITH_MANAGER : public VESK_TEST_EXE {
public:
    VESK_REPORT_MANAGER* get_report_manager() override { return manager; }
    VESK_REPORT_MANAGER* manager = nullptr;
};

class TclReportTest : public ::testing::Test, protected VESK_TEST_INTERPRETER {
protected:
    void SetUp() override {
        SYNTH::VESK::vesk_set_exe_interface(&exe);
        exe.manager = &manager;
        RDB_REPORT::reset();
        project.open();
        ASSERT_EQ(start(), TCL_OK);
    }
    void TearDown() override {
        stop();
        delete vesk_current_rtl_stage();
        SYNTH::VESK::vesk_set_exe_interface(nullptr);
        RDB_REPORT::reset();
    }
    RDB_FOLDER_OBJECT* synthesis_folder() {
        return rdb_get_folder_by_name(RDB_REPORT::get_report()->get_main_folder(), RDB_TECHNOLOGY_MAPPER2, false);
    }
    std::string in_project(const std::string& name) { return project.dir() + "/" + name; }

    QUIET_MESSAGES quiet;
    EXE_WITH_MANAGER exe;
    RECORDING_MANAGER manager;
    VESK_TEST_PROJECT project;
};

// Each panel command leaves one panel of its name however often it runs;
// the parameter and assignment commands hand their table to the manager.
TEST_F(TclReportTest, PanelCommandsLeaveOnePanelEach) {
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(run("check_rtl_connections"), TCL_OK) << text;
        ASSERT_EQ(run("check_rtl_connections -panel_name Mine"), TCL_OK) << text;
        ASSERT_EQ(run("report_rtl_parameters -partition T*"), TCL_OK) << text;
        ASSERT_EQ(run("report_rtl_assignments"), TCL_OK) << text;
    }
    std::vector<std::string> names;
    for (const auto& object : synthesis_folder()->objects()) names.push_back(object->get_name());
    EXPECT_EQ(names, (std::vector<std::string>{"Check RTL Connections", "Mine", "RTL Parameters for Partition(s) T*",
                                               "Source Assignments for Partition(s) *"}));
    EXPECT_EQ(manager.calls, (std::vector<std::string>{"table_created RTL Parameters for Partition(s) T*",
                                                       "table_created Source Assignments for Partition(s) *",
                                                       "table_created RTL Parameters for Partition(s) T*",
                                                       "table_created Source Assignments for Partition(s) *"}));
    EXPECT_EQ(run("report_rtl_parameters -partition Nowhere"), TCL_ERROR);
    EXPECT_EQ(text, "ERROR: Partition \"Nowhere\" not found");
}

// Without -filename the manager writes, told the forms asked for.
TEST_F(TclReportTest, WriteRtlReportHandsTheFormsToTheManager) {
    struct CASE {
        const char* command;
        const char* call;
    } cases[] = {
        {"write_rtl_report", "write_report 0000"},
        {"write_rtl_report -ascii", "write_report 0100"},
        {"write_rtl_report -xml -lomb", "write_report 1010"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.command);
        manager.calls.clear();
        EXPECT_EQ(run(c.command), TCL_OK) << text;
        EXPECT_EQ(manager.calls, std::vector<std::string>{c.call});
    }
    manager.answer = false;
    EXPECT_EQ(run("write_rtl_report -ascii"), TCL_ERROR);
}

// With -filename F each form asked for is written: ".xml" and ".txt" are
// added unless F ends in exactly that extension; the archive form is F.
TEST_F(TclReportTest, WriteRtlReportNamesItsFiles) {
    struct CASE {
        const char* options;
        const char* name;
        std::vector<std::string> written;
    } cases[] = {
        {"-xml -ascii", "out", {"out.txt", "out.xml"}},
        {"-xml", "out.rpt", {"out.rpt.xml"}},
        {"-xml", "out.xml", {"out.xml"}},
        {"-xml", "out.XML", {"out.XML.xml"}},
        {"-ascii", "out.txt", {"out.txt"}},
        {"", "out", {}},
        {"-lomb", "out", {"out"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.options) + " " + c.name);
        const std::filesystem::path dir = in_project("w");
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        ASSERT_EQ(run("write_rtl_report " + std::string(c.options) + " -filename " + (dir / c.name).string()), TCL_OK)
            << text;
        std::vector<std::string> written;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) written.push_back(entry.path().filename());
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, c.written);
    }
    EXPECT_EQ(run("write_rtl_report -ascii -filename " + in_project("missing/out")), TCL_ERROR);
}

// Nothing can be written without a report manager or a current design: the
// command fails instead of passing with no file.
TEST_F(TclReportTest, WriteRtlReportFailsWithoutManagerOrDesign) {
    exe.manager = nullptr;
    EXPECT_EQ(run("write_rtl_report -ascii -filename " + in_project("out")), TCL_ERROR);
    EXPECT_NE(text.find("No report manager"), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(in_project("out.txt")));
    SYNTH::VESK::vesk_set_exe_interface(nullptr);
    EXPECT_EQ(run("write_rtl_report -ascii"), TCL_ERROR);
}

// synthesis_report prints the final synthesis report, or the elaboration
// report asked for (analysis and elaboration wins over quick elaboration).
TEST_F(TclReportTest, SynthesisReportPicksItsReport) {
    struct CASE {
        const char* command;
        const char* folder;
    } cases[] = {
        {"synthesis_report", "Synthesis"},
        {"synthesis_report -quick_elab", "Quick Elaboration"},
        {"synthesis_report -quick_elab -analysis_and_elab", "Analysis & Elaboration"},
        {"synthesis_flow_report", "Flow Summary"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.command);
        RDB_REPORT::reset();
        EXPECT_EQ(run(c.command), TCL_OK) << text;
        std::vector<std::string> folders;
        for (const auto& object : RDB_REPORT::get_report()->get_main_folder()->objects())
            folders.push_back(object->get_name());
        EXPECT_EQ(folders, std::vector<std::string>{c.folder});
    }
}

}  // namespace

namespace {

// With reports switched off the stage's report operations succeed and
// print nothing.
TEST_F(TclReportTest, ReportsSwitchedOffPrintNothing) {
    cfg_set_off("vesk_print_reports");
    EXPECT_EQ(run("synthesis_report"), TCL_OK) << text;
    EXPECT_EQ(run("synthesis_flow_report"), TCL_OK) << text;
    EXPECT_TRUE(RDB_REPORT::get_report()->get_main_folder()->objects().empty());
    cfg_reset();
}

}  // namespace
