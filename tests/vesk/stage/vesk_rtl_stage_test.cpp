// The stage object: the current stage, agents and plug-ins, initialisation
// failures, resetting the design and the per-partition tables.
#include <typeinfo>

#include <gtest/gtest.h>

#include "cfg/cfg.h"
#include "acf/acf.h"
#include "dcl/dcl.h"
#include "dms/dms_manager.h"
#include "hdb/hdb.h"
#include "hdb/hdb_model.h"
#include "ipman/ipman.h"
#include "msg/msg.h"
#include "orch/orch.h"
#include "tamxi/tamxi.h"
#include "stage/vesk_ip_processor.h"
#include "asgn/vesk_name_processor.h"
#include "report/vesk_netlist_dumper.h"
#include "stage/vesk_rtl_stage_agent.h"
#include "vesk_rtl_stage_fixture.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_stage_internal.h"
#include "map/vesk_wysiwyg_mapper.h"

using STATE = VESK_RTL_STAGE::PARTITION_STATE;

// The agent count goes into the entry, so one log string shows both that the plug-in was called
// and how many agents the stage held at that moment.
void VESK_RECORDING_PLUGIN::after_create(VESK_RTL_STAGE* stage) {
    m_log->push_back(m_name + ":after_create agents=" + std::to_string(stage->get_impl()->get_agents().size()));
}
// The count is read through the stage, so this hook relies on the stage's impl and its agent list
// still being intact when it is called.
void VESK_RECORDING_PLUGIN::before_destroy(VESK_RTL_STAGE* stage) {
    m_log->push_back(m_name + ":before_destroy agents=" + std::to_string(stage->get_impl()->get_agents().size()));
}

namespace {

class StageTest : public ::testing::Test {
protected:
    // The interface is set before any test body runs because initialising a stage without one
    // raises an internal error. A test that needs that case clears it again itself.
    void SetUp() override { SYNTH::VESK::vesk_set_exe_interface(&exe); }
    // The order matters: destroying a stage calls stage_teardown_begin and stage_teardown_end on
    // the executable interface, so the stage goes first and the interface after it. Deleting null
    // does nothing, which covers tests that made no stage or already deleted theirs. The report is
    // shared by all tests, so its messages are dropped before the next test counts errors.
    void TearDown() override {
        delete vesk_current_rtl_stage();
        SYNTH::VESK::vesk_set_exe_interface(nullptr);
        msg_get_default_report()->clear();
    }
    // With all flags false this makes a stage on first use and afterwards returns the kept one. It
    // gives null when a design exists but its stage is gone. The first flag loads the latest
    // snapshot, the second marks a helper process and the third recreates the stage.
    VESK_RTL_STAGE* current() { return VESK_RTL_STAGE::get_current_rtl_stage(false, false, false); }
    // A child partition of parent at the instance leaf.
    static TARN_PARTITION* add_child(TARN_PARTITION* parent, const std::string& leaf) {
        // The instance name is created below the parent's own, so the hierarchy path of the child
        // extends that of the parent. The leaf is also the partition name, which is what the
        // recording agent logs.
        HDB_INSTANCE_NAME* iname = parent->get_instance_name()->create_name(leaf);
        return parent->get_design()->create_partition(parent, leaf, iname);
    }

    VESK_TEST_EXE exe;
    VESK_TEST_PROJECT project;
};

// ---------------------------------------------------------------------------
// The current stage
// ---------------------------------------------------------------------------

TEST_F(StageTest, NoOpenProjectGivesNoStageAndCreatesNothing) {
    // All four combinations of loading and recreating are tried, since neither flag may stand in
    // for an open project.
    for (bool load_latest : {false, true})
        for (bool recreate : {false, true})
            EXPECT_EQ(VESK_RTL_STAGE::get_current_rtl_stage(load_latest, false, recreate), nullptr);
    // A null result alone would not show that a design was left behind, so the root is checked
    // too.
    EXPECT_EQ(TARN_ROOT::get().get_design(), nullptr);
    EXPECT_EQ(vesk_current_rtl_stage(), nullptr);
}

TEST_F(StageTest, CurrentStageIsMadeOnceKeptAndReplacedOnRecreate) {
    project.open();
    VESK_RTL_STAGE* first = current();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->is_flow_successful());
    EXPECT_EQ(first, vesk_current_rtl_stage());
    EXPECT_EQ(current(), first);  // kept without recreate

    // The new pointer is not compared with the first one: once a stage is freed, the allocator may
    // hand out the same address again, so a difference would prove nothing.
    VESK_RTL_STAGE* second = VESK_RTL_STAGE::get_current_rtl_stage(false, false, true);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(vesk_current_rtl_stage(), second);
    EXPECT_EQ(second->get_current_design(), TARN_ROOT::get().get_design());
}

