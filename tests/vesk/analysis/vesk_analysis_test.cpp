// Source analysis through the stage on real files: the driver's checks and
// messages, duplicate skip, units in the flat namespace with the agents'
// hooks, digests, auto-discovery, and the analyze_files command.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <tcl.h>

#include "atcl/atcl.h"
#include "basex/basex.h"
#include "cfg/cfg.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "ipc/ipc.h"
#include "mirv/mirv.h"
#include "msg/msg.h"
#include "rdb/rdb.h"
#include "rusk/rusk.h"
#include "stage/vesk_msg_post.h"
#include "vesk_interactive_synthesis.h"
#include "vesk_rtl_stage_fixture.h"
#include "analysis/vesk_analysis_internal.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_stage_internal.h"

namespace fs = std::filesystem;


namespace {

const fs::path kData = fs::path(TORVANE_TEST_DATA) / "analysis" / "proj";

// Records the analysis hooks: 12, 13 and 16.
class ANALYSIS_AGENT : public VESK_RTL_STAGE::AGENT {
public:
    explicit ANALYSIS_AGENT(VESK_RTL_STAGE* stage) : AGENT(stage) {}
    void after_insert_flat_entity(HDB_ENTITY* e) override { log.push_back("12:" + e->get_library() + "." + e->get_name()); }
    void before_destroy_flat_entity(HDB_ENTITY* e) override { log.push_back("13:" + e->get_library() + "." + e->get_name()); }
    void after_analyze_file(HDB_SOURCE_FILE* f) override { log.push_back("16:" + fs::path(f->get_filename()).filename().string()); }
    std::vector<std::string> log;
};

class AnalysisTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (ipc_find_program("yosys").empty() || ipc_find_program("ghdl").empty())
            GTEST_SKIP() << "yosys and ghdl are needed";
        SYNTH::VESK::vesk_set_exe_interface(&exe);
        msg_set_output([](const std::string&) {});
        msg_get_default_report()->clear();
        for (const char* f : {"top.v", "and_gate.v", "leaf.v", "broken.v", "inv_vhd.vhd"})
            fs::copy_file(kData / f, fs::path(project.dir()) / f);
        fs::create_directories(fs::path(project.dir()) / "sub");
        fs::copy_file(kData / "sub" / "AND_GATE.v", fs::path(project.dir()) / "sub" / "AND_GATE.v");
        project.open();
        gen_set_project_dir_path(project.dir());
        stage = VESK_RTL_STAGE::get_current_rtl_stage(false, false, false);
        ASSERT_NE(stage, nullptr);
        agent = std::make_unique<ANALYSIS_AGENT>(stage);  // attaches itself
    }
    void TearDown() override {
        agent.reset();  // detaches itself
        delete vesk_current_rtl_stage();
        SYNTH::VESK::vesk_set_exe_interface(nullptr);
        BASEX_DDM_WRAPPER::cleanup_wrappers();
        gen_reset_paths();
        msg_get_default_report()->clear();
    }
    HDB_NAMESPACE* flat() { return vesk_get_top_namespace(*stage->get_impl()); }
    HDB_ENTITY* unit(const std::string& name, const std::string& library = "work") {
        std::vector<HDB_ENTITY*> found;
        flat()->find_entity(name, true, library.c_str(), found);
        return found.size() == 1 ? found[0] : nullptr;
    }
    std::vector<MSG_RECORD> posted(const std::string& id) { return msg_get_default_report()->find(id); }
    std::string path(const std::string& rel) { return (fs::path(project.dir()) / rel).string(); }

    VESK_TEST_EXE exe;
    VESK_TEST_PROJECT project;
    VESK_RTL_STAGE* stage = nullptr;
    std::unique_ptr<ANALYSIS_AGENT> agent;
};

}  // namespace

