// Which gate terminal stands for a design-model inst port: the table of
// primitive kinds, the exported lookups and the pins' terminals.
#include <cstdlib>
#include <iterator>

#include "gtn/gtn.h"
#include "m2g_msg.h"
#include "m2g_sgate_internal.h"
#include "m2g_utils.h"
#include "synth_nlutil.h"

namespace {

// Marks a table slot that has no gate terminal. The lookups compare a slot with M2G_NO_TERM before
// they use it as a terminal position.
constexpr int8_t X = M2G_NO_TERM;

// Fixed layouts: the cells' ports are their outputs, then their inputs.
constexpr M2G_PRIM_KIND k_kinds[] = {
    {CDB_SGATE_BUFFER_ENUM, "BUFFER", {0, X, X, X, X, X, X, X, X}, {0, X}, true},
    {CDB_SGATE_IO_BUF_ENUM, "IO_BUF", {0, 1, X, X, X, X, X, X, X}, {0, X}, false},
    {CDB_SGATE_MUX_ENUM, "MUX21", {0, 1, 2, X, X, X, X, X, X}, {0, X}, false},
    {CDB_SGATE_CARRY_SUM_ENUM, "CARRY_SUM", {0, 1, X, X, X, X, X, X, X}, {0, 1}, false},
    // data, enable; the second enable, clear and preset have no terminal
    {CDB_SGATE_LATCH_ENUM, "LATCH", {0, 1, X, X, X, X, X, X, X}, {0, X}, true},
    {CDB_SGATE_DFF_ENUM, "DFFE", {X, X, X, X, X, X, X, X, X}, {0, X}, true},
    {CDB_SGATE_COMB_ENUM, "COMB", {X, X, X, X, X, X, X, X, X}, {0, X}, false},
    {CDB_SGATE_TRI_BUS_ENUM, "TRI_BUS", {X, X, X, X, X, X, X, X, X}, {0, X}, false},
};

// The design model's flip-flop inputs: d, clk, clr, pre, ena, adat, ald,
// sclr, sld; every control acts high.
constexpr M2G_DFF_INPUT k_dff_inputs[M2G_DFF_INPUTS] = {
    {SGATE_REGISTER_D, false},     {SGATE_REGISTER_CLK, false},   {SGATE_REGISTER_ACLR, false},
    {SGATE_REGISTER_ASET, false},  {SGATE_REGISTER_ENA, false},   {SGATE_REGISTER_ADATA, false},
    {SGATE_REGISTER_ALOAD, false}, {SGATE_REGISTER_SCLR, false},  {SGATE_REGISTER_SLOAD, false},
};

// Several names share one gate port type: "sel" and "add_sub" both mean the select port, "data"
// and "i" both mean the plain input. Row order matters as well, because create_node walks this
// table from top to bottom when it adds an operator's ports.
constexpr M2G_OPER_PORT k_oper_ports[] = {
    {"a", CDB_OPER_PORT_DATA_A, false},   {"b", CDB_OPER_PORT_DATA_B, false},
    {"sel", CDB_OPER_PORT_SELECT, false}, {"add_sub", CDB_OPER_PORT_SELECT, false},
    {"data", CDB_OPER_PORT_IN, false},    {"i", CDB_OPER_PORT_IN, false},
    {"o", CDB_OPER_PORT_OUT, true},
};

// The gate flip-flop's levels and input positions by role, read once
// through the register form (the gate flip-flop's inputs sit at fixed
// positions).
struct GATE_DFF_LEVELS {
    bool active_low[SGATE_REGISTER_ROLES] = {};
    bool has[SGATE_REGISTER_ROLES] = {};
    // Index of the role's input on the gate flip-flop, or -1 where the gate flip-flop has no
    // terminal for that role.
    int position[SGATE_REGISTER_ROLES] = {};
    GATE_DFF_LEVELS() {
        // A throwaway flip-flop supplies the layout. Positions are kept as numbers rather than
        // terminal pointers, because proto and its terminals are gone once the constructor ends.
        std::unique_ptr<CDB_SGATE_DFF> proto(new CDB_SGATE_DFF(nullptr));
        SGATE_REGISTER_FORM form;
        sgate_read_register(*proto, &form);
        for (int r = 0; r < SGATE_REGISTER_ROLES; ++r) {
            has[r] = form.inputs[r].term != nullptr;
            active_low[r] = form.inputs[r].active_low;
            position[r] = -1;
            // The register form gives a terminal pointer, so a scan of the inputs turns it back
            // into an index that is valid on other flip-flop nodes.
            for (uint32_t k = 0; k < proto->num_iterms(); ++k)
                if (has[r] && proto->get_iterm(k) == form.inputs[r].term) position[r] = static_cast<int>(k);
        }
    }
};
// The table is built on the first call and shared by later ones, so no gate object has to be
// created during static initialisation.
const GATE_DFF_LEVELS& gate_dff_levels() {
    static const GATE_DFF_LEVELS levels;
    return levels;
}

// Position p's input of a node, made when absent (a tri-bus grows to it).
CDB_SGATE_ITERM* input_at(CDB_SGATE_NODE* node, size_t p) {
    // A fixed-width node gives null past its last input: a COMB with 4 inputs has positions 0 to
    // 3, and position 4 yields null. A tri-bus with no inputs that is asked for position 2 gains
    // inputs 0, 1 and 2 first.
    if (p >= node->num_iterms() && node->get_sgate_type() != CDB_SGATE_TRI_BUS_ENUM) return nullptr;
    while (node->num_iterms() <= p) node->add_input_term(CDB_GATE_DATA_INPUT_PORT, static_cast<uint16_t>(node->num_iterms()));
    return node->get_iterm(p);
}

// Works in two steps: the port's input number picks a role from k_dff_inputs, and the role picks
// the gate position. Input number 2, for example, is the SGATE_REGISTER_ACLR role, whatever place
// that role has on the gate node. Null means that the gate flip-flop has no such input; a number
// outside the table is an internal error.
CDB_SGATE_ITERM* dff_iterm(CDB_SGATE_NODE* node, const DDM_INST_PORT* iport) {
    int k = m2g_input_number(iport);
    if (k < 0 || k >= M2G_DFF_INPUTS) M2G_INTERNAL_ERROR("Can't get iterm for unknown DFF port");
    const int pos = gate_dff_levels().position[k_dff_inputs[k].role];
    return pos >= 0 && static_cast<uint32_t>(pos) < node->num_iterms() ? node->get_iterm(static_cast<uint32_t>(pos)) : nullptr;
}

// Component terminals are found by port name, not by position. A bidirectional port must be asked
// for as PORT_BIDIR; this function then hands back its input terminal, and component_oterm hands
// back its output terminal.
CDB_SGATE_ITERM* component_iterm(CDB_SGATE_NODE* node, DDM_INST_PORT* iport) {
    auto* c = static_cast<CDB_SGATE_COMPONENT*>(node);
    if (!c->is_port_prototype_known()) M2G_INTERNAL_ERROR("false");
    CDB_SGATE_ITERM* i = nullptr;
    CDB_SGATE_OTERM* o = nullptr;
    auto dir = iport->is_bidir() ? CDB_SGATE_COMPONENT::PORT_BIDIR : CDB_SGATE_COMPONENT::PORT_INPUT;
    c->retrieve_known_port(iport->get_port()->get_name(), dir, &i, &o, true);
    return i;
}

CDB_SGATE_OTERM* component_oterm(CDB_SGATE_NODE* node, DDM_INST_PORT* iport) {
    auto* c = static_cast<CDB_SGATE_COMPONENT*>(node);
    CDB_SGATE_ITERM* i = nullptr;
    CDB_SGATE_OTERM* o = nullptr;
    auto dir = iport->is_bidir() ? CDB_SGATE_COMPONENT::PORT_BIDIR : CDB_SGATE_COMPONENT::PORT_OUTPUT;
    c->retrieve_known_port(iport->get_port()->get_name(), dir, &i, &o, true);
    return o;
}

// Splits an operator's inst port into a table row and a bit offset, which together address the
// operator's terminal. The result refers to the static table, so it stays valid; a name without a
// row ends in an internal error.
const M2G_OPER_PORT& oper_port_of(const DDM_INST_PORT* iport, unsigned* offset) {
    std::string name;
    m2g_get_port_bus_name(iport, &name, offset);
    const M2G_OPER_PORT* p = m2g_oper_port(name);
    if (!p) M2G_INTERNAL_ERROR("wrong oterm type - " + name);
    return *p;
}

}  // namespace

