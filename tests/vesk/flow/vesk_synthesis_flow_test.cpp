// The synthesis flow on a small real design (analysed, elaborated and
// uniquified through the stage): which phases run for each flow, techmap
// option and failing phase, the state the partition ends in, and whether
// the atom netlist is stored as the "netlist" model with the chip entry
// left empty.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "atom/atom.h"
#include "atom/atom_kinds.h"
#include "engines/engines.h"
#include "flow/vesk_synthesis_flow.h"
#include "msg/msg.h"
#include "nmgr/nmgr.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "tarn/tarn.h"
#include "vesk_elab_fixture.h"

namespace {

using STATE = VESK_RTL_STAGE::PARTITION_STATE;
using FLOW = VESK_RTL_STAGE::FLOW;

const char* const kDesign = R"(
module top(input clk, input rst, input [3:0] a, input [3:0] b, output reg [4:0] sum, output eq);
  always @(posedge clk) if (rst) sum <= 0; else sum <= a + b;
  assign eq = a == b;
endmodule
)";

// The engine calls the test sees, by phase, and the phase made to fail.
std::vector<std::string> g_calls;
std::string g_fail;

bool record(const char* phase) {
    g_calls.push_back(phase);
    return g_fail != phase;
}

void install_recording_engines() {
    vesk_flow_reset_engines();
    VESK_FLOW_ENGINES& e = vesk_flow_engines();
    e.rtl_pre_parallel = [](BASEX_ELABORATE_INFO* i, CDB_SGATE_HIERARCHY* h, CDB_SGATE_NETLIST* n, bool* no) {
        return record("high_level_synthesis") && opt_run_pre_parallel_rtl(i, h, n, no);
    };
    e.post_rtl = [](CMP_FACADE* f, SAM_FACADE* s) { return record("post_rtl_processing") && scl_post_rtl_processing(f, s); };
    e.mls_pre_parallel = [](CMP_FACADE* f, CDB_SGATE_HIERARCHY* h, CDB_SGATE_NETLIST* n, bool* no) {
        return record("mls") && mls_run_pre_parallel_mls(f, h, n, no);
    };
    e.tech_map = [](CMP_FACADE* f, SAM_FACADE* s, CDB_SGATE_HIERARCHY* h, CDB_SGATE_NETLIST* n) {
        return record("ftm_tech_mapping") && scl_run_ftm_tech_map(f, s, h, n);
    };
    e.atom_build = [](CMP_FACADE* f, SAM_FACADE* s, CDB_SGATE_HIERARCHY* h, CDB_SGATE_NETLIST* n) {
        return record("ftm_atom_building") && scl_run_ftm_atom_build(f, s, h, n);
    };
    e.post_map = [](CMP_FACADE* f, SAM_FACADE* s) { return record("post_map_processing") && scl_post_map_processing(f, s); };
}

class SynthesisFlowTest : public VESK_ELAB_FIXTURE {
protected:
    void SetUp() override {
        TORVANE_REQUIRE_TOOLS("yosys", "berkeley-abc");
        open_project_writing("family = Fenwyr\ntop = top\n", "top.v", kDesign);
        if (IsSkipped() || HasFatalFailure()) return;
        top = stage->get_current_design()->get_top_partition();
        ASSERT_TRUE(stage->elaborate(*top));
        ASSERT_TRUE(stage->uniquify());
        ASSERT_EQ(state(), STATE::UNIQUIFIED);
        install_recording_engines();
        g_calls.clear();
        g_fail.clear();
    }
    void TearDown() override {
        vesk_flow_reset_engines();
        VESK_ELAB_FIXTURE::TearDown();
    }

