// The tables built from the analysed sources (macro usages, pragmas), the
// power-up conditions report of the no-initialization flow and the
// netlist-constraints tables.
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "acf/acf.h"
#include "analysis/vesk_analysis_usage_scan.h"
#include "basex/basex.h"
#include "cfg/cfg.h"
#include "cut/cut_da_util.h"
#include "hdb/hdb_asgn.h"
#include "hdl/vrfx2_ipxact.h"
#include "ipman/ipman.h"
#include "mirv/mirv.h"
#include "ncon/cdb_constraints_base_sys.h"
#include "rdb/rdb.h"
#include "analysis/vesk_analysis_tables.h"
#include "report/vesk_reporter_panels.h"
#include "sgate/sgate.h"
#include "elab/vesk_elab_support.h"
#include "sutil/sutil_missed_opt.h"
#include "tarn/tarn_utils.h"
#include "vesk_reporter.h"
#include "../postuniq/vesk_postuniq_fixture.h"

namespace {

using ROWS = std::vector<std::vector<std::string>>;

// Turns a table into plain text so a whole report can be compared in one assertion. Column
// headings are not part of the result; tests check them through columns(). A cell that carries a
// file location shows up here by its displayed text alone, so tests that care about the target
// inspect that cell separately.
ROWS rows_of(const RDB_TABLE_OBJECT& table) {
    ROWS rows;
    for (size_t r = 0; r < table.get_number_of_rows(); ++r) {
        std::vector<std::string> cells;
        for (const auto& cell : table.get_row(r)) cells.push_back(cell->get_text());
        rows.push_back(cells);
    }
    return rows;
}

// (kind, line, value, arguments, source) of each event of a macro.
using EVENTS = std::vector<std::tuple<int, unsigned, std::string, std::string, int>>;

// An absent file and an absent macro both give an empty list, so a failed comparison does not tell
// which was missing. The count() check comes before at(), which would otherwise throw for a file
// that has events but not for this macro.
EVENTS events_of(const VESK_MACRO_USAGE_MAP& map, const std::string& file, const std::string& macro) {
    EVENTS out;
    auto f = map.find(file);
    if (f == map.end() || !f->second.count(macro)) return out;
    for (const VESK_MACRO_EVENT& e : f->second.at(macro)) out.emplace_back(e.kind, e.line, e.value, e.arguments, e.source);
    return out;
}

TEST(MacroScan, EventsWithValuesArgumentsAndSources) {
    const std::string a =
        "`define W 8 // width\n"
        "`define ADD(x, y) ((x) + (y)) \\\n"
        "   /* sum */\n"
        "module m; wire [`W-1:0] s = `ADD(a, (b)); // `W in a comment\n"
        "initial $display(\"`W\");\n"
        "`ifdef W `undef W `endif\n"
        "wire t = `W; wire u = `S;\n"
        "endmodule\n";
    const std::string b = "`timescale 1ns/1ps\nmodule n; wire [`ADD(1,2):0] v; wire w = `S; endmodule\n";
    // S is defined in neither text. It reaches the scanner through the constructor, which is why
    // its references carry the settings as their source and the value 3.
    VESK_MACRO_SCANNER scanner(std::map<std::string, std::string>{{"S", "3"}});
    VESK_MACRO_USAGE_MAP map;
    scanner.scan("a.v", a, map);
    scanner.scan("b.v", b, map);
    EXPECT_EQ(events_of(map, "a.v", "W"), (EVENTS{{VESK_MACRO_DEFINITION, 1, "8", "", VESK_MACRO_UNDEFINED},
                                                  {VESK_MACRO_REFERENCE, 4, "8", "", VESK_MACRO_FROM_SOURCE},
                                                  {VESK_MACRO_UNDEFINITION, 6, "", "", VESK_MACRO_UNDEFINED},
                                                  {VESK_MACRO_REFERENCE, 7, "", "", VESK_MACRO_UNDEFINED}}));
    // The five spaces in the value come from the continuation: one before the backslash, one in
    // place of the backslash and line end, and three that indent the next line. The block comment
    // stays in the value, unlike the line comment after W. The arguments of the reference run to
    // the matching parenthesis, so the nested (b) does not end them early.
    EXPECT_EQ(events_of(map, "a.v", "ADD"),
              (EVENTS{{VESK_MACRO_DEFINITION, 2, "((x) + (y))     /* sum */", "(x, y)", VESK_MACRO_UNDEFINED},
                      {VESK_MACRO_REFERENCE, 4, "((x) + (y))     /* sum */", "(a, (b))", VESK_MACRO_FROM_SOURCE}}));
    EXPECT_EQ(events_of(map, "a.v", "S"), (EVENTS{{VESK_MACRO_REFERENCE, 7, "3", "", VESK_MACRO_FROM_SETTINGS}}));
    // A definition of an earlier file is seen by the later ones.
    EXPECT_EQ(events_of(map, "b.v", "ADD"),
              (EVENTS{{VESK_MACRO_REFERENCE, 2, "((x) + (y))     /* sum */", "(1,2)", VESK_MACRO_FROM_SOURCE}}));
    EXPECT_EQ(map.at("b.v").size(), 2u);  // ADD and S: directives are no macros
}

// Only the branches of `ifdef, `ifndef, `elsif and `else taken count.
TEST(MacroScan, ConditionalBranchesNotTakenAreLeftOut) {
    const std::string text =
        "`ifdef NOPE\n"
        "`define K 1\n"
        "`elsif ALSO_NOPE\n"
        "`define K 2\n"
        "`else\n"
        "`define K 3\n"
        "`endif\n"
        "`ifndef K\n"
        "`define J 4\n"
        "`endif\n"
        "wire x = `K;\n";
    VESK_MACRO_SCANNER scanner;
    VESK_MACRO_USAGE_MAP map;
    scanner.scan("c.v", text, map);
    EXPECT_EQ(events_of(map, "c.v", "K"), (EVENTS{{VESK_MACRO_DEFINITION, 6, "3", "", VESK_MACRO_UNDEFINED},
                                                  {VESK_MACRO_REFERENCE, 11, "3", "", VESK_MACRO_FROM_SOURCE}}));
    // K is the sole entry: J was skipped, and the names tested by the conditionals are not
    // recorded as macros either.
    EXPECT_EQ(map.at("c.v").size(), 1u);
}

TEST(PragmaScan, PragmasPerDesignUnitWithTheirLines) {
    const std::string verilog =
        "// synthesis translate_off\n"
        "module top(input a);\n"
        "  wire w; /* synthesis keep */ // not a pragma\n"
        "  initial $display(\"// synthesis fake\");\n"
        "endmodule\n"
        "module low; // pragma protect begin\n"
        "endmodule\n";
    const std::string vhdl =
        "entity Ent is end;\n"
        "architecture rtl of Ent is -- synthesis keep\n"
        "begin\n"
        "  u: entity work.other;  -- Synthesis Read_Comments_As_HDL on\n"
        "end;\n";
    BASEX_PRAGMA_USAGE_MAP map;
    vesk_scan_pragma_usage("d/top.v", verilog, false, map);
    vesk_scan_pragma_usage("d/ent.vhd", vhdl, true, map);
    auto texts = [&map](const std::string& unit) {
        std::vector<std::string> out;
        for (const auto& p : map[unit]) out.push_back(p.file + ":" + std::to_string(p.line) + " " + p.text);
        return out;
    };
    EXPECT_EQ(texts(""), (std::vector<std::string>{"d/top.v:1 synthesis translate_off"}));
    EXPECT_EQ(texts("top"), (std::vector<std::string>{"d/top.v:3 synthesis keep"}));
    EXPECT_EQ(texts("low"), (std::vector<std::string>{"d/top.v:6 pragma protect begin"}));
    EXPECT_EQ(texts("Ent"), (std::vector<std::string>{"d/ent.vhd:2 synthesis keep",
                                                      "d/ent.vhd:4 Synthesis Read_Comments_As_HDL on"}));
}

TEST(PragmaScan, VhdlUnitKeywordsInAnyCase) {
    const std::string vhdl =
        "ENTITY Up IS -- synthesis keep\n"
        "END;\n"
        "Architecture rtl OF Up Is -- pragma on\n"
        "begin end;\n"
        "entity_x is -- synthesis off\n";
    BASEX_PRAGMA_USAGE_MAP map;
    vesk_scan_pragma_usage("up.vhd", vhdl, true, map);
    // Stops the test on a wrong count, because the indexing below would otherwise read past the
    // end.
    ASSERT_EQ(map["Up"].size(), 3u);
    EXPECT_EQ(map["Up"][0].line, 1);
    EXPECT_EQ(map["Up"][1].text, "pragma on");
    EXPECT_EQ(map["Up"][2].text, "synthesis off");
}

class AnalysisTablesTest : public ::testing::Test {
protected:
    // The report is global to the process. It is cleared on both sides of a test so that a table
    // left by an earlier one cannot be found in place of a new one, and the checks for an absent
    // table hold.
    void SetUp() override { RDB_REPORT::reset(); }
    void TearDown() override { RDB_REPORT::reset(); }
    // One namespace for the whole run: the source-file wrappers are kept
    // by the elaboration base library.
    static HDB_NAMESPACE* ns() {
        // Created on first use and shared by the tests of this fixture, so a path registered by
        // one test is still known in the next. The paths meant to be unknown, such as /p/unknown.v
        // and /p/nowhere.v, must therefore not be passed to source() anywhere.
        static HDB_NAMESPACE* names = HDB_NAMESPACE::create();
        return names;
    }
    static BASEX_SRC_FILE* source(const std::string& path) {
        return BASEX_DDM_WRAPPER::create_and_add_source_file(ns(), path, FIO_FILE_TYPE_VERILOG, "", "work", "", 0);
    }
    // Gives null while no macro table has been published, which the tests use to check that none
    // was made.
    static RDB_TABLE_OBJECT* macro_table() {
        return rdb_get_table_by_name(mirv_get_synthesis_folder(), RDB_SYNTH_VERI_MACRO_USAGE_TABLE);
    }
};

// Builds an event without arguments. The default source suits definitions and undefinitions, which
// have no definition to refer to; references pass theirs explicitly.
VESK_MACRO_EVENT event(int kind, unsigned line, const std::string& value = {}, int source = VESK_MACRO_UNDEFINED) {
    VESK_MACRO_EVENT e;
    e.kind = kind;
    e.line = line;
    e.value = value;
    e.source = source;
    return e;
}

// A repeated value longer than "<same as above>" is shown once; a short one
// each time; an undefinition starts over. A settings file is listed though
// no source file; an unknown or encrypted file is not.
TEST_F(AnalysisTablesTest, MacroTableRows) {
    // "<same as above>" has 15 characters, so this 20-character value is worth replacing when it
    // repeats, while the two characters of "10" under SHORT are written out both times.
    const std::string long_value = "32'hDEAD_BEEF_0000_1";  // 20 characters
    source("/p/known.v");
    source("/p/secret.v")->set_flag(HDB_SOURCE_FILE::FLAG_ENCRYPTED);
    VESK_MACRO_USAGE_MAP map;
    map["/p/known.v"]["LONG"] = {event(VESK_MACRO_DEFINITION, 1, long_value),
                                 event(VESK_MACRO_REFERENCE, 2, long_value, VESK_MACRO_FROM_SOURCE),
                                 event(VESK_MACRO_REFERENCE, 3, long_value, VESK_MACRO_FROM_SOURCE),
                                 event(VESK_MACRO_UNDEFINITION, 4),
                                 event(VESK_MACRO_REFERENCE, 5, "", VESK_MACRO_UNDEFINED)};
    map["/p/known.v"]["SHORT"] = {event(VESK_MACRO_REFERENCE, 6, "10", VESK_MACRO_FROM_SETTINGS),
                                  event(VESK_MACRO_REFERENCE, 7, "10", VESK_MACRO_FROM_SETTINGS)};
    map["/p/torvane.settings"]["S"] = {event(VESK_MACRO_DEFINITION, 9, "10")};
    map["/p/unknown.v"]["U"] = {event(VESK_MACRO_DEFINITION, 1, "1")};
    map["/p/secret.v"]["K"] = {event(VESK_MACRO_DEFINITION, 1, "1")};
    vesk_report_macro_usage(map, ns());
    RDB_TABLE_OBJECT* table = macro_table();
    ASSERT_NE(table, nullptr);
    // The nesting shows as indentation in the first column: none for a file, four spaces for a
    // macro, eight for an event.
    const std::string def = std::string("        ") + RDB_SYNTH_VERI_MACRO_USAGE_DEF;
    const std::string ref = std::string("        ") + RDB_SYNTH_VERI_MACRO_USAGE_REFER;
    const std::string undef = std::string("        ") + RDB_SYNTH_VERI_MACRO_USAGE_UNDEF;
    EXPECT_EQ(rows_of(*table), (ROWS{{"/p/known.v", "", "", "", ""},
                                     {"    LONG", "", "", "", ""},
                                     {def, "1", "", long_value, ""},
                                     {ref, "2", RDB_SYNTH_VERI_MACRO_USAGE_RTL_DEF, "<same as above>", ""},
                                     {ref, "3", RDB_SYNTH_VERI_MACRO_USAGE_RTL_DEF, "<same as above>", ""},
                                     {undef, "4", "", "", ""},
                                     {ref, "5", RDB_SYNTH_VERI_MACRO_USAGE_NO_DEF, "", ""},
                                     {"    SHORT", "", "", "", ""},
                                     {ref, "6", RDB_SYNTH_VERI_MACRO_USAGE_ZEK_DEF, "10", ""},
                                     {ref, "7", RDB_SYNTH_VERI_MACRO_USAGE_ZEK_DEF, "10", ""},
                                     {"/p/torvane.settings", "", "", "", ""},
                                     {"    S", "", "", "", ""},
                                     {def, "9", "", "10", ""}}));
    // The line cells point at the file and line.
    const auto* cell = dynamic_cast<const RDB_TABLE_LOCATION_SCHEMA_ELEMENT*>(table->get_row(4)[1].get());
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->get_location_schema(), nullptr);
    EXPECT_EQ(cell->get_location_schema()->get_source(), "/p/known.v");
    EXPECT_EQ(cell->get_location_schema()->cast_to_text()->get_line(), 3);
    EXPECT_NE(table->get_footer().find("indicates that the value matches"), std::string::npos);

