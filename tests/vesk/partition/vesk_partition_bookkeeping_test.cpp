// The stage's partition bookkeeping: state announcements, the per-partition
// tables and their keys, parents past dissolved partitions, the design
// queries, partition creation from partition assignments and posting at a
// location.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "acf/acf.h"
#include "cfg/cfg.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_model.h"
#include "mirv/mirv.h"
#include "msg/msg.h"
#include "rusk/rusk_hash.h"
#include "sgate/sgate.h"
#include "tamxi/tamxi.h"
#include "tarn/tarn.h"
#include "tarn/tarn_stage_support.h"
#include "internal_error_of.h"
#include "quiet_messages.h"
#include "vesk_rtl_stage_fixture.h"
#include "partition/vesk_partition_internal.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_stage_internal.h"

namespace {

using STATE = VESK_RTL_STAGE::PARTITION_STATE;

// Gives each test a project of its own and the current stage on top of it. Opening is a separate
// step, not part of SetUp, so that a test can first switch configuration off and have the stage
// work under that setting from its first entry.
class BookkeepingTest : public ::testing::Test {
protected:
    void SetUp() override { SYNTH::VESK::vesk_set_exe_interface(&exe); }
    void TearDown() override {
        // The current stage outlives a test unless it is deleted here, and the next test would
        // then start with this one's tables. It goes before the interface is withdrawn, so the
        // stage does not outlast the interface it was created under. A test that never opened the
        // project has no stage, and deleting null does nothing.
        delete vesk_current_rtl_stage();
        SYNTH::VESK::vesk_set_exe_interface(nullptr);
        // Undoes the switches that single tests turned off, which would otherwise carry over into
        // the next test.
        cfg_reset();
    }
    // Opens the project and takes its stage; the design's top is "Top".
    void open() {
        project.open();
        stage = VESK_RTL_STAGE::get_current_rtl_stage(false, false, false);
        ASSERT_NE(stage, nullptr);
        impl = stage->get_impl();
        design = stage->get_current_design();
        top = design->get_top_partition();
        ASSERT_NE(top, nullptr);
    }
    // A child partition named after its instance leaf below parent's name.
    TARN_PARTITION* add_child(TARN_PARTITION* parent, const std::string& leaf) {
        // The instance name is made below the parent's own, so the hierarchy path grows with each
        // level: "u_leaf" under "|u_mid" gives "|u_mid|u_leaf". No state is set, so the new
        // partition reads as NONE.
        HDB_INSTANCE_NAME* iname = parent->get_instance_name()->create_name(leaf);
        return design->create_partition(parent, leaf, iname);
    }

    QUIET_MESSAGES quiet;
    VESK_TEST_EXE exe;
    VESK_TEST_PROJECT project;
    // These four are null until open() has run. They are borrowed pointers: the stage is deleted
    // through the current-stage query in TearDown, and the others are reached from the stage.
    VESK_RTL_STAGE* stage = nullptr;
    VESK_RTL_STAGE::IMPL* impl = nullptr;
    TARN_DESIGN* design = nullptr;
    TARN_PARTITION* top = nullptr;
};

// ---------------------------------------------------------------------------
// States and their announcement
// ---------------------------------------------------------------------------

TEST_F(BookkeepingTest, EveryStateChangeReachesEveryAgentInAttachOrder) {
    open();
    TARN_PARTITION* a = add_child(top, "a");
    std::vector<std::string> log;
    VESK_RECORDING_AGENT first(stage, "1", &log);
    VESK_RECORDING_AGENT second(stage, "2", &log);

    EXPECT_EQ(stage->get_partition_state(*a), STATE::NONE);  // never set
    stage->set_partition_state(*a, STATE::NONE);              // announced although nothing changes
    stage->set_partition_state(*a, STATE::SOURCE);
    stage->set_partition_state(*a, STATE::SOURCE);            // announced again, old = new
    stage->set_partition_state(*top, STATE::UNIQUIFIED);
    stage->set_partition_state(*a, STATE::DISSOLVED);

    // Each entry reads agent, old state, new state, partition. Both agents write to one log, so
    // the log also shows that "1", attached first, hears each change before "2" does. Five calls
    // give ten entries, including the two calls that set the state the partition already had.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "1:state 0->0:a", "2:state 0->0:a",  //
                       "1:state 0->1:a", "2:state 0->1:a",  //
                       "1:state 1->1:a", "2:state 1->1:a",  //
                       "1:state 0->2:Top", "2:state 0->2:Top",  //
                       "1:state 1->5:a", "2:state 1->5:a"}));
    EXPECT_EQ(stage->get_partition_state(*a), STATE::DISSOLVED);
    EXPECT_EQ(stage->get_partition_state(*top), STATE::UNIQUIFIED);
}

