// Build, save and load a gate netlist of 1,000,000 four-input LUT nodes
// (each with its own instance name) through the design database. Reports
// nodes per second for each step and bytes per node in memory (nodes,
// terminals and names) and on disk (names and netlist model files).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>

#include "bench_db.h"
#include "hdb/hdb_model.h"
#include "sgate/sgate_model.h"

namespace fs = std::filesystem;

namespace {

// build makes a netlist whose LUTs draw on recently created nodes and returns it with the
// namespace holding its names. BM_SgateBuild times that and measures memory, and BM_SgateSave
// stores names and netlist as two models. BM_SgateLoad first stores a design untimed, then reads
// both models back, names first because the netlist's load context needs their namespace.
constexpr int NODES = 1000000;
constexpr int INPUTS = 64;

// Members are destroyed in reverse order, so the hierarchy goes before the namespace it points
// into. Keep ns declared first.
struct DESIGN {
    std::unique_ptr<HDB_NAMESPACE> ns;
    std::unique_ptr<CDB_SGATE_HIERARCHY> hier;
};

// Inputs, then LUTs whose four inputs come from earlier nodes.
DESIGN build(int nodes) {
    DESIGN d;
    d.ns.reset(HDB_NAMESPACE::create(nodes + INPUTS + 2));
    d.hier = std::make_unique<CDB_SGATE_HIERARCHY>();
    d.hier->set_namespace(d.ns.get());
    HDB_INSTANCE_NAME* top = d.ns->get_root()->create_child("top");
    d.hier->set_instance_name(top);
    auto* nl = new CDB_SGATE_NETLIST();
    d.hier->set_netlist(nl);
    // Outputs in creation order, inputs first; the LUTs pick their sources from here.
    std::vector<CDB_SGATE_OTERM*> outs;
    outs.reserve(nodes + INPUTS);
    char buf[32];
    for (int i = 0; i < INPUTS; ++i) {
        std::snprintf(buf, sizeof buf, "in%d", i);
        auto* io = new CDB_SGATE_IO(top->create_child(buf), CDB_IO_INPUT);
        nl->add_node(io);
        outs.push_back(io->get_preferred_oterm());
    }
    // The fixed seed makes every build yield the same connections, so runs can be compared. The
    // multiplication below wraps modulo 2^64, as unsigned arithmetic allows.
    uint64_t seed = 12345;
    for (int i = 0; i < nodes; ++i) {
        std::snprintf(buf, sizeof buf, "n%d", i);
        auto* lut = new CDB_SGATE_LUT(top->create_child(buf), 4, CDB_LUTMASK(0x6996, 4));
        nl->add_node(lut);
        for (int k = 0; k < 4; ++k) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            // Picks one of the latest 1000 outputs, or of all while there are fewer: the first LUT
            // chooses among indices 0 to 63, and with 5000 outputs the range is 4000 to 4999.
            size_t pick = outs.size() - 1 - (seed >> 33) % std::min<size_t>(outs.size(), 1000);
            outs[pick]->insert_fanout(lut->get_iterm(k));
        }
        // Added only after its own inputs are connected, so a LUT can never feed itself and the
        // netlist has no loops.
        outs.push_back(lut->get_preferred_oterm());
    }
    return d;
}

fs::path bench_dir() { return bench_db_dir("sgate"); }
LOMB_PATH path_of(const char* model) { return bench_db_path(model); }
LOMB_SERVICE make_db() { return bench_db<CDB_SGATE_MODEL_HANDLER>("sgate"); }

void BM_SgateBuild(benchmark::State& state) {
    // Baseline for the pool, so that memory already in use is not charged to the nodes.
    size_t pool_before = cdb_pool_bytes_in_use();
    double bytes_per_node = 0;
    for (auto _ : state) {
        DESIGN d = build(NODES);
        // Measuring and tearing down stay outside the build time.
        state.PauseTiming();
        size_t pool = cdb_pool_bytes_in_use() - pool_before;
        // Pool (nodes, terms, term arrays) + node list + names (arena chunks,
        // id table, texts, side tables).
        size_t names = d.ns->name_memory();
        bytes_per_node = double(pool + d.hier->get_netlist()->size() * sizeof(void*) + names) / NODES;
        d.hier.reset();
        d.ns.reset();
        state.ResumeTiming();
    }
    // kIsRate only divides by the elapsed time, so the iterations are multiplied in here.
    state.counters["nodes_per_s"] = benchmark::Counter(double(NODES) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["bytes_per_node_mem"] = bytes_per_node;
}

void BM_SgateSave(benchmark::State& state) {
    DESIGN d = build(NODES);
    LOMB_SERVICE db = make_db();
    HDB_MODEL names(d.ns.get(), false);
    names.set_path(path_of("names"));
    CDB_SGATE_LOMB_MODEL model(d.hier.get(), false);
    model.set_path(path_of("top"));
    std::string err;
    for (auto _ : state) {
        // Names are stored first, and if that fails the netlist is not stored.
        if (!db.store_model(names, &err) || !db.store_model(model, &err)) state.SkipWithError(err.c_str());
    }
    // Read after the loop, so the file sizes are those of the last save and looking them up costs
    // no measured time.
    size_t disk = fs::file_size(db.path_to_file(path_of("names"))) + fs::file_size(db.path_to_file(path_of("top")));
    state.counters["nodes_per_s"] = benchmark::Counter(double(NODES) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["bytes_per_node_disk"] = double(disk) / NODES;
}

void BM_SgateLoad(benchmark::State& state) {
    std::string err;
    {
        // The design and the saving service end with this block, so the loads below run without
        // the original in memory and through a newly made service.
        DESIGN d = build(NODES);
        LOMB_SERVICE db = make_db();
        HDB_MODEL names(d.ns.get(), false);
        names.set_path(path_of("names"));
        CDB_SGATE_LOMB_MODEL model(d.hier.get(), false);
        model.set_path(path_of("top"));
        if (!db.store_model(names, &err) || !db.store_model(model, &err)) state.SkipWithError(err.c_str());
    }
    LOMB_SERVICE db = make_db();
    for (auto _ : state) {
        auto names = db.load_model(path_of("names"), &err);
        if (!names) {
            state.SkipWithError(err.c_str());
            break;
        }
        LOMB_LOAD_CONTEXT ctx;
        // The loaded names model supplies the namespace for the netlist, so it has to stay alive
        // as long as the netlist.
        ctx.ns = lomb_model_cast<HDB_MODEL>(names.get())->get_namespace();
        auto nl = db.load_model(path_of("top"), &err, ctx);
        if (!nl) {
            state.SkipWithError(err.c_str());
            break;
        }
        state.PauseTiming();
        // Netlist before names, since it was loaded against their namespace.
        nl.reset();
        names.reset();
        state.ResumeTiming();
    }
    state.counters["nodes_per_s"] = benchmark::Counter(double(NODES) * state.iterations(), benchmark::Counter::kIsRate);
    fs::remove_all(bench_dir());
}

}  // namespace

// Rates by wall-clock time: a save's file writing and syncing counts.
BENCHMARK(BM_SgateBuild)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_SgateSave)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SgateLoad)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
