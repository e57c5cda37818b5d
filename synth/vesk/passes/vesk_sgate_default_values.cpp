// Default values: unconnected primitive inputs are tied to constants so that
// synthesis never meets a floating input. Ordinary data inputs get the
// entity kind's value; control inputs get fixed values that leave the
// control inactive.
#include <cstdint>
#include <initializer_list>

#include "ddm/ddm.h"
#include "gtn/gtn.h"
#include "sgate/sgate.h"
#include "sutil/sutil_netlist.h"
#include "synth_nlutil.h"
#include "passes/vesk_sgate_processing.h"
#include "passes/vesk_sgate_processing_internal.h"

namespace {

// Value codes of a default: the entity kind's value, or a fixed one.
enum class VALUE : uint8_t { NONE = 0, GND = 1, VCC = 2, ENTITY = 3 };

struct DEFAULT_VALUE_CONTEXT {
    uint32_t tied_ports = 0;
    VALUE entity_value = VALUE::NONE;
    VESK_SGATE_NODE_SET* collector = nullptr;
};

// Kinds 1 and 4 tie data inputs to ground; kinds 2 and 3 leave them.
VALUE entity_value(uint32_t kind) {
    switch (kind) {
    case VESK_ENTITY_KIND_VHDL:
    case VESK_ENTITY_KIND_VERILOG: return VALUE::GND;
    case VESK_ENTITY_KIND_BLOCK_DIAGRAM:
    case VESK_ENTITY_KIND_TDF: return VALUE::NONE;
    default: VESK_SGATE_INTERNAL_ERROR("Unexpected Entity Type");
    }
}

// An inverted term is tied to the opposite constant, so it reads the value.
void tie(DEFAULT_VALUE_CONTEXT& c, CDB_SGATE_ITERM* t, VALUE v) {
    if (t->is_connected()) VESK_SGATE_INTERNAL_ERROR("Should not set default if iterm is connected");
    if (v == VALUE::ENTITY) v = c.entity_value;
    ++c.tied_ports;
    if (v == VALUE::NONE) return;
    if ((v == VALUE::VCC) != t->is_inverted()) t->set_vcc();
    else t->set_gnd();
}

void set_position(DEFAULT_VALUE_CONTEXT& c, CDB_SGATE_NODE* n, size_t pos, VALUE v) {
    CDB_SGATE_ITERM* t = n->get_iterm(pos);
    if (!t) {
        n->set_input_term(pos, CDB_SGATE_NODE::create_input_term(nullptr, n, CDB_ILLEGAL_PORT));
        t = n->get_iterm(pos);
        if (!t) VESK_SGATE_INTERNAL_ERROR("iterm != NULL");
    }
    if (t->is_connected()) return;
    tie(c, t, v);
    if (n->get_sgate_type() == CDB_SGATE_IO_ENUM)
        if (CDB_SGATE_OTERM* o = n->get_oterm(0)) o->set_flag_bits(CDB_TERM_FLAG_24);
}

void set_all(DEFAULT_VALUE_CONTEXT& c, CDB_SGATE_NODE* n, VALUE v) {
    for (uint32_t k = 0; k < n->num_iterms(); ++k) {
        CDB_SGATE_ITERM* t = n->get_iterm(k);
        if (!t) VESK_SGATE_INTERNAL_ERROR("iterm != NULL");
        if (!t->is_connected()) tie(c, t, v);
    }
}

void set_positions(DEFAULT_VALUE_CONTEXT& c, CDB_SGATE_NODE* n, std::initializer_list<VALUE> values) {
    size_t pos = 0;
    for (VALUE v : values) set_position(c, n, pos++, v);
}

// A zero-input gate first gets an input; an AND or OR wire (or a name
// keeper) then reads the default, other gates keep the new input open.
void set_comb(DEFAULT_VALUE_CONTEXT& c, CDB_SGATE_COMB* g) {
    if (g->num_iterms() != 0) return set_all(c, g, VALUE::ENTITY);
    CDB_SGATE_ITERM* added = CDB_SGATE_NODE::create_input_term(nullptr, g, CDB_GATE_DATA_INPUT_PORT);
    g->insert_unordered_fanin_term(added);
    const CDB_COMB_TYPE kind = g->get_comb_type();
    const CDB_SGATE_OTERM* out = g->get_single_oterm();
    const bool wire = (kind == CDB_COMB_AND || kind == CDB_COMB_OR) && out && !out->is_inverted() &&
                      !added->is_inverted();
    if (wire || kind == CDB_COMB_NAME_KEEPER) set_all(c, g, VALUE::ENTITY);
}

// A bus whose only driver is a bidirectional pin marked as such stays open.
bool is_bidir_pin_bus(const CDB_SGATE_NODE* bus) {
    if (bus->num_iterms() != 1) return false;
    const CDB_SGATE_ITERM* t = bus->get_iterm(0);
    const CDB_SGATE_NODE* d = t && t->get_source() ? t->get_source_node() : nullptr;
    return sutil_is_a_bidir_pin(d) && (static_cast<const CDB_SGATE_IO*>(d)->get_io_flags() & 1);
}

// The per-type defaults. Flip-flop inputs are D, CLK, ENA, CLRN, PRN: the
// clear and preset are active low, so they stay inactive at VCC; a latch
// has D and its enable.
void set_node_defaults(DEFAULT_VALUE_CONTEXT& c, CDB_SGATE_NODE* n) {
    switch (n->get_sgate_type()) {
    case CDB_SGATE_BUFFER_ENUM:
    case CDB_SGATE_BOUNDARY_ENUM: return set_position(c, n, 0, VALUE::ENTITY);
    case CDB_SGATE_COMB_ENUM: return set_comb(c, static_cast<CDB_SGATE_COMB*>(n));
    case CDB_SGATE_DFF_ENUM:
        return set_positions(c, n, {VALUE::ENTITY, VALUE::VCC, VALUE::VCC, VALUE::VCC, VALUE::VCC});
    case CDB_SGATE_IO_ENUM:
        if (static_cast<CDB_SGATE_IO*>(n)->is_output()) set_position(c, n, 0, VALUE::ENTITY);
        return;
    case CDB_SGATE_IO_BUF_ENUM:
        set_position(c, n, 0, VALUE::ENTITY);
        if (!sutil_is_a_open_drain(n)) set_position(c, n, 1, VALUE::VCC);
        return;
    case CDB_SGATE_LUT_ENUM:
    case CDB_SGATE_STATE_ENUM:
    case CDB_SGATE_COMPONENT_ENUM:
    case CDB_SGATE_DYNAMIC_ATOM_ENUM: return;
    case CDB_SGATE_MUX_ENUM: return set_positions(c, n, {VALUE::ENTITY, VALUE::ENTITY, VALUE::GND});
    case CDB_SGATE_CARRY_SUM_ENUM: return set_positions(c, n, {VALUE::ENTITY, VALUE::ENTITY});
    case CDB_SGATE_TRI_BUS_ENUM:
        if (!is_bidir_pin_bus(n)) set_all(c, n, VALUE::ENTITY);
        return;
    case CDB_SGATE_LATCH_ENUM: return set_positions(c, n, {VALUE::ENTITY, VALUE::VCC});
    case CDB_SGATE_OPERATOR_ENUM:
    case CDB_SGATE_ASYNCHRONOUS_RAM_ENUM:
    case CDB_SGATE_SYNCHRONOUS_RAM_ENUM: return set_all(c, n, VALUE::ENTITY);
    default: VESK_SGATE_INTERNAL_ERROR("Unexpected SGate type");
    }
}

}  // namespace

