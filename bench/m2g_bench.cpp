// Conversion throughput of the model-to-gate converter, both ways, on a
// generated model of 10k to 1M instances (gates and registers) and on the
// corpus designs. Items per second are instances per second.
//
// The first conversion of a model in the process fills memory touched for
// the first time (its pages faulted in), the later ones mostly reuse what
// the earlier ones gave back. The harness throws away a first run shorter
// than its minimum time and reports a longer repeat instead, so a row of
// one conversion would report the one or the other by a hair. Each
// direction therefore converts a model once untimed before its timed runs,
// and reports that first conversion's rate beside them (first_per_second).
// Every rate is by the wall clock, as a user waits for a conversion: the
// memory the converter makes ready on threads beside its walks is part of
// the time, not left out as another thread's processor time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <random>

#include <sys/resource.h>

#include "cfg/cfg.h"
#include "ddm/ddm.h"
#include "hdb/hdb.h"
#include "hdl/ddm_yosys_json.h"
#include "rusk/rusk_hash.h"
#include "synth_m2g.h"

namespace {

// A model of n instances: 2-input gates fed from earlier nets, every
// eighth instance a register, 64 inputs and 64 outputs.
std::unique_ptr<DDM_DB> generated_model(size_t n) {
    auto db = std::make_unique<DDM_DB>("bench");
    DDM_MODULE* m = DDM_MODULE::allocate(db.get(), "top");
    db->set_top_module(m);
    DDM_LIBRARY_MANAGER* lib = dms_get_lib_manager();
    DDM_PARAM_VALUES and2;
    and2.set("sgate_subtype", 0u);
    and2.set("num_inputs", 2);
    std::vector<DDM_NET*> nets;
    nets.reserve(n + 64);
    DDM_NET* clk = DDM_NET::allocate(m, "clk");
    DDM_PORT::allocate(m, "clk", 0, clk, DDM_PORT::INPUT);
    for (int i = 0; i < 64; ++i) {
        DDM_NET* net = DDM_NET::allocate(m, "i" + std::to_string(i));
        DDM_PORT::allocate(m, "i" + std::to_string(i), m->get_num_ports(), net, DDM_PORT::INPUT);
        nets.push_back(net);
    }
    std::mt19937 rng(7);
    for (size_t k = 0; k < n; ++k) {
        const std::string name = "g" + std::to_string(k);
        DDM_NET* out = DDM_NET::allocate(m, name);
        auto pick = [&] { return nets[nets.size() - 1 - rng() % std::min<size_t>(nets.size(), 256)]; };
        DDM_INSTANCE* inst = nullptr;
        if (k % 8 == 7) {
            inst = lib->create_prim_instance(1, m, name, "DFFE", {}, false, 0);
            inst->get_inst_port_by_index(1)->connect(pick());
            inst->get_inst_port_by_index(2)->connect(clk);
        } else {
            inst = lib->create_prim_instance(1, m, name, "COMB", and2, false, 0);
            inst->get_inst_port_by_index(1)->connect(pick());
            inst->get_inst_port_by_index(2)->connect(pick());
        }
        inst->get_inst_port_by_index(0)->connect(out);
        nets.push_back(out);
    }
    for (int i = 0; i < 64; ++i)
        DDM_PORT::allocate(m, "o" + std::to_string(i), m->get_num_ports(), nets[nets.size() - 1 - i], DDM_PORT::OUTPUT);
    return db;
}

struct MODEL {
    std::unique_ptr<DDM_DB> db;
    std::unique_ptr<HDB_NAMESPACE> ns{HDB_NAMESPACE::create()};
    DTU::OBJECT_MAPPER names{1000003};
    size_t instances = 0;
    // Instances per second of the process's first conversion each way
    // (0 until it has run).
    double first_to_gates = 0, first_to_model = 0;
};

MODEL& generated(size_t n) {
    static std::map<size_t, std::unique_ptr<MODEL>> cache;
    auto& slot = cache[n];
    if (!slot) {
        slot = std::make_unique<MODEL>();
        slot->db = generated_model(n);
        m2g_make_instance_names(slot->db->get_top_module(), slot->ns.get(), slot->names);
        slot->instances = n;
    }
    return *slot;
}

MODEL* corpus(const std::string& name) {
    static std::map<std::string, std::unique_ptr<MODEL>> cache;
    auto& slot = cache[name];
    if (!slot) {
        bool cpu = name == "picorv32";
        std::string src = cpu ? std::string(TORVANE_CORPUS "/picorv32/picorv32.v") : TORVANE_CORPUS "/epfl/" + name + ".v";
        DDM_YOSYS_OPTIONS options;
        options.top = cpu ? "picorv32" : "top";
        std::string error;
        auto m = std::make_unique<MODEL>();
        m->db = ddm_load_verilog({src}, options, &error);
        if (!m->db) return nullptr;
        m2g_make_instance_names(m->db->get_top_module(), m->ns.get(), m->names);
        m->instances = m->db->get_top_module()->num_instances();
        slot = std::move(m);
    }
    return slot.get();
}

// Page faults of this process so far: memory touched for the first time.
long page_faults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt + u.ru_majflt;
}

