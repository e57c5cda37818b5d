// Elaboration of picorv32 and epfl/arbiter.v into a named gate netlist,
// timed against `yosys -p "read_verilog <file>; hierarchy; proc"` on the same
// file in the same run. The counter "ratio_to_yosys" is the mean elaboration
// time over the yosys time (aim: at most 2.0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "hdb/hdb.h"
#include "hdl/hdl_elaborate.h"
#include "ipc/ipc.h"
#include "sgate/sgate.h"

namespace {

// Wall time of the whole yosys process, start-up included. A failed run gives -1, which no real
// duration can equal.
double seconds_of_yosys_baseline(const std::string& file) {
    IPC_COMMAND cmd({"yosys", "-q", "-p", "read_verilog " + file + "; hierarchy; proc"});
    auto t0 = std::chrono::steady_clock::now();
    IPC_RESULT r = cmd.run();
    auto t1 = std::chrono::steady_clock::now();
    return r.ok() ? std::chrono::duration<double>(t1 - t0).count() : -1;
}

void run(benchmark::State& state, const std::string& file, const std::string& top) {
    if (ipc_find_program("yosys").empty()) {
        state.SkipWithError("yosys is not installed");
        return;
    }
    // Starts above any real run time, so the first run replaces it. The fastest of three is kept:
    // 0.42, 0.40 and 0.45 s give 0.40, and a slow first run on cold file caches cannot flatter the
    // ratio.
    double baseline = 1e30;
    for (int k = 0; k < 3; ++k) {
        double t = seconds_of_yosys_baseline(file);
        if (t < 0) {
            state.SkipWithError("yosys baseline failed");
            return;
        }
        baseline = std::min(baseline, t);
    }
    double total = 0;
    size_t nodes = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        // Each iteration elaborates into a fresh namespace and hierarchy. The namespace is
        // declared first and so destroyed last, after the hierarchy built from its root.
        std::unique_ptr<HDB_NAMESPACE> ns(HDB_NAMESPACE::create());
        CDB_SGATE_HIERARCHY h;
        HDL_ELAB_RESULT r;
        HDL_ELAB_REQUEST req;
        req.sources = {file};
        req.top = top;
        if (!hdl_elaborate(req, ns->get_root(), &h, &r)) {
            state.SkipWithError(r.messages_text().c_str());
            return;
        }
        nodes = h.get_netlist()->node_count();
        // Added before the scope closes, so total leaves out the teardown of the netlist and
        // namespace.
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["yosys_s"] = baseline;
    // Mean elaboration time over the best yosys time: a total of 1.2 s in 3 iterations against 0.2
    // s gives 2.0.
    state.counters["ratio_to_yosys"] = total / static_cast<double>(state.iterations()) / baseline;
}

void BM_elaborate_picorv32(benchmark::State& state) {
    run(state, std::string(TORVANE_CORPUS) + "/picorv32/picorv32.v", "picorv32");
}
void BM_elaborate_epfl_arbiter(benchmark::State& state) {
    run(state, std::string(TORVANE_CORPUS) + "/epfl/arbiter.v", "top");
}

}  // namespace

// Each benchmark takes its own yosys baseline, on its own file, before its three timed iterations.
BENCHMARK(BM_elaborate_picorv32)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_elaborate_epfl_arbiter)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