void VESK_SGATE_NETLIST_PROCESSOR::set_default_values(uint32_t entity_kind, VESK_SGATE_NODE_SET* collector) {
    VESK_PASS_SCOPE scope("set_default_values");
    if (m_module) return set_default_values_ddm(entity_kind);
    set_default_values_sgate(entity_kind, collector);
}

void VESK_SGATE_NETLIST_PROCESSOR::set_default_values_sgate(uint32_t entity_kind, VESK_SGATE_NODE_SET* collector) {
    DEFAULT_VALUE_CONTEXT c;
    c.entity_value = entity_value(entity_kind);
    c.collector = collector;
    vesk_for_each_node(m_netlist, [&](CDB_SGATE_NODE* n) {
        if (n->is_wysiwyg()) return;
        // Output pins left undriven are reported by the caller.
        if (c.collector && c.entity_value == VALUE::GND && sutil_is_a_output_pin(n) &&
            vesk_is_undriven(n->get_iterm(0)))
            c.collector->insert(n);
        if (n->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM) {
            if (static_cast<CDB_SGATE_COMPONENT*>(n)->get_interface_type() != CDB_COMPONENT_INTERFACE_NONE) return;
            return set_all(c, n, entity_kind == VESK_ENTITY_KIND_VHDL ? VALUE::NONE : VALUE::ENTITY);
        }
        set_node_defaults(c, n);
    });
}