TEST_F(BookkeepingTest, ComponentsAndModelsAreStoredAndForgottenByNull) {
    open();
    TARN_PARTITION* a = add_child(top, "a");
    TARN_PARTITION* b = add_child(top, "b");
    CDB_SGATE_COMPONENT component_a, component_b;
    // A made-up address is enough, since the model is only stored and compared here and never
    // followed.
    auto* model = reinterpret_cast<CDB_SGATE_LOMB_MODEL*>(0x40);

    EXPECT_EQ(stage->get_sgate_component_for_partition(*a), nullptr);
    EXPECT_EQ(stage->get_sgate_model_for_partition(*a), nullptr);
    stage->set_sgate_model_for_partition(*a, nullptr);  // nothing recorded: nothing changes
    // Setting null for an unknown partition must not leave an entry holding null behind; the table
    // size shows this where the getter could not, as it returns null either way.
    EXPECT_EQ(impl->sgate_model_by_id().size(), 0u);

    // The map form records several partitions in one call, with the same result as setting them
    // one at a time.
    std::unordered_map<TARN_PARTITION*, CDB_SGATE_COMPONENT*> both{{a, &component_a}, {b, &component_b}};
    stage->set_sgate_components_for_partitions(both);
    stage->set_sgate_model_for_partition(*a, model);
    EXPECT_EQ(stage->get_sgate_component_for_partition(*a), &component_a);
    EXPECT_EQ(stage->get_sgate_component_for_partition(*b), &component_b);
    EXPECT_EQ(stage->get_sgate_model_for_partition(*a), model);

    // Null removes the entry instead of storing null. The component table therefore shrinks from
    // two entries to one, and the model table from one to none.
    stage->set_sgate_component_for_partition(*a, nullptr);
    stage->set_sgate_model_for_partition(*a, nullptr);
    EXPECT_EQ(stage->get_sgate_component_for_partition(*a), nullptr);
    EXPECT_EQ(stage->get_sgate_model_for_partition(*a), nullptr);
    EXPECT_EQ(impl->sgate_component_by_id().size(), 1u);  // b's entry only
    EXPECT_EQ(impl->sgate_model_by_id().size(), 0u);
}

// The text-keyed tables place a key by the hierarchy-path hash modulo 61
// buckets, the newest entry first in its bucket: "|" and "|u_mid" share
// bucket 2, "|a" is in 11 and "|u_mid|u_leaf" in 23.
TEST_F(BookkeepingTest, TextKeysFollowTheHierarchyPathHash) {
    struct VECTOR {
        const char* key;
        uint32_t hash;
    };
    // The full hash values are fixed, not just the buckets, because the iteration order of the
    // text-keyed tables follows from them. By hand: 124 = 2 * 61 + 2 and 4220 = 69 * 61 + 11.
    const VECTOR vectors[] = {{"", 0u},        {"|", 124u},          {"|a", 4220u},
                              {"|u_mid", 249411251u}, {"|u_mid|u_leaf", 2576566701u}};
    for (const VECTOR& v : vectors) EXPECT_EQ(rusk_string_hash(v.key), v.hash) << v.key;

    cfg_set_off("vesk_use_tarn_id_hash");
    open();
    TARN_PARTITION* mid = add_child(top, "u_mid");
    TARN_PARTITION* leaf = add_child(mid, "u_leaf");
    TARN_PARTITION* a = add_child(top, "a");
    // The nested child's name lies in the parent partition's namespace.
    ASSERT_EQ(VESK_RTL_STAGE::IMPL::partition_text_key(leaf), "|u_mid|u_leaf");
    // The order of insertion matters. The top, whose key is "|", goes in before "|u_mid"; both
    // land in bucket 2, so the later "|u_mid" must come out first. Buckets 11 and 23 follow.
    for (TARN_PARTITION* p : {top, mid, leaf, a}) stage->set_partition_state(*p, STATE::SOURCE);

    std::vector<std::string> order;
    for (const auto& entry : impl->state_by_text()) order.push_back(entry.first);
    EXPECT_EQ(order, (std::vector<std::string>{"|u_mid", "|", "|a", "|u_mid|u_leaf"}));
    // With text keys in use the id table stays empty; an entry is not kept in both.
    EXPECT_EQ(impl->state_by_id().size(), 0u);
}

