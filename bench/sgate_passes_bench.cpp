// The gate-netlist processor's passes, each on generated netlists of 10,000,
// 100,000 and 1,000,000 nodes and on the elaborated EPFL designs: nodes per
// second and bytes per node. Aim: every pass linear (time per node within
// 1.5x from the smallest to the largest netlist) and at least 5 M nodes/s.
// Each iteration runs the pass on a fresh copy of the netlist (read back
// from its stored form, outside the timing). Times are CPU times, so a busy
// machine does not inflate them.
//
// After the benchmarks, a table per pass prints nanoseconds per node by
// size, the largest over smallest ratio and the rate on the largest.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hdb/hdb.h"
#include "hdl/hdl_elaborate.h"
#include "ipc/ipc.h"
#include "lomb/lomb.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "passes/vesk_sgate_processing.h"

namespace {

using PASS = void (*)(VESK_SGATE_NETLIST_PROCESSOR&);

// Each pass is paired with each input as one benchmark, registered at run time by register_all.
// run asks input for the netlist, which is generated or elaborated on first request and then
// cached as bytes; iterations decode these again because a pass changes the netlist in place.
// LINEARITY_REPORTER gathers the generated runs' times in ns_per_node, from which main prints the
// closing table. The lambdas here capture nothing, which lets them convert to the plain function
// pointer PASS.
const std::pair<const char*, PASS> PASSES[] = {
    {"remove_redundant_buffers_connecting_tribus", [](auto& p) { p.remove_redundant_buffers_connecting_tribus(); }},
    {"tri_bus_merge", [](auto& p) { p.tri_bus_merge(); }},
    {"remove_unconnected_tri_bus_inputs", [](auto& p) { p.remove_unconnected_tri_bus_inputs(); }},
    {"remove_dup_tri_bus_vcc_gnd_connections", [](auto& p) { p.remove_dup_tri_bus_vcc_gnd_connections(); }},
    {"disconnect_force_tri_bus_wires", [](auto& p) { p.disconnect_force_tri_bus_wires(); }},
    {"remove_tri_bus_driven_by_always_disabled_opndrn",
     [](auto& p) { p.remove_tri_bus_driven_by_always_disabled_opndrn(); }},
    {"short_tri_bus_wires", [](auto& p) { p.short_tri_bus_wires(); }},
    {"remove_global_buffer_feeding_global_buffer", [](auto& p) { p.remove_global_buffer_feeding_global_buffer(); }},
    {"short_comb_wires", [](auto& p) { p.short_comb_wires(); }},
    {"set_default_values", [](auto& p) { p.set_default_values(VESK_ENTITY_KIND_VERILOG); }},
    {"garbage_collect", [](auto& p) { p.garbage_collect(); }},
    {"initial_scrub", [](auto& p) { vesk_run_sgate_sequence(p, VESK_SGATE_SEQUENCE::INITIAL_SCRUB); }},
};

// A netlist of about n nodes in blocks of 20: pins, one-input wires, gates,
// flip-flops with open controls, buses (merged, one-input, undriven, with
// duplicate constants), forcing, global and plain buffers between buses, an
// always-disabled open drain; every tenth node is marked for collection.
std::unique_ptr<CDB_SGATE_HIERARCHY> generate(size_t n) {
    auto h = std::make_unique<CDB_SGATE_HIERARCHY>();
    auto* nl = new CDB_SGATE_NETLIST;
    h->set_netlist(nl);
    // Returns the base node type, so the calls on the variables below go through CDB_SGATE_NODE.
    auto add = [&](CDB_SGATE_NODE* node) {
        nl->add_node(node, true);
        return node;
    };
    auto drive = [](CDB_SGATE_NODE* from, CDB_SGATE_ITERM* to) { from->get_oterm(0)->insert_fanout(to); };
    // The size is tested only between blocks, so the last one may overshoot. Even blocks have 21
    // nodes and odd ones 20: for n = 10,000 the loop stops after 488 blocks with 10,004 nodes.
    for (size_t k = 0; nl->size() < n; ++k) {
        auto* a = add(new CDB_SGATE_IO(nullptr, CDB_IO_INPUT));
        // An AND with a single input acts as a wire, which gives short_comb_wires its work.
        auto* w = add(new CDB_SGATE_COMB(nullptr, CDB_COMB_AND, 1));
        drive(a, w->get_iterm(0));
        auto* g = add(new CDB_SGATE_COMB(nullptr, CDB_COMB_XOR, 2));
        drive(w, g->get_iterm(0));
        auto* ff = add(new CDB_SGATE_DFF(nullptr));
        drive(g, ff->get_iterm(0));
        auto* b1 = add(new CDB_SGATE_TRI_BUS(nullptr));
        drive(ff, b1->add_input_term(0, 0));
        // Two ground inputs on the same bus are the duplicate constants.
        b1->add_input_term(0, 0)->set_gnd();
        b1->add_input_term(0, 0)->set_gnd();
        // A buffer with a bus on either side, b1 and b2, for the pass that removes such buffers.
        auto* buf = add(new CDB_SGATE_BUFFER(nullptr, CDB_BUFFER_SOFT));
        drive(b1, buf->get_iterm(0));
        auto* b2 = add(new CDB_SGATE_TRI_BUS(nullptr));
        drive(buf, b2->add_input_term(0, 0));
        drive(a, b2->add_input_term(0, 0));
        // Left without a driver on purpose, as an unconnected bus input.
        b2->add_input_term(0, 0);
        auto* b3 = add(new CDB_SGATE_TRI_BUS(nullptr));
        // Here one bus feeds another directly, and b3 has no other input.
        drive(b2, b3->add_input_term(0, 0));
        auto* force = add(new CDB_SGATE_BUFFER(nullptr, CDB_BUFFER_PRIM_FORCE));
        drive(g, force->get_iterm(0));
        auto* b4 = add(new CDB_SGATE_TRI_BUS(nullptr));
        drive(force, b4->add_input_term(0, 0));
        drive(w, b4->add_input_term(0, 0));
        auto* od = add(new CDB_SGATE_IO_BUF(nullptr, CDB_IO_BUF_OPDRN));
        // The constant on input 0 is set before the buffer joins b5, whose other driver is the pin
        // a.
        od->get_iterm(0)->set_vcc();
        auto* b5 = add(new CDB_SGATE_TRI_BUS(nullptr));
        drive(od, b5->add_input_term(0, 0));
        drive(a, b5->add_input_term(0, 0));
        auto* g1 = add(new CDB_SGATE_BUFFER(nullptr, CDB_BUFFER_GLOB));
        drive(ff, g1->get_iterm(0));
        auto* g2 = add(new CDB_SGATE_BUFFER(nullptr, CDB_BUFFER_GLOB));
        // One global buffer feeding another, the pattern its pass looks for.
        drive(g1, g2->get_iterm(0));
        add(new CDB_SGATE_TRI_BUS(nullptr));
        auto* m = add(new CDB_SGATE_MUX(nullptr));
        drive(b3, m->get_iterm(0));
        drive(b4, m->get_iterm(1));
        auto* y = add(new CDB_SGATE_IO(nullptr, CDB_IO_OUTPUT));
        drive(m, y->get_iterm(0));
        auto* z = add(new CDB_SGATE_IO(nullptr, CDB_IO_OUTPUT));
        drive(b5, z->get_iterm(0));
        auto* v = add(new CDB_SGATE_IO(nullptr, CDB_IO_OUTPUT));
        drive(g2, v->get_iterm(0));
        add(new CDB_SGATE_IO(nullptr, CDB_IO_OUTPUT));
        // Even blocks only, so one node in 41 carries the mark. It has no inputs and drives
        // nothing.
        if (k % 2 == 0) add(new CDB_SGATE_COMB(nullptr, CDB_COMB_AND, 0))->set_flags(CDB_NODE_FLAG_PROCESSOR_MARK);
    }
    return h;
}

// A netlist in its stored form, read back fresh for every run.
struct STORED {
    std::string bytes;
    // Namespace that the elaborated nodes' names belong to; null for generated netlists, whose
    // nodes are created without names. It must live as long as the entry, since load passes it to
    // every read.
    std::unique_ptr<HDB_NAMESPACE> names;
    size_t nodes = 0;
    size_t bytes_per_node = 0;
};

STORED store(const CDB_SGATE_HIERARCHY& h, std::unique_ptr<HDB_NAMESPACE> names) {
    STORED s;
    LOMB_WRITER w;
    std::string error;
    cdb_sgate_write_hierarchy(h, w, &error);
    s.bytes = w.buffer();
    s.names = std::move(names);
    s.nodes = h.get_netlist()->node_count();
    // The maximum keeps an empty netlist from dividing by zero; the integer division drops the
    // fraction.
    s.bytes_per_node = cdb_sgate_netlist_memory(*h.get_netlist()) / std::max<size_t>(s.nodes, 1);
    return s;
}

std::unique_ptr<CDB_SGATE_HIERARCHY> load(const STORED& s) {
    LOMB_READER r(s.bytes.data(), s.bytes.size());
    std::string error;
    return cdb_sgate_read_hierarchy(r, s.names.get(), &error);
}

std::map<std::string, STORED>& inputs() {
    // A std::map does not move its entries when others are added, so the pointers handed out by
    // input stay valid.
    static std::map<std::string, STORED> m;
    return m;
}

// Returns null when yosys is not found or elaboration fails. Such a failure is not cached, so the
// next benchmark on that input tries again.
const STORED* input(const std::string& name) {
    auto& m = inputs();
    auto it = m.find(name);
    if (it != m.end()) return &it->second;
    if (name.rfind("gen", 0) == 0) {
        // The size is parsed from the name: gen100000 gives 100000. This has to match the names
        // made in register_all.
        auto h = generate(std::stoul(name.substr(3)));
        return &m.emplace(name, store(*h, nullptr)).first->second;
    }
    if (ipc_find_program("yosys").empty()) return nullptr;
    std::unique_ptr<HDB_NAMESPACE> ns(HDB_NAMESPACE::create());
    CDB_SGATE_HIERARCHY h;
    HDL_ELAB_RESULT r;
    HDL_ELAB_REQUEST req;
    req.sources = {std::string(TORVANE_CORPUS) + "/epfl/" + name + ".v"};
    req.top = "top";
    if (!hdl_elaborate(req, ns->get_root(), &h, &r)) return nullptr;
    // The namespace moves into the cached entry and so outlives the local hierarchy, which is
    // destroyed on return.
    return &m.emplace(name, store(h, std::move(ns))).first->second;
}

// ns per node of each (pass, input), for the linearity table.
std::map<std::string, std::map<size_t, double>>& ns_per_node() {
    // Keyed by pass name, then by the actual node count, so the inner map runs from the smallest
    // netlist to the largest.
    static std::map<std::string, std::map<size_t, double>> m;
    return m;
}

void run(benchmark::State& state, PASS pass, const std::string& pass_name, const std::string& name) {
    // The first benchmark to use an input pays for creating it here, before the loop and thus
    // outside the timing.
    const STORED* s = input(name);
    if (!s) {
        state.SkipWithError(("no input " + name + " (yosys or the corpus missing)").c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CDB_SGATE_HIERARCHY> h = load(*s);
        // Set up while the timer is paused, on a hierarchy no pass has touched.
        VESK_SGATE_NETLIST_PROCESSOR p(h.get());
        state.ResumeTiming();
        pass(p);
        state.PauseTiming();
        h.reset();
        state.ResumeTiming();
    }
    state.counters["nodes"] = static_cast<double>(s->nodes);
    // This flag scales the value by the iterations itself, so the nodes of a single iteration are
    // given.
    state.counters["nodes_per_s"] =
        benchmark::Counter(static_cast<double>(s->nodes), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes_per_node"] = static_cast<double>(s->bytes_per_node);
}

const char* const EPFL[] = {"adder", "arbiter", "cavlc", "ctrl", "int2float", "max", "router"};

void register_all() {
    for (const auto& [pass_name, pass] : PASSES) {
        // Larger netlists get fewer iterations, 50, 10 and 3, to bound the total run time.
        for (size_t n : {10'000, 100'000, 1'000'000}) {
            std::string input_name = "gen" + std::to_string(n);
            // The text after the pass name matters: ReportRuns finds the generated runs by "/gen".
            // The lambda keeps its own copies because it runs long after this loop has ended.
            benchmark::RegisterBenchmark((std::string(pass_name) + "/" + input_name).c_str(),
                                         [pass = pass, pass_name = std::string(pass_name), input_name](benchmark::State& st) {
                                             run(st, pass, pass_name, input_name);
                                         })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(n >= 1'000'000 ? 3 : n >= 100'000 ? 10 : 50);
        }
        // Capturing the bare pointer d is enough, as it points to a string literal.
        for (const char* d : EPFL)
            benchmark::RegisterBenchmark((std::string(pass_name) + "/epfl_" + d).c_str(),
                                         [pass = pass, pass_name = std::string(pass_name), d](benchmark::State& st) {
                                             run(st, pass, pass_name, d);
                                         })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(20);
    }
}

// Collects the generated runs' real time per node for the closing table.
class LINEARITY_REPORTER : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const std::string name = r.benchmark_name();
            // Everything from "/gen" on is cut off, so the sizes of one pass share a key:
            // short_comb_wires/gen100000 is filed under short_comb_wires.
            size_t slash = name.find("/gen");
            auto nodes = r.counters.find("nodes");
            // Passes over the EPFL runs, which lack "/gen", and runs skipped for want of an input,
            // which never set the nodes counter.
            if (slash == std::string::npos || nodes == r.counters.end() || r.iterations == 0) continue;
            // The time is per iteration, so 2 ms on 10,000 nodes gives 200 ns per node. It relies
            // on every benchmark being registered with the millisecond unit.
            double seconds = r.GetAdjustedCPUTime() / 1e3;  // reported in milliseconds
            ns_per_node()[name.substr(0, slash)][static_cast<size_t>(nodes->second.value)] =
                seconds * 1e9 / nodes->second.value;
        }
        // The base class still prints the usual console lines.
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Must come before the run call, which sees only benchmarks already registered.
    register_all();
    LINEARITY_REPORTER reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-50s %12s %12s %12s %8s %10s\n", "pass (ns per node)", "10k", "100k", "1M", "1M/10k", "M nodes/s");
    for (const auto& [pass_name, by_size] : ns_per_node()) {
        std::printf("%-50s", pass_name.c_str());
        for (const auto& [nodes, ns] : by_size) std::printf(" %12.2f", ns);
        // A ratio needs two sizes, and a filter on the command line may leave just one.
        if (by_size.size() >= 2) {
            double first = by_size.begin()->second, last = by_size.rbegin()->second;
            // 1e3 divided by ns per node gives million nodes per second: 200 ns is 5.0. A zero
            // time prints 0 instead of dividing by it.
            std::printf(" %8.2f %10.1f", first > 0 ? last / first : 0.0, last > 0 ? 1e3 / last : 0.0);
        }
        std::printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}
