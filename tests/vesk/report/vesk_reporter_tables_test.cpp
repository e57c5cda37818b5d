// The reporter's tables on a partitioned design: the connection check, the
// parameter and source-assignment reports, and the hierarchies that the
// sweep optimized away.
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "acf/acf.h"
#include "atom/atom.h"
#include "atom/atom_kinds.h"
#include "cfg/cfg.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_asgn_support.h"
#include "ipman/ipman.h"
#include "mirv/mirv.h"
#include "passes/vesk_removed_registers.h"
#include "passes/vesk_quick_sweep.h"
#include "report/vesk_reporter_panels.h"
#include "tst/tst.h"
#include "rdb/rdb.h"
#include "vesk_reporter.h"
#include "../postuniq/vesk_postuniq_fixture.h"

namespace {

using ROWS = std::vector<std::vector<std::string>>;

ROWS rows_of(const RDB_TABLE_OBJECT& table) {
    ROWS rows{table.columns()};
    for (size_t r = 0; r < table.get_number_of_rows(); ++r) {
        std::vector<std::string> cells;
        for (const auto& cell : table.get_row(r)) cells.push_back(cell->get_text());
        rows.push_back(cells);
    }
    return rows;
}

class ReporterTablesTest : public PostUniquifyTest {
protected:
    void SetUp() override {
        PostUniquifyTest::SetUp();
        RDB_REPORT::reset();
        reporter.reset(VESK_REPORTER::create(stage));
        reporter->change_object(&table);
    }
    void TearDown() override {
        reporter.reset();
        RDB_REPORT::reset();
        IPMAN_IP_INFO_MANAGER::get_ip_info_manager()->clear();
        PostUniquifyTest::TearDown();
    }
    static void drive(CDB_SGATE_NODE* from, CDB_SGATE_ITERM* to) { from->get_oterm(0)->insert_fanout(to); }
    CDB_SGATE_ITERM* port_in(VESK_TEST_PARTITION& p, const std::string& name) {
        CDB_SGATE_ITERM* iterm = nullptr;
        CDB_SGATE_OTERM* oterm = nullptr;
        p.component->retrieve_known_port(name, CDB_SGATE_COMPONENT::PORT_INPUT, &iterm, &oterm, true);
        return iterm;
    }
    CDB_SGATE_OTERM* port_out(VESK_TEST_PARTITION& p, const std::string& name) {
        CDB_SGATE_ITERM* iterm = nullptr;
        CDB_SGATE_OTERM* oterm = nullptr;
        p.component->retrieve_known_port(name, CDB_SGATE_COMPONENT::PORT_OUTPUT, &iterm, &oterm, true);
        return oterm;
    }

