// A three-partition Verilog design (top, the user child partition u_mid and
// u_leaf nested in it) through the Tcl package in a real interpreter: the
// states an agent hears while it is analyzed and elaborated, and what the
// query commands answer as the partitions' states change.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "atcl/atcl.h"
#include "basex/basex.h"
#include "cfg/cfg.h"
#include "ddm/ddm.h"
#include "dms/dms.h"
#include "gen/gen.h"
#include "msg/msg.h"
#include "quiet_messages.h"
#include "tarn/tarn.h"
#include "test_requirements.h"
#include "vesk_interactive_synthesis.h"
#include "vesk_rtl_stage_fixture.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_stage_internal.h"
#include "tcl/vesk_tcl_query.h"

namespace fs = std::filesystem;

namespace {

using STATE = VESK_RTL_STAGE::PARTITION_STATE;

// Each test gets its own project, stage, recording agent and Tcl interpreter. Commands go in
// through run(), which leaves the printed output and the result joined in text; state changes come
// back through the agent's log. The stage must exist before the agent that is built on it, and a
// test calls elaborate() before it looks up a child partition by name.
class QueryFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        TORVANE_REQUIRE_TOOLS("yosys");
        SYNTH::VESK::vesk_set_exe_interface(&exe);
        project = std::make_unique<VESK_TEST_PROJECT>(
            "family = Fenwyr\ntop = top\npartition = mid_part : |u_mid\npartition = leaf_part : |u_mid|u_leaf\n");
        fs::copy_file(fs::path(TORVANE_TEST_DATA) / "partition" / "three.v", fs::path(project->dir()) / "three.v");
        project->open();
        gen_set_project_dir_path(project->dir());
        stage = VESK_RTL_STAGE::get_current_rtl_stage(false, false, false);
        ASSERT_NE(stage, nullptr);
        agent = std::make_unique<VESK_RECORDING_AGENT>(stage);
        Tcl_FindExecutable(nullptr);
        interp = Tcl_CreateInterp();
        // The callback holds this fixture's address, so TearDown takes it out before the fixture
        // goes away.
        atcl_set_output([this](bool, const std::string& text) { printed += text; });
        ASSERT_EQ(Interactive_synthesis_Init(interp), TCL_OK);
    }
    void TearDown() override {
        // An assertion in SetUp can return before the interpreter is made, and TearDown still runs
        // then.
        if (interp) {
            atcl_set_output(nullptr);
            atcl_set_interpreter(nullptr);
            Tcl_DeleteInterp(interp);
        }
        // The agent was built on the stage, so it goes first.
        agent.reset();
        delete vesk_current_rtl_stage();
        SYNTH::VESK::vesk_set_exe_interface(nullptr);
        BASEX_DDM_WRAPPER::enable_ddm_flow(false);
        BASEX_DDM_WRAPPER::cleanup_wrappers();
        gen_reset_paths();
        cfg_reset();
        vesk_reset_hack_warning();
    }
    // Runs the command: its status; what it printed and left as its result in text.
    int run(const std::string& command) {
        // Without this, text would also hold what earlier commands printed.
        printed.clear();
        int status = Tcl_Eval(interp, command.c_str());
        // Printed output comes first and the result after it with nothing between, so a command
        // that prints an error line and still answers gives "<error line>\n<answer>".
        text = printed + Tcl_GetStringResult(interp);
        return status;
    }
    void elaborate() {
        ASSERT_EQ(run("analyze_files -files {three.v}"), TCL_OK) << text;
        ASSERT_EQ(run("elaborate"), TCL_OK) << text;
    }
    TARN_PARTITION* partition(const char* name) { return stage->get_current_design()->get_partition(name); }
    // The state changes the agent heard, "<old>-><new>:<partition>".
    std::vector<std::string> states_heard() const {
        std::vector<std::string> out;
        // The log holds other events too; "state " is six characters, so "state 0->1:Top" becomes
        // "0->1:Top".
        for (const std::string& line : agent->log)
            if (line.rfind("state ", 0) == 0) out.push_back(line.substr(6));
        return out;
    }

    QUIET_MESSAGES quiet;
    VESK_TEST_EXE exe;
    std::unique_ptr<VESK_TEST_PROJECT> project;
    VESK_RTL_STAGE* stage = nullptr;
    std::unique_ptr<VESK_RECORDING_AGENT> agent;
    Tcl_Interp* interp = nullptr;
    std::string printed;
    std::string text;
};

TEST_F(QueryFlowTest, ElaborationAnnouncesEachPartitionsStateInOrder) {
    elaborate();
    // A failed ASSERT inside elaborate() returns from that helper only, so the test has to stop
    // itself here.
    if (HasFatalFailure()) return;
    // A parent is announced before the partition nested in it.
    EXPECT_EQ(states_heard(), (std::vector<std::string>{"0->1:Top", "0->1:mid_part", "0->1:leaf_part"}));
    stage->set_partition_state(*partition("mid_part"), STATE::UNIQUIFIED);
    EXPECT_EQ(states_heard().back(), "1->2:mid_part");
}

