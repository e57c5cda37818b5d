// Post-processing through a whole gate-level elaboration of a small state
// machine: the STATE_MACHINE_PROCESSING switch decides whether its clock is
// buffered, and a setting written as a source attribute becomes a database
// assignment with an option on its register.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "acf/acf.h"
#include "basex/basex.h"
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
