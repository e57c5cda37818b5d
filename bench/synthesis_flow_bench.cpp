// The whole synthesis flow as a user waits for it and pays for it:
// `torvane_syn --project DIR FILE` (analyze, elaborate, uniquify, synthesize
// to LUT atoms, report, save) against
// `yosys -q -p "read_verilog FILE; synth -lut 6 -top TOP"`, the two run in
// turn (A B A B A B) and compared median against median, on three figures:
//   wall       the time until the program ends;
//   processor  user and system time of the program and of every process it
//              started, as /usr/bin/time counts them (and also those of
//              processes it left running at its end, which /usr/bin/time
//              would miss: the measuring process adopts and waits for them);
//   peak       the largest resident size of any one of those processes.
// Counters: wall_ratio, cpu_ratio and peak_ratio (aim: processor and peak at
// most 1.0), and the LUT and register counts of both tools.
#include <benchmark/benchmark.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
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
    double wall_s = -1;  // -1: the run failed
    double cpu_s = 0;
    double peak_bytes = 0;
    long luts = -1;      // from what the run printed; -1 when not found
    long registers = -1;
};

// The last match's first group of a pattern in a text, or -1.
long last_number(const std::string& text, const std::regex& pattern) {
    long found = -1;
    std::smatch m;
    for (auto it = text.cbegin(); std::regex_search(it, text.cend(), m, pattern); it = m.suffix().first)
        found = std::stol(m[1]);
    return found;
}

// torvane_syn's closing line, "torvane_syn: finished in ...; N LUTs ...,
// M registers, ..." (the LUT count may be followed by its levels).
std::string closing_line(const std::string& out) {
    size_t at = out.rfind("torvane_syn: finished in");
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
}

// The LUT and register counts a finished run printed: torvane_syn's closing
// line, or yosys' statistics (its "$lut" cells and the sum of its flip-flop
// cells).
void read_counts(const std::string& out, RUN* run) {
    static const std::regex luts(R"((\d+) LUTs)"), registers(R"((\d+) registers)");
    static const std::regex yosys_luts(R"(\$lut\s+(\d+))"), yosys_ff(R"(\$_[A-Z]*DFF[A-Z0-9_]*\s+(\d+))");
    if (std::string line = closing_line(out); !line.empty()) {
        run->luts = last_number(line, luts);
        run->registers = last_number(line, registers);
        return;
    }
    run->luts = last_number(out, yosys_luts);
    size_t last = out.rfind("Number of cells");
    if (last == std::string::npos) return;
    run->registers = 0;
    std::smatch m;
    for (auto it = out.cbegin() + static_cast<std::ptrdiff_t>(last); std::regex_search(it, out.cend(), m, yosys_ff);
         it = m.suffix().first)
        run->registers += std::stol(m[1]);
}

// One run in a forked child that adopts every process the run leaves behind
// and waits for all of them, so that the processor time and resident peak
// of its children are that run's, whole.
RUN run_measured(const std::vector<std::string>& argv, const std::string& dir, const std::string& stat_file) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        IPC_COMMAND cmd(argv);
        cmd.set_time_limit(time_limit_s);
        cmd.set_working_directory(dir);
        auto t0 = CLOCK::now();
        IPC_RESULT r = cmd.run();
        RUN run;
        if (r.ok()) run.wall_s = std::chrono::duration<double>(CLOCK::now() - t0).count();
        while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
        }
        struct rusage usage{};
        ::getrusage(RUSAGE_CHILDREN, &usage);
        run.cpu_s = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        run.peak_bytes = static_cast<double>(usage.ru_maxrss) * 1024;
        std::string out = r.out + r.err;
        if (!stat_file.empty()) {
            std::stringstream stat;
            stat << std::ifstream(fs::path(dir) / stat_file).rdbuf();
            out += stat.str();
        }
        read_counts(out, &run);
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

struct FIGURE {
    const char* name;
    std::vector<double> ours, theirs;
    double ratio() const { return median(ours) / median(theirs); }
};

