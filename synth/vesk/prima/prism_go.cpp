// The GO action of every model kind: an instance's outputs from its inputs
// in the current scene.
#include "prima/prima.h"
#include "sgate/sgate.h"
#include "stage/vesk_utils.h"

namespace {

// A missing output is skipped, so a model may set optional ones such as cout without asking first.
// The store goes through prism_store_outcome and so is checked against expected values.
void set_output(PRIMA_MODEL& model, DDM_INST_PORT* port, uint8_t value) {
    if (port) prism_store_outcome(*model.scene, port, value);
}

uint8_t required(PRIMA_MODEL& model, const DDM_INST_PORT* port) { return prism_required_value(*model.scene, port); }

// The known value, or dflt when there is none (also for a missing port).
uint8_t known_or(PRIMA_MODEL& model, const DDM_INST_PORT* port, uint8_t dflt) {
    uint8_t v = dflt;
    return prism_known_value(*model.scene, port, &v) ? v : dflt;
}

// Reads what the step before left behind. In the first step there is no entry, so dflt decides the
// register's starting behaviour.
uint8_t memory_or(PRIMA_MODEL& model, const DDM_INST_PORT* port, uint8_t dflt) {
    if (!port) return dflt;
    auto it = model.scene->memory.find(port);
    return it == model.scene->memory.end() ? dflt : it->second;
}

void go_adder(PRIMA_MODEL& model, DDM_INSTANCE* inst) {
    const DNA_DDM_ADAPTER& a = model.adapter;
    const DDM_INST_PORT* cin = a.iport(inst, "cin");
    // An adder without a carry input starts from 0.
    unsigned carry = cin ? required(model, cin) : 0;
    int n = a.get_bus_size(inst, "a");
    // Ripples the carry from bit 0 upwards. For a = 11 and b = 01 in binary, bit 0 sums to 2,
    // giving 0 and carry 1; bit 1 sums to 2 again, so o is 00 and cout is 1. The width is that of
    // bus a.
    for (int i = 0; i < n; ++i) {
        unsigned s = carry + required(model, a.iport(inst, "a", i)) + required(model, a.iport(inst, "b", i));
        set_output(model, a.oport(inst, "o", i), static_cast<uint8_t>(s % 2));
        carry = s / 2;
    }
    set_output(model, a.oport(inst, "cout"), static_cast<uint8_t>(carry));
}

void go_comb(PRIMA_MODEL& model, DDM_INSTANCE* inst) {
    const DNA_DDM_ADAPTER& a = model.adapter;
    int op = a.get_comb_op(inst);
    if (op != CDB_COMB_AND && op != CDB_COMB_OR && op != CDB_COMB_XOR)
        VESK_INTERNAL_ERROR(vesk_safe_sprintf("Unhandled right now: %d.", op));
    // The first input seeds the value, since no single start value suits all three operations: AND
    // would need 1, OR and XOR 0. XOR over 1, 1, 1 goes 1, 0, 1. With no inputs the result is 0.
    bool first = true;
    uint8_t value = 0;
    for (const DDM_INST_PORT* p : a.iports(inst)) {
        if (!p->is_input()) continue;
        uint8_t v = required(model, p);
        if (first) value = v;
        else if (op == CDB_COMB_AND) value &= v;
        else if (op == CDB_COMB_OR) value |= v;
        else value ^= v;
        first = false;
    }
    set_output(model, a.oport(inst, "o"), value);
}

void go_lgcell(PRIMA_MODEL& model, DDM_INSTANCE* inst) {
    static const char* const inputs[] = {"DATAF", "DATAE", "DATAD", "DATAC", "DATAB", "DATAA"};
    uint64_t mask = prima_read_lut_mask(inst).second;
    unsigned index = 0;
    // DATAF is shifted in first and ends as the highest bit, DATAA as the lowest. With just DATAA
    // and DATAC at 1 the index is 5, which picks bit 5 of the mask. Six inputs keep the index
    // within 0 to 63; one without a value counts as 0.
    for (const char* name : inputs) index = (index << 1) | known_or(model, model.adapter.iport(inst, name), 0);
    set_output(model, model.adapter.oport(inst, "COMBOUT"), static_cast<uint8_t>((mask >> index) & 1u));
}

void go_mux(PRIMA_MODEL& model, DDM_INSTANCE* inst) {
    const DNA_DDM_ADAPTER& a = model.adapter;
    // Without a data bus the model has two single inputs, and sel picks d1 when it is 1 and d0
    // otherwise.
    if (!a.is_bus(inst, "data")) {
        uint8_t sel = required(model, a.iport(inst, "sel"));
        set_output(model, a.oport(inst, "o"), required(model, a.iport(inst, sel ? "d1" : "d0")));
        return;
    }
    int sel_size = a.get_bus_size(inst, "sel");
    unsigned index = 0;
    // Select bit 0 is the most significant: sel 0 = 1 and sel 1 = 0 give index 2. Just the data
    // input at that index is read.
    for (int t = 0; t < sel_size; ++t) index = (index << 1) | required(model, a.iport(inst, "sel", t));
    set_output(model, a.oport(inst, "o"), required(model, a.iport(inst, "data", static_cast<int>(index))));
}

void go_selector(PRIMA_MODEL& model, DDM_INSTANCE* inst) {
    const DNA_DDM_ADAPTER& a = model.adapter;
    int sel_size = a.get_bus_size(inst, "sel");
    // The lowest select bit at 1 wins: for 0, 1, 1 the output is data 1. Having none set is an
    // error, not an output of 0.
    for (int i = 0; i < sel_size; ++i)
        if (required(model, a.iport(inst, "sel", i)) == 1) {
            set_output(model, a.oport(inst, "o"), required(model, a.iport(inst, "data", i)));
            return;
        }
    VESK_INTERNAL_ERROR("Nothing selected?");
}

// A clear input is asserted by a value of 1, or, without a value, by the
// power net; inversion marks are not applied.
bool clear_asserted(PRIMA_MODEL& model, const DDM_INST_PORT* port) {
    if (!port) return false;
    auto it = model.scene->outcome.find(port);
    if (it != model.scene->outcome.end()) return it->second == 1;
    return port->get_net() && port->get_net()->is_power();
}

// The asynchronous inputs (clear, preset, load) act at once; at a rising
// clock the register takes what its synchronous inputs (enable,
// synchronous clear and load, data) held in the step before.
void go_flip_flop(PRIMA_MODEL& model, PRIMA_MODEL_KIND kind, DDM_INSTANCE* inst) {
    const DNA_DDM_ADAPTER& a = model.adapter;
    const PRISM_FF_PORTS& r = prism_ff_ports(kind);
    DDM_INST_PORT* q = a.oport(inst, r.q);
    const DDM_INST_PORT* clk = a.iport(inst, r.clk);
    const DDM_INST_PORT* adat = a.iport(inst, r.adat);
    uint8_t out = 0;
    // The order of the tests is the priority: clear, preset, asynchronous load, then the clock. A
    // register held in clear ignores a rising clock.
    if (clear_asserted(model, a.iport(inst, r.clr))) {
        out = 0;
    } else if (r.pre && known_or(model, a.iport(inst, r.pre), 0) == 1) {
        out = 1;
    } else if (known_or(model, a.iport(inst, r.ald), 0) == 1) {
        out = required(model, adat);
    } else if (memory_or(model, clk, 0) == 0 && known_or(model, clk, 0) == 1) {
        // Enable outranks synchronous clear, which outranks synchronous load: with ce at 0 the old
        // q stays even if sclr is 1. All are read from memory, so with d = 1 and clock 0 in one
        // step, and clock 1 in the next, q becomes 1 in the second.
        if (memory_or(model, a.iport(inst, r.ce), 1) == 0) out = memory_or(model, q, 0);
        else if (memory_or(model, a.iport(inst, r.sclr), 0) == 1) out = 0;
        else if (memory_or(model, a.iport(inst, r.sld), 0) == 1) out = memory_or(model, adat, 0);
        else out = memory_or(model, a.iport(inst, r.d), 0);
    } else {
        // Without a rising clock the register holds its value, or 0 if it has none yet.
        out = memory_or(model, q, 0);
    }
    // Written after the tests above, which need the old q and the old clock level. Storing the
    // clock earlier would hide every rising edge.
    if (q) model.scene->memory[q] = out;
    if (clk) model.scene->memory[clk] = known_or(model, clk, 0);
    set_output(model, q, out);
}

}  // namespace

