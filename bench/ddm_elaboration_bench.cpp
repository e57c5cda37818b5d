// The design-model elaboration against the gate-level elaboration, as a
// user waits for them, on picorv32 and the EPFL arbiter, the design the
// project's one source file:
//   A  torvane_syn --project DIR --dni -t flow.tcl  (analyze_files,
//                                                   elaborate_ddm, post_elab_ddm)
//   B  torvane_syn --project DIR -t flow.tcl        (analyze_files, elaborate)
// each a whole process with its children. One pair (A and B) warms the
// caches first; then nine pairs run, every other one with B first, and
// each pair gives the ratio A/B of processor time (user and system time of
// the process and the processes it waited for) and of wall time. One run's
// processor time swings by a fifth on a busy machine: the counters are the
// median of the pair ratios, cpu_ratio and wall_ratio (aim: at most 1.2),
// with the smallest and largest pair ratio of processor time
// (cpu_ratio_min, cpu_ratio_max) to show the swing, and the median times
// of each road. bytes_per_instance is the design model's own bytes per
// instance of the elaborated model (aim: at most 300), measured in this
// process, and heap_bytes_per_instance the heap the loaded model holds per
// instance, side records (source places, properties) and the primitive
// cells the library makes on first use included.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ddm/ddm.h"
#include "hdl/ddm_yosys_json.h"

namespace {

namespace fs = std::filesystem;
using CLOCK = std::chrono::steady_clock;
constexpr int pairs = 9;

struct RUN {
    double wall_s = -1;  // -1: the run failed
    double cpu_s = 0;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Runs argv in dir with its output to a file; the child's processor time
// counts the processes it waited for.
RUN run_process(const std::vector<std::string>& argv, const std::string& dir) {
    auto t0 = CLOCK::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(127);
        std::FILE* log = std::freopen("run.log", "w", stdout);
        if (!log || ::dup2(::fileno(stdout), 2) < 0) ::_exit(127);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return {};
    RUN run;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        run.wall_s = std::chrono::duration<double>(CLOCK::now() - t0).count();
    run.cpu_s = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return run;
}

// A fresh project folder with the settings for top and design, and a
// flow script of the given steps.
std::string project(const std::string& name, const std::string& top, const std::string& design,
                    const std::string& steps) {
    fs::path dir = fs::temp_directory_path() / ("ddm_elab_bench_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "torvane.settings") << "family = Fenwyr\ntop = " << top << "\nsource = " << design << "\n";
    std::ofstream(dir / "flow.tcl") << "package require ::torvane::interactive_synthesis\n" << steps;
    return dir.string();
}

size_t heap_in_use() {
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

size_t count_instances(const DDM_DB& db) {
    size_t n = 0;
    for (DDM_MODULE* m : db.iter_modules()) n += m->num_instances();
    return n;
}

// One run of each road (the model road first when ddm_first), their
// projects removed afterwards; false with the failed run's log named in
// *error.
bool run_pair(const std::string& top, const std::string& design, bool ddm_first, RUN* ddm, RUN* gate,
              std::string* error) {
    const std::string a = project("ddm", top, design, "analyze_files\nelaborate_ddm\npost_elab_ddm\n");
    const std::string b = project("gate", top, design, "analyze_files\nelaborate\n");
    auto run_ddm = [&] { *ddm = run_process({TORVANE_SYN, "--project", a, "--dni", "-t", "flow.tcl"}, a); };
    auto run_gate = [&] { *gate = run_process({TORVANE_SYN, "--project", b, "-t", "flow.tcl"}, b); };
    if (ddm_first) run_ddm(), run_gate();
    else run_gate(), run_ddm();
    if (ddm->wall_s < 0 || gate->wall_s < 0) {
        *error = "a run failed; see " + (ddm->wall_s < 0 ? a : b) + "/run.log";
        return false;
    }
    fs::remove_all(a);
    fs::remove_all(b);
    return true;
}

void ddm_against_gate_road(benchmark::State& state, const std::string& file, const std::string& top) {
    const std::string design = std::string(TORVANE_CORPUS) + "/" + file;
    std::vector<double> ddm_cpu, gate_cpu, cpu_ratio, wall_ratio;
    std::string error;
    for (auto _ : state) {
        RUN ddm, gate;
        if (!run_pair(top, design, true, &ddm, &gate, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        for (int i = 0; i < pairs; ++i) {
            if (!run_pair(top, design, i % 2 == 1, &ddm, &gate, &error)) {
                state.SkipWithError(error.c_str());
                return;
            }
            ddm_cpu.push_back(ddm.cpu_s);
            gate_cpu.push_back(gate.cpu_s);
            cpu_ratio.push_back(ddm.cpu_s / std::max(gate.cpu_s, 1e-9));
            wall_ratio.push_back(ddm.wall_s / std::max(gate.wall_s, 1e-9));
        }
    }
    state.counters["ddm_cpu_s"] = median(ddm_cpu);
    state.counters["gate_cpu_s"] = median(gate_cpu);
    state.counters["cpu_ratio"] = median(cpu_ratio);
    state.counters["cpu_ratio_min"] = *std::min_element(cpu_ratio.begin(), cpu_ratio.end());
    state.counters["cpu_ratio_max"] = *std::max_element(cpu_ratio.begin(), cpu_ratio.end());
    state.counters["wall_ratio"] = median(wall_ratio);

    DDM_YOSYS_OPTIONS options;
    options.top = top;
    const size_t heap_before = heap_in_use();
    std::unique_ptr<DDM_DB> db = ddm_load_verilog({design}, options, &error);
    const size_t heap_after = heap_in_use();
    if (!db) {
        state.SkipWithError(error.c_str());
        return;
    }
    const size_t instances = count_instances(*db);
    state.counters["instances"] = static_cast<double>(instances);
    state.counters["bytes_per_instance"] = static_cast<double>(db->memory_bytes()) / std::max<size_t>(instances, 1);
    state.counters["heap_bytes_per_instance"] =
        static_cast<double>(heap_after - std::min(heap_before, heap_after)) / std::max<size_t>(instances, 1);
}

void BM_DdmElaborationPicorv32(benchmark::State& state) {
    ddm_against_gate_road(state, "picorv32/picorv32.v", "picorv32");
}
void BM_DdmElaborationArbiter(benchmark::State& state) { ddm_against_gate_road(state, "epfl/arbiter.v", "top"); }

BENCHMARK(BM_DdmElaborationPicorv32)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_DdmElaborationArbiter)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
