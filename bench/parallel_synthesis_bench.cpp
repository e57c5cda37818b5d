// Wall time of the default flow on eight EPFL circuits under one top (the
// top's netlist falls apart into eight pieces; a mix of small circuits, and
// eight of the comparator circuit, whose mapping is most of the run), serially and with parallel
// synthesis at 1, 2, 4 and 8 helper processes; with the main process's own
// peak resident memory (its helpers not counted), read from its
// /proc/PID/status while it runs, and the processor time of the whole run
// (the main process, its helpers and the tools they ran).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ipc/ipc.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct RUN {
    double wall_s = -1;
    double main_peak_mb = 0;
    double cpu_s = 0;
};

double vm_hwm_mb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// circuits: the eight circuit names for make_eight_circuits.py, empty for
// its own mix.
RUN run_flow(int helpers, const std::string& circuits) {
    const fs::path dir = fs::temp_directory_path() / ("torvane_parallel_bench_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "torvane.settings") << "family = Fenwyr\ntop = top\n";
    const std::string design = (dir / "eight_pieces.v").string();
    std::vector<std::string> make = {"python3", std::string(TORVANE_TEST_DATA) + "/parallel/make_eight_circuits.py",
                                     design};
    if (!circuits.empty()) make.push_back(circuits);
    if (!IPC_COMMAND(make).run().ok()) return {};
    std::vector<std::string> words = {TORVANE_SYN, "--project", dir.string(), "--netlist",
                                      (dir / "netlist.v").string(), design};
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    if (helpers != 0) {
        env.emplace_back("TORVANE_INI_parallel_synthesis=on");
        env.push_back("TORVANE_INI_num_parallel_processors=" + std::to_string(std::max(helpers, 1)));
    }
    if (helpers < 0) env.emplace_back("TORVANE_INI_parallel_synthesis_helper_do_no_optimization=on");
    std::vector<char*> argv, envp;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    RUN run;
    pid_t pid = 0;
    const auto t0 = std::chrono::steady_clock::now();
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        struct rusage usage {};
        while (::wait4(pid, &status, WNOHANG, &usage) == 0) {
            run.main_peak_mb = std::max(run.main_peak_mb, vm_hwm_mb(pid));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            run.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // The child's figures include those of the processes it waited for.
        auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
        run.cpu_s = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }
    posix_spawn_file_actions_destroy(&actions);
    fs::remove_all(dir);
    return run;
}

// Mean wall times of the two serial runs (0 and -1) of each design, which
// run first: the speed-ups of the runs with helpers are printed against both.
struct SERIAL_WALLS {
    double serial_s = 0, in_turn_s = 0;
};

void run_pieces(benchmark::State& state, const std::string& circuits, SERIAL_WALLS& serial) {
    const int helpers = static_cast<int>(state.range(0));
    RUN run;
    double cpu_s = 0, wall_s = 0;
    for (auto _ : state) {
        run = run_flow(helpers, circuits);
        if (run.wall_s < 0) {
            state.SkipWithError("torvane_syn failed");
            return;
        }
        state.SetIterationTime(run.wall_s);
        cpu_s += run.cpu_s;
        wall_s += run.wall_s;
    }
    wall_s /= static_cast<double>(state.iterations());
    if (helpers == 0) serial.serial_s = wall_s;
    if (helpers < 0) serial.in_turn_s = wall_s;
    if (serial.serial_s > 0) state.counters["speedup_vs_serial"] = serial.serial_s / wall_s;
    // The in-turn run is the serial run whose atoms the helpers' runs match
    // byte for byte: the speed-up the aim (0.7 x helpers) is set for.
    if (serial.in_turn_s > 0) state.counters["speedup_vs_in_turn"] = serial.in_turn_s / wall_s;
    if (helpers > 0) state.counters["aim_vs_in_turn"] = 0.7 * helpers;
    state.counters["helpers"] = helpers;
    state.counters["main_peak_MB"] = run.main_peak_mb;
    state.counters["cpu_s"] = cpu_s / static_cast<double>(state.iterations());
}

void BM_eight_pieces(benchmark::State& state) {
    static SERIAL_WALLS serial;
    run_pieces(state, "", serial);
}

void BM_eight_comparator_pieces(benchmark::State& state) {
    static SERIAL_WALLS serial;
    run_pieces(state, "max,max,max,max,max,max,max,max", serial);
}

}  // namespace

// 0 helpers: the serial flow, without parallel synthesis; -1: parallel
// synthesis with the pieces optimised (mapped to LUTs) one after another in
// the main process, which gives the same atoms as the helpers.
BENCHMARK(BM_eight_pieces)->Arg(0)->Arg(-1)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_eight_comparator_pieces)
    ->Arg(0)
    ->Arg(-1)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
