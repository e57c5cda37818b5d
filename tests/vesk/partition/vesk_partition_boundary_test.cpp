// IP ports traced to the top-level pins they reach, on a real design with an
// IP partition and an IP partition nested in it (both listed as IP
// instances): the records elaborate leaves on the top-level pins, and what
// a second run over the same stage adds.
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "acf/acf.h"
#include "basex/basex.h"
#include "cfg/cfg.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "ipman/ipman.h"
#include "package_interpreter.h"
#include "quiet_messages.h"
#include "sgate/sgate_model.h"
#include "tarn/tarn.h"
#include "test_requirements.h"
#include "vesk_interactive_synthesis.h"
#include "vesk_rtl_stage_fixture.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_stage_internal.h"
#include "tcl/vesk_tcl_query.h"

namespace fs = std::filesystem;

namespace {

class PortToPinTest : public ::testing::Test, protected VESK_TEST_INTERPRETER {
protected:
    void SetUp() override {
        TORVANE_REQUIRE_TOOLS("yosys");
        SYNTH::VESK::vesk_set_exe_interface(&exe);
        IPMAN_IP_INFO ip;
        ip.m_hpaths = {"|u_ip", "|u_ip|u_core"};
        IPMAN_IP_INFO_MANAGER::get_ip_info_manager()->add_ip_info(ip);
        project = std::make_unique<VESK_TEST_PROJECT>(
            "family = Fenwyr\ntop = top\npartition = ip_part : |u_ip\npartition = core_part : |u_ip|u_core\n");
        fs::copy_file(fs::path(TORVANE_TEST_DATA) / "partition" / "ip_pins.v", fs::path(project->dir()) / "ip_pins.v");
        project->open();
        gen_set_project_dir_path(project->dir());
        stage = VESK_RTL_STAGE::get_current_rtl_stage(false, false, false);
        ASSERT_NE(stage, nullptr);
        ASSERT_EQ(start(), TCL_OK);
    }
    void TearDown() override {
        stop();
        delete vesk_current_rtl_stage();
        SYNTH::VESK::vesk_set_exe_interface(nullptr);
        IPMAN_IP_INFO_MANAGER::get_ip_info_manager()->clear();
        BASEX_DDM_WRAPPER::enable_ddm_flow(false);
        BASEX_DDM_WRAPPER::cleanup_wrappers();
        gen_reset_paths();
        cfg_reset();
        vesk_reset_hack_warning();
    }
    void elaborate() {
        ASSERT_EQ(run("analyze_files -files {ip_pins.v}"), TCL_OK) << text;
        ASSERT_EQ(run("elaborate"), TCL_OK) << text;
    }
    TARN_PARTITION& top() { return *stage->get_current_design()->get_top_partition(); }
    // The port-to-pin record of every top-level pin that has one, by pin name.
    std::map<std::string, std::string> records() {
        std::map<std::string, std::string> out;
        CDB_SGATE_LOMB_MODEL* model = stage->get_impl()->get_sgate_model_for_partition(&top());
        for (CDB_SGATE_NODE* pin : model->get_sgate_netlist()->live_nodes()) {
            if (pin->get_sgate_type() != CDB_SGATE_IO_ENUM || pin->get_instance_name() == nullptr) continue;
            HDB_OPTION* o = HDB_OPTION::get_option(pin->get_instance_name(), ACF_VARIABLE_TYPE_PORT_TO_PIN, true, 0);
            if (o != nullptr && o->cast_target_to_iname() == pin->get_instance_name())
                out[pin->get_string_name()] = o->get_value_str();
        }
        return out;
    }

    QUIET_MESSAGES quiet;
    VESK_TEST_EXE exe;
    std::unique_ptr<VESK_TEST_PROJECT> project;
    VESK_RTL_STAGE* stage = nullptr;
};

// Each trail lists the pins on the way, each by its path in its own
// partition. Top pin a is reached from the IP's inputs a and b and from the
// nested core's d (whose trail ends at the IP's a, already traced); b and c
// drive only logic and get nothing; both outputs of y carry y's trail; the
// nested core, listed twice, is traced once.
TEST_F(PortToPinTest, ElaborateRecordsTheTrailsOnTheTopLevelPins) {
    elaborate();
    const std::map<std::string, std::string> expected = {
        {"a", "|a$|b$|d"}, {"y0", "|y"}, {"y1", "|y"}, {"z", "|k$|q"}};
    EXPECT_EQ(records(), expected);
    EXPECT_EQ(stage->get_impl()->ip_pin_assignment_count(), 4u);
    EXPECT_EQ(stage->get_impl()->get_partition_boundary_map(), nullptr);
}

// A second run in the same stage finds every IP pin cached with an empty
// trail so far, which records nothing: the records stay as they were. A run
// asked for a child partition does nothing. The components stay bound to
// their child netlists, as elaboration left them.
TEST_F(PortToPinTest, SecondRunAppendsAndChildPartitionIsRefused) {
    elaborate();
    TARN_PARTITION* ip = stage->get_current_design()->get_partition("ip_part");
    ASSERT_NE(ip, nullptr);
    stage->init_partition_boundary_map_with_port_connection(*ip);
    EXPECT_EQ(stage->get_impl()->get_partition_boundary_map(), nullptr);
    stage->populate_ip_port_to_top_level_pin_mappings(*ip);
    EXPECT_EQ(records().at("a"), "|a$|b$|d");

    stage->init_partition_boundary_map_with_port_connection(top());
    stage->populate_ip_port_to_top_level_pin_mappings(top());
    stage->destroy_partition_boundary_map(top());
    const std::map<std::string, std::string> expected = {
        {"a", "|a$|b$|d"}, {"y0", "|y"}, {"y1", "|y"}, {"z", "|k$|q"}};
    EXPECT_EQ(records(), expected);
    EXPECT_EQ(stage->get_impl()->ip_pin_assignment_count(), 4u);
    CDB_SGATE_COMPONENT* component = stage->get_impl()->get_sgate_component_for_partition(ip);
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->get_child_netlist(), stage->get_impl()->get_sgate_model_for_partition(ip)->get_sgate_hierarchy());
}

}  // namespace