void against_yosys(benchmark::State& state, const std::string& name, const std::string& file, const std::string& top) {
    if (ipc_find_program("yosys").empty() || ipc_find_program("berkeley-abc").empty()) {
        state.SkipWithError("yosys or berkeley-abc is not installed");
        return;
    }
    if (!fs::exists(file)) {
        state.SkipWithError(("no design file " + file).c_str());
        return;
    }
    const std::string project = make_project(name, file, top);
    const std::string base = fs::path(file).filename().string();
    // synth prints its statistics only to the log -q silences: a stat of
    // its own (a fraction of the run) writes them to a file.
    const std::string yosys_script = "read_verilog " + base + "; synth -lut 6 -top " + top + "; tee -q -o stat.txt stat";
    FIGURE wall{"wall", {}, {}}, cpu{"processor", {}, {}}, peak{"peak", {}, {}};
    RUN a, b;
    for (auto _ : state) {
        for (int k = 0; k < pairs; ++k) {
            fs::remove_all(fs::path(project) / "tv_db");
            a = run_measured({TORVANE_SYN, "--project", ".", base}, project, "");
            b = run_measured({"yosys", "-q", "-p", yosys_script}, project, "stat.txt");
            if (a.wall_s < 0 || b.wall_s < 0) {
                state.SkipWithError(a.wall_s < 0 ? "torvane_syn failed" : "yosys failed");
                fs::remove_all(project);
                return;
            }
            wall.ours.push_back(a.wall_s), wall.theirs.push_back(b.wall_s);
            cpu.ours.push_back(a.cpu_s), cpu.theirs.push_back(b.cpu_s);
            peak.ours.push_back(a.peak_bytes / 1048576), peak.theirs.push_back(b.peak_bytes / 1048576);
        }
    }
    fs::remove_all(project);
    state.counters["ours_wall_s"] = median(wall.ours);
    state.counters["yosys_wall_s"] = median(wall.theirs);
    state.counters["wall_ratio"] = wall.ratio();
    state.counters["ours_cpu_s"] = median(cpu.ours);
    state.counters["yosys_cpu_s"] = median(cpu.theirs);
    state.counters["cpu_ratio"] = cpu.ratio();
    state.counters["ours_peak_MB"] = median(peak.ours);
    state.counters["yosys_peak_MB"] = median(peak.theirs);
    state.counters["peak_ratio"] = peak.ratio();
    state.counters["ours_luts"] = static_cast<double>(a.luts);
    state.counters["yosys_luts"] = static_cast<double>(b.luts);
    state.counters["ours_registers"] = static_cast<double>(a.registers);
    state.counters["yosys_registers"] = static_cast<double>(b.registers);
    std::printf("%s (medians of %d interleaved pairs): wall %.2f s vs yosys %.2f s (ratio %.2f); "
                "processor %.2f s vs %.2f s (ratio %.2f); peak %.0f MB vs %.0f MB (ratio %.2f); "
                "LUTs %ld vs %ld; registers %ld vs %ld\n",
                name.c_str(), pairs, median(wall.ours), median(wall.theirs), wall.ratio(), median(cpu.ours),
                median(cpu.theirs), cpu.ratio(), median(peak.ours), median(peak.theirs), peak.ratio(), a.luts, b.luts,
                a.registers, b.registers);
}

void BM_flow_picorv32(benchmark::State& state) {
    against_yosys(state, "picorv32", std::string(TORVANE_CORPUS) + "/picorv32/picorv32.v", "picorv32");
}
void BM_flow_epfl_arbiter(benchmark::State& state) {
    against_yosys(state, "arbiter", std::string(TORVANE_CORPUS) + "/epfl/arbiter.v", "top");
}
void BM_flow_epfl_cavlc(benchmark::State& state) {
    against_yosys(state, "cavlc", std::string(TORVANE_CORPUS) + "/epfl/cavlc.v", "top");
}
// A small design: the run is mostly fixed start-up.
void BM_flow_epfl_router(benchmark::State& state) {
    against_yosys(state, "router", std::string(TORVANE_CORPUS) + "/epfl/router.v", "top");
}
void BM_flow_example_counter(benchmark::State& state) {
    against_yosys(state, "counter", std::string(TORVANE_EXAMPLES) + "/counter/rtl/counter.v", "counter");
}

}  // namespace

BENCHMARK(BM_flow_picorv32)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_flow_epfl_arbiter)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_flow_epfl_cavlc)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_flow_epfl_router)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_flow_example_counter)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_MAIN();
