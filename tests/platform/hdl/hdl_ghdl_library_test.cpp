// The ghdl library folders the analysis leaves: an elaboration reuses one
// only for exactly the files analysed there, in their order and libraries,
// none changed since, and never a folder forgotten or gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hdl/hdl_elaborate.h"
#include "hdl/hdl_ghdl_library.h"
#include "ipc/ipc_tool.h"
#include "hdl_elab_fixture.h"
#include "test_requirements.h"

namespace fs = std::filesystem;
using namespace hdl_elab_fixture;

TEST(HdlGhdlLibrary, ReusedOnlyForExactlyTheFilesAnalysedThere) {
    fs::path dir = scratch_dir("torvane_ghdl_library_", "notes");
    fs::path lib = dir / "lib";
    fs::create_directories(lib);
    const std::string a = (dir / "a.vhd").string(), b = (dir / "b.vhd").string();
    std::ofstream(a) << "-- a\n";
    std::ofstream(b) << "-- b\n";
    hdl_ghdl_library_forget("");
    hdl_ghdl_library_analyzed(lib.string(), a, "work");
    hdl_ghdl_library_analyzed(lib.string(), b, "Tools");

    struct CASE {
        const char* what;
        std::vector<HDL_ELAB_VHDL_SOURCE> sources;
        bool reused;
    };
    const CASE cases[] = {
        {"the same files, libraries in any case, work by default", {{a, ""}, {b, "tools"}}, true},
        {"another order", {{b, "tools"}, {a, "work"}}, false},
        {"another library", {{a, "work"}, {b, "work"}}, false},
        {"a file fewer", {{a, "work"}}, false},
        {"no files", {}, false},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(hdl_ghdl_library_folder_for(c.sources), c.reused ? lib.string() : "") << c.what;

    std::ofstream(b, std::ios::app) << "-- changed\n";
    EXPECT_EQ(hdl_ghdl_library_folder_for({{a, "work"}, {b, "tools"}}), "") << "a file changed since";

    hdl_ghdl_library_forget("");
    hdl_ghdl_library_analyzed(lib.string(), a, "work");
    EXPECT_EQ(hdl_ghdl_library_folder_for({{a, "work"}}), lib.string());
    hdl_ghdl_library_forget(lib.string());
    EXPECT_EQ(hdl_ghdl_library_folder_for({{a, "work"}}), "") << "a folder forgotten";
    hdl_ghdl_library_analyzed(lib.string(), a, "work");
    fs::remove_all(lib);
    EXPECT_EQ(hdl_ghdl_library_folder_for({{a, "work"}}), "") << "a folder gone";
}

// The conversion of the top that the analysis starts beside itself serves
// the elaboration of that entity and library, from exactly the files the
// folder then holds, unchanged since it started, once; ghdl's words on
// standard error leave it to a run of the elaboration's own. It is not
// started where ghdl cannot take the files in one run as the analysis
// does: a folder holding a library already, files of two libraries, a file
// without a VHDL extension.
TEST(HdlGhdlLibrary, TopConversionServesOnlyThatTopOfTheFilesAnalysedUnchanged) {
    TORVANE_REQUIRE_TOOLS("ghdl");
    const fs::path dir = scratch_dir("torvane_ghdl_library_", "conversion");
    const char* entity_e = "entity E is port (x : in bit; y : out bit); end entity;\n"
                           "architecture rtl of E is begin y <= not x; end architecture;\n";
    struct CASE {
        const char* what;
        const char* top;
        std::vector<std::pair<const char*, const char*>> files;  // name, library
        bool library_before = false;
        bool changed_after_start = false;
        const char* entity = "e";
        const char* library = "work";
        bool taken = false;
    };
    const CASE cases[] = {
        {"the top, its library in any case", "E", {{"a.vhd", ""}}, false, false, "e", "WORK", true},
        {"another entity", "E", {{"a.vhd", ""}}, false, false, "f"},
        {"another library", "E", {{"a.vhd", ""}}, false, false, "e", "tools"},
        {"a file changed after the start", "E", {{"a.vhd", ""}}, false, true},
        {"ghdl wrote an error (no such top)", "nothing", {{"a.vhd", ""}}, false, false, "nothing"},
        {"a library in the folder before", "E", {{"a.vhd", ""}}, true},
        {"files of two libraries", "E", {{"a.vhd", ""}, {"b.vhd", "tools"}}},
        {"no VHDL file extension", "E", {{"a.txt", ""}}},
    };
    int k = 0;
    for (const CASE& c : cases) {
        const fs::path src = dir / ("src" + std::to_string(k));
        const fs::path lib = dir / ("lib" + std::to_string(k++));
        fs::create_directories(src);
        fs::create_directories(lib);
        if (c.library_before) write_file(lib / "work-obj08.cf", "v 4\n");
        std::vector<HDL_ELAB_VHDL_SOURCE> files;
        for (const auto& [name, library] : c.files)
            files.push_back({write_file(src / name, std::string(entity_e) + "-- " + name + "\n"), library});
        hdl_ghdl_library_start_top_conversion(lib.string(), files, c.top, 60);
        if (c.changed_after_start) std::ofstream(files[0].path, std::ios::app) << "-- changed\n";
        for (const HDL_ELAB_VHDL_SOURCE& f : files) hdl_ghdl_library_analyzed(lib.string(), f.path, f.library);
        IPC_TOOL_RESULT run;
        ASSERT_EQ(hdl_ghdl_library_take_top_conversion(lib.string(), c.entity, c.library, 60, &run), c.taken)
            << c.what;
        if (!c.taken) continue;
        EXPECT_NE(run.process.out.find("module E"), std::string::npos) << c.what << ": " << run.process.out;
        EXPECT_FALSE(hdl_ghdl_library_take_top_conversion(lib.string(), c.entity, c.library, 60, &run))
            << c.what << ": taken twice";
    }
    hdl_ghdl_library_forget("");
}
