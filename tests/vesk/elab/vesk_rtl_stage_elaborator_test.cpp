// The elaboration driver on small designs written by the tests: secondary
// top-level entities, missing modules inside child partitions, namespace
// links on every way out, the partial-reconfiguration check.
#include <algorithm>
#include <set>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "acf/acf.h"
#include "basex/basex.h"
#include "cfg/cfg.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_asgn_support.h"
#include "hdb/hdb_model_linker.h"
#include "ipc/ipc.h"
#include "mirv/mirv.h"
#include "msg/msg.h"
#include "rdb/rdb.h"
#include "sgate/sgate_model.h"
#include "sutil/sutil_flow_support.h"
#include "tamxi/tamxi.h"
#include "tarn/tarn.h"
#include "asgn/vesk_assignment_processor.h"
#include "elab/vesk_elab_support.h"
#include "vesk_elab_fixture.h"
#include "vesk_rtl_stage_fixture.h"
#include "stage/vesk_rtl_stage_impl.h"

namespace fs = std::filesystem;

namespace {

class ElabDriverTest : public VESK_ELAB_FIXTURE {
protected:
    void open(const std::string& settings, const std::string& verilog) {
        open_project_writing(settings, "d.v", verilog);
    }
    bool elaborate_top() { return stage->elaborate(*stage->get_current_design()->get_top_partition()); }
    TARN_PARTITION* top() { return stage->get_current_design()->get_top_partition(); }
    std::vector<MSG_RECORD> posted(const std::string& name) { return msg_get_default_report()->find(name); }
    void add_global(int var, const std::string& value, const std::string& target = {}) {
        HDB_CREATE_ASGN_INFO info;
        info.variable = var;
        info.value = value;
        info.target = target;
        ASSERT_NE(vesk_asgn_get_flat_namespace(*stage->get_current_design())->get_global_section()->create_assignment(info),
                  nullptr);
    }
    RDB_TABLE_OBJECT* undefined_table() {
        return static_cast<RDB_TABLE_OBJECT*>(mirv_get_current_synthesis_sub_folder()->find_object("Undefined Entities"));
    }
    CDB_SGATE_NETLIST* netlist(TARN_PARTITION* p) {
        auto* model = static_cast<CDB_SGATE_LOMB_MODEL*>(p->get_state().find("sgate_netlist"));
        return model ? model->get_sgate_netlist() : nullptr;
    }
};

const char* kTwoTops = R"(
module top (input [3:0] a, output [3:0] y);
    assign y = a;
endmodule
module second (input [3:0] a, input clk, output reg c);
    always @(posedge clk) c <= ~a[1];
endmodule
module clash (input q, output y);
    assign y = q;
endmodule
)";

// A secondary top-level entity joins the top's netlist: its ports become
// pins of the block (an input named like an input of the top is that pin)
// and its logic lies below a level named after it.
TEST_F(ElabDriverTest, SecondaryTopIsElaboratedIntoTheTopsNetlist) {
    open("family = Fenwyr\ntop = top\nassign = SECONDARY_TOP_LEVEL_ENTITY :  : second\n", kTwoTops);
    if (IsSkipped()) return;
    ASSERT_TRUE(elaborate_top()) << msg_get_default_report()->records().size();
    CDB_SGATE_NETLIST* nl = netlist(top());
    ASSERT_NE(nl, nullptr);
    std::vector<std::string> pins;
    std::set<uint32_t> numbers;
    bool register_below_level = false;
    for (CDB_SGATE_NODE* n : nl->nodes()) {
        if (!n) continue;
        if (n->get_sgate_type() == CDB_SGATE_IO_ENUM) {
            pins.push_back(n->get_string_name());
            numbers.insert(static_cast<CDB_SGATE_IO*>(n)->get_number());
        }
        if (n->get_sgate_type() == CDB_SGATE_DFF_ENUM) {
            register_below_level = n->get_string_name().rfind("second|", 0) == 0;
            ASSERT_NE(n->get_instance_name(), nullptr);
            EXPECT_EQ(n->get_instance_name()->get_parent()->get_instance_name(), "second");
            // The register is clocked by the secondary top's own pin.
            ASSERT_NE(n->get_iterm(1)->get_source_node(), nullptr);
            EXPECT_EQ(n->get_iterm(1)->get_source_node()->get_string_name(), "clk");
            // Its data comes from the shared pin a[1], through the inverter.
            CDB_SGATE_NODE* inv = n->get_iterm(0)->get_source_node();
            ASSERT_NE(inv, nullptr);
            CDB_SGATE_NODE* from = inv->get_iterm(0)->get_source_node();
            if (inv->get_sgate_type() == CDB_SGATE_IO_ENUM) from = inv;
            ASSERT_NE(from, nullptr);
            EXPECT_EQ(from->get_string_name(), "a[1]");
        }
    }
    EXPECT_TRUE(register_below_level);
    for (const char* p : {"a[0]", "y[3]", "clk", "c"})
        EXPECT_EQ(std::count(pins.begin(), pins.end(), p), 1) << p;
    EXPECT_EQ(pins.size(), 10u);
    // Every pin keeps a number of its own.
    EXPECT_EQ(numbers.size(), pins.size());
}

