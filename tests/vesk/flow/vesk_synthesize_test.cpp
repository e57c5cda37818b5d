// The synthesize step around the flow: the switches it sets in other
// libraries before the flow (formal-verification hints reset, parallel
// synthesis kept off or cleared, node naming) and the dynamic-
// reconfiguration model it makes after a whole synthesis.
#include <string>

#include <gtest/gtest.h>

#include "acf/acf.h"
#include "asgn/vesk_assignment_processor.h"
#include "cfg/cfg.h"
#include "hdb/hdb_asgn.h"
#include "sfv/sfv_hint_managers.h"
#include "sutil/sutil_compiler_state.h"
#include "tarn/tarn.h"
#include "vesk_elab_fixture.h"

namespace {

using FLOW = VESK_RTL_STAGE::FLOW;
using DR = TARN_STATE::DYNAMIC_RECONFIG;

const char* const kDesign = R"(
module top(input clk, input [1:0] a, output reg [1:0] q);
  always @(posedge clk) q <= a + 2'd1;
endmodule
)";

class SynthesizeTest : public VESK_ELAB_FIXTURE {
protected:
    void SetUp() override {
        TORVANE_REQUIRE_TOOLS("yosys", "berkeley-abc");
        open_project_writing("family = Fenwyr\ntop = top\n", "top.v", kDesign);
        if (IsSkipped() || HasFatalFailure()) return;
        top = stage->get_current_design()->get_top_partition();
        ASSERT_TRUE(stage->elaborate(*top));
        ASSERT_TRUE(stage->uniquify());
        sutil_reset_parallel_synthesis_flags();
    }
    void TearDown() override {
        cfg_unset("vesk_supports_auto_parallel");
        sutil_reset_parallel_synthesis_flags();
        VESK_ELAB_FIXTURE::TearDown();
    }
    DR model() { return top->get_state().get_dynamic_reconfig(); }
    TARN_PARTITION* top = nullptr;
};

// Only a run through the whole flow ends with the model made and filled:
// neither high-level synthesis alone nor a run that stops after mapping.
TEST_F(SynthesizeTest, PartialRunsMakeNoDynamicReconfigurationModel) {
    EXPECT_TRUE(stage->synthesize(*top, false, false, FLOW::HLS));
    EXPECT_EQ(model(), DR::NONE);
    EXPECT_TRUE(stage->synthesize(*top, false, true, FLOW::POST_HLS));
    EXPECT_EQ(model(), DR::NONE);
}

TEST_F(SynthesizeTest, WholeSynthesisMakesTheDynamicReconfigurationModel) {
    EXPECT_TRUE(stage->synthesize(*top, false, false, FLOW::FULL));
    EXPECT_EQ(model(), DR::POPULATED);
}

TEST_F(SynthesizeTest, FlowSwitchesOfOtherLibrariesAreSetFirst) {
    HDB_NAMESPACE* flat = vesk_asgn_get_flat_namespace(*stage->get_current_design());
    ASSERT_NE(flat, nullptr);
    hdb_set_assignment(flat, ACF_VARIABLE_TYPE_FORMAL_VERIFICATION_SOURCES, "on");
    cfg_set_off("vesk_supports_auto_parallel");
    sutil_disable_parallel_synthesis(SUTIL_SKIP_RAPID_RECOMPILE);
    const int resets = SYNTH::SFV::hint_manager_reset_count();
    EXPECT_TRUE(stage->synthesize(*top, false, false, FLOW::HLS));
    EXPECT_EQ(SYNTH::SFV::hint_manager_reset_count(), resets + 1);
    EXPECT_FALSE(sutil_is_parallel_synthesis_disabled_for(SUTIL_SKIP_RAPID_RECOMPILE));
    EXPECT_TRUE(sutil_is_parallel_synthesis_disabled_for(SUTIL_SKIP_NO_AUTO_PARALLEL));

    // Without formal-verification output and with helpers supported,
    // neither is touched.
    hdb_set_assignment(flat, ACF_VARIABLE_TYPE_FORMAL_VERIFICATION_SOURCES, "off");
    cfg_unset("vesk_supports_auto_parallel");
    sutil_reset_parallel_synthesis_flags();
    EXPECT_TRUE(stage->synthesize(*top, false, false, FLOW::POST_HLS));
    EXPECT_EQ(SYNTH::SFV::hint_manager_reset_count(), resets + 1);
    EXPECT_FALSE(sutil_is_parallel_synthesis_disabled());
}

}  // namespace