const PRISM_FF_PORTS& prism_ff_ports(PRIMA_MODEL_KIND kind) {
    static const PRISM_FF_PORTS dff = {"clk", "d", "q", "clr", "sclr", "pre", "ce", "ald", "sld", "adat"};
    // This kind has no preset, so pre is null and has to be tested before it is used as a name.
    static const PRISM_FF_PORTS ff = {"CLK", "D", "Q", "CLRN", "SCLR", nullptr, "ENA", "ALOAD", "SLOAD", "ASDATA"};
    return kind == PRIMA_MODEL_KIND::FF ? ff : dff;
}

// Runs after the step has settled and leaves the entries for q and the clock as go_flip_flop wrote
// them. The defaults match those used at the rising clock: an input without a value means enabled,
// no clear, no load and data 0.
void prism_record_flip_flop_inputs(PRIMA_MODEL& model, PRIMA_MODEL_KIND kind, DDM_INSTANCE* inst) {
    const DNA_DDM_ADAPTER& a = model.adapter;
    const PRISM_FF_PORTS& r = prism_ff_ports(kind);
    auto sample = [&](const char* name, uint8_t dflt) {
        if (const DDM_INST_PORT* p = a.iport(inst, name)) model.scene->memory[p] = known_or(model, p, dflt);
    };
    sample(r.d, 0);
    sample(r.ce, 1);
    sample(r.sclr, 0);
    sample(r.sld, 0);
    // adat is sampled although it is also awaited, because a synchronous load takes its value from
    // the step before while an asynchronous load reads the current one.
    sample(r.adat, 0);
}