// A generator record goes under the full instance name when asked by name
// or when the stage keys by text, else under the partition id.
// Records one under (7, "|top|u_ip") and checks the entries of the two
// tables afterwards.
void check_generator_command_info(VESK_RTL_STAGE::IMPL& impl, bool by_name, size_t text_entries,
                                  size_t id_entries) {
    // The sizes checked below are totals. A second call on the same stage still counts what the
    // first one left, so the expected numbers depend on the order of the calls.
    SCOPED_TRACE(by_name ? "by name" : "by id");
    auto info = std::make_shared<TAMXI_COMMAND_INFO>();
    impl.set_generator_command_info(7, "|top|u_ip", info, by_name);
    // The reader must pass the same by_name value as the writer, since that value helps to choose
    // the table that is searched.
    EXPECT_EQ(impl.get_generator_command_info(7, "|top|u_ip", by_name), info);
    // Both the id and the name differ from the recorded ones, so this lookup misses under either
    // kind of key.
    EXPECT_EQ(impl.get_generator_command_info(8, "|top|u_other", by_name), nullptr);
    EXPECT_EQ(impl.command_info_by_text().size(), text_entries);
    EXPECT_EQ(impl.command_info_by_id().size(), id_entries);
}

TEST_F(BookkeepingTest, GeneratorCommandInfoWithIdKeys) {
    open();
    check_generator_command_info(*impl, false, 0, 1);
    // The second record goes into the text table while the first stays in the id table, so each
    // holds one. The same instance can thus have two independent records.
    check_generator_command_info(*impl, true, 1, 1);
}

TEST_F(BookkeepingTest, GeneratorCommandInfoWithTextKeys) {
    cfg_set_off("vesk_use_tarn_id_hash");
    open();
    check_generator_command_info(*impl, false, 1, 0);
    check_generator_command_info(*impl, true, 1, 0);  // the same key: replaced
}

// ---------------------------------------------------------------------------
// Parents and design queries
// ---------------------------------------------------------------------------

TEST_F(BookkeepingTest, ParentSkipsDissolvedAncestors) {
    // The chain is top, a, b, c. Dissolving b and then a moves the answer for c up one step at a
    // time, although the parent links of the design itself are not changed.
    open();
    TARN_PARTITION* a = add_child(top, "a");
    TARN_PARTITION* b = add_child(a, "b");
    TARN_PARTITION* c = add_child(b, "c");
    EXPECT_EQ(stage->get_parent_partition(*c), b);  // no state recorded: not dissolved
    stage->set_partition_state(*b, STATE::DISSOLVED);
    EXPECT_EQ(stage->get_parent_partition(*c), a);
    stage->set_partition_state(*a, STATE::DISSOLVED);
    EXPECT_EQ(stage->get_parent_partition(*c), top);
    EXPECT_EQ(stage->get_parent_partition(*a), top);
    stage->set_partition_state(*top, STATE::DISSOLVED);
    // With every ancestor dissolved the search runs past the top and ends in an internal error,
    // not in a null result. Asking for the parent of the top ends the same way, so callers must
    // treat the top separately.
    EXPECT_NE(internal_error_of([&] { stage->get_parent_partition(*c); }).find("potential_parent_p != nullptr"),
              std::string::npos);
    EXPECT_NE(internal_error_of([&] { stage->get_parent_partition(*top); }).find("potential_parent_p != nullptr"),
              std::string::npos);
}