// A secondary top whose port has the name of a top-level port cannot share
// the block: an error, no silent drop, and the top fails.
TEST_F(ElabDriverTest, SecondaryTopWithAClashingPortNameFails) {
    open("family = Fenwyr\ntop = top\nassign = SECONDARY_TOP_LEVEL_ENTITY :  : clash\n", kTwoTops);
    if (IsSkipped()) return;
    EXPECT_FALSE(elaborate_top());
    auto clash = posted("EVESK_SECONDARY_TOP_NAME_CLASH");
    ASSERT_EQ(clash.size(), 1u);
    EXPECT_NE(clash[0].text.find("\"clash\""), std::string::npos);
    EXPECT_NE(clash[0].text.find("\"y\""), std::string::npos);
    EXPECT_EQ(posted("EVESK_TOP_HIER_ELABORATION_FAILURE").size(), 1u);
}

// A missing secondary top fails the top with its own error only: the top's
// entity exists, so it is not reported undefined and gets no row.
TEST_F(ElabDriverTest, MissingSecondaryTopIsNotAnUndefinedTop) {
    open("family = Fenwyr\ntop = top\nassign = SECONDARY_TOP_LEVEL_ENTITY :  : nosuch\n", kTwoTops);
    if (IsSkipped()) return;
    EXPECT_FALSE(elaborate_top());
    EXPECT_EQ(posted("EVESK_SECONDARY_TOP_ENTITY_IS_MISSING").size(), 1u);
    EXPECT_TRUE(posted("EVESK_TOP_ENTITY_IS_MISSING").empty());
    EXPECT_EQ(posted("EVESK_TOP_HIER_ELABORATION_FAILURE").size(), 1u);
    RDB_TABLE_OBJECT* t = undefined_table();
    EXPECT_TRUE(!t || t->get_number_of_rows() == 0u);
    EXPECT_EQ(stage->get_impl()->get_partition_state(top()), VESK_RTL_STAGE::PARTITION_STATE::NONE);
}

// A module missing inside a child partition is named by its path in the
// design, in the message and in the report row.
TEST_F(ElabDriverTest, MissingModuleInsideAChildPartitionHasItsDesignPath) {
    open("family = Fenwyr\ntop = top\npartition = c_part : |u_c\n", R"(
module top (input [3:0] a, output [3:0] y);
    child u_c (.a(a), .y(y));
endmodule
module child (input [3:0] a, output [3:0] y);
    nomod u_x (.a(a));
    assign y = ~a;
endmodule
)");
    if (IsSkipped()) return;
    EXPECT_FALSE(elaborate_top());
    auto undefined = posted("EVESK_INSTANCE_OF_UNDEFINED_ENTITY");
    ASSERT_EQ(undefined.size(), 1u);
    EXPECT_EQ(undefined[0].text, "Instance \"u_c|u_x\" instantiates undefined entity \"nomod\"");
    RDB_TABLE_OBJECT* t = undefined_table();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->get_number_of_rows(), 1u);
    EXPECT_EQ(t->get_row(0)[0]->get_text(), "u_c|u_x");
}

const char* kChild = R"(
module top (input [3:0] a, output [3:0] y);
    child u_c (.a(a), .y(y));
endmodule
module child (input [3:0] a, output [3:0] y);
    assign y = ~a;
endmodule
)";

