// The HDL parser stand-in on real files: units found by yosys and ghdl,
// errors at their file and line, file names that cannot reach the parser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include "acf/acf.h"
#include "basex/basex.h"
#include "cfg/cfg.h"
#include "hdb/hdb.h"
#include "hdl/hdl_elaborate.h"
#include "hdl/hdl_tools.h"
#include "hdl/vrfx2.h"
#include "ipc/ipc.h"
#include "ipc/ipc_tool.h"
#include "msg/msg.h"
#include "quiet_messages.h"
#include "scratch_folder.h"
#include "test_requirements.h"

namespace fs = std::filesystem;

namespace {

const std::string kProj = std::string(TORVANE_TEST_DATA) + "/analysis/proj";

struct ANALYSIS {
    std::list<BASEX_ENTITY*> units;
    BASEX_MACRO_USAGE_MAP macros;
    BASEX_ANALYZE_INFO info;
    ANALYSIS() {
        info.units = &units;
        info.macro_usage = &macros;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (auto* u : units) out.push_back(u->get_name());
        return out;
    }
};

class HdlAnalyzer : public ::testing::Test {
protected:
    void SetUp() override {
        TORVANE_REQUIRE_TOOLS("yosys");
        ns.reset(HDB_NAMESPACE::create());
        BASEX_DDM_WRAPPER::set_top_namespace(ns.get());
    }
    void TearDown() override {
        BASEX_DDM_WRAPPER::cleanup_wrappers();
        BASEX_DDM_WRAPPER::set_top_namespace(nullptr);
    }
    BASEX_SRC_FILE* add(const std::string& path, const std::string& library = "") {
        int fio = hdb_type_to_fio_type(HDB_SOURCE_FILE::path_to_file_type(path));
        return BASEX_DDM_WRAPPER::create_and_add_source_file(ns.get(), path, fio, "", library, "", 0);
    }
    QUIET_MESSAGES quiet;
    std::unique_ptr<HDB_NAMESPACE> ns;
};

}  // namespace

TEST(HdlTools, QuotingRefusesWhatAYosysScriptCannotHold) {
    EXPECT_EQ(hdl_yosys_quote("/p/my file;x.v"), "\"/p/my file;x.v\"");
    EXPECT_EQ(hdl_yosys_quote("/p/a\"b.v"), "");
    EXPECT_EQ(hdl_yosys_quote("/p/a\nread_verilog /etc/passwd"), "");
    EXPECT_EQ(hdl_yosys_quote(""), "");
}

TEST(HdlTools, LexicalScanSkipsCommentsStringsAndMacros) {
    const char* text =
        "// module not_this;\n"
        "/* module nor_this; */\n"
        "`define M module\n"
        "module automatic first #(parameter W = 1) (input a);\n"
        "  initial $display(\"module fake\");\n"
        "endmodule\n"
        "interface \\esc.name ;\nendinterface\n";
    auto units = hdl_scan_verilog_units(text);
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].name, "first");
    EXPECT_EQ(units[0].line, 4);
    EXPECT_EQ(units[1].name, "esc.name");
    EXPECT_EQ(units[1].keyword, "interface");
}

TEST_F(HdlAnalyzer, BatchOfVerilogAndSystemVerilogFindsEveryUnitWithItsLine) {
    new_vrfx::VRFX2_ANALYZER analyzer(false);
    ANALYSIS a;
    std::vector<BASEX_SRC_FILE*> files = {add(kProj + "/top.v"), add(kProj + "/and_gate.v"),
                                          add(kProj + "/pkg_sv.sv")};
    EXPECT_TRUE(analyzer.auto_discover_and_analyze_files(&a.info, ns.get(), files, nullptr));
    EXPECT_EQ(a.names(), (std::vector<std::string>{"top", "and_gate", "bus_if", "sv_top"}));
    EXPECT_EQ(analyzer.get_tool_runs(), 1);
    auto* top = a.units.front();
    EXPECT_EQ(top->get_type(), BASEX_DESIGN_UNIT_VERILOG);
    EXPECT_EQ(top->get_library(), "work");
    EXPECT_EQ(top->get_hdb_entity()->get_line(), 3);
    EXPECT_EQ(top->get_hdb_entity()->get_file(), files[0]->get_hdb_file());
    // Units wait for the stage: held, not yet in the namespace.
    EXPECT_TRUE(basex_is_held_entity(top->get_hdb_entity()));
    EXPECT_EQ(ns->entity_count(), 0u);
    EXPECT_EQ(msg_get_default_report()->get_msg_count(MSG_POST_TYPE_ERROR), 0);
}

