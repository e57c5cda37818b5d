// Uniquify (with its post-uniquify and pre-synthesis processing) of picorv32
// and epfl/arbiter.v, run by torvane_syn on a one-partition project after
// analyze_files and elaborate; the flow times the uniquify command alone.
// It is compared, in the same run, with
//   yosys -p "read_verilog <file>; hierarchy; proc; flatten; opt_clean"
// minus the time of `yosys -p "read_verilog <file>"`. Counters: the uniquify
// time per elaborated node, the peak resident memory of the torvane_syn run
// and "ratio_to_yosys", the mean uniquify time over the yosys time (aim: at
// most 1.0).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "hdb/hdb.h"
#include "hdl/hdl_elaborate.h"
#include "ipc/ipc.h"
#include "sgate/sgate.h"

namespace {

namespace fs = std::filesystem;

double seconds_of(const std::vector<std::string>& argv) {
    IPC_COMMAND cmd(argv);
    cmd.set_time_limit(600);
    auto t0 = std::chrono::steady_clock::now();
    IPC_RESULT r = cmd.run();
    auto t1 = std::chrono::steady_clock::now();
    return r.ok() ? std::chrono::duration<double>(t1 - t0).count() : -1;
}

// The best of three runs of the yosys passes over the file, less its read.
double yosys_baseline(const std::string& file) {
    double full = 1e30, read = 1e30;
    for (int k = 0; k < 3; ++k) {
        double f = seconds_of({"yosys", "-q", "-p", "read_verilog " + file + "; hierarchy; proc; flatten; opt_clean"});
        double r = seconds_of({"yosys", "-q", "-p", "read_verilog " + file});
        if (f < 0 || r < 0) return -1;
        full = std::min(full, f);
        read = std::min(read, r);
    }
    return std::max(full - read, 1e-6);
}

size_t elaborated_nodes(const std::string& file, const std::string& top) {
    std::unique_ptr<HDB_NAMESPACE> ns(HDB_NAMESPACE::create());
    CDB_SGATE_HIERARCHY h;
    HDL_ELAB_RESULT r;
    HDL_ELAB_REQUEST req;
    req.sources = {file};
    req.top = top;
    return hdl_elaborate(req, ns->get_root(), &h, &r) ? h.get_netlist()->node_count() : 0;
}

// A project folder with the design and a flow that prints the uniquify time.
fs::path make_project(const std::string& file, const std::string& top) {
    fs::path dir = fs::temp_directory_path() / ("uniquify_bench_" + top + "_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::copy_file(file, dir / fs::path(file).filename(), fs::copy_options::overwrite_existing);
    std::ofstream(dir / "torvane.settings") << "family = Fenwyr\ntop = " << top << "\n";
    std::ofstream(dir / "flow.tcl") << "package require ::torvane::interactive_synthesis\n"
                                    << "project_open [pwd]\n"
                                    << "analyze_files -files " << fs::path(file).filename().string() << "\n"
                                    << "elaborate\n"
                                    << "set t0 [clock microseconds]\n"
                                    << "uniquify\n"
                                    << "puts \"uniquify_us [expr {[clock microseconds] - $t0}]\"\n";
    return dir;
}

// Seconds of the uniquify command in one torvane_syn run; -1 on failure.
double uniquify_seconds(const fs::path& dir, std::string& why) {
    IPC_COMMAND cmd({TORVANE_SYN, "-t", "flow.tcl"});
    cmd.set_working_directory(dir.string());
    cmd.set_time_limit(600);
    IPC_RESULT r = cmd.run();
    const size_t at = r.out.find("uniquify_us ");
    if (!r.ok() || at == std::string::npos) {
        why = r.out + r.err;
        return -1;
    }
    return std::atof(r.out.c_str() + at + 12) / 1e6;
}

double peak_child_rss_mb() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void run(benchmark::State& state, const std::string& file, const std::string& top) {
    if (ipc_find_program("yosys").empty()) {
        state.SkipWithError("yosys is not installed");
        return;
    }
    const double baseline = yosys_baseline(file);
    if (baseline < 0) {
        state.SkipWithError("yosys baseline failed");
        return;
    }
    const size_t nodes = elaborated_nodes(file, top);
    const fs::path dir = make_project(file, top);
    double total = 0;
    for (auto _ : state) {
        std::string why;
        const double t = uniquify_seconds(dir, why);
        if (t < 0) {
            state.SkipWithError(("torvane_syn failed: " + why.substr(0, 400)).c_str());
            break;
        }
        state.SetIterationTime(t);
        total += t;
    }
    fs::remove_all(dir);
    const double mean = total / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["us_per_node"] = nodes ? mean * 1e6 / static_cast<double>(nodes) : 0;
    state.counters["peak_rss_mb"] = peak_child_rss_mb();
    state.counters["yosys_s"] = baseline;
    state.counters["ratio_to_yosys"] = mean / baseline;
    std::printf("%s: uniquify %.4f s, yosys flatten/opt_clean %.4f s, ratio %.2f\n", top.c_str(), mean, baseline,
                mean / baseline);
}

void BM_uniquify_picorv32(benchmark::State& state) {
    run(state, std::string(TORVANE_CORPUS) + "/picorv32/picorv32.v", "picorv32");
}
void BM_uniquify_epfl_arbiter(benchmark::State& state) {
    run(state, std::string(TORVANE_CORPUS) + "/epfl/arbiter.v", "top");
}

}  // namespace

BENCHMARK(BM_uniquify_picorv32)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_uniquify_epfl_arbiter)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_MAIN();