    // Made again, the table in the folder stays as it is.
    map.erase("/p/torvane.settings");
    // Without the settings file a fresh table would have 10 rows, three fewer. Still finding 13
    // shows that the second call neither replaced nor extended the first table.
    vesk_report_macro_usage(map, ns());
    EXPECT_EQ(macro_table()->get_number_of_rows(), 13u);
}

TEST_F(AnalysisTablesTest, NoMacroTableWhenEveryFileIsLeftOut) {
    VESK_MACRO_USAGE_MAP map;
    map["/p/nowhere.v"]["U"] = {event(VESK_MACRO_DEFINITION, 1, "1")};
    vesk_report_macro_usage(map, ns());
    // An empty map must behave like a map whose files are all dropped: no table at all, rather
    // than one without rows.
    vesk_report_macro_usage({}, ns());
    EXPECT_EQ(macro_table(), nullptr);
}

TEST_F(AnalysisTablesTest, PragmaTableShowsBareFileNameAndLine) {
    source("/p/dir/prag.v");
    BASEX_PRAGMA_USAGE_MAP map;
    map["top"] = {{"/p/dir/prag.v", 12, "synthesis keep"}, {"/p/dir/unknown.v", 3, "synthesis keep"}};
    vesk_report_pragma_usage(map, ns());
    RDB_FOLDER_OBJECT* folder = rdb_get_folder_by_name(mirv_get_synthesis_folder(), RDB_SYNTH_SOURCE_ASSIGNMENTS, false);
    ASSERT_NE(folder, nullptr);
    RDB_TABLE_OBJECT* table = rdb_get_table_by_name(folder, "Additional Pragma Usages");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->columns(), (std::vector<std::string>{"Entity", "Name", "Location"}));
    EXPECT_EQ(rows_of(*table), (ROWS{{"top", "synthesis keep", "prag.v:12"}}));
    // The cell displays "prag.v:12", but its location keeps the full path, so shortening the text
    // must not shorten the target.
    const auto* cell = dynamic_cast<const RDB_TABLE_LOCATION_SCHEMA_ELEMENT*>(table->get_row(0)[2].get());
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->get_location_schema()->get_source(), "/p/dir/prag.v");
    EXPECT_EQ(cell->get_location_schema()->cast_to_text()->get_line(), 12);
}

