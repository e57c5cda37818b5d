// The synthesis flow on a small real design (analysed, elaborated and
// uniquified through the stage): which phases run for each flow, techmap
// option and failing phase, the state the partition ends in, and whether
// the atom netlist is stored as the "netlist" model with the chip entry
// left empty.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "acf/acf.h"
#include "atom/atom.h"
#include "atom/atom_kinds.h"
#include "basex/basex_elab_info.h"
#include "cfg/cfg.h"
#include "engines/engines.h"
#include "flow/vesk_synthesis_flow.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_model.h"
#include "mirv/mirv.h"
#include "msg/msg.h"
#include "nmgr/nmgr.h"
#include "rdb/rdb.h"
#include "rr/rr.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "stage/vesk_startup.h"
#include "tarn/tarn.h"
#include "vesk_elab_fixture.h"

namespace {

using STATE = VESK_RTL_STAGE::PARTITION_STATE;
using FLOW = VESK_RTL_STAGE::FLOW;

// The numbers asserted further down follow from these ports: sum gives 5 registers, and 2 + 8 + 5
// + 1 = 16 port bits give the I/O atoms. A change to the design has to be carried into those
// counts.
const char* const kDesign = R"(
module top(input clk, input rst, input [3:0] a, input [3:0] b, output reg [4:0] sum, output eq);
  always @(posedge clk) if (rst) sum <= 0; else sum <= a + b;
  assign eq = a == b;
endmodule
)";

// The engine calls the test sees, by phase, and the phase made to fail.
std::vector<std::string> g_calls;
// Empty means no failure: the recorded phase names are never empty, so record() then returns true
// for each of them.
std::string g_fail;

// The call is logged before the verdict is given, so a phase that is made to fail still appears in
// g_calls, as its last entry. That is why the expected lists of the failing cases end with the
// failing phase.
bool record(const char* phase) {
    g_calls.push_back(phase);
    return g_fail != phase;
}

// The engine table is process-wide, so it is reset first and the recording wrappers then go on top
// of the defaults. Each wrapper joins record() and the real engine with &&: a phase named in
// g_fail returns false without running its engine, while the others do their real work and hand a
// real netlist to the next phase.
void install_recording_engines() {
    vesk_flow_reset_engines();
    VESK_FLOW_ENGINES& e = vesk_flow_engines();
    e.rtl_pre_parallel = [](BASEX_ELABORATE_INFO* i, CDB_SGATE_HIERARCHY* h, CDB_SGATE_NETLIST* n, bool* no) {
        return record("high_level_synthesis") && opt_run_pre_parallel_rtl(i, h, n, no);
    };
    e.post_rtl = [](CMP_FACADE* f, SAM_FACADE* s) { return record("post_rtl_processing") && scl_post_rtl_processing(f, s); };
    e.mls_pre_parallel = [](CMP_FACADE* f, CDB_SGATE_HIERARCHY* h, CDB_SGATE_NETLIST* n, bool* no) {
        return record("mls") && mls_run_pre_parallel_mls(f, h, n, no);
    };
    e.tech_map = [](CMP_FACADE* f, SAM_FACADE* s, CDB_SGATE_HIERARCHY* h, CDB_SGATE_NETLIST* n) {
        return record("ftm_tech_mapping") && scl_run_ftm_tech_map(f, s, h, n);
    };
    e.atom_build = [](CMP_FACADE* f, SAM_FACADE* s, CDB_SGATE_HIERARCHY* h, CDB_SGATE_NETLIST* n) {
        return record("ftm_atom_building") && scl_run_ftm_atom_build(f, s, h, n);
    };
    e.post_map = [](CMP_FACADE* f, SAM_FACADE* s) { return record("post_map_processing") && scl_post_map_processing(f, s); };
}

// Each test starts from a top partition that is elaborated and uniquified but not synthesized,
// with the recording engines in place. Tests change g_fail, the options or single engine hooks and
// then call stage->synthesize().
class SynthesisFlowTest : public VESK_ELAB_FIXTURE {
protected:
    // Derived fixtures override this and design() to bring their own project. SetUp() runs after
    // construction, so the virtual calls there reach the overrides.
    virtual const char* settings() const { return "family = Fenwyr\ntop = top\n"; }
    virtual const char* design() const { return kDesign; }

    void SetUp() override {
        TORVANE_REQUIRE_TOOLS("yosys", "berkeley-abc");
        open_project_writing(settings(), "top.v", design());
        // A skip or a fatal assertion inside a helper returns from that helper only. Without this
        // check SetUp() would go on to use a stage that may not have been set up.
        if (IsSkipped() || HasFatalFailure()) return;
        top = stage->get_current_design()->get_top_partition();
        ASSERT_TRUE(stage->elaborate(*top));
        ASSERT_TRUE(stage->uniquify());
        ASSERT_EQ(state(), STATE::UNIQUIFIED);
        // Recording starts only after elaboration and uniquification, and the globals are cleared
        // because they outlive a single test. What g_calls holds afterwards therefore comes from
        // the test body's own synthesize() calls.
        install_recording_engines();
        g_calls.clear();
        g_fail.clear();
    }
    // Engines, debug capture, message levels and configuration are process-wide and would leak
    // into a following test. The capture matters most: tests pass the address of a local vector,
    // which is gone once the body has returned, also when a fatal assertion ended it early. The
    // base fixture is torn down last.
    void TearDown() override {
        vesk_flow_reset_engines();
        msg_debug_capture(nullptr);
        MSG_D::reset_levels();
        cfg_reset();
        VESK_ELAB_FIXTURE::TearDown();
    }