TEST_F(StageTest, ExistingDesignWithoutCurrentStageNeedsRecreate) {
    project.open();
    ASSERT_NE(current(), nullptr);
    // Only the stage goes away here and the design stays in the root. A plain request then returns
    // null instead of wrapping the design that is already there, and only recreate builds a new
    // stage for it.
    delete vesk_current_rtl_stage();  // the destructor clears the current stage
    EXPECT_EQ(vesk_current_rtl_stage(), nullptr);
    EXPECT_EQ(current(), nullptr);
    EXPECT_NE(VESK_RTL_STAGE::get_current_rtl_stage(false, false, true), nullptr);
}

// Without a stored snapshot the load fails, and the half-made stage must not stay behind as the
// current one.
TEST_F(StageTest, LoadLatestWithoutSnapshotGivesNoStage) {
    project.open();
    EXPECT_EQ(VESK_RTL_STAGE::get_current_rtl_stage(true, false, false), nullptr);
    EXPECT_EQ(vesk_current_rtl_stage(), nullptr);
}

TEST_F(StageTest, LoadLatestLoadsTheStoredSnapshot) {
    project.open();
    VESK_RTL_STAGE* stage = current();
    ASSERT_NE(stage, nullptr);
    TARN_DESIGN* design = stage->get_current_design();
    TARN_PARTITION* top = design->get_top_partition();
    auto names = std::make_unique<HDB_MODEL>(HDB_NAMESPACE::create());
    // The name is added before the model is moved into the partition state, because the local
    // pointer is empty after the move.
    names->get_namespace()->get_root()->create_name("u1");
    top->get_state(TARN_SNAPSHOT_BASE::SYNTHESIZED).add(TARN_PARTITION::NAMES_MODEL, std::move(names));
    std::string error;
    ASSERT_TRUE(design->save_snapshot(TARN_ROOT::get().get_lomb_service(), TARN_SNAPSHOT_BASE::SYNTHESIZED, 0, &error))
        << error;
    // The state is dropped from memory after saving. Otherwise the has_state check at the end
    // would pass even if nothing had been loaded.
    top->discard_state(TARN_SNAPSHOT_BASE::SYNTHESIZED);

    VESK_RTL_STAGE* loaded = VESK_RTL_STAGE::get_current_rtl_stage(true, false, true);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(vesk_current_rtl_stage(), loaded);
    // The top pointer from before the recreate is still used, so this test relies on recreating
    // the stage while keeping the design and its partitions.
    EXPECT_TRUE(top->has_state(TARN_SNAPSHOT_BASE::SYNTHESIZED));
}

TEST_F(StageTest, FailedInitialisationSurvivesOnlyWithoutLoading) {
    project.open();
    // This must be set before the stage is requested, as the chip is checked during
    // initialisation.
    exe.chip_ok = false;
    VESK_RTL_STAGE* stage = current();
    ASSERT_NE(stage, nullptr);  // kept, but refuses work
    EXPECT_FALSE(stage->is_flow_successful());
    EXPECT_EQ(stage->get_impl()->get_wysiwyg_mapper(), nullptr);

    // A stage whose initialisation failed still gives access to its design. It is used here to
    // store a snapshot, so that the null result below comes from the failed initialisation and not
    // from having nothing to load.
    TARN_PARTITION* top = stage->get_current_design()->get_top_partition();
    auto names = std::make_unique<HDB_MODEL>(HDB_NAMESPACE::create());
    top->get_state(TARN_SNAPSHOT_BASE::ELABORATED).add(TARN_PARTITION::NAMES_MODEL, std::move(names));
    std::string error;
    ASSERT_TRUE(stage->get_current_design()->save_snapshot(TARN_ROOT::get().get_lomb_service(),
                                                           TARN_SNAPSHOT_BASE::ELABORATED, 0, &error));
    // With loading requested, a stage that fails to initialise is dropped and the current pointer
    // is left null, unlike the first request, which kept it.
    EXPECT_EQ(VESK_RTL_STAGE::get_current_rtl_stage(true, false, true), nullptr);
    EXPECT_EQ(vesk_current_rtl_stage(), nullptr);
}

TEST_F(StageTest, DestroyingAnotherStageLeavesTheCurrentOne) {
    project.open();
    VESK_RTL_STAGE* stage = current();
    ASSERT_NE(stage, nullptr);
    {
        // A stage built directly on the same design does not become the current one, and its
        // destructor leaves the current pointer alone because that names a different stage.
        VESK_RTL_STAGE other(*stage->get_current_design(), TARN_ROOT::get().get_lomb_service());
    }
    EXPECT_EQ(vesk_current_rtl_stage(), stage);
    // The other stage's destructor may already have recorded teardown calls, so the list is
    // emptied to count only those of the current stage.
    exe.calls.clear();
    delete stage;
    EXPECT_EQ(vesk_current_rtl_stage(), nullptr);
    EXPECT_EQ(exe.calls, (std::vector<std::string>{"stage_teardown_begin", "stage_teardown_end"}));
}

