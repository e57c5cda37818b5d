// Ripple-carry additions written as gates are mapped to LUTs before ABC: the
// LUTs compute the same sums, the carry path crosses two bits a level (four
// in one where the chain is long), and logic that reads into a chain, or a
// chain over anything but the logic's inputs, stays with ABC.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "engines/engines_map_internal.h"
#include "engines_lut_eval.h"

namespace {

// An n-bit adder of two-input gates: s = a + b (+ cin when carry_in), with
// n + 1 outputs s0..sn. Bit 0 is a half adder without a carry in. With
// inverted, every output is written through an inverter of its own (the
// sums and carry out read inverted); with extra, one more output "t"
// reads the carry into the top bit.
std::string adder_blif(int n, bool carry_in, bool inverted = false, bool extra = false) {
    std::ostringstream s;
    s << ".model add\n.inputs";
    for (int i = 0; i < n; ++i) s << " a" << i << " b" << i;
    if (carry_in) s << " cin";
    s << "\n.outputs";
    for (int i = 0; i <= n; ++i) s << " s" << i;
    if (extra) s << " t";
    s << "\n";
    std::string c = carry_in ? "cin" : "";
    auto out = [&](const std::string& net, const std::string& name) {
        s << ".names " << net << " " << name << "\n" << (inverted ? "0 1\n" : "1 1\n");
    };
    for (int i = 0; i < n; ++i) {
        const std::string a = "a" + std::to_string(i), b = "b" + std::to_string(i), x = "x" + std::to_string(i),
                          g = "g" + std::to_string(i), sum = "sum" + std::to_string(i), next = "c" + std::to_string(i + 1);
        s << ".names " << a << " " << b << " " << x << "\n01 1\n10 1\n";
        s << ".names " << a << " " << b << " " << g << "\n11 1\n";
        if (c.empty()) {
            s << ".names " << x << " " << sum << "\n1 1\n.names " << g << " " << next << "\n1 1\n";
        } else {
            const std::string p = "p" + std::to_string(i);
            s << ".names " << x << " " << c << " " << sum << "\n01 1\n10 1\n";
            s << ".names " << x << " " << c << " " << p << "\n11 1\n";
            s << ".names " << g << " " << p << " " << next << "\n1- 1\n-1 1\n";
        }
        out(sum, "s" + std::to_string(i));
        if (extra && i == n - 1) s << ".names " << c << " t\n1 1\n";
        c = next;
    }
    out(c, "s" + std::to_string(n));
    s << ".end\n";
    return s.str();
}

using engines_test::depth;
using engines_test::evaluate;

// LUTs the outputs s0..sn need.
size_t used_luts(const engines::BLIF_NETLIST& luts, int n) {
    std::unordered_map<std::string, const engines::BLIF_LUT*> by_output;
    for (const engines::BLIF_LUT& l : luts.luts) by_output[l.output] = &l;
    std::unordered_map<std::string, bool> seen;
    std::function<void(const std::string&)> visit = [&](const std::string& net) {
        auto it = by_output.find(net);
        if (it == by_output.end() || seen[net]) return;
        seen[net] = true;
        for (const std::string& i : it->second->inputs) visit(i);
    };
    for (int i = 0; i <= n; ++i) visit("s" + std::to_string(i));
    return seen.size();
}

// Checks the LUTs add: every case when the operands are of 5 bits or fewer,
// else 1000 random ones (the sum worked out bit by bit).
void expect_adds(const engines::BLIF_NETLIST& luts, int n, bool carry_in, bool inverted) {
    std::mt19937_64 random(7);
    const bool all = n <= 5;
    const uint64_t cases = all ? (uint64_t{1} << (2 * n + (carry_in ? 1 : 0))) : 1000;
    for (uint64_t k = 0; k < cases; ++k) {
        std::vector<bool> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            a[i] = all ? (k >> i) & 1u : random() & 1u;
            b[i] = all ? (k >> (n + i)) & 1u : random() & 1u;
        }
        bool carry = carry_in && (all ? (k >> (2 * n)) & 1u : random() & 1u);
        std::unordered_map<std::string, bool> in;
        for (int i = 0; i < n; ++i) {
            in["a" + std::to_string(i)] = a[i];
            in["b" + std::to_string(i)] = b[i];
        }
        if (carry_in) in["cin"] = carry;
        const auto v = evaluate(luts, in);
        for (int i = 0; i <= n; ++i) {
            const bool sum = i == n ? carry : a[i] != (b[i] != carry);
            ASSERT_EQ(v.at("s" + std::to_string(i)), sum != inverted) << "s" << i << " in case " << k;
            if (i < n) carry = (a[i] && b[i]) || (carry && (a[i] || b[i]));
        }
    }
}

}  // namespace