TEST_F(AnalysisTablesTest, IpxactDescriptionOfASourceFile) {
    std::ostringstream out;
    // A null source file is refused with false rather than an exception. Both printers write to
    // the same stream, so the searches below cover the output of both calls.
    EXPECT_FALSE(VRFX2_IPXACT_PRINTER(out).print_ipxact(nullptr));
    EXPECT_TRUE(VRFX2_IPXACT_PRINTER(out).print_ipxact(source("/p/a&b.v")));
    // The first name is the file name without directory and extension, the second is the whole
    // path. The ampersand in the path checks that both are escaped for XML.
    EXPECT_NE(out.str().find("<ipxact:name>a&amp;b</ipxact:name>"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("<ipxact:name>/p/a&amp;b.v</ipxact:name>"), std::string::npos) << out.str();
}

// Tables of the constraints: one per snapshot in the constraints folder,
// none for an empty database; the synthesized one with the history.
TEST_F(AnalysisTablesTest, ConstraintTables) {
    // The constraints database is global and this fixture's SetUp clears the report alone, so the
    // test empties the database itself before it starts and again when it is done.
    CDB_CONSTRAINTS_MGR::reset();
    vesk_create_cdb_constraints_report(2);
    EXPECT_EQ(rdb_get_folder_by_name(mirv_get_synthesis_folder(), RDB_SYNTH_CDB_CONSTRAINTS_FOLDER, false), nullptr);
    CDB_CONSTRAINTS_T& db = CDB_CONSTRAINTS_MGR::get();
    const CDB_CONSTRAINTS_CLK clock("clk");
    // The returned index and the key 3 together identify the constraint; add_target and the
    // deletion record below must use the same pair. The key is also the first column of the
    // tables.
    const size_t at = db.add_constraint(3, "create_clock clk");
    db.add_target(3, at, &clock);
    // Reporting the deletion feeds the history but does not remove the constraint from the
    // database. That is why create_clock is still listed in both snapshot tables and also appears
    // as "Dropped" in the history, with the 7 given here.
    CONSTRAINTS_REPORT_INTERFACE::report_constraint_deleted({&db, 3, at}, &clock, 7);
    // Targets are listed by name: a node by its path, a terminal by its
    // node's path and its port, a clock by its name.
    CDB_SGATE_DFF reg(ns()->create_instance_name_from_path("core|r"));
    const size_t path = db.add_constraint(5, "set_false_path");
    for (const CDB_CONSTRAINT_TARGET& target :
         {CDB_CONSTRAINT_TARGET(&reg), CDB_CONSTRAINT_TARGET(reg.get_iterm(0)), CDB_CONSTRAINT_TARGET(&clock)})
        db.add_target(5, path, target);
    // The targets were added as register, terminal, clock, but are expected sorted. "clk" comes
    // first because 'c' sorts before '|', and the register's path precedes the longer terminal
    // path that begins with it.
    const std::string targets = "clk, |core|r, |core|r|" + reg.get_iterm(0)->get_port_symbol();
    vesk_create_cdb_constraints_report(2);
    vesk_create_cdb_constraints_report(5);
    vesk_create_constraint_history_report();
    RDB_FOLDER_OBJECT* folder = rdb_get_folder_by_name(mirv_get_synthesis_folder(), RDB_SYNTH_CDB_CONSTRAINTS_FOLDER, false);
    ASSERT_NE(folder, nullptr);
    // Snapshot 2 fills the post-elaboration table and snapshot 5 the post-synthesis one. The
    // database does not change between the two calls, so both must hold the same rows.
    for (const char* name : {RDB_SYNTH_CDB_CONSTRAINTS_POST_ELAB_TABLE, RDB_SYNTH_CDB_CONSTRAINTS_POST_SYN_TABLE}) {
        RDB_TABLE_OBJECT* table = rdb_get_table_by_name(folder, name);
        ASSERT_NE(table, nullptr) << name;
        EXPECT_EQ(rows_of(*table), (ROWS{{"3", "create_clock clk", "clk"}, {"5", "set_false_path", targets}}));
    }
    RDB_TABLE_OBJECT* history = rdb_get_table_by_name(folder, RDB_SYNTH_CDB_CONSTRAINTS_HISTORY_TABLE);
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(rows_of(*history), (ROWS{{"Dropped", "create_clock clk", "7"}}));
    CDB_CONSTRAINTS_MGR::reset();
}

// ---------------------------------------------------------------------------
// Power-up conditions
// ---------------------------------------------------------------------------

class PowerUpReportTest : public PostUniquifyTest {
protected:
    // The base fixture runs first because the reporter is created from its stage. The current
    // partition must be set as well, since the report covers that partition.
    void SetUp() override {
        PostUniquifyTest::SetUp();
        RDB_REPORT::reset();
        reporter.reset(VESK_REPORTER::create(stage));
        facade()->set_vesk_current_partition("Top");
    }
    // Undoes SetUp in reverse: the reporter goes before the base fixture takes down the stage it
    // was created from.
    void TearDown() override {
        facade()->set_vesk_current_partition("");
        reporter.reset();
        RDB_REPORT::reset();
        PostUniquifyTest::TearDown();
    }
    CMP_FACADE* facade() { return MIRV_FRAMEWORK::get_mirv_instance()->get_facade(); }
    // Sets a global assignment by its number. Setting the same variable again replaces its value,
    // which the tests that switch a value between two runs depend on.
    void set(int variable, const std::string& value) {
        hdb_set_assignment(facade()->get_global_namespace(), variable, value);
    }
    // An assignment of the variable on the name.
    void assign(HDB_INSTANCE_NAME* name, int variable, const std::string& value) {
        // The assignment goes into the top partition's own namespace, with the name as its target,
        // while set() above writes to the facade's global namespace. A name of a child partition
        // needs its own code, as in the partial-reconfiguration test.
        HDB_CREATE_ASGN_INFO info;
        info.variable = variable;
        info.value = value;
        top.names->get_global_section()->create_assignment(info)->create_option(nullptr, name);
    }
    // A power-up assignment on the register's own name.
    void power_up_assignment(HDB_INSTANCE_NAME* name) { assign(name, 443, "1"); }
    // A register of the top partition at that name.
    void reg(HDB_INSTANCE_NAME* name, bool high, bool dc = false) {
        // Without this flag the report takes the register for one created by synthesis and leaves
        // it out. Tests that add a cell directly must set it themselves.
        name->set_flag(HDB_INSTANCE_NAME_FLAG_FROM_SOURCE);
        auto* dff = top.add<CDB_SGATE_DFF>(name);
        dff->set_power_up_high(high);
        dff->set_power_up_dc(dc);
    }
    // A bus "base" of the given width under the root; its members.
    std::vector<HDB_INSTANCE_NAME*> bus(const std::string& base, int width) {
        // A width of 8 gives the range [7:0]. The returned members start at bit 0, so an index
        // into the vector is the bit number.
        HDB_INSTANCE_NAME* group = top.names->create_group_instance_name(top.names->get_root(), base, HDB_RANGE(width - 1, 0));
        std::vector<HDB_INSTANCE_NAME*> members;
        for (int i = 0; i < width; ++i) members.push_back(group->get_member(i));
        return members;
    }
    RDB_TABLE_OBJECT* report(const VESK_TEST_PARTITION* partition = nullptr) {
        const VESK_REPORTER::OPTIONS options(RUSK_HASH_DEFAULT_BUCKETS);
        // Runs the report by its name, then looks the table up by a title that contains the
        // partition's name. The result is null when there is no such table. The title is the one
        // used in the no-initialization flow; the "PR Partition" and "Reserved Core Partition"
        // titles are not found through this helper.
        reporter->run("PR Initial Conditions Report", options);
        RDB_FOLDER_OBJECT* folder = mirv_get_current_synthesis_sub_folder();
        return rdb_get_table_by_name(folder, "Registers with Explicit Power-Up Settings for Partition \"" +
                                                 (partition ? partition : &top)->partition->get_name() + "\"");
    }
    // Counts the messages with that identifier since the message report was last cleared, so a
    // test that runs the report twice must clear it in between.
    size_t warnings(const char* name) { return msg_get_default_report()->find(name).size(); }
    std::unique_ptr<VESK_REPORTER> reporter;
};

// The register is high and comes from the source, so it would be reported in the flow. Neither the
// flow nor a partial-reconfiguration partition is set up, and so there is no table and no warning.
TEST_F(PowerUpReportTest, NothingOutsideTheNoInitializationFlow) {
    reg(top.name("r"), true);
    EXPECT_EQ(report(), nullptr);
    EXPECT_EQ(warnings("WVESK_FOUND_INITIAL_CONDITIONS_IN_PR_PARTITION"), 0u);
}

// Buses group into one row per base name, "Mixed" where the bits differ;
// don't-care bits and names not from the source are left out; rows follow
// the first appearance of their base names.
TEST_F(PowerUpReportTest, RowsGroupBusesAndMarkMixedValues) {
    set(431, "ON");
    // Both buses are created before any register exists, yet "single" is the first row expected:
    // the order comes from the registers as they are added, not from the creation of the names.
    std::vector<HDB_INSTANCE_NAME*> q = bus("q", 8);
    std::vector<HDB_INSTANCE_NAME*> m = bus("m", 4);
    reg(top.name("single"), false);
    for (HDB_INSTANCE_NAME* bit : q) {
        reg(bit, true);
        power_up_assignment(bit);
    }
    // The bits are added from 3 down to 0 and the row must still read m[3:0]. Bit 2 is low and the
    // others are high, so the setting is "Mixed"; only bit 0 has an assignment, so the fourth
    // column is "Mixed" too. For q all eight bits agree in both columns.
    for (int i = 3; i >= 0; --i) reg(m[i], i != 2);
    power_up_assignment(m[0]);
    reg(top.name("dontcare"), true, true);
    top.add<CDB_SGATE_DFF>(top.name("synthesized"))->set_power_up_high(true);
    RDB_TABLE_OBJECT* table = report();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->columns(), (std::vector<std::string>{"Entity", "Register Name", "Power-Up Setting",
                                                          "Derived from Assignment", "Is in a PR Partition"}));
    EXPECT_EQ(rows_of(*table), (ROWS{{"single", "single", "Low", "No", "No"},
                                     {"q", "q[7:0]", "High", "Yes", "No"},
                                     {"m", "m[3:0]", "Mixed", "Mixed", "No"}}));
    // Each message appears once for the run, however many registers or rows there are.
    EXPECT_EQ(warnings("WVESK_NO_HIPI_INITIALIZATION_FLOW_NOT_RESPECT_POWERUP_STATES"), 1u);
    EXPECT_EQ(warnings("WVESK_FOUND_INITIAL_CONDITIONS_IN_PR_PARTITION"), 1u);
}

