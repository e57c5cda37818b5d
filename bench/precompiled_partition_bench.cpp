// A pre-compiled partition as the design database stores it: the names and
// the atom netlist of 1,000,000 six-input LUT atoms (each with its own
// instance name and mask). Save and load through the database, as the
// import of a partition database file reads it; reports nodes per second
// and bytes per node in memory (atoms, terminals, parameters, names) and on
// disk. A load asks for the memory of both models ahead, as a partition's
// reader does, then loads them in turn. A load is timed three ways: each
// load of this process in turn (the first one pays the page faults of
// memory the process has not used yet), the slowest of them as a rate, and
// loads each in a process of its own, as a user's flow pays them (this
// program started again to load and nothing else).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <malloc.h>

#include "atom/atom.h"
#include "atom/atom_kinds.h"
#include "bench_db.h"
#include "hdb/hdb_model.h"
#include "ipc/ipc.h"
#include "lomb/lomb.h"
#include "mem/mem_large.h"

namespace fs = std::filesystem;

namespace {

constexpr int INPUTS = 64;

// 1,000,000 nodes; a profile at a smaller size sets TV_BENCH_NODES.
const int NODES = [] {
    const char* v = std::getenv("TV_BENCH_NODES");
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : 1000000;
}();

struct PARTITION {
    std::unique_ptr<HDB_NAMESPACE> ns;
    std::unique_ptr<CDB_ATOM_NETLIST> atoms;
};

// Bytes in use: the system allocator's and the atom pool's (its chunks are
// mapped apart from the system allocator and counted by what is handed out
// of them: a chunk kept from an earlier netlist would otherwise hide or
// inflate what the load made). The large blocks of a namespace are added
// where it is known.
size_t heap_in_use() {
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd + cdb_atom_pool_bytes_in_use();
}

// Input pins, then LUTs whose inputs come from recent atoms.
PARTITION build(int nodes) {
    PARTITION p;
    p.ns.reset(HDB_NAMESPACE::create(nodes + INPUTS + 2));
    p.atoms = std::make_unique<CDB_ATOM_NETLIST>();
    HDB_INSTANCE_NAME* top = p.ns->get_root()->create_child("top");
    std::vector<CDB_ATOM_OTERM*> outs;
    outs.reserve(nodes + INPUTS);
    char buf[32];
    for (int i = 0; i < INPUTS; ++i) {
        std::snprintf(buf, sizeof buf, "in%d", i);
        auto* pin = p.atoms->add_node(std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_IO_INPUT, top->create_child(buf)));
        cdb_atom_set_parameter(*pin, CDB_ATOM_PARAM_PORT, buf);
        outs.push_back(pin->add_oterm(CDB_ATOM_PORT_PAD));
    }
    uint64_t seed = 12345;
    for (int i = 0; i < nodes; ++i) {
        std::snprintf(buf, sizeof buf, "n%d", i);
        auto* lut = p.atoms->add_node(std::make_unique<CDB_ATOM_NODE>(CDB_ATOM_LGCELL_LUT, top->create_child(buf)));
        cdb_atom_set_parameter(*lut, "LUT_MASK", "6996966996696996");
        for (uint16_t k = 0; k < 6; ++k) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            size_t pick = outs.size() - 1 - (seed >> 33) % std::min<size_t>(outs.size(), 1000);
            outs[pick]->connect(lut->add_iterm(CDB_ATOM_PORT_DATA, k));
        }
        outs.push_back(lut->add_oterm(CDB_ATOM_PORT_OUT));
    }
    return p;
}

fs::path bench_dir() { return bench_db_dir("precompiled"); }
LOMB_PATH path_of(const char* model) { return bench_db_path(model); }
LOMB_SERVICE make_db() { return bench_db<CDB_ATOM_MODEL_HANDLER>("precompiled"); }

// A database in the given folder (a load in a process of its own reads the
// one its parent stored).
LOMB_SERVICE db_at(const std::string& dir) {
    LOMB_SERVICE db(dir);
    db.register_model_handler(std::make_unique<HDB_MODEL_HANDLER>());
    db.register_model_handler(std::make_unique<CDB_ATOM_MODEL_HANDLER>());
    return db;
}

// The argument with which this program loads the partition stored in the
// folder after it, prints the wall time of the load (milliseconds) and its
// page faults, and ends.
constexpr const char* LOAD_ONLY = "--load-stored-partition";