    STATE state() const { return stage->get_impl()->get_partition_state(top); }
    // A null result is how the tests see that no atom netlist was stored. The lookup is made
    // afresh on each call, so it can be compared before and after a run.
    const CDB_ATOM_LOMB_MODEL* stored_atoms() const {
        return lomb_model_cast<CDB_ATOM_LOMB_MODEL>(top->get_state().find("netlist"));
    }
    CDB_ATOM_NETLIST* chip_atoms() const { return engines_chip_db_entry(top->get_hdb())->get_atom_netlist(); }
    // Entries read "name: text" and keep the order of the report, so back() is the latest error.
    // Messages of other types are dropped.
    std::vector<std::string> error_names() const {
        std::vector<std::string> out;
        for (const MSG_RECORD& r : msg_get_default_report()->records())
            if (r.type == MSG_POST_TYPE_ERROR) out.push_back(r.name + ": " + r.text);
        return out;
    }

    // The stored names of the top partition, where its nodes are named.
    HDB_NAMESPACE* names() const {
        return lomb_model_cast<HDB_MODEL>(top->get_state().find(TARN_PARTITION::NAMES_MODEL))->get_namespace();
    }
    // A function that returns a value cannot use the fatal ASSERT macros, so a missing leaf is
    // reported as a non-fatal failure and the null is still returned. Only the direct children of
    // the root are searched, not deeper levels.
    HDB_INSTANCE_NAME* name_of(const char* leaf) const {
        HDB_INSTANCE_NAME* n = names()->get_root()->find_in_children(leaf, HDB_SCOPE_LOCAL);
        EXPECT_NE(n, nullptr) << leaf;
        return n;
    }

    // Set by SetUp() from the current design, and null while SetUp() has not got that far.
    TARN_PARTITION* top = nullptr;
};

// The first table of that name anywhere below the folder.
const RDB_TABLE_OBJECT* find_table(const RDB_FOLDER_OBJECT& folder, const std::string& name) {
    // The search is depth first in stored order: a folder is searched to its end before its next
    // sibling is looked at, so with duplicate names the earlier one wins. Objects that are neither
    // tables nor folders are passed over, and null means no match at any depth.
    for (const auto& o : folder.objects()) {
        if (o->get_kind() == RDB_OBJECT::KIND_TABLE && o->get_name() == name)
            return static_cast<const RDB_TABLE_OBJECT*>(o.get());
        if (o->get_kind() != RDB_OBJECT::KIND_FOLDER) continue;
        if (const RDB_TABLE_OBJECT* t = find_table(static_cast<const RDB_FOLDER_OBJECT&>(*o), name)) return t;
    }
    return nullptr;
}
const RDB_TABLE_OBJECT* find_report_table(const std::string& name) {
    return find_table(*RDB_REPORT::get_report()->get_main_folder(), name);
}

// An option of the variable on the name, as the assignment processing
// leaves one: the assignment with the option generated for its target.
void add_option(HDB_INSTANCE_NAME* target, int variable, const char* value) {
    // The target goes in twice: as path text in the assignment, and as the name object itself on
    // the option. Options have to be in place before synthesize() is called, since the run is what
    // reads them.
    HDB_CREATE_ASGN_INFO info;
    info.variable = variable;
    info.value = value;
    info.target = target->get_short_hpath();
    target->get_namespace()->get_global_section()->create_assignment(info)->create_option(nullptr, target);
}

// The order is the order of execution, and the phase table slices it by position: entries 0 and 1
// belong to high-level synthesis, 2 to 5 to the rest, and a techmap run ends after entry 3. It
// must stay defined above kPhaseCases, which copies from it during static initialisation in order
// of definition.
const std::vector<std::string> kAll = {"high_level_synthesis", "post_rtl_processing", "mls", "ftm_tech_mapping",
                                       "ftm_atom_building", "post_map_processing"};

// One case of the phase table; each runs in its own process (a stage is made
// once per process).
struct PHASE_CASE {
    // Also used as the test name suffix, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* what;
    FLOW flow;
    bool techmap;
    const char* fail;  // the phase made to fail, "" for none
    // The exact calls expected in order, including the one that fails.
    std::vector<std::string> phases;
    STATE end;
};
// GoogleTest prints the parameter through this operator, so a failure shows the case name and not
// a dump of raw bytes.
std::ostream& operator<<(std::ostream& os, const PHASE_CASE& c) { return os << c.what; }

