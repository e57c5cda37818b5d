// The analyze_files and elaborate commands in a real Tcl interpreter on
// small real designs: for each command, stage state and step result, the
// status, the error text, the flow-success flag afterwards and the report
// written; and which of the two commands makes "partitioned" the current
// snapshot.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "atcl/atcl.h"
#include "basex/basex.h"
#include "cfg/cfg.h"
#include "gen/gen.h"
#include "ipc/ipc.h"
#include "mirv/mirv.h"
#include "mirv/mirv_reports.h"
#include "msg/msg.h"
#include "package_interpreter.h"
#include "quiet_messages.h"
#include "rdb/rdb.h"
#include "tamxi/tamxi.h"
#include "tarn/tarn.h"
#include "test_requirements.h"
#include "vesk_interactive_synthesis.h"
#include "vesk_rtl_stage_fixture.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_stage_internal.h"

namespace fs = std::filesystem;

namespace {

const fs::path kData = fs::path(TORVANE_TEST_DATA) / "elab" / "parts";

enum DESIGN {
    GOOD,            // good.v: top "good" with a child partition that elaborates
    BAD,             // top.v: the child u_g has no entity, so elaboration fails
    UNDONE,          // good.v, with the child's elaborated state taken back by an agent
    BROKEN_SOURCE,   // the settings name a source file with a syntax error
};

const char* const kAnalysisReport = "Analysis & Elaboration/Analysis & Elaboration Summary";
const char* const kQuickReport = "Quick Elaboration/Quick Elaboration Summary";

class TclFlowTest : public ::testing::Test, protected VESK_TEST_INTERPRETER {
protected:
    void open(DESIGN design, bool analyze) {
        TORVANE_REQUIRE_TOOLS("yosys");
        SYNTH::VESK::vesk_set_exe_interface(&exe);
        RDB_REPORT::reset();
        std::string settings = "family = Fenwyr\n";
        if (design == BAD)
            settings += "top = top\npartition = c_part : |u_c\npartition = g_part : |u_g\n";
        else
            settings += "top = good\npartition = c_part : |u_c\n";
        if (design == BROKEN_SOURCE) settings += "source = broken.v\n";
        project = std::make_unique<VESK_TEST_PROJECT>(settings);
        const std::string file = design == BAD ? "top.v" : "good.v";
        fs::copy_file(kData / file, fs::path(project->dir()) / file);
        if (design == BROKEN_SOURCE) std::ofstream(fs::path(project->dir()) / "broken.v") << "module broken(;\n";
        project->open();
        gen_set_project_dir_path(project->dir());
        stage = VESK_RTL_STAGE::get_current_rtl_stage(false, false, false);
        ASSERT_NE(stage, nullptr);
        if (analyze) {
            ASSERT_TRUE(stage->analyze_files({file}, std::string()));
        }
        if (design == UNDONE) undo_elaboration_of("c_part");
        start_interpreter();
    }
    // Takes back the elaborated state of the partition as soon as it is set,
    // so that the top elaborates while that partition stays unelaborated.
    void undo_elaboration_of(const std::string& name) {
        undoing = std::make_unique<VESK_RECORDING_AGENT>(stage);
        undoing->on_partition_state_changed = [this, name](TARN_PARTITION& p, auto, auto to) {
            if (p.get_name() == name && to == VESK_RTL_STAGE::PARTITION_STATE::SOURCE)
                stage->get_impl()->set_partition_state(&p, VESK_RTL_STAGE::PARTITION_STATE::NONE);
        };
    }
    void start_interpreter() {
        ASSERT_EQ(start(), TCL_OK);
    }
    void TearDown() override {
        stop();
        undoing.reset();
        delete vesk_current_rtl_stage();
        SYNTH::VESK::vesk_set_exe_interface(nullptr);
        BASEX_DDM_WRAPPER::cleanup_wrappers();
        gen_reset_paths();
        cfg_reset();
        tamxi_clear_generators();
        RDB_REPORT::reset();
    }
    // The status cell of the report table at path; "" when there is no such table.
    std::string report_status(const std::string& path) {
        RDB_OBJECT* o = RDB_REPORT::get_report()->get_main_folder()->find_object_by_path(path);
        if (o == nullptr || o->get_kind() != RDB_OBJECT::KIND_TABLE) return {};
        auto* t = static_cast<RDB_TABLE_OBJECT*>(o);
        return t->get_number_of_rows() ? t->get_row(0)[1]->get_text() : std::string();
    }

