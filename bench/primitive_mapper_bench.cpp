// Primitive mapping over a generated gate netlist of primitive instances:
// gates, registers with clear and enable, latches and an emulated JK
// register, each fed by the previous instance and the input pins. The rate
// is instances mapped per second; at 250k, 500k and 1M instances it shows
// that mapping is linear.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "gen/gen.h"
#include "hdb/hdb.h"
#include "map/vesk_lmf_mapper.h"
#include "map/vesk_primitive_mapper.h"
#include "msg/msg.h"
#include "sgate/sgate.h"

namespace {

// make_netlist builds a chain of components from the KINDS table, and BM_map_primitives hands it
// to a mapper flow through a context that points to the netlist, the assignment list and the
// namespace. Mapping runs against the clock, while building the netlist and destroying it happen
// with the timer paused. The namespace is shared by the iterations; the netlist, flow and
// assignment list are new in each.
struct KIND {
    const char* entity;
    std::vector<const char*> inputs;
    const char* output;
};
// Instance i takes row i % 8, so instance 10 is a REG_DCE. The first input listed in a row is the
// one chained to the previous instance, so reordering ports changes the netlist's shape.
const KIND KINDS[] = {
    {"AND2", {"IN1", "IN2"}, "OUT"},       {"NAND3", {"IN1", "IN2", "IN3"}, "OUT"},
    {"REG_DCE", {"D", "CLK", "CLRN", "ENA"}, "Q"}, {"XOR2", {"IN1", "IN2"}, "OUT"},
    {"LATCH_D", {"D", "ENA"}, "Q"},        {"OR4", {"IN1", "IN2", "IN3", "IN4"}, "OUT"},
    {"REG_JK", {"J", "K", "CLK"}, "Q"},    {"INV", {"IN1"}, "OUT"},
};

// n primitive components in a chain, the other inputs from eight pins.
std::unique_ptr<CDB_SGATE_HIERARCHY> make_netlist(size_t n) {
    auto hier = std::make_unique<CDB_SGATE_HIERARCHY>();
    auto* nl = new CDB_SGATE_NETLIST();
    hier->set_netlist(nl);
    std::vector<CDB_SGATE_OTERM*> pins;
    for (uint32_t i = 0; i < 8; ++i) {
        auto* pin = new CDB_SGATE_IO(i, CDB_IO_INPUT);
        nl->add_node(pin);
        pins.push_back(pin->get_oterm(0));
    }
    // Pin 0 starts the chain; with n = 0 it would drive the output pin directly.
    CDB_SGATE_OTERM* previous = pins[0];
    for (size_t i = 0; i < n; ++i) {
        const KIND& k = KINDS[i % std::size(KINDS)];
        auto* comp = new CDB_SGATE_COMPONENT(nullptr);
        // The entity is given to the component only through this name, for example REG_DCE:u2.
        comp->set_string_name(std::string(k.entity) + ":u" + std::to_string(i));
        comp->set_component_flags(CDB_SGATE_COMPONENT::FLAG_CELL_CANDIDATE);
        // Port 0 continues the chain and port p takes pin (i + p) % 8: instance 2, a REG_DCE, gets
        // CLK from pin 3, CLRN from pin 4 and ENA from pin 5.
        for (size_t p = 0; p < k.inputs.size(); ++p) {
            CDB_SGATE_ITERM* it = nullptr;
            CDB_SGATE_OTERM* ot = nullptr;
            comp->retrieve_known_port(k.inputs[p], CDB_SGATE_COMPONENT::PORT_INPUT, &it, &ot, true);
            (p == 0 ? previous : pins[(i + p) % pins.size()])->insert_fanout(it);
        }
        CDB_SGATE_ITERM* it = nullptr;
        CDB_SGATE_OTERM* ot = nullptr;
        comp->retrieve_known_port(k.output, CDB_SGATE_COMPONENT::PORT_OUTPUT, &it, &ot, true);
        nl->add_node(comp);
        previous = ot;
    }
    // Index 8 follows the input pins' 0 to 7. This pin gives the last component's output a reader.
    auto* out = new CDB_SGATE_IO(8, CDB_IO_OUTPUT);
    nl->add_node(out);
    previous->insert_fanout(out->get_iterm(0));
    return hier;
}

void BM_map_primitives(benchmark::State& state) {
    // Messages are swallowed during the runs so that printing does not enter the times; the null
    // at the end ends this.
    msg_set_output([](const std::string&) {});
    const auto n = static_cast<size_t>(state.range(0));
    HDB_NAMESPACE ns;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CDB_SGATE_HIERARCHY> hier = make_netlist(n);
        std::unique_ptr<VESK_PRIMITIVE_MAPPER_FLOW> flow(VESK_PRIMITIVE_MAPPER_FLOW::create("default"));
        VESK_PRIMITIVE_ASSIGNMENT_LIST assignments;
        VESK_PRIMITIVE_MAPPER_CONTEXT c;
        c.sgates = hier.get();
        c.assignment_list = &assignments;
        c.flat_namespace = &ns;
        state.ResumeTiming();
        bool ok = flow->map_primitives(c);
        state.PauseTiming();
        if (!ok) state.SkipWithError("mapping failed");
        hier.reset();
        state.ResumeTiming();
    }
    state.counters["instances/s"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
    msg_set_output(nullptr);
}
BENCHMARK(BM_map_primitives)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
