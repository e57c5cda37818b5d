// Hierarchy-name maintenance: preserve-for-debug flags, the sweep of names
// a partition's netlist no longer uses, and the flat clean-up.
#include "acf/acf.h"
#include "partition/vesk_name_maintenance.h"
#include "vesk_postuniq_fixture.h"

namespace {

constexpr uint32_t PRESERVE_AND_TAP = HDB_INSTANCE_NAME_FLAG_PRESERVE_FOR_DEBUG | HDB_INSTANCE_NAME_FLAG_TAPPABLE;

TEST_F(PostUniquifyTest, PreserveForDebugFlagsFollowTrueAssignmentsIntoGroupMembersAndChildPartitions) {
    VESK_TEST_PARTITION child = add_child(top, "u_child");
    HDB_INSTANCE_NAME* bus = child.names->create_group_instance_name(child.names->get_root(), "bus", HDB_RANGE(1, 0));
    HDB_INSTANCE_NAME* off = child.name("off");
    hdb_set_assignment(child.names, ACF_VARIABLE_TYPE_PRESERVE_FOR_DEBUG_TAG, "ON", "|bus")
        ->create_option(nullptr, bus);
    hdb_set_assignment(child.names, ACF_VARIABLE_TYPE_PRESERVE_FOR_DEBUG_TAG, "OFF", "|off")
        ->create_option(nullptr, off);

    vesk_process_preserve_for_debug(*top.partition);

    EXPECT_TRUE(bus->check_flag(PRESERVE_AND_TAP));
    for (HDB_INSTANCE_NAME* member : bus->get_members()) EXPECT_TRUE(member->check_flag(PRESERVE_AND_TAP));
    EXPECT_FALSE(off->test_flag(PRESERVE_AND_TAP));
}

TEST_F(PostUniquifyTest, NameSweepKeepsWhatTheNetlistUsesAndClearsItsMark) {
    VESK_TEST_PARTITION child = add_child(top, "u_child");
    child.add<CDB_SGATE_DFF>(child.name("u_sub|r"));
    auto* ram = child.add<CDB_SGATE_WYSIWYG_LUTRAM>(child.name("u_ram|cell"), 0);
    ram->set_logical_name_id(child.name("u_ram|logical")->get_id());
    child.name("u_gone|x");

    vesk_sweep_unused_names(*impl, *child.partition);

    HDB_INSTANCE_NAME* root = child.names->get_root();
    for (const char* kept : {"u_sub|r", "u_ram|cell", "u_ram|logical"})
        EXPECT_NE(root->find_in_descendants(kept), nullptr) << kept;
    EXPECT_EQ(root->find_in_descendants("u_gone"), nullptr);
    for (HDB_INSTANCE_NAME* n : child.names->local_unordered_names()) EXPECT_FALSE(n->test_flag(0x10000000));
}

TEST_F(PostUniquifyTest, FlatCleanUpKeepsOnlyTheRootAndItsGlobalAssignments) {
    HDB_NAMESPACE* ns = flat();
    ns->get_root()->create_name("u_a")->create_name("x");
    hdb_set_assignment(ns, ACF_VARIABLE_TYPE_PRESERVE_FOR_DEBUG_TAG, "ON");
    hdb_set_assignment(ns, ACF_VARIABLE_TYPE_PRESERVE_FOR_DEBUG_TAG, "ON", "|");
    hdb_set_assignment(ns, ACF_VARIABLE_TYPE_PRESERVE_FOR_DEBUG_TAG, "ON", "|u_a");

    vesk_clean_up_flat_hdb(*impl);

    std::vector<std::string> targets;
    for (const auto& a : ns->get_global_section()->all_assignments())
        if (a->get_acf_type() == ACF_VARIABLE_TYPE_PRESERVE_FOR_DEBUG_TAG) targets.push_back(a->get_target_str());
    EXPECT_EQ(targets, (std::vector<std::string>{"", "|"}));
    EXPECT_EQ(ns->get_root()->num_children(), 0u);
}

}  // namespace
