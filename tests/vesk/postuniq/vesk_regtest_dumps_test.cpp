// Regression-test dumps after uniquify: nothing outside regression-test
// mode; the name table filtered by flags (negation, pins, unknown keyword,
// duplicates that differ in case) and the source components per partition.
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "presyn/vesk_post_uniquify.h"
#include "tst/tst.h"
#include "vesk_postuniq_fixture.h"
#include "vesk_scratch_dir.h"

namespace {

namespace fs = std::filesystem;

class RegtestDumpsTest : public PostUniquifyTest {
protected:
    void SetUp() override {
        PostUniquifyTest::SetUp();
        scratch = std::make_unique<VESK_SCRATCH_DIR>("vesk_regtest_dumps");
        dir = scratch->path;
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
    cloaked->set_flag(0x02000000);
    top.name("plain");
    top.name("PLAIN");
    struct CASE {
        const char* filter;
        std::vector<std::string> entries;
    };
    const CASE cases[] = {
        {"reg", {"REG |q_reg"}},
        {"PIN", {"USR IN |din"}},
        {"!REG", {"A possible duplicate is found while inserting UNK |PLAIN", "CLO |hidden", "UNK |plain", "USR IN |din"}},
        {"NOPE", {}},
        {"!NOPE", {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.filter);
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
    child.names->create_component("child_mod")->set_is_case_sensitive(false);
    tst_set_regtest_mode(true);
    tst_set_value("General Section", "TST_SOURCE_COMPONENTS", "on");
    vesk_dump_source_components_for_regtests(*impl);
    std::ifstream in(dir / "src_comps.rout");
    std::stringstream text;
    text << in.rdbuf();
    const std::string dashes = "-----------------------\n";
    EXPECT_NE(text.str().find("- Source component top_mod: case sensitive: Yes\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("Partition |u_child\n" + dashes + "- Source component child_mod: case sensitive: No\n" +
                              dashes),
              std::string::npos)
        << text.str();
}

}  // namespace