// Two levels: outer elements with the same inner bits share a row; one with
// fewer bits has its own, before the fuller one.
TEST_F(PowerUpReportTest, TwoLevelArraysGiveOuterAndInnerSuffixes) {
    set(431, "ON");
    HDB_INSTANCE_NAME* root = top.names->get_root();
    HDB_INSTANCE_NAME* outer = top.names->create_group_instance_name(root, "a", nullptr, 1, 0);
    // Elements 0 and 2 get inner bits 0 and 1, while element 1 gets bit 0 alone. The first two
    // therefore share the row a[0,2][1:0], and element 1 gives a[1][0].
    for (int o = 0; o < 3; ++o) {
        HDB_INSTANCE_NAME* inner =
            top.names->create_group_instance_name(root, "a[" + std::to_string(o) + "]", HDB_RANGE(1, 0));
        // Links the inner bus to the outer group, which makes "a" the common base name with an
        // outer and an inner suffix.
        ASSERT_TRUE(top.names->add_group_member(outer, inner));
        reg(inner->get_member(0), true);
        if (o != 1) reg(inner->get_member(1), true);
    }
    RDB_TABLE_OBJECT* table = report();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(rows_of(*table), (ROWS{{"a", "a[1][0]", "High", "No", "No"}, {"a", "a[0,2][1:0]", "High", "No", "No"}}));
}