// The iterator pairs are half open: begin() + 2 to begin() + 4 gives "mls" and "ftm_tech_mapping".
// Techmap shortens the runs that reach mapping and changes nothing for an HLS run, which ends
// UNIQUIFIED either way. A failure in any phase listed here ends in NONE, whatever had already
// succeeded.
const std::vector<PHASE_CASE> kPhaseCases = {
    {"full", FLOW::FULL, false, "", kAll, STATE::SYNTHESIZED},
    {"full_techmap", FLOW::FULL, true, "", {kAll.begin(), kAll.begin() + 4}, STATE::MAPPED},
    {"hls", FLOW::HLS, false, "", {kAll.begin(), kAll.begin() + 2}, STATE::UNIQUIFIED},
    {"hls_techmap", FLOW::HLS, true, "", {kAll.begin(), kAll.begin() + 2}, STATE::UNIQUIFIED},
    {"post_hls", FLOW::POST_HLS, false, "", {kAll.begin() + 2, kAll.end()}, STATE::SYNTHESIZED},
    {"post_hls_techmap", FLOW::POST_HLS, true, "", {kAll.begin() + 2, kAll.begin() + 4}, STATE::MAPPED},
    {"post_hls_mls_fails", FLOW::POST_HLS, false, "mls", {kAll[2]}, STATE::NONE},
    {"hls_fails", FLOW::FULL, false, "high_level_synthesis", {kAll[0]}, STATE::NONE},
    {"post_rtl_fails", FLOW::HLS, false, "post_rtl_processing", {kAll.begin(), kAll.begin() + 2}, STATE::NONE},
    {"mls_fails", FLOW::FULL, false, "mls", {kAll.begin(), kAll.begin() + 3}, STATE::NONE},
    {"mapping_fails", FLOW::FULL, true, "ftm_tech_mapping", {kAll.begin(), kAll.begin() + 4}, STATE::NONE},
    {"atom_build_fails", FLOW::FULL, false, "ftm_atom_building", {kAll.begin(), kAll.begin() + 5}, STATE::NONE},
    {"post_map_fails", FLOW::FULL, false, "post_map_processing", kAll, STATE::NONE},
};

class SynthesisPhaseTable : public SynthesisFlowTest, public ::testing::WithParamInterface<PHASE_CASE> {};

TEST_P(SynthesisPhaseTable, PhasesRunAndEndState) {
    const PHASE_CASE& c = GetParam();
    // The phases after high-level synthesis take its expanded netlist.
    if (c.flow == FLOW::POST_HLS) {
        ASSERT_TRUE(stage->synthesize(*top, false, false, FLOW::HLS));
        // Drops the two calls of the preparing run, so that g_calls can be compared with the
        // post-HLS phases alone. g_fail is still empty during that run and is set only afterwards.
        g_calls.clear();
    }
    g_fail = c.fail;
    // The mark starts as true so that a run which leaves it alone can be told from one that clears
    // it.
    top->set_successfully_compiled(true);
    const bool ok = stage->synthesize(*top, false, c.techmap, c.flow);
    EXPECT_EQ(ok, g_fail.empty());
    EXPECT_EQ(g_calls, c.phases);
    EXPECT_EQ(state(), c.end);
    // Post-map processing marks the partition compiled or not; runs that
    // stop earlier leave the mark alone.
    const bool post_map = c.phases.back() == "post_map_processing";
    // For "post_map_fails" the last phase ran and the state is NONE, so false is expected. For
    // "mls_fails" post-map processing was never reached, so the true set above must still be
    // there.
    EXPECT_EQ(top->is_successfully_compiled(), post_map ? c.end == STATE::SYNTHESIZED : true);
    const bool stored = c.end == STATE::SYNTHESIZED;
    // Storing goes with the final state: a MAPPED partition has no "netlist" model yet, and a
    // failed one has none either. The check is fatal because the next lines dereference the model.
    ASSERT_EQ(stored_atoms() != nullptr, stored);
    if (stored) {
        EXPECT_NE(stored_atoms()->get_atom_netlist(), nullptr);
        EXPECT_EQ(chip_atoms(), nullptr);
    }
    const std::vector<std::string> errors = error_names();
    if (g_fail.empty()) {
        // The streamed text is evaluated only when the check fails, which means the vector has an
        // entry for front() to return.
        EXPECT_TRUE(errors.empty()) << errors.front();
        return;
    }
    ASSERT_FALSE(errors.empty());
    // The flow's own message must be the last error, after anything an engine reported. A
    // substring is searched for because each entry starts with the message name.
    EXPECT_NE(errors.back().find("partition \"Top\" failed in phase " + g_fail), std::string::npos) << errors.back();
}

// The lambda turns the case name into the test name, giving for example
// Flows/SynthesisPhaseTable.PhasesRunAndEndState/full_techmap, which can be picked out with a
// filter.
INSTANTIATE_TEST_SUITE_P(Flows, SynthesisPhaseTable, ::testing::ValuesIn(kPhaseCases),
                         [](const ::testing::TestParamInfo<PHASE_CASE>& info) { return std::string(info.param.what); });

TEST_F(SynthesisFlowTest, HlsThenPostHlsSynthesizesAndTheStoredNetlistHasTheDesignsAtoms) {
    ASSERT_TRUE(stage->synthesize(*top, false, false, FLOW::HLS));
    EXPECT_EQ(state(), STATE::UNIQUIFIED);
    ASSERT_TRUE(stage->synthesize(*top, false, false, FLOW::POST_HLS));
    // The list is not cleared between the two runs, so together they must give the full sequence
    // with no phase missing or run twice.
    EXPECT_EQ(g_calls, kAll);
    ASSERT_NE(stored_atoms(), nullptr);
    const CDB_ATOM_NETLIST* atoms = stored_atoms()->get_atom_netlist();
    ASSERT_NE(atoms, nullptr);
    EXPECT_TRUE(scl_is_post_synthesis(atoms));
    size_t registers = 0, ios = 0;
    for (const CDB_ATOM_NODE* a : atoms->raw_nodes()) {
        // The raw node list can have empty slots, which are skipped before the type is read.
        if (a == nullptr) continue;
        // Each comparison adds 0 or 1, so the sums are plain counts of matching atoms.
        registers += a->get_atom_type() == CDB_ATOM_LGCELL_FF;
        ios += a->get_atom_type() == CDB_ATOM_IO_INPUT || a->get_atom_type() == CDB_ATOM_IO_OUTPUT;
    }
    EXPECT_EQ(registers, 5u);        // sum[4:0]
    EXPECT_EQ(ios, 2u + 8u + 5u + 1u);  // clk, rst, a, b, sum, eq
}