TEST_F(StageTest, DesignAndServiceEntryReplacesTheCurrentStage) {
    project.open();
    VESK_RTL_STAGE* stage = current();
    ASSERT_NE(stage, nullptr);
    TARN_ROOT& root = TARN_ROOT::get();
    // The design and the service are handed in instead of flags. The old stage pointer must not be
    // used after this call.
    VESK_RTL_STAGE* replaced = VESK_RTL_STAGE::get_current_rtl_stage(*root.get_design(), &root.get_lomb_service());
    EXPECT_EQ(vesk_current_rtl_stage(), replaced);
    EXPECT_TRUE(replaced->is_flow_successful());
}

// ---------------------------------------------------------------------------
// Agents and plug-ins
// ---------------------------------------------------------------------------

TEST_F(StageTest, BuiltInAgentsThenLaterOnesAndPluginsBeforeTheRecursiveAgents) {
    // The log is declared before the plug-ins and the agent that write to it, so it outlives them.
    std::vector<std::string> log;
    VESK_RECORDING_PLUGIN first("p1", &log), second("p2", &log);
    VESK_RTL_PROCESS_INFO registry;
    // Plug-ins must be registered before the stage is requested, because after_create is called
    // while it is being made.
    registry.add_plugin(&first);
    registry.add_plugin(&second);
    registry.add_plugin(&first);  // twice registered, twice called
    project.open();
    VESK_RTL_STAGE* stage = current();
    ASSERT_NE(stage, nullptr);
    // The count of 2 covers the name processor and the netlist dumper. The two recursive agents
    // are attached only after the plug-ins have been told, which puts them at positions 2 and 3
    // below.
    EXPECT_EQ(log, (std::vector<std::string>{"p1:after_create agents=2", "p2:after_create agents=2",
                                             "p1:after_create agents=2"}));

    VESK_RECORDING_AGENT late(stage, "late", &log);
    const auto& agents = stage->get_impl()->get_agents();
    ASSERT_EQ(agents.size(), 5u);
    EXPECT_NE(dynamic_cast<VESK_NAME_PROCESSOR*>(agents[0]), nullptr);
    EXPECT_NE(dynamic_cast<VESK_NETLIST_DUMPER*>(agents[1]), nullptr);
    EXPECT_NE(dynamic_cast<VESK_RTL_RECURSIVE_ELABORATION*>(agents[2]), nullptr);
    EXPECT_NE(dynamic_cast<VESK_RTL_RECURSIVE_LINK*>(agents[3]), nullptr);
    EXPECT_EQ(agents[4], &late);

    log.clear();
    delete stage;  // plug-ins hear of it before any agent is detached
    // Five agents are the four built-in ones plus the late one. A lower number would mean that
    // detaching had begun before the plug-ins were told.
    EXPECT_EQ(log, (std::vector<std::string>{"p1:before_destroy agents=5", "p2:before_destroy agents=5",
                                             "p1:before_destroy agents=5"}));
    // The agent is a local that outlives the stage. Without the cleared pointer, its own
    // destructor would try to detach from a deleted stage.
    EXPECT_EQ(late.get_stage(), nullptr);  // the stage unbound it
    // The registry holds pointers to plug-ins that are locals of this test, so it is emptied
    // before they go out of scope and a later stage calls them.
    VESK_RTL_PROCESS_INFO::reset_for_tests();
}

TEST_F(StageTest, BoolHooksAreAndedWithoutShortCircuit) {
    project.open();
    VESK_RTL_STAGE* stage = current();
    ASSERT_NE(stage, nullptr);
    VESK_RTL_STAGE::IMPL* impl = stage->get_impl();
    TARN_PARTITION* top = stage->get_current_design()->get_top_partition();
    std::vector<std::string> log;
    EXPECT_TRUE(impl->notify_after_uniquify());  // built-in agents alone answer true

    // The refusing agent is attached first on purpose. With a short-circuit, its false would stop
    // the loop and no "yes" entry would reach the log.
    VESK_RECORDING_AGENT no(stage, "no", &log, false), yes(stage, "yes", &log, true);
    EXPECT_FALSE(impl->notify_before_uniquify({}));
    EXPECT_FALSE(impl->notify_after_uniquify());
    EXPECT_FALSE(impl->notify_after_uniquify_partition(*top));
    EXPECT_EQ(log, (std::vector<std::string>{"no:before_uniquify", "yes:before_uniquify", "no:after_uniquify",
                                             "yes:after_uniquify", "no:after_uniquify_partition:Top",
                                             "yes:after_uniquify_partition:Top"}));
}