// Stores the names and the netlist; adds the wall time of each to *ms.
bool store(LOMB_SERVICE& db, PARTITION& p, std::string* err, double ms[2] = nullptr) {
    HDB_MODEL names(p.ns.get(), false);
    names.set_path(path_of("names"));
    CDB_ATOM_LOMB_MODEL model(p.atoms.get(), false);
    model.set_path(path_of("netlist"));
    LOMB_STORE_CONTEXT ctx;
    ctx.ns = p.ns.get();
    const auto t0 = std::chrono::steady_clock::now();
    if (!db.store_model(names, err)) return false;
    const auto t1 = std::chrono::steady_clock::now();
    if (!db.store_model(model, err, ctx)) return false;
    const auto t2 = std::chrono::steady_clock::now();
    if (ms) {
        ms[0] += std::chrono::duration<double, std::milli>(t1 - t0).count();
        ms[1] += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    return true;
}

void BM_PrecompiledPartitionSave(benchmark::State& state) {
    PARTITION p = build(NODES);
    LOMB_SERVICE db = make_db();
    std::string err;
    double ms[2] = {0, 0};
    for (auto _ : state)
        if (!store(db, p, &err, ms)) state.SkipWithError(err.c_str());
    size_t disk = fs::file_size(db.path_to_file(path_of("names"))) + fs::file_size(db.path_to_file(path_of("netlist")));
    state.counters["nodes_per_s"] = benchmark::Counter(double(NODES) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["bytes_per_node_disk"] = double(disk) / NODES;
    state.counters["names_ms"] = ms[0] / double(state.iterations());
    state.counters["netlist_ms"] = ms[1] / double(state.iterations());
    fs::remove_all(bench_dir());
}

void BM_PrecompiledPartitionLoad(benchmark::State& state) {
    std::string err;
    {
        PARTITION p = build(NODES);
        LOMB_SERVICE db = make_db();
        if (!store(db, p, &err)) state.SkipWithError(err.c_str());
    }
    LOMB_SERVICE db = make_db();
    double bytes_per_node = 0, names_per_node = 0;
    std::vector<double> ms;
    std::vector<size_t> held;  // the pool's chunks after each load
    for (auto _ : state) {
        const size_t before = heap_in_use();
        const auto start = std::chrono::steady_clock::now();
        db.prepare_loads({path_of("names"), path_of("netlist")});
        auto names = db.load_model(path_of("names"), &err);
        if (!names) {
            state.SkipWithError(err.c_str());
            break;
        }
        LOMB_LOAD_CONTEXT ctx;
        ctx.ns = lomb_model_cast<HDB_MODEL>(names.get())->get_namespace();
        // The names of a large load are cut from blocks mapped apart from
        // the heap: they count too.
        const size_t names_bytes = heap_in_use() - before + ctx.ns->large_block_bytes();
        auto atoms = db.load_model(path_of("netlist"), &err, ctx);
        if (!atoms) {
            state.SkipWithError(err.c_str());
            break;
        }
        state.PauseTiming();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        bytes_per_node = double(heap_in_use() - before + ctx.ns->large_block_bytes()) / NODES;
        held.push_back(cdb_atom_pool_bytes_held());
        names_per_node = double(names_bytes) / NODES;
        atoms.reset();
        names.reset();
        state.ResumeTiming();
    }
    state.counters["nodes_per_s"] = benchmark::Counter(double(NODES) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["bytes_per_node_mem"] = bytes_per_node;
    state.counters["of_which_names"] = names_per_node;
    // The first load takes memory the process has not used yet; later ones
    // find the chunks the ones before gave back.
    for (size_t i = 0; i < ms.size(); ++i) state.counters["load" + std::to_string(i + 1) + "_ms"] = ms[i];
    if (!ms.empty()) state.counters["slowest_nodes_per_s"] = NODES / (*std::max_element(ms.begin(), ms.end()) / 1e3);
    // What the pool holds must not grow from load to load (the chunks a
    // netlist gives back serve the next).
    if (held.size() > 1) state.counters["pool_held_growth_mb"] = (double(held.back()) - double(held.front())) / 1e6;
    fs::remove_all(bench_dir());
}

// CPU time of the calling thread (milliseconds): what the load costs the
// thread that waits for it, faults it takes itself included.
double thread_cpu_ms() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The load of a process started for it: names and netlist from the folder,
// "<total ms> <names ms> <page faults> <loading thread's CPU ms> <its page
// faults> <MB made ahead and waiting when the names are done>" on standard
// output (memory made ahead on other threads faults there: the fourth and
// fifth show what is left to the loading thread, the last how much of the
// netlist's memory is ready when its read starts).
int load_only(const std::string& dir) {
    LOMB_SERVICE db = db_at(dir);
    std::string err;
    struct rusage before {}, thread_before {};
    ::getrusage(RUSAGE_SELF, &before);
    ::getrusage(RUSAGE_THREAD, &thread_before);
    const double cpu_before = thread_cpu_ms();
    const auto start = std::chrono::steady_clock::now();
    db.prepare_loads({path_of("names"), path_of("netlist")});
    auto names = db.load_model(path_of("names"), &err);
    const auto names_done = std::chrono::steady_clock::now();
    const double ready_mb = double(mem_prefaulted_bytes()) / 1e6;
    std::unique_ptr<LOMB_MODEL> atoms;
    if (names) {
        LOMB_LOAD_CONTEXT ctx;
        ctx.ns = lomb_model_cast<HDB_MODEL>(names.get())->get_namespace();
        atoms = db.load_model(path_of("netlist"), &err, ctx);
    }
    const auto done = std::chrono::steady_clock::now();
    const double cpu = thread_cpu_ms() - cpu_before;
    if (!atoms) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 1;
    }
    struct rusage after {}, thread_after {};
    ::getrusage(RUSAGE_SELF, &after);
    ::getrusage(RUSAGE_THREAD, &thread_after);
    std::printf("%.3f %.3f %ld %.3f %ld %.1f\n", std::chrono::duration<double, std::milli>(done - start).count(),
                std::chrono::duration<double, std::milli>(names_done - start).count(),
                after.ru_minflt - before.ru_minflt + after.ru_majflt - before.ru_majflt, cpu,
                thread_after.ru_minflt - thread_before.ru_minflt + thread_after.ru_majflt - thread_before.ru_majflt,
                ready_mb);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// Each iteration loads in a new process of this program; its time is the
// child's own wall time of the load (not the start of the process).
void BM_PrecompiledPartitionLoadNewProcess(benchmark::State& state) {
    std::string err;
    {
        PARTITION p = build(NODES);
        LOMB_SERVICE db = make_db();
        if (!store(db, p, &err)) {
            state.SkipWithError(err.c_str());
            return;
        }
    }
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        state.SkipWithError("cannot find this program to start it again");
        return;
    }
    std::vector<double> ms, names_ms, faults, cpu_ms, thread_faults, ready_mb;
    for (auto _ : state) {
        IPC_RESULT r = IPC_COMMAND({self.string(), LOAD_ONLY, bench_dir().string()}).run();
        double t = 0, tn = 0, f = 0, c = 0, tf = 0, ready = 0;
        if (!r.ok() || std::sscanf(r.out.c_str(), "%lf %lf %lf %lf %lf %lf", &t, &tn, &f, &c, &tf, &ready) != 6) {
            const std::string why = "the loading process failed: " + (r.started ? r.err + r.end_text() : r.error);
            state.SkipWithError(why.c_str());
            break;
        }
        state.SetIterationTime(t / 1e3);
        ms.push_back(t);
        names_ms.push_back(tn);
        faults.push_back(f);
        cpu_ms.push_back(c);
        thread_faults.push_back(tf);
        ready_mb.push_back(ready);
    }
    state.counters["nodes_per_s"] = benchmark::Counter(double(NODES) * state.iterations(), benchmark::Counter::kIsRate);
    for (size_t i = 0; i < ms.size(); ++i) state.counters["load" + std::to_string(i + 1) + "_ms"] = ms[i];
    if (!ms.empty()) {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        state.counters["slowest_nodes_per_s"] = NODES / (sorted.back() / 1e3);
        state.counters["median_nodes_per_s"] = NODES / (sorted[sorted.size() / 2] / 1e3);
        state.counters["fastest_nodes_per_s"] = NODES / (sorted.front() / 1e3);
        state.counters["names_ms_max"] = *std::max_element(names_ms.begin(), names_ms.end());
        state.counters["page_faults_max"] = *std::max_element(faults.begin(), faults.end());
        state.counters["loader_cpu_ms_max"] = *std::max_element(cpu_ms.begin(), cpu_ms.end());
        state.counters["loader_faults_max"] = *std::max_element(thread_faults.begin(), thread_faults.end());
        state.counters["ready_mb_after_names_min"] = *std::min_element(ready_mb.begin(), ready_mb.end());
    }
    fs::remove_all(bench_dir());
}

}  // namespace

// Rates by wall-clock time: a save's file writing and syncing counts.
BENCHMARK(BM_PrecompiledPartitionSave)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PrecompiledPartitionLoad)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
// Ten processes: the first-touch cost of a new process varies from one to the
// next, so the spread (slowest, median, fastest) is reported with each load.
BENCHMARK(BM_PrecompiledPartitionLoadNewProcess)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], LOAD_ONLY) == 0) return load_only(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