    STATE state() const { return stage->get_impl()->get_partition_state(top); }
    const CDB_ATOM_LOMB_MODEL* stored_atoms() const {
        return lomb_model_cast<CDB_ATOM_LOMB_MODEL>(top->get_state().find("netlist"));
    }
    CDB_ATOM_NETLIST* chip_atoms() const { return engines_chip_db_entry(top->get_hdb())->get_atom_netlist(); }
    std::vector<std::string> error_names() const {
        std::vector<std::string> out;
        for (const MSG_RECORD& r : msg_get_default_report()->records())
            if (r.type == MSG_POST_TYPE_ERROR) out.push_back(r.name + ": " + r.text);
        return out;
    }

    TARN_PARTITION* top = nullptr;
};

const std::vector<std::string> kAll = {"high_level_synthesis", "post_rtl_processing", "mls", "ftm_tech_mapping",
                                       "ftm_atom_building", "post_map_processing"};

// One case of the phase table; each runs in its own process (a stage is made
// once per process).
struct PHASE_CASE {
    const char* what;
    FLOW flow;
    bool techmap;
    const char* fail;  // the phase made to fail, "" for none
    std::vector<std::string> phases;
    STATE end;
};
std::ostream& operator<<(std::ostream& os, const PHASE_CASE& c) { return os << c.what; }

const std::vector<PHASE_CASE> kPhaseCases = {
    {"full", FLOW::FULL, false, "", kAll, STATE::SYNTHESIZED},
    {"full_techmap", FLOW::FULL, true, "", {kAll.begin(), kAll.begin() + 4}, STATE::MAPPED},
    {"hls", FLOW::HLS, false, "", {kAll.begin(), kAll.begin() + 2}, STATE::UNIQUIFIED},
    {"hls_techmap", FLOW::HLS, true, "", {kAll.begin(), kAll.begin() + 2}, STATE::UNIQUIFIED},
    {"post_hls", FLOW::POST_HLS, false, "", {kAll.begin() + 2, kAll.end()}, STATE::SYNTHESIZED},
    {"post_hls_techmap", FLOW::POST_HLS, true, "", {kAll.begin() + 2, kAll.begin() + 4}, STATE::MAPPED},
    {"post_hls_mls_fails", FLOW::POST_HLS, false, "mls", {kAll[2]}, STATE::NONE},
    {"hls_fails", FLOW::FULL, false, "high_level_synthesis", {kAll[0]}, STATE::NONE},
    {"post_rtl_fails", FLOW::HLS, false, "post_rtl_processing", {kAll.begin(), kAll.begin() + 2}, STATE::NONE},
    {"mls_fails", FLOW::FULL, false, "mls", {kAll.begin(), kAll.begin() + 3}, STATE::NONE},
    {"mapping_fails", FLOW::FULL, true, "ftm_tech_mapping", {kAll.begin(), kAll.begin() + 4}, STATE::NONE},
    {"atom_build_fails", FLOW::FULL, false, "ftm_atom_building", {kAll.begin(), kAll.begin() + 5}, STATE::NONE},
    {"post_map_fails", FLOW::FULL, false, "post_map_processing", kAll, STATE::NONE},
};

class SynthesisPhaseTable : public SynthesisFlowTest, public ::testing::WithParamInterface<PHASE_CASE> {};

TEST_P(SynthesisPhaseTable, PhasesRunAndEndState) {
    const PHASE_CASE& c = GetParam();
    // The phases after high-level synthesis take its expanded netlist.
    if (c.flow == FLOW::POST_HLS) {
        ASSERT_TRUE(stage->synthesize(*top, false, false, FLOW::HLS));
        g_calls.clear();
    }
    g_fail = c.fail;
    const bool ok = stage->synthesize(*top, false, c.techmap, c.flow);
    EXPECT_EQ(ok, g_fail.empty());
    EXPECT_EQ(g_calls, c.phases);
    EXPECT_EQ(state(), c.end);
    const bool stored = c.end == STATE::SYNTHESIZED;
    ASSERT_EQ(stored_atoms() != nullptr, stored);
    if (stored) {
        EXPECT_NE(stored_atoms()->get_atom_netlist(), nullptr);
        EXPECT_EQ(chip_atoms(), nullptr);
    }
    const std::vector<std::string> errors = error_names();
    if (g_fail.empty()) {
        EXPECT_TRUE(errors.empty()) << errors.front();
        return;
    }
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("partition \"Top\" failed in phase " + g_fail), std::string::npos) << errors.back();
}