TEST_F(AnalysisTest, FolderWithDuplicateMissingVhdlAndSyntaxError) {
    std::vector<std::string> files = {"and_gate.v", "sub/AND_GATE.v", "missing.v", "inv_vhd.vhd", "broken.v", "top.v"};
    EXPECT_FALSE(stage->analyze_files(files, std::string()));

    auto missing = posted("WVESK_NO_SUCH_FILE");
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_NE(missing[0].text.find("missing.v"), std::string::npos);

    auto dup = posted("IVESK_SKIPPING_DUP_FILE");
    ASSERT_EQ(dup.size(), 1u);
    EXPECT_NE(dup[0].text.find(path("sub/AND_GATE.v")), std::string::npos);
    EXPECT_NE(dup[0].text.find(path("and_gate.v")), std::string::npos);

    auto syntax = posted("EVRFX2_VERILOG_SYNTAX_ERROR");
    ASSERT_EQ(syntax.size(), 1u);
    EXPECT_EQ(syntax[0].location_file, path("broken.v"));
    EXPECT_EQ(syntax[0].location_line, 3);

    // Units of the files that parsed are in the flat namespace.
    ASSERT_NE(unit("and_gate"), nullptr);
    ASSERT_NE(unit("top"), nullptr);
    ASSERT_NE(unit("inv_vhd"), nullptr);
    EXPECT_EQ(unit("broken"), nullptr);
    EXPECT_EQ(unit("inv_vhd")->get_kind(), BASEX_DESIGN_UNIT_VHDL);

    // Every registered file was announced, the missing and skipped ones too.
    std::vector<std::string> announced;
    for (const auto& l : agent->log)
        if (l.rfind("16:", 0) == 0) announced.push_back(l.substr(3));
    EXPECT_EQ(announced, (std::vector<std::string>{"and_gate.v", "AND_GATE.v", "missing.v", "inv_vhd.vhd", "broken.v",
                                                   "top.v"}));

    // Digests are the MD5 of the bytes on disk, as md5sum prints them.
    for (const char* f : {"and_gate.v", "top.v", "inv_vhd.vhd"}) {
        HDB_SOURCE_FILE* sf = flat()->find_source_file(f);
        ASSERT_NE(sf, nullptr) << f;
        IPC_RESULT r = IPC_COMMAND({"md5sum", path(f)}).run();
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(sf->get_md5_digest(), r.out.substr(0, 32)) << f;
    }
}

// The project's analysis writes the table of VHDL conditional-analysis
// variables once the analyzer has had a VHDL source. Nothing defines such
// variables here (VHDL-2008 has no conditional analysis), so the table
// holds the standard-identifiers title alone.
TEST_F(AnalysisTest, VhdlSourcesGiveTheConditionalAnalysisTable) {
    RDB_REPORT::reset();
    auto table = [] {
        return rdb_get_table_by_name(mirv_get_synthesis_folder(), RDB_SYNTH_VHDL_COND_ANALYSIS_VARS_TABLE);
    };
    ASSERT_TRUE(stage->analyze_files({"and_gate.v"}, std::string()));
    EXPECT_TRUE(stage->analyze_source_files());
    EXPECT_EQ(table(), nullptr);
    ASSERT_TRUE(stage->analyze_files({"inv_vhd.vhd"}, std::string()));
    EXPECT_EQ(table(), nullptr);
    EXPECT_TRUE(stage->analyze_source_files());
    ASSERT_NE(table(), nullptr);
    EXPECT_EQ(table()->columns(), (std::vector<std::string>{"Name", "Value"}));
    ASSERT_EQ(table()->get_number_of_rows(), 1u);
    EXPECT_EQ(table()->get_row(0)[0]->get_text(), RDB_SYNTH_VHDL_COND_ANALYSIS_STANDARD_IDENTIFIERS);
    EXPECT_EQ(table()->get_footer(), RDB_SYNTH_VHDL_COND_ANALYSIS_VHDL_VERSION_MISSING);
    RDB_REPORT::reset();
}