TEST_F(BookkeepingTest, NonPrecompiledRootsAreTheTopAndChildrenOfPrecompiledPartitions) {
    open();
    TARN_PARTITION* pre = add_child(top, "pre");
    TARN_PARTITION* under_pre = add_child(pre, "under_pre");
    TARN_PARTITION* plain = add_child(top, "plain");
    // Only pre is marked. It is no root because it is pre-compiled itself; under_pre becomes one
    // because its parent is pre-compiled; plain is none because its parent, the top, is not.
    stage->set_partition_state(*pre, STATE::PRECOMPILED);
    struct CASE {
        TARN_PARTITION* partition;
        bool root;
    };
    for (const CASE& c : {CASE{top, true}, CASE{pre, false}, CASE{under_pre, true}, CASE{plain, false}})
        EXPECT_EQ(vesk_is_non_precompiled_root(*impl, *c.partition), c.root) << c.partition->get_name();
    // Being the top does not make a pre-compiled partition a root. The role passes to its
    // children: plain, no root a moment ago, is one now without any change to its own state.
    stage->set_partition_state(*top, STATE::PRECOMPILED);
    EXPECT_FALSE(vesk_is_non_precompiled_root(*impl, *top));
    EXPECT_TRUE(vesk_is_non_precompiled_root(*impl, *plain));
}

TEST_F(BookkeepingTest, DesignQueriesAnswerFromTheTopPartition) {
    open();
    EXPECT_EQ(stage->get_root_iname(), top->get_instance_name());
    EXPECT_EQ(stage->get_ddm_db(), nullptr);  // no design-model database
    // Only the address is handed through the handle and compared, so no real database is needed.
    auto* db = reinterpret_cast<DDM_DB*>(0x80);
    stage->set_dms_design(DMS_DESIGN_HANDLE(db));
    EXPECT_EQ(stage->get_ddm_db(), db);
    EXPECT_EQ(stage->get_dms_design().get_ddm_db(), db);
    // An empty handle replaces the made-up address before TearDown deletes the stage, so the stage
    // does not end its life holding a pointer to nothing.
    stage->set_dms_design(DMS_DESIGN_HANDLE());

    EXPECT_TRUE(stage->update_progress_bar(42));
    // The value is read back from the framework's facade and not from the stage, which shows that
    // the update got through.
    EXPECT_EQ(MIRV_FRAMEWORK::get_mirv_instance()->get_facade()->get_progress(), 42);
}

// The second, any-case search runs only when the exact one finds nothing.
TEST_F(BookkeepingTest, EntityByNameFallsBackToAnyCase) {
    open();
    // "alu" and "ALU" stand side by side in one library. A search that ignored case from the start
    // could return either, so these two tell whether the exact search really goes first.
    HDB_NAMESPACE* ns = top->get_instance_name()->get_namespace();
    HDB_ENTITY* lower = ns->insert_entity(std::make_unique<HDB_ENTITY>("alu", "work"));
    HDB_ENTITY* upper = ns->insert_entity(std::make_unique<HDB_ENTITY>("ALU", "work"));
    HDB_ENTITY* other = ns->insert_entity(std::make_unique<HDB_ENTITY>("Mux", "lib2"));
    struct CASE {
        const char* name;
        const char* library;
        HDB_ENTITY* found;
    };
    // An empty library name searches all libraries. A given one also limits the any-case search:
    // "mux" finds "Mux" without a library, but not in "work", because the entity lies in "lib2".
    const CASE cases[] = {{"ALU", "", upper},  {"alu", "work", lower}, {"mux", "", other},
                          {"MUX", "lib2", other}, {"mux", "work", nullptr}, {"nothing", "", nullptr}};
    for (const CASE& c : cases) EXPECT_EQ(stage->get_entity(c.name, c.library), c.found) << c.name << "/" << c.library;
}

TEST_F(BookkeepingTest, DesignChecksumIsRecordedAndComparedToTheLastOne) {
    open();
    HDB_NAMESPACE& ns = *top->get_instance_name()->get_namespace();
    struct STEP {
        const char* checksum;
        bool unchanged;
    };
    // The steps build on each other. The first "abc" has nothing to be compared with and counts as
    // unchanged. "abd" differs from "abc" but is recorded all the same, so the second "abd" is
    // unchanged again.
    for (const STEP& s : {STEP{"abc", true}, STEP{"abc", true}, STEP{"abd", false}, STEP{"abd", true}}) {
        EXPECT_EQ(vesk_record_design_checksum(ns, s.checksum), s.unchanged) << s.checksum;
        EXPECT_EQ(ns.get_design_checksum(), s.checksum);
    }
}