TEST_F(StageTest, DetachRemovesTheLastMatchAndDestructionDetaches) {
    project.open();
    VESK_RTL_STAGE* stage = current();
    ASSERT_NE(stage, nullptr);
    VESK_RTL_STAGE::IMPL* impl = stage->get_impl();
    // The number of built-in agents is taken from the stage, so this test need not change when one
    // is added.
    const size_t built_in = impl->get_agents().size();
    std::vector<std::string> log;
    // Both agents attach themselves in their constructors. They are locals, so their destructors
    // run before TearDown deletes the stage.
    VESK_RECORDING_AGENT a(stage, "a", &log), b(stage, "b", &log);
    stage->attach(&a);  // [..., a, b, a]
    stage->detach(&a);  // the last a goes, order kept
    std::vector<VESK_RTL_STAGE::AGENT*> tail(impl->get_agents().begin() + built_in, impl->get_agents().end());
    // Removing the first match instead would leave b, a here, so the order shows which of the two
    // entries was taken.
    EXPECT_EQ(tail, (std::vector<VESK_RTL_STAGE::AGENT*>{&a, &b}));
    // The agent is unbound by the first detach even though one entry for it is still in the list.
    // The next detach therefore has to find it by its address and not by its stage pointer.
    EXPECT_EQ(a.get_stage(), nullptr);
    stage->detach(&a);
    EXPECT_EQ(impl->get_agents().back(), &b);

    VESK_RECORDING_AGENT stranger(nullptr, "stranger", &log);
    EXPECT_EQ(stranger.get_stage(), nullptr);  // built without a stage: not attached
    stage->detach(&stranger);                  // not attached: nothing changes
    EXPECT_EQ(impl->get_agents().size(), built_in + 1);

    {
        VESK_RECORDING_AGENT scoped(stage, "scoped", &log);
        EXPECT_EQ(impl->get_agents().back(), &scoped);
    }  // destroying an attached agent detaches it
    EXPECT_EQ(impl->get_agents().back(), &b);
    EXPECT_EQ(impl->get_agents().size(), built_in + 1);
}

TEST_F(StageTest, AttachingANullAgentIsAnInternalError) {
    project.open();
    VESK_RTL_STAGE* stage = current();
    ASSERT_NE(stage, nullptr);
    EXPECT_THROW(stage->attach(nullptr), MSG_INTERNAL_ERROR_EXCEPTION);
}

TEST_F(StageTest, RecursiveElaborationVisitsEveryChildAfterAFailure) {
    project.open();
    VESK_RTL_STAGE* stage = current();
    ASSERT_NE(stage, nullptr);
    TARN_PARTITION* top = stage->get_current_design()->get_top_partition();
    add_child(top, "a");
    add_child(top, "b");
    std::vector<std::string> log;
    VESK_RECORDING_AGENT agent(stage, "r", &log);
    // The first child refuses, so a loop that stopped at a failure would never reach b. The
    // overall answer must still be false.
    agent.refuse = "a";

    EXPECT_FALSE(stage->get_impl()->get_recursive_elaboration()->after_elaborate_partition(*top));
    std::vector<std::string> visited;
    for (const auto& line : log)
        if (line.rfind("r:before_elaborate_partition:", 0) == 0) visited.push_back(line.substr(29));
    EXPECT_EQ(visited, (std::vector<std::string>{"a", "b"}));

    // A partition without children has nothing to visit, so the answer is true although the agent
    // still refuses a.
    TARN_PARTITION* leaf = top->begin_child();
    EXPECT_TRUE(stage->get_impl()->get_recursive_elaboration()->after_elaborate_partition(*leaf));
}

// ---------------------------------------------------------------------------
// Initialisation failures
// ---------------------------------------------------------------------------

struct INIT_FAILURE_CASE {
    // Serves twice: in failure output and, with its other characters replaced, as the name of the
    // test case.
    const char* label;
    // Text of the project settings, one "key = value" entry per line.
    const char* settings;
    bool chip_ok;
    // When set, an IP record that requires regeneration is added before the stage is made.
    bool outdated_ip;
    const char* id;  // null: no message
    // Compared in full with the posted message. It is not read when id is null.
    const char* text;
};

class InitialisationFailureTest : public StageTest, public ::testing::WithParamInterface<INIT_FAILURE_CASE> {};