// Wall time in seconds: the clock the harness rates items by (UseRealTime).
double wall_seconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A mapper sized for the model, as the host sizes it.
uint32_t mapper_size(const MODEL& model) {
    return rusk_next_prime(static_cast<uint32_t>(model.instances + model.instances / 4 + 256));
}

std::unique_ptr<CDB_SGATE_HIERARCHY> convert(MODEL& model, DTU::OBJECT_MAPPER& objects) {
    return std::unique_ptr<CDB_SGATE_HIERARCHY>(m2g_write_sgate_netlist(
        model.db->get_top_module(), model.ns.get(), model.ns.get(), model.names, objects));
}

void to_gates(benchmark::State& state, MODEL& model) {
    if (!model.first_to_gates) {
        const double start = wall_seconds();
        DTU::OBJECT_MAPPER objects(mapper_size(model));
        std::unique_ptr<CDB_SGATE_HIERARCHY> h = convert(model, objects);
        const double seconds = wall_seconds() - start;
        if (!h) {
            state.SkipWithError("conversion failed");
            return;
        }
        model.first_to_gates = static_cast<double>(model.instances) / std::max(seconds, 1e-9);
    }
    long faults = 0;
    for (auto _ : state) {
        const long before = page_faults();
        DTU::OBJECT_MAPPER objects(mapper_size(model));
        std::unique_ptr<CDB_SGATE_HIERARCHY> h = convert(model, objects);
        faults += page_faults() - before;
        if (!h) {
            state.SkipWithError("conversion failed");
            return;
        }
        state.PauseTiming();
        h.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * model.instances));
    state.counters["faults_per_inst"] = static_cast<double>(faults) / static_cast<double>(state.iterations() * model.instances);
    state.counters["first_per_second"] = model.first_to_gates;
}

void to_model(benchmark::State& state, MODEL& model) {
    DTU::OBJECT_MAPPER objects(mapper_size(model));
    std::unique_ptr<CDB_SGATE_HIERARCHY> h = convert(model, objects);
    if (!h) {
        state.SkipWithError("conversion failed");
        return;
    }
    // The written module is taken apart as in the timed runs below.
    auto discard = [](DDM_MODULE* written) {
        // Nets first: an instance then leaves no connection list behind.
        written->deallocate_nets_and_buses();
        for (DDM_INSTANCE* i : written->iter_instances()) i->deallocate();
        written->deallocate();
    };
    if (!model.first_to_model) {
        const double start = wall_seconds();
        DDM_MODULE* written = m2g_write_ddm_netlist(h.get(), nullptr, DMS_DESIGN_HANDLE(model.db.get()));
        model.first_to_model = static_cast<double>(model.instances) / std::max(wall_seconds() - start, 1e-9);
        discard(written);
    }
    long faults = 0;
    for (auto _ : state) {
        const long before = page_faults();
        DDM_MODULE* written = m2g_write_ddm_netlist(h.get(), nullptr, DMS_DESIGN_HANDLE(model.db.get()));
        faults += page_faults() - before;
        state.PauseTiming();
        discard(written);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * model.instances));
    state.counters["faults_per_inst"] = static_cast<double>(faults) / static_cast<double>(state.iterations() * model.instances);
    state.counters["first_per_second"] = model.first_to_model;
}

void BM_ModelToGates(benchmark::State& state) { to_gates(state, generated(static_cast<size_t>(state.range(0)))); }
void BM_GatesToModel(benchmark::State& state) { to_model(state, generated(static_cast<size_t>(state.range(0)))); }
BENCHMARK(BM_ModelToGates)->RangeMultiplier(10)->Range(10000, 1000000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GatesToModel)->RangeMultiplier(10)->Range(10000, 1000000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CorpusModelToGates(benchmark::State& state, const char* name) {
    MODEL* m = corpus(name);
    if (!m) return state.SkipWithError("yosys could not load the design");
    to_gates(state, *m);
}
void BM_CorpusGatesToModel(benchmark::State& state, const char* name) {
    MODEL* m = corpus(name);
    if (!m) return state.SkipWithError("yosys could not load the design");
    to_model(state, *m);
}
BENCHMARK_CAPTURE(BM_CorpusModelToGates, picorv32, "picorv32")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CorpusGatesToModel, picorv32, "picorv32")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CorpusModelToGates, router, "router")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CorpusGatesToModel, router, "router")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CorpusModelToGates, cavlc, "cavlc")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CorpusGatesToModel, cavlc, "cavlc")->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