TEST_F(SynthesisFlowTest, OnlyUniquifiedOrMappedPartitionsAreSynthesized) {
    // A refused run must return before the first phase and leave the state as it was. That lets
    // one partition serve all four rounds, with only its state set by hand; SYNTHESIZED here has
    // no stored netlist behind it.
    for (STATE s : {STATE::NONE, STATE::SOURCE, STATE::SYNTHESIZED, STATE::DISSOLVED}) {
        SCOPED_TRACE(static_cast<int>(s));
        stage->get_impl()->set_partition_state(top, s);
        EXPECT_FALSE(stage->synthesize(*top, false, false, FLOW::FULL));
        EXPECT_TRUE(g_calls.empty());
        EXPECT_EQ(state(), s);
        EXPECT_EQ(stored_atoms(), nullptr);
    }
    // A mapped partition runs the whole flow again.
    stage->get_impl()->set_partition_state(top, STATE::MAPPED);
    EXPECT_TRUE(stage->synthesize(*top, false, false, FLOW::FULL));
    // Nothing clears g_calls inside this test, so equality with one full sequence also shows that
    // the refused runs added nothing.
    EXPECT_EQ(g_calls, kAll);
    EXPECT_EQ(state(), STATE::SYNTHESIZED);
}

// The chip of the partition's names gets its short-name database from the
// first synthesis; a later one finds it and leaves it as it is.
TEST_F(SynthesisFlowTest, ShortNamesAreSetUpOncePerChip) {
    ASSERT_NE(names()->get_chip(), nullptr);
    // Checked before the run, so that the database found afterwards must come from the synthesis
    // and not from the set-up.
    EXPECT_EQ(names()->get_chip()->get_short_name_db(), nullptr);
    ASSERT_TRUE(stage->synthesize(*top, false, false, FLOW::FULL));
    HDB_SHORT_NAME_DB* short_names = names()->get_chip()->get_short_name_db();
    ASSERT_NE(short_names, nullptr);
    // The namespace and its chip must give the same object, not two separate databases.
    EXPECT_EQ(short_names, names()->get_short_name_db());
    EXPECT_GT(short_names->size(), 0u);
    EXPECT_TRUE(short_names->is_initialized());
    EXPECT_EQ(short_names->get_short_name(name_of("eq")), "eq");
}

TEST_F(SynthesisFlowTest, ShortNamesOfAnEarlierSynthesisAreKept) {
    // Left uninitialised on purpose: if the flow set up an existing database again,
    // is_initialized() would turn true.
    HDB_SHORT_NAME_DB earlier;
    names()->get_chip()->set_short_name_db(&earlier);
    ASSERT_TRUE(stage->synthesize(*top, false, false, FLOW::FULL));
    EXPECT_EQ(names()->get_chip()->get_short_name_db(), &earlier);
    EXPECT_FALSE(earlier.is_initialized());
    EXPECT_FALSE(names()->get_short_name_db()->is_initialized());
    // The chip still points at the local object, so it is detached before that object goes out of
    // scope.
    names()->get_chip()->set_short_name_db(nullptr);
}

// The preserve-for-debug table of a partition: written only when the
// partition has tagged names or preserve-for-debug is active for it; one row
// per tag that is on, with the tagged name's own enable and whether its name
// is a synthesized one; the footer says which of the two made the table.
struct PRESERVE_CASE {
    const char* what;
    std::vector<std::pair<const char*, const char*>> tags;     // leaf, value
    // An enable counts as active for the partition in either value when it sits on the partition's
    // own name, but only when ON if it sits on a name inside, as the cases below show.
    std::vector<std::pair<const char*, const char*>> enables;  // leaf ("" = the partition's own name), value
    bool table;
    // Only the leaf is written here; the test replaces it with the full short path before
    // comparing.
    std::vector<std::string> rows;  // "<leaf>|<status>|<notes>"
    const char* footer;
};
std::ostream& operator<<(std::ostream& os, const PRESERVE_CASE& c) { return os << c.what; }

const char* const kActiveFooter =
    "Notes: Table created because there is an active PRESERVE_FOR_DEBUG_ENABLE in the project, even though there "
    "are no tagged names within the partition.";
const char* const kTaggedFooter = "Notes: [1] - created a synthesized name for the marked node";

// In "tags", a is tagged OFF and gets no row, sum has its own enable and reads "enabled", and eq
// has none and reads "disabled". That case also has an active enable, yet expects the tagged
// footer, so tags take precedence. "only_an_off_tag" shows that a tag that is off still makes the
// table, with no rows.
const std::vector<PRESERVE_CASE> kPreserveCases = {
    {"nothing", {}, {}, false, {}, ""},
    {"enable_off_on_the_partition", {}, {{"", "OFF"}}, true, {}, kActiveFooter},
    {"enable_on_elsewhere", {}, {{"a", "ON"}}, true, {}, kActiveFooter},
    {"enable_off_elsewhere", {}, {{"a", "OFF"}}, false, {}, ""},
    {"tags",
     {{"sum", "ON"}, {"eq", "ON"}, {"a", "OFF"}},
     {{"sum", "ON"}},
     true,
     {"sum|enabled|", "eq|disabled|[1]"},
     kTaggedFooter},
    {"only_an_off_tag", {{"a", "OFF"}}, {}, true, {}, kTaggedFooter},
};