TEST_F(HdlAnalyzer, SyntaxErrorIsPostedAtItsFileAndLineAndLaterFilesStillParse) {
    new_vrfx::VRFX2_ANALYZER analyzer(false);
    ANALYSIS a;
    std::vector<BASEX_SRC_FILE*> files = {add(kProj + "/and_gate.v"), add(kProj + "/broken.v"),
                                          add(kProj + "/leaf.v")};
    EXPECT_FALSE(analyzer.auto_discover_and_analyze_files(&a.info, ns.get(), files, nullptr));
    EXPECT_EQ(a.names(), (std::vector<std::string>{"and_gate", "leaf"}));
    auto errors = msg_get_default_report()->find("EVRFX2_VERILOG_SYNTAX_ERROR");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].location_file, fs::path(kProj + "/broken.v").lexically_normal().string());
    EXPECT_EQ(errors[0].location_line, 3);
}

// Each file's units are the modules its reading stored, a module declared
// again in a later file being that file's unit too; a black box is no unit.
TEST_F(HdlAnalyzer, EachFileHoldsTheModulesItsReadingStored) {
    const fs::path dir = test_scratch::dir("vrfx2_", "units_per_file");
    const std::pair<const char*, const char*> texts[] = {
        {"f1.v", "module a(input x, output y); assign y = x; endmodule\n"
                 "module b(input x, output y); assign y = ~x; endmodule\n"},
        {"f2.v", "module b(input x, output y); assign y = x; endmodule\n"
                 "module c(input x, output y); assign y = x; endmodule\n"},
        {"f3.v", "(* blackbox *) module bb(input x, output y); endmodule\n"
                 "module d(input x, output y); bb u(.x(x), .y(y)); endmodule\n"},
    };
    std::vector<BASEX_SRC_FILE*> files;
    for (const auto& [name, text] : texts) {
        std::ofstream(dir / name) << text;
        files.push_back(add((dir / name).string()));
    }
    new_vrfx::VRFX2_ANALYZER analyzer(false);
    ANALYSIS a;
    EXPECT_TRUE(analyzer.auto_discover_and_analyze_files(&a.info, ns.get(), files, nullptr));
    std::vector<std::pair<std::string, std::string>> found;  // unit, file
    for (auto* u : a.units)
        found.emplace_back(u->get_name(), fs::path(u->get_hdb_entity()->get_file()->get_filename()).filename().string());
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"a", "f1.v"}, {"b", "f1.v"}, {"b", "f2.v"}, {"c", "f2.v"}, {"d", "f3.v"}};
    EXPECT_EQ(found, expected);
}

TEST_F(HdlAnalyzer, VhdlEntityIsFoundThroughGhdlInItsLibrary) {
    TORVANE_REQUIRE_TOOLS("ghdl");
    new_vrfx::VRFX2_ANALYZER analyzer(false);
    ANALYSIS a;
    EXPECT_TRUE(analyzer.auto_discover_and_analyze_files(&a.info, ns.get(), {add(kProj + "/inv_vhd.vhd", "mylib")},
                                                         nullptr));
    ASSERT_EQ(a.names(), (std::vector<std::string>{"inv_vhd"}));
    EXPECT_EQ(a.units.front()->get_type(), BASEX_DESIGN_UNIT_VHDL);
    EXPECT_EQ(a.units.front()->get_library(), "mylib");
}

TEST_F(HdlAnalyzer, VhdlErrorAndBadLibraryNameFailWithMessages) {
    TORVANE_REQUIRE_TOOLS("ghdl");
    fs::path dir = fs::temp_directory_path() / ("vrfx2_vhd_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "bad.vhd") << "entity bad is\n  port (a : in bit)\nend;\n";
    new_vrfx::VRFX2_ANALYZER analyzer(false);
    ANALYSIS a;
    EXPECT_FALSE(analyzer.auto_discover_and_analyze_files(&a.info, ns.get(), {add((dir / "bad.vhd").string())},
                                                          nullptr));
    auto errors = msg_get_default_report()->find("EVRFX2_VHDL_SYNTAX_ERROR");
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0].location_file, (dir / "bad.vhd").string());
    EXPECT_EQ(errors[0].location_line, 2);  // the port clause lacks its ';'
    // A library name that is no VHDL identifier never reaches ghdl's command line.
    EXPECT_FALSE(analyzer.auto_discover_and_analyze_files(
        &a.info, ns.get(), {add(kProj + "/inv_vhd.vhd", "--work=x")}, nullptr));
    EXPECT_EQ(msg_get_default_report()->find("EVRFX2_VHDL_LIBRARY_NAME").size(), 1u);
    fs::remove_all(dir);
}