// Flip-flops inside device cells are registers too, unless bypassed or
// latches; a register whose power-up value is to be ignored (on itself or
// on a hierarchy above it) is left out.
TEST_F(PowerUpReportTest, DeviceCellFlipFlopsAndIgnoredPowerUp) {
    set(431, "ON");
    // Each entry but the first has one reason to be left out: the mode for "bypassed" and "latch",
    // the don't-care power-up for "cell_dc", and a cell type that is no flip-flop for "logic". All
    // are set high, so the power-up value itself does not decide.
    struct CELL {
        const char* name;
        CDB_WYSIWYG_TYPE type;
        int mode;  // -1: none
        bool dc;
    };
    const CELL cells[] = {
        {"cell_q", CDB_WYSIWYG_FENWYR_FF, -1, false},
        {"bypassed", CDB_WYSIWYG_OMBREL_FF, CDB_WYSIWYG_MODE_FF_BYPASSED, false},
        {"latch", CDB_WYSIWYG_DRAVIK_FF, CDB_WYSIWYG_MODE_FF_IS_LATCH, false},
        {"cell_dc", CDB_WYSIWYG_FENWYR_FF, -1, true},
        {"logic", CDB_WYSIWYG_FENWYR_LOGIC_CELL, -1, false},
    };
    for (const CELL& c : cells) {
        HDB_INSTANCE_NAME* name = top.name(c.name);
        name->set_flag(HDB_INSTANCE_NAME_FLAG_FROM_SOURCE);
        auto* cell = top.add<CDB_SGATE_WYSIWYG>(name, c.type);
        cell->set_power_up_high(true);
        if (c.dc) cell->set_power_up_dc(true);
        if (c.mode >= 0) cell->set_mode(c.mode);
    }
    reg(top.name("ignored"), true);
    assign(top.name("ignored"), ACF_VARIABLE_TYPE_IGNORE_POWER_UP, "ON");
    // An assignment with the value OFF must not exclude the register, so it is the value that
    // counts and not the mere presence of the assignment.
    reg(top.name("not_ignored"), false);
    assign(top.name("not_ignored"), ACF_VARIABLE_TYPE_IGNORE_POWER_UP, "OFF");
    // The register itself has no assignment; it is left out because of the one on "sub" above it.
    reg(top.name("sub|r"), true);
    assign(top.name("sub"), ACF_VARIABLE_TYPE_IGNORE_POWER_UP, "ON");
    RDB_TABLE_OBJECT* table = report();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(rows_of(*table), (ROWS{{"cell_q", "cell_q", "High", "No", "No"},
                                     {"not_ignored", "not_ignored", "Low", "No", "No"}}));
}