// ---------------------------------------------------------------------------
// Design-model variant
// ---------------------------------------------------------------------------

namespace {

struct DDM_DEFAULT_CONTEXT {
    DDM_MODULE* module = nullptr;
    DDM_NET* vcc = nullptr;  // made on first use, then reused
    DDM_NET* gnd = nullptr;
    VALUE entity_value = VALUE::NONE;
    uint32_t unconnected_ports = 0;
    uint32_t tied_ports = 0;
    uint32_t hierarchy_ports = 0;

    DDM_NET* constant(bool one) {
        DDM_NET*& net = one ? vcc : gnd;
        if (!net) net = nlutil_get_or_create_constant_net(module, one);
        return net;
    }
};

// The port reads the value: VCC exactly when the value is VCC or the port
// is inverted (not both); an inverted port loses its inversion. A value of
// none still ties, to ground.
void tie(DDM_DEFAULT_CONTEXT& c, DDM_INST_PORT* p, VALUE v) {
    if (!p->is_input() || p->get_net()) VESK_SGATE_INTERNAL_ERROR("iport->is_input() && iport->get_net() == nullptr");
    if (v == VALUE::ENTITY) v = c.entity_value;
    const bool inverted = gtn_iport_is_inverted(p);
    if (inverted) gtn_set_iport_invert(p, false);
    p->connect(c.constant((v == VALUE::VCC) != inverted));
    ++c.tied_ports;
}

void set_position(DDM_DEFAULT_CONTEXT& c, DDM_INSTANCE* inst, unsigned pos, VALUE v) {
    const int index = gtn_get_prim_input_index(inst->get_module(), pos);
    DDM_INST_PORT* p = index < 0 ? nullptr : inst->get_inst_port_by_index(static_cast<uint32_t>(index));
    if (!p || !p->is_input()) VESK_SGATE_INTERNAL_ERROR("iport && iport->is_input()");
    if (!p->get_net()) tie(c, p, v);
}

void set_all(DDM_DEFAULT_CONTEXT& c, DDM_INSTANCE* inst, VALUE v) {
    for (DDM_INST_PORT* p : inst->iter_inst_ports())
        if (p->is_input() && !p->get_net()) tie(c, p, v);
}

void set_positions(DDM_DEFAULT_CONTEXT& c, DDM_INSTANCE* inst, std::initializer_list<VALUE> values) {
    unsigned pos = 0;
    for (VALUE v : values) set_position(c, inst, pos++, v);
}

// A one-input bus driven from a bidirectional port of the top module stays open.
bool is_top_bidir_bus(DDM_INSTANCE* bus) {
    if (nlutil_get_num_inputs(bus) != 1) return false;
    DDM_INST_PORT* in = nlutil_get_iport(bus, 0);
    DDM_NET* net = in ? in->get_net() : nullptr;
    if (!net || !nlutil_has_real_source(net)) return false;
    DDM_INST_PORT* driver_iport = nullptr;
    DDM_PORT* driver_port = nullptr;
    nlutil_get_driver(net, &driver_iport, &driver_port);
    return driver_port && driver_port->is_bidir() && driver_port->get_parent()->is_top_module();
}

void set_primitive_defaults(DDM_DEFAULT_CONTEXT& c, DDM_INSTANCE* inst) {
    switch (gtn_get_sgate_type(inst->get_module())) {
    case CDB_SGATE_BUFFER_ENUM: return set_position(c, inst, 0, VALUE::ENTITY);
    case CDB_SGATE_COMB_ENUM:
        if (nlutil_get_num_inputs(inst) == 0) nlutil_change_comb(inst, nlutil_get_comb_type(inst->get_module()), 1);
        return set_all(c, inst, VALUE::ENTITY);
    case CDB_SGATE_DFF_ENUM: return set_positions(c, inst, {VALUE::ENTITY, VALUE::VCC});
    case CDB_SGATE_IO_ENUM: VESK_SGATE_INTERNAL_ERROR("Not expecting DDM IO instances");
    case CDB_SGATE_IO_BUF_ENUM:
        set_position(c, inst, 0, VALUE::ENTITY);
        if (nlutil_get_io_buf_type(inst->get_module()) != CDB_IO_BUF_OPDRN) set_position(c, inst, 1, VALUE::VCC);
        return;
    case CDB_SGATE_LUT_ENUM:
    case CDB_SGATE_STATE_ENUM:
    case CDB_SGATE_COMPONENT_ENUM:
    case CDB_SGATE_DYNAMIC_ATOM_ENUM: return;
    case CDB_SGATE_MUX_ENUM: return set_positions(c, inst, {VALUE::ENTITY, VALUE::ENTITY, VALUE::GND});
    case CDB_SGATE_CARRY_SUM_ENUM: return set_positions(c, inst, {VALUE::ENTITY, VALUE::ENTITY});
    case CDB_SGATE_TRI_BUS_ENUM:
        if (!is_top_bidir_bus(inst)) set_all(c, inst, VALUE::ENTITY);
        return;
    case CDB_SGATE_LATCH_ENUM:  // D, E, E2, CLR, PRE
        return set_positions(c, inst, {VALUE::ENTITY, VALUE::VCC, VALUE::VCC, VALUE::GND, VALUE::GND});
    case CDB_SGATE_OPERATOR_ENUM:
    case CDB_SGATE_ASYNCHRONOUS_RAM_ENUM:
    case CDB_SGATE_SYNCHRONOUS_RAM_ENUM: return set_all(c, inst, VALUE::ENTITY);
    default: VESK_SGATE_INTERNAL_ERROR("Unexpected SGate type");
    }
}

// An unconnected input of a hierarchy instance takes its module port's
// initial value, else ground; inversion and entity kind play no part.
void set_hierarchy_instance_defaults(DDM_DEFAULT_CONTEXT& c, DDM_INSTANCE* inst) {
    for (DDM_INST_PORT* p : inst->iter_inst_ports()) {
        if (!p->is_input() || p->get_net()) continue;
        bool one = false;
        const bool has_initial = p->get_port() && gtn_has_initial_value(p->get_port(), &one);
        vesk_debug_msg(2, "Input inst port %s|%s in module %s is unconnected. Set to %s %s", inst->name_cstr(),
                       p->get_name().c_str(), c.module->get_name().c_str(),
                       has_initial ? "port default value" : "default value", one ? "VCC" : "GND");
        p->connect(c.constant(one));
        gtn_set_originally_unconnected(p, true);
        p->set_property("GTN:APP:PORT_HAS_DEFAULT_VALUE", true);
        ++c.hierarchy_ports;
    }
}

}  // namespace

