// Post-processing through a whole gate-level elaboration of small designs:
// the STATE_MACHINE_PROCESSING switch decides whether a machine's clock is
// buffered; a setting written as a source attribute, or as a parameter of
// an I/O primitive, becomes a database assignment with an option on its
// target; the single-hierarchy RTL processing and the regression dump of
// the front end's settings run; uniquify takes the system-made default
// parameters away again.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "acf/acf.h"
#include "atom/atom.h"
#include "atom/atom_kinds.h"
#include "basex/basex.h"
#include "engines/engines.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_asgn_support.h"
#include "ipc/ipc.h"
#include "msg/msg.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "tamxi/tamxi.h"
#include "tarn/tarn.h"
#include "tst/tst.h"
#include "vesk_elab_fixture.h"
#include "vesk_rtl_stage_fixture.h"
#include "stage/vesk_rtl_stage_impl.h"

namespace fs = std::filesystem;

namespace {

const fs::path kData = fs::path(TORVANE_TEST_DATA) / "elab" / "post";

class PostStageTest : public VESK_ELAB_FIXTURE {
protected:
    void elaborate(const std::string& settings, const std::string& file = "fsm.v") {
        open_project_copying(settings, kData, file);
        if (IsSkipped() || HasFatalFailure()) return;
        top = stage->get_current_design()->get_top_partition();
        ASSERT_TRUE(stage->elaborate(*top));
        CDB_SGATE_LOMB_MODEL* model = stage->get_impl()->get_sgate_model_for_partition(top);
        ASSERT_NE(model, nullptr);
        hier = model->get_sgate_hierarchy();
    }
    std::vector<CDB_SGATE_NODE*> machine_buffers() const {
        std::vector<CDB_SGATE_NODE*> out;
        for (CDB_SGATE_NODE* n : hier->get_netlist()->live_nodes())
            if (n->get_sgate_type() == CDB_SGATE_COMB_ENUM && n->get_string_name().find("~ ") != std::string::npos)
                out.push_back(n);
        return out;
    }

    TARN_PARTITION* top = nullptr;
    CDB_SGATE_HIERARCHY* hier = nullptr;
};

}  // namespace

// The machine has a clock and no clock enable or reset signal of its own
// (the reset is synchronous): one buffer, which the machine's registers
// read, while the register outside the machine stays on the clock pin.
TEST_F(PostStageTest, StateMachineClockIsBufferedWhenProcessingIsOn) {
    elaborate("family = Fenwyr\ntop = fsm\nassign = STATE_MACHINE_PROCESSING :  : ON\n");
    ASSERT_EQ(hier->get_machines().size(), 1u);
    const CDB_STATE_MACHINE& m = *hier->get_machines().front();
    std::vector<CDB_SGATE_NODE*> buffers = machine_buffers();
    ASSERT_EQ(buffers.size(), 1u);
    EXPECT_EQ(buffers[0]->get_string_name(), m.get_string_name() + "~ ");
    EXPECT_EQ(m.get_clk(), buffers[0]->get_single_oterm());
    for (CDB_SGATE_NODE* r : m.registers()) EXPECT_EQ(r->get_iterm(1)->get_source(), m.get_clk());
    CDB_SGATE_NODE* clk_pin = buffers[0]->get_iterm(1)->get_source_node();
    ASSERT_NE(clk_pin, nullptr);
    EXPECT_EQ(clk_pin->get_sgate_type(), CDB_SGATE_IO_ENUM);
    EXPECT_GT(clk_pin->get_oterm(0)->get_fanout_count(), 1u);  // registers outside the machine
}

TEST_F(PostStageTest, NoBuffersWhenProcessingIsOff) {
    elaborate("family = Fenwyr\ntop = fsm\n");
    ASSERT_EQ(hier->get_machines().size(), 1u);
    EXPECT_TRUE(machine_buffers().empty());
}

