// The design-model writer's form that keeps the model's net names (used for
// packed partition databases): a design read back from it knows its signals
// and registers by their names, names that would meet a port, an instance or
// a made-up name stay made up, and the text behaves as the source.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ddm/ddm_constraints.h"
#include "equiv_check.h"
#include "hdl/ddm_verilog_writer.h"
#include "hdl/ddm_yosys_json.h"
#include "test_requirements.h"

namespace fs = std::filesystem;

TEST(DdmVerilogWriter, KeptNetNamesSurviveAReadBack) {
    TORVANE_REQUIRE_TOOLS("yosys");
    std::string tmpl = (fs::temp_directory_path() / "torvane_writer_XXXXXX").string();
    const fs::path dir = mkdtemp(tmpl.data());
    const std::string src = (dir / "top.v").string();
    std::ofstream(src) << R"(
module leaf(input a, output y);
  assign y = ~a;
endmodule
module top(input clk, input a, input b, output y, output z);
  reg r = 1'b1;
  wire t = a & b;
  wire _hidden = a | b;
  wire u_l;
  leaf u(.a(t), .y(u_l));
  always @(posedge clk) r <= r ^ t;
  assign y = r ^ u_l;
  assign z = _hidden;
endmodule
)";
    DDM_YOSYS_OPTIONS options;
    options.top = "top";
    std::string error;
    auto db = ddm_load_verilog({src}, options, &error);
    ASSERT_TRUE(db) << error;

    std::ostringstream plain, kept;
    ASSERT_TRUE(ddm_write_verilog(*db, plain, &error)) << error;
    ASSERT_TRUE(ddm_write_verilog(*db, kept, &error, true)) << error;
    EXPECT_EQ(plain.str().find("\\t "), std::string::npos) << "names are kept only when asked";
    const std::string text = kept.str();
    EXPECT_NE(text.find("reg \\r  = 1'b1;"), std::string::npos) << text;
    EXPECT_NE(text.find("wire \\t ;"), std::string::npos) << text;
    EXPECT_EQ(text.find("wire \\_hidden"), std::string::npos) << text;
    EXPECT_EQ(text.find("wire \\y "), std::string::npos) << text;  // the port's name
    EXPECT_EQ(text.find("wire \\u "), std::string::npos) << text;  // the instance's name

    const std::string written = (dir / "kept.v").string();
    std::ofstream(written) << text;
    auto back = ddm_load_verilog({written}, options, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_NE(back->get_top_module()->find_net("t"), nullptr);
    // The register is reached by its signal's name.
    EXPECT_GE(ddm_place_path_constraint(back.get(), "|top|r", 1701, "ON"), 2u);
    const std::string differs = torvane_test::equiv_check({"--gold", src, "--gate", written, "--top", "top"});
    fs::remove_all(dir);
    TORVANE_REQUIRE_EQUIV_CHECK();
    EXPECT_EQ(differs, "");
}