// With the skip switch, registers at or below an instance of the maker's IP
// cores are left out; another vendor's IP and a name that only begins like
// the IP's are kept.
TEST_F(PowerUpReportTest, SkipSwitchLeavesOutTheMakersIp) {
    set(431, "ON");
    IPMAN_IP_INFO_MANAGER* manager = IPMAN_IP_INFO_MANAGER::get_ip_info_manager();
    IPMAN_IP_INFO maker;
    maker.m_vendor_name = IPMAN_CORVANT_STR;
    // The path matches whole hierarchy levels: ip|r and ip|deep|r lie below the instance, while
    // ipx|r merely shares its first letters and must stay in the table.
    maker.m_hpaths = {"|ip"};
    IPMAN_IP_INFO other;
    other.m_vendor_name = "Someone Else";
    other.m_hpaths = {"|uart"};
    manager->add_ip_info(maker);
    manager->add_ip_info(other);
    cfg_set_on("vesk_skip_ip_when_reporting_power_up_cares");
    for (const char* path : {"ip|r", "ip|deep|r", "ipx|r", "uart|r"}) reg(top.name(path), true);
    RDB_TABLE_OBJECT* table = report();
    // The switch and the IP list are global, so they are restored before the assertions. A failing
    // ASSERT returns from the test at once and would leave them set for the tests that follow.
    cfg_unset("vesk_skip_ip_when_reporting_power_up_cares");
    manager->clear();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(rows_of(*table),
              (ROWS{{"ipx|r", "ipx|r", "High", "No", "No"}, {"uart|r", "uart|r", "High", "No", "No"}}));
}

// A child partition's registers are named by their paths in the design.
TEST_F(PowerUpReportTest, ChildPartitionRegistersHaveTheirDesignPaths) {
    set(431, "ON");
    VESK_TEST_PARTITION child = add_child(top, "u_c");
    facade()->set_vesk_current_partition(child.partition->get_name());
    // Within the child the register is called sub|r; the expected rows put the instance u_c in
    // front. The reg() helper adds to the top partition, so the register is created by hand here.
    HDB_INSTANCE_NAME* name = child.name("sub|r");
    name->set_flag(HDB_INSTANCE_NAME_FLAG_FROM_SOURCE);
    child.add<CDB_SGATE_DFF>(name)->set_power_up_high(true);
    RDB_TABLE_OBJECT* table = report(&child);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(rows_of(*table), (ROWS{{"u_c|sub|r", "u_c|sub|r", "High", "No", "No"}}));
}

