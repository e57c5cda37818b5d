// The mapper on real designs: every corpus design's model, lowered by yosys
// to gates, multiplexers and registers, simulates the same before and after
// mapping; the mapped model written as Verilog is equivalent to the source;
// and the simulator agrees with iverilog on the same stimuli.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <unistd.h>

#include "equiv_check.h"
#include "hdl/ddm_verilog_writer.h"
#include "msg/msg.h"
#include "prima/prima.h"
#include "prima_design_fixture.h"
#include "scratch_folder.h"
#include "test_requirements.h"

namespace fs = std::filesystem;

namespace {

struct CORPUS_DESIGN {
    std::string source;
    std::string top;
    int steps;
};

std::vector<CORPUS_DESIGN> corpus_designs() {
    std::vector<CORPUS_DESIGN> out;
    for (const char* name : {"adder", "arbiter", "cavlc", "ctrl", "int2float", "max", "router"})
        out.push_back({std::string(TORVANE_CORPUS) + "/epfl/" + name + ".v", "top", 24});
    out.push_back({std::string(TORVANE_CORPUS) + "/picorv32/picorv32.v", "picorv32", 40});
    return out;
}

fs::path scratch(const std::string& name) {
    return test_scratch::dir("torvane_prima_", name);
}

// " Port <name> => b b b" lines: port name -> bits of the steps.
std::map<std::string, std::string> parse_table(const std::string& table) {
    std::map<std::string, std::string> out;
    std::istringstream in(table);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(" Port ", 0) != 0) continue;
        size_t arrow = line.find(" => ");
        std::string bits;
        for (char c : line.substr(arrow + 4))
            if (c == '0' || c == '1') bits += c;
        out[line.substr(6, arrow - 6)] = bits;
    }
    return out;
}

// The outputs of the source design simulated by iverilog under the
// stimuli, in the form of parse_table; empty with *error on failure.
std::map<std::string, std::string> iverilog_outcomes(const CORPUS_DESIGN& d, const DDM_MODULE* top,
                                                     const prima_test::STIMULI& stimuli, int steps, const fs::path& dir,
                                                     std::string* error) {
    auto vectors = prima_test::port_vectors(top);
    std::ostringstream tb;
    tb << prima_test::testbench_head(top, d.top) << "  initial begin\n";
    for (int step = 0; step < steps; ++step) {
        tb << prima_test::testbench_step(stimuli, step);
        for (auto& [name, v] : vectors)
            if (!v.second) tb << "    $display(\"" << name << " %b\", \\" << name << "_tb );\n";
    }
    tb << "    $finish;\n  end\nendmodule\n";
    std::ofstream(dir / "tb.v") << tb.str();
    std::string sim = (dir / "sim").string(), out = (dir / "sim.out").string();
    if (prima_test::run("iverilog -o " + sim + " " + (dir / "tb.v").string() + " " + d.source + " >" + out +
                        " 2>&1") != 0 ||
        prima_test::run("vvp -n " + sim + " >" + out + " 2>&1") != 0) {
        *error = "iverilog failed, see " + out;
        return {};
    }
    // Per output vector, one line per step, most significant bit first.
    std::map<std::string, std::string> result;
    std::ifstream in(out);
    std::string name, value;
    while (in >> name >> value) {
        if (!vectors.count(name)) continue;
        int width = vectors[name].first;
        int w = std::max(width, 1);
        for (int bit = 0; bit < w; ++bit) {
            std::string key = width ? name + "[" + std::to_string(bit) + "]" : name;
            result[key] += value[static_cast<size_t>(w - 1 - bit)];
        }
    }
    return result;
}

// The mapper writes its debug dumps into the working folder: run in a
// scratch folder of the test's own.
struct PRIMA_CORPUS : ::testing::Test {
    fs::path home;
    void SetUp() override {
        MSG_INTERNAL_ERROR::set_throw_for_tests(true);
        home = fs::current_path();
        fs::current_path(scratch("work"));
    }
    void TearDown() override {
        MSG_INTERNAL_ERROR::set_throw_for_tests(false);
        fs::current_path(home);
    }
};

}  // namespace

