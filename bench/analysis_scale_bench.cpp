// Analysis of generated designs of many small modules, timed as a user waits:
// `torvane_syn` running `analyze_files` on one file of N modules, with
// `yosys -p "read_verilog <file>"` on the same file alongside as the
// yardstick. The counters are microseconds per module; with hashed unit
// lookups they stay flat as N grows (a lookup that scans every unit makes
// them grow with N).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "ipc/ipc.h"

namespace fs = std::filesystem;

namespace {

using CLOCK = std::chrono::steady_clock;

// A project folder holding the settings, the flow and `many.v` of n
// modules; removed with the object.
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
            v << "module m" << i << "(input a, input b, output y); assign y = a ^ b; endmodule\n";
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

double seconds_of(const IPC_COMMAND& command, bool& ok) {
    auto t0 = CLOCK::now();
    IPC_RESULT r = command.run();
    ok = r.ok();
    return std::chrono::duration<double>(CLOCK::now() - t0).count();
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
    analysis.set_time_limit(1800);
    IPC_COMMAND yosys({"yosys", "-q", "-p", "read_verilog " + project.file()});
    yosys.set_time_limit(1800);
    double analysis_s = 0, yosys_s = 0;
    for (auto _ : state) {
        bool analysis_ok = false, yosys_ok = false;
        analysis_s += seconds_of(analysis, analysis_ok);
        yosys_s += seconds_of(yosys, yosys_ok);
        if (!analysis_ok || !yosys_ok) {
            state.SkipWithError("analysis or yosys failed");
            return;
        }
    }
    const double per = 1e6 / static_cast<double>(n * state.iterations());
    state.counters["us_per_module"] = analysis_s * per;
    state.counters["yosys_us_per_module"] = yosys_s * per;
    std::printf("%lld modules: analysis %.1f us/module (%.2f s), yosys read_verilog %.1f us/module\n",
                static_cast<long long>(n), analysis_s * per, analysis_s / state.iterations(), yosys_s * per);
}

}  // namespace

BENCHMARK(analysis_per_module)->Arg(10000)->Arg(40000)->Arg(160000)->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();