// Outside the no-initialization flow, a design with partial-reconfiguration
// partitions reports those partitions only, under their kind (reserved core
// before PR) and without the fifth column; in the flow every partition is
// reported, the fifth column telling whether it is of that kind.
TEST_F(PowerUpReportTest, PartialReconfigurationPartitionsAndTheirKind) {
    VESK_TEST_PARTITION child = add_child(top, "u_c");
    HDB_INSTANCE_NAME* root = child.partition->get_root_iname();
    HDB_CREATE_ASGN_INFO pr;
    pr.variable = ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION_PARTITION;
    pr.value = "on";
    // The assignment is placed on the child's root name in that name's own namespace, which is
    // what marks the child as a partial-reconfiguration partition.
    root->get_namespace()->get_global_section()->create_assignment(pr)->create_option(nullptr, root);
    // Checks the precondition of all the cases below: the child, and nothing else, is recognised
    // as such a partition.
    ASSERT_EQ(TARN_DESIGN_UTILS::get_pr_partitions(*design), std::vector<TARN_PARTITION*>{child.partition});
    reg(top.name("t"), true);
    HDB_INSTANCE_NAME* name = child.name("r");
    name->set_flag(HDB_INSTANCE_NAME_FLAG_FROM_SOURCE);
    child.add<CDB_SGATE_DFF>(name)->set_power_up_high(true);

    // One entry per run of the report. The last columns hold the cells after the two path cells:
    // setting and origin, plus the kind of partition when the flow is on.
    struct CASE {
        const char* label;
        bool no_initialization;
        bool reserved_core;
        const VESK_TEST_PARTITION* partition;
        const char* title;  // null: no table
        std::vector<std::string> last_columns;
        size_t no_init_warnings;
    };
    const std::vector<std::string> four = {"Entity", "Register Name", "Power-Up Setting", "Derived from Assignment"};
    const CASE cases[] = {
        {"PR partition", false, false, &child, "for PR Partition \"u_c\"", {"High", "No"}, 0},
        {"top, not PR", false, false, &top, nullptr, {}, 0},
        {"reserved core", false, true, &child, "for Reserved Core Partition \"u_c\"", {"High", "No"}, 0},
        {"reserved core in the flow", true, true, &child, "for Partition \"u_c\"", {"High", "No", "Yes"}, 1},
        {"top in the flow", true, false, &top, "for Partition \"Top\"", {"High", "No", "No"}, 1},
    };
    // Each pass clears the tables and messages and sets both switches explicitly, on or off, so no
    // case depends on what the one before it left behind.
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.label);
        RDB_REPORT::reset();
        msg_get_default_report()->clear();
        set(431, c.no_initialization ? "ON" : "OFF");
        child.partition->set_reserved_core_partition(c.reserved_core);
        facade()->set_vesk_current_partition(c.partition->partition->get_name());
        const VESK_REPORTER::OPTIONS options(RUSK_HASH_DEFAULT_BUCKETS);
        reporter->run("PR Initial Conditions Report", options);
        RDB_FOLDER_OBJECT* folder = mirv_get_current_synthesis_sub_folder();
        // Collects by the common start of the title instead of the full name, so a table under a
        // wrong title or a second table is noticed and not just reported as missing.
        const std::vector<RDB_OBJECT*> tables = [&] {
            std::vector<RDB_OBJECT*> out;
            for (const auto& o : folder->objects())
                if (o->get_name().rfind("Registers with Explicit Power-Up Settings", 0) == 0) out.push_back(o.get());
            return out;
        }();
        if (c.title == nullptr) {
            EXPECT_TRUE(tables.empty());
            EXPECT_EQ(warnings("WVESK_FOUND_INITIAL_CONDITIONS_IN_PR_PARTITION"), 0u);
            continue;
        }
        ASSERT_EQ(tables.size(), 1u);
        EXPECT_EQ(tables[0]->get_name(), std::string("Registers with Explicit Power-Up Settings ") + c.title);
        const auto& table = static_cast<const RDB_TABLE_OBJECT&>(*tables[0]);
        std::vector<std::string> header = four;
        // The fifth column exists in the flow alone. Its heading follows the reserved-core mark,
        // giving "Is in a Reserved Core Partition" or "Is in a PR Partition"; for the top
        // partition the cell under it says "No".
        if (c.no_initialization)
            header.push_back(std::string("Is in a ") + (c.reserved_core ? "Reserved Core" : "PR") + " Partition");
        EXPECT_EQ(table.columns(), header);
        // Each partition holds one register, and a lone register has the same text in the Entity
        // and Register Name columns, so one path fills both cells.
        const std::string path = c.partition == &top ? "t" : "u_c|r";
        std::vector<std::string> row = {path, path};
        row.insert(row.end(), c.last_columns.begin(), c.last_columns.end());
        EXPECT_EQ(rows_of(table), ROWS{row});
        EXPECT_EQ(warnings("WVESK_NO_HIPI_INITIALIZATION_FLOW_NOT_RESPECT_POWERUP_STATES"), c.no_init_warnings);
        EXPECT_EQ(warnings("WVESK_FOUND_INITIAL_CONDITIONS_IN_PR_PARTITION"), 1u);
    }
}

// The row limit, and the found-values warning as an error when asked.
TEST_F(PowerUpReportTest, RowLimitAndWarningAsError) {
    set(431, "ON");
    // Five registers against a limit of 2 must give exactly 2 rows, and the found-values message
    // is still posted once, here as an error.
    for (int i = 0; i < 5; ++i) reg(top.name("r" + std::to_string(i)), true);
    set(666, "2");
    set(668, "ON");
    RDB_TABLE_OBJECT* table = report();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->get_number_of_rows(), 2u);
    const auto found = msg_get_default_report()->find("WVESK_FOUND_INITIAL_CONDITIONS_IN_PR_PARTITION");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].type, MSG_POST_TYPE_ERROR);

    RDB_REPORT::reset();
    // The first run's message would otherwise still be counted by the last check below.
    msg_get_default_report()->clear();
    set(666, "0");
    // A limit of 0 still gives a table, but without rows, and then no found-values message is
    // posted.
    table = report();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->get_number_of_rows(), 0u);
    EXPECT_EQ(warnings("WVESK_FOUND_INITIAL_CONDITIONS_IN_PR_PARTITION"), 0u);
}

// ---------------------------------------------------------------------------
// Entry points of the stage
// ---------------------------------------------------------------------------

class ReportEntryPointsTest : public PostUniquifyTest {
protected:
    // The reports, the constraints and the missed optimisations are kept in global stores. All
    // three are emptied before and after each test, because the tests check for absent tables as
    // well as present ones.
    void SetUp() override {
        PostUniquifyTest::SetUp();
        RDB_REPORT::reset();
        CDB_CONSTRAINTS_MGR::reset();
        SUTIL_MISSED_OPT_LOGGER::reset();
    }
    void TearDown() override {
        SUTIL_MISSED_OPT_LOGGER::reset();
        CDB_CONSTRAINTS_MGR::reset();
        RDB_REPORT::reset();
        PostUniquifyTest::TearDown();
    }
    // Runs the function and returns the debug lines it wrote. Capturing must end before the
    // return, since the capture holds a pointer to the local vector. The levels are reset last, so
    // a level that the function sets does not reach later calls.
    static std::vector<std::string> debug_lines_of(const std::function<void()>& f) {
        std::vector<std::string> lines;
        msg_set_initialized(true);
        msg_debug_capture(&lines);
        f();
        msg_debug_capture(nullptr);
        MSG_D::reset_levels();
        return lines;
    }
};

