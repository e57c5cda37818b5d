// Outputs written as long chains of AND and OR steps, rebuilt as trees of
// shared segments before mapping: a round-robin arbiter whose grants are
// each a chain once around the ring (as a gate-level netlist writes them)
// becomes smaller, shallower logic of the same function; logic that the
// rebuilding would not shrink is left as it is.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "engines/engines_map_internal.h"
#include "test_requirements.h"

namespace {

namespace fs = std::filesystem;

// A round-robin arbiter of n requesters in BLIF: grant i is req i and a
// token that starts at any j with pri j and passes each later place k
// (around the ring, up to i) only when req k is low. Each grant is its own
// chain from the place after it, as a gate-level netlist has it; with
// `factored`, every third place of a chain is written as (pri | !req) &
// (pri | t), where that place falls differently in each chain. "any" is
// written as an off-set cover, "pass" is an input read as an output and
// "zero" a constant.
std::string arbiter_blif(int n, bool factored = false) {
    std::ostringstream s;
    s << ".model arb\n.inputs";
    for (int i = 0; i < n; ++i) s << " pri" << i << " req" << i;
    s << "\n.outputs";
    for (int i = 0; i < n; ++i) s << " grant" << i;
    s << " any pass0 zero\n.names zero\n";
    for (int i = 0; i < n; ++i) {
        const std::string g = "g" + std::to_string(i) + "_";
        std::string t = "pri" + std::to_string((i + 1) % n);
        for (int d = 2; d <= n; ++d) {
            const int j = (i + d) % n, prev = (i + d - 1 + n) % n;
            const std::string held = g + "h" + std::to_string(d), next = g + "t" + std::to_string(d);
            if (factored && (i + d) % 3 == 0) {
                s << ".names pri" << j << " req" << prev << " " << held << "\n1- 1\n-0 1\n";
                s << ".names pri" << j << " " << t << " " << held << "_or\n1- 1\n-1 1\n";
                s << ".names " << held << " " << held << "_or " << next << "\n11 1\n";
            } else {
                s << ".names " << t << " req" << prev << " " << held << "\n10 1\n";
                s << ".names pri" << j << " " << held << " " << next << "\n1- 1\n-1 1\n";
            }
            t = next;
        }
        s << ".names req" << i << " " << t << " grant" << i << "\n11 1\n";
    }
    s << ".names";
    for (int i = 0; i < n; ++i) s << " req" << i;
    s << " any\n" << std::string(static_cast<size_t>(n), '0') << " 0\n";
    s << ".names pri0 pass0\n1 1\n.end\n";
    return s.str();
}

// One output: a chain of n steps over n inputs, alternately AND and OR.
std::string lone_chain_blif(int n) {
    std::ostringstream s;
    s << ".model chain\n.inputs";
    for (int i = 0; i <= n; ++i) s << " x" << i;
    s << "\n.outputs y\n";
    std::string t = "x0";
    for (int i = 1; i <= n; ++i) {
        const std::string next = i == n ? "y" : "c" + std::to_string(i);
        s << ".names " << t << " x" << i << " " << next << "\n" << (i % 2 ? "11 1\n" : "1- 1\n-1 1\n");
        t = next;
    }
    s << ".end\n";
    return s.str();
}

struct ABC_RUN {
    std::string out;
    bool ok = false;
};

ABC_RUN run_abc(const fs::path& dir, const std::string& commands) {
    const fs::path log = dir / "abc.log";
    const std::string cmd = "berkeley-abc -c \"" + commands + "\" > " + log.string() + " 2>&1";
    ABC_RUN r;
    r.ok = std::system(cmd.c_str()) == 0;
    std::ifstream in(log);
    r.out = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return r;
}

// AND nodes and levels of a BLIF file after structural hashing.
std::pair<long, long> ands_and_levels(const fs::path& dir, const fs::path& blif) {
    const ABC_RUN r = run_abc(dir, "read_blif " + blif.string() + "; strash; print_stats");
    static const std::regex stats(R"(and =\s*(\d+)\s+lev =\s*(\d+))");
    std::smatch m;
    if (!r.ok || !std::regex_search(r.out, m, stats)) return {-1, -1};
    return {std::stol(m[1]), std::stol(m[2])};
}

}  // namespace

TEST(EnginesChainRebalance, ArbiterGrantsShareSegmentsAndKeepTheirFunction) {
    TORVANE_REQUIRE_TOOLS("berkeley-abc");
    const fs::path dir = fs::temp_directory_path() / ("engines_chain_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    long rebuilt_ands[2] = {0, 0};  // 64 requesters, as written plainly and factored
    for (auto [n, factored] : {std::pair{24, false}, std::pair{64, false}, std::pair{64, true}}) {
        SCOPED_TRACE(std::to_string(n) + (factored ? " factored" : ""));
        const std::string written = arbiter_blif(n, factored);
        const std::string rebuilt = engines::rebalance_output_chains(written);
        ASSERT_FALSE(rebuilt.empty());
        EXPECT_EQ(rebuilt.substr(0, rebuilt.find("\n.names")), written.substr(0, written.find("\n.names")))
            << "the model, its inputs and outputs stay as written";
        const fs::path a = dir / "written.blif", b = dir / "rebuilt.blif";
        std::ofstream(a) << written;
        std::ofstream(b) << rebuilt;
        const ABC_RUN cec = run_abc(dir, "cec " + a.string() + " " + b.string());
        EXPECT_NE(cec.out.find("Networks are equivalent"), std::string::npos) << cec.out;
        const auto [ands_before, levels_before] = ands_and_levels(dir, a);
        const auto [ands_after, levels_after] = ands_and_levels(dir, b);
        ASSERT_GT(ands_before, 0);
        ASSERT_GT(ands_after, 0);
        EXPECT_LT(ands_after * 10, ands_before * 8) << "shared segments: at least a fifth fewer AND nodes";
        EXPECT_LT(levels_after * 2, levels_before) << "a tree of segments: less than half as deep";
        if (n == 64) rebuilt_ands[factored] = ands_after;
    }
    EXPECT_LT(rebuilt_ands[1] * 100, rebuilt_ands[0] * 108)
        << "how the chains are factored does not change what they share: " << rebuilt_ands[1] << " AND nodes against "
        << rebuilt_ands[0];
    fs::remove_all(dir);
}

TEST(EnginesChainRebalance, LogicTheRebuildingWouldNotShrinkIsLeftAlone) {
    struct CASE {
        const char* what;
        std::string blif;
    } cases[] = {
        {"no chains", ".model m\n.inputs a b c\n.outputs y z\n.names a b y\n11 1\n.names a c z\n1- 1\n-1 1\n.end\n"},
        {"chains too short", arbiter_blif(8)},
        {"one chain, shared with nothing", lone_chain_blif(40)},
        {"registers in the model", ".model m\n.inputs a\n.outputs q\n.latch a q 0\n.end\n"},
        {"an output no cover drives", ".model m\n.inputs a\n.outputs y\n.end\n"},
        {"a loop", ".model m\n.inputs a\n.outputs y\n.names a z y\n11 1\n.names y z\n1 1\n.end\n"},
    };
    for (const CASE& c : cases) EXPECT_EQ(engines::rebalance_output_chains(c.blif), "") << c.what;
}
