// The analysis driver's checks on files other than HDL: TRELL and schematic
// files (obsolescence warnings once per stage, design-interface refusal,
// the unsupported-kind error of their analyzers), IP file-name collisions
// and IP files without generated synthesis files, the tile-IP tag filter,
// and the database files of LOMB_FILE_PARTITION assignments.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "basex/basex.h"
#include "dcl/dcl.h"
#include "fio/fio.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "msg/msg.h"
#include "quiet_messages.h"
#include "vesk_rtl_stage_fixture.h"
#include "tarn/tarn.h"
#include "analysis/vesk_analysis_internal.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_stage_internal.h"

namespace fs = std::filesystem;

namespace {

class AnalysisChecksTest : public ::testing::Test {
protected:
    void SetUp() override {
        SYNTH::VESK::vesk_set_exe_interface(&exe);
        project.open();
        gen_set_project_dir_path(project.dir());
        stage = VESK_RTL_STAGE::get_current_rtl_stage(false, false, false);
        ASSERT_NE(stage, nullptr);
    }
    void TearDown() override {
        delete vesk_current_rtl_stage();
        SYNTH::VESK::vesk_set_exe_interface(nullptr);
        BASEX_DDM_WRAPPER::cleanup_wrappers();
        DCL_ENV::set_dni_mode(false);
        gen_reset_paths();
    }
    HDB_NAMESPACE* flat() { return vesk_get_top_namespace(*stage->get_impl()); }
    std::string path(const std::string& rel) { return (fs::path(project.dir()) / rel).string(); }
    void write(const std::string& rel, const std::string& text = "x\n") {
        fs::create_directories(fs::path(path(rel)).parent_path());
        std::ofstream(path(rel)) << text;
    }
    std::vector<MSG_RECORD> posted(const std::string& id) { return msg_get_default_report()->find(id); }
    bool mentions(const MSG_RECORD& r, const std::string& text) { return r.text.find(text) != std::string::npos; }

    QUIET_MESSAGES quiet;
    VESK_TEST_EXE exe;
    VESK_TEST_PROJECT project;
    VESK_RTL_STAGE* stage = nullptr;
};

}  // namespace

TEST_F(AnalysisChecksTest, TrellAndSchematicFilesWarnOncePerStageAndFailAsUnsupported) {
    for (const char* f : {"a.tdf", "b.tdf", "s.bdf", "g.gdf"}) write(f);
    EXPECT_FALSE(stage->analyze_files({"a.tdf", "b.tdf", "s.bdf", "g.gdf"}, std::string()));

    auto tdf = posted("WVESK_TDF_BECOMING_OBSOLETE");
    ASSERT_EQ(tdf.size(), 1u);
    EXPECT_TRUE(mentions(tdf[0], "a.tdf")) << tdf[0].text;
    auto bdf = posted("WVESK_BDF_BECOMING_OBSOLETE");
    ASSERT_EQ(bdf.size(), 1u);
    EXPECT_TRUE(mentions(bdf[0], "s.bdf")) << bdf[0].text;
    // Each file still reaches its analyzer, which says the kind is not supported.
    EXPECT_EQ(posted("ETDFX_UNSUPPORTED_FILE_KIND").size(), 2u);
    auto schematic = posted("EGDFX_UNSUPPORTED_FILE_KIND");
    ASSERT_EQ(schematic.size(), 2u);
    EXPECT_EQ(schematic[1].location_file, path("g.gdf"));

    // Design-interface mode refuses both kinds before any analyzer runs; a
    // graphic schematic is named a "BDF" too.
    msg_get_default_report()->clear();
    DCL_ENV::set_dni_mode(true);
    write("c.tdf");
    EXPECT_FALSE(stage->analyze_file("g.gdf", std::string()));
    EXPECT_FALSE(stage->analyze_file("c.tdf", std::string()));
    auto refused = posted("EVESK_UNSUPPORTED_LANGUAGE_FOR_DNI_FLOW");
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_TRUE(mentions(refused[0], "BDF")) << refused[0].text;
    EXPECT_TRUE(mentions(refused[1], "TDF")) << refused[1].text;
    EXPECT_TRUE(posted("EGDFX_UNSUPPORTED_FILE_KIND").empty());
    EXPECT_TRUE(posted("WVESK_TDF_BECOMING_OBSOLETE").empty());
}