// One listing: the states given to the two child partitions, the command to run and the exact text
// it must leave, names separated by single spaces.
struct LISTING_CASE {
    const char* label;
    STATE mid;   // state given to u_mid before the call
    STATE leaf;  // and to u_leaf
    const char* command;
    const char* answer;
};

// The top is listed as "|" and the others without a leading bar. A pattern may match anywhere in
// the name, so a bare bar would also find "u_mid|u_leaf"; "^\|$" leaves the top alone. The braces
// keep Tcl from substituting anything in the pattern. A pattern without a match gives an empty
// result, not an error.
const LISTING_CASE kListingCases[] = {
    {"AllInPreOrder", STATE::SOURCE, STATE::SOURCE, "get_rtl_partitions", "| u_mid u_mid|u_leaf"},
    {"DissolvedNeverListed", STATE::SOURCE, STATE::DISSOLVED, "get_rtl_partitions", "| u_mid"},
    {"DissolvedParentKeepsItsChild", STATE::DISSOLVED, STATE::SOURCE, "get_rtl_partitions", "| u_mid|u_leaf"},
    {"MappedListedWithoutSkip", STATE::MAPPED, STATE::SOURCE, "get_rtl_partitions", "| u_mid u_mid|u_leaf"},
    {"MappedSkipped", STATE::MAPPED, STATE::SOURCE, "get_rtl_partitions -skip_mapped", "| u_mid|u_leaf"},
    {"PatternIsCaseSensitiveAndUnanchored", STATE::SOURCE, STATE::SOURCE, "get_rtl_partitions -name LEAF", ""},
    {"PatternFindsAnywhere", STATE::SOURCE, STATE::SOURCE, "get_rtl_partitions -name eaf", "u_mid|u_leaf"},
    {"AnchoredBarIsTheTop", STATE::SOURCE, STATE::SOURCE, "get_rtl_partitions -name {^\\|$}", "|"},
};

// GoogleTest finds this overload by the argument's type and prints the label instead of the
// struct's raw bytes.
void PrintTo(const LISTING_CASE& c, std::ostream* os) { *os << c.label; }

class QueryListingTest : public QueryFlowTest, public ::testing::WithParamInterface<LISTING_CASE> {};

TEST_P(QueryListingTest, ListsThePartitionsByStateAndPattern) {
    const LISTING_CASE& c = GetParam();
    elaborate();
    if (HasFatalFailure()) return;
    // The states are set after elaboration because elaboration sets them itself.
    stage->set_partition_state(*partition("mid_part"), c.mid);
    stage->set_partition_state(*partition("leaf_part"), c.leaf);
    ASSERT_EQ(run(c.command), TCL_OK) << text;
    EXPECT_EQ(text, c.answer);
}

