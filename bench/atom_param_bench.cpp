// Atom parameter processing throughput: a million logic-cell atoms (half
// Fenwyr logic cells with their LUT masks and modes, half flip-flops with
// their power-up values) go through the RAM library's entry point, as
// design-model elaboration hands them over: hidden-parameter check,
// legality and the per-type processing. Prints atoms per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "cfg/cfg.h"
#include "ddm/ddm.h"
#include "synth_nlutil.h"
#include "synth_ramcell.h"
#include "wys/wys.h"
#include "wys/wys_params.h"

namespace {

// An even count, so the alternation in DESIGN gives exactly 500,000 logic cells and 500,000
// flip-flops.
constexpr size_t k_atoms = 1000000;

// Clears the WYS_INFO registry, then adds both primitives and their parameters. The first argument
// of register_param repeats the wysiwyg_type of the primitive that owns the parameter: 45 for the
// cell, 46 for the flip-flop.
void register_primitives() {
    WYS_INFO::reset();
    WYS_PRIMITIVE cell;
    cell.name = "fw_lcell_comb";
    cell.wysiwyg_type = 45;
    cell.atom_type = 450;
    WYS_INFO::register_primitive(cell);
    WYS_PRIMITIVE ff;
    ff.name = "fw_ff";
    ff.wysiwyg_type = 46;
    ff.atom_type = 460;
    // The four names are the input ports DESIGN gives its fw_ff module; keep the two lists in
    // step.
    ff.input_port_names = {{0, "asdata"}, {1, "aload"}, {33, "sload"}, {6, "clrn"}};
    WYS_INFO::register_primitive(ff);
    auto text = [](WYS_PARAM_TYPE id, const char* name, const char* def, std::vector<std::string> values) {
        WYS_PARAM_DEF d;
        d.id = id;
        d.name = name;
        d.default_str = def;
        d.valid_values = std::move(values);
        return d;
    };
    WYS_INFO::register_param(45, text(1, WYS_DV_LGCELL_LUT_MASK, "", {}));
    WYS_INFO::register_param(45, text(2, WYS_ZUVO_EXTENDED_LUT, "off", {"on", "off"}));
    WYS_INFO::register_param(45, text(3, WYS_DONT_TOUCH, "off", {"on", "off"}));
    WYS_INFO::register_param(46, text(4, WYS_DV_IO_POWER_UP, "low", {"low", "high"}));
}

DDM_MODULE* atom_cell(DDM_DB* db, const char* name, std::initializer_list<std::pair<const char*, char>> ports) {
    DDM_MODULE* m = DDM_MODULE::allocate(db, name, 0, DDM_MODULE::ATOM);
    m->set_sgate_type(CDB_SGATE_WYSIWYG_ENUM);
    // Each port's index is the port count before it is added, so list order numbers the ports from
    // 0. Any direction letter other than 'i' makes an output.
    for (auto [port, dir] : ports)
        DDM_PORT::allocate(m, port, m->get_num_ports(), nullptr, dir == 'i' ? DDM_PORT::INPUT : DDM_PORT::OUTPUT);
    return m;
}

// Owns the database; the pointers in atoms refer to instances allocated under its top module, so
// they are for use only while db lives.
struct DESIGN {
    std::unique_ptr<DDM_DB> db = std::make_unique<DDM_DB>("atoms");
    std::vector<DDM_INSTANCE*> atoms;

    DESIGN() {
        register_primitives();
        DDM_MODULE* top = DDM_MODULE::allocate(db.get(), "top");
        db->set_top_module(top);
        DDM_MODULE* cell = atom_cell(db.get(), "fw_lcell_comb", {{"dataa", 'i'}, {"combout", 'o'}});
        DDM_MODULE* ff = atom_cell(db.get(), "fw_ff", {{"asdata", 'i'}, {"aload", 'i'}, {"sload", 'i'},
                                                       {"clrn", 'i'}, {"q", 'o'}});
        atoms.reserve(k_atoms);
        char mask[32];
        for (size_t k = 0; k < k_atoms; ++k) {
            std::string name = "a" + std::to_string(k);
            if (k % 2 == 0) {
                DDM_INSTANCE* inst = DDM_INSTANCE::allocate(top, cell, name);
                // The multiplier is odd, so the product modulo 2^64 differs for every k and no two
                // cells share a mask: k = 2 gives 64'h3C6EF372FE94F82A. The text takes 20
                // characters and a terminator, within the 32 bytes of mask.
                std::snprintf(mask, sizeof mask, "64'h%016llX", static_cast<unsigned long long>(k * 0x9E3779B97F4A7C15ull));
                inst->set_param(WYS_DV_LGCELL_LUT_MASK, std::string(mask));
                // Every fourth logic cell (k = 0, 8, 16...) gets the mode; the others leave the
                // parameter unset.
                if (k % 8 == 0) inst->set_param(WYS_ZUVO_EXTENDED_LUT, std::string("on"));
                atoms.push_back(inst);
            } else {
                DDM_INSTANCE* inst = DDM_INSTANCE::allocate(top, ff, name);
                // Flip-flops alternate: k = 1, 5, 9 power up high, k = 3, 7, 11 low.
                inst->set_param(WYS_DV_IO_POWER_UP, std::string(k % 4 == 1 ? "high" : "low"));
                atoms.push_back(inst);
            }
        }
    }
};

// Built on the first call and shared by later ones.
DESIGN& design() {
    static DESIGN d;
    return d;
}

// The atoms are not rebuilt between iterations, so later passes run on instances already processed
// once. A single false return marks the whole benchmark as failed.
void BM_ProcessLogicCellAtoms(benchmark::State& state) {
    DESIGN& d = design();
    size_t failed = 0;
    for (auto _ : state)
        for (DDM_INSTANCE* inst : d.atoms) failed += !ramcell_check_and_process_atom_params(inst, false);
    if (failed) state.SkipWithError("an atom failed its processing");
    // Three iterations give 3,000,000 atoms, which kIsRate divides by wall time because of
    // UseRealTime.
    double atoms = static_cast<double>(d.atoms.size()) * static_cast<double>(state.iterations());
    state.counters["atoms_per_second"] = benchmark::Counter(atoms, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ProcessLogicCellAtoms)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Builds the million atoms before any benchmark starts, keeping construction out of the
    // measured time.
    design();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