// Null is a normal answer here: state, operator, component and RAM types have no row, and their
// terminals are found by separate cases in node_oterm and node_iterm.
const M2G_PRIM_KIND* m2g_prim_kind(int gate_type) {
    for (const M2G_PRIM_KIND& k : k_kinds)
        if (k.gate_type == gate_type) return &k;
    return nullptr;
}

// The number is used as an index without a check, so callers must have established that it lies
// from 0 to M2G_DFF_INPUTS - 1.
const M2G_DFF_INPUT& m2g_dff_input(int number) { return k_dff_inputs[number]; }

// The reverse of m2g_dff_input: finds the input number that carries a role, or -1 when the design
// model's flip-flop has no input for it.
int m2g_dff_input_of_role(SGATE_REGISTER_ROLE role) {
    for (int k = 0; k < M2G_DFF_INPUTS; ++k)
        if (k_dff_inputs[k].role == role) return k;
    return -1;
}

const M2G_OPER_PORT* m2g_oper_port(const std::string& name) {
    for (const M2G_OPER_PORT& p : k_oper_ports)
        if (name == p.name) return &p;
    return nullptr;
}

const M2G_OPER_PORT* m2g_oper_ports(size_t* count) {
    *count = std::size(k_oper_ports);
    return k_oper_ports;
}

