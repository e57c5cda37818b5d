// The quick sweep of pre-synthesis processing: removed registers recorded
// with their reasons in the removed-registers database (a real SQLite
// file), hierarchies optimized away, and registers stuck by assignment.
#include <SQLiteCpp/SQLiteCpp.h>

#include <filesystem>
#include <tuple>

#include "acf/acf.h"
#include "passes/vesk_removed_registers.h"
#include "passes/vesk_quick_sweep.h"
#include "sgate/sgate_register_form.h"
#include "sutil/sutil_presynthesis.h"
#include "wys/wys.h"
#include "vesk_postuniq_fixture.h"

namespace {

// Register inputs: D, CLK, ENA, CLRN, PRN.
constexpr size_t DFF_D = 0;

void connect(CDB_SGATE_NODE* from, CDB_SGATE_NODE* to, size_t input) {
    from->get_oterm(0)->insert_fanout(to->get_iterm(input));
}

class QuickSweepTest : public PostUniquifyTest {
protected:
    // A user partition "u_core": d -> r_keep -> q; r_dead (no fanout);
    // r_stuck (D = GND, powers up low) -> q2; and the hierarchies u_sub
    // and u_sub|u_inner holding only dead logic.
    VESK_TEST_PARTITION core_with_dead_logic() {
        VESK_TEST_PARTITION core = add_child(top, "u_core");
        CDB_SGATE_IO* d = core.pin("d", CDB_IO_INPUT);
        auto* keep = core.add<CDB_SGATE_DFF>(core.name("r_keep"));
        connect(d, keep, DFF_D);
        connect(keep, core.pin("q", CDB_IO_OUTPUT), 0);
        connect(d, core.add<CDB_SGATE_DFF>(core.name("r_dead")), DFF_D);
        auto* stuck = core.add<CDB_SGATE_DFF>(core.name("r_stuck"));
        stuck->get_iterm(DFF_D)->set_gnd();
        connect(stuck, core.pin("q2", CDB_IO_OUTPUT), 0);
        auto* g = core.add<CDB_SGATE_COMB>(core.name("u_sub|g"), CDB_COMB_AND, 2);
        connect(d, g, 0);
        connect(d, g, 1);
        connect(d, core.add<CDB_SGATE_DFF>(core.name("u_sub|u_inner|r")), DFF_D);
        return core;
    }
};

TEST_F(QuickSweepTest, RemovedRegistersAreStoredWithTheirReasonsInAnSqliteFile) {
    VESK_TEST_PARTITION core = core_with_dead_logic();
    ASSERT_TRUE(stage->post_uniquify());

    std::string path = sutil_get_removed_registers_report_path(vesk_dynamic_report_dir());
    EXPECT_EQ(path.rfind(project.dir(), 0), 0u) << path;
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    SQLite::Database db(path, SQLite::OPEN_READONLY);
    std::vector<std::tuple<std::string, std::string, std::string>> rows;
    SQLite::Statement query(db, "SELECT reg_db, name, reason FROM removed_registers ORDER BY id");
    while (query.executeStep())
        rows.emplace_back(query.getColumn(0).getString(), query.getColumn(1).getString(), query.getColumn(2).getString());
    EXPECT_EQ(rows, (std::vector<std::tuple<std::string, std::string, std::string>>{
                        {"partition_u_core_reg_db", "|u_core|r_dead", "Lost fanout"},
                        {"partition_u_core_reg_db", "|u_core|r_stuck", "Stuck at GND"},
                        {"partition_u_core_reg_db", "|u_core|u_sub|u_inner|r", "Lost fanout"},
                    }));
    SQLite::Statement dbs(db, "SELECT count(*) FROM reg_dbs");
    ASSERT_TRUE(dbs.executeStep());
    EXPECT_EQ(dbs.getColumn(0).getInt(), 2);  // the top's and the core's
    EXPECT_EQ(core.netlist->node_count(), 4u);  // d, r_keep, q and q2, now driven by the constant
    EXPECT_TRUE(core.netlist->outputs().back()->get_iterm(0)->is_gnd());
}

TEST_F(QuickSweepTest, HierarchiesOptimizedAwayAreRecordedParentFirst) {
    VESK_TEST_PARTITION core = core_with_dead_logic();
    // A hierarchy that keeps one node is not reported, nor is its parent.
    auto* kept = core.add<CDB_SGATE_DFF>(core.name("u_kept|u_leaf|r"));
    connect(kept, core.pin("q3", CDB_IO_OUTPUT), 0);
    core.add<CDB_SGATE_COMB>(core.name("u_kept|g"), CDB_COMB_OR, 2);

    VESK_QUICK_SWEEP sweep(*impl);
    ASSERT_TRUE(sweep.sgn_quick_sweep(core.partition, flat()));
    std::vector<std::string> away;
    for (const VESK_SYNTHESIZED_AWAY_MODULE_INFO& m : sweep.synthesized_away_modules())
        away.push_back(m.hierarchy_name + " gates=" + std::to_string(m.gates_before_sweep) +
                       " regs=" + std::to_string(m.registers));
    EXPECT_EQ(away, (std::vector<std::string>{"u_sub gates=1 regs=0", "u_sub|u_inner gates=1 regs=1"}));

    // A partition that is not a user partition gives no records.
    VESK_TEST_PARTITION plain = add_child(top, "u_plain", false);
    plain.add<CDB_SGATE_COMB>(plain.name("u_x|g"), CDB_COMB_OR, 2);
    size_t before = sweep.synthesized_away_modules().size();
    ASSERT_TRUE(sweep.sgn_quick_sweep(plain.partition, flat()));
    EXPECT_EQ(sweep.synthesized_away_modules().size(), before);
}

TEST_F(QuickSweepTest, HierarchiesInPlexunCodeAreNotReported) {
    VESK_TEST_PARTITION core = core_with_dead_logic();
    HDB_SOURCE_FILE* file = flat()->create_source_file("plexun.v", HDB_SOURCE_FILE::VERILOG_FILE);
    file->set_flag(static_cast<HDB_SOURCE_FILE::FLAG_ENUM>(12));
    // u_sub by its own location; u_inner (no location) by its first located child.
    core.name("u_sub")->set_location("plexun.v", 3);
    core.name("u_sub|u_inner|r")->set_location("plexun.v", 9);

    VESK_QUICK_SWEEP sweep(*impl);
    ASSERT_TRUE(sweep.sgn_quick_sweep(core.partition, flat()));
    EXPECT_TRUE(sweep.synthesized_away_modules().empty());
}

// Sticking by assignment, on the gate netlist's flip-flop and on the
// device's register cell: the data input is tied, the power-up follows, and
// the control that would fight the constant is switched off (a register
// held high keeps its preset, one held low keeps its clear). A control
// connected only through the parent input it stands for counts as
// connected.
TEST_F(QuickSweepTest, RegistersAreStuckByAssignment) {
    struct CASE {
        const char* value;
        bool cell;  // the register cell instead of a flip-flop
        bool high;
    };
    const CASE cases[] = {{"VCC", false, true}, {"GND", false, false}, {"VCC", true, true}, {"GND", true, false}};
    for (const CASE& c : cases) {
        const std::string leaf = std::string("u_") + c.value + (c.cell ? "_cell" : "_dff");
        SCOPED_TRACE(leaf);
        VESK_TEST_PARTITION p = add_child(top, leaf);
        CDB_SGATE_IO* ctl = p.pin("ctl", CDB_IO_INPUT);
        CDB_SGATE_NODE* r = nullptr;
        if (c.cell) {
            auto* cell = p.add<CDB_SGATE_WYSIWYG>(p.name("r"), WYS_TYPE_FFCELL);
            for (int port : {WYS_PORT_FF_D, WYS_PORT_FF_CLK, WYS_PORT_FF_ENA, WYS_PORT_FF_CLRN, WYS_PORT_FF_PRN})
                cell->add_input_term(static_cast<uint16_t>(port));
            cell->add_output_term(WYS_OPORT_Q);
            cell->set_power_up_dc(true);
            r = cell;
        } else {
            r = p.add<CDB_SGATE_DFF>(p.name("r"));
        }
        SGATE_REGISTER_FORM form;
        ASSERT_TRUE(sgate_read_register(*r, &form));
        // The cell's open inputs are not in its form until connected.
        auto input = [&](SGATE_REGISTER_ROLE role) {
            return c.cell ? static_cast<CDB_SGATE_WYSIWYG*>(r)->get_iterm_by_type(
                                static_cast<uint16_t>(sgate_register_cell_port(role, nullptr)))
                          : form[role].term;
        };
        CDB_SGATE_ITERM* d = input(SGATE_REGISTER_D);
        CDB_SGATE_ITERM* clear = input(SGATE_REGISTER_ACLR);
        CDB_SGATE_ITERM* preset = input(SGATE_REGISTER_ASET);
        ASSERT_TRUE(d && clear && preset);
        ctl->get_oterm(0)->insert_fanout(d);
        ctl->get_oterm(0)->insert_fanout(clear);
        // The preset reads its own input through the parent input only.
        CDB_SGATE_ITERM* outside = p.add<CDB_SGATE_COMB>(p.name("g"), CDB_COMB_AND, 1)->get_iterm(0);
        ctl->get_oterm(0)->insert_fanout(outside);
        preset->set_parent_input(outside);
        hdb_set_assignment(p.names, ACF_VARIABLE_TYPE_STICK_REGISTER_AND_GO_WRONG, c.value, "|r")
            ->create_option(nullptr, p.name("r"));

        vesk_stick_registers_by_assignment(impl->get_sgate_model_for_partition(p.partition)->get_sgate_hierarchy());
        ASSERT_TRUE(sgate_read_register(*r, &form));
        EXPECT_EQ(d->is_vcc(), c.high);
        EXPECT_EQ(d->is_gnd(), !c.high);
        EXPECT_EQ(form.power_up, c.high ? SGATE_POWER_UP::HIGH : SGATE_POWER_UP::LOW);
        // Clear and preset act while low: switched off, they read VCC.
        EXPECT_EQ(clear->get_source() == nullptr && clear->is_vcc(), c.high);
        EXPECT_EQ(preset->is_vcc(), !c.high);
    }
}

// The plexun answers outlive the sweep that found them: a later pre-synthesis
// run of the same design answers from them even when the file has lost its
// mark since.
TEST_F(QuickSweepTest, PlexunAnswersLastAsLongAsTheDesign) {
    VESK_TEST_PARTITION core = core_with_dead_logic();
    HDB_SOURCE_FILE* file = flat()->create_source_file("plexun.v", HDB_SOURCE_FILE::VERILOG_FILE);
    file->set_flag(static_cast<HDB_SOURCE_FILE::FLAG_ENUM>(5));
    core.name("u_sub")->set_location("plexun.v", 3);
    {
        VESK_QUICK_SWEEP sweep(*impl);
        ASSERT_TRUE(vesk_is_in_plexun_code(flat(), core.name("u_sub"), "u_sub"));
    }
    file->set_flag(static_cast<HDB_SOURCE_FILE::FLAG_ENUM>(5), false);
    VESK_QUICK_SWEEP later(*impl);
    EXPECT_TRUE(vesk_is_in_plexun_code(flat(), core.name("u_sub"), "u_sub"));
    vesk_reset_plexun_cache();
    EXPECT_FALSE(vesk_is_in_plexun_code(flat(), core.name("u_sub"), "u_sub"));
}

}  // namespace