// The elaboration of the project's VHDL top goes on from the conversion its
// analysis started, converting the top to Verilog no more, and writes the
// netlist that a conversion of its own gives (the next elaboration makes
// one: a conversion serves once). The top's state machine is a case
// statement, whose defaults each elaboration reads from ghdl's VHDL netlist
// of the top: one ghdl run more on both sides.
TEST_F(HdlAnalyzer, VhdlTopElaboratesFromTheConversionItsAnalysisStarted) {
    TORVANE_REQUIRE_TOOLS("ghdl");
    const std::string file = std::string(TORVANE_TEST_DATA) + "/vhdl/counter_fsm.vhd";
    HDB_CREATE_ASGN_INFO top;
    top.section_kind = ACF_SECTION_TYPE_GLOBAL;
    top.variable = ACF_VARIABLE_TYPE_ROOT;
    top.value = "Counter_Fsm";
    ns->get_global_section()->create_assignment(top);
    new_vrfx::VRFX2_ANALYZER analyzer(false);
    ANALYSIS a;
    ASSERT_TRUE(analyzer.auto_discover_and_analyze_files(&a.info, ns.get(), {add(file)}, nullptr));

    HDL_ELAB_REQUEST req;
    req.vhdl_sources = {{file, "work"}};
    req.top_is_vhdl = true;
    req.top = "Counter_Fsm";
    fs::path dir = fs::temp_directory_path() / ("vrfx2_conversion_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    cfg_set_off("hdl_shared_yosys");  // yosys runs apart both times: one run each
    IPC_TOOL_RUNNER taken_runner, own_runner;
    HDL_ELAB_RESULT taken, own;
    bool taken_ok = hdl_elaborate_write_json(req, (dir / "taken.json").string(), &taken, &taken_runner);
    bool own_ok = hdl_elaborate_write_json(req, (dir / "own.json").string(), &own, &own_runner);
    cfg_set_on("hdl_shared_yosys");
    ASSERT_TRUE(taken_ok) << taken.messages_text();
    ASSERT_TRUE(own_ok) << own.messages_text();
    EXPECT_EQ(taken_runner.runs(), 2) << "ghdl's VHDL netlist and yosys";
    EXPECT_EQ(own_runner.runs(), 3) << "ghdl twice and yosys";
    // yosys names cells after the converted file, which lies in each
    // elaboration's own folder.
    auto text = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::string t(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
        return std::regex_replace(t, std::regex("torvane_vhdl_[A-Za-z0-9]+"), "torvane_vhdl_");
    };
    const std::string from_taken = text(dir / "taken.json");
    EXPECT_NE(from_taken.find("Counter_Fsm"), std::string::npos);
    EXPECT_TRUE(from_taken == text(dir / "own.json")) << "the netlists differ";
    fs::remove_all(dir);
}

TEST_F(HdlAnalyzer, FileNamesWithScriptCharactersAreSafeOrRefused) {
    fs::path dir = fs::temp_directory_path() / ("vrfx2_names_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path odd = dir / "odd name;ls #x.v";
    std::ofstream(odd) << "module odd_one; endmodule\n";
    fs::path quoted = dir / "q\"uote.v";
    std::ofstream(quoted) << "module never_read; endmodule\n";
    new_vrfx::VRFX2_ANALYZER analyzer(false);
    ANALYSIS a;
    EXPECT_FALSE(analyzer.auto_discover_and_analyze_files(&a.info, ns.get(), {add(odd.string()), add(quoted.string())},
                                                          nullptr));
    EXPECT_EQ(a.names(), (std::vector<std::string>{"odd_one"}));
    EXPECT_EQ(msg_get_default_report()->find("EVRFX2_UNSUPPORTED_FILE_NAME").size(), 1u);
    fs::remove_all(dir);
}

TEST_F(HdlAnalyzer, PicorvAndEpflFilesParse) {
    TORVANE_REQUIRE_TOOLS("yosys");
    new_vrfx::VRFX2_ANALYZER analyzer(false);
    ANALYSIS a;
    std::string corpus = TORVANE_CORPUS;
    std::vector<BASEX_SRC_FILE*> files = {add(corpus + "/picorv32/picorv32.v"), add(corpus + "/epfl/arbiter.v"),
                                          add(corpus + "/epfl/adder.v")};
    EXPECT_TRUE(analyzer.auto_discover_and_analyze_files(&a.info, ns.get(), files, nullptr));
    auto names = a.names();
    for (const char* n : {"picorv32", "picorv32_regs", "picorv32_axi", "picorv32_wb"})
        EXPECT_EQ(std::count(names.begin(), names.end(), n), 1) << n;
    // Every EPFL benchmark names its module "top": one unit per file.
    EXPECT_EQ(std::count(names.begin(), names.end(), "top"), 2);
}

// The analyzer's scratch folder lies under TMPDIR; one whose path a yosys
// script cannot hold is refused with an error that says what to do.
TEST_F(HdlAnalyzer, ScratchFolderFollowsTmpdir) {
    fs::path base = fs::temp_directory_path() / ("vrfx2_tmp_" + std::to_string(::getpid()));
    fs::path odd = base / "odd dir";
    fs::create_directories(odd);
    const char* old = std::getenv("TMPDIR");
    std::string saved = old ? old : "";
    ANALYSIS plain, spaced;
    setenv("TMPDIR", base.c_str(), 1);
    bool plain_ok = new_vrfx::VRFX2_ANALYZER(false).auto_discover_and_analyze_files(
        &plain.info, ns.get(), {add(kProj + "/and_gate.v")}, nullptr);
    // Scratch folders live in the run's folder (in the user's folder of runs), which stays with its lock file
    // while the process runs, and so does the folder of the shared yosys process: anything else is left over.
    long entries_after = 0;
    for (auto it = fs::recursive_directory_iterator(base); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (name.rfind("torvane-yosys-", 0) == 0) it.disable_recursion_pending();
        if (name != "lock" && name.rfind("torvane-", 0) != 0) ++entries_after;
    }
    setenv("TMPDIR", odd.c_str(), 1);
    bool spaced_ok = new_vrfx::VRFX2_ANALYZER(false).auto_discover_and_analyze_files(
        &spaced.info, ns.get(), {add(kProj + "/leaf.v")}, nullptr);
    if (old) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");
    EXPECT_TRUE(plain_ok);
    EXPECT_EQ(plain.names(), (std::vector<std::string>{"and_gate"}));
    EXPECT_EQ(entries_after, 1);  // "odd dir" alone: the analyzer's folder went with it
    EXPECT_FALSE(spaced_ok);
    auto errors = msg_get_default_report()->find("EVRFX2_NO_WORK_DIRECTORY");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].text.find("set TMPDIR"), std::string::npos) << errors[0].text;
    fs::remove_all(base);
}