TEST_P(InitialisationFailureTest, FailsWithTheCatalogueText) {
    const INIT_FAILURE_CASE& c = GetParam();
    // The case opens its own project with its own settings. The project of the fixture stays
    // unopened here.
    VESK_TEST_PROJECT settings(c.settings);
    settings.open();
    exe.chip_ok = c.chip_ok;
    if (c.outdated_ip) {
        IPMAN_IP_INFO info;
        info.m_requires_regeneration = true;
        info.m_ip_generation_file = "ip/fifo.v";
        IPMAN_IP_INFO_MANAGER::get_ip_info_manager()->add_ip_info(info);
    }
    VESK_RTL_STAGE* stage = current();
    ASSERT_NE(stage, nullptr);
    EXPECT_FALSE(stage->is_flow_successful()) << c.label;
    // Only errors are collected, so other kinds of message in the report do not disturb the count.
    std::vector<MSG_RECORD> errors;
    for (const MSG_RECORD& r : msg_get_default_report()->records())
        if (r.type == MSG_POST_TYPE_ERROR) errors.push_back(r);
    // A failure without a message is a valid outcome: the flow is marked as failed but no error is
    // posted. Returning here also keeps the null id and text out of the comparisons.
    if (c.id == nullptr) {
        EXPECT_TRUE(errors.empty()) << c.label;
        return;
    }
    // Exactly one error is expected, so a second failed check that also posted its error would be
    // noticed.
    ASSERT_EQ(errors.size(), 1u) << c.label;
    EXPECT_EQ(errors[0].name, c.id);
    EXPECT_EQ(errors[0].text, c.text);
}