TEST_F(AnalysisTest, ReRegistrationReplacesTheUnitWithHooks13Then12) {
    ASSERT_TRUE(stage->analyze_files({"and_gate.v"}, std::string()));
    HDB_ENTITY* first = unit("and_gate");
    ASSERT_NE(first, nullptr);
    // Another file (other name, so no duplicate) defining the same unit.
    std::ofstream(path("and_gate2.v")) << "module and_gate(input a, input b, output y);\n  assign y = ~(a | b);\nendmodule\n";
    agent->log.clear();
    ASSERT_TRUE(stage->analyze_files({"and_gate2.v"}, std::string()));
    EXPECT_EQ(agent->log, (std::vector<std::string>{"13:work.and_gate", "12:work.and_gate", "16:and_gate2.v"}));
    ASSERT_NE(unit("and_gate"), nullptr);
    EXPECT_EQ(unit("and_gate")->get_file()->get_filename(), "and_gate2.v");
    // The same unit in another library is a unit of its own.
    ASSERT_TRUE(stage->analyze_files({"leaf.v"}, std::string("lib2")));
    EXPECT_NE(unit("leaf", "lib2"), nullptr);
}

TEST_F(AnalysisTest, DuplicateKeyIsNameAndLibraryAndSkippedFilesReturnAfterTheAnalyzerIsDropped) {
    ASSERT_TRUE(stage->analyze_files({"and_gate.v"}, std::string()));
    // Same content, other library: analyzed.
    ASSERT_TRUE(stage->analyze_files({"sub/AND_GATE.v"}, std::string("other")));
    ASSERT_NE(unit("and_gate", "other"), nullptr);
    EXPECT_TRUE(posted("IVESK_SKIPPING_DUP_FILE").empty());
    // Same library (the default one): skipped.
    ASSERT_TRUE(stage->analyze_files({"sub/AND_GATE.v"}, std::string()));
    EXPECT_EQ(posted("IVESK_SKIPPING_DUP_FILE").size(), 1u);
    stage->destroy_vrfx_analyzer();
    msg_get_default_report()->clear();
    ASSERT_TRUE(stage->analyze_files({"sub/AND_GATE.v"}, std::string()));
    EXPECT_TRUE(posted("IVESK_SKIPPING_DUP_FILE").empty());
}

TEST_F(AnalysisTest, UnlistedModuleIsAutoDiscoveredFromTheProjectFolder) {
    ASSERT_TRUE(stage->analyze_files({"top.v", "and_gate.v"}, std::string()));
    ASSERT_EQ(unit("leaf"), nullptr);
    BASEX_ENTITY* found = vesk_get_or_discover_entity(*stage->get_impl(), "leaf", "", true, true, "top|u1");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->get_name(), "leaf");
    EXPECT_EQ(found->get_library(), "work");
    ASSERT_NE(unit("leaf"), nullptr);
    // A second discovery of the same file stops at the already-considered check.
    EXPECT_NE(vesk_get_or_discover_entity(*stage->get_impl(), "leaf", "", false, true, "top|u1"), nullptr);
    EXPECT_EQ(vesk_get_or_discover_entity(*stage->get_impl(), "nowhere", "", false, true, "top|u9"), nullptr);
}

TEST_F(AnalysisTest, UserDisabledAutoDiscoveryIsHonouredForEveryParent) {
    ASSERT_TRUE(stage->analyze_files({"top.v"}, std::string()));
    HDB_SECTION* section = flat()->create_section(14, "");
    HDB_CREATE_ASGN_INFO info;
    info.variable = 647;
    info.value = "OFF";
    section->create_assignment(info);
    EXPECT_EQ(vesk_get_or_discover_entity(*stage->get_impl(), "leaf", "", false, true, "top|u1"), nullptr);
    EXPECT_EQ(unit("leaf"), nullptr);
}