void VESK_SGATE_NETLIST_PROCESSOR::set_default_values_ddm(uint32_t entity_kind) {
    DDM_DEFAULT_CONTEXT c;
    c.entity_value = entity_value(entity_kind);
    c.module = m_module;
    if (!m_module) VESK_SGATE_INTERNAL_ERROR("m_module");
    for (DDM_PORT* port : m_module->iter_ports()) {
        if (!port->is_output() || port->get_net()) continue;
        vesk_debug_msg(2, "Output port %s module %s is unconnected. Set to GND", port->get_name().c_str(),
                       m_module->get_name().c_str());
        port->connect(c.constant(false));
        ++c.unconnected_ports;
    }
    for (DDM_INSTANCE* inst : m_module->iter_instances()) {
        if (gtn_is_non_primitive(inst->get_module())) set_hierarchy_instance_defaults(c, inst);
        else if (!nlutil_represents_wys_or_prim(inst)) set_primitive_defaults(c, inst);
    }
    if (c.unconnected_ports || c.tied_ports || c.hierarchy_ports)
        vesk_debug_msg(2, "Module %s: connected %d unconnected ports, %d primitive instance ports and %d hierarchy instance ports",
                       m_module->get_name().c_str(), static_cast<int>(c.unconnected_ports),
                       static_cast<int>(c.tied_ports), static_cast<int>(c.hierarchy_ports));
}
