// Design-model throughput: loading picorv32 into the design data model, and
// the statistics dump and bus finder on a synthetic design of a million
// single-bit primitive instances. Prints instances per second and the heap
// bytes the model holds per instance.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "cfg/cfg.h"
#include "ddm/ddm.h"
#include "hdl/ddm_yosys_json.h"
#include "ipc/ipc.h"
#include "synth_nlutil.h"

namespace {

// Bytes malloc has handed out from its arenas. glibc counts blocks served by mmap in another
// field, and the figure covers the whole process, so only a difference around a piece of work
// means anything.
size_t heap_in_use() { return mallinfo2().uordblks; }

// Words of 32 bits: q_w[k] <= q_w[k] ^ q_(w-1)[k]; every register word is a
// net bus. Half the instances are two-input XOR gates, half flip-flops.
std::unique_ptr<DDM_DB> synthetic_design(size_t instances) {
    auto db = std::make_unique<DDM_DB>("synthetic");
    DDM_MODULE* top = DDM_MODULE::allocate(db.get(), "top");
    db->set_top_module(top);
    DDM_NET* clk = DDM_NET::allocate(top, "clk");
    DDM_PORT::allocate(top, "clk", 0, clk, DDM_PORT::INPUT);
    // A word costs 32 XORs and 32 flip-flops, so 1000000 instances give 15625 words exactly; other
    // sizes round down, and below 64 only the clock net and port are made.
    const size_t words = instances / 64;
    std::vector<DDM_NET*> prev(32, nullptr);
    for (size_t w = 0; w < words; ++w) {
        std::string ws = std::to_string(w);
        DDM_NET_BUS* qbus = DDM_NET_BUS::allocate(top, "q" + ws, 31, 0);
        // All 32 q nets exist before any gate is made, because the gates below both read and drive
        // them.
        std::vector<DDM_NET*> q(32);
        for (int k = 0; k < 32; ++k) {
            q[k] = DDM_NET::allocate(top, "q" + ws + "[" + std::to_string(k) + "]");
            qbus->set_net(k, q[k]);
        }
        for (int k = 0; k < 32; ++k) {
            std::string ks = std::to_string(k);
            DDM_NET* d = DDM_NET::allocate(top, "d" + ws + "_" + ks);
            DDM_INSTANCE* x = nlutil_create_comb(top, CDB_COMB_XOR, 2, "x" + ws + "_" + ks, false);
            nlutil_get_iport(x, 0)->connect(q[k]);
            // Word 0 has no predecessor, so prev holds nulls and its XOR reads q[k] on both
            // inputs.
            nlutil_get_iport(x, 1)->connect(prev[k] ? prev[k] : q[k]);
            nlutil_get_oport(x, 0)->connect(d);
            DDM_INSTANCE* ff = nlutil_create_dff(top, "r" + ws + "_" + ks, false);
            nlutil_get_dff_data(ff)->connect(d);
            nlutil_get_dff_clk(ff)->connect(clk);
            // Driving the net the XOR reads closes the loop q to d to q, so every d and q net has
            // exactly one driver.
            nlutil_get_dff_oport(ff)->connect(q[k]);
        }
        prev = q;
    }
    return db;
}

void report(benchmark::State& state, double instances) {
    // Takes the instances of one iteration; kIsRate divides the product by the measured time, so 3
    // iterations over 1000000 count as 3000000.
    state.counters["instances_per_second"] =
        benchmark::Counter(instances * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_BuildSynthetic(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    double bytes = 0;
    for (auto _ : state) {
        size_t before = heap_in_use();
        auto db = synthetic_design(n);
        // Read while db is still alive, so the difference is what the finished model holds, not
        // what building it used at its peak.
        size_t after = heap_in_use();
        // Divides by the real count, which can be lower than n after rounding down to whole words.
        bytes = static_cast<double>(after - before) / static_cast<double>(db->get_top_module()->num_instances());
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    report(state, static_cast<double>(n));
    state.counters["bytes_per_instance"] = bytes;
}
BENCHMARK(BM_BuildSynthetic)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DumpStats(benchmark::State& state) {
    // Built once ahead of the loop, so only the dumps are timed.
    auto db = synthetic_design(static_cast<size_t>(state.range(0)));
    size_t n = db->get_top_module()->num_instances();
    for (auto _ : state) nlutil_dump_stats(db.get(), -1, "BENCH");
    report(state, static_cast<double>(n));
}
BENCHMARK(BM_DumpStats)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FindBuses(benchmark::State& state) {
    size_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh model each iteration keeps whatever one search leaves behind out of the next.
        auto db = synthetic_design(static_cast<size_t>(state.range(0)));
        n = db->get_top_module()->num_instances();
        state.ResumeTiming();
        nlutil_find_buses(db->get_top_module());
        state.PauseTiming();
        db.reset();
        // The timer must be running again when the body ends, since the library stops it itself
        // after the last iteration.
        state.ResumeTiming();
    }
    report(state, static_cast<double>(n));
}
BENCHMARK(BM_FindBuses)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LoadPicorv(benchmark::State& state) {
    if (ipc_find_program("yosys").empty()) {
        state.SkipWithError("yosys is not installed");
        return;
    }
    std::string json = (std::filesystem::temp_directory_path() / "torvane_bench_picorv32.json").string();
    DDM_YOSYS_OPTIONS options;
    options.top = "picorv32";
    std::string error;
    // yosys runs once here, outside the timed loop, which then measures reading the JSON, building
    // the model and freeing it.
    if (!ddm_yosys_write_json({std::string(TORVANE_CORPUS) + "/picorv32/picorv32.v"}, options, json, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    size_t n = 0;
    for (auto _ : state) {
        auto db = ddm_load_yosys_json_file(json, "picorv32", &error);
        if (!db) {
            state.SkipWithError(error.c_str());
            // Leaving by break rather than return still reaches the removal of the temporary file.
            break;
        }
        n = db->get_top_module()->num_instances();
    }
    std::filesystem::remove(json);
    report(state, static_cast<double>(n));
    state.counters["instances"] = static_cast<double>(n);
}
BENCHMARK(BM_LoadPicorv)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
