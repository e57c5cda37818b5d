// Source analysis in the design-model (DNI) flow on real files: source files
// and units live in the design's model database, not in the flat namespace;
// collection, duplicate skip, entity lookup, auto-discovery and the upkeep
// of dates and checksums work on them.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "basex/basex.h"
#include "dcl/dcl.h"
#include "fio/fio.h"
#include "ddm/ddm.h"
#include "gen/gen.h"
#include "gtn/gtn_asgn.h"
#include "gtn/gtn_entity.h"
#include "gtn/gtn_source_file.h"
#include "hdb/hdb.h"
#include "ipc/ipc.h"
#include "msg/msg.h"
#include "quiet_messages.h"
#include "test_requirements.h"
#include "vesk_rtl_stage_fixture.h"
#include "analysis/vesk_analysis_internal.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_stage_internal.h"

namespace fs = std::filesystem;

namespace {

const fs::path kData = fs::path(TORVANE_TEST_DATA) / "analysis" / "proj";

class DniAnalysisTest : public ::testing::Test {
protected:
    void SetUp() override {
        TORVANE_REQUIRE_TOOLS("yosys", "ghdl");
        SYNTH::VESK::vesk_set_exe_interface(&exe);
        for (const char* f : {"top.v", "and_gate.v", "leaf.v", "inv_vhd.vhd"})
            fs::copy_file(kData / f, fs::path(project.dir()) / f);
        fs::create_directories(fs::path(project.dir()) / "sub");
        fs::copy_file(kData / "sub" / "AND_GATE.v", fs::path(project.dir()) / "sub" / "AND_GATE.v");
        project.open();
        gen_set_project_dir_path(project.dir());
        DCL_ENV::set_dni_mode(true);
        stage = VESK_RTL_STAGE::get_current_rtl_stage(false, false, false);
        ASSERT_NE(stage, nullptr);
        ASSERT_TRUE(BASEX_DDM_WRAPPER::is_ddm_flow());
        stage->set_dms_design(DMS_DESIGN_HANDLE(&db));
        agent = std::make_unique<VESK_RECORDING_AGENT>(stage);
    }
    void TearDown() override {
        agent.reset();
        delete vesk_current_rtl_stage();
        SYNTH::VESK::vesk_set_exe_interface(nullptr);
        BASEX_DDM_WRAPPER::cleanup_wrappers();
        BASEX_DDM_WRAPPER::enable_ddm_flow(false);
        BASEX_DDM_WRAPPER::set_dms_design(DMS_DESIGN_HANDLE());
        DCL_ENV::set_dni_mode(false);
        GTN_SOURCE_FILE_MANAGER::get().reset();
        GTN_ENTITY_MANAGER::get().reset();
        GTN_ASGN_MANAGER::get().reset();
        gen_reset_paths();
    }
    std::vector<std::string> model_files() {
        std::vector<std::string> out;
        for (GTN_SOURCE_FILE* f : GTN_SOURCE_FILE_MANAGER::get().iter_source_files(&db)) out.push_back(f->get_name());
        return out;
    }
    GTN_ENTITY* model_unit(const std::string& name) { return GTN_ENTITY_MANAGER::get().find_entity(&db, name, true); }
    std::string path(const std::string& rel) { return (fs::path(project.dir()) / rel).string(); }
    std::string md5sum(const std::string& file) {
        IPC_RESULT r = IPC_COMMAND({"md5sum", file}).run();
        return r.ok() ? r.out.substr(0, 32) : std::string();
    }
    std::vector<MSG_RECORD> posted(const std::string& id) { return msg_get_default_report()->find(id); }

    QUIET_MESSAGES quiet;
    DDM_DB db{"design"};
    VESK_TEST_EXE exe;
    VESK_TEST_PROJECT project;
    VESK_RTL_STAGE* stage = nullptr;
    std::unique_ptr<VESK_RECORDING_AGENT> agent;
};

}  // namespace

