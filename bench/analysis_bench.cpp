// Analysis of epfl/arbiter.v and picorv32.v through the HDL parser (one
// batch: parse, unit listing, registration as held units), timed side by side with
// `yosys -p "read_verilog <file>"` alone on the same file: each iteration
// runs one of each, and the counter "ratio_to_yosys" is the summed analysis
// time over the summed yosys time (aim: at most 1.5).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <list>
#include <memory>
#include <string>

#include "basex/basex.h"
#include "hdb/hdb.h"
#include "hdl/vrfx2.h"
#include "ipc/ipc.h"
#include "msg/msg.h"

namespace {

using CLOCK = std::chrono::steady_clock;

void analysis_vs_yosys(benchmark::State& state, const std::string& file) {
    if (ipc_find_program("yosys").empty()) {
        state.SkipWithError("yosys is not installed");
        return;
    }
    msg_set_output([](const std::string&) {});
    std::unique_ptr<HDB_NAMESPACE> ns(HDB_NAMESPACE::create());
    BASEX_DDM_WRAPPER::set_top_namespace(ns.get());
    BASEX_SRC_FILE* src = BASEX_DDM_WRAPPER::create_and_add_source_file(
        ns.get(), file, hdb_type_to_fio_type(HDB_SOURCE_FILE::VERILOG_FILE), "", "", "", 0);
    double analysis_s = 0, yosys_s = 0;
    size_t units_found = 0;
    for (auto _ : state) {
        new_vrfx::VRFX2_ANALYZER analyzer(false);
        std::list<BASEX_ENTITY*> units;
        BASEX_ANALYZE_INFO info;
        info.units = &units;
        auto t0 = CLOCK::now();
        bool ok = analyzer.auto_discover_and_analyze_files(&info, ns.get(), {src}, nullptr);
        auto t1 = CLOCK::now();
        IPC_RESULT r = IPC_COMMAND({"yosys", "-q", "-p", "read_verilog " + file}).run();
        auto t2 = CLOCK::now();
        if (!ok || !r.ok()) {
            state.SkipWithError("analysis or yosys failed");
            break;
        }
        analysis_s += std::chrono::duration<double>(t1 - t0).count();
        yosys_s += std::chrono::duration<double>(t2 - t1).count();
        units_found = units.size();
        for (BASEX_ENTITY* u : units) basex_release_held_entity(u->get_hdb_entity());
    }
    if (yosys_s > 0) {
        double ratio = analysis_s / yosys_s;
        state.counters["ratio_to_yosys"] = ratio;
        state.counters["units"] = static_cast<double>(units_found);
        std::printf("analysis of %s: %.1f ms, yosys read_verilog: %.1f ms, ratio %.2f (aim <= 1.5)\n", file.c_str(),
                    1000 * analysis_s / state.iterations(), 1000 * yosys_s / state.iterations(), ratio);
    }
    BASEX_DDM_WRAPPER::cleanup_wrappers();
    BASEX_DDM_WRAPPER::set_top_namespace(nullptr);
}

}  // namespace

BENCHMARK_CAPTURE(analysis_vs_yosys, epfl_arbiter, std::string(TORVANE_CORPUS) + "/epfl/arbiter.v")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(analysis_vs_yosys, picorv32, std::string(TORVANE_CORPUS) + "/picorv32/picorv32.v")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

BENCHMARK_MAIN();
