// Swept records: how fast records become the records database (handing a
// batch over and building the file from it, records per second, 10k to 1M
// records), and what keeping and writing
// records costs a design sweep (records on against records off, serial and
// parallel writer; processor time of the process and of the sweep's own
// thread) on generated designs of 10k to 1M swept objects.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cfg/cfg.h"
#include "msg/msg.h"
#include "nlutil_sweep.h"
#include "nlutil_swept_rec.h"

namespace fs = std::filesystem;

namespace {

double seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
// Processor time of the whole process (every thread, the writer's too).
double cpu_seconds() { return seconds(CLOCK_PROCESS_CPUTIME_ID); }
// Processor time of the calling thread only.
double thread_cpu_seconds() { return seconds(CLOCK_THREAD_CPUTIME_ID); }

struct SCRATCH {
    fs::path dir;
    SCRATCH() {
        char tmpl[] = "/tmp/torvane_swept_rec_bench_XXXXXX";
        dir = mkdtemp(tmpl);
    }
    ~SCRATCH() { fs::remove_all(dir); }
};

// Blocks of 1024 gates, each block a module instantiated once by the top;
// every gate reads two inputs and drives a net nothing reads, so the sweep
// removes each gate and records why: one swept object per gate.
std::unique_ptr<DDM_DB> generated_design(size_t gates) {
    auto db = std::make_unique<DDM_DB>("generated");
    DDM_MODULE* top = DDM_MODULE::allocate(db.get(), "top");
    db->set_top_module(top);
    std::vector<DDM_NET*> top_in;
    for (int k = 0; k < 16; ++k) {
        top_in.push_back(DDM_NET::allocate(top, "i" + std::to_string(k)));
        DDM_PORT::allocate(top, "i" + std::to_string(k), top->get_num_ports(), top_in.back(), DDM_PORT::INPUT);
    }
    const size_t block = 1024;
    for (size_t first = 0, b = 0; first < gates; first += block, ++b) {
        const std::string bs = std::to_string(b);
        DDM_MODULE* m = DDM_MODULE::allocate(db.get(), "b" + bs);
        std::vector<DDM_NET*> in;
        for (int k = 0; k < 16; ++k) {
            in.push_back(DDM_NET::allocate(m, "i" + std::to_string(k)));
            DDM_PORT::allocate(m, "i" + std::to_string(k), m->get_num_ports(), in.back(), DDM_PORT::INPUT);
        }
        const size_t count = std::min(block, gates - first);
        for (size_t n = 0; n < count; ++n) {
            const std::string s = std::to_string(n);
            DDM_INSTANCE* g = nlutil_create_comb(m, n % 2 ? CDB_COMB_XOR : CDB_COMB_AND, 2, "g" + s, false);
            nlutil_get_iport(g, 0)->connect(in[n % 16]);
            nlutil_get_iport(g, 1)->connect(in[(n + 5) % 16]);
            nlutil_get_oport(g, 0)->connect(DDM_NET::allocate(m, "n" + s));
        }
        DDM_INSTANCE* u = DDM_INSTANCE::allocate(top, m, "u" + bs);
        for (DDM_PORT* p : m->iter_ports()) u->get_inst_port_for_port(p)->connect(top_in[static_cast<size_t>(p->get_index())]);
    }
    return db;
}

// Writing: n records (each caused by the one before it, one root pair each,
// one bus record per 8) in one batch into a new database.
void BM_WriteRecords(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SCRATCH s;
        // The batch as the sweep queues it.
        NLUTIL_RECORD_BATCH records;
        std::vector<NLUTIL_BUS_RECORD> buses;
        std::vector<std::pair<uint32_t, uint32_t>> roots;
        for (size_t k = 0; k < n; ++k) {
            NLUTIL_SWEPT_RECORD r;
            r.m_record_id = static_cast<uint32_t>(k + 1);
            r.m_obj_type = 5;
            r.m_sweep_type = 3;
            r.m_reason_id = 1;
            r.m_inst_type_id = 1;
            r.m_hpath_id = static_cast<uint32_t>(k / 1024 + 1);
            r.m_object_name_id = static_cast<int32_t>(k % 1024 + 1);
            if (k) r.m_related_records.push_back(static_cast<uint32_t>(k));
            if (k) roots.emplace_back(static_cast<uint32_t>(k + 1), 1u);
            if (k % 8 == 0) buses.push_back({static_cast<uint32_t>(k / 8 + 1), r.m_hpath_id, 1, 11});
            records.push(r);
        }
        std::string error;
        const std::string path = nlutil_sweep_records_path(s.dir.string());
        state.ResumeTiming();
        const double t0 = cpu_seconds();
        NLUTIL_SQL_HANDLE h = NLUTIL_SQL_HANDLE::create(path, &error);
        if (!h.is_valid() || !nlutil_create_sweep_records_tables(h).empty() ||
            !nlutil_write_sweep_records(h, records, buses, roots).empty() || !h.close(&error)) {
            state.SkipWithError("the records could not be written");
            return;
        }
        total += cpu_seconds() - t0;
    }
    state.counters["records_per_s"] =
        benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()) / total);
}
BENCHMARK(BM_WriteRecords)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Wall time of the last sweep with records off, by design size: the runs
// with records on print their ratio to it (off runs first for each size).
std::map<size_t, double>& wall_off() {
    static std::map<size_t, double> m;
    return m;
}

// The design sweep in mode 2 with records off (0), on and written serially
// (1), or on and written by the writer thread (2). A sweep ends when
// nlutil_sweep returns: its records database finished, the writer thread
// joined.
void BM_SweepRecords(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    const int how = static_cast<int>(state.range(1));
    double total = 0, own = 0, wall = 0;
    size_t swept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SCRATCH s;
        auto db = generated_design(n);
        DMS_DESIGN_HANDLE h(db.get());
        cfg_reset();
        if (how) {
            cfg_set_on("nlutil_write_sql_records");
            if (how == 2) cfg_set_on("nlutil_write_sql_parallel");
            nlutil_set_sweep_records_run_folder(h, s.dir.string());
        }
        const uint32_t first = nlutil_last_record_id();
        state.ResumeTiming();
        const double t0 = cpu_seconds(), o0 = thread_cpu_seconds(), w0 = seconds(CLOCK_MONOTONIC);
        nlutil_sweep(h, NLUTIL_SWEEP_MODE_HEAVY, how != 0);
        wall += seconds(CLOCK_MONOTONIC) - w0;
        total += cpu_seconds() - t0;
        own += thread_cpu_seconds() - o0;
        state.PauseTiming();
        swept = nlutil_last_sweep_counts().prim_instances_before - nlutil_last_sweep_counts().prim_instances_after;
        if (how) state.counters["records"] = static_cast<double>(nlutil_last_record_id() - first);
        nlutil_set_sweep_records_run_folder(h, "");
        db.reset();
        state.ResumeTiming();
    }
    state.counters["swept"] = static_cast<double>(swept);
    state.counters["cpu_s"] = total / static_cast<double>(state.iterations());
    // The sweep's own thread: with the writer thread, what the sweep itself
    // spends (the writing runs beside it).
    state.counters["sweep_thread_cpu_s"] = own / static_cast<double>(state.iterations());
    wall /= static_cast<double>(state.iterations());
    if (how == 0) wall_off()[n] = wall;
    else if (wall_off().count(n)) state.counters["wall_vs_off"] = wall / wall_off()[n];
}
BENCHMARK(BM_SweepRecords)
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    msg_set_initialized(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
