// ABC's LUTs made unique: each case is a small mapped netlist (inputs a, b,
// c of the logic, roots o*), and what the roots carry afterwards and which
// LUTs stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "engines_lut_eval.h"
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
    // The same function of its inputs in the other order is one LUT; the
    // same mask over them in the other order is another function.
    {"twins_in_either_order",
     {{{"a", "b", "c"}, "o0", 0x02}, {{"c", "a", "b"}, "o1", 0x04}, {{"b", "a"}, "o2", 0x2}},
     {{"o0"}, {"o1"}, {"o2"}},
     {"o0=2(a,b,c)", "o2=2(b,a)"},
     {"o0", "o0", "o2"}},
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

namespace {

// Random mapped netlists over six inputs (LUTs of none to six inputs read
// from the inputs and earlier LUTs, repeated inputs, buffers, inverters
// and constants among them): after merging, every root carries the value
// it carried before on every input word; each LUT kept depends on each of
// its inputs, reads only inputs and kept LUTs, and no two kept LUTs are
// the same function of the same inputs.
TEST(EnginesLutMerge, RandomNetlistsKeepTheirValuesAndEachFunctionOnce) {
    const std::vector<std::string> inputs = {"a", "b", "c", "d", "e", "f"};
    uint64_t state = 0x9E3779B97F4A7C15ULL;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        BLIF_NETLIST mapped;
        std::vector<std::string> nets = inputs;
        const int count = 4 + static_cast<int>(next() % 20);
        for (int i = 0; i < count; ++i) {
            BLIF_LUT l;
            l.output = "n" + std::to_string(i);
            const uint64_t kind = next() % 8;
            const size_t width = kind == 0 ? 0 : kind <= 2 ? 1 : static_cast<size_t>(next() % 7);
            for (size_t k = 0; k < width; ++k) l.inputs.push_back(nets[next() % nets.size()]);
            const uint64_t all = width == 6 ? ~uint64_t{0} : (uint64_t{1} << (uint64_t{1} << width)) - 1;
            l.mask = kind == 1 ? 0x2 : kind == 2 ? 0x1 : next() & all;
            nets.push_back(l.output);
            mapped.luts.push_back(l);
        }
        std::vector<BLIF_ROOT> roots;
        for (const BLIF_LUT& l : mapped.luts)
            if (next() % 3 == 0) roots.push_back({l.output, next() % 2 == 0});
        if (roots.empty()) roots.push_back({mapped.luts.back().output, false});
        const MERGED_LUTS m = engines::merge_luts(mapped, roots);

        BLIF_NETLIST kept{m.luts};
        std::unordered_set<std::string> known(inputs.begin(), inputs.end());
        for (const BLIF_LUT& l : kept.luts) {
            for (const std::string& in : l.inputs) EXPECT_TRUE(known.count(in)) << text_of(l);
            known.insert(l.output);
        }
        for (uint64_t w = 0; w < 64; ++w) {
            std::unordered_map<std::string, bool> given;
            for (size_t k = 0; k < inputs.size(); ++k) given[inputs[k]] = (w >> k) & 1;
            const auto before = engines_test::evaluate(mapped, given);
            const auto after = engines_test::evaluate(kept, given);
            for (const BLIF_ROOT& r : roots) {
                const engines::BLIF_SIGNAL s = m.of(r.net);
                const bool value = s.constant ? *s.constant : after.at(s.net) != s.inv;
                EXPECT_EQ(value, before.at(r.net)) << r.net << " on word " << w;
                if (!r.invertible && !s.constant) {
                    EXPECT_FALSE(s.inv) << r.net;
                }
            }
        }
        // Each kept LUT as its function of its inputs in name order.
        std::set<std::string> functions;
        for (const BLIF_LUT& l : kept.luts) {
            const size_t n = l.inputs.size();
            for (size_t k = 0; k < n; ++k) {
                bool used = false;
                for (uint64_t v = 0; v < (uint64_t{1} << n); ++v)
                    used = used || ((l.mask >> v) & 1) != ((l.mask >> (v ^ (uint64_t{1} << k))) & 1);
                EXPECT_TRUE(used) << text_of(l) << " ignores input " << k;
            }
            std::vector<size_t> order(n);
            for (size_t k = 0; k < n; ++k) order[k] = k;
            std::sort(order.begin(), order.end(), [&](size_t x, size_t y) { return l.inputs[x] < l.inputs[y]; });
            std::string function;
            for (size_t k : order) function += l.inputs[k] + ",";
            for (uint64_t v = 0; v < (uint64_t{1} << n); ++v) {
                uint64_t word = 0;
                for (size_t j = 0; j < n; ++j) word |= ((v >> j) & 1) << order[j];
                function += static_cast<char>('0' + ((l.mask >> word) & 1));
            }
            EXPECT_TRUE(functions.insert(function).second) << "kept twice: " << text_of(l);
        }
    }
}

}  // namespace