TEST_F(DniAnalysisTest, FilesAndUnitsGoToTheDesignModelAndTheFlatNamespaceStaysEmpty) {
    ASSERT_TRUE(stage->analyze_files({"and_gate.v", "sub/AND_GATE.v", "top.v", "inv_vhd.vhd"}, std::string()));
    EXPECT_EQ(model_files(), (std::vector<std::string>{"and_gate.v", "sub/AND_GATE.v", "top.v", "inv_vhd.vhd"}));
    // The case-twin is still a duplicate of the first file.
    EXPECT_EQ(posted("IVESK_SKIPPING_DUP_FILE").size(), 1u);

    ASSERT_NE(model_unit("and_gate"), nullptr);
    ASSERT_NE(model_unit("top"), nullptr);
    ASSERT_NE(model_unit("inv_vhd"), nullptr);
    EXPECT_EQ(model_unit("and_gate")->get_type(), GTN_ENTITY::VERILOG);
    EXPECT_EQ(model_unit("inv_vhd")->get_type(), GTN_ENTITY::VHDL);
    ASSERT_NE(model_unit("top")->get_source_file(), nullptr);
    EXPECT_EQ(model_unit("top")->get_source_file()->get_name(), "top.v");

    // Nothing in the flat namespace, so no agent hook (12, 13, 16) ran.
    std::vector<HDB_ENTITY*> flat;
    vesk_get_top_namespace(*stage->get_impl())->find_entity("and_gate", false, nullptr, flat);
    EXPECT_TRUE(flat.empty());
    EXPECT_EQ(agent->heard({"after_insert_flat_entity", "before_destroy_flat_entity", "after_analyze_file"}),
              std::vector<std::string>{});

    // Lookups answer from the model: a unit of the model has no hierarchy entity.
    std::vector<BASEX_ENTITY*> candidates;
    BASEX_ENTITY* e = vesk_find_base_entity(*stage->get_impl(), "AND_GATE", "work", false, candidates);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->get_gtn_entity(), model_unit("and_gate"));
    EXPECT_EQ(e->get_hdb_entity(), nullptr);
    EXPECT_EQ(candidates.size(), 1u);
    EXPECT_EQ(stage->get_basex_entity("inv_vhd", "work")->get_type(), GTN_ENTITY::VHDL);
}

TEST_F(DniAnalysisTest, ProjectAnalysisCollectsTheModelsFilesInOrder) {
    GTN_SOURCE_FILE_MANAGER& files = GTN_SOURCE_FILE_MANAGER::get();
    files.find_or_create(&db, FIO_FILE_TYPE_VERILOG, "leaf.v", "", "");
    files.find_or_create(&db, FIO_FILE_TYPE_VERILOG, "gone.v", "", "");
    files.find_or_create(&db, FIO_FILE_TYPE_VERILOG, "and_gate.v", "", "");

    std::vector<BASEX_SRC_FILE*> collected;
    vesk_collect_source_files(nullptr, collected);
    ASSERT_EQ(collected.size(), 3u);
    EXPECT_EQ(collected[0]->get_gtn_file()->get_name(), "leaf.v");
    EXPECT_EQ(collected[2]->get_type(), HDB_SOURCE_FILE::VERILOG_FILE);
    EXPECT_EQ(collected[1]->get_filename(), path("gone.v"));
    for (BASEX_SRC_FILE* f : collected) delete f;

    // The project's own list: a missing file only warns.
    EXPECT_TRUE(stage->analyze_source_files());
    EXPECT_EQ(posted("WVESK_NO_SUCH_FILE").size(), 1u);
    EXPECT_NE(model_unit("leaf"), nullptr);
    EXPECT_NE(model_unit("and_gate"), nullptr);
}

TEST_F(DniAnalysisTest, DatesAndChecksumsOfTheModelsFiles) {
    GTN_SOURCE_FILE_MANAGER& files = GTN_SOURCE_FILE_MANAGER::get();
    GTN_SOURCE_FILE* plain = files.find_or_create(&db, FIO_FILE_TYPE_VERILOG, "top.v", "", "");
    GTN_SOURCE_FILE* encrypted = files.find_or_create(&db, FIO_FILE_TYPE_VERILOG, path("leaf.v"), "lib", "");
    for (GTN_SOURCE_FILE* f : {plain, encrypted}) f->set_flag(GTN_SOURCE_FILE::FLAG_CLEARED_WHEN_ENCRYPTED);
    encrypted->set_flag(GTN_SOURCE_FILE::FLAG_ENCRYPTED);

    vesk_update_source_dates_and_checksums(&db);
    EXPECT_EQ(plain->get_checksum(), md5sum(path("top.v")));
    EXPECT_EQ(encrypted->get_checksum(), md5sum(path("leaf.v")));
    auto date = plain->find_property("GTN:APP:analyze_date");
    ASSERT_TRUE(date.has_value());
    ASSERT_TRUE(std::holds_alternative<uint64_t>(*date));
    EXPECT_GT(std::get<uint64_t>(*date), 1600000000u);
    EXPECT_EQ(encrypted->find_property("GTN:APP:analyze_date"), date);  // one clock reading per call
    EXPECT_TRUE(plain->test_flag(GTN_SOURCE_FILE::FLAG_CLEARED_WHEN_ENCRYPTED));
    EXPECT_FALSE(encrypted->test_flag(GTN_SOURCE_FILE::FLAG_CLEARED_WHEN_ENCRYPTED));

    vesk_update_source_dates_and_checksums(nullptr);  // no database: nothing to do
}

