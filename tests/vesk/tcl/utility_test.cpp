// The small utility commands: which need a stage or a design and what each
// hands on.
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "cfg/cfg.h"
#include "crep/crep.h"
#include "ddm/ddm.h"
#include "gtn/gtn_dumpers.h"
#include "gen/gen.h"
#include "mirv/mirv.h"
#include "package_interpreter.h"
#include "quiet_messages.h"
#include "tarn/tarn.h"
#include "vesk_rtl_stage_fixture.h"
#include "stage/vesk_stage_internal.h"

namespace {

// Runs small Tcl commands and checks their effect on process-wide state: the current RTL stage,
// the constraints reporter, the progress value and the installed netlist dumpers. That state
// outlives a test, so SetUp installs the executable interface before the interpreter starts, and
// TearDown clears what a test may have changed. Tests that need a design call open_project, whose
// flag decides whether the last flow counts as successful; having no stage and having a stage
// after a failed flow lead to different results.
class VeskUtilityCommands : public ::testing::Test, protected VESK_TEST_INTERPRETER {
protected:
    void SetUp() override {
        SYNTH::VESK::vesk_set_exe_interface(&exe);
        cdb_constraints_reporter_reset();
        ASSERT_EQ(start(), TCL_OK);
    }
    void TearDown() override {
        stop();
        // The stage goes while the executable interface is still installed. The project is a
        // member of the fixture, so it is destroyed only after TearDown.
        delete vesk_current_rtl_stage();
        SYNTH::VESK::vesk_set_exe_interface(nullptr);
        TARN_ROOT::get().reset();
        gen_reset_paths();
        cfg_reset();
        cdb_constraints_reporter_reset();
        // Without this, the check that nothing is installed before the command would depend on the
        // order of the tests.
        gtn_set_dumper_fns(nullptr, nullptr);
    }
    // A project with a stage whose flow-success flag is as given.
    void open_project(bool flow_successful) {
        project = std::make_unique<VESK_TEST_PROJECT>();
        project->open();
        gen_set_project_dir_path(project->dir());
        VESK_RTL_STAGE* stage = VESK_RTL_STAGE::get_current_rtl_stage(false, false, false);
        // An assertion leaves only this helper and not the test, which is why callers look at
        // HasFatalFailure before going on.
        ASSERT_NE(stage, nullptr);
        stage->set_flow_success(flow_successful);
    }

    QUIET_MESSAGES quiet;
    VESK_TEST_EXE exe;
    std::unique_ptr<VESK_TEST_PROJECT> project;
};

TEST_F(VeskUtilityCommands, WithoutAStageOrDesign) {
    struct CASE {
        const char* command;
        int status;
        const char* text;
    };
    // Here the error is the result of a failed command and has no line end; after a failed flow
    // the same words are printed by a command that succeeds, and end in one.
    const CASE cases[] = {
        {"update_progress_bar -progress_bar_percent 40", TCL_ERROR, "ERROR: Current design not found"},
        {"vesk::post_process_constraints", TCL_ERROR, "ERROR: Current design not found"},
        {"init_synthesis_constraints_propagation_reporter", TCL_OK, ""},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(run(c.command), c.status) << c.command;
        EXPECT_EQ(text, c.text) << c.command;
    }
    // The last command gives no text, so its effect is read from the reporter's state.
    EXPECT_TRUE(cdb_constraints_reporter_is_started());
    EXPECT_EQ(cdb_constraints_reporter_stage(), CONSTRAINTS_PROPAGATION_REPORT_STAGE_SYNTHESIS);
}

TEST_F(VeskUtilityCommands, ProgressIsPassedOnUnchecked) {
    open_project(true);
    if (HasFatalFailure()) return;
    ASSERT_EQ(run("update_progress_bar -progress_bar_percent 150"), TCL_OK) << text;
    EXPECT_EQ(MIRV_FRAMEWORK::get_mirv_instance()->get_facade()->get_progress(), 150);
    EXPECT_EQ(run("update_progress_bar"), TCL_ERROR) << "the percentage is required";
}

TEST_F(VeskUtilityCommands, AfterAFailedStepTheCommandsSaySoAndStillWork) {
    open_project(false);
    if (HasFatalFailure()) return;
    EXPECT_EQ(run("update_progress_bar -progress_bar_percent 7"), TCL_OK);
    EXPECT_EQ(text, "ERROR: Current design not found\n") << "printed, as the command succeeds";
    EXPECT_EQ(MIRV_FRAMEWORK::get_mirv_instance()->get_facade()->get_progress(), 7);
    EXPECT_EQ(run("vesk::post_process_constraints"), TCL_OK) << text;
}

// After the command, a design-model dump asked of the generic netlist
// library is written, without any design or stage.
TEST_F(VeskUtilityCommands, DesignModelDumpsAreWrittenOnceInstalled) {
    DDM_DB db("work");
    DDM_MODULE* leaf = DDM_MODULE::allocate(&db, "leaf");
    DDM_MODULE* top = DDM_MODULE::allocate(&db, "top");
    // The net is created within the call and handed to the port, so the dump lists clk twice, as
    // input and as net.
    DDM_PORT::allocate(top, "clk", 0, DDM_NET::allocate(top, "clk"), DDM_PORT::INPUT);
    DDM_INSTANCE::allocate(top, leaf, "u_leaf");
    const std::string file = (std::filesystem::temp_directory_path() / ("ddm_dump_" + std::to_string(getpid()))).string();
    EXPECT_FALSE(gtn_dump_module(top, file)) << "nothing is installed before the command";
    ASSERT_EQ(run("initialize_ddm_dump_functions"), TCL_OK) << text;
    ASSERT_TRUE(gtn_dump_module(top, file));
    std::stringstream dumped;
    dumped << std::ifstream(file).rdbuf();
    EXPECT_EQ(dumped.str(), "module top\n  input clk\n  net clk\n  instance u_leaf of leaf\nendmodule\n");
    ASSERT_TRUE(gtn_dump_db(&db, file));
    std::stringstream whole;
    whole << std::ifstream(file).rdbuf();
    // A search limited to position 0 is a starts-with test: the second dump must replace the first
    // in the same file, with leaf before top as they were allocated.
    EXPECT_EQ(whole.str().rfind("database work\nmodule leaf\nendmodule\nmodule top\n", 0), 0u) << whole.str();
    std::filesystem::remove(file);
}

}  // namespace
