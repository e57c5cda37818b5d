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