TEST_F(AnalysisTest, AmbiguousBindingPostsOneErrorWithADetailPerMatch) {
    ASSERT_TRUE(stage->analyze_files({"leaf.v"}, std::string("liba")));
    std::ofstream(path("leaf_b.v")) << "module leaf(input x, output y); assign y = x; endmodule\n";
    ASSERT_TRUE(stage->analyze_files({"leaf_b.v"}, std::string("libb")));
    cfg_set_off("vesk_enable_native_auto_discovery");
    EXPECT_EQ(vesk_get_or_discover_entity(*stage->get_impl(), "leaf", "", false, true, "top|u1"), nullptr);
    cfg_reset();
    auto errors = posted("EVESK_INSTANCE_HAS_MULTIPLE_MATCHES");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].details.size(), 2u);
}

TEST_F(AnalysisTest, AnalyzeFilesCommandFailsWithTheFileCount) {
    Tcl_FindExecutable(nullptr);
    Tcl_Interp* interp = Tcl_CreateInterp();
    std::string printed;
    atcl_set_output([&](bool, const std::string& text) { printed += text; });
    ASSERT_EQ(Interactive_synthesis_Init(interp), TCL_OK);
    EXPECT_EQ(Tcl_Eval(interp, "analyze_files -files {and_gate.v top.v}"), TCL_OK)
        << Tcl_GetStringResult(interp) << printed;
    int status = Tcl_Eval(interp, "analyze_files -files {broken.v missing.v leaf.v}");
    EXPECT_EQ(status, TCL_ERROR);
    std::string text = printed + Tcl_GetStringResult(interp);
    EXPECT_NE(text.find("ERROR: Analysis Failed for 3 Files"), std::string::npos) << text;
    EXPECT_FALSE(stage->is_flow_successful());
    atcl_set_output(nullptr);
    atcl_set_interpreter(nullptr);
    Tcl_DeleteInterp(interp);
}

TEST(AnalysisMsgPost, AssignmentOriginSplitsAtTheLastColonAndNeverThrows) {
    struct CASE {
        const char* origin;
        const char* file;
        int line;
    } cases[] = {
        {"torvane.settings:12", "torvane.settings", 12},
        {"C:/p/torvane.settings:7", "C:/p/torvane.settings", 7},
        {"torvane.settings", "torvane.settings", 0},
        {"torvane.settings:x12", "torvane.settings", 0},
        {"torvane.settings:99999999999", "torvane.settings", 0},
        {"torvane.settings:", "torvane.settings", 0},
    };
    for (const auto& c : cases) {
        std::string file;
        int line = -1;
        vesk_split_assignment_origin(c.origin, file, line);
        EXPECT_EQ(file, c.file) << c.origin;
        EXPECT_EQ(line, c.line) << c.origin;
    }
}

TEST(AnalysisChecksum, OneFileGivesItsDigestAndAnEarlyChangeStillShows) {
    std::unique_ptr<HDB_NAMESPACE> ns(HDB_NAMESPACE::create());
    EXPECT_EQ(vesk_compute_design_checksum(ns.get()), "");
    auto* a = ns->create_source_file("a.v", HDB_SOURCE_FILE::VERILOG_FILE);
    a->set_md5_digest("0123456789abcdef0123456789abcdef");
    ns->create_source_file("x_atoms.v", HDB_SOURCE_FILE::ATOM_NETLIST_FILE)->set_md5_digest("ffffffffffffffffffffffffffffffff");
    EXPECT_EQ(vesk_compute_design_checksum(ns.get()), "0123456789abcdef0123456789abcdef");
    for (int i = 0; i < 8; ++i)
        ns->create_source_file("f" + std::to_string(i) + ".v", HDB_SOURCE_FILE::VERILOG_FILE)
            ->set_md5_digest("00000000000000000000000000000000");
    std::string before = vesk_compute_design_checksum(ns.get());
    a->set_md5_digest("1123456789abcdef0123456789abcdef");  // the first file's content changed
    EXPECT_NE(vesk_compute_design_checksum(ns.get()), before);
    EXPECT_EQ(before.size(), 32u);
}