INSTANTIATE_TEST_SUITE_P(Partitions, QueryListingTest, ::testing::ValuesIn(kListingCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(QueryFlowTest, PartitionsMadeForSynthesisOrExcludedAreNotListed) {
    elaborate();
    if (HasFatalFailure()) return;
    // Both partitions keep the state elaboration gave them, so it is these two flags alone that
    // take them off the list.
    partition("mid_part")->set_pcc_auto_partition(true);
    partition("leaf_part")->set_excluded(true);
    ASSERT_EQ(run("get_rtl_partitions"), TCL_OK) << text;
    EXPECT_EQ(text, "|");
}

// The notice about the partition names is given on the first listing only:
// shown when debug output is on then, never shown when it is off then.
TEST_F(QueryFlowTest, WorkaroundNoticeIsGivenOnce) {
    elaborate();
    if (HasFatalFailure()) return;
    for (bool debug_at_first : {true, false}) {
        SCOPED_TRACE(debug_at_first ? "debug on at the first listing" : "debug off at the first listing");
        // The "already given" flag outlives a listing, so it is reset to make the next listing a
        // first one again.
        vesk_reset_hack_warning();
        std::vector<std::string> lines;
        msg_set_initialized(true);
        msg_debug_capture(&lines);
        // At level 0 the first listing shows nothing but still uses up the notice, which is why
        // raising the level for the second listing brings no lines.
        MSG_D::set_level("VESK", debug_at_first ? 2 : 0);
        ASSERT_EQ(run("get_rtl_partitions"), TCL_OK) << text;
        EXPECT_TRUE(vesk_hack_warning_given());
        MSG_D::set_level("VESK", 2);
        ASSERT_EQ(run("get_rtl_partitions"), TCL_OK) << text;
        msg_debug_capture(nullptr);
        MSG_D::reset_levels();
        std::vector<std::string> notice;
        // Other debug lines may be captured as well, so only those that belong to the notice are
        // kept.
        for (const std::string& line : lines)
            if (line.find("HACK WARNING") != std::string::npos || line.find("hack by") != std::string::npos ||
                line.find("Description:") != std::string::npos)
                notice.push_back(line);
        if (!debug_at_first) {
            EXPECT_TRUE(notice.empty());
            continue;
        }
        ASSERT_EQ(notice.size(), 4u);
        EXPECT_EQ(notice[0], "****** HACK WARNING ******");
        // Only the file name and the opening parenthesis are checked, so the rest of that line can
        // change without breaking the test.
        EXPECT_NE(notice[1].find("vesk_tcl_query.cpp("), std::string::npos) << notice[1];
        EXPECT_EQ(notice[2], "\tDescription: get_short_hpath() should include leading |.");
        EXPECT_EQ(notice[3], "**** END HACK WARNING ****");
    }
}

TEST_F(QueryFlowTest, AfterAFailedStepTheQueriesSaySoAndStillAnswer) {
    elaborate();
    if (HasFatalFailure()) return;
    // The design itself stays in place; only the success flag changes, so the answers below still
    // come from the elaborated partitions and entities.
    stage->set_flow_success(false);
    struct CASE {
        const char* command;
        const char* answer;
    };
    const CASE cases[] = {{"get_rtl_partitions", "| u_mid u_mid|u_leaf"},
                          {"get_rtl_partition_name -name u_mid", "mid_part"},
                          {"get_number_of_entities", "4"},
                          {"get_entities -name ^leaf", "work.leaf"},
                          {"get_number_of_hier_instances", "-1"}};
    for (const CASE& c : cases) {
        ASSERT_EQ(run(c.command), TCL_OK) << c.command << ": " << text;
        // The error line is printed output and the answer is the command's result. The status
        // stays TCL_OK, so a script has to read the output to notice the failed step.
        EXPECT_EQ(text, std::string("ERROR: Current design not found\n") + c.answer) << c.command;
    }
    // A partition name that cannot be found is a real Tcl error, unlike the failed step.
    EXPECT_EQ(run("get_rtl_partition_name -name gone"), TCL_ERROR);
}

// In the design-model flow the hierarchy is counted in the design's
// database: the top module and each instance of a hierarchy module, once
// per path; leaf cells are not counted.
TEST_F(QueryFlowTest, HierarchyInstancesAreCountedInTheDesignModel) {
    // This switch is not part of the stage; TearDown turns it off again for the tests that follow.
    BASEX_DDM_WRAPPER::enable_ddm_flow(true);
    ASSERT_EQ(run("get_number_of_hier_instances"), TCL_ERROR);  // no design-model database

    DDM_DB db("design");
    DDM_MODULE* top = DDM_MODULE::allocate(&db, "top");
    DDM_MODULE* mid = DDM_MODULE::allocate(&db, "mid");
    DDM_MODULE* leaf = DDM_MODULE::allocate(&db, "leaf");
    DDM_MODULE* cell = DDM_MODULE::allocate(&db, "and2", 0, DDM_MODULE::LIB_CELL);
    db.set_top_module(top);
    DDM_INSTANCE::allocate(top, mid, "u_mid0");
    DDM_INSTANCE::allocate(top, mid, "u_mid1");
    DDM_INSTANCE::allocate(mid, leaf, "u_leaf");
    DDM_INSTANCE::allocate(leaf, cell, "g");
    DDM_INSTANCE::allocate(top, cell, "g");
    std::vector<std::string> order;
    // The entry for the top module has no instance, hence the fixed name.
    for (const DDM_DB::HIER_ENTRY& e : db.iter_hier_tree())
        order.push_back(e.instance ? e.module->get_name() + ":" + e.instance->get_name() : "top");
    // Depth first, parent before child: mid is instantiated twice, so the single u_leaf inside it
    // is visited once under u_mid0 and once under u_mid1.
    EXPECT_EQ(order, (std::vector<std::string>{"top", "mid:u_mid0", "leaf:u_leaf", "mid:u_mid1", "leaf:u_leaf"}));

    stage->set_dms_design(DMS_DESIGN_HANDLE(&db));
    ASSERT_EQ(run("get_number_of_hier_instances"), TCL_OK) << text;
    // 1 top + 2 mids + 2 leaves = 5; the two "g" instances are library cells and add nothing.
    EXPECT_EQ(text, "5");
    // The database is a local while the stage lives until TearDown, so the stage's handle is
    // replaced before the database is destroyed.
    stage->set_dms_design(DMS_DESIGN_HANDLE());
}

}  // namespace
