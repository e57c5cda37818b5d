// The design-model simulator against iverilog on picorv32: the same design
// (lowered by yosys to gates, multiplexers and registers) and the same
// random stimuli, repeated to the same length, simulated by PRISM in
// process and by vvp on the source. Prints both speeds in clock cycles per
// second and their ratio, and the speed of PRISM's step-by-step run on a
// short stretch of the stimuli.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "../tests/support/prima_design_fixture.h"
#include "msg/msg.h"

namespace fs = std::filesystem;

namespace {

constexpr int k_steps = 200;      // random stimuli, repeated
constexpr int k_repeats = 50;     // both simulators run the stimuli this often, to outweigh vvp's start
constexpr int k_slow_steps = 40;  // the step-by-step run takes seconds for these

struct SETUP {
    std::unique_ptr<DDM_DB> db;
    prima_test::STIMULI stimuli;
    prima_test::STIMULI repeated;       // the stimuli k_repeats times
    prima_test::STIMULI short_stimuli;  // their first k_slow_steps steps
    std::string sim;  // compiled iverilog test bench
    std::string error;
};

SETUP& setup() {
    static SETUP s = [] {
        SETUP out;
        fs::path dir = fs::temp_directory_path() / ("torvane_prism_bench_" + std::to_string(::getpid()));
        std::string source = std::string(TORVANE_CORPUS) + "/picorv32/picorv32.v";
        out.db = prima_test::lowered_corpus_model(source, "picorv32", dir, &out.error);
        if (!out.db) return out;
        out.stimuli = prima_test::random_stimuli(out.db->get_top_module(), k_steps, 3);
        out.repeated = out.stimuli;
        out.short_stimuli = out.stimuli;
        for (auto& [port, bits] : out.short_stimuli.bits) bits.resize(k_slow_steps);
        for (auto& [port, bits] : out.repeated.bits) {
            std::string once = bits;
            for (int r = 1; r < k_repeats; ++r) bits += once;
        }
        // A test bench applying the same stimuli, repeated.
        std::ostringstream tb;
        tb << prima_test::testbench_head(out.db->get_top_module(), "picorv32") << "  initial begin\n    for (r = 0; r < "
           << k_repeats << "; r = r + 1) begin\n";
        for (int step = 0; step < k_steps; ++step) tb << prima_test::testbench_step(out.stimuli, step);
        tb << "    end\n    $finish;\n  end\nendmodule\n";
        std::ofstream(dir / "tb.v") << tb.str();
        out.sim = (dir / "sim").string();
        if (prima_test::run("iverilog -o " + out.sim + " " + (dir / "tb.v").string() + " " + source + " >/dev/null 2>&1"))
            out.error = "iverilog failed";
        return out;
    }();
    return s;
}

double processor_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

double g_prism_cycles_per_second = 0;
double g_iverilog_cycles_per_second = 0;

// The whole of PRISM's work: the test bench set up, the run, and the
// outcome table written; the run and the table are also timed apart.
void BM_prism_picorv32(benchmark::State& state) {
    SETUP& s = setup();
    if (!s.db) return state.SkipWithError(s.error.c_str());
    double seconds = 0, run_seconds = 0, table_seconds = 0;
    for (auto _ : state) {
        double start = processor_seconds();
        DNA_DDM_ADAPTER adapter(PRIMA_DEVICE_FAMILY);
        PRISM_ENGINE engine(adapter, PRIMA_SETTINGS{}, k_steps * k_repeats);
        for (const auto& [port, bits] : s.repeated.bits) engine.set_stimulus(port, bits);
        double run_start = processor_seconds();
        engine.run(s.db->get_top_module(), prima_leaf_instances(*s.db));
        double table_start = processor_seconds();
        std::ostringstream table;
        engine.print_outcomes(table, s.db->get_top_module());
        double end = processor_seconds();
        seconds += end - start;
        run_seconds += table_start - run_start;
        table_seconds += end - table_start;
        if (!engine.ran_compiled()) return state.SkipWithError("the compiled run declined the design");
    }
    double n = static_cast<double>(state.iterations());
    g_prism_cycles_per_second = (k_steps / 2.0) * k_repeats * n / seconds;
    state.counters["cycles_per_second"] = g_prism_cycles_per_second;
    state.counters["run_ms"] = 1000 * run_seconds / n;
    state.counters["table_ms"] = 1000 * table_seconds / n;
}
BENCHMARK(BM_prism_picorv32)->Unit(benchmark::kMillisecond)->Iterations(3);

double g_step_by_step_cycles_per_second = 0;

void BM_prism_step_by_step_picorv32(benchmark::State& state) {
    SETUP& s = setup();
    if (!s.db) return state.SkipWithError(s.error.c_str());
    double seconds = 0;
    for (auto _ : state) {
        double start = processor_seconds();
        prima_test::outcomes(*s.db, s.short_stimuli, k_slow_steps, true);
        seconds += processor_seconds() - start;
    }
    g_step_by_step_cycles_per_second = (k_slow_steps / 2.0) * static_cast<double>(state.iterations()) / seconds;
    state.counters["cycles_per_second"] = g_step_by_step_cycles_per_second;
}
BENCHMARK(BM_prism_step_by_step_picorv32)->Unit(benchmark::kMillisecond)->Iterations(1);

// vvp is a child process: its own processor time is measured (wall time
// of the run, which on a loaded machine also counts waiting, would favour
// the in-process simulator).
void BM_iverilog_picorv32(benchmark::State& state) {
    SETUP& s = setup();
    if (!s.db || !s.error.empty()) return state.SkipWithError(s.error.c_str());
    double seconds = 0;
    for (auto _ : state) {
        std::string times = s.sim + ".time";
        prima_test::run("/usr/bin/time -f '%U %S' -o " + times + " vvp -n " + s.sim + " >/dev/null 2>&1");
        double user = 0, sys = 0;
        std::ifstream(times) >> user >> sys;
        seconds += user + sys;
    }
    g_iverilog_cycles_per_second =
        (k_steps / 2.0) * k_repeats * static_cast<double>(state.iterations()) / seconds;
    state.counters["cycles_per_second"] = g_iverilog_cycles_per_second;
}
BENCHMARK(BM_iverilog_picorv32)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    MSG_INTERNAL_ERROR::set_throw_for_tests(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_prism_cycles_per_second > 0 && g_iverilog_cycles_per_second > 0)
        std::printf("PRISM %.1f cycles/s, iverilog %.1f cycles/s, PRISM / iverilog = %.3g\n", g_prism_cycles_per_second,
                    g_iverilog_cycles_per_second, g_prism_cycles_per_second / g_iverilog_cycles_per_second);
    if (g_step_by_step_cycles_per_second > 0)
        std::printf("PRISM step by step %.1f cycles/s\n", g_step_by_step_cycles_per_second);
    return 0;
}