    RDB_TABLE_OBJECT table{"t", {}};
    std::unique_ptr<VESK_REPORTER> reporter;
    const VESK_REPORTER::OPTIONS no_options{61};
};

// One child partition whose ports show each finding; ports that are fine,
// bidirectional pins and other nodes give no rows. The top has no component,
// so only its own drivers count.
TEST_F(ReporterTablesTest, CheckConnectionsListsEachFindingOfEachPort) {
    VESK_TEST_PARTITION leaf = add_child(top, "u_leaf");
    CDB_SGATE_IO* source = top.pin("a", CDB_IO_INPUT);
    auto* gate = leaf.add<CDB_SGATE_COMB>(leaf.name("g"), CDB_COMB_OR, 2);
    // a: used inside and driven outside.
    drive(leaf.pin("a", CDB_IO_INPUT), gate->get_iterm(0));
    drive(source, port_in(leaf, "a"));
    // unused: drives nothing, and nothing drives it.
    leaf.pin("unused", CDB_IO_INPUT);
    port_in(leaf, "unused");
    // tied: used inside, tied high outside.
    drive(leaf.pin("tied", CDB_IO_INPUT), gate->get_iterm(1));
    port_in(leaf, "tied")->set_vcc();
    // y: driven inside and used outside.
    drive(gate, leaf.pin("y", CDB_IO_OUTPUT)->get_iterm(0));
    port_out(leaf, "y")->insert_fanout(top.add<CDB_SGATE_COMB>(top.name("use"), CDB_COMB_NOT, 1)->get_iterm(0));
    // high: tied low inside, used nowhere; open: driven by nothing, used nowhere.
    leaf.pin("high", CDB_IO_OUTPUT)->get_iterm(0)->set_gnd();
    port_out(leaf, "high");
    leaf.pin("open", CDB_IO_OUTPUT);
    leaf.pin("both", CDB_IO_BIDIR);
    // The top: an output without driver.
    top.pin("z", CDB_IO_OUTPUT);

    ASSERT_TRUE(reporter->run("Check Connections", no_options));
    const ROWS expected = {
        {"Instance", "Entity", "Port", "Severity", "Description"},
        {"", "", "z", "Warning", "Output port has no driver"},
        {"u_leaf", "", "unused", "Info", "Input port has no fanouts"},
        {"u_leaf", "", "unused", "Warning", "Input port has no driver"},
        {"u_leaf", "", "tied", "Info", "Input port is stuck at VCC"},
        {"u_leaf", "", "high", "Info", "Output port is stuck at GND"},
        {"u_leaf", "", "high", "Info", "Output port has no fanouts"},
        {"u_leaf", "", "open", "Warning", "Output port has no driver"},
        {"u_leaf", "", "open", "Info", "Output port has no fanouts"},
    };
    EXPECT_EQ(rows_of(table), expected);

    // A second run appends its findings under the same header; a dissolved
    // partition is left out.
    impl->set_partition_state(leaf.partition, STATE::DISSOLVED);
    ASSERT_TRUE(reporter->run("Check Connections", no_options));
    ROWS twice = expected;
    twice.push_back(expected[1]);
    EXPECT_EQ(rows_of(table), twice);
}

// At a partition boundary a terminal without a source of its own is driven
// through the parent input it stands for, when that input is connected.
TEST_F(ReporterTablesTest, CheckConnectionsCountsAConnectedParentInputAsADriver) {
    VESK_TEST_PARTITION leaf = add_child(top, "u_leaf");
    auto* gate = leaf.add<CDB_SGATE_COMB>(leaf.name("g"), CDB_COMB_OR, 3);
    auto* outside = top.add<CDB_SGATE_COMB>(top.name("outside"), CDB_COMB_OR, 2);
    drive(top.pin("a", CDB_IO_INPUT), outside->get_iterm(0));  // connected; iterm 1 is not
    auto* use = top.add<CDB_SGATE_COMB>(top.name("use"), CDB_COMB_OR, 2);
    struct CASE {
        const char* port;
        bool input;
        CDB_SGATE_ITERM* parent_input;  // null: none
    } cases[] = {
        {"in_through", true, outside->get_iterm(0)},
        {"in_cut", true, outside->get_iterm(1)},
        {"in_none", true, nullptr},
        {"out_through", false, outside->get_iterm(0)},
        {"out_cut", false, outside->get_iterm(1)},
    };
    int inside = 0, outside_uses = 0;
    for (const CASE& c : cases) {
        if (c.input) {
            drive(leaf.pin(c.port, CDB_IO_INPUT), gate->get_iterm(inside++));
            port_in(leaf, c.port)->set_parent_input(c.parent_input);
        } else {
            leaf.pin(c.port, CDB_IO_OUTPUT)->get_iterm(0)->set_parent_input(c.parent_input);
            port_out(leaf, c.port)->insert_fanout(use->get_iterm(outside_uses++));
        }
    }
    ASSERT_TRUE(reporter->run("Check Connections", no_options));
    EXPECT_EQ(rows_of(table), (ROWS{{"Instance", "Entity", "Port", "Severity", "Description"},
                                    {"u_leaf", "", "in_cut", "Warning", "Input port has no driver"},
                                    {"u_leaf", "", "in_none", "Warning", "Input port has no driver"},
                                    {"u_leaf", "", "out_cut", "Warning", "Output port has no driver"}}));
}

// A partition below a child partition is shown by its path in the design,
// not by its path within its parent.
TEST_F(ReporterTablesTest, CheckConnectionsShowsNestedPartitionsByTheirDesignPath) {
    VESK_TEST_PARTITION mid = add_child(top, "u_mid");
    VESK_TEST_PARTITION leaf = add_child(mid, "u_leaf");
    leaf.component->set_instance_name(mid.name("u_leaf"));
    leaf.pin("open", CDB_IO_OUTPUT);
    ASSERT_TRUE(reporter->run("Check Connections", no_options));
    EXPECT_EQ(rows_of(table), (ROWS{{"Instance", "Entity", "Port", "Severity", "Description"},
                                    {"u_mid|u_leaf", "", "open", "Warning", "Output port has no driver"},
                                    {"u_mid|u_leaf", "", "open", "Info", "Output port has no fanouts"}}));
}

// The removed-registers panel names a child partition's registers by their
// paths in the design, and totals the registers of every partition.
TEST_F(ReporterTablesTest, RemovedRegistersHaveTheirDesignPaths) {
    VESK_TEST_PARTITION child = add_child(top, "u_b");
    for (VESK_TEST_PARTITION* p : {&top, &child}) {
        p->add<CDB_SGATE_DFF>(p->name("r_dead"));
        vesk_create_removed_registers_db(*impl, *p->partition);
        ASSERT_EQ(cdb_sgate_quick_sweep(*p->netlist), 1u);
    }
    reporter->vesk_create_removed_registers_panel();
    RDB_TABLE_OBJECT* panel = rdb_get_table_by_name(mirv_get_synthesis_folder(), "Registers Removed During Synthesis");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(rows_of(*panel), (ROWS{{"Register Name", "Reason for Removal"},
                                     {"|r_dead", "Lost fanout"},
                                     {"|u_b|r_dead", "Lost fanout"}}));
    EXPECT_EQ(panel->get_footer(), "Total Number of Removed Registers = 2");
}

// Per instance, a named atom counts where its name is and an unnamed one in
// the innermost instance of the named atoms other than pins that it reads and
// feeds, else in the top; in a design whose only named atoms are its pins,
// every unnamed atom counts in the top.
TEST_F(ReporterTablesTest, ResourceUsageByInstanceOfNamedAndUnnamedAtoms) {
    struct CASE {
        const char* what;
        bool named_registers;
        ROWS rows;
    };
    const std::vector<CASE> cases = {
        {"registers named in instances", true,
         {{"Instance", "LUTs", "Registers", "RAM blocks"},
          {"|", "4", "2", "0"},
          {"|u1", "3", "2", "0"},
          {"|u1|a", "1", "1", "0"},
          {"|u1|b", "1", "1", "0"}}},
        {"only the pins named", false, {{"Instance", "LUTs", "Registers", "RAM blocks"}, {"|", "4", "2", "0"}}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        HDB_NAMESPACE names;
        auto* model = new CDB_ATOM_LOMB_MODEL(new CDB_ATOM_NETLIST());
        top.partition->get_state(TARN_PARTITION::s_unspecified).add("netlist", std::unique_ptr<LOMB_MODEL>(model));
        CDB_ATOM_NETLIST* atoms = model->get_atom_netlist();
        auto atom = [&](CDB_ATOM_TYPE type, const char* path) {
            HDB_INSTANCE_NAME* name = path != nullptr ? names.create_instance_name_from_path(path) : nullptr;
            CDB_ATOM_NODE* a = atoms->add_node(std::make_unique<CDB_ATOM_NODE>(type, name));
            a->add_oterm(0);
            return a;
        };
        auto drive = [](CDB_ATOM_NODE* from, CDB_ATOM_NODE* to) {
            from->oterms().front()->connect(to->add_iterm(0, static_cast<uint16_t>(to->iterms().size())));
        };
        CDB_ATOM_NODE* in = atom(CDB_ATOM_IO_INPUT, "|in");
        CDB_ATOM_NODE* out = atom(CDB_ATOM_IO_OUTPUT, "|out");
        CDB_ATOM_NODE* qa = atom(CDB_ATOM_LGCELL_FF, c.named_registers ? "|u1|a|q" : nullptr);
        CDB_ATOM_NODE* qb = atom(CDB_ATOM_LGCELL_FF, c.named_registers ? "|u1|b|q" : nullptr);
        CDB_ATOM_NODE* in_a = atom(CDB_ATOM_LGCELL_LUT, nullptr);   // between a's register and itself
        CDB_ATOM_NODE* both = atom(CDB_ATOM_LGCELL_LUT, nullptr);   // reads a's and b's
        CDB_ATOM_NODE* pins = atom(CDB_ATOM_LGCELL_LUT, nullptr);   // between pins only
        CDB_ATOM_NODE* own = atom(CDB_ATOM_LGCELL_LUT, c.named_registers ? "|u1|b|l" : nullptr);
        drive(qa, in_a);
        drive(in_a, qa);
        drive(qa, both);
        drive(qb, both);
        drive(in, pins);
        drive(pins, out);
        drive(own, qb);
        reporter->vesk_create_resource_usage_by_instance_panel();
        RDB_TABLE_OBJECT* panel = rdb_get_table_by_name(mirv_get_synthesis_folder(), "Resource Usage by Instance");
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(rows_of(*panel), c.rows);
        top.partition->get_state(TARN_PARTITION::s_unspecified).remove("netlist");
    }
}

TEST_F(ReporterTablesTest, TableReportsNeedATableAndAStage) {
    RDB_FOLDER_OBJECT folder("f");
    for (const char* name : {"Check Connections", "Report Parameters", "Report Assignments"}) {
        SCOPED_TRACE(name);
        reporter->change_object(&folder);
        EXPECT_FALSE(reporter->run(name, no_options));
        reporter->change_object(nullptr);
        EXPECT_FALSE(reporter->run(name, no_options));
        VESK_REPORTER stageless(nullptr);
        stageless.change_object(&table);
        EXPECT_FALSE(stageless.run(name, no_options));
    }
}

// Parameters of the instances of a partition's components, filtered by
// partition and instance; source assignments leave out parameters and
// assignments that did not come from the source.
class ReporterAssignmentsTest : public ReporterTablesTest {
protected:
    void SetUp() override {
        ReporterTablesTest::SetUp();
        core = add_child(top, "u_core");
        HDB_SOURCE_COMPONENT* unit = core.names->create_component("alu", "work");
        for (const char* path : {"u_a", "u_b", "u_b|u_c"}) core.name(path)->set_source_component(unit);
        add(unit, "WIDTH", "8", true, "u_a", {"u_a", "u_b"});
        add(unit, "DEPTH", "", true, "u_b|u_c", {"u_b|u_c"});
        add(unit, "PRESERVE_REGISTER", "ON", false, "", {"u_a"}, true);
        add(unit, "KEEP", "ON", false, "u_b|r", {"u_b"}, true);
        add(unit, "PRESERVE_FANOUT", "ON", false, "", {"u_b"}, false);  // not from the source
    }
    void add(HDB_SOURCE_COMPONENT* unit, const std::string& name, const std::string& value, bool parameter,
             const std::string& target, const std::vector<std::string>& on, bool from_source = true) {
        HDB_CREATE_ASGN_INFO info;
        // Parameters have their own sub-section; settings go to the instances'.
        info.section_kind = parameter ? ACF_SECTION_TYPE_ENTITY : ACF_SECTION_TYPE_INSTANCE;
        info.variable = parameter ? ACF_VARIABLE_TYPE_INSTANTIATION_PARAMETER : acf_string_to_variable_type_enum(name);
        info.is_parameter = parameter;
        info.parameter_name = parameter ? name : std::string();
        info.value = value;
        info.target = target;
        HDB_ASSIGNMENT* a = hdb_component_create_assignment_in_subsection(unit, info);
        ASSERT_NE(a, nullptr);
        a->set_flag(HDB_ASSIGNMENT::FLAG_SYSTEM_MADE, from_source);
        for (const std::string& path : on) a->create_option(nullptr, core.name(path));
    }
    ROWS run(const char* report, const char* partition, const char* instance) {
        RDB_TABLE_OBJECT fresh("t", {});
        reporter->change_object(&fresh);
        VESK_REPORTER::OPTIONS options(61);
        if (partition) options["partition"] = partition;
        if (instance) options["instance"] = instance;
        EXPECT_TRUE(reporter->run(report, options));
        ROWS rows = rows_of(fresh);
        rows.erase(rows.begin());
        return rows;
    }
    VESK_TEST_PARTITION core;
};

// The child partition's instances are shown, and chosen, by their paths in
// the design.
TEST_F(ReporterAssignmentsTest, ParametersByPartitionAndInstance) {
    const std::string p = "|u_core";
    const std::string width = acf_variable_type_to_string(ACF_VARIABLE_TYPE_INSTANTIATION_PARAMETER);
    const std::vector<std::string> a = {p, "|u_core|u_a", "WIDTH", "8", width};
    const std::vector<std::string> b = {p, "|u_core|u_b", "WIDTH", "8", width};
    const std::vector<std::string> c = {p, "|u_core|u_b|u_c", "DEPTH", "", width};
    struct CASE {
        const char* partition;
        const char* instance;
        ROWS rows;
    } cases[] = {
        {"*", nullptr, {a, b, c}},
        {"u_core", nullptr, {a, b, c}},
        {"*core", "|u_core|u_b*", {b, c}},
        {"u_core", "|u_core|u_b", {b}},
        {"u_core", "|u_b", {}},  // a path within the partition names nothing
        {"u_core", "u_b", {}},   // nor does a partial path
        {"nowhere", nullptr, {}},
        {nullptr, nullptr, {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.partition ? c.partition : "(none)") + " " + (c.instance ? c.instance : "(none)"));
        EXPECT_EQ(run("Report Parameters", c.partition, c.instance), c.rows);
    }
    impl->set_partition_state(core.partition, STATE::DISSOLVED);
    EXPECT_EQ(run("Report Parameters", "u_core", nullptr), ROWS{});
}

TEST_F(ReporterAssignmentsTest, SourceAssignmentsLeaveOutParametersAndOtherAssignments) {
    EXPECT_EQ(run("Report Assignments", "u_core", nullptr),
              (ROWS{{"|u_core", "|u_core|u_a", "PRESERVE_REGISTER", "ON", "-", "-"},
                    {"|u_core", "|u_core|u_b", "KEEP", "ON", "-", "u_b|r"}}));
}

// Records as the quick sweep hands them over.
VESK_SYNTHESIZED_AWAY_MODULE_INFO away(const std::string& path, const std::string& entity, uint32_t registers,
                                       uint32_t comb, HDB_INSTANCE_NAME* iname = nullptr) {
    VESK_SYNTHESIZED_AWAY_MODULE_INFO r;
    r.hierarchy_name = path;
    r.entity_name = entity;
    r.registers = registers;
    r.combinational_logic_gates = comb;
    r.gates_before_sweep = r.total();
    r.instance = iname;
    return r;
}

class SweepReportTest : public ReporterTablesTest {
protected:
    CMP_FACADE* facade() { return MIRV_FRAMEWORK::get_mirv_instance()->get_facade(); }
    void set(int variable, const std::string& value) {
        hdb_set_assignment(facade()->get_global_namespace(), variable, value);
    }
    RDB_TABLE_OBJECT* table_made() {
        return rdb_get_table_by_name(mirv_get_synthesis_folder(), "Hierarchies Optimized Away During Sweep");
    }
    size_t warnings() { return msg_get_default_report()->find("WVESK_SYNTHESIS_HIERARCHIES_OPTIMIZED_AWAY_WARNING").size(); }
    std::vector<VESK_SYNTHESIZED_AWAY_MODULE_INFO> five() {
        return {away("|a", "ent_a", 1, 0), away("|b", "ent_b", 5, 0), away("|c", "ent_c", 2, 2),
                away("|d", "ent_a", 4, 0), away("|e", "ent_e", 0, 3)};
    }
};

// A child partition's hierarchies are named by their paths in the design,
// its whole instance included; the top partition's keep theirs.
TEST_F(SweepReportTest, ChildPartitionHierarchiesHaveTheirDesignPaths) {
    VESK_TEST_PARTITION child = add_child(top, "u_c");
    std::vector<VESK_SYNTHESIZED_AWAY_MODULE_INFO> records = {
        away("sub", "ent_s", 3, 0, child.name("sub")), away("top level", "ent_c", 2, 0, child.names->get_root()),
        away("t", "ent_t", 1, 0, top.name("t"))};
    reporter->vesk_create_synthesized_away_modules_report(facade(), records);
    RDB_TABLE_OBJECT* t = table_made();
    ASSERT_NE(t, nullptr);
    ROWS names;
    for (const auto& row : rows_of(*t)) names.push_back({row[0]});
    EXPECT_EQ(names, (ROWS{{"Hierarchy Name"}, {"u_c|sub"}, {"u_c"}, {"t"}}));
}

TEST_F(SweepReportTest, NoRecordsOrNoRowsAllowedGiveNoTable) {
    std::vector<VESK_SYNTHESIZED_AWAY_MODULE_INFO> none;
    reporter->vesk_create_synthesized_away_modules_report(facade(), none);
    EXPECT_EQ(table_made(), nullptr);
    set(592, "0");
    auto records = five();
    reporter->vesk_create_synthesized_away_modules_report(facade(), records);
    EXPECT_EQ(table_made(), nullptr);
    EXPECT_EQ(records.size(), 5u);  // untouched
    EXPECT_EQ(warnings(), 0u);
}

// The largest first, equal totals by entity; the footer says how many were
// left out. The records are used up.
TEST_F(SweepReportTest, RowsAreSortedAndLimited) {
    set(592, "2");
    auto records = five();
    reporter->vesk_create_synthesized_away_modules_report(facade(), records);
    RDB_TABLE_OBJECT* t = table_made();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(rows_of(*t), (ROWS{{"Hierarchy Name", "Entity Name", "Number of Gates before Sweep",
                                  "Number of Combinational Logic Gates", "Number of Registers", "Number of RAMs",
                                  "Number of Multipliers", "Number of Other Logic Gates"},
                                 {"|b", "ent_b", "5", "0", "5", "0", "0", "0"},
                                 {"|d", "ent_a", "4", "0", "4", "0", "0", "0"}}));
    EXPECT_EQ(t->get_footer().rfind("Displaying 2 of 5 optimized away hierarchies. To change", 0), 0u);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(warnings(), 1u);

    records = {away("|x", "ent_z", 1, 1), away("|y", "ent_y", 1, 1)};
    reporter->vesk_create_synthesized_away_modules_report(facade(), records);
    EXPECT_EQ(rows_of(*table_made())[1][0], "|y");  // the tie goes by entity
    EXPECT_EQ(table_made()->get_footer(), "");
}

TEST_F(SweepReportTest, GroupingCountsIdenticalInstances) {
    set(593, "ON");
    auto records = std::vector<VESK_SYNTHESIZED_AWAY_MODULE_INFO>{
        away("|u1", "fifo", 2, 3), away("|u2", "fifo", 2, 3), away("|u3", "fifo", 2, 3), away("|u4", "fifo", 3, 3)};
    reporter->vesk_create_synthesized_away_modules_report(facade(), records);
    RDB_TABLE_OBJECT* t = table_made();
    ASSERT_NE(t, nullptr);
    ROWS rows = rows_of(*t);
    EXPECT_EQ(rows[0].front(), "Entity Name");
    EXPECT_EQ(rows[0].back(), "Sample Hierarchy Name");
    EXPECT_EQ(rows[1], (std::vector<std::string>{"fifo", "1", "6", "3", "3", "0", "0", "0", "|u4"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"fifo", "3", "5", "3", "2", "0", "0", "0", "|u1"}));
    EXPECT_EQ(t->get_footer().rfind("Identical instances of the same entity are grouped in one row.", 0), 0u);
}

// The maker's IP and everything below it are left out, also when the IP has
// several instances; with nothing left the table keeps its header only.
TEST_F(SweepReportTest, MakersIpIsLeftOut) {
    IPMAN_IP_INFO ip;
    ip.m_vendor_name = IPMAN_CORVANT_STR;
    ip.m_hpaths = {"|u_ip1", "|u_ip2"};
    IPMAN_IP_INFO_MANAGER::get_ip_info_manager()->add_ip_info(ip);
    HDB_INSTANCE_NAME* below = top.name("u_ip2|inner");
    auto records = std::vector<VESK_SYNTHESIZED_AWAY_MODULE_INFO>{
        away("|u_ip1", "ip", 1, 0, top.name("u_ip1")), away("|u_ip2|inner", "ip_part", 1, 0, below),
        away("|mine", "mine", 1, 0, top.name("mine"))};
    reporter->vesk_create_synthesized_away_modules_report(facade(), records);
    ASSERT_NE(table_made(), nullptr);
    ROWS rows = rows_of(*table_made());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][0], "|mine");