INSTANTIATE_TEST_SUITE_P(Flows, SynthesisPhaseTable, ::testing::ValuesIn(kPhaseCases),
                         [](const ::testing::TestParamInfo<PHASE_CASE>& info) { return std::string(info.param.what); });

TEST_F(SynthesisFlowTest, HlsThenPostHlsSynthesizesAndTheStoredNetlistHasTheDesignsAtoms) {
    ASSERT_TRUE(stage->synthesize(*top, false, false, FLOW::HLS));
    EXPECT_EQ(state(), STATE::UNIQUIFIED);
    ASSERT_TRUE(stage->synthesize(*top, false, false, FLOW::POST_HLS));
    EXPECT_EQ(g_calls, kAll);
    ASSERT_NE(stored_atoms(), nullptr);
    const CDB_ATOM_NETLIST* atoms = stored_atoms()->get_atom_netlist();
    ASSERT_NE(atoms, nullptr);
    EXPECT_TRUE(scl_is_post_synthesis(atoms));
    size_t registers = 0, ios = 0;
    for (const CDB_ATOM_NODE* a : atoms->raw_nodes()) {
        if (a == nullptr) continue;
        registers += a->get_atom_type() == CDB_ATOM_LGCELL_FF;
        ios += a->get_atom_type() == CDB_ATOM_IO_INPUT || a->get_atom_type() == CDB_ATOM_IO_OUTPUT;
    }
    EXPECT_EQ(registers, 5u);        // sum[4:0]
    EXPECT_EQ(ios, 2u + 8u + 5u + 1u);  // clk, rst, a, b, sum, eq
}

TEST_F(SynthesisFlowTest, OnlyUniquifiedOrMappedPartitionsAreSynthesized) {
    for (STATE s : {STATE::NONE, STATE::SOURCE, STATE::SYNTHESIZED, STATE::DISSOLVED}) {
        SCOPED_TRACE(static_cast<int>(s));
        stage->get_impl()->set_partition_state(top, s);
        EXPECT_FALSE(stage->synthesize(*top, false, false, FLOW::FULL));
        EXPECT_TRUE(g_calls.empty());
        EXPECT_EQ(state(), s);
        EXPECT_EQ(stored_atoms(), nullptr);
    }
    // A mapped partition runs the whole flow again.
    stage->get_impl()->set_partition_state(top, STATE::MAPPED);
    EXPECT_TRUE(stage->synthesize(*top, false, false, FLOW::FULL));
    EXPECT_EQ(g_calls, kAll);
    EXPECT_EQ(state(), STATE::SYNTHESIZED);
}

TEST(SynthesisFlowNodeFlags, ComponentsAndOtherNodesKeepOnlyTheirCarriedBits) {
    CDB_SGATE_NETLIST netlist;
    auto* component = new CDB_SGATE_COMPONENT(nullptr);
    auto* gate = cdb_sgate_create_node(CDB_SGATE_COMB_ENUM, 0);
    netlist.add_node(component);
    netlist.add_node(gate);
    component->assign_flags(0xFFFFFFFF);
    gate->assign_flags(0xFFFFFFFF);
    VESK_SYNTHESIS_FLOW::reset_node_flags(&netlist);
    EXPECT_EQ(component->get_flags(), 0x0E400010u);
    EXPECT_EQ(gate->get_flags(), 0x0E484040u);
    gate->assign_flags(0x10);
    VESK_SYNTHESIS_FLOW::reset_node_flags(&netlist);
    EXPECT_EQ(gate->get_flags(), 0u);  // the skip mark survives on components only
    VESK_SYNTHESIS_FLOW::reset_node_flags(nullptr);
}

}  // namespace
