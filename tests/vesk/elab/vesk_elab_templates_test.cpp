// Instances of a TRELL entity that are the same (entity, parameters, used
// ports and ties) reuse the netlist of the first one elaborated: the driver
// elaborates it once, stores it as a template and clones it for the others.
// This platform has no TRELL analyzer, so the entity is put into the
// database by the test with an elaborator of its own that builds the
// netlist from a Verilog body through the HDL front end and counts calls.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basex/basex.h"
#include "cfg/cfg.h"
#include "hdb/hdb.h"
#include "hdl/hdl_elaborate.h"
#include "msg/msg.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "tarn/tarn.h"
#include "elab/vesk_elab_support.h"
#include "stage/vesk_instance_manager.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_stage_internal.h"
#include "vesk_elab_fixture.h"

namespace fs = std::filesystem;

namespace {

class TRELL_ENTITY : public HDB_ENTITY {
public:
    using HDB_ENTITY::HDB_ENTITY;
    int get_kind() const override { return BASEX_DESIGN_UNIT_TDF; }
};

// Builds the cell from its Verilog body with the instance's parameters and
// records the declared WIDTH (default 4) in the information's schema.
class CELL_ELABORATOR : public BASEX_ELABORATOR {
public:
    explicit CELL_ELABORATOR(std::string body_file) : m_body(std::move(body_file)) {}
    void elaborate(BASEX_ELAB_INFO_CORE* core) override {
        ++calls;
        auto& info = static_cast<VESK_ELAB_INFO&>(*core);
        HDL_ELAB_REQUEST request;
        request.sources = {m_body};
        request.top = "cell";
        request.parameters = info.instance_parameters;
        info.hierarchy = std::make_unique<CDB_SGATE_HIERARCHY>();
        HDL_ELAB_RESULT result;
        info.success = hdl_elaborate(request, info.root, info.hierarchy.get(), &result);
        info.schema = std::make_unique<HDB_COMPONENT_SCHEMA>();
        auto given = std::find_if(info.instance_parameters.begin(), info.instance_parameters.end(),
                                  [](const auto& p) { return p.first == "WIDTH"; });
        HDB_PARAMETER* width =
            info.schema->create_instantiation_parameter("WIDTH", given == info.instance_parameters.end() ? "4" : given->second);
        width->set_default(given == info.instance_parameters.end());
    }
    int calls = 0;

private:
    std::string m_body;
};

const char* kCellBody = R"(
module cell #(parameter WIDTH = 4) (input [WIDTH-1:0] a, input clk, output reg y);
    always @(posedge clk) y <= ^a;
endmodule
)";

// u1-u3 are the same; u4 differs by a parameter, u5 by an input tied to ground.
const char* kTop = R"(
module top (input [15:0] a, input clk, output [4:0] y);
    cell #(.WIDTH(4)) u1 (.a(a[3:0]), .clk(clk), .y(y[0]));
    cell #(.WIDTH(4)) u2 (.a(a[7:4]), .clk(clk), .y(y[1]));
    cell #(.WIDTH(4)) u3 (.a(a[11:8]), .clk(clk), .y(y[2]));
    cell #(.WIDTH(8)) u4 (.a(a[15:8]), .clk(clk), .y(y[3]));
    cell #(.WIDTH(4)) u5 (.a({a[2:0], 1'b0}), .clk(clk), .y(y[4]));
endmodule
)";

const char* kPartitions =
    "family = Fenwyr\ntop = top\npartition = p1 : |u1\npartition = p2 : |u2\npartition = p3 : |u3\n"
    "partition = p4 : |u4\npartition = p5 : |u5\n";