TEST_F(BookkeepingTest, InstanceNameIsCopiedLevelByLevelWithItsComponents) {
    open();
    HDB_NAMESPACE* from = HDB_NAMESPACE::create();
    HDB_NAMESPACE* to = HDB_NAMESPACE::create();
    HDB_INSTANCE_NAME* base = from->create_instance_name(nullptr, "base");
    // Three levels, of which only the middle one has a source component. Its case flag is turned
    // off so that the test can tell a copied flag from one left as the new component had it.
    HDB_INSTANCE_NAME* mid = from->create_instance_name(base, "u_mid");
    HDB_INSTANCE_NAME* leaf = from->create_instance_name(mid, "u_leaf");
    HDB_SOURCE_COMPONENT* mid_unit = from->create_component("Mid");
    mid_unit->set_is_case_sensitive(false);
    mid->set_source_component(mid_unit);

    HDB_INSTANCE_NAME* copy = vesk_copy_instance_name_to_namespace(*to, base, leaf);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->get_namespace(), to);
    // The root passed in is where the copy starts and is not copied itself: "base" does not
    // appear, and u_mid becomes the first level in the target namespace.
    EXPECT_EQ(copy->get_short_hpath(), "|u_mid|u_leaf");
    ASSERT_NE(copy->get_parent()->get_source_component(), nullptr);
    EXPECT_EQ(copy->get_parent()->get_source_component()->get_component_name_str(), "Mid");
    EXPECT_FALSE(copy->get_parent()->get_source_component()->get_is_case_sensitive());
    EXPECT_EQ(copy->get_source_component(), nullptr);  // the source level has none
    EXPECT_EQ(vesk_copy_instance_name_to_namespace(*to, base, leaf), copy);  // found again, not made twice
    // The name must lie strictly below the root. Here mid is above leaf, and in the next check the
    // name is the root itself; both give null instead of a partial copy.
    EXPECT_EQ(vesk_copy_instance_name_to_namespace(*to, leaf, mid), nullptr);  // not below the root
    EXPECT_EQ(vesk_copy_instance_name_to_namespace(*to, base, base), nullptr);
    // The test made both namespaces and deletes them itself. The instance names and components
    // were created in them and are not deleted one by one.
    delete from;
    delete to;
}

TEST_F(BookkeepingTest, FlatEntityIsFoundByNameThenInLowerCase) {
    open();
    HDB_NAMESPACE* flat = VESK_RTL_STAGE_HELPER::get_flat_namespace(*design);
    HDB_SOURCE_COMPONENT* flat_alu = flat->create_component("alu");
    // This namespace plays the block whose entities are looked up in the flat one; the two are
    // linked by component names only.
    HDB_NAMESPACE* block = HDB_NAMESPACE::create();
    HDB_SOURCE_COMPONENT* exact = block->create_component("ALU");
    HDB_SOURCE_COMPONENT* any_case = block->create_component("Alu");
    any_case->set_is_case_sensitive(false);
    HDB_SOURCE_COMPONENT* missing = block->create_component("missing");
    // The flat namespace has just "alu". "ALU" keeps its case and misses, while "Alu" is marked as
    // not case-sensitive, is tried again as "alu" and hits. "missing" has no partner under any
    // spelling.
    EXPECT_EQ(VESK_RTL_STAGE_HELPER::get_flat_entity(*design, exact), nullptr);  // case-sensitive
    EXPECT_EQ(VESK_RTL_STAGE_HELPER::get_flat_entity(*design, any_case), flat_alu);
    EXPECT_EQ(VESK_RTL_STAGE_HELPER::get_flat_entity(*design, missing), nullptr);
    EXPECT_NE(internal_error_of([&] { VESK_RTL_STAGE_HELPER::get_flat_entity(*design, nullptr); })
                  .find("block_entity != nullptr"),
              std::string::npos);
    delete block;
}

// The names dump skips pre-compiled and dissolved partitions and those
// without names of their own.
TEST_F(BookkeepingTest, NamesDumpCoversTheFlatBlockAndLivePartitions) {
    open();
    TARN_PARTITION* kept = add_child(top, "kept");
    TARN_PARTITION* pre = add_child(top, "pre");
    TARN_PARTITION* gone = add_child(top, "gone");
    add_child(top, "bare");  // no names model
    // All three get a names model, so that state alone is what keeps pre and gone out of the dump.
    for (TARN_PARTITION* p : {kept, pre, gone})
        p->get_state().add(TARN_PARTITION::NAMES_MODEL, std::make_unique<HDB_MODEL>(HDB_NAMESPACE::create()));
    stage->set_partition_state(*pre, STATE::PRECOMPILED);
    stage->set_partition_state(*gone, STATE::DISSOLVED);

    const std::filesystem::path before = std::filesystem::current_path();
    // The dump writes into the current directory. The test moves into its project folder for the
    // call and then back, so the files are found below and do not end up where the tests were
    // started.
    std::filesystem::current_path(project.dir());
    vesk_dump_hdb(*impl, "tag");
    std::filesystem::current_path(before);
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(project.dir()))
        if (entry.path().extension() == ".hdb") written.push_back(entry.path().filename().string());
    // Directory entries come in no fixed order, so they are sorted before the comparison.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"flat_names_tag.hdb", "kept_tag.hdb"}));
}