TEST_F(AnalysisTest, CorpusUnitsLandInTheFlatNamespaceWithMd5sumDigests) {
    const std::string corpus = TORVANE_CORPUS;
    std::vector<std::string> files = {corpus + "/picorv32/picorv32.v"};
    ASSERT_TRUE(stage->analyze_files(files, std::string()));
    for (const char* name : {"picorv32", "picorv32_regs", "picorv32_pcpi_mul", "picorv32_axi", "picorv32_wb"})
        EXPECT_NE(unit(name), nullptr) << name;
    for (const char* bench : {"adder", "arbiter", "ctrl"}) {
        std::string f = corpus + "/epfl/" + bench + ".v";
        ASSERT_TRUE(stage->analyze_files({f}, std::string("epfl_") + bench));
        EXPECT_NE(unit("top", std::string("epfl_") + bench), nullptr) << bench;
    }
    for (auto it = flat()->begin_source_file(); it != flat()->end_source_file(); ++it) {
        BASEX_HDB_SRC_FILE wrapper(it->get());
        IPC_RESULT r = IPC_COMMAND({"md5sum", wrapper.get_filename()}).run();
        ASSERT_TRUE(r.ok()) << wrapper.get_filename();
        EXPECT_EQ((*it)->get_md5_digest(), r.out.substr(0, 32)) << wrapper.get_filename();
    }
}

TEST_F(AnalysisTest, NamedFilesThatAreMissingFailTheRequestWhileProjectFilesOnlyWarn) {
    EXPECT_FALSE(stage->analyze_files({"missing.v"}, std::string()));
    EXPECT_FALSE(stage->analyze_file("missing.v", std::string()));
    EXPECT_EQ(posted("WVESK_NO_SUCH_FILE").size(), 2u);
    // Through the project's own list the file is a warning only.
    msg_get_default_report()->clear();
    EXPECT_TRUE(stage->analyze_source_files());
    EXPECT_EQ(posted("WVESK_NO_SUCH_FILE").size(), 1u);
}

namespace {

// A source file of the given name, as analysis sees it.
class NAMED_FILE : public BASEX_SRC_FILE {
public:
    explicit NAMED_FILE(std::string name) : m_name(std::move(name)) {}
    bool get_argument_value(int, std::string&) const override { return false; }
    bool get_fullpath(std::string& out) const override { out = m_name; return true; }
    std::string get_filename() const override { return m_name; }
    std::string get_unmodified_filename() const override { return m_name; }
    int get_type() const override { return 0; }
    std::string get_library() const override { return {}; }
    int get_fio_type() const override { return 0; }
    int get_fio_user_type() const override { return 0; }
    bool test_flag(int) const override { return false; }
    void set_flag(int) override {}
    void clear_flag(int) override {}
    bool is_compiler_file() const override { return false; }

private:
    std::string m_name;
};

}  // namespace

// Two projects' design databases have one folder name and no digest: each
// is a file of its own; the same folder named again (another spelling) is
// the duplicate.
TEST_F(AnalysisTest, DatabaseFoldersOfOneNameAreNotDuplicates) {
    fs::create_directories(path("a/tv_db"));
    fs::create_directories(path("b/tv_db"));
    VESK_RTL_STAGE::IMPL& impl = *stage->get_impl();
    NAMED_FILE a(path("a/tv_db")), b(path("b/tv_db")), a_again(path("b/../a/tv_db"));
    EXPECT_FALSE(vesk_is_duplicate_of_analyzed_file(impl, &a));
    EXPECT_FALSE(vesk_is_duplicate_of_analyzed_file(impl, &b));
    EXPECT_TRUE(vesk_is_duplicate_of_analyzed_file(impl, &a_again));
    EXPECT_EQ(posted("IVESK_SKIPPING_DUP_FILE").size(), 1u);
}