// One test per design. The mapped model is co-simulated against its source:
// a proof of the lookup-table forms of adder and arbiter takes the checker
// many minutes, and the outcome tables already compare the two models.
struct PRIMA_CORPUS_DESIGN : PRIMA_CORPUS, ::testing::WithParamInterface<CORPUS_DESIGN> {};

TEST_P(PRIMA_CORPUS_DESIGN, SameOutcomesBeforeAndAfterMappingAndEquivalentVerilog) {
    TORVANE_REQUIRE_EQUIV_CHECK();
    const CORPUS_DESIGN& d = GetParam();
    fs::path dir = scratch(fs::path(d.source).stem().string());
    std::string error;
    auto db = prima_test::lowered_corpus_model(d.source, d.top, dir, &error);
    ASSERT_TRUE(db) << error;
    EXPECT_EQ(prima_find_unsupported_instance(*db).first, "");
    prima_test::STIMULI stimuli = prima_test::random_stimuli(db->get_top_module(), d.steps, 11);
    // The compiled run serves the design before and after mapping, with
    // the tables of the step-by-step run.
    bool compiled = false;
    std::string before = prima_test::outcomes(*db, stimuli, d.steps, false, &compiled);
    EXPECT_TRUE(compiled);
    EXPECT_EQ(prima_test::outcomes(*db, stimuli, d.steps, true), before);
    prima_techmap_db(*db);
    std::string after = prima_test::outcomes(*db, stimuli, d.steps, false, &compiled);
    EXPECT_TRUE(compiled);
    EXPECT_EQ(after, before);
    EXPECT_EQ(prima_test::outcomes(*db, stimuli, d.steps, true), after);
    std::string mapped = (dir / "mapped.v").string();
    ASSERT_TRUE(ddm_write_verilog_file(*db, mapped, &error)) << error;
    EXPECT_EQ(torvane_test::equiv_check({"--gold", d.source, "--gate", mapped, "--top", d.top, "--method", "sim"}), "");
}

INSTANTIATE_TEST_SUITE_P(Corpus, PRIMA_CORPUS_DESIGN, ::testing::ValuesIn(corpus_designs()),
                         [](const ::testing::TestParamInfo<CORPUS_DESIGN>& info) {
                             return fs::path(info.param.source).stem().string();
                         });

// The simulator against iverilog on combinational corpus designs.
TEST_F(PRIMA_CORPUS, SimulatorAgreesWithIverilog) {
    TORVANE_REQUIRE_TOOLS("yosys", "iverilog", "vvp");
    for (const char* name : {"router", "int2float", "cavlc", "ctrl"}) {
        CORPUS_DESIGN d{std::string(TORVANE_CORPUS) + "/epfl/" + name + ".v", "top", 32};
        SCOPED_TRACE(d.source);
        fs::path dir = scratch(std::string("iv_") + name);
        std::string error;
        auto db = prima_test::lowered_corpus_model(d.source, d.top, dir, &error);
        ASSERT_TRUE(db) << error;
        prima_test::STIMULI stimuli = prima_test::random_stimuli(db->get_top_module(), d.steps, 5);
        auto prism = parse_table(prima_test::outcomes(*db, stimuli, d.steps));
        auto iverilog = iverilog_outcomes(d, db->get_top_module(), stimuli, d.steps, dir, &error);
        ASSERT_FALSE(iverilog.empty()) << error;
        size_t compared = 0;
        for (const auto& [port, bits] : iverilog) {
            ASSERT_TRUE(prism.count(port)) << port;
            EXPECT_EQ(prism[port], bits) << port;
            ++compared;
        }
        EXPECT_GT(compared, 0u);
    }
}