class PreserveForDebugTable : public SynthesisFlowTest, public ::testing::WithParamInterface<PRESERVE_CASE> {};

TEST_P(PreserveForDebugTable, RowsAndFooter) {
    const PRESERVE_CASE& c = GetParam();
    for (const auto& [leaf, value] : c.tags) add_option(name_of(leaf), ACF_VARIABLE_TYPE_PRESERVE_FOR_DEBUG_TAG, value);
    // An empty leaf has the terminating zero as its first character, which selects the partition's
    // own name.
    for (const auto& [leaf, value] : c.enables)
        add_option(*leaf ? name_of(leaf) : top->get_instance_name(), ACF_VARIABLE_TYPE_PRESERVE_FOR_DEBUG_ENABLE, value);
    // Set in every case, but visible only where eq has a row: there it produces the "[1]" note.
    name_of("eq")->set_flag(HDB_INSTANCE_NAME_FLAG_SYNTHESIZED);
    ASSERT_TRUE(stage->synthesize(*top, false, false, FLOW::HLS));
    const RDB_TABLE_OBJECT* table = find_report_table("Preserve for Debug Assignments for Partition \"Top\"");
    ASSERT_EQ(table != nullptr, c.table);
    if (!table) return;
    EXPECT_EQ(table->get_parent()->get_name(), "Preserve for Debug");
    EXPECT_EQ(table->columns(), (std::vector<std::string>{"Name", "Status", "Notes"}));
    // Cells are joined into the same "name|status|notes" form the cases use, so a mismatch prints
    // as readable text.
    std::vector<std::string> rows;
    for (size_t i = 0; i < table->get_number_of_rows(); ++i) {
        const RDB_ROW& row = table->get_row(i);
        rows.push_back(row[0]->get_text() + "|" + row[1]->get_text() + "|" + row[2]->get_text());
    }
    std::vector<std::string> expected;
    for (const std::string& r : c.rows) {
        // For "eq|disabled|[1]" the leaf is "eq" and the rest, from the first bar on, is kept and
        // appended to the short path of that name.
        const std::string leaf = r.substr(0, r.find('|'));
        expected.push_back(name_of(leaf.c_str())->get_short_hpath() + r.substr(leaf.size()));
    }
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(table->get_footer(), c.footer);
    // A second run of the partition adds to the same table.
    stage->get_impl()->set_partition_state(top, STATE::UNIQUIFIED);
    ASSERT_TRUE(stage->synthesize(*top, false, false, FLOW::HLS));
    // The same pointer is expected, so the second run must find the existing table and not make
    // another of that name.
    EXPECT_EQ(find_report_table("Preserve for Debug Assignments for Partition \"Top\""), table);
    // Rows are appended without removing duplicates: two rows become four, and an empty table
    // stays empty.
    EXPECT_EQ(table->get_number_of_rows(), 2 * expected.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, PreserveForDebugTable, ::testing::ValuesIn(kPreserveCases),
                         [](const ::testing::TestParamInfo<PRESERVE_CASE>& info) { return std::string(info.param.what); });

// The memory figures at the phase boundaries: before the first phase of a
// run that starts at high-level synthesis, and after every phase.
TEST_F(SynthesisFlowTest, MemoryMessagesAroundThePhases) {
    std::vector<std::string> lines;
    // The memory lines are debug output, so the level has to be raised and the capture started
    // before the first run.
    MSG_D::set_level("SUTIL", 1);
    msg_debug_capture(&lines);
    ASSERT_TRUE(stage->synthesize(*top, false, false, FLOW::HLS));
    ASSERT_TRUE(stage->synthesize(*top, false, true, FLOW::POST_HLS));
    msg_debug_capture(nullptr);
    std::vector<std::string> labels;
    // rfind with position 0 is a prefix test. The prefix is 13 characters long, so a line "Memory
    // usage after mls (Top): ..." gives "after mls (Top)", the text up to the colon.
    for (const std::string& line : lines)
        if (line.rfind("Memory usage ", 0) == 0) labels.push_back(line.substr(13, line.find(':') - 13));
    // The second run starts at mls and therefore adds no "before" line, and its techmap option
    // ends it after ftm_tech_mapping.
    EXPECT_EQ(labels, (std::vector<std::string>{"before high_level_synthesis (Top)",
                                                "after high_level_synthesis (Top)", "after post_rtl_processing (Top)",
                                                "after mls (Top)", "after ftm_tech_mapping (Top)"}));
}

// The debug dumps of a run: the names before synthesis of the top
// partition, and the netlist constraints before and after.
TEST_F(SynthesisFlowTest, HierarchyAndConstraintDumpsAroundTheRun) {
    const std::filesystem::path dumps = std::filesystem::path(project->dir()) / "dumps";
    cfg_set_on("vesk_dump_hdb");
    cfg_set_on("sutil_dump_constraints");
    cfg_set_value("synth_dump_path", dumps.string());
    const std::filesystem::path before = std::filesystem::current_path();
    // The name dumps are written to the current directory, while the constraint dumps go to
    // synth_dump_path. The directory is process-wide, so the result is kept in a variable and the
    // old directory restored before anything is asserted.
    std::filesystem::current_path(project->dir());
    const bool ok = stage->synthesize(*top, false, false, FLOW::HLS);
    std::filesystem::current_path(before);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(project->dir()) / "Top_pre_syn.hdb"));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(project->dir()) / "flat_names_pre_syn.hdb"));
    for (const auto& [file, first] : {std::pair<const char*, const char*>{"Top_pre_syn.constraints", "before synthesis"},
                                      {"Top_post_syn.constraints", "after synthesis"}}) {
        std::ifstream in(dumps / file);
        std::string line;
        // Reading the first line also fails when the file does not exist, so one check covers both
        // a missing and an empty dump.
        ASSERT_TRUE(std::getline(in, line)) << file;
        EXPECT_EQ(line, first);
    }
}