// Turns a port index into a count among the inputs. On a cell with two outputs at indexes 0 and 1
// the first input is index 2, so index 3 gives input number 1. The result is -1 for a port that is
// not an input or when the module has no primitive inputs.
int m2g_input_number(const DDM_INST_PORT* iport) {
    const DDM_MODULE* m = iport->get_inst()->get_module();
    int first = gtn_get_prim_input_index(m, 0);
    int index = static_cast<int>(iport->get_index());
    if (first < 0 || index < first || !iport->is_input()) return -1;
    return index - first;
}

bool m2g_iport_is_prim_input(const DDM_INST_PORT* iport, unsigned k) {
    return static_cast<int>(iport->get_index()) == gtn_get_prim_input_index(iport->get_inst()->get_module(), k);
}

bool m2g_gate_dff_has_role(SGATE_REGISTER_ROLE role) { return gate_dff_levels().has[role]; }

// Roles without a terminal hold -1, so they do not match a real position. A position that no role
// claims gives -1.
int m2g_gate_dff_role_at(uint32_t position) {
    const GATE_DFF_LEVELS& gate = gate_dff_levels();
    for (int r = 0; r < SGATE_REGISTER_ROLES; ++r)
        if (gate.position[r] == static_cast<int>(position)) return r;
    return -1;
}

// Tells whether a flip-flop control has opposite polarity in the two models, so that its signal
// needs inverting. A role that is active high in k_dff_inputs but active low on the gate gives
// true. Cells other than flip-flops, and inputs without a gate terminal, give false.
bool m2g_input_level_flipped(const DDM_INST_PORT* iport) {
    if (gtn_get_sgate_type(iport->get_inst()) != CDB_SGATE_DFF_ENUM) return false;
    int k = m2g_input_number(iport);
    if (k < 0 || k >= M2G_DFF_INPUTS) return false;
    const M2G_DFF_INPUT& in = k_dff_inputs[k];
    const GATE_DFF_LEVELS& gate = gate_dff_levels();
    return gate.has[in.role] && gate.active_low[in.role] != in.active_low;
}

