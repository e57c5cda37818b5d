// Regression-test dumps after uniquify: nothing outside regression-test
// mode; the name table filtered by flags (negation, pins, unknown keyword,
// duplicates that differ in case) and the source components per partition.
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <algorithm>

#include "acf/acf.h"
#include "asgn/vesk_assignment_processor.h"
#include "hdb/hdb_asgn.h"

#include "presyn/vesk_post_uniquify.h"
#include "tst/tst.h"
#include "vesk_postuniq_fixture.h"
#include "vesk_scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a scratch directory where the dumps are looked for, and starts and ends with
// cleared regression-test settings.
class RegtestDumpsTest : public PostUniquifyTest {
protected:
    void SetUp() override {
        PostUniquifyTest::SetUp();
        scratch = std::make_unique<VESK_SCRATCH_DIR>("vesk_regtest_dumps");
        dir = scratch->path;
        // The first test relies on this reset to leave regression-test mode off, as it never sets
        // the mode itself.
        tst_reset();
    }
    void TearDown() override {
        tst_reset();
        scratch.reset();
        PostUniquifyTest::TearDown();
    }
    // The listed entries of the name table (the lines after the legend).
    std::vector<std::string> name_table() {
        std::vector<std::string> lines;
        for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
            if (e.path().extension() != ".sgn_name") continue;
            std::ifstream in(e.path());
            bool after_legend = false;
            for (std::string line; std::getline(in, line);) {
                // A line of 66 equals signs ends the legend. It is tested first, so such a line is
                // never taken for an entry.
                if (line == std::string(66, '=')) after_legend = true;
                else if (after_legend && !line.empty()) lines.push_back(line);
            }
        }
        return lines;
    }
    std::unique_ptr<VESK_SCRATCH_DIR> scratch;
    fs::path dir;
};