// The namespace links of an elaboration are gone when it ends: after
// success, after a failure and after the quick-elaboration early return.
TEST_F(ElabDriverTest, NamespaceLinksAreRemovedOnEveryWayOut) {
    open("family = Fenwyr\ntop = top\npartition = c_part : |u_c\n", kChild);
    if (IsSkipped()) return;
    HDB_MODEL_LINKER* linker = stage->get_impl()->get_model_linker();
    ASSERT_NE(linker, nullptr);
    // The child's link lasts while it is elaborated (seen by hook 5).
    std::vector<size_t> seen;
    auto probe_links = [&](TARN_PARTITION& p) {
        if (!p.is_top()) seen.push_back(linker->size());
    };
    {
        VESK_RECORDING_AGENT probe(stage, "", nullptr, true);
        probe.on_after_elaborate_partition = probe_links;
        EXPECT_TRUE(elaborate_top());
        EXPECT_EQ(linker->size(), 0u);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], 2u);  // the top's link and the child's
    }
    {
        // A child whose hook 5 answers false fails, and still leaves no link.
        VESK_RECORDING_AGENT probe(stage, "", nullptr, false);
        probe.on_after_elaborate_partition = probe_links;
        EXPECT_FALSE(elaborate_top());
        EXPECT_EQ(linker->size(), 0u);
    }
    stage->get_impl()->set_quick_elab(true);
    EXPECT_TRUE(elaborate_top());
    EXPECT_EQ(linker->size(), 0u);
}

// The child's netlist is bound to the component that stands for it, and
// the parent entity reaches the child's elaboration.
TEST_F(ElabDriverTest, ChildNetlistIsBoundToItsComponent) {
    open("family = Fenwyr\ntop = top\npartition = c_part : |u_c\n", kChild);
    if (IsSkipped()) return;
    ASSERT_TRUE(elaborate_top());
    TARN_PARTITION* child = stage->get_current_design()->get_partition("c_part");
    ASSERT_NE(child, nullptr);
    CDB_SGATE_COMPONENT* comp = stage->get_impl()->get_sgate_component_for_partition(child);
    ASSERT_NE(comp, nullptr);
    auto* model = static_cast<CDB_SGATE_LOMB_MODEL*>(child->get_state().find("sgate_netlist"));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(comp->get_child_netlist(), model->get_sgate_hierarchy());
    EXPECT_EQ(model->get_sgate_netlist()->get_parent_component(), comp);
}

// Partial-reconfiguration partitions need a family that has them.
class ElabPrTest : public ElabDriverTest {
protected:
    void run(const char* family, const char* pr, bool error) {
        open(std::string("family = ") + family + "\ntop = top\npartition = c_part : |u_c\n", kChild);
        if (IsSkipped()) return;
        add_global(ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION_PARTITION, pr, "|u_c");
        EXPECT_EQ(elaborate_top(), !error);
        auto found = posted("EVESK_PR_DISABLED_ON_FAMILY");
        ASSERT_EQ(found.size(), error ? 1u : 0u);
        if (error) {
            EXPECT_EQ(found[0].text, std::string("Partial Reconfiguration and Reserved Core partitions are not "
                                                 "supported for the ") + family + " device family");
        }
    }
};

TEST_F(ElabPrTest, FamilyWithoutTheTraitFails) { run("Dravik", "ON", true); }
TEST_F(ElabPrTest, FamilyWithTheTraitPasses) { run("Fenwyr", "ON", false); }
TEST_F(ElabPrTest, PartitionNotReconfigurablePasses) { run("Dravik", "OFF", false); }
TEST_F(ElabPrTest, ValueInAnyLetterCase) { run("Dravik", "On", true); }

// The pairs of an instance's LPM_HINT are parameters of the child's
// elaboration; a pair the child does not declare is left out with a warning.
class ElabLpmHintTest : public ElabDriverTest {
protected:
    void run(const char* declared, size_t inputs, size_t warnings) {
        open("family = Fenwyr\ntop = top\npartition = c_part : |u_c\n",
             std::string("module top (input [7:0] a, output y);\n"
                         "    child #(.LPM_HINT(\"WIDTH=8, DEPTH=4\")) u_c (.a(a), .y(y));\n"
                         "endmodule\n"
                         "module child #(parameter LPM_HINT = \"\", ") +
                 declared + ") (input [WIDTH-1:0] a, output y);\n    assign y = ^a;\nendmodule\n");
        if (IsSkipped()) return;
        ASSERT_TRUE(elaborate_top());
        auto ignored = posted("WVESK_LPM_HINT_PARAMETER_IGNORED");
        ASSERT_EQ(ignored.size(), warnings);
        if (warnings) {
            EXPECT_EQ(ignored[0].text, "LPM_HINT parameter \"DEPTH\" is not a parameter of entity \"child\" and is "
                                       "ignored");
        }
        size_t n = 0;
        for (CDB_SGATE_NODE* node : netlist(stage->get_current_design()->get_partition("c_part"))->nodes())
            if (node && node->get_sgate_type() == CDB_SGATE_IO_ENUM && static_cast<CDB_SGATE_IO*>(node)->is_input()) ++n;
        EXPECT_EQ(n, inputs);
    }
};

