// Phase 4 of the synthesis flow on real designs: child partitions that were
// synthesized only up to technology mapping are dissolved into the
// partition being synthesized (a KLEM child is technology-mapped on its own
// first), the merged netlist goes through the tri-state steps and is mapped
// again, and point-to-point assignments get their sources back.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "acf/acf.h"
#include "atom/atom.h"
#include "atom/atom_kinds.h"
#include "engines/engines.h"
#include "flow/vesk_synthesis_flow.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "mirv/mirv.h"
#include "msg/msg.h"
#include "sgate/sgate_model.h"
#include "tarn/tarn.h"
#include "vesk_elab_fixture.h"

namespace {

using STATE = VESK_RTL_STAGE::PARTITION_STATE;
using FLOW = VESK_RTL_STAGE::FLOW;

// top -> u_acc (acc) -> u_leaf (leaf): four registers in acc, two in leaf.
const char* const kDesign = R"(
module top(input clk, input [3:0] a, input [3:0] b, output [3:0] q, output [1:0] r, output y);
  wire [3:0] s;
  acc u_acc(.clk(clk), .d(a), .q(s), .r(r));
  assign q = s ^ b;
  assign y = &a;
endmodule
module acc(input clk, input [3:0] d, output reg [3:0] q, output [1:0] r);
  always @(posedge clk) q <= q + d;
  leaf u_leaf(.clk(clk), .x(d[1:0]), .r(r));
endmodule
module leaf(input clk, input [1:0] x, output reg [1:0] r);
  always @(posedge clk) r <= r ^ x;
endmodule
)";

// The facade's current-partition text as each recorded engine call saw it.
std::vector<std::string> g_tech_map_partitions;
std::vector<std::string> g_atom_build_partitions;

std::string current_partition_text(CMP_FACADE* facade) {
    return facade ? facade->get_vesk_current_partition() : std::string("(no facade)");
}

class SynthesisDissolveTest : public VESK_ELAB_FIXTURE {
protected:
    void open(const std::string& partitions) {
        TORVANE_REQUIRE_TOOLS("yosys", "berkeley-abc");
        open_project_writing("family = Fenwyr\ntop = top\n" + partitions, "top.v", kDesign);
        if (IsSkipped() || HasFatalFailure()) return;
        design = stage->get_current_design();
        top = design->get_top_partition();
        ASSERT_TRUE(stage->elaborate(*top));
        ASSERT_TRUE(stage->uniquify());
        vesk_flow_reset_engines();
        VESK_FLOW_ENGINES& e = vesk_flow_engines();
        e.tech_map = [](CMP_FACADE* f, SAM_FACADE* s, CDB_SGATE_HIERARCHY* h, CDB_SGATE_NETLIST* n) {
            g_tech_map_partitions.push_back(current_partition_text(f));
            return scl_run_ftm_tech_map(f, s, h, n);
        };
        e.atom_build = [](CMP_FACADE* f, SAM_FACADE* s, CDB_SGATE_HIERARCHY* h, CDB_SGATE_NETLIST* n) {
            g_atom_build_partitions.push_back(current_partition_text(f));
            return scl_run_ftm_atom_build(f, s, h, n);
        };
    }
    void capture_debug_lines() {
        MSG_D::set_level("VESK", 2);
        MSG_D::set_level("SUTIL", 2);
        msg_debug_capture(&lines);
    }
    void TearDown() override {
        msg_debug_capture(nullptr);
        MSG_D::reset_levels();
        vesk_flow_reset_engines();
        VESK_ELAB_FIXTURE::TearDown();
    }

    STATE state(TARN_PARTITION* p) const { return stage->get_impl()->get_partition_state(p); }
    bool map_only(const char* name) {
        TARN_PARTITION* p = design->get_partition(name);
        return p != nullptr && stage->synthesize(*p, false, true, FLOW::FULL) && state(p) == STATE::MAPPED;
    }
    // Register atoms of the top's stored atom netlist.
    size_t stored_registers() const {
        const auto* model = lomb_model_cast<CDB_ATOM_LOMB_MODEL>(top->get_state().find("netlist"));
        if (model == nullptr || model->get_atom_netlist() == nullptr) return 0;
        size_t registers = 0;
        for (const CDB_ATOM_NODE* a : model->get_atom_netlist()->raw_nodes())
            registers += a != nullptr && a->get_atom_type() == CDB_ATOM_LGCELL_FF;
        return registers;
    }
    // The debug lines holding text, in order.
    std::vector<std::string> lines_with(const std::string& text) const {
        std::vector<std::string> out;
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(out),
                     [&](const std::string& l) { return l.find(text) != std::string::npos; });
        return out;
    }

    TARN_DESIGN* design = nullptr;
    TARN_PARTITION* top = nullptr;
    std::vector<std::string> lines;
};