// Every row must get past the checks that come before its own. The outdated IP row therefore names
// a family that is accepted and has the chip present.
INSTANTIATE_TEST_SUITE_P(
    Cases, InitialisationFailureTest,
    ::testing::Values(
        // A missing chip hides a refused family.
        INIT_FAILURE_CASE{"no chip", "family = Ambrel\n", false, false, nullptr, nullptr},
        INIT_FAILURE_CASE{"refused family", "family = Ambrel\n", true, false, "EVESK_UNSUPPORTED_FAMILY",
                          "Family Ambrel is not supported by the compiler."},
        INIT_FAILURE_CASE{"part with trait 8", "family = Ombrel\ndevice = OM40-C6\n", true, false,
                          "EVESK_UNSUPPORTED_DEVICE", "Part OM40-C6 is not supported by synthesis."},
        INIT_FAILURE_CASE{"outdated IP", "family = Fenwyr\n", true, true, "EVESK_FOUND_MUST_REGENERATE_IP",
                          "Your design contains IP components that must be regenerated. To regenerate your IP, "
                          "use the Upgrade IP Components dialog box, available on the Project menu in the "
                          "Torvane software"}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so "part with trait 8" becomes
        // "part_with_trait_8". Labels must still differ after this replacement.
        std::string name = info.param.label;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST_F(StageTest, OutdatedIpListsEachRecordWithItsNote) {
    project.open();
    auto add = [](const char* file, const char* status, const char* note) {
        IPMAN_IP_INFO info;
        info.m_requires_regeneration = true;
        info.m_ip_generation_file = file;
        info.m_status = status;
        info.m_upgrade_note = note;
        IPMAN_IP_INFO_MANAGER::get_ip_info_manager()->add_ip_info(info);
    };
    // All three records require regeneration but differ in status and note. The first has the
    // marker as status and a real note, the second has another status, and the third has the
    // marker in both places.
    add("ip/a.v", IPMAN_NA_STR, "Upgrade a first");
    add("ip/b.v", "Current", "skipped: status is not the marker");
    add("ip/c.v", IPMAN_NA_STR, IPMAN_NA_STR);
    ASSERT_NE(current(), nullptr);
    auto found = msg_get_default_report()->find("EVESK_FOUND_MUST_REGENERATE_IP");
    // There is one error for the whole design, with a detail for each listed file and the note
    // nested one level below it. Three records thus give one message with two details.
    ASSERT_EQ(found.size(), 1u);
    const auto& details = found[0].details;
    ASSERT_EQ(details.size(), 2u);
    EXPECT_EQ(details[0].text,
              "You must upgrade the IP component instantiated in file ip/a.v to the latest version of the IP "
              "component.");
    ASSERT_EQ(details[0].details.size(), 1u);
    EXPECT_EQ(details[0].details[0].name, "EVESK_MUST_REGENERATE_IP_NOTE");
    EXPECT_EQ(details[0].details[0].text, "Upgrade a first");
    EXPECT_EQ(details[1].text,
              "You must upgrade the IP component instantiated in file ip/c.v to the latest version of the IP "
              "component.");
    // A note equal to the marker counts as no note, so nothing is nested under this file.
    EXPECT_TRUE(details[1].details.empty());
}

TEST_F(StageTest, SwitchesLetTheCheckedCasesThrough) {
    // The same part is refused in the "part with trait 8" case, and the record added below would
    // fail the outdated IP check. With both switches set, initialisation must run to its end and
    // make the mapper.
    VESK_TEST_PROJECT settings("family = Ombrel\ndevice = OM40-C6\n");
    settings.open();
    cfg_set_off("vesk_check_programmer_part");
    cfg_set_on("vesk_ignore_outdated_ips");
    IPMAN_IP_INFO info;
    info.m_requires_regeneration = true;
    IPMAN_IP_INFO_MANAGER::get_ip_info_manager()->add_ip_info(info);
    VESK_RTL_STAGE* stage = current();
    ASSERT_NE(stage, nullptr);
    EXPECT_TRUE(stage->is_flow_successful());
    ASSERT_NE(stage->get_impl()->get_wysiwyg_mapper(), nullptr);
    EXPECT_EQ(stage->get_impl()->get_wysiwyg_mapper()->get_family(), DEV_FAMILY_OMBREL);
    // Switches are global, so they are put back before the next test makes a stage.
    cfg_reset();
}

TEST_F(StageTest, HelperProcessStageSkipsTheOutdatedIpCheck) {
    project.open();
    IPMAN_IP_INFO info;
    info.m_requires_regeneration = true;
    IPMAN_IP_INFO_MANAGER::get_ip_info_manager()->add_ip_info(info);
    // The second flag marks a helper process. The same kind of record makes an ordinary stage fail
    // in the "outdated IP" case.
    VESK_RTL_STAGE* stage = VESK_RTL_STAGE::get_current_rtl_stage(false, true, false);
    ASSERT_NE(stage, nullptr);
    EXPECT_TRUE(stage->is_flow_successful());
}

TEST_F(StageTest, InitialisationReadsTheReportSwitchesAndTellsTheHost) {
    VESK_TEST_PROJECT settings(
        "family = Fenwyr\nassign = PARAMETER_REPORTING_ON : : ON\n");
    project.open();
    exe.calls.clear();
    VESK_RTL_STAGE* stage = current();
    ASSERT_NE(stage, nullptr);
    // The whole list is compared, so any further call to the host during initialisation would fail
    // the test.
    EXPECT_EQ(exe.calls, (std::vector<std::string>{"chip_model_ready(0)"}));
    EXPECT_EQ(stage->get_impl()->get_family(), static_cast<uint32_t>(DEV_FAMILY_FENWYR));
}

TEST_F(StageTest, NoExecutableInterfaceIsAnInternalError) {
    project.open();
    // Undoes what SetUp did, to get a stage request without a host.
    SYNTH::VESK::vesk_set_exe_interface(nullptr);
    EXPECT_EQ(SYNTH::VESK::vesk_get_exe_interface(), nullptr);
    // A try block is used instead of EXPECT_THROW because the condition stored in the exception is
    // checked as well.
    try {
        current();
        FAIL() << "no internal error";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        // The condition is the text of the failed check, so renaming the variable in that check
        // means changing this string too.
        EXPECT_EQ(e.condition, "exe_interface != nullptr");
    }
}

// ---------------------------------------------------------------------------
// Resetting and replacing the design, per-partition tables
// ---------------------------------------------------------------------------

TEST_F(StageTest, ResetSetsEveryPartitionToNoneInPreOrder) {
    project.open();
    VESK_RTL_STAGE* stage = current();
    ASSERT_NE(stage, nullptr);
    VESK_RTL_STAGE::IMPL* impl = stage->get_impl();
    TARN_PARTITION* top = stage->get_current_design()->get_top_partition();
    TARN_PARTITION* a = add_child(top, "a");
    TARN_PARTITION* b = add_child(top, "b");
    // Child a1 is created after b but must be reset before it. This tells a walk of the tree, Top,
    // a, a1, b, from one in order of creation.
    TARN_PARTITION* a1 = add_child(a, "a1");
    impl->set_partition_state(top, STATE::SOURCE);
    impl->set_partition_state(a, STATE::PRECOMPILED);
    impl->set_partition_state(a1, STATE::MAPPED);
    impl->set_partition_state(b, STATE::SOURCE);
    // The address is made up and only stored and compared. Nothing on this path may read through
    // it.
    impl->set_sgate_component_for_partition(a, reinterpret_cast<CDB_SGATE_COMPONENT*>(0x10));

    std::vector<std::string> log;
    // The agent is attached after the states are set, so the log holds only the changes made by
    // the reset. Each entry shows the old and new state as numbers, with 0 for none.
    VESK_RECORDING_AGENT agent(stage, "r", &log);
    stage->reset_current_design();
    EXPECT_EQ(log, (std::vector<std::string>{"r:state 1->0:Top", "r:state 6->0:a", "r:state 7->0:a1",
                                             "r:state 1->0:b"}));
    EXPECT_EQ(impl->get_sgate_component_for_partition(a), nullptr);
}

TEST_F(StageTest, TextKeysShareOneStatePerHierarchyPath) {
    // The kind of key is chosen by this switch, so it is set before the stage is made.
    cfg_set_off("vesk_use_tarn_id_hash");
    project.open();
    VESK_RTL_STAGE* stage = current();
    ASSERT_NE(stage, nullptr);
    VESK_RTL_STAGE::IMPL* impl = stage->get_impl();
    EXPECT_FALSE(impl->use_tarn_id_hash());
    TARN_DESIGN* design = stage->get_current_design();
    TARN_PARTITION* top = design->get_top_partition();
    // Both partitions get this one instance name. Their names differ but their hierarchy path is
    // the same, and with text keys the path decides which entry is used.
    HDB_INSTANCE_NAME* iname = top->get_instance_name()->create_name("u");
    TARN_PARTITION* p = design->create_partition(top, "p", iname);
    TARN_PARTITION* q = design->create_partition(top, "q", iname);
    impl->set_partition_state(p, STATE::UNIQUIFIED);
    // The state was set through p only. Reading it through q shows that both lead to the same
    // entry, and the sizes below confirm that the table keyed by id stays empty.
    EXPECT_EQ(impl->get_partition_state(q), STATE::UNIQUIFIED);
    EXPECT_EQ(impl->state_by_text().size(), 1u);
    EXPECT_EQ(impl->state_by_id().size(), 0u);
    cfg_reset();
}

TEST_F(StageTest, SetCurrentDesignKeepsStatesAndDropsComponents) {
    project.open();
    VESK_RTL_STAGE* stage = current();
    ASSERT_NE(stage, nullptr);
    VESK_RTL_STAGE::IMPL* impl = stage->get_impl();
    TARN_DESIGN* design = stage->get_current_design();
    TARN_PARTITION* top = design->get_top_partition();
    impl->set_partition_state(top, STATE::SYNTHESIZED);
    impl->set_sgate_component_for_partition(top, reinterpret_cast<CDB_SGATE_COMPONENT*>(0x20));
    impl->set_command_info_for_partition(top, std::make_shared<TAMXI_COMMAND_INFO>());
    VESK_WYSIWYG_MAPPER* old_mapper = impl->get_wysiwyg_mapper();
    ASSERT_NE(old_mapper, nullptr);

    // The same design is passed again, so top remains a valid key and the lookups below show what
    // each table kept.
    stage->set_current_design(*design);
    EXPECT_EQ(impl->get_partition_state(top), STATE::SYNTHESIZED);
    EXPECT_EQ(impl->get_sgate_component_for_partition(top), nullptr);
    EXPECT_EQ(impl->get_command_info_for_partition(top), nullptr);
    EXPECT_NE(impl->get_wysiwyg_mapper(), nullptr);  // made again by the new initialisation
    EXPECT_TRUE(stage->is_flow_successful());
}

TEST_F(StageTest, OrchestrationEventDeletesTheStageOnlyInDesignInterfaceMode) {
    project.open();
    ASSERT_NE(current(), nullptr);
    // Three conditions are tried in turn: the matching event with the mode off, another event with
    // the mode on, and the matching event with the mode on. Only the last one deletes the stage.
    ORCH_STATE_EVENT_INTERFACE closed(3);
    ORCH_STATE_MANAGER::fire_event(6, &closed);
    EXPECT_NE(vesk_current_rtl_stage(), nullptr);
    DCL_ENV::set_dni_mode(true);
    ORCH_STATE_EVENT_INTERFACE other(2);
    ORCH_STATE_MANAGER::fire_event(6, &other);
    EXPECT_NE(vesk_current_rtl_stage(), nullptr);
    ORCH_STATE_MANAGER::fire_event(6, &closed);
    EXPECT_EQ(vesk_current_rtl_stage(), nullptr);
    // The mode is static and would carry over into later tests.
    DCL_ENV::set_dni_mode(false);
    // The handler is called directly with the mode already off, so the null check applies whatever
    // the mode is.
    EXPECT_THROW(vesk_on_orchestration_event(nullptr), MSG_INTERNAL_ERROR_EXCEPTION);
}

}  // namespace

namespace {

TEST_F(StageTest, DisabledTimingDrivenSynthesisIsForcedOffForTheRoot) {
    // Must be set before the stage is requested, because the forcing happens during
    // initialisation.
    cfg_set_on("vesk_disable_tds");
    project.open();
    HDB_NAMESPACE* ns = MIRV_FRAMEWORK::get_mirv_instance()->get_global_namespace();
    HDB_INSTANCE_NAME* root = ns->get_root();
    HDB_SOURCE_COMPONENT* component = ns->create_component("top");
    root->set_source_component(component);
    // The root's component section: an instance-resolution assignment that
    // already targets the root, and timing-driven synthesis on.
    HDB_SECTION* defaults = ns->create_section(37, "top")->create_section(12, "");
    HDB_CREATE_ASGN_INFO tds;
    tds.section_kind = 12;
    tds.variable = 568;
    tds.value = "on";
    HDB_ASSIGNMENT* component_tds = defaults->create_assignment(tds);
    // The first variable with resolution 2 is taken from the table, so the test does not depend on
    // a particular number. A value of 0 after the loop means that none was found.
    int instance_var = 0;  // a variable of instance resolution
    for (const ACF_VARIABLE_INFO& v : acf_variable_table())
        if (acf_get_resolution(v.number) == 2) {
            instance_var = v.number;
            break;
        }
    ASSERT_NE(instance_var, 0);
    HDB_CREATE_ASGN_INFO per_instance;
    per_instance.section_kind = 12;
    per_instance.variable = instance_var;
    per_instance.value = "ON";
    HDB_ASSIGNMENT* component_option = defaults->create_assignment(per_instance);

    VESK_RTL_STAGE* stage = current();
    ASSERT_NE(stage, nullptr);
    // This looks in the section with the empty name, not in the component's own section where "on"
    // was written. The forced value is stored there as a new assignment.
    HDB_ASSIGNMENT* project_tds = ns->find_section(12, "")->find_assignment(568);
    ASSERT_NE(project_tds, nullptr);
    EXPECT_EQ(project_tds->get_value_str(), "off");
    EXPECT_EQ(component_tds->get_value_str(), "on");  // not of instance resolution: left alone
    EXPECT_TRUE(component_tds->options().empty());
    // For a variable of instance resolution, initialisation adds an option that targets the root
    // to the component's assignment instead of changing its value.
    ASSERT_EQ(component_option->options().size(), 1u);
    EXPECT_EQ(component_option->options()[0]->cast_target_to_iname(), root);
    // A second initialisation gives the root no second option.
    stage->set_current_design(*stage->get_current_design());
    EXPECT_EQ(component_option->options().size(), 1u);
    EXPECT_EQ(VESK_RTL_STAGE_HELPER::get_flat_namespace(*stage->get_current_design()), ns);
    EXPECT_EQ(VESK_RTL_STAGE_HELPER::get_flat_entity(*stage->get_current_design(), component), component);
    cfg_reset();
}

TEST_F(StageTest, DesignHandleIsForgottenWhenTheManagerSignalsIt) {
    project.open();
    VESK_RTL_STAGE* stage = current();
    ASSERT_NE(stage, nullptr);
    // A made-up address is enough, since handles are only compared by it here.
    DDM_DB* db = reinterpret_cast<DDM_DB*>(0x40);
    stage->set_dms_design(DMS_DESIGN_HANDLE(db));
    EXPECT_EQ(stage->get_impl()->get_dms_design().get_ddm_db(), db);
    // The signal reaches every connected stage with the handle of one design, so the stage must
    // compare it with its own before letting go.
    DMS_MANAGER::get().get_design_signal()(DMS_DESIGN_HANDLE(reinterpret_cast<DDM_DB*>(0x80)));
    EXPECT_EQ(stage->get_impl()->get_dms_design().get_ddm_db(), db);  // another design
    DMS_MANAGER::get().get_design_signal()(DMS_DESIGN_HANDLE(db));
    EXPECT_TRUE(stage->get_impl()->get_dms_design().expired());
    // Forgetting the handle also drops the connection, so no slot is left waiting for a design
    // that is gone.
    EXPECT_EQ(DMS_MANAGER::get().get_design_signal().num_slots(), 0u);

    // A handle is set again to make a new connection, which the destructor then has to remove. A
    // slot left behind would call into a deleted stage.
    stage->set_dms_design(DMS_DESIGN_HANDLE(db));
    delete stage;  // the connection goes with the stage
    EXPECT_EQ(DMS_MANAGER::get().get_design_signal().num_slots(), 0u);
}

}  // namespace

namespace {

TEST_F(StageTest, ForcedSennetFamilyIsAppliedBeforeTheChecks) {
    cfg_set_on("vesk_force_sennet10");
    project.open();
    std::vector<std::string> lines;
    // Capture, message initialisation and debug level are all set up before the stage is
    // requested, since the lines of interest are written while it initialises.
    msg_debug_capture(&lines);
    msg_set_initialized(true);
    MSG_D::set_level("VESK", 2);
    VESK_RTL_STAGE* stage = current();
    // The capture points at a local vector, so it is switched off before the assertions, which may
    // leave the test early.
    msg_debug_capture(nullptr);
    MSG_D::reset_levels();
    ASSERT_NE(stage, nullptr);
    EXPECT_TRUE(stage->is_flow_successful());
    EXPECT_EQ(stage->get_impl()->get_family(), 54u);
    HDB_NAMESPACE* ns = MIRV_FRAMEWORK::get_mirv_instance()->get_global_namespace();
    EXPECT_EQ(HDB_OPTION::get_global_option(ns, 750)->get_value_str(), "AUTO");
    // Looks for the text anywhere in a line, so the match does not depend on a prefix or on which
    // line it is.
    auto has = [&](const std::string& text) {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has("Forcing use of Sennet 10"));
    EXPECT_TRUE(has("Family is set to Sennet 10"));
    EXPECT_TRUE(has("Parameter reporting is OFF"));
    cfg_reset();
}

}  // namespace