// `default_nettype none holds from the line after its directive until another
// directive names a net type; commented-out directives and strings do not count.
TEST(HdlTools, DefaultNettypeNoneHoldsUntilTheNextDirective) {
    const std::string text =
        "module a; endmodule\n"              // 1
        "`default_nettype none\n"            // 2
        "module b; endmodule\n"              // 3
        "// `default_nettype wire\n"         // 4
        "/* `default_nettype wire */\n"      // 5
        "initial $display(\"`default_nettype wire\");\n"  // 6
        "`default_nettype wire\n"            // 7
        "module c; endmodule\n"              // 8
        "`default_nettype   none // again\n" // 9
        "module d; endmodule\n";             // 10
    const std::pair<int, bool> cases[] = {{1, false}, {2, false}, {3, true}, {7, true}, {8, false}, {10, true}};
    for (auto [line, none] : cases) EXPECT_EQ(hdl_default_nettype_none_at(text, line), none) << "line " << line;
}

// Undeclared names are found in every file and module analysis got through:
// in files read before one that does not parse, and in modules after one
// whose elaboration stops yosys for another reason (that error is left to
// the elaboration), each once.
TEST_F(HdlAnalyzer, UndeclaredNamesAreFoundPastOtherErrors) {
    const fs::path dir = test_scratch::dir("vrfx2_", "undeclared_past_errors");
    auto write = [&dir](const std::string& name, const std::string& text) {
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    };
    struct CASE {
        std::vector<std::pair<std::string, std::string>> files;  // name, text
        std::vector<std::pair<std::string, int>> undeclared;     // file, line
        int other_errors;
    } cases[] = {
        {{{"u1.v", "module u1(input a, output y);\n  assign y = a & gone1;\nendmodule\n"},
          {"u2.v", "module u2(input a, output y);\n  assign y = a +;\nendmodule\n"},
          {"u3.v", "module u3(input a, output y);\n  assign y = a | gone3;\nendmodule\n"}},
         {{"u1.v", 2}, {"u3.v", 2}},
         1},
        {{{"v1.v", "module v1(input a, output y);\n  assign y = no_such_function(a);\nendmodule\n"
                   "module v2(input a, output y);\n  assign y = a ^ gone2;\nendmodule\n"
                   "module v3(input a, output y);\n  assign y = ~a;\nendmodule\n"}},
         {{"v1.v", 5}},
         0},
        // Two modules stop yosys: what the modules before them said is
        // posted once, and every module after them is still checked.
        {{{"w1.v", "module w1(input a, output y);\n  assign y = a & gone1;\nendmodule\n"
                   "module w2(input a, output y);\n  assign y = no_such_function(a);\nendmodule\n"
                   "module w3(input a, output y);\n  assign y = a ^ gone3;\nendmodule\n"
                   "module w4(input a, output y);\n  assign y = other_missing_function(a);\nendmodule\n"
                   "module w5(input a, output y);\n  assign y = a | gone5;\nendmodule\n"}},
         {{"w1.v", 2}, {"w1.v", 8}, {"w1.v", 14}},
         0},
    };
    for (const CASE& c : cases) {
        msg_get_default_report()->clear();
        new_vrfx::VRFX2_ANALYZER analyzer(false);
        ANALYSIS a;
        std::vector<BASEX_SRC_FILE*> files;
        for (const auto& [name, text] : c.files) files.push_back(add(write(name, text)));
        EXPECT_FALSE(analyzer.auto_discover_and_analyze_files(&a.info, ns.get(), files, nullptr));
        std::vector<std::pair<std::string, int>> found;
        for (const auto& m : msg_get_default_report()->find("EVRFX2_UNDECLARED_OBJECT"))
            found.emplace_back(fs::path(m.location_file).filename().string(), m.location_line);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.undeclared) << c.files[0].first;
        EXPECT_EQ(msg_get_default_report()->get_msg_count(MSG_POST_TYPE_ERROR),
                  static_cast<int>(c.undeclared.size()) + c.other_errors)
            << c.files[0].first;
    }
}