// The synthesis split message panel (read once per process) and the split
// report folder (read when the library loads).
TEST_F(SynthesisFlowTest, SplitMessagePanelAndSplitFolder) {
    cfg_set_on("enable_synth_split_msg_panels");
    cfg_set_on("enable_synth_split_folders");
    // The switches are cached outside the configuration, so setting them has no effect until they
    // are read again.
    vesk_reread_load_time_switches_for_tests();
    ASSERT_TRUE(stage->synthesize(*top, false, false, FLOW::FULL));
    RDB_FOLDER_OBJECT* synthesis = mirv_get_synthesis_folder();
    const RDB_OBJECT* panel = synthesis->find_object(RDB_LOG_SYN);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->get_kind(), RDB_OBJECT::KIND_TABLE);
    EXPECT_NE(synthesis->find_object(RDB_LS_RPT_NAME), nullptr);
    // The order matters: the configuration goes back to its defaults first, and the second reread
    // then brings the cached switches in line. The reset in TearDown() alone would leave the
    // cached values on.
    cfg_reset();
    vesk_reread_load_time_switches_for_tests();
}

// What the engines of high-level synthesis see, and a node that
// optimisation adds without a name or hierarchy.
struct HLS_SEEN {
    // Filled by the two engine hooks while the run is going on and compared by the test body after
    // it has returned.
    HDB_NAMESPACE* names = nullptr;
    BASEX_STRING_TABLE* strings = nullptr;
    CMP_FACADE* facade = nullptr;
    CDB_SGATE_NODE* added = nullptr;
    CDB_SGATE_NODE* added_below = nullptr;  // made inside a hierarchy flattened into the block
    std::string below_name_after;
    CDB_SGATE_HIERARCHY* hierarchy_after = nullptr;
    bool named_after = false;
    bool synthesized_name_after = false;
} g_hls;

TEST_F(SynthesisFlowTest, EnginesGetTheElaborationInformationAndNewNodesAreNamed) {
    g_hls = {};
    VESK_FLOW_ENGINES& e = vesk_flow_engines();
    e.lpms_operators = [](LPMS_ROOT& root, CMP_FACADE* f, CDB_SGATE_HIERARCHY* h, BASEX_ELABORATE_INFO* i) {
        // The cast down is unchecked: it relies on the flow passing its full elaboration
        // information and not just the base type.
        const auto* info = static_cast<const BASEX_ELAB_INFO_CORE*>(i);
        g_hls.names = info->get_hdb_namespace();
        g_hls.strings = info->get_string_table();
        g_hls.facade = info->get_compiler_facade();
        // The real operator mapping runs first, so it never meets the two extra nodes. Whatever
        // names them has to come later in the phase.
        const bool ok = root.process_sgate_operators(f, h, i);
        g_hls.added = cdb_sgate_create_node(CDB_SGATE_COMB_ENUM, 0);
        h->get_netlist()->add_node(g_hls.added);
        g_hls.added_below = cdb_sgate_create_node(CDB_SGATE_COMB_ENUM, 0);
        // A string name only, with no instance name. It is a path relative to the block, and the
        // test expects the block's own path in front of it.
        g_hls.added_below->set_string_name("u_x|Sub0~g7");
        h->get_netlist()->add_node(g_hls.added_below);
        return ok;
    };
    // Post-RTL processing is the next engine after high-level synthesis, so the nodes are seen
    // here as that phase leaves them. This hook replaces the recording wrapper, so
    // post_rtl_processing is not logged in this test.
    e.post_rtl = [](CMP_FACADE* f, SAM_FACADE* s) {
        g_hls.hierarchy_after = g_hls.added->get_hierarchy();
        g_hls.named_after = g_hls.added->get_instance_name() != nullptr;
        g_hls.synthesized_name_after = g_hls.named_after && g_hls.added->get_instance_name()->is_synthesized();
        const HDB_INSTANCE_NAME* below = g_hls.added_below->get_instance_name();
        // The text stays empty when the node has no name or one not marked as synthesized, so the
        // single comparison at the end catches those cases too.
        if (below && below->is_synthesized()) g_hls.below_name_after = below->get_short_hpath();
        return scl_post_rtl_processing(f, s);
    };
    ASSERT_TRUE(stage->synthesize(*top, false, false, FLOW::HLS));
    EXPECT_EQ(g_hls.names, names());
    EXPECT_EQ(g_hls.strings, stage->get_impl()->get_string_table());
    EXPECT_NE(g_hls.facade, nullptr);
    EXPECT_EQ(g_hls.facade, exe.get_compiler_facade());
    const auto* model = lomb_model_cast<CDB_SGATE_LOMB_MODEL>(top->get_state().find("sgate_netlist"));
    EXPECT_EQ(g_hls.hierarchy_after, model->get_sgate_hierarchy());
    EXPECT_TRUE(g_hls.named_after);
    EXPECT_TRUE(g_hls.synthesized_name_after);
    const std::string block = model->get_sgate_hierarchy()->get_instance_name()->get_short_hpath();
    // The root's path is already a bar, so no second one is added: "|" gives "|u_x|Sub0~g7", while
    // a block "|top" would give "|top|u_x|Sub0~g7".
    EXPECT_EQ(g_hls.below_name_after, (block == "|" ? block : block + "|") + "u_x|Sub0~g7");
    EXPECT_TRUE(error_names().empty()) << error_names().front();
}

