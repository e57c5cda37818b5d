// Analysis of generated designs of many distinct small modules, timed as a
// user waits: `torvane_syn` running `analyze_files` on one file of N
// modules, and `yosys -p "read_verilog <file>"` on the same file as the
// yardstick, the two run in turn (A B A B ...) and compared median against
// median. The counters are microseconds per module; they stay flat as N
// grows when the analysis is linear in the module count (its check of every
// module must not cost a walk over all modules per module), and
// ratio_to_yosys aims at 1 or less. TORVANE_BENCH_PAIRS sets the number of
// pairs (3 by default: one pair of 160k modules takes minutes).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "ipc/ipc.h"

namespace fs = std::filesystem;

namespace {

using CLOCK = std::chrono::steady_clock;

int pairs() {
    const char* v = std::getenv("TORVANE_BENCH_PAIRS");
    int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : 3;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A project folder holding the settings, the flow and `many.v` of n
// modules, each with a body of its own; removed with the object. The
// project's top is the first module, so the others are checked apart from
// it, as in a design where most modules sit below a top.
class GENERATED_PROJECT {
public:
    explicit GENERATED_PROJECT(int64_t n) {
        m_dir = fs::temp_directory_path() / ("torvane_analysis_scale_" + std::to_string(::getpid()) + "_" +
                                            std::to_string(n));
        fs::create_directories(m_dir);
        std::ofstream(m_dir / "torvane.settings") << "family = Fenwyr\ntop = m0\n";
        std::ofstream(m_dir / "flow.tcl") << "package require ::torvane::interactive_synthesis\n"
                                             "project_open [pwd]\n"
                                             "analyze_files -files [list many.v]\n";
        std::ofstream v(m_dir / "many.v");
        for (int64_t i = 0; i < n; ++i)
            v << "module m" << i << "(input [7:0] a, input [7:0] b, output [7:0] y);\n"
              << "  localparam [23:0] K = 24'd" << i << ";\n"
              << "  assign y = (a ^ b) + K[7:0] - K[15:8] + K[23:16];\nendmodule\n";
    }
    ~GENERATED_PROJECT() {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    std::string dir() const { return m_dir.string(); }
    std::string file() const { return (m_dir / "many.v").string(); }

private:
    fs::path m_dir;
};

// Wall seconds of one whole process, or -1 when it failed.
double seconds_of(IPC_COMMAND& command) {
    auto t0 = CLOCK::now();
    IPC_RESULT r = command.run();
    double s = std::chrono::duration<double>(CLOCK::now() - t0).count();
    return r.ok() ? s : -1;
}

// Microseconds per module of the analysis by module count, for the growth
// against the smallest count measured.
std::map<int64_t, double>& measured() {
    static std::map<int64_t, double> m;
    return m;
}

void analysis_per_module(benchmark::State& state) {
    if (ipc_find_program("yosys").empty()) {
        state.SkipWithError("yosys is not installed");
        return;
    }
    const int64_t n = state.range(0);
    GENERATED_PROJECT project(n);
    IPC_COMMAND analysis({TORVANE_SYN, "-t", "flow.tcl"});
    analysis.set_working_directory(project.dir());
    analysis.set_time_limit(3600);
    IPC_COMMAND yosys({"yosys", "-q", "-p", "read_verilog " + project.file()});
    yosys.set_time_limit(3600);
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        for (int k = 0; k < pairs(); ++k) {
            double a = seconds_of(analysis);
            double y = seconds_of(yosys);
            if (a < 0 || y < 0) {
                state.SkipWithError(a < 0 ? "analysis failed" : "yosys failed");
                return;
            }
            ours.push_back(a);
            theirs.push_back(y);
        }
    }
    const double per = 1e6 / static_cast<double>(n);
    const double us = median(ours) * per, yosys_us = median(theirs) * per;
    measured()[n] = us;
    const auto& [n0, us0] = *measured().begin();
    state.counters["us_per_module"] = us;
    state.counters["yosys_us_per_module"] = yosys_us;
    state.counters["ratio_to_yosys"] = us / yosys_us;
    state.counters["growth_per_module"] = us / us0;
    std::printf("%lld modules: analysis %.1f us/module (median %.2f s of %zu), yosys read_verilog %.1f us/module "
                "(median %.2f s), ratio %.2f, per-module time %.2fx that at %lld modules\n",
                static_cast<long long>(n), us, median(ours), ours.size(), yosys_us, median(theirs), us / yosys_us,
                us / us0, static_cast<long long>(n0));
    std::fflush(stdout);
}

}  // namespace

BENCHMARK(analysis_per_module)->Arg(10000)->Arg(40000)->Arg(160000)->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();