void m2g_get_port_bus_name(const DDM_INST_PORT* iport, std::string* name, unsigned* offset) {
    const DDM_PORT* port = iport->get_port();
    // The offset counts ports from the bus's first element, not the declared bit index. If element
    // 0 has port index 5, the port with index 7 gets offset 2, even when the bus is declared with
    // a nonzero base.
    if (DDM_PORT_BUS* bus = port->get_bus()) {
        *name = bus->get_name();
        *offset = static_cast<unsigned>(port->get_index() - (*bus)[0]->get_index());
        return;
    }
    *name = iport->get_name();
    *offset = 0;
}

// Splits "data[12]" into "data" and 12; a name without a bracket comes back whole with index 0. A
// second opening or closing bracket, or a missing closing one, is an internal error, so names with
// two dimensions must not be passed in.
void m2g_split_bit_name(const std::string& name, std::string* base, unsigned* index) {
    *base = name;
    *index = 0;
    size_t left = name.find('[');
    if (left == std::string::npos) return;
    if (name.find('[', left + 1) != std::string::npos)
        M2G_INTERNAL_ERROR("base_name->find('[', left_bracket_pos + 1) == STL_STRING::npos");
    size_t right = name.find(']', left);
    if (right == std::string::npos) M2G_INTERNAL_ERROR("right_bracket_pos != STL_STRING::npos");
    if (name.find(']', right + 1) != std::string::npos)
        M2G_INTERNAL_ERROR("base_name->find(']', right_bracket_pos + 1) == STL_STRING::npos");
    *base = name.substr(0, left);
    *index = static_cast<unsigned>(std::atoi(name.c_str() + left + 1));
}

void m2g_post_conversion_error(const std::string& instance, const std::string& module, const std::string& why) {
    m2g_post(M2G_MSG::EM2G_INSTANCE_NOT_CONVERTED(instance, module, why));
}

// ---------------------------------------------------------------------------

static CDB_SGATE_OTERM* node_oterm(DDM_INST_PORT* iport, CDB_SGATE_NODE* node) {
    // A missing node is passed on as null here, whereas node_iterm treats it as an internal error.
    if (!node) return nullptr;
    DDM_INSTANCE* inst = iport->get_inst();
    switch (int type = static_cast<int>(node->get_sgate_type())) {
    case CDB_SGATE_STATE_ENUM:
        if (!gtn_get_is_state_ff(inst)) M2G_INTERNAL_ERROR("gtn_get_is_state_ff(iport->get_inst())");
        return node->get_oterm(0);
    case CDB_SGATE_OPERATOR_ENUM: {
        unsigned offset = 0;
        const M2G_OPER_PORT& p = oper_port_of(iport, &offset);
        if (!p.is_output) M2G_INTERNAL_ERROR("wrong oterm type - " + std::string(p.name));
        return static_cast<CDB_SGATE_OPERATOR*>(node)->get_oterm(p.type, offset);
    }
    case CDB_SGATE_COMPONENT_ENUM: return component_oterm(node, iport);
    case CDB_SGATE_SYNCHRONOUS_RAM_ENUM: return m2g_syncram_oterm(node, iport);
    case CDB_SGATE_ASYNCHRONOUS_RAM_ENUM:
        M2G_INTERNAL_ERROR("get oterm of unsupported CDB_SGATE_ASYNCHRONOUS_RAM_ENUM type");
    default: {
        const M2G_PRIM_KIND* kind = m2g_prim_kind(type);
        if (!kind) M2G_INTERNAL_ERROR("get oterm of an unknown type");
        // A cell with a single output takes slot 0 without looking at port indexes. With more
        // outputs the slot is the distance from the first one, so a carry-sum's second output
        // gives k = 1 and gate output 1.
        int k = gtn_get_prim_num_outputs(inst->get_module()) > 1
                    ? static_cast<int>(iport->get_index()) - gtn_get_prim_output_index(inst->get_module(), 0)
                    : 0;
        // The table has two output slots, so the range test must come before the slot is read.
        if (k < 0 || k > 1 || kind->outputs[k] == M2G_NO_TERM) {
            if (type == CDB_SGATE_CARRY_SUM_ENUM) M2G_INTERNAL_ERROR("Port on csum not developed");
            M2G_INTERNAL_ERROR("get oterm of an unknown type");
        }
        return node->get_oterm(kind->outputs[k]);
    }
    }
}