TEST_F(AnalysisChecksTest, IpFilesCollidingByBaseNameAndIpFilesNeverGenerated) {
    // x/fifo.ip was generated, y/fifo.ip was not. Contents differ, so no
    // file is skipped as a duplicate of another.
    write("x/fifo.ip", "x\n");
    write("y/fifo.ip", "y\n");
    write("pll.ipd", "1\n");
    write("alt/pll.ipd", "2\n");
    {
        std::string generated = path("x/fifo.ip");
        FIO_PATH p(generated);
        p.cd(p.base());
        p.extension(FIO_FILE_TYPE_IP_GENERATED, ~0u);
        write(p.to_string().substr(project.dir().size() + 1));
    }
    // IP description files take part when flagged as sourced descriptions (flag 9).
    for (const char* d : {"pll.ipd", "alt/pll.ipd"})
        flat()->create_source_file(d, HDB_SOURCE_FILE::UNKNOWN_FILE)->set_flag(static_cast<HDB_SOURCE_FILE::FLAG_ENUM>(9));

    EXPECT_FALSE(stage->analyze_files({"y/fifo.ip", "x/fifo.ip", "pll.ipd", "alt/pll.ipd"}, std::string()));
    auto non_generated = posted("EVESK_NON_GENERATED_LOOMER_FILE");
    ASSERT_EQ(non_generated.size(), 1u);
    EXPECT_TRUE(mentions(non_generated[0], "y/fifo.ip")) << non_generated[0].text;

    // One error for the two IP files, in path order; none for the two descriptions alone.
    auto collisions = posted("EVESK_DUPLICATED_IP_FILE_NAME_IN_PROJECT_HIERARCHY");
    ASSERT_EQ(collisions.size(), 1u);
    EXPECT_TRUE(mentions(collisions[0], "fifo"));
    ASSERT_EQ(collisions[0].details.size(), 2u);
    EXPECT_TRUE(mentions(collisions[0].details[0], path("x/fifo.ip"))) << collisions[0].details[0].text;
    EXPECT_TRUE(mentions(collisions[0].details[1], path("y/fifo.ip"))) << collisions[0].details[1].text;

    // An IP file next to the descriptions of the same base name collides with them.
    msg_get_default_report()->clear();
    write("pll.ip");
    stage->destroy_vrfx_analyzer();  // forget the analyzed files, so the descriptions are analyzed again
    stage->analyze_files({"pll.ipd", "pll.ip", "alt/pll.ipd"}, std::string());
    collisions = posted("EVESK_DUPLICATED_IP_FILE_NAME_IN_PROJECT_HIERARCHY");
    ASSERT_EQ(collisions.size(), 1u);
    EXPECT_EQ(collisions[0].details.size(), 3u);
}

TEST_F(AnalysisChecksTest, TileIpTagFilterDropsOnlyTheExactTagInAnyCase) {
    struct CASE {
        const char* file;
        const char* tag;
        bool kept;
    } cases[] = {
        {"upper.v", "TORVANE_TLG", false},
        {"lower.v", "torvane_tlg", false},
        {"longer.v", "torvane_tlg_x", true},
        {"other.v", "mytag", true},
        {"untagged.v", nullptr, true},
    };
    for (const auto& c : cases) {
        HDB_SOURCE_FILE* f = flat()->create_source_file(c.file, HDB_SOURCE_FILE::VERILOG_FILE);
        if (c.tag) f->set_argument_value(BASEX_ARGUMENT_TAG, c.tag);
    }
    // The files are not on disk: every file that is not filtered out warns.
    stage->get_impl()->set_quick_elab_tile_ip(true);
    EXPECT_TRUE(stage->analyze_source_files());
    auto warned = posted("WVESK_NO_SUCH_FILE");
    size_t kept = 0;
    for (const auto& c : cases) {
        bool seen = false;
        for (const auto& w : warned) seen = seen || mentions(w, c.file);
        EXPECT_EQ(seen, c.kept) << c.file;
        kept += c.kept;
    }
    EXPECT_EQ(warned.size(), kept);

    // Without the tile-IP flag nothing is filtered.
    msg_get_default_report()->clear();
    stage->get_impl()->set_quick_elab_tile_ip(false);
    EXPECT_TRUE(stage->analyze_source_files());
    EXPECT_EQ(posted("WVESK_NO_SUCH_FILE").size(), std::size(cases));
}