TEST_F(RegtestDumpsTest, NothingIsWrittenOutsideRegressionTestMode) {
    // Both dumps are asked for, so the mode is the only thing missing and an empty directory can
    // be put down to it.
    tst_set_value("General Section", "SGN_NAME_FILTER", "ALL");
    tst_set_value("General Section", "TST_SOURCE_COMPONENTS", "ON");
    vesk_dump_name_table_for_regtests(*impl);
    vesk_dump_source_components_for_regtests(*impl);
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(RegtestDumpsTest, TheNameTableListsTheNamesTheFilterSelects) {
    HDB_INSTANCE_NAME* reg = top.name("q_reg");
    reg->set_flag(HDB_INSTANCE_NAME_FLAG_REGISTERED);
    HDB_INSTANCE_NAME* in = top.name("din");
    in->set_flag(HDB_INSTANCE_NAME_FLAG_INPUT_PIN | HDB_INSTANCE_NAME_FLAG_USER_ENTERED);
    HDB_INSTANCE_NAME* cloaked = top.name("hidden");
    // A name with this flag is listed with the tag CLO.
    cloaked->set_flag(0x02000000);
    top.name("plain");
    top.name("PLAIN");
    struct CASE {
        const char* filter;
        std::vector<std::string> entries;
    };
    // "PIN" finds din by its input flag and prints a tag for both of its flags, USR and IN. "!REG"
    // keeps all but q_reg; names without flags show as UNK, and PLAIN, which differs from plain
    // only in case, gives a duplicate notice. An unknown keyword selects nothing, negated or not.
    const CASE cases[] = {
        {"reg", {"REG |q_reg"}},
        {"PIN", {"USR IN |din"}},
        {"!REG", {"A possible duplicate is found while inserting UNK |PLAIN", "CLO |hidden", "UNK |plain", "USR IN |din"}},
        {"NOPE", {}},
        {"!NOPE", {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.filter);
        // The reset drops the previous filter, so the mode and the filter are set afresh for each
        // case. name_table reads every .sgn_name file, so each dump has to replace the one before
        // it.
        tst_reset();
        tst_set_regtest_mode(true);
        tst_set_value("General Section", "SGN_NAME_FILTER", c.filter);
        vesk_dump_name_table_for_regtests(*impl);
        std::vector<std::string> entries = name_table();
        EXPECT_EQ(entries, c.entries);
    }
}

TEST_F(RegtestDumpsTest, SourceComponentsArePerPartition) {
    VESK_TEST_PARTITION child = add_child(top, "u_child");
    flat()->create_component("top_mod");
    // The child's component lives in its own namespace and must be listed under |u_child, while
    // top_mod comes from the flat names.
    child.names->create_component("child_mod")->set_is_case_sensitive(false);
    tst_set_regtest_mode(true);
    tst_set_value("General Section", "TST_SOURCE_COMPONENTS", "on");
    vesk_dump_source_components_for_regtests(*impl);
    std::ifstream in(dir / "src_comps.rout");
    std::stringstream text;
    text << in.rdbuf();
    const std::string dashes = "-----------------------\n";
    EXPECT_NE(text.str().find("- Source component top_mod: case sensitive: Yes\n"), std::string::npos) << text.str();
    // The section is matched as one piece from its heading to the closing dashes, so another
    // component listed under the child would break the match. The top's line is only searched for
    // on its own.
    EXPECT_NE(text.str().find("Partition |u_child\n" + dashes + "- Source component child_mod: case sensitive: No\n" +
                              dashes),
              std::string::npos)
        << text.str();
}

// The assignments come back as further values of the request: the
// assignments on nodes and the flat globals, then every assignment of each
// partition's names and of the flat names, both blocks sorted.
TEST_F(RegtestDumpsTest, AssignmentsAreHandedBackSorted) {
    HDB_NAMESPACE* flat_names = vesk_asgn_get_flat_namespace(*design);
    ASSERT_NE(flat_names, nullptr);
    CDB_SGATE_DFF* reg = top.add<CDB_SGATE_DFF>(top.name("q_reg"));
    HDB_CREATE_ASGN_INFO on_reg;
    on_reg.variable = ACF_VARIABLE_TYPE_MULTI_INT_A;
    on_reg.value = "7";
    on_reg.target = "q_reg";
    HDB_ASSIGNMENT* a = top.names->get_global_section()->create_assignment(on_reg);
    ASSERT_NE(a, nullptr);
    // The option ties the assignment to the register's name, which places it among the names with
    // assignments. The second assignment below has no target and no option and so stays global.
    a->create_option(nullptr, reg->get_instance_name());
    HDB_CREATE_ASGN_INFO global;
    global.variable = ACF_VARIABLE_TYPE_MULTI_INT_B;
    global.value = "3";
    ASSERT_NE(flat_names->get_global_section()->create_assignment(global), nullptr);

    // Runs one dump from a clean state and returns all values of the request. The first is the
    // request string itself, and the dump appends the rest.
    auto run = [&](const char* request, bool skip_flat) {
        tst_reset();
        tst_set_regtest_mode(true);
        tst_set_value("General Section", "TST_ASSIGNMENTS", request);
        if (skip_flat) tst_set_value("General Section", "TST_ASSIGNMENTS_SKIP_FLAT", "ON");
        vesk_dump_assignments_for_regtests(*design);
        std::vector<std::string> values = tst_get_values("General Section", "TST_ASSIGNMENTS");
        tst_set_regtest_mode(false);
        return values;
    };
    std::vector<std::string> values = run("on", false);
    // The minimum of four makes values[1] and begin() + 2 valid below.
    ASSERT_GE(values.size(), 4u);
    EXPECT_EQ(values[1], "Begin names with assignments");
    const auto all = std::find(values.begin(), values.end(), "Begin all assignments");
    ASSERT_NE(all, values.end());
    // Each block is sorted by itself, so the ranges leave out the request and the two headings.
    EXPECT_TRUE(std::is_sorted(values.begin() + 2, all));
    EXPECT_TRUE(std::is_sorted(all + 1, values.end()));
    auto count = [&](auto from, auto to, const std::string& text) {
        return std::count_if(from, to, [&](const std::string& v) { return v.find(text) != std::string::npos; });
    };
    EXPECT_EQ(count(values.begin() + 2, all, "q_reg : "), 1) << ::testing::PrintToString(values);
    EXPECT_EQ(count(values.begin() + 2, all, " = {3}"), 1);
    // In the second block, entries carry their origin: "P:" and the partition's name, or "FLAT".
    EXPECT_GE(count(all + 1, values.end(), "P:" + top.partition->get_name() + " - "), 1);
    EXPECT_GE(count(all + 1, values.end(), "FLAT - "), 1);

    values = run("ON", true);
    // Skipping the flat names empties only their part of the second block.
    EXPECT_EQ(count(values.begin(), values.end(), "FLAT - "), 0);
    const auto all_again = std::find(values.begin(), values.end(), "Begin all assignments");
    EXPECT_EQ(count(values.begin(), all_again, " = {3}"), 1);  // the flat globals stay
    // "on" and "ON" are both accepted, but "yes" does not count as a request, so nothing is
    // appended.
    EXPECT_EQ(run("yes", false).size(), 1u);                        // only the request itself
}

}  // namespace
