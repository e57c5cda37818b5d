// Post-uniquify runs the design-rule helper's partition-tree check: an
// ENTITY_REBINDING setting on a partition that cannot be rebound fails the
// step and resets the top.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "acf/acf.h"
#include "vesk_postuniq_fixture.h"
#include "analysis/vesk_design_rule_helper.h"

namespace {

TEST_F(PostUniquifyTest, RebindingOfAPartitionThatCannotBeReboundFailsTheStep) {
    for (bool rebindable : {false, true}) {
        SCOPED_TRACE(rebindable);
        msg_get_default_report()->clear();
        VESK_TEST_PARTITION child = add_child(top, rebindable ? "u_ok" : "u_bad");
        const std::string path = child.partition->get_instance_name()->get_short_hpath();
        hdb_set_assignment(flat(), ACF_VARIABLE_TYPE_PARTITION, child.partition->get_name(), path)
            ->create_option(nullptr, child.partition->get_instance_name());
        hdb_set_assignment(flat(), ACF_VARIABLE_TYPE_ENTITY_REBINDING, "other", path);
        child.partition->set_rebinding_target(rebindable);
        impl->set_partition_state(design->get_top_partition(), STATE::UNIQUIFIED);
        ASSERT_TRUE(impl->get_design_rule_helper()->collect_partition_assignments());

        EXPECT_EQ(stage->post_uniquify(), rebindable);
        EXPECT_EQ(msg_get_default_report()->find("EVESK_ENTITY_REBINDING_DOES_NOT_MATCH_ANY_PARTITION").size(),
                  rebindable ? 0u : 1u);
        EXPECT_EQ(impl->get_partition_state(design->get_top_partition()) == STATE::NONE, !rebindable);
        if (!rebindable) child.partition->set_rebinding_target(true);  // the next round checks the new child
    }
}

}  // namespace