TEST_F(ElabLpmHintTest, DeclaredPairsAreUsed) { run("parameter WIDTH = 2, parameter DEPTH = 1", 8, 0); }
TEST_F(ElabLpmHintTest, UndeclaredPairIsLeftOutWithAWarning) { run("parameter WIDTH = 2", 8, 1); }

// An undefined top entity: its error, one report row, hooks 5 and 4 still
// called, the hierarchy failure and state 0.
TEST_F(ElabDriverTest, UndefinedTopEntity) {
    open("family = Fenwyr\ntop = nosuch\n", kChild);
    if (IsSkipped()) return;
    VESK_RECORDING_AGENT hooks(stage);
    EXPECT_FALSE(elaborate_top());
    auto missing = posted("EVESK_TOP_ENTITY_IS_MISSING");
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].text, "Top-level design entity \"nosuch\" is undefined");
    ASSERT_NE(undefined_table(), nullptr);
    EXPECT_EQ(undefined_table()->get_number_of_rows(), 1u);
    EXPECT_EQ(hooks.heard({"after_elaborate_partition", "after_elaboration"}),
              (std::vector<std::string>{"after_elaborate_partition:" + top()->get_name(), "after_elaboration"}));
    EXPECT_EQ(posted("EVESK_TOP_HIER_ELABORATION_FAILURE").size(), 1u);
    EXPECT_EQ(stage->get_impl()->get_partition_state(top()), VESK_RTL_STAGE::PARTITION_STATE::NONE);
}

// Quick elaboration and lint mode return after the entity: no hooks 5 and
// 4, child partitions not elaborated, states unchanged.
class ElabEarlyReturnTest : public ElabDriverTest {
protected:
    void run(bool lint) {
        open("family = Fenwyr\ntop = top\npartition = c_part : |u_c\n", kChild);
        if (IsSkipped()) return;
        if (lint) stage->get_impl()->set_lint(true);
        else stage->get_impl()->set_quick_elab(true);
        VESK_RECORDING_AGENT hooks(stage);
        auto before = stage->get_impl()->get_partition_state(top());
        EXPECT_TRUE(elaborate_top());
        EXPECT_TRUE(hooks.heard({"after_elaborate_partition", "after_elaboration"}).empty());
        EXPECT_EQ(stage->get_impl()->get_partition_state(top()), before);
        EXPECT_EQ(top()->get_state().find("sgate_netlist"), nullptr);
    }
};

TEST_F(ElabEarlyReturnTest, QuickElaboration) { run(false); }
TEST_F(ElabEarlyReturnTest, LintMode) { run(true); }

// A top-level entity assignment that differs from the case-sensitive
// entity name only in case: an error by default, a warning with the switch
// off; elaboration goes on in both cases.
class ElabCaseTest : public ElabDriverTest {
protected:
    void run(bool error_switch) {
        open("family = Fenwyr\ntop = TOP\n", kChild);
        if (IsSkipped()) return;
        if (!error_switch) cfg_set_off("vesk_error_on_case_sensitivity");
        EXPECT_TRUE(elaborate_top());
        const char* id = error_switch ? "EVESK_ASGN_ENTITY_NOT_FOUND_ERR" : "WVESK_ASGN_ENTITY_NOT_FOUND";
        auto found = posted(id);
        ASSERT_EQ(found.size(), 1u) << id;
        EXPECT_EQ(found[0].text, "The top-level entity name \"top\" does not match the ZEK assignment \"TOP\".");
        EXPECT_TRUE(posted(error_switch ? "WVESK_ASGN_ENTITY_NOT_FOUND" : "EVESK_ASGN_ENTITY_NOT_FOUND_ERR").empty());
    }
};

TEST_F(ElabCaseTest, ErrorByDefault) { run(true); }
// (the switch is process-wide; each test runs in a process of its own)
TEST_F(ElabCaseTest, WarningWithTheSwitchOff) { run(false); }

// IP files generated by an earlier run are deleted when the top is elaborated.
TEST_F(ElabDriverTest, StaleGeneratedIpFilesAreDeleted) {
    open("family = Fenwyr\ntop = top\n", kChild);
    if (IsSkipped()) return;
    fs::path stale = fs::path(sutil_get_tamsel_dir(nullptr, project->dir())) / "old" / "old.v";
    fs::create_directories(stale.parent_path());
    std::ofstream(stale) << "module old; endmodule\n";
    EXPECT_TRUE(elaborate_top());
    EXPECT_FALSE(fs::exists(stale));
}

}  // namespace
