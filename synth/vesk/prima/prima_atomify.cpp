// The Atomify pass: every primitive left after Expand becomes device cells,
// a logic cell with its truth table or a flip-flop cell.
#include "gtn/gtn.h"
#include "prima/prima.h"
#include "stage/vesk_utils.h"

namespace {

using PORTMAPS = DNA_DDM_ADAPTER::PORTMAPS;

// Turns the primitives of the design model into device cells: an adder into two logic cells, a
// flip-flop into one flip-flop cell, and each other primitive kind into one logic cell with a
// truth table. The pass dispatches the listed instances one by one, and the function for the kind
// creates the cell, lets the adapter carry the connections over and sets a mask, either fixed or
// folded from the gate's operation. Primitives must already fit one cell, so Expand has to run
// first; a size that does not fit ends in an assertion or internal error.
struct FIXED_MASK {
    CDB_LUTMASK mask;
    int num_inputs;
};

// The fixed truth tables, made once per process.
struct FIXED_MASKS {
    // Bit i of a mask is the output for input combination i, the first input having weight 1. 0xE8
    // sets bits 3, 5, 6 and 7, the combinations with at least two ones; 0x96 below sets 1, 2, 4
    // and 7, those with an odd number.
    FIXED_MASK carry{CDB_LUTMASK(0xE8, 3), 3};
    FIXED_MASK sum{CDB_LUTMASK(0x96, 3), 3};
    FIXED_MASK buffer{CDB_LUTMASK(0xAAAAAAAAAAAAAAAAull, 6), 6};
    FIXED_MASK mux2{CDB_LUTMASK(0xCA, 3), 3};
    // The last two inputs select among the four 16-bit quarters, which from the lowest up pass
    // inputs A, C, B and D. The port map must wire data and select to match this order.
    FIXED_MASK mux4{CDB_LUTMASK(0xFF00CCCCF0F0AAAAull, 6), 6};
    // Computes (A and C) or (B and D): data first, then the selects in the same order. The
    // three-way mask extends this to D, E and F selecting A, B and C.
    FIXED_MASK select2{CDB_LUTMASK(0xECA0, 4), 4};
    FIXED_MASK select3{CDB_LUTMASK(0xFEFCFAF0EECCAA00ull, 6), 6};
};

const FIXED_MASKS& fixed_masks() {
    static const FIXED_MASKS masks;
    return masks;
}

// A null mask leaves the cell without its LUT mask property, so the caller must set one before
// prima_read_lut_mask reads the cell.
DDM_INSTANCE* logic_cell(PRIMA_MODEL& model, DDM_INSTANCE* inst, const char* name, const FIXED_MASK* mask) {
    DDM_INSTANCE* cell = model.adapter.create_wysiwyg(inst, "LGCELL_COMB", name, true);
    if (mask) prima_set_lut_mask(cell, mask->mask, mask->num_inputs);
    return cell;
}

void atomify_adder(PRIMA_MODEL& model, DDM_INSTANCE* inst) {
    const FIXED_MASKS& m = fixed_masks();
    DDM_INSTANCE* carry = logic_cell(model, inst, "add", &m.carry);
    DDM_INSTANCE* sum = logic_cell(model, inst, "add", &m.sum);
    model.adapter.reroute(inst, carry, PORTMAPS::ADDER_CARRYOUT);
    model.adapter.reroute(inst, sum, PORTMAPS::ADDER_SUMOUT);
    // Both cells take their inputs from the same adder, so it can go only after the second
    // reroute.
    model.adapter.remove(inst);
}

void atomify_buffer(PRIMA_MODEL& model, DDM_INSTANCE* inst) {
    DDM_INSTANCE* cell = logic_cell(model, inst, "tmp", &fixed_masks().buffer);
    model.adapter.replace(inst, cell, PORTMAPS::BUFFER);
}

// The gate's operation folded over the masks of its inputs, named by the
// letters of "ABCDEF".
CDB_LUTMASK fold_gate_mask(int n, int op) {
    static const char letters[] = "ABCDEF";
    CDB_LUTMASK mask = CDB_LUTMASK::input(0);
    for (int k = 1; k < n && k < 6; ++k) {
        char input = letters[k];
        VESK_ASSERT(input >= 'A' && input <= 'Z');
        CDB_LUTMASK next = CDB_LUTMASK::input(input - 'A');
        switch (op) {
        case CDB_COMB_AND: mask = mask & next; break;
        case CDB_COMB_OR: mask = mask | next; break;
        case CDB_COMB_XOR: mask = mask ^ next; break;
        default: VESK_INTERNAL_ERROR(vesk_safe_sprintf("Unhandled right now: %d.", op));
        }
    }
    // With one input the loop never reaches its switch, so the operation is checked here; the mask
    // is then input A itself.
    if (n <= 1 && op != CDB_COMB_AND && op != CDB_COMB_OR && op != CDB_COMB_XOR)
        VESK_INTERNAL_ERROR(vesk_safe_sprintf("Unhandled right now: %d.", op));
    return mask;
}

void atomify_comb(PRIMA_MODEL& model, DDM_INSTANCE* inst) {
    int input_size = model.adapter.get_input_size(inst);
    VESK_ASSERT(input_size <= model.settings.block_size);
    CDB_LUTMASK mask = fold_gate_mask(input_size, model.adapter.get_comb_op(inst));
    DDM_INSTANCE* cell = logic_cell(model, inst, "tmp", nullptr);
    // The folded mask is rebuilt for the gate's real input count; a three-input AND gets 0x80,
    // with only combination 7 set.
    prima_set_lut_mask(cell, CDB_LUTMASK(mask.imask(), input_size), input_size);
    model.adapter.replace(inst, cell, PORTMAPS::COMB);
}

// The device flip-flop's clear is active low: its input takes the opposite
// of the inversion the design-model flip-flop's clear had, so an
// active-low clear stays active low.
// The register's power-up value (on the flip-flop or on the net its output
// drives) goes with it onto the device flip-flop.
void atomify_dff(PRIMA_MODEL& model, DDM_INSTANCE* inst) {
    bool initial = false;
    // Read before the replacement, while the flip-flop still has its own settings and output net.
    const bool has_initial = gtn_has_register_initial_value(inst, &initial);
    DDM_INSTANCE* cell = model.adapter.create_wysiwyg(inst, "FF", "tmp", true);
    model.adapter.replace(inst, cell, PORTMAPS::DFFE);
    if (has_initial) {
        gtn_set_initial_value(cell, initial);
        cell->set_param("power_up", std::string(initial ? "high" : "low"));
    }
    // This must follow the replacement, which brings the clear's connection and inversion to CLRN:
    // a clear without inversion ends up inverted here, and an inverted one ends up plain.
    DDM_INST_PORT* clrn = model.adapter.iport(cell, "CLRN");
    gtn_set_iport_invert(clrn, !gtn_iport_is_inverted(clrn));
}

void atomify_mux(PRIMA_MODEL& model, DDM_INSTANCE* inst) {
    const DNA_DDM_ADAPTER& a = model.adapter;
    bool bus = a.is_bus(inst, "data");
    // The form without a data bus has two data inputs and needs its own port map.
    int input_size = bus ? a.get_bus_size(inst, "data") : 2;
    VESK_ASSERT(input_size <= static_cast<int>(CDB_LUTMASK::max_num_inputs));
    if (input_size != 2 && input_size != 4) VESK_INTERNAL_ERROR(vesk_safe_sprintf("MUX has input size %d?", input_size));
    DDM_INSTANCE* cell = logic_cell(model, inst, "mux", nullptr);
    a.replace(inst, cell, bus ? PORTMAPS::MUX : PORTMAPS::MUX21);
    const FIXED_MASK& m = input_size == 2 ? fixed_masks().mux2 : fixed_masks().mux4;
    prima_set_lut_mask(cell, m.mask, m.num_inputs);
}

void atomify_selector(PRIMA_MODEL& model, DDM_INSTANCE* inst) {
    const DNA_DDM_ADAPTER& a = model.adapter;
    DDM_INSTANCE* cell = logic_cell(model, inst, "select", nullptr);
    int sel_size = a.get_bus_size(inst, "sel");
    int data_size = a.get_bus_size(inst, "data");
    VESK_ASSERT(sel_size == data_size);
    int block = model.settings.block_size ? model.settings.block_size : 4;
    // Each data input needs a select input too, so a block size of 6 allows three pairs and one of
    // 4 allows two.
    if (2 * data_size > block)
        VESK_INTERNAL_ERROR(
            vesk_safe_sprintf("Selector Data size %d not supported for block size %d", data_size, block));
    VESK_ASSERT(data_size == 2 || data_size == 3);
    a.replace(inst, cell, PORTMAPS::SELECTOR);
    const FIXED_MASK& m = data_size == 2 ? fixed_masks().select2 : fixed_masks().select3;
    prima_set_lut_mask(cell, m.mask, m.num_inputs);
}

}  // namespace

void prima_atomify_instance(PRIMA_MODEL& model, PRIMA_MODEL_KIND kind, DDM_INSTANCE* inst) {
    switch (kind) {
    case PRIMA_MODEL_KIND::ADDER: return atomify_adder(model, inst);
    case PRIMA_MODEL_KIND::BUFFER: return atomify_buffer(model, inst);
    case PRIMA_MODEL_KIND::COMBINATORIAL: return atomify_comb(model, inst);
    case PRIMA_MODEL_KIND::D_FLIP_FLOP: return atomify_dff(model, inst);
    case PRIMA_MODEL_KIND::MULTIPLEXOR: return atomify_mux(model, inst);
    case PRIMA_MODEL_KIND::SELECTOR: return atomify_selector(model, inst);
    // Already device cells, among them those Expand makes from multiplexers of constant data.
    case PRIMA_MODEL_KIND::FF:
    case PRIMA_MODEL_KIND::LGCELL_COMB: return;
    }
}

void prima_atomify_pass(const PRIMA_MODEL_CONTEXT& context, const std::vector<DDM_INSTANCE*>& instances) {
    for (DDM_INSTANCE* inst : instances) prima_dispatch(context, PRIMA_ACTION::ATOMIFY, inst);
}