// ---------------------------------------------------------------------------
// Partitions from partition assignments
// ---------------------------------------------------------------------------

class PartitionCreationTest : public BookkeepingTest {
protected:
    // Instance names |u_mid and |u_mid|u_leaf below the top, each with a
    // source component, and the top's root with one.
    void make_names() {
        // Needs open() to have run, because the names are built below the top partition's instance
        // name. No partition is created for them: the tests do that through assignments.
        HDB_INSTANCE_NAME* root = top->get_instance_name();
        HDB_NAMESPACE* ns = root->get_namespace();
        // The root may have a source component already; it is kept, and one is made only where it
        // is lacking.
        if (root->get_source_component() == nullptr) root->set_source_component(ns->create_component("top"));
        mid = ns->create_instance_name(root, "u_mid");
        mid->set_source_component(ns->create_component("mid"));
        leaf = ns->create_instance_name(mid, "u_leaf");
        leaf->set_source_component(ns->create_component("leaf"));
    }
    HDB_INSTANCE_NAME* mid = nullptr;
    HDB_INSTANCE_NAME* leaf = nullptr;
};

TEST_F(PartitionCreationTest, AssignmentMakesAPartitionOnceAndAgentsHearEveryCall) {
    open();
    make_names();
    // The new partitions take vendor, library and version from the top's identity and put their
    // own name in it, as checked on mid_part below. Distinct values in all four fields make a
    // mix-up visible.
    top->set_vlnv({"vendor", "lib", "Top", "1.0"});
    std::vector<std::string> log;
    VESK_RECORDING_AGENT agent(stage, "", &log);

    // Without an assignment the call returns null, and the agents hear nothing about it.
    EXPECT_EQ(stage->create_partition_from_options(mid), nullptr);  // no partition assignment yet
    EXPECT_TRUE(agent.heard({"after_create_partition"}).empty());

    stage->vesk_add_partition_assignments(mid, "mid_part");
    stage->vesk_add_partition_assignments(leaf, "leaf_part");
    // The upper level is created first, so mid_part already exists when the nearest partition
    // above u_leaf is looked for. Nothing but the top would be found there otherwise.
    TARN_PARTITION* mid_part = stage->create_partition_from_options(mid);
    TARN_PARTITION* leaf_part = stage->create_partition_from_options(leaf);
    ASSERT_NE(mid_part, nullptr);
    ASSERT_NE(leaf_part, nullptr);
    EXPECT_EQ(mid_part->get_name(), "mid_part");
    EXPECT_EQ(mid_part->get_parent(), top);
    EXPECT_EQ(leaf_part->get_parent(), mid_part);  // the nearest ancestor that is a partition
    EXPECT_EQ(leaf_part->get_instance_name(), leaf);
    const LOMB_VLNV& identity = mid_part->get_vlnv();
    EXPECT_EQ(identity.vendor, "vendor");
    EXPECT_EQ(identity.library, "lib");
    EXPECT_EQ(identity.name, "mid_part");
    EXPECT_EQ(identity.version, "1.0");
    EXPECT_EQ(stage->get_partition_state(*mid_part), STATE::NONE);

    EXPECT_EQ(stage->create_partition_from_options(mid), mid_part);  // already there: the same one
    // Agents are told once per successful call, not once per new partition: three calls give three
    // entries for two partitions. An agent must therefore cope with hearing of the same partition
    // again.
    EXPECT_EQ(agent.heard({"after_create_partition"}),
              (std::vector<std::string>{"after_create_partition:mid_part", "after_create_partition:leaf_part",
                                        "after_create_partition:mid_part"}));
    // The repeated call creates nothing, so the checker counts two. The design holds three because
    // the top is included.
    EXPECT_EQ(impl->get_post_cond_checker()->created_count(), 2u);  // the fast path
    EXPECT_EQ(design->partition_count(), 3u);
}

