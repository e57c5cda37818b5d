// ABC's LUTs made unique: each case is a small mapped netlist (inputs a, b,
// c of the logic, roots o*), and what the roots carry afterwards and which
// LUTs stay.
#include <gtest/gtest.h>

#include <algorithm>

#include "engines/engines_map_internal.h"

namespace {

using engines::BLIF_LUT;
using engines::BLIF_NETLIST;
using engines::BLIF_ROOT;
using engines::MERGED_LUTS;

// A kept LUT as text: "out=mask(in,in)", the mask in hex.
std::string text_of(const BLIF_LUT& l) {
    char mask[20];
    std::snprintf(mask, sizeof mask, "%llx", static_cast<unsigned long long>(l.mask));
    std::string t = l.output + "=" + mask + "(";
    for (size_t k = 0; k < l.inputs.size(); ++k) t += (k ? "," : "") + l.inputs[k];
    return t + ")";
}

// What a root carries: "~n" for net n inverted, "0"/"1" for a constant.
std::string carried(const MERGED_LUTS& m, const std::string& root) {
    engines::BLIF_SIGNAL s = m.of(root);
    if (s.constant) return *s.constant ? "1" : "0";
    return (s.inv ? "~" : "") + s.net;
}

struct MERGE_CASE {
    const char* name;
    std::vector<BLIF_LUT> luts;
    std::vector<BLIF_ROOT> roots;
    std::vector<std::string> kept;              // the LUTs left, in text_of form, any order
    std::vector<std::string> carries;           // per root, what it carries
};

const MERGE_CASE merge_cases[] = {
    // Two ANDs of the same inputs, one with its inputs the other way round.
    {"twins", {{{"a", "b"}, "o0", 0x8}, {{"b", "a"}, "o1", 0x8}}, {{"o0"}, {"o1"}}, {"o0=8(a,b)"}, {"o0", "o0"}},
    // Twins seen only once the LUTs they read are merged.
    {"twins_of_twins",
     {{{"a", "b"}, "n0", 0x6}, {{"a", "b"}, "n1", 0x6}, {{"n0", "c"}, "o0", 0x8}, {{"c", "n1"}, "o1", 0x8}},
     {{"o0"}, {"o1"}},
     {"n0=6(a,b)", "o0=8(n0,c)"},
     {"o0", "o0"}},
    // An inverter read by a LUT is folded into that LUT's mask and goes.
    {"inverter_into_reader", {{{"a"}, "n0", 0x1}, {{"n0", "b"}, "o0", 0x8}}, {{"o0"}}, {"o0=4(a,b)"}, {"o0"}},
    // A root that a register control reads takes the inversion itself; one
    // that data reads keeps an inverter, shared by every such root.
    {"inverter_roots",
     {{{"a"}, "o0", 0x1}, {{"a"}, "o1", 0x1}, {{"a"}, "o2", 0x1}},
     {{"o0", true}, {"o1", false}, {"o2", false}},
     {"o1=1(a)"},
     {"~a", "o1", "o1"}},
    // Constants and buffers are wires: a LUT reading them loses those inputs,
    // and so does one whose function ignores an input.
    {"constants_and_buffers",
     {{{}, "k1", 0x1}, {{"a"}, "n0", 0x2}, {{"n0", "k1", "b"}, "o0", 0x80}, {{"a", "c"}, "o1", 0xa}, {{}, "o2", 0x0}},
     {{"o0"}, {"o1"}, {"o2"}},
     {"o0=8(a,b)"},
     {"o0", "a", "0"}},
    // The same input read twice is one input; LUTs no root needs go.
    {"repeated_input_and_dead_logic",
     {{{"a", "a", "b"}, "o0", 0x80}, {{"a", "b"}, "n9", 0x6}},
     {{"o0"}},
     {"o0=8(a,b)"},
     {"o0"}},
};

class EnginesLutMerge : public testing::TestWithParam<MERGE_CASE> {};

TEST_P(EnginesLutMerge, KeepsEachFunctionOnce) {
    const MERGE_CASE& c = GetParam();
    BLIF_NETLIST mapped{c.luts};
    MERGED_LUTS m = engines::merge_luts(mapped, c.roots);
    std::vector<std::string> kept;
    for (const BLIF_LUT& l : m.luts) kept.push_back(text_of(l));
    std::vector<std::string> want = c.kept;
    std::sort(kept.begin(), kept.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(kept, want);
    for (size_t k = 0; k < c.roots.size(); ++k) EXPECT_EQ(carried(m, c.roots[k].net), c.carries[k]) << c.roots[k].net;
}

INSTANTIATE_TEST_SUITE_P(All, EnginesLutMerge, testing::ValuesIn(merge_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