// A top-level bidirectional pin driven straight from logic gets its tri-state
// bus at the end of high-level synthesis.
class SynthesisFlowBidirTest : public SynthesisFlowTest {
protected:
    const char* design() const override {
        return "module top(inout p, input d, output q);\n  assign p = d;\n  assign q = p;\nendmodule\n";
    }

public:
    // Public because the engine hook calls it through a base class pointer, which protected access
    // would not allow from the derived test class. It reads the stored netlist as it is at that
    // moment, so it works during and after the run. Null means there is no bidirectional pin, or
    // that the first one found does not have exactly one input.
    CDB_SGATE_NODE* pin_driver() const {
        const auto* model = lomb_model_cast<CDB_SGATE_LOMB_MODEL>(top->get_state().find("sgate_netlist"));
        for (CDB_SGATE_NODE* n : model->get_sgate_netlist()->nodes())
            if (n && n->get_sgate_type() == CDB_SGATE_IO_ENUM && static_cast<CDB_SGATE_IO*>(n)->get_io_type() == CDB_IO_BIDIR)
                return n->num_iterms() == 1 ? n->get_iterm(0)->get_source_node() : nullptr;
        return nullptr;
    }
};

// The type of the bidirectional pin's driver when operator mapping ends:
// -2 not looked at, -1 no driver.
int g_driver_before_bidir_processing = -2;

TEST_F(SynthesisFlowBidirTest, TopBidirectionalPinsAreProcessedAfterNewComponents) {
    // A lambda can use a static local without capturing it, so the hook reaches the fixture and
    // still has no captures. It is assigned separately because a static is initialised only once.
    static SynthesisFlowBidirTest* self = nullptr;
    self = this;
    vesk_flow_engines().lpms_operators = [](LPMS_ROOT& root, CMP_FACADE* f, CDB_SGATE_HIERARCHY* h,
                                            BASEX_ELABORATE_INFO* i) {
        const bool ok = root.process_sgate_operators(f, h, i);
        CDB_SGATE_NODE* driver = self->pin_driver();
        g_driver_before_bidir_processing = driver ? static_cast<int>(driver->get_sgate_type()) : -1;
        return ok;
    };
    ASSERT_TRUE(stage->synthesize(*top, false, false, FLOW::HLS));
    // Still -2 would mean that the hook never ran, and the next check would then pass without
    // having looked at a driver.
    ASSERT_NE(g_driver_before_bidir_processing, -2);
    EXPECT_NE(g_driver_before_bidir_processing, static_cast<int>(CDB_SGATE_TRI_BUS_ENUM));
    ASSERT_NE(pin_driver(), nullptr);
    EXPECT_EQ(pin_driver()->get_sgate_type(), CDB_SGATE_TRI_BUS_ENUM);
}

// A child partition that is new after optimisation (state NONE) is
// elaborated while the stage's HDL analyzer exists and the stage processes
// new components, then uniquified; one whose elaboration fails leaves the
// design and fails the phase.
class SynthesisNewComponentsTest : public SynthesisFlowTest {
protected:
    const char* settings() const override { return "family = Fenwyr\ntop = top\npartition = c_part : |u_c\n"; }
    const char* design() const override {
        return "module top(input clk, input [3:0] a, output [3:0] y);\n"
               "  child u_c(.clk(clk), .a(a), .y(y));\n"
               "endmodule\n"
               "module child(input clk, input [3:0] a, output reg [3:0] y);\n"
               "  always @(posedge clk) y <= a + 4'd1;\n"
               "endmodule\n";
    }
    // Looked up by name on each call and not kept, because a child whose elaboration fails is
    // removed from the design.
    TARN_PARTITION* child() const { return stage->get_current_design()->get_partition("c_part"); }
};

TEST_F(SynthesisNewComponentsTest, NewChildIsElaboratedWithTheAnalyzerAndUniquified) {
    ASSERT_NE(child(), nullptr);
    // SetUp() has already uniquified the child along with the top. Setting it back to NONE below
    // imitates a partition that optimisation has just created.
    ASSERT_EQ(stage->get_impl()->get_partition_state(child()), STATE::UNIQUIFIED);
    stage->get_impl()->set_partition_state(child(), STATE::NONE);
    VESK_RECORDING_AGENT agent(stage, "rec");
    bool analyzer = false, processing = false;
    // The analyzer and the processing mark exist only while new components are handled, so both
    // are sampled inside this callback. After synthesize() has returned they must be gone again,
    // which is checked further down.
    agent.on_after_elaborate_partition = [&](TARN_PARTITION&) {
        analyzer = stage->get_impl()->get_vrfx_analyzer() != nullptr;
        processing = stage->get_impl()->is_processing_new_components();
    };
    std::vector<std::string> lines;
    MSG_D::set_level("VESK", 3);
    msg_debug_capture(&lines);
    ASSERT_TRUE(stage->synthesize(*top, false, false, FLOW::HLS));
    msg_debug_capture(nullptr);
    // Exactly one event is expected, for the child; the top partition must not be elaborated a
    // second time.
    EXPECT_EQ(agent.heard({"after_elaborate_partition"}), std::vector<std::string>{"after_elaborate_partition:c_part"});
    EXPECT_TRUE(analyzer);
    EXPECT_TRUE(processing);
    EXPECT_EQ(stage->get_impl()->get_vrfx_analyzer(), nullptr);
    EXPECT_FALSE(stage->get_impl()->is_processing_new_components());
    EXPECT_EQ(stage->get_impl()->get_partition_state(child()), STATE::UNIQUIFIED);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Clearing instance manager cache"), lines.end());
}