TEST_F(AnalysisChecksTest, LombFilePartitionAssignmentsRegisterTheirDatabaseFiles) {
    HDB_SOURCE_COMPONENT* component = flat()->create_component("top");
    ASSERT_NE(component, nullptr);
    HDB_SECTION* section = flat()->create_section(37, component->get_name());
    for (const char* file : {"first.tvdb", "root.tvdb"}) {
        HDB_CREATE_ASGN_INFO info;
        info.variable = 1924;
        info.target = "|";
        info.value = file;
        section->create_assignment(info);
    }
    write("root.tvdb", "database\n");

    vesk_add_lomb_file_partition_source_files(*stage->get_impl());
    // The later assignment to the same target wins the stage map; both files are registered.
    EXPECT_EQ(stage->get_impl()->lomb_file_partitions().at("|"), "root.tvdb");
    for (const char* file : {"first.tvdb", "root.tvdb"}) {
        HDB_SOURCE_FILE* f = flat()->find_source_file(file);
        ASSERT_NE(f, nullptr) << file;
        EXPECT_EQ(f->get_type(), HDB_SOURCE_FILE::LOMB_FILE_TYPE);
    }
    EXPECT_EQ(flat()->find_source_file("root.tvdb")->get_md5_digest().size(), 32u);
    const auto& targets = vesk_get_lomb_file_targets(*stage->get_impl());
    EXPECT_EQ(targets.count("first.tvdb"), 1u);
    EXPECT_EQ(targets.find("root.tvdb")->second, "|");

    // An entity whose file is written otherwise (letter case) gets the ignored-assignment warning.
    TARN_PARTITION* top = stage->get_current_design()->get_top_partition();
    HDB_ENTITY entity("top", "work");
    HDB_SOURCE_FILE other("ROOT.tvdb", HDB_SOURCE_FILE::LOMB_FILE_TYPE);
    other.set_unmodified_filename("ROOT.tvdb");
    entity.set_file(&other);
    vesk_check_for_ignored_lomb_file_partition(*stage->get_impl(), *top, &entity);
    EXPECT_EQ(posted("WVESK_IGNORE_LOMB_FILE_PARTITION_ASSIGNMENT").size(), 1u);
    HDB_SOURCE_FILE same("root.tvdb", HDB_SOURCE_FILE::LOMB_FILE_TYPE);
    entity.set_file(&same);
    vesk_check_for_ignored_lomb_file_partition(*stage->get_impl(), *top, &entity);
    EXPECT_EQ(posted("WVESK_IGNORE_LOMB_FILE_PARTITION_ASSIGNMENT").size(), 1u);
}

// A partition assignment the design-rule helper rejects stops the analysis
// before any file is looked at; the same project analyzes once it is gone.
TEST_F(AnalysisChecksTest, RejectedPartitionAssignmentStopsTheAnalysis) {
    flat()->create_source_file("missing.v", HDB_SOURCE_FILE::VERILOG_FILE);
    HDB_SOURCE_COMPONENT* component = flat()->create_component("top");
    HDB_SECTION* section = flat()->create_section(37, component->get_name());
    HDB_CREATE_ASGN_INFO info;
    info.variable = 1924;
    info.target = "|";
    info.value = "top.tvdb";
    info.entity = "other";
    HDB_ASSIGNMENT* bad = section->create_assignment(info);

    EXPECT_FALSE(stage->analyze_source_files());
    EXPECT_EQ(posted("EVESK_INCORRECT_ENTITY_IN_LOMB_FILE_PARTITION_ASSIGNMENT_ERROR").size(), 1u);
    EXPECT_TRUE(posted("WVESK_NO_SUCH_FILE").empty());

    section->destroy_assignment(bad);
    msg_get_default_report()->clear();
    EXPECT_TRUE(stage->analyze_source_files());
    EXPECT_EQ(posted("WVESK_NO_SUCH_FILE").size(), 1u);
}
