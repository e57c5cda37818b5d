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
#include "hdl_elab_fixture.h"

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