static CDB_SGATE_ITERM* node_iterm(DDM_INST_PORT* iport, CDB_SGATE_NODE* node) {
    if (!node) M2G_INTERNAL_ERROR("sgate_node");
    DDM_INSTANCE* inst = iport->get_inst();
    switch (int type = static_cast<int>(node->get_sgate_type())) {
    case CDB_SGATE_COMB_ENUM:
    case CDB_SGATE_TRI_BUS_ENUM: {
        // COMB and tri-bus inputs map one to one onto gate positions, which is why their rows in
        // k_kinds hold no positions and are not consulted here.
        int k = m2g_input_number(iport);
        CDB_SGATE_ITERM* t = k < 0 ? nullptr : input_at(node, static_cast<size_t>(k));
        if (!t) M2G_INTERNAL_ERROR("iterm != 0");
        return t;
    }
    case CDB_SGATE_DFF_ENUM: return dff_iterm(node, iport);
    case CDB_SGATE_STATE_ENUM:
        if (!gtn_get_is_state_ff(inst)) M2G_INTERNAL_ERROR("gtn_get_is_state_ff(iport->get_inst())");
        // A state node takes just its data input from the netlist. Null for the other inputs is
        // expected: clock, reset and enable are common to the whole machine, as
        // create_state_machines verifies.
        return m2g_iport_is_prim_input(iport, 0) ? node->get_iterm(CDB_DFF_D) : nullptr;
    case CDB_SGATE_OPERATOR_ENUM: {
        unsigned offset = 0;
        const M2G_OPER_PORT& p = oper_port_of(iport, &offset);
        if (p.is_output) M2G_INTERNAL_ERROR("wrong oterm type - " + std::string(p.name));
        return static_cast<CDB_SGATE_OPERATOR*>(node)->get_iterm(p.type, offset);
    }
    case CDB_SGATE_COMPONENT_ENUM: return component_iterm(node, iport);
    case CDB_SGATE_SYNCHRONOUS_RAM_ENUM: return m2g_syncram_iterm(node, iport);
    case CDB_SGATE_ASYNCHRONOUS_RAM_ENUM:
        M2G_INTERNAL_ERROR("get iterm of unsupported CDB_SGATE_ASYNCHRONOUS_RAM_ENUM type");
    default: {
        const M2G_PRIM_KIND* kind = m2g_prim_kind(type);
        if (!kind) M2G_INTERNAL_ERROR("get iterm of an unknown type");
        int k = m2g_input_number(iport);
        // The bound matches the nine input slots of a table row. A latch's input 1 gives position
        // 1, while its input 2 gives M2G_NO_TERM and ends in the null return below.
        int pos = k >= 0 && k < 9 ? kind->inputs[k] : M2G_NO_TERM;
        if (pos != M2G_NO_TERM) return node->get_iterm(static_cast<size_t>(pos));
        // An input the gate node has no terminal for; node creation has
        // checked that it never acts.
        if (type == CDB_SGATE_LATCH_ENUM && k >= 0) return nullptr;
        if (type == CDB_SGATE_MUX_ENUM) M2G_INTERNAL_ERROR("Port on mux not developed");
        if (type == CDB_SGATE_IO_BUF_ENUM) M2G_INTERNAL_ERROR("Port on io buf not developed");
        if (type == CDB_SGATE_CARRY_SUM_ENUM) M2G_INTERNAL_ERROR("Port on csum not developed");
        // Reached for a latch just when the port is not an input at all, since numbered latch
        // inputs have already returned.
        if (type == CDB_SGATE_LATCH_ENUM)
            M2G_INTERNAL_ERROR(m2g_safe_sprintf("Unexpected port type on latch %s. Inst port %s",
                                                inst->get_name().c_str(), iport->get_name().c_str()));
        M2G_INTERNAL_ERROR("get iterm of an unknown type");
    }
    }
}