// "(* preserve *)" on keep_me reaches the database as PRESERVE_REGISTER ON,
// made by the system, with an option on the register's name.
TEST_F(PostStageTest, SourceAttributeBecomesAnAssignmentOnItsTarget) {
    elaborate("family = Fenwyr\ntop = fsm\n");
    HDB_INSTANCE_NAME* root = top->get_root_iname();
    ASSERT_NE(root, nullptr);
    HDB_NAMESPACE* ns = stage->get_impl()->get_sgate_model_for_partition(top)->get_sgate_hierarchy()->get_namespace();
    ASSERT_NE(ns, nullptr);
    HDB_INSTANCE_NAME* target = ns->get_root()->find_in_descendants("keep_me", false, HDB_SCOPE_MEMBERS);
    ASSERT_NE(target, nullptr);
    HDB_OPTION* o = HDB_OPTION::get_option(target, ACF_VARIABLE_TYPE_PRESERVE_REGISTER);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->get_value_str(), "ON");
    EXPECT_TRUE(o->get_assignment()->test_flag(HDB_ASSIGNMENT::FLAG_SYSTEM_MADE));
    EXPECT_EQ(o->cast_target_to_iname(), target);
}

// With parameter reporting on, a child partition's parent entity is found
// for its encrypted-file check; both partitions reach SOURCE.
TEST_F(PostStageTest, ChildPartitionWithParameterReporting) {
    elaborate("family = Fenwyr\ntop = parent\npartition = k_part : |u_k\n"
              "assign = REPORT_PARAMETER_SETTINGS :  : ON\n",
              "parent.v");
    TARN_PARTITION* kid = stage->get_current_design()->get_partition("k_part");
    ASSERT_NE(kid, nullptr);
    EXPECT_EQ(stage->get_impl()->get_partition_state(kid), VESK_RTL_STAGE::PARTITION_STATE::SOURCE);
    // Plain sources: no protection marks on either block.
    for (TARN_PARTITION* p : {top, kid}) {
        CDB_SGATE_LOMB_MODEL* m = stage->get_impl()->get_sgate_model_for_partition(p);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->get_sgate_hierarchy()->get_instance_name()->get_schema_flags() & 0x1100u, 0u);
    }
}

// The RTL optimisation library sees every HDL-parser entity after
// extraction and on its single hierarchy, before it is named.
TEST_F(PostStageTest, SingleHierarchyProcessingRunsBeforeNaming) {
    RTL_ROOT::reset_calls();
    elaborate("family = Fenwyr\ntop = parent\npartition = k_part : |u_k\n", "parent.v");
    EXPECT_EQ(RTL_ROOT::calls().post_extraction, 2u);  // top and child partition
    EXPECT_EQ(RTL_ROOT::calls().single_hier, 2u);
}

// In regression-test mode the settings the front end found are handed back
// one line each, as the front end registered them.
TEST_F(PostStageTest, RegressionDumpOfTheFrontEndsSettings) {
    tst_set_regtest_mode(true);
    tst_set_value("General Section", "TST_BASEX_ASSIGNMENTS", "ON");
    elaborate("family = Fenwyr\ntop = fsm\n");
    const std::vector<std::string> values = tst_get_values("General Section", "TST_BASEX_ASSIGNMENTS");
    tst_reset();
    ASSERT_EQ(values.size(), 2u) << values.back();
    EXPECT_EQ(values[0], "ON");  // the request itself
    EXPECT_EQ(values[1], "PRESERVE_REGISTER = {ON} -to keep_me ;# file: \"fsm.v:14\"");
}

// Uniquify takes away the defaults that elaboration made for the
// partition's names, with their options on the root; one the user owns
// (not system-made) stays.
TEST_F(PostStageTest, UniquifyRemovesSystemMadeDefaultParameters) {
    elaborate("family = Fenwyr\ntop = fsm\n");
    HDB_NAMESPACE* ns = top->get_hdb();
    ASSERT_NE(ns, nullptr);
    HDB_SECTION* defaults = ns->find_section(ACF_SECTION_TYPE_ENTITY, "");
    ASSERT_NE(defaults, nullptr);
    for (const char* name : {"DEVICE_FAMILY", "STYLE", "OPTIMIZE_FOR_SPEED", "CARRY_CHAIN", "CASCADE_CHAIN",
                             "ENABLE_CLK_LATENCY"})
        ASSERT_NE(hdb_find_parameter(defaults, name), nullptr) << name;
    hdb_find_parameter(defaults, "STYLE")->set_flag(HDB_ASSIGNMENT::FLAG_SYSTEM_MADE, false);

    ASSERT_TRUE(stage->uniquify());
    for (const char* name : {"DEVICE_FAMILY", "OPTIMIZE_FOR_SPEED", "CARRY_CHAIN", "CASCADE_CHAIN",
                             "ENABLE_CLK_LATENCY"})
        EXPECT_EQ(hdb_find_parameter(defaults, name), nullptr) << name;
    HDB_ASSIGNMENT* user = hdb_find_parameter(defaults, "STYLE");
    ASSERT_NE(user, nullptr);
    size_t parameter_options = 0;
    for (HDB_OPTION* o : hdb_options_of(ns->get_root()))
        parameter_options += o->get_assignment()->get_acf_type() == ACF_VARIABLE_TYPE_PARAMETER;
    EXPECT_EQ(parameter_options, 1u);  // the user's STYLE
}