TEST_F(PartitionCreationTest, WithoutFastCreationTheDesignMakesThePartition) {
    cfg_set_off("tarn_vesk_enable_fast_partition_creation");
    open();
    make_names();
    stage->vesk_add_partition_assignments(mid, "mid_part");
    TARN_PARTITION* made = stage->create_partition_from_options(mid);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->get_parent(), top);
    // The partition exists, yet the checker has counted none: it keeps count of fast creations
    // only.
    EXPECT_EQ(impl->get_post_cond_checker()->created_count(), 0u);
}

TEST_F(PartitionCreationTest, AssignmentIsMadeOnceAndTellsUserFromTemporaryPartitions) {
    open();
    make_names();
    // The question makes sense only for an instance that has a partition assignment. Without one
    // it is an internal error and not a plain "no", so callers must check first.
    EXPECT_NE(internal_error_of([&] { vesk_is_user_partition(mid); }).find("partition_option"), std::string::npos);

    stage->vesk_add_partition_assignments(mid, "mid_part");
    HDB_OPTION* option = HDB_OPTION::get_option(mid, ACF_VARIABLE_TYPE_PARTITION);
    ASSERT_NE(option, nullptr);
    HDB_ASSIGNMENT* assignment = option->get_assignment();
    EXPECT_EQ(assignment->get_value_str(), "mid_part");
    // The target is written without the leading "|", unlike a hierarchy path, and still leads back
    // to the same instance name.
    EXPECT_EQ(assignment->get_target_str(), "u_mid");
    EXPECT_EQ(option->cast_target_to_iname(), mid);
    EXPECT_TRUE(vesk_is_user_partition(mid));

    stage->vesk_add_partition_assignments(mid, "mid_part");  // the same assignment, no second option
    // The same assignment object with a single option shows that the repeated call added nothing,
    // neither a new assignment nor a second target on the old one.
    EXPECT_EQ(HDB_OPTION::get_option(mid, ACF_VARIABLE_TYPE_PARTITION)->get_assignment(), assignment);
    EXPECT_EQ(assignment->options().size(), 1u);

    // This flag alone turns the answer round; the assignment's value and target stay as they were.
    assignment->set_flag(HDB_ASSIGNMENT::FLAG_SYSTEM_MADE);
    EXPECT_FALSE(vesk_is_user_partition(mid));
}

// ---------------------------------------------------------------------------
// Posting at a location
// ---------------------------------------------------------------------------

TEST(PostAtLocation, PostsWithOrWithoutTheLocationToTheGivenReport) {
    QUIET_MESSAGES quiet;
    MSG_REPORT own;
    MSG_TEXT_LOCATION_SCHEMA place("rtl/top.v", 12);
    struct CASE {
        const MSG_LOCATION_SCHEMA* location;
        MSG_REPORT* report;
        const char* file;
        int line;
    };
    const CASE cases[] = {{nullptr, nullptr, "", 0}, {&place, nullptr, "rtl/top.v", 12}, {&place, &own, "rtl/top.v", 12}};
    for (const CASE& c : cases) {
        // The default report is shared by the whole process and would still hold the messages of
        // earlier cases, so both reports are emptied to make the count of one meaningful.
        msg_get_default_report()->clear();
        own.clear();
        auto* msg = new MSG_E;
        msg->fill("Something at a place/EVESK_TEST_PLACE");
        const MSG_LOCATION_SCHEMA* location = c.location;
        EXPECT_TRUE(vesk_post_msg_at_location(msg, location, c.report));
        MSG_REPORT* expected = c.report ? c.report : msg_get_default_report();
        std::vector<MSG_RECORD> records = expected->records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].location_file, c.file);
        EXPECT_EQ(records[0].location_line, c.line);
    }
    const MSG_LOCATION_SCHEMA* none = nullptr;
    // False means that nothing was posted. That is the answer for a null pointer and also for a
    // message object of the null kind, so callers need not filter these out beforehand.
    EXPECT_FALSE(vesk_post_msg_at_location(nullptr, none, nullptr));
    EXPECT_FALSE(vesk_post_msg_at_location(new MSG_W_NULL, none, nullptr));
}

}  // namespace