CDB_SGATE_OTERM* DDM_SGATE::get_oterm(DDM_INST_PORT* iport, DTU::OBJECT_MAPPER& mapper) {
    return m2g_get_oterm_of_node(iport, mapper.find_node(iport->get_inst()), mapper);
}

// Atoms and other cells part ways here. An atom's terminals were recorded in the mapper and are
// looked up by inst port, so node is not used for them; for other cells the terminal is worked out
// from the node's type.
CDB_SGATE_OTERM* m2g_get_oterm_of_node(DDM_INST_PORT* iport, CDB_SGATE_NODE* node, DTU::OBJECT_MAPPER& mapper) {
    if (iport->get_inst()->get_module()->is_atom()) {
        if (!iport->is_output()) M2G_INTERNAL_ERROR("iport->is_output()");
        return mapper.find_oterm(iport);
    }
    return node_oterm(iport, node);
}

CDB_SGATE_ITERM* DDM_SGATE::get_iterm(DDM_INST_PORT* iport, DTU::OBJECT_MAPPER& mapper) {
    // No node lookup is made for an atom, because m2g_get_iterm_of_node ignores its node argument
    // in that case.
    if (iport->get_inst()->get_module()->is_atom()) return m2g_get_iterm_of_node(iport, nullptr, mapper);
    return node_iterm(iport, mapper.find_node(iport->get_inst()));
}

CDB_SGATE_ITERM* m2g_get_iterm_of_node(DDM_INST_PORT* iport, CDB_SGATE_NODE* node, DTU::OBJECT_MAPPER& mapper) {
    if (iport->get_inst()->get_module()->is_atom()) {
        if (!iport->is_input()) M2G_INTERNAL_ERROR("iport->is_input()");
        return mapper.find_iterm(iport);
    }
    return node_iterm(iport, node);
}

// Returns the terminal through which a pin drives the module's inside, so the port must be an
// input or bidirectional one. The pin must already exist, which means that create_pins has to run
// first.
CDB_SGATE_OTERM* DDM_SGATE::get_pin_oterm(DDM_PORT* port) {
    auto* pin = static_cast<CDB_SGATE_IO*>(node_of(port));
    if (!pin) M2G_INTERNAL_ERROR("sgate_io");
    if (pin->get_io_type() == CDB_IO_OUTPUT) M2G_INTERNAL_ERROR("sgate_io->get_io_type() != CDB_IO_OUTPUT");
    CDB_SGATE_OTERM* t = pin->get_oterm(0);
    if (!t) M2G_INTERNAL_ERROR("oterm!=0");
    return t;
}

CDB_SGATE_ITERM* DDM_SGATE::get_pin_iterm(DDM_PORT* port) {
    auto* pin = static_cast<CDB_SGATE_IO*>(node_of(port));
    if (!pin) M2G_INTERNAL_ERROR("sgate_io");
    if (pin->get_io_type() == CDB_IO_INPUT) M2G_INTERNAL_ERROR("sgate_io->get_io_type() != CDB_IO_INPUT");
    CDB_SGATE_ITERM* t = pin->get_iterm(0);
    if (!t) M2G_INTERNAL_ERROR("iterm != NULL");
    // An input terminal takes one driver. Asking for a pin's terminal again after it has been
    // connected is therefore an internal error, not a reconnection.
    if (t->is_connected()) M2G_INTERNAL_ERROR("!iterm->is_connected()");
    return t;
}