TEST_F(SynthesisNewComponentsTest, FailedNewChildLeavesTheDesignAndFailsThePhase) {
    ASSERT_NE(child(), nullptr);
    stage->get_impl()->set_partition_state(child(), STATE::NONE);
    VESK_RECORDING_AGENT agent(stage, "rec");
    // Makes the agent refuse this partition, which is how its elaboration is made to fail.
    agent.refuse = "c_part";
    EXPECT_FALSE(stage->synthesize(*top, false, false, FLOW::HLS));
    EXPECT_EQ(child(), nullptr);
    EXPECT_EQ(state(), STATE::NONE);
    // The engine itself ran and was logged, so the failure comes from handling the new child
    // afterwards, and post-RTL processing is never reached.
    EXPECT_EQ(g_calls, std::vector<std::string>{"high_level_synthesis"});
}

// Without new partitions no analyzer is made and nothing is elaborated.
TEST_F(SynthesisNewComponentsTest, NoNewChildNoElaboration) {
    VESK_RECORDING_AGENT agent(stage, "rec");
    ASSERT_TRUE(stage->synthesize(*top, false, false, FLOW::HLS));
    // The child is still UNIQUIFIED from SetUp(), so nothing counts as new and neither event may
    // be heard.
    EXPECT_TRUE(agent.heard({"before_elaborate_partition", "after_elaborate_partition"}).empty());
    EXPECT_EQ(stage->get_impl()->get_partition_state(child()), STATE::UNIQUIFIED);
}

TEST(SynthesisFlowNodeFlags, ComponentsAndOtherNodesKeepOnlyTheirCarriedBits) {
    CDB_SGATE_NETLIST netlist;
    auto* component = new CDB_SGATE_COMPONENT(nullptr);
    auto* gate = cdb_sgate_create_node(CDB_SGATE_COMB_ENUM, 0);
    netlist.add_node(component);
    netlist.add_node(gate);
    // With all bits set beforehand, what is left after the reset is exactly the mask of carried
    // bits. A component keeps bits 4, 22 and 25 to 27; the gate keeps 6, 14, 19, 22 and 25 to 27.
    component->assign_flags(0xFFFFFFFF);
    gate->assign_flags(0xFFFFFFFF);
    VESK_SYNTHESIS_FLOW::reset_node_flags(&netlist);
    EXPECT_EQ(component->get_flags(), 0x0E400010u);
    EXPECT_EQ(gate->get_flags(), 0x0E484040u);
    gate->assign_flags(0x10);
    VESK_SYNTHESIS_FLOW::reset_node_flags(&netlist);
    EXPECT_EQ(gate->get_flags(), 0u);  // the skip mark survives on components only
    // A null netlist must be accepted; there is nothing to compare, the call only has to return.
    VESK_SYNTHESIS_FLOW::reset_node_flags(nullptr);
}

}  // namespace

// Where rapid recompile is supported, the set-up hands the partition to the
// low-level synthesis library: its object in the atom-based form, its
// pre-synthesis step otherwise (without support it calls neither: every
// other test here).
void expect_rapid_recompile_calls(VESK_RTL_STAGE* stage, TARN_PARTITION* top, const std::string& call) {
    // Support is a process-wide switch, so it is on only around this one run. The run is checked
    // with EXPECT and not ASSERT so that a failure still gets to the line that turns it off.
    NIBB_RR_STATE_MANAGER::set_rapid_recompile_supported(true);
    SYNTH::LLIS::llis_clear_recorded_calls();
    EXPECT_TRUE(stage->synthesize(*top, false, false, FLOW::FULL));
    NIBB_RR_STATE_MANAGER::set_rapid_recompile_supported(false);
    // Exactly one call is allowed, such as "initialize Top full", so a run that took both routes
    // would fail here.
    EXPECT_EQ(SYNTH::LLIS::llis_recorded_calls(), std::vector<std::string>{call + " " + top->get_name() + " full"});
}

TEST_F(SynthesisFlowTest, RapidRecompileSetUpMakesTheLowLevelSynthesisObject) {
    expect_rapid_recompile_calls(stage, top, "initialize");
    EXPECT_EQ(state(), STATE::SYNTHESIZED);
}

TEST_F(SynthesisFlowTest, RapidRecompileSetUpRunsThePreSynthesisStep) {
    // Must be set before the run; the configuration reset in TearDown() brings back the atom-based
    // form that the test above relies on.
    cfg_set_off("sutil_use_atom_based_llis");
    expect_rapid_recompile_calls(stage, top, "pre_syn");
}
