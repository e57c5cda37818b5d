// Throughput of the design-model sweep (mode 2 unless named) on generated
// models of 10k to 1M primitive instances and on the corpus designs, with
// yosys' opt_clean on the same generated design as the yardstick: the ratio
// of the two processor times is printed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "hdl/ddm_verilog_writer.h"
#include "hdl/ddm_yosys_json.h"
#include "ipc/ipc.h"
#include "msg/msg.h"
#include "nlutil_sweep.h"

namespace {

// Blocks of 1024 gates, each a module of its own instantiated once by the
// top, over 64 inputs: of every four gates one has a constant input
// (folded), one drives nothing (removed with what only it reads), and two
// stay. Chains end on the block's output ports. Blocks keep the fanout of
// every net bounded, as in a real design.
std::unique_ptr<DDM_DB> generated_design(size_t instances) {
    auto db = std::make_unique<DDM_DB>("generated");
    DDM_MODULE* top = DDM_MODULE::allocate(db.get(), "top");
    db->set_top_module(top);
    std::vector<DDM_NET*> top_in;
    for (int k = 0; k < 64; ++k) {
        top_in.push_back(DDM_NET::allocate(top, "i" + std::to_string(k)));
        DDM_PORT::allocate(top, "i" + std::to_string(k), top->get_num_ports(), top_in.back(), DDM_PORT::INPUT);
    }
    const size_t block = 1024, chain = 256;
    for (size_t first = 0, b = 0; first < instances; first += block, ++b) {
        std::string bs = std::to_string(b);
        DDM_MODULE* m = DDM_MODULE::allocate(db.get(), "b" + bs);
        std::vector<DDM_NET*> in;
        for (int k = 0; k < 64; ++k) {
            in.push_back(DDM_NET::allocate(m, "i" + std::to_string(k)));
            DDM_PORT::allocate(m, "i" + std::to_string(k), m->get_num_ports(), in.back(), DDM_PORT::INPUT);
        }
        DDM_NET* vcc = nlutil_get_or_create_constant_net(m, true);
        size_t count = std::min(block, instances - first);
        DDM_NET* prev = in[0];
        for (size_t n = 0; n < count; ++n) {
            std::string s = std::to_string(n);
            DDM_NET* o = DDM_NET::allocate(m, "n" + s);
            DDM_INSTANCE* g = nlutil_create_comb(m, n % 2 ? CDB_COMB_XOR : CDB_COMB_AND, 2, "g" + s, false);
            nlutil_get_iport(g, 0)->connect(prev);
            nlutil_get_iport(g, 1)->connect(n % 4 == 1 ? vcc : in[n % 64]);
            nlutil_get_oport(g, 0)->connect(o);
            if (n % 4 != 3) prev = o;  // every fourth output drives nothing
            if (n % chain == chain - 1 || n + 1 == count) {
                DDM_PORT::allocate(m, "o" + s, m->get_num_ports(), prev, DDM_PORT::OUTPUT);
                prev = in[(n / chain) % 64];
            }
        }
        DDM_INSTANCE* u = DDM_INSTANCE::allocate(top, m, "u" + bs);
        for (DDM_PORT* p : m->iter_ports()) {
            DDM_NET* n = p->is_input() ? top_in[static_cast<size_t>(p->get_index())]
                                       : DDM_NET::allocate(top, "u" + bs + "_" + p->get_name());
            u->get_inst_port_for_port(p)->connect(n);
            if (p->is_output())
                DDM_PORT::allocate(top, "u" + bs + "_" + p->get_name(), top->get_num_ports(), n, DDM_PORT::OUTPUT);
        }
    }
    return db;
}

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_SweepGenerated(benchmark::State& state) {
    msg_set_initialized(true);
    size_t n = static_cast<size_t>(state.range(0));
    double swept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto db = generated_design(n);
        DMS_DESIGN_HANDLE h(db.get());
        state.ResumeTiming();
        nlutil_sweep(h, NLUTIL_SWEEP_MODE_HEAVY, false);
        state.PauseTiming();
        swept += static_cast<double>(n);
        db.reset();
        state.ResumeTiming();
    }
    state.counters["instances_per_second"] = benchmark::Counter(swept, benchmark::Counter::kIsRate);
    state.counters["removed"] = static_cast<double>(nlutil_last_sweep_counts().prim_instances_before -
                                                    nlutil_last_sweep_counts().prim_instances_after);
}
BENCHMARK(BM_SweepGenerated)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sweep against yosys' opt_clean on the same 100k- and 1M-instance designs
// (processor time of each; opt_clean's own time from yosys' pass timer, so the
// time to read the design, which swings more than opt_clean takes, is not in it).
void BM_SweepVersusOptClean(benchmark::State& state) {
    msg_set_initialized(true);
    if (ipc_find_program("yosys").empty()) {
        state.SkipWithError("yosys not installed");
        return;
    }
    size_t n = static_cast<size_t>(state.range(0));
    std::string dir = std::filesystem::temp_directory_path() / ("sweep_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string v = dir + "/g.v";
    {
        auto db = generated_design(n);
        std::string error;
        if (!ddm_write_verilog_file(*db, v, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    // yosys -d ends with a line per pass: "  55%     1 calls    0.001 sec opt_clean".
    auto opt_clean_seconds = [&]() -> double {
        IPC_COMMAND cmd({"yosys", "-d", "-p", "read_verilog " + v + "; opt_clean"});
        IPC_RESULT r = cmd.run();
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            double percent = 0, seconds = 0;
            int calls = 0;
            char pass[64] = {};
            if (std::sscanf(line.c_str(), " %lf%% %d calls %lf sec %63s", &percent, &calls, &seconds, pass) == 4 &&
                std::string(pass) == "opt_clean")
                return seconds;
        }
        return -1;
    };
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto db = generated_design(n);
        DMS_DESIGN_HANDLE h(db.get());
        double t0 = cpu_seconds();
        state.ResumeTiming();
        nlutil_sweep(h, NLUTIL_SWEEP_MODE_HEAVY, false);
        state.PauseTiming();
        ours += cpu_seconds() - t0;
        db.reset();
        const double seconds = opt_clean_seconds();
        if (seconds < 0) {
            state.ResumeTiming();
            state.SkipWithError("yosys printed no time for opt_clean");
            break;
        }
        theirs += seconds;
        state.ResumeTiming();
    }
    std::filesystem::remove_all(dir);
    state.counters["sweep_cpu_s"] = ours / static_cast<double>(state.iterations());
    state.counters["opt_clean_cpu_s"] = theirs / static_cast<double>(state.iterations());
    state.counters["opt_clean_over_sweep"] = theirs / ours;
}
BENCHMARK(BM_SweepVersusOptClean)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every mode on the corpus designs (model built from the source once per run).
void BM_SweepCorpus(benchmark::State& state, const std::string& file, const std::string& top) {
    msg_set_initialized(true);
    if (ipc_find_program("yosys").empty()) {
        state.SkipWithError("yosys not installed");
        return;
    }
    std::string json = std::filesystem::temp_directory_path() / ("sweep_corpus_" + top + std::to_string(getpid()) + ".json");
    std::string error;
    DDM_YOSYS_OPTIONS options;
    options.top = top;
    if (!ddm_yosys_write_json({std::string(TORVANE_CORPUS) + "/" + file}, options, json, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    double instances = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto db = ddm_load_yosys_json_file(json, top, &error);
        DMS_DESIGN_HANDLE h(db.get());
        state.ResumeTiming();
        nlutil_sweep(h, static_cast<NLUTIL_SWEEP_MODE>(state.range(0)), false);
        state.PauseTiming();
        instances += nlutil_last_sweep_counts().prim_instances_before;
        db.reset();
        state.ResumeTiming();
    }
    std::filesystem::remove(json);
    state.counters["instances_per_second"] = benchmark::Counter(instances, benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_SweepCorpus, picorv32, "picorv32/picorv32.v", "picorv32")
    ->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SweepCorpus, router, "epfl/router.v", "top")->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SweepCorpus, arbiter, "epfl/arbiter.v", "top")->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
