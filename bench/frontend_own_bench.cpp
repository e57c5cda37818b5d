// Our own part of elaboration on yosys' JSON netlist, in process and step by
// step: parsing the mapped text, and parsing with building and naming the
// gate netlist. The JSON is written once per design by yosys before timing.
// The BM_flow_* benchmarks build from the netlist the flow itself has yosys
// write (RTLIL where the sources allow it), on the eight-comparator design
// of the parallel synthesis benchmark (eight instances of one module).
// Counters: us_per_cell (a cell being a node of the gate netlist), and
// peak_bytes_per_cell: what the step adds to the peak resident size, taken
// in a child process.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench_peak.h"
#include "hdb/hdb.h"
#include "hdl/hdl_elaborate.h"
#include "hdl/hdl_yosys_json.h"
#include "hdl/hdl_yosys_session.h"
#include "ipc/ipc.h"
#include "sgate/sgate.h"

namespace {

namespace fs = std::filesystem;

struct DESIGN {
    std::string json_path;
    std::string top;
    double cells = 0;
};

// The folder of the netlists, removed when the program ends.
struct SCRATCH {
    fs::path dir = fs::temp_directory_path() / ("torvane_own_bench_" + std::to_string(::getpid()));
    ~SCRATCH() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// yosys' netlist of a corpus design, written once; empty path when it cannot be.
const DESIGN& design(const std::string& file, const std::string& top) {
    static SCRATCH scratch;
    static std::map<std::string, DESIGN> made;
    auto it = made.find(file);
    if (it != made.end()) return it->second;
    DESIGN d;
    d.top = top;
    fs::create_directories(scratch.dir);
    std::string path = (scratch.dir / (fs::path(file).stem().string() + ".json")).string();
    HDL_ELAB_REQUEST req;
    req.sources = {file};
    req.top = top;
    HDL_ELAB_RESULT res;
    if (!ipc_find_program("yosys").empty() && hdl_elaborate_write_json(req, path, &res)) d.json_path = path;
    return made.emplace(file, d).first->second;
}

bool build(const DESIGN& d, double* cells) {
    std::unique_ptr<HDB_NAMESPACE> ns(HDB_NAMESPACE::create());
    CDB_SGATE_HIERARCHY h;
    HDL_ELAB_RESULT r;
    HDL_ELAB_REQUEST req;
    req.top = d.top;
    HDL_YOSYS_TEXT text(d.json_path);
    if (!text.ok() || !hdl_build_sgate_from_json(text.text(), req, ns->get_root(), &h, &r)) return false;
    *cells = static_cast<double>(h.get_netlist()->node_count());
    return true;
}

void parse_only(benchmark::State& state, const std::string& file, const std::string& top) {
    const DESIGN& d = design(file, top);
    if (d.json_path.empty()) return state.SkipWithError("yosys is not installed or failed");
    double cells = 0;
    if (!build(d, &cells)) return state.SkipWithError("the netlist does not build");
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        HDL_YOSYS_TEXT text(d.json_path);
        HDL_YOSYS_DOC doc;
        benchmark::DoNotOptimize(doc.parse(text.text(), true));
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double bytes = 0;
    bench_peak::run_measured<bool>(
        [&] {
            HDL_YOSYS_TEXT text(d.json_path);
            HDL_YOSYS_DOC doc;
            return doc.parse(text.text(), true);
        },
        &bytes);
    state.counters["peak_bytes_per_cell"] = bytes / cells;
    state.counters["us_per_cell"] = seconds * 1e6 / static_cast<double>(state.iterations()) / cells;
}

void build_and_name(benchmark::State& state, const std::string& file, const std::string& top) {
    const DESIGN& d = design(file, top);
    if (d.json_path.empty()) return state.SkipWithError("yosys is not installed or failed");
    double cells = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        if (!build(d, &cells)) return state.SkipWithError("the netlist does not build");
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double bytes = 0;
    bench_peak::run_measured<bool>([&] { return build(d, &cells); }, &bytes);
    state.counters["peak_bytes_per_cell"] = bytes / cells;
    state.counters["us_per_cell"] = seconds * 1e6 / static_cast<double>(state.iterations()) / cells;
}

const std::string corpus = TORVANE_CORPUS;

struct FLOW_DESIGN {
    HDL_ELAB_NETLIST netlist;
    std::string top;
    bool made = false;
};

// The eight-comparator design (written by the parallel benchmark's script)
// and the netlist the flow has yosys write for it.
const FLOW_DESIGN& eight_comparators() {
    static SCRATCH scratch;
    static FLOW_DESIGN d;
    static bool tried = false;
    if (tried) return d;
    tried = true;
    d.top = "top";
    fs::create_directories(scratch.dir);
    const std::string source = (scratch.dir / "eight.v").string();
    if (!IPC_COMMAND({"python3", std::string(TORVANE_TEST_DATA) + "/parallel/make_eight_circuits.py", source,
                      "max,max,max,max,max,max,max,max"})
             .run()
             .ok())
        return d;
    HDL_ELAB_REQUEST req;
    req.sources = {source};
    req.top = d.top;
    HDL_ELAB_RESULT res;
    d.made = !ipc_find_program("yosys").empty() &&
             hdl_elaborate_write_netlist(req, scratch.dir.string(), &d.netlist, &res);
    hdl_yosys_session_stop();
    return d;
}

bool build_flow(const FLOW_DESIGN& d, double* cells) {
    std::unique_ptr<HDB_NAMESPACE> ns(HDB_NAMESPACE::create());
    CDB_SGATE_HIERARCHY h;
    HDL_ELAB_RESULT r;
    HDL_ELAB_REQUEST req;
    req.top = d.top;
    if (!hdl_build_sgate_from_netlist(req, d.netlist, ns->get_root(), &h, &r)) return false;
    *cells = static_cast<double>(h.get_netlist()->node_count());
    return true;
}

void BM_flow_build_eight_comparators(benchmark::State& state) {
    const FLOW_DESIGN& d = eight_comparators();
    if (!d.made) return state.SkipWithError("yosys or python3 is not installed, or yosys failed");
    double cells = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        if (!build_flow(d, &cells)) return state.SkipWithError("the netlist does not build");
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.counters["rtlil"] = d.netlist.rtlil ? 1 : 0;
    state.counters["cells"] = cells;
    state.counters["us_per_cell"] = seconds * 1e6 / static_cast<double>(state.iterations()) / cells;
}

void BM_parse_picorv32(benchmark::State& s) { parse_only(s, corpus + "/picorv32/picorv32.v", "picorv32"); }
void BM_parse_epfl_arbiter(benchmark::State& s) { parse_only(s, corpus + "/epfl/arbiter.v", "top"); }
void BM_build_picorv32(benchmark::State& s) { build_and_name(s, corpus + "/picorv32/picorv32.v", "picorv32"); }
void BM_build_epfl_arbiter(benchmark::State& s) { build_and_name(s, corpus + "/epfl/arbiter.v", "top"); }
void BM_build_epfl_ctrl(benchmark::State& s) { build_and_name(s, corpus + "/epfl/ctrl.v", "top"); }

}  // namespace

BENCHMARK(BM_parse_picorv32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_parse_epfl_arbiter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_build_picorv32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_build_epfl_arbiter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_build_epfl_ctrl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_flow_build_eight_comparators)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
