// Operator expansion at the widths where its structures change shape: one
// bit, two, a block and a part, several blocks (33), signed and unsigned,
// with carries in and out. Each case is mapped to atoms and proved
// equivalent to its source.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "engines_map_fixture.h"
#include "equiv_check.h"
#include "hdl_elab_fixture.h"
#include "test_requirements.h"

namespace {

namespace fs = std::filesystem;

// Takes each Verilog module in a table through mapping, writes the atoms out as Verilog and has
// the checker prove them against the source. One test body serves the whole table, and a row's
// name becomes both its scratch directory and its test name. A row groups one family of operators
// at several widths, so a failed proof points to the family and not to a single width.
struct ARITH_CASE {
    const char* name;
    std::string text;
};

// The square-root design of the test data, at a width a proof handles.
std::string square_root_source(int half_width) {
    // This runs while the table below is being initialised, before any test starts. A file that
    // cannot be opened gives an empty text.
    std::ifstream in(TORVANE_TEST_DATA "/arith/expand_sqrt64.v");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string fixed = "parameter W = 32";
    size_t at = text.find(fixed);
    // Only the first match is replaced: with half_width 6, "parameter W = 32" becomes "parameter W
    // = 6". A text without that phrase is returned unchanged.
    return at == std::string::npos ? text : text.replace(at, fixed.size(), "parameter W = " + std::to_string(half_width));
}

// Output widths decide which bits the proof covers. In "add", 31 + 31 + 1 = 63 just fits the six
// bits of s5, so its carry out is checked, while t33 drops the carry of a 33-bit sum. In
// "multiply", 31 * 31 = 961 fits the ten bits of p5, but t5 keeps only the low five bits, giving
// 1.
const ARITH_CASE arith_cases[] = {
    {"square_root", square_root_source(6)},
    {"add", R"(module top (input ci, input a1, input b1, input [1:0] a2, input [1:0] b2, input [4:0] a5,
  input [4:0] b5, input [32:0] a33, input [32:0] b33, input signed [4:0] c5, input signed [4:0] d5,
  output [1:0] s1, output [2:0] s2, output [5:0] s5, output [33:0] s33, output [32:0] t33,
  output signed [6:0] ss5);
  assign s1 = a1 + b1 + ci;
  assign s2 = a2 + b2 + ci;
  assign s5 = a5 + b5 + ci;
  assign s33 = a33 + b33 + ci;
  assign t33 = a33 + b33;
  assign ss5 = c5 + d5;
endmodule
)"},
    {"subtract_compare", R"(module top (input s, input a1, input b1, input [1:0] a2, input [1:0] b2, input [4:0] a5,
  input [4:0] b5, input [32:0] a33, input [32:0] b33, input signed [32:0] c33, input signed [32:0] d33,
  input signed [1:0] c2, input signed [1:0] d2, output [1:0] d1, output [2:0] dd2, output [4:0] dd5,
  output [32:0] dd33, output [32:0] as33, output [32:0] n33, output [11:0] lt, output [5:0] eq);
  assign d1 = a1 - b1;
  assign dd2 = a2 - b2;
  assign dd5 = a5 - b5;
  assign dd33 = a33 - b33;
  assign as33 = s ? a33 + b33 : a33 - b33;
  assign n33 = -a33;
  assign lt = {a1 < b1, a2 < b2, a5 < b5, a33 < b33, c2 < d2, c33 < d33,
               a1 >= b1, a5 >= b5, a33 >= b33, c33 >= d33, a33 > b33, c33 <= d33};
  assign eq = {a1 == b1, a2 == b2, a5 == b5, a33 == b33, c33 != d33, a5 == 5'd9};
endmodule
)"},
    {"multiply", R"(module top (input a1, input b1, input [1:0] a2, input [1:0] b2, input [4:0] a5, input [4:0] b5,
  input [2:0] b3, input signed [4:0] c5, input signed [4:0] d5, input [7:0] a8, input [7:0] b8,
  output p1, output [3:0] p2, output [9:0] p5, output [7:0] p53, output signed [9:0] sp5,
  output [4:0] t5, output [15:0] p8, output [9:0] k8);
  assign p1 = a1 * b1;
  assign p2 = a2 * b2;
  assign p5 = a5 * b5;
  assign p53 = a5 * b3;
  assign sp5 = c5 * d5;
  assign t5 = a5 * b5;
  assign p8 = a8 * b8;
  assign k8 = a8 * 3'd5;
endmodule
)"},
    {"divide", R"(module top (input a1, input b1, input [1:0] a2, input [1:0] b2, input [4:0] a5, input [4:0] b5,
  input signed [4:0] c5, input signed [4:0] d5, input [7:0] a8, input [2:0] b3, output [1:0] qr1,
  output [3:0] qr2, output [9:0] qr5, output signed [9:0] sqr5, output [15:0] qr8);
  assign qr1 = {a1 / b1, a1 % b1};
  assign qr2 = {a2 / b2, a2 % b2};
  assign qr5 = {a5 / b5, a5 % b5};
  assign sqr5 = {c5 / d5, c5 % d5};
  assign qr8 = {a8 / b3, a8 % b3};
endmodule
)"},
};

class EnginesArithmetic : public testing::TestWithParam<ARITH_CASE> {};

TEST_P(EnginesArithmetic, ExpandsToLogicProvedEquivalent) {
    TORVANE_REQUIRE_TOOLS("yosys", "iverilog", "berkeley-abc");
    TORVANE_REQUIRE_EQUIV_CHECK();
    const ARITH_CASE& c = GetParam();
    fs::path dir = hdl_elab_fixture::scratch_dir("engines_arith", c.name);
    engines_map_fixture::MAPPED m = engines_map_fixture::map_source(dir, c.text, "");
    // The writer below dereferences the atoms, so a failed mapping must end the test here.
    ASSERT_NE(m.atoms, nullptr) << m.result.error;
    std::string error, gate = (dir / "top_atoms.v").string();
    ASSERT_TRUE(engines_write_atom_verilog_file(*m.atoms, "top", gate, &error)) << error;
    // A combinational proof covers all input values, which simulation could not do for the wide
    // cases: a33, b33 and ci alone make 67 input bits.
    EXPECT_EQ(torvane_test::equiv_check({"--gold", m.source_path, "--gate", gate, "--top", "top", "--method", "cec"}),
              "");
}

// GoogleTest needs these names to be unique and made of letters, digits and underscores, so a new
// row's name must keep to that.
INSTANTIATE_TEST_SUITE_P(All, EnginesArithmetic, testing::ValuesIn(arith_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