TEST_F(DniAnalysisTest, AutoDiscoveryAnalyzesIntoTheModelAndSkipsAFileItAlreadyHas) {
    ASSERT_TRUE(stage->analyze_files({"top.v"}, std::string()));
    BASEX_ENTITY* found = vesk_get_or_discover_entity(*stage->get_impl(), "leaf", "", false, true, "top|u1");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->get_gtn_entity(), model_unit("leaf"));
    EXPECT_EQ(found->get_library(), "work");
    EXPECT_EQ(model_files(), (std::vector<std::string>{"top.v", "leaf.v"}));

    // A unit whose defining file is in the model but was not analyzed is
    // not discovered again from that file.
    std::ofstream(path("spare.v")) << "module spare(input a, output y); assign y = a; endmodule\n";
    GTN_SOURCE_FILE_MANAGER::get().find_or_create(&db, FIO_FILE_TYPE_VERILOG, path("spare.v"), "", "");
    EXPECT_EQ(vesk_get_or_discover_entity(*stage->get_impl(), "spare", "", false, true, "top|u2"), nullptr);
    EXPECT_EQ(model_unit("spare"), nullptr);
}

TEST_F(DniAnalysisTest, DatabaseFilesOfTheModelsAssignmentsBecomeSourceFiles) {
    using INFO = GTN_ASGN_CACHE::ASGN_INFO;
    std::ofstream(path("a.tvdb")) << "partition database\n";
    GTN_ASGN_CACHE* cache = GTN_ASGN_MANAGER::get().get_asgn_cache(&db);
    cache->add_assignment(1924, "e1", INFO("a.tvdb", {{2, "|"}}));
    cache->add_assignment(1924, "e1", INFO("b.tvdb", {{2, "|u1"}}));
    cache->add_assignment(1924, "e1", INFO("c.tvdb"));  // no target: assigns nothing
    cache->add_assignment(1924, "e2", INFO("b.tvdb", {{2, "|"}}));
    cache->add_assignment(1925, "mod_a", INFO("m.tvdb"));
    cache->add_assignment(1925, "mod_b", INFO("m.tvdb"));

    vesk_add_lomb_file_partition_source_files(*stage->get_impl());
    EXPECT_TRUE(cache->is_collected());
    const auto& map = stage->get_impl()->lomb_file_partitions();
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at("|"), "b.tvdb");  // the later assignment to a target wins
    EXPECT_EQ(map.at("|u1"), "b.tvdb");
    EXPECT_EQ(model_files(), (std::vector<std::string>{"a.tvdb", "b.tvdb"}));
    GTN_SOURCE_FILE* a = GTN_SOURCE_FILE_MANAGER::get().find(&db, "a.tvdb", "", "", false);
    EXPECT_EQ(a->get_checksum(), md5sum(path("a.tvdb")));
    EXPECT_EQ(BASEX_DDM_WRAPPER::get_src_file_wrapper(a)->get_type(), HDB_SOURCE_FILE::LOMB_FILE_TYPE);
    // Nothing went to the flat namespace.
    EXPECT_EQ(vesk_get_top_namespace(*stage->get_impl())->find_source_file("a.tvdb"), nullptr);

    // Pre-compiled modules: the first entry of a file names it.
    const auto& modules = vesk_get_pre_compiled_module_files(*stage->get_impl());
    ASSERT_EQ(modules.size(), 1u);
    EXPECT_EQ(modules.at("m.tvdb"), "mod_a");
    EXPECT_EQ(model_files(), (std::vector<std::string>{"a.tvdb", "b.tvdb", "m.tvdb"}));
}
