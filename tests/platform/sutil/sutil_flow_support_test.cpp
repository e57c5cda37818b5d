// What the synthesis flow asks of the synthesis utilities around its phases:
// the memory line and the dumps of the netlist constraints.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cfg/cfg.h"
#include "msg/msg.h"
#include "ncon/cdb_constraints_base_sys.h"
#include "sutil/sutil_flow_support.h"

namespace fs = std::filesystem;

namespace {

std::string read(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SutilFlowSupport, MemoryLineUnderItsLabel) {
    std::vector<std::string> lines;
    msg_debug_capture(&lines);
    EXPECT_FALSE(sutil_print_memory_message("quiet"));  // debug output off
    MSG_D::set_level("SUTIL", 1);
    EXPECT_TRUE(sutil_print_memory_message("before mls (Top)"));
    msg_debug_capture(nullptr);
    MSG_D::reset_levels();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Memory usage before mls (Top): ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(" MB virtual, "), std::string::npos) << lines[0];
}

// Every constraint in kind and position order; a name that would leave the
// dump folder stays in it.
TEST(SutilFlowSupport, ConstraintsDumpStaysInTheDumpFolder) {
    const fs::path dir = fs::temp_directory_path() / ("tv_sutil_dump_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    cfg_set_value("synth_dump_path", (dir / "deeper").string());
    EXPECT_FALSE(sutil_is_dump_constraints_ini_on());
    cfg_set_on("sutil_dump_constraints");
    EXPECT_TRUE(sutil_is_dump_constraints_ini_on());
    CDB_CONSTRAINTS_T& db = CDB_CONSTRAINTS_MGR::get();
    db.add_constraint(7, "set_false_path b");
    db.add_constraint(2, "set_max_delay a");
    const CDB_CONSTRAINTS_CLK clk("clk");
    db.add_target(7, 0, &clk);

    std::string error;
    ASSERT_TRUE(sutil_dump_constraints_to_file("Top_pre_syn", true, &error)) << error;
    EXPECT_EQ(read(dir / "deeper" / "Top_pre_syn.constraints"),
              "before synthesis\n2 0 0 set_max_delay a\n7 0 1 set_false_path b\n");
    ASSERT_TRUE(sutil_dump_constraints_to_file("../x/y", false, &error)) << error;
    EXPECT_TRUE(fs::exists(dir / "deeper" / "_._x_y.constraints"));
    EXPECT_EQ(read(dir / "deeper" / "_._x_y.constraints").rfind("after synthesis\n", 0), 0u);

    // A folder that cannot be made: false with the reason.
    std::ofstream(dir / "file") << "x";
    cfg_set_value("synth_dump_path", (dir / "file").string());
    EXPECT_FALSE(sutil_dump_constraints_to_file("Top_post_syn", false, &error));
    EXPECT_FALSE(error.empty());
    CDB_CONSTRAINTS_MGR::reset();
    cfg_reset();
    fs::remove_all(dir);
}

}  // namespace