TEST(EnginesAdderChain, RippleAddersFromGatesMapToLutsThatAdd) {
    struct CASE {
        int bits;
        bool carry_in, inverted;
        int luts, levels;  // what the mapping makes
    } cases[] = {
        // Two-bit steps: a LUT for each sum, one for each two bits of carry.
        {4, false, false, 6, 2},
        {4, true, true, 6, 2},
        {5, true, false, 8, 3},
        // Long chains take four bits in one level where they must to come
        // within two fifths of a level a bit (ABC's depth on a ripple), for
        // one LUT more each time.
        {40, false, false, 64, 16},
        {64, true, true, 103, 25},
        {128, false, false, 205, 51},
        {600, true, false, 960, 240},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits" + (c.carry_in ? ", carry in" : "") + (c.inverted ? ", inverted" : ""));
        const std::string blif = adder_blif(c.bits, c.carry_in, c.inverted);
        const engines::PREMAPPED_ADDERS m = engines::map_adder_chains(blif, 6, 4);
        ASSERT_EQ(m.chains, 1u);
        EXPECT_EQ(m.rest_outputs, 0u) << "every output is the chain's";
        expect_adds(m.luts, c.bits, c.carry_in, c.inverted);
        EXPECT_LE(depth(m.luts), c.levels);
        EXPECT_LE(used_luts(m.luts, c.bits), static_cast<size_t>(c.luts));
    }
}

TEST(EnginesAdderChain, ChainsTheRestOfTheLogicReadsIntoStayWithAbc) {
    struct CASE {
        const char* what;
        std::string blif;
        int k;
    } cases[] = {
        {"an output reads a carry inside the chain", adder_blif(20, false, false, true), 6},
        {"shorter than the least chain taken", adder_blif(8, true), 6},
        {"LUTs of five inputs", adder_blif(20, false), 5},
        {"no adder", ".model m\n.inputs a b c\n.outputs y\n.names a b c y\n111 1\n.end\n", 6},
    };
    for (const CASE& c : cases) {
        const engines::PREMAPPED_ADDERS m = engines::map_adder_chains(c.blif, c.k);
        EXPECT_EQ(m.chains, 0u) << c.what;
        EXPECT_TRUE(m.luts.luts.empty()) << c.what;
        EXPECT_TRUE(m.rest.empty()) << c.what;
    }
    // Operands made by other logic: the chain reads no inputs of the logic.
    std::string blif = adder_blif(20, false);
    for (int i = 0; i < 20; ++i) {
        const std::string a = "a" + std::to_string(i);
        blif.replace(blif.find(".names " + a + " "), 7 + a.size(), ".names " + a + "_made ");
        blif.replace(blif.find(".names " + a + " "), 7 + a.size(), ".names " + a + "_made ");
        blif.insert(blif.find(".end"), ".names " + a + " e " + a + "_made\n11 1\n");
    }
    blif.replace(blif.find(".inputs"), 7, ".inputs e");
    EXPECT_EQ(engines::map_adder_chains(blif, 6).chains, 0u) << "operands made by other logic";
}

TEST(EnginesAdderChain, TheRestOfTheLogicKeepsItsOtherOutputs) {
    // y reads inputs of the chain, eq the XORs of its operand bits (as a
    // comparison of the same operands shares them): neither reads a carry.
    std::string blif = adder_blif(20, true);
    blif.replace(blif.find(".outputs"), 8, ".outputs y eq");
    blif.insert(blif.find(".end"), ".names a0 cin y\n11 1\n.names x0 x1 eq\n00 1\n");
    const engines::PREMAPPED_ADDERS m = engines::map_adder_chains(blif, 6);
    ASSERT_EQ(m.chains, 1u);
    EXPECT_EQ(m.rest_outputs, 2u);
    EXPECT_NE(m.rest.find("\n.outputs y eq\n"), std::string::npos) << m.rest;
    EXPECT_NE(m.rest.find(".names a0 cin y\n11 1\n"), std::string::npos);
    expect_adds(m.luts, 20, true, false);
}