class ElabTemplateTest : public VESK_ELAB_FIXTURE {
protected:
    void SetUp() override {
        open_project_writing(kPartitions, "top.v", kTop);
        if (IsSkipped() || HasFatalFailure()) return;
        const fs::path body = fs::path(project->dir()) / "cell_body.v";
        std::ofstream(body) << kCellBody;
        elaborator = std::make_unique<CELL_ELABORATOR>(body.string());
        HDB_ENTITY* cell = vesk_get_top_namespace(*stage->get_impl())
                               ->insert_entity(std::make_unique<TRELL_ENTITY>("cell", "work", false));
        basex_attach_elaborator(cell, elaborator.get());
        entity = cell;
        MSG_D::set_level("VESK", static_cast<MSG_D_LEVEL>(3));
        msg_debug_capture(&lines);
    }
    void TearDown() override {
        msg_debug_capture(nullptr);
        MSG_D::reset_levels();
        if (entity) basex_attach_elaborator(entity, nullptr);
        VESK_ELAB_FIXTURE::TearDown();
    }
    bool elaborate_top() { return stage->elaborate(*stage->get_current_design()->get_top_partition()); }
    size_t lines_with(const std::string& text) const {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    // The partition's stored netlist, each node with its kind, its name
    // below the partition's root and the sources of its inputs.
    std::string netlist_text(const char* partition) const {
        TARN_PARTITION* p = stage->get_current_design()->get_partition(partition);
        auto* model = p ? static_cast<CDB_SGATE_LOMB_MODEL*>(p->get_state().find("sgate_netlist")) : nullptr;
        if (!model || !model->get_sgate_hierarchy() || !model->get_sgate_netlist()) return "<none>";
        const HDB_INSTANCE_NAME* root = model->get_sgate_hierarchy()->get_instance_name();
        auto name = [&](const CDB_SGATE_NODE* n) {
            const HDB_INSTANCE_NAME* iname = n ? n->get_instance_name() : nullptr;
            return iname ? iname->get_hierarchy_path(root) : std::string("?");
        };
        std::map<std::string, std::string> lines_by_name;
        for (CDB_SGATE_NODE* n : model->get_sgate_netlist()->live_nodes()) {
            std::string line = n->get_string_type_name() + " " + name(n) + " <-";
            for (uint32_t i = 0; i < n->num_iterms(); ++i) {
                const CDB_SGATE_ITERM* t = n->get_iterm(i);
                line += " " + (!t ? std::string("-") : t->is_vcc() ? std::string("1") : t->is_gnd() ? std::string("0")
                               : t->get_source() ? name(t->get_source_node()) : std::string("x"));
            }
            lines_by_name[name(n) + "#" + std::to_string(lines_by_name.size())] = line;
        }
        std::string text;
        for (const auto& [key, line] : lines_by_name) text += line + "\n";
        return text;
    }

    std::unique_ptr<CELL_ELABORATOR> elaborator;
    HDB_ENTITY* entity = nullptr;
    std::vector<std::string> lines;
};

TEST_F(ElabTemplateTest, IdenticalInstancesAreElaboratedOnceAndCloned) {
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(elaborate_top());
    // u1, u4 and u5 are elaborated and stored; u2 and u3 are clones of u1.
    EXPECT_EQ(elaborator->calls, 3);
    EXPECT_EQ(lines_with("cell is being stored in cache"), 3u);
    EXPECT_EQ(lines_with("cell is being pulled from cache"), 2u);
    EXPECT_EQ(lines_with("BUCKET_SET - Found matching template in node 1/1"), 2u);
    EXPECT_EQ(lines_with("BUCKET_SET - No parameter match"), 1u);            // u4
    EXPECT_EQ(lines_with("BUCKET_SET - No macro function feature match"), 1u);  // u5
    EXPECT_EQ(stage->get_impl()->get_instance_manager().template_count(), 3u);

    const std::string u1 = netlist_text("p1");
    ASSERT_NE(u1, "<none>");
    EXPECT_NE(u1.find("DFF"), std::string::npos) << u1;
    EXPECT_EQ(netlist_text("p2"), u1);
    EXPECT_EQ(netlist_text("p3"), u1);
    EXPECT_NE(netlist_text("p4"), u1);
    EXPECT_NE(netlist_text("p5"), "<none>");
}

// With cloning off every instance is elaborated, and the netlists of the
// same instances come out as the clones above do: the same as u1's.
TEST_F(ElabTemplateTest, WithCloningOffEveryInstanceIsElaborated) {
    if (IsSkipped() || HasFatalFailure()) return;
    cfg_set_off("vesk_clone_generic_netlists");
    ASSERT_TRUE(elaborate_top());
    EXPECT_EQ(elaborator->calls, 5);
    EXPECT_EQ(lines_with("is being pulled from cache"), 0u);
    EXPECT_EQ(stage->get_impl()->get_instance_manager().template_count(), 0u);
    const std::string u1 = netlist_text("p1");
    EXPECT_EQ(netlist_text("p2"), u1);
    EXPECT_EQ(netlist_text("p3"), u1);
}

// A design replaced empties the cache.
TEST_F(ElabTemplateTest, ResetDropsTheTemplates) {
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(elaborate_top());
    VESK_INSTANCE_MANAGER& manager = stage->get_impl()->get_instance_manager();
    ASSERT_GT(manager.template_count(), 0u);
    manager.reset();
    EXPECT_EQ(manager.template_count(), 0u);
    EXPECT_EQ(lines_with("Clearing instance manager cache"), 1u);
}

}  // namespace