    void snapshot_case(bool on) {
        open(GOOD, false);
        if (IsSkipped() || HasFatalFailure()) return;
        if (!on) cfg_set_off("vesk_set_current_snapshot_analyze");
        TARN_DESIGN* design = stage->get_current_design();
        ASSERT_EQ(run("analyze_files -files {good.v}"), TCL_OK) << text;
        EXPECT_EQ(design->get_current_snapshot().has_value(), on);
        design->set_current_snapshot(TARN_SNAPSHOT_BASE::NONE);
        ASSERT_EQ(run("elaborate"), TCL_OK) << text;
        EXPECT_EQ(*design->get_current_snapshot(), on ? TARN_SNAPSHOT_BASE::NONE : TARN_SNAPSHOT_BASE::PARTITIONED);
    }

    QUIET_MESSAGES quiet;
    VESK_TEST_EXE exe;
    std::unique_ptr<VESK_TEST_PROJECT> project;
    VESK_RTL_STAGE* stage = nullptr;
    std::unique_ptr<VESK_RECORDING_AGENT> undoing;
};

struct FLOW_CASE {
    const char* label;
    DESIGN design;
    bool analyzed;     // the design's file analyzed before the command
    bool flag_before;  // flow-success flag when the command starts
    const char* command;
    int status;
    const char* text;      // expected in the printed or returned text ("" = no text at all)
    const char* not_text;  // must not appear (null: no check)
    bool flag_after;
    const char* analysis_report;  // status prefix of that report, or null when none is written
    const char* quick_report;
};

const FLOW_CASE kFlowCases[] = {
    {"AnalyzeThreeFilesFails", GOOD, false, true, "analyze_files -files {good.v gone1.v gone2.v}", TCL_ERROR,
     "ERROR: Analysis Failed for 3 Files", nullptr, false, "Failed - ", nullptr},
    {"AnalyzeProjectSourcesFails", BROKEN_SOURCE, false, true, "analyze_files", TCL_ERROR,
     "ERROR: Analysis Failed", "Files", false, "Failed - ", nullptr},
    // Lint reports the failure and lets the script go on; the quick report
    // is printed while the flag is up, and the flag ends down.
    {"AnalyzeLintFailureReturnsOk", GOOD, false, true, "analyze_files -lint -files {gone.v}", TCL_OK,
     "ERROR: Analysis Failed for 1 Files", nullptr, false, nullptr, "Successful - "},
    {"AnalyzeSucceedsWithoutReport", GOOD, false, true, "analyze_files -files {good.v} -quick_elab off", TCL_OK, "",
     nullptr, true, nullptr, nullptr},
    {"AnalyzeRefusedAfterFailedStep", GOOD, false, false, "analyze_files -files {good.v}", TCL_ERROR,
     "ERROR: Current design not found", "Analysis Failed", false, nullptr, nullptr},
    {"ElaborateSucceedsWithoutReport", GOOD, true, true, "elaborate", TCL_OK, "", nullptr, true, nullptr, nullptr},
    {"ElaborateTopFails", BAD, true, true, "elaborate", TCL_ERROR,
     "ERROR: Elaboration Failed for Partition(s) \"Top\"", nullptr, false, "Failed - ", nullptr},
    {"ElaborateLeavesPartitionUnelaborated", UNDONE, true, true, "elaborate", TCL_ERROR,
     "ERROR: Elaboration Failed for Partition(s) \"c_part\"", nullptr, false, "Failed - ", nullptr},
    // Quick elaboration reports through the quick report even on success,
    // and makes no partition walk (the unelaborated child goes unnoticed).
    {"QuickElaborationReportsOnSuccess", UNDONE, true, true, "elaborate -quick_elab design_analysis", TCL_OK, "",
     nullptr, true, nullptr, "Successful - "},
    {"LintElaborationFailure", BAD, true, true, "elaborate -lint", TCL_ERROR,
     "ERROR: Elaboration Failed for Partition(s) \"Top\"", nullptr, false, nullptr, "Failed - "},
    // The lenient guard says so, elaborates anyway, and a success leaves
    // the flag down.
    {"ElaborateAfterFailedStepGoesOn", GOOD, true, false, "elaborate", TCL_OK, "ERROR: Current design not found",
     "Elaboration Failed", false, nullptr, nullptr},
};

void PrintTo(const FLOW_CASE& c, std::ostream* os) { *os << c.label; }

class TclFlowCaseTest : public TclFlowTest, public ::testing::WithParamInterface<FLOW_CASE> {};

TEST_P(TclFlowCaseTest, StatusTextFlagAndReport) {
    const FLOW_CASE& c = GetParam();
    open(c.design, c.analyzed);
    if (IsSkipped() || HasFatalFailure()) return;
    stage->set_flow_success(c.flag_before);
    EXPECT_EQ(run(c.command), c.status) << text;
    if (*c.text == '\0')
        EXPECT_EQ(text, "");
    else
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
    if (c.not_text) {
        EXPECT_EQ(text.find(c.not_text), std::string::npos) << text;
    }
    EXPECT_EQ(stage->is_flow_successful(), c.flag_after);
    if (c.analysis_report)
        EXPECT_EQ(report_status(kAnalysisReport).rfind(c.analysis_report, 0), 0u) << report_status(kAnalysisReport);
    else
        EXPECT_EQ(report_status(kAnalysisReport), "");
    if (c.quick_report)
        EXPECT_EQ(report_status(kQuickReport).rfind(c.quick_report, 0), 0u) << report_status(kQuickReport);
    else
        EXPECT_EQ(report_status(kQuickReport), "");
}

INSTANTIATE_TEST_SUITE_P(Commands, TclFlowCaseTest, ::testing::ValuesIn(kFlowCases),
                         [](const ::testing::TestParamInfo<FLOW_CASE>& info) { return info.param.label; });

// A failed elaboration's report reaches the project's report file.
TEST_F(TclFlowTest, FailedElaborationWritesTheReportFile) {
    open(BAD, true);
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(run("elaborate"), TCL_ERROR);
    mirv_finish_compilation_report();  // the end of the run
    ASSERT_TRUE(fs::exists(mirv_get_compilation_report_path()));
    std::ifstream in(mirv_get_compilation_report_path());
    std::stringstream report;
    report << in.rdbuf();
    EXPECT_NE(report.str().find("Analysis & Elaboration Status ; Failed - "), std::string::npos) << report.str();
}

// By the switch, exactly one of the two commands makes "partitioned" the
// design's current snapshot.
TEST_F(TclFlowTest, SnapshotSetByAnalyzeFilesWhenTheSwitchIsOn) { snapshot_case(true); }
TEST_F(TclFlowTest, SnapshotSetByElaborateWhenTheSwitchIsOff) { snapshot_case(false); }

// Without a project there is no stage: both commands refuse.
TEST_F(TclFlowTest, NoStageRefusesBothCommands) {
    SYNTH::VESK::vesk_set_exe_interface(&exe);
    TARN_ROOT::get().reset();
    RDB_REPORT::reset();
    start_interpreter();
    for (const char* command : {"analyze_files -files {good.v}", "elaborate"}) {
        EXPECT_EQ(run(command), TCL_ERROR) << command;
        EXPECT_EQ(text, "ERROR: Current design not found") << command;
    }
    EXPECT_TRUE(RDB_REPORT::get_report()->get_main_folder()->objects().empty());
}

}  // namespace
