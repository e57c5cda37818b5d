// Hierarchy-name maintenance: preserve-for-debug flags, the sweep of names
// a partition's netlist no longer uses, and the flat clean-up.
#include "acf/acf.h"
#include "partition/vesk_name_maintenance.h"
#include "partition/vesk_save.h"
#include "vesk_postuniq_fixture.h"

namespace {

// The two flags that a true assignment is expected to set together on a name.
constexpr uint32_t PRESERVE_AND_TAP = HDB_INSTANCE_NAME_FLAG_PRESERVE_FOR_DEBUG | HDB_INSTANCE_NAME_FLAG_TAPPABLE;

TEST_F(PostUniquifyTest, PreserveForDebugFlagsFollowTrueAssignmentsIntoGroupMembersAndChildPartitions) {
    VESK_TEST_PARTITION child = add_child(top, "u_child");
    // The range 1 down to 0 makes a group of two members. The assignment names only the group, so
    // flags on the members show that it was spread to them.
    HDB_INSTANCE_NAME* bus = child.names->create_group_instance_name(child.names->get_root(), "bus", HDB_RANGE(1, 0));
    HDB_INSTANCE_NAME* off = child.name("off");
    hdb_set_assignment(child.names, ACF_VARIABLE_TYPE_PRESERVE_FOR_DEBUG_TAG, "ON", "|bus")
        ->create_option(nullptr, bus);
    hdb_set_assignment(child.names, ACF_VARIABLE_TYPE_PRESERVE_FOR_DEBUG_TAG, "OFF", "|off")
        ->create_option(nullptr, off);

    // Gets the top partition although the assignments sit in the child's namespace, so the work
    // has to descend into child partitions.
    vesk_process_preserve_for_debug(*top.partition);

    EXPECT_TRUE(bus->check_flag(PRESERVE_AND_TAP));
    for (HDB_INSTANCE_NAME* member : bus->get_members()) EXPECT_TRUE(member->check_flag(PRESERVE_AND_TAP));
    // This name does have an assignment, but with the value OFF; its presence alone must not set a
    // flag.
    EXPECT_FALSE(off->test_flag(PRESERVE_AND_TAP));
}

TEST_F(PostUniquifyTest, NameSweepKeepsWhatTheNetlistUsesAndClearsItsMark) {
    VESK_TEST_PARTITION child = add_child(top, "u_child");
    child.add<CDB_SGATE_DFF>(child.name("u_sub|r"));
    auto* ram = child.add<CDB_SGATE_WYSIWYG_LUTRAM>(child.name("u_ram|cell"), 0);
    // The RAM refers to this second name only by id, not as its node name, so a sweep that looked
    // at node names alone would drop it.
    ram->set_logical_name_id(child.name("u_ram|logical")->get_id());
    child.name("u_gone|x");

    vesk_sweep_unused_names(*impl, *child.partition);

    HDB_INSTANCE_NAME* root = child.names->get_root();
    for (const char* kept : {"u_sub|r", "u_ram|cell", "u_ram|logical"})
        EXPECT_NE(root->find_in_descendants(kept), nullptr) << kept;
    // Searches for the parent level, so the unused branch must be gone as a whole and not just its
    // leaf x.
    EXPECT_EQ(root->find_in_descendants("u_gone"), nullptr);
    for (HDB_INSTANCE_NAME* n : child.names->local_unordered_names()) EXPECT_FALSE(n->test_flag(0x10000000));
}

// The save of a partitioned snapshot sweeps and then renumbers a
// partition's names: every node keeps its own name, and a RAM's logical
// name id follows its name to its new id.
TEST_F(PostUniquifyTest, SweepThenCompactionLeavesEveryNodeOnItsOwnName) {
    VESK_TEST_PARTITION child = add_child(top, "u_child");
    // Unused names are created before and between the used ones, so removing them leaves gaps at
    // lower ids and the names that stay have to be renumbered.
    child.name("u_gone0|x");
    auto* reg = child.add<CDB_SGATE_DFF>(child.name("u_sub|r"));
    child.name("u_gone1|y");
    auto* ram = child.add<CDB_SGATE_WYSIWYG_LUTRAM>(child.name("u_ram|cell"), 0);
    ram->set_logical_name_id(child.name("u_ram|logical")->get_id());
    auto* pin = child.pin("d", CDB_IO_INPUT);
    const uint32_t ids_before = child.names->get_name_count();

    // The sweep comes first because it frees the ids that the compaction then closes up.
    vesk_sweep_unused_names(*impl, *child.partition);
    vesk_compact_names(*impl, *child.partition);

    HDB_INSTANCE_NAME* root = child.names->get_root();
    EXPECT_LT(child.names->get_name_count(), ids_before);
    for (uint32_t id = 0; id < child.names->get_name_count(); ++id)
        EXPECT_NE(child.names->get_instance_name(id), nullptr) << "id " << id << " is a gap";
    // Compares name objects found through the node with those found by path, so a node left on a
    // neighbour's name after renumbering fails here.
    EXPECT_EQ(reg->get_instance_name(), root->find_in_descendants("u_sub|r"));
    EXPECT_EQ(ram->get_instance_name(), root->find_in_descendants("u_ram|cell"));
    EXPECT_EQ(pin->get_instance_name(), root->find_in_descendants("d"));
    EXPECT_EQ(child.names->get_instance_name(ram->get_logical_name_id()), root->find_in_descendants("u_ram|logical"));
}

TEST_F(PostUniquifyTest, FlatCleanUpKeepsOnlyTheRootAndItsGlobalAssignments) {
    HDB_NAMESPACE* ns = flat();
    ns->get_root()->create_name("u_a")->create_name("x");
    // Three targets are set: none, the root and u_a. Only the first two may outlive the clean-up,
    // since u_a itself is removed.
    hdb_set_assignment(ns, ACF_VARIABLE_TYPE_PRESERVE_FOR_DEBUG_TAG, "ON");
    hdb_set_assignment(ns, ACF_VARIABLE_TYPE_PRESERVE_FOR_DEBUG_TAG, "ON", "|");
    hdb_set_assignment(ns, ACF_VARIABLE_TYPE_PRESERVE_FOR_DEBUG_TAG, "ON", "|u_a");

    vesk_clean_up_flat_hdb(*impl);

    std::vector<std::string> targets;
    // Filters by type, so other assignments in the global section do not affect the result.
    for (const auto& a : ns->get_global_section()->all_assignments())
        if (a->get_acf_type() == ACF_VARIABLE_TYPE_PRESERVE_FOR_DEBUG_TAG) targets.push_back(a->get_target_str());
    EXPECT_EQ(targets, (std::vector<std::string>{"", "|"}));
    EXPECT_EQ(ns->get_root()->num_children(), 0u);
}

}  // namespace
