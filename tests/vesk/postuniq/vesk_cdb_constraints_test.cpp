// The netlist constraints of every partition's gate netlist: a target on a
// node flagged for deletion, or on one of its terminals, leaves every
// constraint that names it and the drop is reported; targets of live nodes
// and clocks stay. With the dump switch on, the constraints are dumped as
// "sgates" afterwards. Saving a converted design hands the flat names to
// the compiler and processes the constraints first; in the structured-ASIC
// flow a refused top partition fails the save.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cfg/cfg.h"
#include "dcl/dcl.h"
#include "mirv/mirv.h"
#include "sutil/sutil_sasic.h"
#include "ncon/cdb_constraints_base_sys.h"
#include "presyn/vesk_cdb_constraints.h"
#include "tarn/tarn_partition_snapshot.h"
#include "sutil/sutil_constraints.h"
#include "vesk_postuniq_fixture.h"
#include "vesk_scratch_dir.h"

namespace {

using TARGET = CDB_CONSTRAINT_TARGET;

class CdbConstraints : public PostUniquifyTest {
protected:
    void SetUp() override {
        PostUniquifyTest::SetUp();
        CDB_CONSTRAINTS_MGR::reset();
    }
    void TearDown() override {
        CDB_CONSTRAINTS_MGR::reset();
        cfg_reset();
        PostUniquifyTest::TearDown();
    }
    // The partition's hierarchy names its objects in the partition's namespace.
    void name_hierarchy(VESK_TEST_PARTITION& p) {
        impl->get_sgate_model_for_partition(p.partition)->get_sgate_hierarchy()->set_namespace(p.names);
    }
    static std::vector<TARGET> targets_of(int kind) {
        const CDB_CONSTRAINT& c = CDB_CONSTRAINTS_MGR::get().get_constraint(kind, 0);
        return {c.targets.begin(), c.targets.end()};
    }
};

TEST_F(CdbConstraints, TargetsOnNodesFlaggedForDeletionLeaveTheirConstraintsInEveryPartition) {
    VESK_TEST_PARTITION child = add_child(top, "u");
    name_hierarchy(top);
    name_hierarchy(child);
    auto* live = top.add<CDB_SGATE_BUFFER>(top.name("live"));
    auto* gone = top.add<CDB_SGATE_BUFFER>(top.name("gone"));
    gone->set_flags(CDB_SWEEP_DELETE);
    auto* inner = child.add<CDB_SGATE_BUFFER>(child.name("inner"));
    inner->set_flags(CDB_SWEEP_DELETE);
    CDB_SGATE_ITERM* input = inner->add_input_term();
    const CDB_CONSTRAINTS_CLK clk("clk");

    CDB_CONSTRAINTS_T& db = CDB_CONSTRAINTS_MGR::get();
    db.add_constraint(1, "set_max_delay");
    db.add_target(1, 0, TARGET(static_cast<const CDB_SGATE_NODE*>(live)));
    db.add_target(1, 0, TARGET(static_cast<const CDB_SGATE_NODE*>(gone)));
    db.add_target(1, 0, TARGET(static_cast<const CDB_SGATE_OTERM*>(gone->get_oterm(0))));
    db.add_constraint(2, "set_false_path");
    db.add_entry_target(2, 0, "-to", TARGET(static_cast<const CDB_SGATE_ITERM*>(input)));
    db.add_target(2, 0, TARGET(&clk));
    db.add_constraint(3, "set_multicycle_path");
    db.add_target(3, 0, TARGET(static_cast<const CDB_SGATE_OTERM*>(gone->get_oterm(0))));

    vesk_process_cdb_constraints(*design);

    EXPECT_EQ(targets_of(1), std::vector<TARGET>{TARGET(static_cast<const CDB_SGATE_NODE*>(live))});
    EXPECT_EQ(targets_of(2), std::vector<TARGET>{TARGET(&clk)});
    EXPECT_TRUE(db.get_constraint(2, 0).entries.front().second.empty());
    EXPECT_TRUE(targets_of(3).empty());
    EXPECT_TRUE(db.indexes_agree());
    // One report entry per target that left a constraint, each a drop.
    const auto& report = CONSTRAINTS_REPORT_INTERFACE::entries();
    ASSERT_EQ(report.size(), 4u);
    for (const CONSTRAINTS_REPORT_INTERFACE::ENTRY& e : report) {
        EXPECT_FALSE(e.moved);
        EXPECT_EQ(e.reason, SUTIL_CONSTRAINT_DROP_DELETED_NODE);
    }
}

TEST_F(CdbConstraints, TheDumpSwitchDumpsTheProcessedConstraintsAsSgates) {
    VESK_SCRATCH_DIR scratch("tv_cdb_constraints");
    name_hierarchy(top);
    auto* gone = top.add<CDB_SGATE_BUFFER>(top.name("gone"));
    gone->set_flags(CDB_SWEEP_DELETE);
    CDB_CONSTRAINTS_MGR::get().add_constraint(4, "set_max_delay a");
    CDB_CONSTRAINTS_MGR::get().add_target(4, 0, TARGET(static_cast<const CDB_SGATE_NODE*>(gone)));

    vesk_process_cdb_constraints(*design);
    EXPECT_FALSE(std::filesystem::exists(scratch.path / "sgates.constraints"));

    cfg_set_value("synth_dump_path", scratch.path.string());
    cfg_set_on("sutil_dump_constraints");
    vesk_process_cdb_constraints(*design);
    std::ifstream in(scratch.path / "sgates.constraints");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "after synthesis\n4 0 0 set_max_delay a\n");
}