// The elaborated snapshot gets its constraints table only; the synthesized
// one also the constraint history and then the missed optimisations.
TEST_F(ReportEntryPointsTest, ConstraintsReportOfTheSynthesizedSnapshotPublishesHistoryAndMissedOptimisations) {
    CDB_CONSTRAINTS_T& db = CDB_CONSTRAINTS_MGR::get();
    const CDB_CONSTRAINTS_CLK clock("clk");
    const size_t at = db.add_constraint(3, "create_clock clk");
    db.add_target(3, at, &clock);
    CONSTRAINTS_REPORT_INTERFACE::report_constraint_deleted({&db, 3, at}, &clock, 7);
    // The history and the missed optimisations have data before the first snapshot is reported.
    // Their absence after snapshot 2 is then due to the snapshot and not to empty stores.
    SUTIL_MISSED_OPT_LOGGER::log("Register merging", "|q", "kept by PRESERVE_REGISTER");
    RDB_FOLDER_OBJECT* synthesis = mirv_get_synthesis_folder();
    // Allows for a folder that does not exist yet and gives null, just as for a missing table.
    auto constraints = [&](const char* name) {
        RDB_FOLDER_OBJECT* folder = rdb_get_folder_by_name(synthesis, RDB_SYNTH_CDB_CONSTRAINTS_FOLDER, false);
        return folder ? rdb_get_table_by_name(folder, name) : nullptr;
    };

    stage->generate_cdb_constraints_report(2);
    EXPECT_NE(constraints(RDB_SYNTH_CDB_CONSTRAINTS_POST_ELAB_TABLE), nullptr);
    EXPECT_EQ(constraints(RDB_SYNTH_CDB_CONSTRAINTS_HISTORY_TABLE), nullptr);
    EXPECT_EQ(rdb_get_table_by_name(synthesis, SUTIL_MISSED_OPT_TABLE), nullptr);

    stage->generate_cdb_constraints_report(5);
    EXPECT_NE(constraints(RDB_SYNTH_CDB_CONSTRAINTS_POST_SYN_TABLE), nullptr);
    EXPECT_NE(constraints(RDB_SYNTH_CDB_CONSTRAINTS_HISTORY_TABLE), nullptr);
    RDB_TABLE_OBJECT* missed = rdb_get_table_by_name(synthesis, SUTIL_MISSED_OPT_TABLE);
    ASSERT_NE(missed, nullptr);
    EXPECT_EQ(missed->columns(), (std::vector<std::string>{"Optimization", "Object", "Reason"}));
    EXPECT_EQ(rows_of(*missed), (ROWS{{"Register merging", "|q", "kept by PRESERVE_REGISTER"}}));
    // Published after the constraints folder that holds the history.
    const auto& objects = synthesis->objects();
    // A name that is not found gives the size of the list, which is larger than any valid index. A
    // missing constraints folder therefore fails the comparison below, and the
    // missed-optimisations table was already checked to exist.
    const auto position = [&](const std::string& name) {
        for (size_t i = 0; i < objects.size(); ++i)
            if (objects[i]->get_name() == name) return i;
        return objects.size();
    };
    EXPECT_LT(position(RDB_SYNTH_CDB_CONSTRAINTS_FOLDER), position(SUTIL_MISSED_OPT_TABLE));
}

// Three level-2 debug lines of the table sizes; a table the information
// does not hold shows as all ones, an absent ordered port array as 0.
TEST_F(ReportEntryPointsTest, ElaborationInformationStatistics) {
    VESK_ELAB_INFO info;
    info.hierarchy = std::make_unique<CDB_SGATE_HIERARCHY>();
    info.hierarchy->set_netlist(new CDB_SGATE_NETLIST());
    // The two nodes are the "size 2" of the first line. The machine added next gives "hierarchy
    // machines 1", and the single registered assignment gives "m_asgn_list 1".
    for (const char* name : {"a", "b"}) info.hierarchy->get_netlist()->add_node(new CDB_SGATE_DFF(top.name(name)));
    info.hierarchy->add_machine();
    info.register_assignment(std::nullopt, std::nullopt, std::string("r"), ACF_VARIABLE_TYPE_PRESERVE_REGISTER,
                             std::string("ON"), nullptr);
    // This is 2 to the power of 64 minus 1, the largest unsigned 64-bit number, printed for a
    // table that is not there so that it differs from an empty one with size 0.
    const std::string all = "18446744073709551615";

    // Without a debug level set, nothing may be printed.
    EXPECT_TRUE(debug_lines_of([&] { SYNTH::VESK::vesk_print_elab_info_stats("top", info); }).empty());
    const std::vector<std::string> lines = debug_lines_of([&] {
        // The level is set inside the function because debug_lines_of resets the levels after each
        // call.
        MSG_D::set_level("VESK", 2);
        SYNTH::VESK::vesk_print_elab_info_stats("top", info);
    });
    ASSERT_EQ(lines.size(), 3u);
    // Searches for a part of the line, so any prefix the message system adds does not matter. The
    // text stops before the size of the string table, which leaves that number unchecked.
    EXPECT_NE(lines[0].find("Elab info stats for netlist top of size 2 are m_string_table "), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find(", m_msg_table " + all + ", m_group_list " + all + ", m_asgn_list 1"), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("    m_additional_dependency_list " + all + " m_rename_info_list " + all +
                            " m_additional_source_list " + all + " m_default_value_list " + all),
              std::string::npos)
        << lines[1];
    EXPECT_NE(lines[2].find("    m_rename_info_list " + all + " m_port_list " + all + " m_ordered_port_array 0 " +
                            "m_port_entry_list " + all + " m_additional_dependency_list " + all +
                            " hierarchy machines 1 netlist machines " + all),
              std::string::npos)
        << lines[2];
}

}  // namespace
