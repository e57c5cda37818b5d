// The Expand pass: operators too large for one logic cell become ripple
// chains, gate trees and multiplexer trees of smaller primitives; a
// multiplexer of constant data becomes one logic cell.
#include <cmath>

#include "prima/prima.h"
#include "sgate/sgate.h"
#include "stage/vesk_utils.h"

namespace {

using PRIMITIVE_TYPE = DNA_DDM_ADAPTER::PRIMITIVE_TYPE;

// Breaks wide operators into primitives that Atomify can turn into single cells: adders into
// one-bit ripple chains, gates and multiplexers into trees, while selectors are only checked for
// size. Each rewrite creates the smaller primitives beside the original, moves its connections
// onto them, joins them with new nets and finally replaces the original, which must not be used
// afterwards. The tree builders then call themselves on the new top primitive until it fits. The
// array lists the logic cell's inputs from the lowest weight up, an order the constant-data
// conversion relies on.
const char* const k_lut_inputs[] = {"DATAA", "DATAB", "DATAC", "DATAD", "DATAE", "DATAF"};

// A new net between two primitives: driven by from, read by to.
void join(const DNA_DDM_ADAPTER&, DDM_INST_PORT* from, DDM_INST_PORT* to, const std::string& name) {
    // The net is created in the parent of the driving instance, so both ports must belong to
    // instances of the same module.
    DDM_NET* net = DDM_NET::allocate(from->get_inst()->get_parent(), name, false);
    from->connect(net);
    to->connect(net);
}

void expand_adder(PRIMA_MODEL& model, DDM_INSTANCE* inst) {
    const DNA_DDM_ADAPTER& a = model.adapter;
    int n = a.get_bus_size(inst, "a");
    // A one-bit adder is already what Atomify takes, as a carry cell and a sum cell.
    if (n <= 1) return;
    DDM_INSTANCE* previous = nullptr;
    for (int i = 0; i < n; ++i) {
        DDM_INSTANCE* bit = a.create_primitive(inst, PRIMITIVE_TYPE{"OPER", true, CDB_OPER_ADDITION}, "add", 1, 1, 1, false);
        a.move_fanin(a.iport(inst, "a", i), a.iport(bit, "a", 0));
        a.move_fanin(a.iport(inst, "b", i), a.iport(bit, "b", 0));
        prima_move_output(a.oport(inst, "o", i), a.oport(bit, "o", 0));
        // Bit 0 takes the adder's own carry-in and each later bit the carry-out of the bit before.
        // A three-bit adder thus gets two new nets, add_cin_1 and add_cin_2.
        if (i == 0) a.move_fanin(a.iport(inst, "cin"), a.iport(bit, "cin"));
        else join(a, a.oport(previous, "cout"), a.iport(bit, "cin"), "add_cin_" + std::to_string(i));
        previous = bit;
    }
    // After the loop, previous is the highest bit, whose carry-out is that of the whole adder.
    prima_move_output(a.oport(inst, "cout"), a.oport(previous, "cout"));
    a.replace(inst, previous);
}

void expand_comb(PRIMA_MODEL& model, DDM_INSTANCE* inst) {
    const DNA_DDM_ADAPTER& a = model.adapter;
    int k = model.settings.block_size ? model.settings.block_size : 2;
    int n = a.get_input_size(inst);
    if (n <= k) return;
    // Rounded up so that the last gate takes the remainder: with k = 6, 40 inputs give six gates
    // of 6 and one of 4. The remainder may be a single input, which Atomify accepts. Regrouping
    // keeps the result because AND, OR and XOR are associative.
    int groups = (n + k - 1) / k;
    int op = a.get_comb_op(inst);
    std::vector<DDM_INST_PORT*> outputs;
    int next = 0;
    for (int g = 0; g < groups; ++g) {
        int size = std::min(k, n - next);
        DDM_INSTANCE* gate = a.create_primitive(inst, PRIMITIVE_TYPE{"COMB", true, op}, "comb1", size, 0, 1, false);
        for (int j = 0; j < size; ++j) a.move_fanin(a.iport(inst, "a", next++), a.iport(gate, "a", j));
        outputs.push_back(a.oport(gate, "o"));
    }
    DDM_INSTANCE* top = a.create_primitive(inst, PRIMITIVE_TYPE{"COMB", true, op}, "comb2", groups, 0, 1, false);
    for (int g = 0; g < groups; ++g) join(a, outputs[g], a.iport(top, "a", g), "tmp");
    prima_move_output(a.oport(inst, "o"), a.oport(top, "o"));
    a.replace(inst, top);
    // The top gate has one input per group and may still be too wide: the 7 groups of a 40-input
    // gate need another level. With k at least 2 there are fewer groups than inputs, so the
    // recursion ends.
    expand_comb(model, top);
}

// A multiplexer whose data inputs are all constants becomes one logic cell.
// Select position 0 is the most significant bit of the select value, and
// data position k lands in mask bit k, so select position t drives the
// cell input of weight 2^(S-1-t).
bool convert_constant_data_mux(PRIMA_MODEL& model, DDM_INSTANCE* inst, int data_size, int sel_size) {
    const DNA_DDM_ADAPTER& a = model.adapter;
    if (sel_size > CDB_LUTMASK::max_num_inputs) return false;
    for (int k = 0; k < data_size; ++k)
        if (!a.is_const(a.iport(inst, "data", k))) return false;
    // Going from the last data input down leaves input k in bit k. If only data 0 and 5 of eight
    // are power, the mask is 0x21; select value 5 sets sel[0] and sel[2], which drive DATAC and
    // DATAA, weights 4 and 1, and so reads bit 5.
    uint64_t mask = 0;
    for (int k = data_size - 1; k >= 0; --k) {
        const DDM_NET* net = a.iport(inst, "data", k)->get_net();
        mask = (mask << 1) | (net->is_power() ? 1u : 0u);
    }
    DDM_INSTANCE* cell = a.create_wysiwyg(inst, "LGCELL_COMB", "mux_const_data", true);
    DNA_DDM_ADAPTER::PORT_MAP map;
    for (int t = 0; t < sel_size; ++t)
        map.inputs["sel[" + std::to_string(t) + "]"] = k_lut_inputs[sel_size - 1 - t];
    map.outputs["o"] = "COMBOUT";
    prima_set_lut_mask(cell, CDB_LUTMASK(mask, sel_size), sel_size);
    vesk_debug_msg(2, "%s",
                   vesk_safe_sprintf("   [MUX Expansion] Converted MUX(%s) with DATA(%d) into a single LUT",
                                     inst->get_name().c_str(), data_size)
                       .c_str());
    a.reroute(inst, cell, map);
    a.remove(inst);
    return true;
}

void expand_mux(PRIMA_MODEL& model, DDM_INSTANCE* inst) {
    const DNA_DDM_ADAPTER& a = model.adapter;
    if (!a.is_bus(inst, "data")) return;
    int data_size = a.get_bus_size(inst, "data");
    int sel_size = a.get_bus_size(inst, "sel");
    // The data inputs must fill the whole select range, which also lets them divide evenly among
    // the leaves below.
    VESK_ASSERT(std::exp2(sel_size) == data_size);
    if (data_size + sel_size <= CDB_LUTMASK::max_num_inputs) return;
    // Tried before the tree is built, since one cell addressed by the selects alone can replace
    // all of it.
    if (convert_constant_data_mux(model, inst, data_size, sel_size)) return;
    int k = model.settings.block_size ? model.settings.block_size : 3;
    // Leaf shapes in order of preference: 4 data with 2 select, 2 with 1.
    int d = 4, s = 2;
    // A block size of 6 keeps the four-input leaf, while 3 to 5 fall back to two inputs. Atomify
    // takes just these two data sizes.
    if (d + s > k) d = 2, s = 1;
    if (d + s > k) VESK_INTERNAL_ERROR(vesk_safe_sprintf("No multiplexer leaf fits block size %d", k));
    int leaves = data_size / d;
    std::vector<DDM_INST_PORT*> outputs;
    for (int g = 0; g < leaves; ++g) {
        DDM_INSTANCE* leaf = a.create_primitive(inst, PRIMITIVE_TYPE{"OPER", true, CDB_OPER_MUX}, "mux", s, d, 1, false);
        for (int j = 0; j < d; ++j) a.move_fanin(a.iport(inst, "data", g * d + j), a.iport(leaf, "data", j));
        // The leaves use the last select positions, which are the least significant, and the top
        // uses the rest. With 8 data inputs and select value 5, sel[1] and sel[2] pick input 1 of
        // each leaf and sel[0] picks leaf 1, giving data 5. These selects are copied because every
        // leaf reads them, while those of the top have one reader and are moved.
        for (int j = 0; j < s; ++j) a.copy_fanin(a.iport(inst, "sel", sel_size - s + j), a.iport(leaf, "sel", j));
        outputs.push_back(a.oport(leaf, "o"));
    }
    DDM_INSTANCE* top =
        a.create_primitive(inst, PRIMITIVE_TYPE{"OPER", true, CDB_OPER_MUX}, "mux", sel_size - s, leaves, 1, false);
    for (int g = 0; g < leaves; ++g) join(a, outputs[g], a.iport(top, "data", g), "mux");
    for (int j = 0; j < sel_size - s; ++j) a.move_fanin(a.iport(inst, "sel", j), a.iport(top, "sel", j));
    prima_move_output(a.oport(inst, "o"), a.oport(top, "o"));
    a.replace(inst, top);
    expand_mux(model, top);
}

void check_selector(PRIMA_MODEL& model, DDM_INSTANCE* inst) {
    int sel_size = model.adapter.get_bus_size(inst, "sel");
    int block = model.settings.block_size ? model.settings.block_size : 4;
    // Selectors are never split: one that needs more than a cell's inputs, counting a data input
    // for each select, stops the mapping here.
    if (2 * sel_size <= block) return;
    VESK_INTERNAL_ERROR(
        vesk_safe_sprintf("Currently unsupported: Total Input size %d > block size %d", 2 * sel_size, block));
}

}  // namespace

void prima_expand_instance(PRIMA_MODEL& model, PRIMA_MODEL_KIND kind, DDM_INSTANCE* inst) {
    switch (kind) {
    case PRIMA_MODEL_KIND::ADDER: return expand_adder(model, inst);
    case PRIMA_MODEL_KIND::COMBINATORIAL: return expand_comb(model, inst);
    case PRIMA_MODEL_KIND::MULTIPLEXOR: return expand_mux(model, inst);
    case PRIMA_MODEL_KIND::SELECTOR: return check_selector(model, inst);
    default: return;
    }
}

void prima_expand_pass(const PRIMA_MODEL_CONTEXT& context, const std::vector<DDM_INSTANCE*>& instances) {
    // Primitives created along the way are not in this list, so the pass does not visit them; that
    // is why the tree builders recurse themselves. Atomify needs a list gathered after this pass.
    for (DDM_INSTANCE* inst : instances) prima_dispatch(context, PRIMA_ACTION::EXPAND, inst);
}