// I/O settings written as parameters of I/O primitives become assignments
// on the primitives' instances, listed with the front end's settings; after
// synthesis the I/O atom of each buffer's pad carries them.
TEST_F(PostStageTest, IoPrimitiveSettingsReachTheirInstancesAndIoAtoms) {
    TORVANE_REQUIRE_TOOLS("berkeley-abc");
    elaborate("family = Fenwyr\ntop = io_settings\n", "io_settings.v");
    HDB_INSTANCE_NAME* root = top->get_hdb()->get_root();
    auto value_on = [](const HDB_INSTANCE_NAME* name, int variable) {
        HDB_OPTION* o = name ? HDB_OPTION::get_option(name, variable) : nullptr;
        return o ? o->get_value_str() : std::string("<none>");
    };
    HDB_INSTANCE_NAME* p_in = root->find_in_descendants("p_in", false, HDB_SCOPE_MEMBERS);
    HDB_INSTANCE_NAME* p_out = root->find_in_descendants("p_out", false, HDB_SCOPE_MEMBERS);
    EXPECT_EQ(value_on(p_in, ACF_VARIABLE_TYPE_IO_STANDARD), "SSTL-15");
    EXPECT_EQ(value_on(p_in, ACF_VARIABLE_TYPE_LOCATION), "IOBANK_2");
    EXPECT_EQ(value_on(p_out, ACF_VARIABLE_TYPE_IO_STANDARD), "LVDS");
    EXPECT_EQ(value_on(p_out, ACF_VARIABLE_TYPE_CURRENT_STRENGTH), "8mA");
    EXPECT_EQ(value_on(root->find_in_descendants("u_leaf|p_leaf", false, HDB_SCOPE_MEMBERS),
                       ACF_VARIABLE_TYPE_IO_STANDARD),
              "HSTL-18");
    EXPECT_EQ(value_on(root->find_in_descendants("p_z", false, HDB_SCOPE_MEMBERS), ACF_VARIABLE_TYPE_IO_STANDARD),
              "<none>");

    ASSERT_TRUE(stage->uniquify());
    ASSERT_TRUE(stage->synthesize(*top, false, false, VESK_RTL_STAGE::FLOW::FULL));
    const auto* stored = lomb_model_cast<CDB_ATOM_LOMB_MODEL>(top->get_state().find("netlist"));
    ASSERT_NE(stored, nullptr);
    std::map<std::string, const CDB_ATOM_NODE*> pads;
    for (const CDB_ATOM_NODE* a : stored->get_atom_netlist()->raw_nodes())
        if (a && a->get_instance_name() &&
            (a->get_atom_type() == CDB_ATOM_IO_INPUT || a->get_atom_type() == CDB_ATOM_IO_OUTPUT))
            pads[a->get_instance_name()->get_instance_name()] = a;
    ASSERT_EQ(pads.size(), 6u);
    EXPECT_EQ(value_on(pads["a"]->get_instance_name(), ACF_VARIABLE_TYPE_IO_STANDARD), "SSTL-15");
    EXPECT_EQ(value_on(pads["a"]->get_instance_name(), ACF_VARIABLE_TYPE_LOCATION), "IOBANK_2");
    EXPECT_EQ(value_on(pads["y"]->get_instance_name(), ACF_VARIABLE_TYPE_IO_STANDARD), "LVDS");
    EXPECT_EQ(value_on(pads["y"]->get_instance_name(), ACF_VARIABLE_TYPE_CURRENT_STRENGTH), "8mA");
    EXPECT_EQ(value_on(pads["v"]->get_instance_name(), ACF_VARIABLE_TYPE_IO_STANDARD), "HSTL-18");
    EXPECT_EQ(value_on(pads["z"]->get_instance_name(), ACF_VARIABLE_TYPE_IO_STANDARD), "<none>");
    EXPECT_EQ(value_on(pads["b"]->get_instance_name(), ACF_VARIABLE_TYPE_IO_STANDARD), "<none>");
}