    RDB_REPORT::reset();
    records = {away("|u_ip1", "ip", 1, 0, top.name("u_ip1"))};
    reporter->vesk_create_synthesized_away_modules_report(facade(), records);
    ASSERT_NE(table_made(), nullptr);
    EXPECT_EQ(table_made()->get_number_of_rows(), 0u);
    EXPECT_EQ(records.size(), 1u);
}

}  // namespace

namespace {

IPMAN_IP_INFO ip_record(const std::string& vendor, const std::string& core, const std::string& version,
                        bool incompatible, std::set<std::string> paths) {
    IPMAN_IP_INFO info;
    info.m_vendor_name = vendor;
    info.m_tool_name = core;
    info.m_tool_version = version;
    info.m_status_incompatible = incompatible;
    info.m_hpaths = std::move(paths);
    info.m_ip_generation_file = core + ".ip";
    return info;
}

// One row per IP core; the maker's former name shows as its name; only the
// maker's incompatible cores with a version are outdated, each writing its
// regression line when the harness asks for them.
TEST_F(ReporterTablesTest, IpCoresPanelMarksTheMakersOutdatedCores) {
    IPMAN_IP_INFO_MANAGER* manager = IPMAN_IP_INFO_MANAGER::get_ip_info_manager();
    manager->add_ip_info(ip_record(std::string("Old ") + IPMAN_BRENNIC_STR + " Labs", "fifo", "1.0", true, {"|q", "|p"}));
    manager->add_ip_info(ip_record("Someone Else", "uart", "2.0", true, {"|u"}));
    manager->add_ip_info(ip_record(IPMAN_CORVANT_STR, "pll", "N/A", true, {"|k"}));
    manager->add_ip_info(ip_record(IPMAN_CORVANT_STR, "ram", "3.1", true, {"|r"}));
    const std::string rout = project.dir() + "/regression.out";
    tst_set_regtest_mode(true);
    tst_set_rout_filename(rout);
    tst_set_value("General Section", "ORVO_IP_REPORT_TEST", "on");
    MIRV_FRAMEWORK::get_mirv_instance()->get_facade()->set_vesk_current_partition("Top");
    vesk_add_ipcores_panel(MIRV_FRAMEWORK::get_mirv_instance()->get_facade());
    tst_set_regtest_mode(false);
    MIRV_FRAMEWORK::get_mirv_instance()->get_facade()->set_vesk_current_partition("");

    RDB_TABLE_OBJECT* panel = rdb_get_table_by_name(mirv_get_synthesis_folder(), "Synthesis IP Cores Summary");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(rows_of(*panel),
              (ROWS{{"Vendor", "IP Core Name", "Version", "Release Date", "Entity Instance", "IP Include File"},
                    {IPMAN_CORVANT_STR, "fifo", "1.0", "", "|p, |q", "fifo.ip"},
                    {"Someone Else", "uart", "2.0", "", "|u", "uart.ip"},
                    {IPMAN_CORVANT_STR, "pll", "N/A", "", "|k", "pll.ip"},
                    {IPMAN_CORVANT_STR, "ram", "3.1", "", "|r", "ram.ip"}}));
    EXPECT_EQ(panel->get_header().rfind("The IP Core highlighted in red is outdated", 0), 0u);
    std::ifstream in(rout);
    std::stringstream written;
    written << in.rdbuf();
    EXPECT_EQ(written.str(), "\nfifo with 1.0 is outdated\nram with 3.1 is outdated");
}

// Without IP cores the panel is left out.
TEST_F(ReporterTablesTest, NoIpCoresNoPanel) {
    vesk_add_ipcores_panel(MIRV_FRAMEWORK::get_mirv_instance()->get_facade());
    for (const auto& object : RDB_REPORT::get_report()->get_main_folder()->objects())
        EXPECT_EQ(object->get_name().find("IP Cores"), std::string::npos);
}

}  // namespace
