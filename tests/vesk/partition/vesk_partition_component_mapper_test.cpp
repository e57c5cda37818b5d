// The partition-component mapper answers with the stage's component of a
// partition, and with null when it serves no stage.
#include <gtest/gtest.h>

#include "sgate/sgate.h"
#include "partition/vesk_partition_component_mapper.h"
#include "vesk_rtl_stage_fixture.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_stage_internal.h"

namespace {

// While a mapper is alive it is what DUT_PARTITION_COMPONENT_MAPPER::get_current() returns, and
// the one before it comes back when it is destroyed: the inner block puts a second mapper in front
// and checks that the first is current again afterwards.
TEST(PartitionComponentMapper, AnswersThroughItsStageAndNullWithout) {
    VESK_TEST_EXE exe;
    SYNTH::VESK::vesk_set_exe_interface(&exe);
    VESK_TEST_PROJECT project;
    project.open();
    VESK_RTL_STAGE* stage = VESK_RTL_STAGE::get_current_rtl_stage(false, false, false);
    ASSERT_NE(stage, nullptr);
    TARN_PARTITION* top = stage->get_current_design()->get_top_partition();
    ASSERT_NE(top, nullptr);

    VESK_PARTITION_COMPONENT_MAPPER mapper(stage);
    EXPECT_EQ(DUT_PARTITION_COMPONENT_MAPPER::get_current(), &mapper.as_mapper());
    EXPECT_EQ(mapper.component_for_partition(top), nullptr);  // nothing elaborated yet

    // An empty local component is enough, because only its address is compared.
    CDB_SGATE_COMPONENT component;
    stage->get_impl()->set_sgate_component_for_partition(top, &component);
    EXPECT_EQ(mapper.component_for_partition(top), &component);

    {
        VESK_PARTITION_COMPONENT_MAPPER without_stage(nullptr);
        EXPECT_EQ(without_stage.component_for_partition(top), nullptr);
        EXPECT_EQ(DUT_PARTITION_COMPONENT_MAPPER::get_current(), &without_stage.as_mapper());
    }
    EXPECT_EQ(DUT_PARTITION_COMPONENT_MAPPER::get_current(), &mapper.as_mapper());

    // The component is a local of this test, so the stage's entry for it is cleared before the
    // stage is deleted.
    stage->get_impl()->set_sgate_component_for_partition(top, nullptr);
    delete vesk_current_rtl_stage();
    SYNTH::VESK::vesk_set_exe_interface(nullptr);
}

}  // namespace