// Design-interface mode: before the converted netlists are post-processed
// and saved, the compiler takes the design's flat names as its current
// namespace and the netlist constraints are processed.
TEST_F(CdbConstraints, SavingAConvertedDesignHandsTheFlatNamesOverAndProcessesTheConstraints) {
    VESK_SCRATCH_DIR scratch("tv_cdb_constraints_save");
    DCL_ENV::set_dni_mode(true);
    name_hierarchy(top);
    HDB_INSTANCE_NAME* root = top.partition->get_root_iname();
    root->set_source_component(root->get_namespace()->create_component("top"));
    auto* gone = top.add<CDB_SGATE_BUFFER>(top.name("gone"));
    gone->set_flags(CDB_SWEEP_DELETE);
    CDB_CONSTRAINTS_MGR::get().add_constraint(5, "set_false_path");
    CDB_CONSTRAINTS_MGR::get().add_target(5, 0, TARGET(static_cast<const CDB_SGATE_NODE*>(gone)));
    CMP_FACADE* facade = stage->get_compiler_facade();
    facade->set_compilation_namespace(nullptr);

    const bool saved = stage->post_process_and_save_tarn_design("partitioned");
    DCL_ENV::set_dni_mode(false);
    EXPECT_TRUE(saved) << testing::PrintToString(error_names());
    EXPECT_EQ(facade->get_compilation_namespace(), flat());
    EXPECT_TRUE(targets_of(5).empty());
    EXPECT_NE(std::find(exe.calls.begin(), exe.calls.end(), "chip_model_ready(0)"), exe.calls.end());
}

// In the structured-ASIC flow the top partition's structured-ASIC
// post-uniquify follows; when it refuses the design (an entity of a
// compiler library), saving fails and nothing is saved.
TEST_F(CdbConstraints, AStructuredAsicStepThatFailsFailsTheSave) {
    VESK_SCRATCH_DIR scratch("tv_cdb_constraints_sasic");
    DCL_ENV::set_dni_mode(true);
    sutil_set_sasic_handoff_flow(true);
    name_hierarchy(top);
    HDB_INSTANCE_NAME* root = top.partition->get_root_iname();
    root->set_source_component(root->get_namespace()->create_component("top"));
    flat()->insert_entity(std::make_unique<HDB_ENTITY>("scfifo", "work"));
    HDB_SOURCE_FILE* file = flat()->create_source_file("scfifo.v", HDB_SOURCE_FILE::VERILOG_FILE);
    file->set_flag(static_cast<HDB_SOURCE_FILE::FLAG_ENUM>(12));
    flat()->find_entity("scfifo")->set_file(file);
    HDB_INSTANCE_NAME* fifo = top.name("u_fifo");
    fifo->set_source_component(top.names->create_component("scfifo"));
    top.add<CDB_SGATE_COMPONENT>(fifo);

    const bool saved = stage->post_process_and_save_tarn_design("partitioned");
    sutil_set_sasic_handoff_flow(false);
    DCL_ENV::set_dni_mode(false);
    EXPECT_FALSE(saved);
    EXPECT_EQ(msg_get_default_report()->find("EVESK_SASIC_UNSUPPORTED_FUNCTION").size(), 1u);
    EXPECT_FALSE(tarn_find_saved_state(*impl->get_lomb_service(), *top.partition, TARN_SNAPSHOT_BASE::PARTITIONED));
}

}  // namespace