// Units entered by the netlist registration count as read by the netlist
// reader, by name and library, until the sources are analyzed again or the
// analyzers' static data is dropped; ordinary analysis never marks a unit.
TEST_F(HdlAnalyzer, NetlistRegistrationMarksItsUnitsUntilTheyAreAnalyzedAgain) {
    const fs::path dir = test_scratch::dir("vrfx2_", "netlist_reader");
    std::ofstream(dir / "net.v") << "module net_top(input x, output y); assign y = x; endmodule\n";
    std::ofstream(dir / "src.v") << "module src_mod(input x, output y); assign y = ~x; endmodule\n";
    new_vrfx::VRFX2_ANALYZER analyzer(false);
    ANALYSIS plain;
    EXPECT_TRUE(analyzer.auto_discover_and_analyze_files(&plain.info, ns.get(), {add((dir / "src.v").string(), "lib_n")},
                                                         nullptr));
    analyzer.vrfx2_register_netlist_to_hdb(ns.get(), (dir / "net.v").string(), "lib_n");
    std::vector<HDB_ENTITY*> found;
    ns->find_entity("net_top", true, "lib_n", found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(vrfx2_is_from_netlist_reader("net_top", "lib_n"));
    EXPECT_FALSE(vrfx2_is_from_netlist_reader("net_top", "other_lib"));
    EXPECT_FALSE(vrfx2_is_from_netlist_reader("src_mod", "lib_n"));

    ANALYSIS again;
    EXPECT_TRUE(analyzer.auto_discover_and_analyze_files(&again.info, ns.get(), {add((dir / "net.v").string(), "lib_n")},
                                                         nullptr));
    EXPECT_FALSE(vrfx2_is_from_netlist_reader("net_top", "lib_n")) << "analyzed from the sources since";

    analyzer.vrfx2_register_netlist_to_hdb(ns.get(), (dir / "net.v").string(), "lib_n");
    EXPECT_TRUE(vrfx2_is_from_netlist_reader("net_top", "lib_n"));
    new_vrfx::VRFX2_ANALYZER::delete_all_vrfx_static_data();
    EXPECT_FALSE(vrfx2_is_from_netlist_reader("net_top", "lib_n"));
}
