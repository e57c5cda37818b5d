// The whole synthesis flow as a user waits for it: `torvane_syn --project
// DIR FILE` (analyze, elaborate, uniquify, synthesize to LUT atoms, save)
// against `yosys -p "read_verilog FILE; synth -lut 6 -top TOP"`, the two run in turn
// in one benchmark (A B A B ...) and compared median against median. Each
// run's peak memory is the largest resident size of the process and of every
// process it started, as /usr/bin/time counts it. Counters: time_ratio and
// peak_ratio (aim: at most 1.0 both), and the LUT and register counts of
// both tools.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "ipc/ipc.h"

namespace {

namespace fs = std::filesystem;
using CLOCK = std::chrono::steady_clock;
constexpr double time_limit_s = 600;
constexpr int pairs = 3;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct RUN {
    double seconds = -1;  // -1: the run failed
    double peak_bytes = 0;
    long luts = -1;       // from what the run printed; -1 when not found
    long registers = -1;
};

// What a finished run printed: the LUT count of torvane_syn's closing line
// or of yosys' statistics (its last "$lut" cell count).
long luts_printed(const std::string& out) {
    static const std::regex ours(R"(; (\d+) LUTs \(\d+ levels\), \d+ registers)");
    static const std::regex yosys(R"(\$lut\s+(\d+))");
    long found = -1;
    std::smatch m;
    for (auto it = out.cbegin(); std::regex_search(it, out.cend(), m, ours); it = m.suffix().first) found = std::stol(m[1]);
    if (found >= 0) return found;
    for (auto it = out.cbegin(); std::regex_search(it, out.cend(), m, yosys); it = m.suffix().first) found = std::stol(m[1]);
    return found;
}

// The register count a finished run printed: torvane_syn's closing line, or
// the sum of the flip-flop cells of yosys' last statistics.
long registers_printed(const std::string& out) {
    static const std::regex ours(R"(LUTs \(\d+ levels\), (\d+) registers)");
    static const std::regex yosys_ff(R"(\$_[A-Z]*DFF[A-Z0-9_]*\s+(\d+))");
    std::smatch m;
    long found = -1;
    for (auto it = out.cbegin(); std::regex_search(it, out.cend(), m, ours); it = m.suffix().first) found = std::stol(m[1]);
    if (found >= 0) return found;
    size_t last = out.rfind("Number of cells");
    if (last == std::string::npos) return -1;
    long sum = 0;
    for (auto it = out.cbegin() + static_cast<std::ptrdiff_t>(last); std::regex_search(it, out.cend(), m, yosys_ff);
         it = m.suffix().first)
        sum += std::stol(m[1]);
    return sum;
}

// One run in a forked child, so that the resident peak of the processes it
// waits for is that run's alone.
RUN run_measured(const std::vector<std::string>& argv, const std::string& dir) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        IPC_COMMAND cmd(argv);
        cmd.set_time_limit(time_limit_s);
        cmd.set_working_directory(dir);
        auto t0 = CLOCK::now();
        IPC_RESULT r = cmd.run();
        RUN run;
        if (r.ok()) run.seconds = std::chrono::duration<double>(CLOCK::now() - t0).count();
        struct rusage usage{};
        ::getrusage(RUSAGE_CHILDREN, &usage);
        run.peak_bytes = static_cast<double>(usage.ru_maxrss) * 1024;
        run.luts = luts_printed(r.out + r.err);
        run.registers = registers_printed(r.out + r.err);
        ssize_t n = ::write(fds[1], &run, sizeof run);
        ::_exit(n == sizeof run ? 0 : 1);
    }
    ::close(fds[1]);
    RUN run;
    if (pid < 0 || ::read(fds[0], &run, sizeof run) != sizeof run) run = RUN{};
    ::close(fds[0]);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    return run;
}

// A project folder with the design's file and settings.
std::string make_project(const std::string& name, const std::string& file, const std::string& top) {
    fs::path dir = fs::temp_directory_path() / ("torvane_flow_bench_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "torvane.settings") << "family = Fenwyr\ntop = " << top << "\n";
    fs::copy_file(file, dir / fs::path(file).filename());
    return dir.string();
}

void against_yosys(benchmark::State& state, const std::string& name, const std::string& file, const std::string& top) {
    if (ipc_find_program("yosys").empty() || ipc_find_program("berkeley-abc").empty()) {
        state.SkipWithError("yosys or berkeley-abc is not installed");
        return;
    }
    const std::string project = make_project(name, file, top);
    const std::string base = fs::path(file).filename().string();
    std::vector<double> our_s, their_s, our_peak, their_peak;
    long our_luts = -1, their_luts = -1, our_registers = -1, their_registers = -1;
    for (auto _ : state) {
        for (int k = 0; k < pairs; ++k) {
            fs::remove_all(fs::path(project) / "tv_db");
            RUN a = run_measured({TORVANE_SYN, "--project", ".", base}, project);
            RUN b = run_measured({"yosys", "-p", "read_verilog " + base + "; synth -lut 6 -top " + top}, project);
            if (a.seconds < 0 || b.seconds < 0) {
                state.SkipWithError(a.seconds < 0 ? "torvane_syn failed" : "yosys failed");
                fs::remove_all(project);
                return;
            }
            our_s.push_back(a.seconds);
            their_s.push_back(b.seconds);
            our_peak.push_back(a.peak_bytes);
            their_peak.push_back(b.peak_bytes);
            our_luts = a.luts;
            their_luts = b.luts;
            our_registers = a.registers;
            their_registers = b.registers;
        }
    }
    fs::remove_all(project);
    const double ours = median(our_s), theirs = median(their_s);
    const double ours_mb = median(our_peak) / 1048576, theirs_mb = median(their_peak) / 1048576;
    state.counters["ours_s"] = ours;
    state.counters["yosys_s"] = theirs;
    state.counters["time_ratio"] = ours / theirs;
    state.counters["ours_peak_MB"] = ours_mb;
    state.counters["yosys_peak_MB"] = theirs_mb;
    state.counters["peak_ratio"] = ours_mb / theirs_mb;
    state.counters["ours_luts"] = static_cast<double>(our_luts);
    state.counters["yosys_luts"] = static_cast<double>(their_luts);
    state.counters["ours_registers"] = static_cast<double>(our_registers);
    state.counters["yosys_registers"] = static_cast<double>(their_registers);
    std::printf("%s: time %.2f s vs yosys %.2f s (ratio %.2f); peak %.0f MB vs %.0f MB (ratio %.2f); "
                "LUTs %ld vs %ld (ratio %.2f); registers %ld vs %ld\n",
                name.c_str(), ours, theirs, ours / theirs, ours_mb, theirs_mb, ours_mb / theirs_mb, our_luts,
                their_luts, their_luts > 0 ? static_cast<double>(our_luts) / static_cast<double>(their_luts) : 0.0,
                our_registers, their_registers);
}

void BM_flow_picorv32(benchmark::State& state) {
    against_yosys(state, "picorv32", std::string(TORVANE_CORPUS) + "/picorv32/picorv32.v", "picorv32");
}
void BM_flow_epfl_arbiter(benchmark::State& state) {
    against_yosys(state, "arbiter", std::string(TORVANE_CORPUS) + "/epfl/arbiter.v", "top");
}

}  // namespace

BENCHMARK(BM_flow_picorv32)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_flow_epfl_arbiter)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_MAIN();
