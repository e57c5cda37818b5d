// The structured-ASIC commands outside and inside the structured-ASIC flow,
// without a design: which look at their arguments, which need a design and
// what each answers.
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "cfg/cfg.h"
#include "msg/msg.h"
#include "sfv/sfv_tamsel.h"
#include "package_interpreter.h"
#include "quiet_messages.h"
#include "sutil/sutil_sasic.h"

namespace {

class VeskSasicCommands : public ::testing::Test, protected VESK_TEST_INTERPRETER {
protected:
    void SetUp() override { ASSERT_EQ(start(), TCL_OK); }
    void TearDown() override {
        stop();
        sutil_set_sasic_handoff_flow(false);
    }
    QUIET_MESSAGES quiet;
};

struct CASE {
    const char* command;
    int status;
    const char* text_start;  // null: empty text for TCL_OK, not looked at for TCL_ERROR
};

void run_cases(VESK_TEST_INTERPRETER& interpreter, const CASE* begin, const CASE* end) {
    for (const CASE* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->command);
        EXPECT_EQ(interpreter.run(c->command), c->status);
        if (c->text_start != nullptr) {
            EXPECT_EQ(interpreter.text.rfind(c->text_start, 0), 0u) << interpreter.text;
        } else if (c->status == TCL_OK) {
            EXPECT_EQ(interpreter.text, "");
        }
    }
}

TEST_F(VeskSasicCommands, OutsideTheFlowTheGatedCommandsDoNothingWhateverTheirArguments) {
    ASSERT_FALSE(sutil_is_in_sasic_flow());
    const CASE cases[] = {
        {"hrestorer_sasic", TCL_OK, nullptr},
        {"hrestorer_sasic -no_such_option", TCL_OK, nullptr},
        {"insert_anchor_points_sasic -help", TCL_OK, nullptr},
        {"replace_clock_anchor_points_sasic extra words", TCL_OK, nullptr},
        {"post_uniquify_sasic -no_such_option", TCL_OK, nullptr},
        // Needs no design, but checks its arguments.
        {"sasic", TCL_OK, nullptr},
        {"sasic -no_such_option", TCL_ERROR, nullptr},
        {"vesk::write_fv_tamsel_hints_sasic", TCL_OK, nullptr},
        {"vesk::write_fv_tamsel_hints_sasic -no_such_option", TCL_ERROR, nullptr},
        // The hand-off needs a design.
        {"sasic -handoff", TCL_ERROR, "ERROR: Current design not found"},
    };
    run_cases(*this, std::begin(cases), std::end(cases));
    EXPECT_FALSE(sutil_is_in_sasic_flow());
}

TEST_F(VeskSasicCommands, SwitchingTheFlowOnAndWhatTheCommandsThenNeed) {
    // Help is no success: the switch stays off.
    EXPECT_EQ(run("set_sasic_handoff_flow -help"), TCL_ERROR);
    EXPECT_EQ(text.rfind("Usage: set_sasic_handoff_flow", 0), 0u) << text;
    EXPECT_FALSE(sutil_is_in_sasic_flow());
    EXPECT_EQ(run("set_sasic_handoff_flow -bad"), TCL_ERROR);
    EXPECT_FALSE(sutil_is_in_sasic_flow());
    ASSERT_EQ(run("set_sasic_handoff_flow"), TCL_OK) << text;
    EXPECT_TRUE(sutil_is_in_sasic_flow());

    const CASE cases[] = {
        // In the flow the arguments count, and the work needs a design.
        {"hrestorer_sasic -no_such_option", TCL_ERROR, nullptr},
        {"hrestorer_sasic", TCL_ERROR, "ERROR: Current design not found"},
        {"insert_anchor_points_sasic", TCL_ERROR, "ERROR: Current design not found"},
        {"replace_clock_anchor_points_sasic", TCL_ERROR, "ERROR: Current design not found"},
        {"post_uniquify_sasic", TCL_ERROR, "ERROR: Current design not found"},
        {"post_uniquify_sasic -help", TCL_OK, "Usage: post_uniquify_sasic"},
        {"sasic -handoff", TCL_ERROR, "ERROR: Current design not found"},
    };
    run_cases(*this, std::begin(cases), std::end(cases));
}

TEST_F(VeskSasicCommands, TheTamselHintFileIsWrittenInTheFlowAndAFolderInTheWayIsAnError) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("tamsel_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    cfg_set_value("sfv_directory", folder.string());
    ASSERT_EQ(run("set_sasic_handoff_flow"), TCL_OK) << text;
    ASSERT_EQ(run("vesk::write_fv_tamsel_hints_sasic"), TCL_OK) << text;
    EXPECT_TRUE(fs::is_regular_file(SYNTH::SFV::sasic_tamsel_hints_file()));
    // A regular file where the folder must be: the command fails and says so.
    fs::remove_all(folder);
    { std::ofstream blocker(folder); }
    EXPECT_EQ(run("vesk::write_fv_tamsel_hints_sasic"), TCL_ERROR);
    EXPECT_FALSE(msg_get_default_report()->find("ESFV_TAMSEL_HINTS").empty());
    fs::remove_all(folder);
    cfg_unset("sfv_directory");
}

}  // namespace
