#include <gtest/gtest.h>

#include "hdl/hdl_elaborate.h"

// Verilog constants pass as they are; any other text becomes a string
// constant, unless no string constant can hold it.
TEST(HdlParameterValues, TextsBecomeConstantsYosysTakes) {
    const std::pair<const char*, const char*> cases[] = {
        {"8", "8"},           {"-3", "-3"},        {"4'b1010", "4'b1010"},   {"'hFF", "'hFF"},
        {"fast", "\"fast\""}, {"a b", "\"a b\""},  {"\"abc\"", "\"abc\""}, {"5; shell", ""},
        {"a\"b", ""},         {"back\\slash", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(hdl_parameter_value(in), out) << in;
}

// The kind of a module's parameter as its declaration shows it, in the
// forms Verilog and SystemVerilog write: in a "#(" list (with and without
// the keyword, a type carried over a comma) and in the body, typed or
// judged by the default; comments, strings and other modules do not
// mislead the scan, and what the source alone cannot tell stays unknown.
TEST(HdlParameterValues, KindOfAModulesParameterFromItsDeclaration) {
    using K = HDL_PARAMETER_KIND;
    const char* const text = R"(
// module top #(parameter W = "not this one") ();
module other #(parameter W = "s") (); endmodule
module top #(
    parameter W = 8,                  // "a string in a comment"
    parameter MODE = "fast", NAME = "x",
    parameter integer DEPTH = 4, D2 = W,
    parameter [7:0] INIT = 8'hA5,
    parameter string S = "str",
    int I = 3,
    parameter real R = 1.5e3,
    parameter type T = logic,
    parameter my_t U = 0,
    parameter N = W * 2,
    parameter E = 2 ** 4 - 1 /* a comment
    spanning lines */ ,
    parameter A [2] = '{1, 2}
) (input [W-1:0] d);
  parameter BODY = 'd12;
  parameter BS = "b", BN = 16'sh7fff;
  localparam L = 1;
  parameter signed [3:0] SG = -1;
  wire w = "parameter Q = 1;";
endmodule
)";
    const std::pair<const char*, K> cases[] = {
        {"W", K::NUMBER},     {"MODE", K::STRING},   {"NAME", K::STRING},  {"DEPTH", K::NUMBER},
        {"D2", K::NUMBER},    {"INIT", K::NUMBER},   {"S", K::STRING},     {"I", K::NUMBER},
        {"R", K::NUMBER},     {"T", K::UNKNOWN},     {"U", K::UNKNOWN},    {"N", K::UNKNOWN},
        {"E", K::NUMBER},     {"A", K::UNKNOWN},     {"BODY", K::NUMBER},  {"BS", K::STRING},
        {"BN", K::NUMBER},    {"SG", K::NUMBER},     {"Q", K::UNKNOWN},    {"MISSING", K::UNKNOWN},
    };
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(hdl_verilog_parameter_kind(text, "top", name), kind) << name;
    EXPECT_EQ(hdl_verilog_parameter_kind(text, "other", "W"), K::STRING);
    EXPECT_EQ(hdl_verilog_parameter_kind(text, "nowhere", "W"), K::UNKNOWN);
    EXPECT_EQ(hdl_verilog_parameter_kind("module top; parameter W = 8; endmodule", "top", "W"), K::NUMBER);
    EXPECT_EQ(hdl_verilog_parameter_kind("module top #(parameter W = 8", "top", "W"), K::NUMBER) << "unended";
    EXPECT_EQ(hdl_verilog_parameter_kind_in_file("/nonexistent/top.v", "top", "W"), K::UNKNOWN);
}

// A parameter's default when the declaration gives one string literal, in
// the list or the body; a default of any other form, an escape, a comment
// or another module's declaration gives none.
TEST(HdlParameterValues, TextDefaultOfAModulesParameter) {
    const char* const text = R"(
module other; parameter INIT_FILE = "other.hex"; endmodule
module rom #(parameter INIT_FILE = /* "no.hex" */ "data.hex", parameter W = 8,
             parameter P = {"a", ".hex"}, parameter E = "a\"b.hex", parameter string S = "s.hex") ();
  parameter BODY = "body.hex" ;
  parameter EMPTY = "";
  localparam L = "l.hex";
endmodule
)";
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"INIT_FILE", "data.hex"}, {"W", std::nullopt},       {"P", std::nullopt}, {"E", std::nullopt},
        {"S", "s.hex"},            {"BODY", "body.hex"},      {"EMPTY", ""},       {"MISSING", std::nullopt},
    };
    for (const auto& [name, value] : cases)
        EXPECT_EQ(hdl_verilog_parameter_text_default(text, "rom", name), value) << name;
    EXPECT_EQ(hdl_verilog_parameter_text_default(text, "other", "INIT_FILE"), "other.hex");
    EXPECT_EQ(hdl_verilog_parameter_text_default_in_file("/nonexistent/rom.v", "rom", "INIT_FILE"), std::nullopt);
}