// A mapped child with a mapped grandchild: both are dissolved, the child
// first, both leave the design (the child after its grandchild has gone),
// and the top's atom netlist, mapped again after the merge, holds their
// registers itself.
TEST_F(SynthesisDissolveTest, MappedChildrenAreDissolvedInPreOrderAndMappedWithTheTop) {
    open("partition = acc : |u_acc\npartition = leaf : |u_acc|u_leaf\n");
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(map_only("leaf"));
    ASSERT_TRUE(map_only("acc"));
    capture_debug_lines();
    ASSERT_TRUE(stage->synthesize(*top, false, false, FLOW::FULL));
    EXPECT_EQ(state(top), STATE::SYNTHESIZED);
    EXPECT_EQ(lines_with("Dissolving"), (std::vector<std::string>{"Dissolving |u_acc", "Done Dissolving |u_acc",
                                                                  "Dissolving |u_acc|u_leaf",
                                                                  "Done Dissolving |u_acc|u_leaf"}));
    EXPECT_EQ(design->get_partition("acc"), nullptr);
    EXPECT_EQ(design->get_partition("leaf"), nullptr);
    EXPECT_EQ(design->partitions().size(), 1u);
    // One statistics report: its first line counts the nodes.
    const std::vector<std::string> stats = lines_with("AFTER_DISSOLVE_PCC: ");
    ASSERT_FALSE(stats.empty());
    EXPECT_NE(stats.front().find(" nodes"), std::string::npos) << stats.front();
    EXPECT_EQ(std::count_if(stats.begin(), stats.end(),
                            [](const std::string& l) { return l.find(" nodes") != std::string::npos; }),
              1);
    EXPECT_EQ(stored_registers(), 6u);
}

// A KLEM child is technology-mapped with the facade naming it, before it is
// dissolved; the top's text is back for the atom build.
TEST_F(SynthesisDissolveTest, KlemChildIsTechMappedOnItsOwnFirst) {
    open("partition = acc : |u_acc\n");
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(map_only("acc"));
    design->get_partition("acc")->set_klem_partition(true);
    g_tech_map_partitions.clear();
    g_atom_build_partitions.clear();
    capture_debug_lines();
    ASSERT_TRUE(stage->synthesize(*top, false, false, FLOW::FULL));
    EXPECT_EQ(g_tech_map_partitions, (std::vector<std::string>{top->get_name(), "acc"}));
    EXPECT_EQ(g_atom_build_partitions, (std::vector<std::string>{top->get_name()}));
    const std::vector<std::string> klem = lines_with("KLEM partition '|u_acc");
    ASSERT_EQ(klem.size(), 2u);
    EXPECT_EQ(klem[0], "Tech mapping of KLEM partition '|u_acc");
    EXPECT_EQ(klem[1], "KLEM partition '|u_acc' tech mapping Successful");
    const auto klem_at = std::find(lines.begin(), lines.end(), klem[1]);
    const auto dissolve_at = std::find(lines.begin(), lines.end(), "Dissolving |u_acc");
    EXPECT_LT(klem_at, dissolve_at);
    EXPECT_EQ(design->get_partition("acc"), nullptr);
    EXPECT_EQ(stored_registers(), 6u);
}

// Without a mapped child nothing is dissolved and no statistics are
// written, but point-to-point assignments get their source names back and
// other assignments lose a source they should not have.
TEST_F(SynthesisDissolveTest, WithoutMappedChildrenOnlyPointToPointSourcesAreRestored) {
    open("");
    if (IsSkipped() || HasFatalFailure()) return;
    HDB_NAMESPACE* names = top->get_hdb();
    HDB_INSTANCE_NAME* from = names->get_root()->create_name("p2p_from");
    HDB_INSTANCE_NAME* to = names->get_root()->create_name("p2p_to");
    from->set_flag(HDB_INSTANCE_NAME_FLAG_USER_ENTERED);
    to->set_flag(HDB_INSTANCE_NAME_FLAG_USER_ENTERED);
    HDB_CREATE_ASGN_INFO p2p;
    p2p.variable = ACF_VARIABLE_TYPE_MULTI_INT_A;
    p2p.source = "p2p_from";
    p2p.target = "p2p_to";
    HDB_OPTION* lost = names->get_global_section()->create_assignment(p2p)->create_option(nullptr, to);
    HDB_CREATE_ASGN_INFO plain = p2p;
    plain.source.clear();
    HDB_OPTION* stray = names->get_global_section()->create_assignment(plain)->create_option(from, to);
    capture_debug_lines();
    ASSERT_TRUE(stage->synthesize(*top, false, false, FLOW::FULL));
    EXPECT_TRUE(lines_with("Dissolving").empty());
    EXPECT_TRUE(lines_with("AFTER_DISSOLVE_PCC").empty());
    EXPECT_EQ(lost->cast_source_to_iname(), from);
    EXPECT_EQ(stray->cast_source_to_iname(), nullptr);
    EXPECT_EQ(stored_registers(), 6u);
}

}  // namespace