bool prism_input_is_awaited(const DNA_DDM_ADAPTER& adapter, PRIMA_MODEL_KIND kind, const DDM_INST_PORT* port) {
    if (kind != PRIMA_MODEL_KIND::D_FLIP_FLOP && kind != PRIMA_MODEL_KIND::FF) return true;
    const PRISM_FF_PORTS& r = prism_ff_ports(kind);
    std::string name = adapter.port_name(port);
    // Leaving out d, ce, sclr and sld breaks the loop of a counter whose d depends on its own q: q
    // is produced first, and the new d is sampled later. adat is included because an asynchronous
    // load needs its value at once.
    return name == r.clk || name == r.clr || (r.pre && name == r.pre) || name == r.ald || name == r.adat;
}

void prism_go_instance(PRIMA_MODEL& model, PRIMA_MODEL_KIND kind, DDM_INSTANCE* inst) {
    // A new model kind needs a case here; without one its outputs would get no value.
    switch (kind) {
    case PRIMA_MODEL_KIND::ADDER: return go_adder(model, inst);
    case PRIMA_MODEL_KIND::BUFFER:
        return set_output(model, model.adapter.oport(inst, "o"), required(model, model.adapter.iport(inst, "i")));
    case PRIMA_MODEL_KIND::COMBINATORIAL: return go_comb(model, inst);
    case PRIMA_MODEL_KIND::D_FLIP_FLOP:
    case PRIMA_MODEL_KIND::FF: return go_flip_flop(model, kind, inst);
    case PRIMA_MODEL_KIND::LGCELL_COMB: return go_lgcell(model, inst);
    case PRIMA_MODEL_KIND::MULTIPLEXOR: return go_mux(model, inst);
    case PRIMA_MODEL_KIND::SELECTOR: return go_selector(model, inst);
    }
}
