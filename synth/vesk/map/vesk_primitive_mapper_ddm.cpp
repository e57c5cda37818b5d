// The primitive mapper on the design model: a primitive instance becomes
// the one design-model primitive of its kind (JK, SR and T flip-flops a
// register and the gates of their next state), its connections moved port
// by port; device-cell instances are made from primitives with their
// parameters; and the name and port utilities these share.
#include <algorithm>
#include <string>

#include "ddm/ddm.h"
#include "dbs/dbs_primitive_tables.h"
#include "gtn/gtn.h"
#include "msg/msg.h"
#include "sgate/sgate.h"
#include "synth_nlutil.h"
#include "map/vesk_ddm_wysiwyg.h"
#include "map/vesk_primitive_controls.h"
#include "map/vesk_primitive_mapper_internal.h"
#include "stage/vesk_msg_post.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_utils.h"

namespace SYNTH::VESK {

// The target's flag is set outright, not toggled: it becomes the source's inversion xor invert, so
// an inverted source moved with invert true arrives plain. An open source returns early, and
// neither its flag nor the target changes.
void move_ddm_connection_with_inversion(DDM_INST_PORT* from, DDM_INST_PORT* to, bool invert) {
    DDM_NET* net = from->get_net();
    if (!net) return;
    // Read before the disconnect, so the result does not depend on what disconnecting does to the
    // flag.
    bool inverted = gtn_iport_is_inverted(from);
    from->disconnect();
    to->connect(net);
    gtn_set_iport_invert(to, inverted != invert);
}

// Used for outputs, where the target may already carry a net: the flip-flop emulations put the
// register's output on their feedback net before the ports are transferred. In that case the two
// nets are joined, so the feedback and the user's fanout share one driver. No inversion is
// carried.
void move_ddm_connection_merging(DDM_INST_PORT* from, DDM_INST_PORT* to) {
    DDM_NET* net = from->get_net();
    if (!net) return;
    from->disconnect();
    if (DDM_NET* other = to->get_net()) net->merge(other);
    else to->connect(net);
}

// A value equal to the default is stored as no property at all, and an earlier setting is removed,
// so readers must take a missing property as the default.
void set_instance_bool_property(DDM_INSTANCE* inst, const std::string& name, bool value, bool default_value) {
    if (value != default_value) inst->set_property(name, value);
    else inst->remove_property(name);
}

// The match against the table is exact, including case. Representation 1 returns the table's text
// in lower case, any other value returns it as the table has it, and a symbol that is not in the
// table is an internal error.
std::string io_port_symbol_to_string(const std::string& symbol, int representation) {
    for (int p = 0; p < DB_INPUT_PORT_COUNT; ++p) {
        std::string text = DB_PRIMITIVE_INPUT_PORT_STRING[p];
        if (text != symbol) continue;
        if (representation == 1) std::transform(text.begin(), text.end(), text.begin(), ::tolower);
        return text;
    }
    VESK_INTERNAL_ERROR(vesk_safe_format("Could not find enum corresponding to symbol: {}", symbol));
}

}  // namespace SYNTH::VESK

using SYNTH::VESK::move_ddm_connection_merging;
using SYNTH::VESK::move_ddm_connection_with_inversion;

namespace {

std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), ::toupper);
    return s;
}
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), ::tolower);
    return s;
}

// Covers the flip-flops made directly (12 to 15) and the emulated ones (16 to 19, 23, 24), because
// both end on a register cell and need its input positions. Latches (20 to 22) stay out and keep
// the gate netlist's positions.
bool is_register_type(int type) { return (type >= 12 && type <= 19) || type == 23 || type == 24; }
bool is_gate_type(int type) { return (type >= 29 && type <= 73) || type == 75; }

// Where a primitive input lands on the design model's cell: the gate
// netlist's routing, with the register's inputs at the register cell's
// positions (its clear and preset are active high, the primitives' active
// low: their inversion toggles on the way).
std::optional<VESK_ROUTE> ddm_route_input_port(int type, int port) {
    // No route here means the primitive has no such input, and transfer_ports then reports the
    // port if it is connected.
    std::optional<VESK_ROUTE> r = vesk_route_input_port(type, port);
    if (!r || !is_register_type(type)) return r;
    switch (r->index) {
    case CDB_DFF_D: return VESK_ROUTE{0, r->invert};
    case CDB_DFF_CLK: return VESK_ROUTE{1, r->invert};
    // An active-low clear that the gate netlist routes without inversion becomes position 2 with
    // inversion, so a 0 that means "clear" reaches the active-high pin as 1.
    case CDB_DFF_CLRN: return VESK_ROUTE{2, !r->invert};
    case CDB_DFF_PRN: return VESK_ROUTE{3, !r->invert};
    case CDB_DFF_ENA: return VESK_ROUTE{4, r->invert};
    default: return std::nullopt;
    }
}

DDM_INST_PORT* prim_input(const DDM_INSTANCE* inst, unsigned index) {
    // Converts a primitive input number into the module's port position. A negative answer means
    // there is no such input and gives null.
    int at = gtn_get_prim_input_index(inst->get_module(), index);
    return at < 0 ? nullptr : inst->get_inst_port_by_index(static_cast<uint32_t>(at));
}
DDM_INST_PORT* prim_output(const DDM_INSTANCE* inst, unsigned index) {
    int at = gtn_get_prim_output_index(inst->get_module(), index);
    return at < 0 ? nullptr : inst->get_inst_port_by_index(static_cast<uint32_t>(at));
}

// A connected port with no place on the replacement.
void report_ddm_nonexistent_port(VESK_PRIMITIVE_MAPPER_STATE& flow, const DDM_INSTANCE* inst,
                                 const DDM_INST_PORT* iport) {
    // An open port loses nothing by having no counterpart, so only a connected one counts as an
    // error.
    if (!iport->get_net()) return;
    ++flow.m_error_count;
    vesk_post_at_ddm_instance(VESK_MSG::EVESK_NON_EXISTENT_PRIMITIVE_PORT(iport->get_name(), gtn_get_entity_name(
                                                                              inst->get_module()),
                                                                          inst->get_name()),
                              inst);
}

// Inputs the flip-flop emulations take themselves: the primitive input
// port and the gate input it goes to, with its inversion flag.
struct SPECIAL_INPUT {
    int port;
    DDM_INST_PORT* target;
    // Applied on top of the connection's own inversion, so an already inverted K moved with true
    // arrives uninverted.
    bool invert;
};

using CONTROL_SIGNAL = VESK_CONTROL_SIGNAL<DDM_NET>;

// The primitive ports an instance port stands for: by its position on a
// primitive of ordered ports, else by its name.
VESK_PRIMITIVE_PORTS primitive_ports_of(VESK_PRIMITIVE_MAPPER_STATE& flow, DDM_INST_PORT* p, int type, bool ordered,
                                        uint32_t position) {
    // The position is ignored unless the module's ports are ordered. The name form uses the bus
    // name for a bus member, and asks both the input and the output table.
    if (ordered) return vesk_port_by_position(type, position);
    std::string name = vesk_ddm_primitive_port_name(p);
    return VESK_PRIMITIVE_PORTS{vesk_lookup_input_port(flow.m_tables, name.c_str()),
                                vesk_lookup_output_port(flow.m_tables, name.c_str())};
}

// Whether a connected port of the instance is a control its node lacks
// (vesk_primitive_controls.h).
bool uses_extra_controls(VESK_PRIMITIVE_MAPPER_STATE& flow, DDM_INSTANCE* inst, int type) {
    // These four types are the ones checked for controls beyond the plain node; every other type
    // takes the plain transfer.
    if (type != 12 && type != 13 && type != 21 && type != 22) return false;
    const bool ordered = gtn_get_has_ordered_ports(inst->get_module());
    uint32_t position = 0;
    for (DDM_INST_PORT* p : inst->iter_inst_ports()) {
        VESK_PRIMITIVE_PORTS ports = primitive_ports_of(flow, p, type, ordered, position++);
        // An extra control that is left open does not count, so such an instance avoids the
        // additional gates.
        if (p->get_net() && vesk_is_extra_control(type, ports.input)) return true;
    }
    return false;
}

// A port's value (the absent level when open); its connection is removed.
CONTROL_SIGNAL take_control(DDM_INST_PORT* p, bool absent) {
    DDM_NET* net = p->get_net();
    // An open port takes the absent level as given, without applying any inversion flag it may
    // have.
    if (!net) return CONTROL_SIGNAL::constant(absent);
    const bool inverted = gtn_iport_is_inverted(p);
    bool v = false;
    // A constant net is folded with the port's inversion into a plain level: a constant 1 on an
    // inverted port becomes constant 0. Other nets keep their inversion beside the source.
    CONTROL_SIGNAL s = gtn_is_const(net, &v) ? CONTROL_SIGNAL::constant(v != inverted) : CONTROL_SIGNAL{net, inverted};
    p->disconnect();
    // The inversion now lives in the returned signal, so the emptied port must not keep it as
    // well.
    gtn_set_iport_invert(p, false);
    return s;
}

// Moves every port of old onto the replacement by the routing tables (a
// gate's inputs in order onto its inputs 0, 1, 2, ...). With gated, the
// ports whose value goes through the control gates are taken into
// gated[port] instead.
void transfer_ports(VESK_PRIMITIVE_MAPPER_STATE& flow, DDM_INSTANCE* old_inst, DDM_INSTANCE* new_inst, int type,
                    const std::vector<SPECIAL_INPUT>& special = {}, CONTROL_SIGNAL* gated = nullptr) {
    const bool ordered = gtn_get_has_ordered_ports(old_inst->get_module());
    // Gate inputs are interchangeable, so for a combinational replacement the route's index is
    // ignored and inputs are numbered as they come. Registers, latches and buffers use the index.
    const bool comb = gtn_get_sgate_type(new_inst->get_module()) == CDB_SGATE_COMB_ENUM;
    uint32_t position = 0;
    unsigned next_input = 0;
    for (DDM_INST_PORT* p : old_inst->iter_inst_ports()) {
        // Comes before the position is advanced, so a dropped bus member does not use up a
        // position of an ordered primitive.
        if (vesk_discard_wide_bus_member(p)) continue;
        if (p->get_name().empty()) VESK_INTERNAL_ERROR("!old_inst_port->get_name().empty()");
        VESK_PRIMITIVE_PORTS ports = primitive_ports_of(flow, p, type, ordered, position++);
        if (gated && ports.input != VESK_NO_INPUT_PORT && vesk_is_gated_control(type, ports.input)) {
            // An open port leaves the level the caller preset in gated[], so the caller must fill
            // the array before calling.
            if (p->get_net()) gated[ports.input] = take_control(p, vesk_control_absent_level(ports.input));
            continue;
        }
        if (ports.input != VESK_NO_INPUT_PORT) {
            // Checked before the routing tables, so J, K, S, R and T go to the emulation's gates
            // rather than to a register input.
            auto s = std::find_if(special.begin(), special.end(), [&](const SPECIAL_INPUT& x) { return x.port == ports.input; });
            if (s != special.end()) {
                move_ddm_connection_with_inversion(p, s->target, s->invert);
            } else if (std::optional<VESK_ROUTE> r = ddm_route_input_port(type, ports.input)) {
                // The counter advances even when the port is open, because the move returns
                // without connecting. With the first of three inputs open, the other two still
                // land on inputs 1 and 2, and input 0 stays unconnected.
                DDM_INST_PORT* target = prim_input(new_inst, comb ? next_input++ : static_cast<unsigned>(r->index));
                if (!target) VESK_INTERNAL_ERROR("new_input");
                move_ddm_connection_with_inversion(p, target, r->invert);
            } else {
                report_ddm_nonexistent_port(flow, old_inst, p);
            }
            if (ports.output == VESK_NO_OUTPUT_PORT) continue;
        } else if (ports.output == VESK_NO_OUTPUT_PORT) {
            report_ddm_nonexistent_port(flow, old_inst, p);
            continue;
        }
        // The output may already have a net from the emulation code, hence the merging move.
        if (std::optional<int> r = vesk_route_output_port(type, ports.output)) {
            DDM_INST_PORT* target = prim_output(new_inst, static_cast<unsigned>(*r));
            if (!target) VESK_INTERNAL_ERROR("new_output");
            move_ddm_connection_merging(p, target);
        } else {
            report_ddm_nonexistent_port(flow, old_inst, p);
        }
    }
    // Done after the ports have moved. The old instance is not deleted here.
    gtn_replace_instance_in_instance_bus(old_inst, new_inst);
}

void mark_from_user(const DDM_INSTANCE* from, std::initializer_list<DDM_INSTANCE*> made) {
    // The flags are copied first and the user mark set second, so the mark holds whatever flags
    // the original had.
    for (DDM_INSTANCE* inst : made) gtn_copy_flags(from, inst);
    for (DDM_INSTANCE* inst : made) gtn_set_is_from_user(inst, true);
}

// Each port is dereferenced without a check, so callers must pass ports that exist on their
// instances.
DDM_NET* new_net(DDM_MODULE* module, const std::string& name, std::initializer_list<DDM_INST_PORT*> ports) {
    DDM_NET* net = DDM_NET::allocate(module, name, false);
    for (DDM_INST_PORT* p : ports) p->connect(net);
    return net;
}

// The control gates on the design model: AND and OR instances named after
// the primitive, in front of the register's inputs (its clear and preset
// active high, so an active-low value arrives inverted) or the latch's.
class DDM_CONTROLS {
public:
    // One object serves one primitive: from supplies the flags for the gates, and node supplies
    // their parent, their name stem and the inputs to drive.
    DDM_CONTROLS(const DDM_INSTANCE* from, DDM_INSTANCE* node) : m_from(from), m_node(node) {}

    DDM_NET* gate(bool is_and, const std::vector<CONTROL_SIGNAL>& ins) {
        DDM_MODULE* parent = m_node->get_parent();
        // The count starts at 1 and goes up with each gate, so a node "ff" gets "ff~ctl1",
        // "ff~ctl2" and so on. The gate's output net shares the name.
        const std::string name = m_node->get_name() + "~ctl" + std::to_string(++m_count);
        DDM_INSTANCE* g = nlutil_create_comb(parent, is_and ? CDB_COMB_AND : CDB_COMB_OR,
                                             static_cast<unsigned>(ins.size()), name, false);
        mark_from_user(m_from, {g});
        for (size_t k = 0; k < ins.size(); ++k) connect(ins[k], prim_input(g, static_cast<unsigned>(k)), false);
        return new_net(parent, name, {prim_output(g, 0)});
    }

    void drive(const CONTROL_SIGNAL& s, VESK_CONTROL_INPUT to) {
        switch (to) {
        case VESK_CONTROL_INPUT::REG_D: return connect(s, prim_input(m_node, 0), false);
        // An inactive active-low clear of constant 1 becomes constant 0 on the active-high pin.
        // Preset is handled the same way.
        case VESK_CONTROL_INPUT::REG_CLRN: return connect(s, prim_input(m_node, 2), true);
        case VESK_CONTROL_INPUT::REG_PRN: return connect(s, prim_input(m_node, 3), true);
        // Latch inputs keep the gate netlist's positions and polarity, matching
        // ddm_route_input_port, which adjusts registers only.
        case VESK_CONTROL_INPUT::LATCH_ENA: return connect(s, prim_input(m_node, CDB_LATCH_ENA), false);
        case VESK_CONTROL_INPUT::LATCH_D: return connect(s, prim_input(m_node, CDB_LATCH_D), false);
        }
    }

private:
    void connect(const CONTROL_SIGNAL& s, DDM_INST_PORT* to, bool invert) {
        if (!to) VESK_INTERNAL_ERROR("control input");
        // Without a source, the inverted field is the constant's level. The requested inversion is
        // folded into the choice of constant net, so the pin's flag is not touched.
        if (!s.source) {
            to->connect(nlutil_get_or_create_constant_net(m_node->get_parent(), s.inverted != invert));
            return;
        }
        to->connect(s.source);
        gtn_set_iport_invert(to, s.inverted != invert);
    }

    const DDM_INSTANCE* m_from;
    DDM_INSTANCE* m_node;
    int m_count = 0;
};

// A register or latch whose primitive uses a control the node lacks: the
// node, and the gates in front of its inputs.
void transfer_with_controls(VESK_PRIMITIVE_MAPPER_STATE& flow, DDM_INSTANCE* old_inst, DDM_INSTANCE* node, int type) {
    // The extra element is needed because VESK_NO_INPUT_PORT is itself a valid index here.
    CONTROL_SIGNAL value[VESK_NO_INPUT_PORT + 1];
    // Ports the primitive lacks or leaves open are not written by transfer_ports, so they must
    // already hold their absent level when the gates are built.
    for (int p = 0; p <= VESK_NO_INPUT_PORT; ++p) value[p] = CONTROL_SIGNAL::constant(vesk_control_absent_level(p));
    // Must run before the gates are built: it fills value[] and frees the node's inputs from the
    // old connections, and it moves the user's output net onto the node.
    transfer_ports(flow, old_inst, node, type, {}, value);
    DDM_INST_PORT* q = prim_output(node, 0);
    if (!q) VESK_INTERNAL_ERROR("control output");
    // The control gates receive the node's output as a signal, and a signal with a null source
    // would be read as a constant. An unused output therefore gets a net of its own.
    if (!q->get_net()) new_net(node->get_parent(), node->get_name(), {q});
    DDM_CONTROLS net(old_inst, node);
    vesk_build_control_gates(net, type, value, CONTROL_SIGNAL{q->get_net(), false});
}

// The register and the gates of a JK flip-flop's next state, (J and not Q)
// or (not K and Q); an SR flip-flop is the same with S and R.
bool emulate_jk_or_sr(VESK_PRIMITIVE_MAPPER_STATE& flow, DDM_INSTANCE* inst, int type, int first_port,
                      int second_port, const char* first_suffix, const char* second_suffix) {
    // The same equation serves both kinds. With both inputs at 1 the next state is not Q: from Q=0
    // the first gate gives 1, and from Q=1 both gates give 0.
    const std::string n = inst->get_name();
    DDM_MODULE* parent = inst->get_parent();
    const std::string first_name = n + first_suffix, second_name = n + second_suffix, or_name = n + "~or_gate";
    DDM_INSTANCE* reg = nlutil_create_dff(parent, n, false);
    DDM_INSTANCE* first = nlutil_create_comb(parent, CDB_COMB_AND, 2, first_name, false);
    DDM_INSTANCE* second = nlutil_create_comb(parent, CDB_COMB_AND, 2, second_name, false);
    DDM_INSTANCE* or_gate = nlutil_create_comb(parent, CDB_COMB_OR, 2, or_name, false);
    mark_from_user(inst, {reg, first, second, or_gate});
    new_net(parent, or_name, {nlutil_get_dff_data(reg), prim_output(or_gate, 0)});
    new_net(parent, first_name, {prim_input(or_gate, 0), prim_output(first, 0)});
    new_net(parent, second_name, {prim_input(or_gate, 1), prim_output(second, 0)});
    // This feedback net exists before the ports are transferred, so the primitive's own output net
    // is later merged with it rather than connected in its place.
    new_net(parent, n, {prim_input(first, 1), prim_output(reg, 0), prim_input(second, 1)});
    // Supplies the "not Q" term of the first gate; the second gate takes Q plain.
    gtn_set_iport_invert(prim_input(first, 1), true);
    // The two data ports go to input 0 of their gates, the second one inverted. Clock, clear,
    // preset and enable are not in the list and follow the routing tables to the register.
    transfer_ports(flow, inst, reg, type,
                   {{first_port, prim_input(first, 0), false}, {second_port, prim_input(second, 0), true}});
    return true;
}

// The register and the gate of a T flip-flop's next state, T xor Q.
bool emulate_tff(VESK_PRIMITIVE_MAPPER_STATE& flow, DDM_INSTANCE* inst, int type) {
    const std::string n = inst->get_name();
    DDM_MODULE* parent = inst->get_parent();
    const std::string xor_name = n + "~t_xor";
    DDM_INSTANCE* reg = nlutil_create_dff(parent, n, false);
    DDM_INSTANCE* x = nlutil_create_comb(parent, CDB_COMB_XOR, 2, xor_name, false);
    mark_from_user(inst, {reg, x});
    // The xor feeds the register's data input, with T on input 0 and the register's output on
    // input 1. T=1 with Q=1 gives 0, and T=0 gives Q back.
    new_net(parent, xor_name, {nlutil_get_dff_data(reg), prim_output(x, 0)});
    new_net(parent, n, {prim_input(x, 1), prim_output(reg, 0)});
    transfer_ports(flow, inst, reg, type, {{VESK_PORT_T, prim_input(x, 0), false}});
    return true;
}

// Handles exactly the types that vesk_replace_ddm_primitive sends here; a type added to that test
// without a case here ends in the internal error.
bool emulate_flip_flop(VESK_PRIMITIVE_MAPPER_STATE& flow, DDM_INSTANCE* inst, int type) {
    switch (type) {
    case 16: case 17: return emulate_jk_or_sr(flow, inst, type, VESK_PORT_J, VESK_PORT_K, "~j_and", "~k_and");
    case 18: case 19: return emulate_jk_or_sr(flow, inst, type, VESK_PORT_S, VESK_PORT_R, "~s_and", "~r_and");
    case 23: case 24: return emulate_tff(flow, inst, type);
    default: VESK_INTERNAL_ERROR("Unexpected emulated FF case");
    }
}

// Buffer sub-types of primitive types 0-9 (8 is the open-drain I/O buffer).
constexpr int k_buffer_types[] = {1, 0, 2, 6, 8, 5, 11, 12, -1, 4};

}  // namespace

void vesk_post_at_ddm_instance(MSG_POST* msg, const DDM_INSTANCE* inst) {
    // The location has to be attached before the message is posted.
    vesk_add_instance_msg_location(msg, inst);
    vesk_post(msg);
}

void vesk_post_at_ddm_module(MSG_POST* msg, const DDM_MODULE* module) {
    vesk_add_module_msg_location(msg, module);
    vesk_post(msg);
}

// Keeps one member of a bus, the one at the right index, and disconnects the others. For a bus
// [3:0], bit 0 stays and bits 3 to 1 are dropped. A true return tells the caller to skip the port;
// a port outside a bus gives false.
bool vesk_discard_wide_bus_member(DDM_INST_PORT* iport) {
    const DDM_PORT* port = iport->get_port();
    const DDM_PORT_BUS* bus = port ? port->get_bus() : nullptr;
    if (!bus || (*bus)[bus->get_right_index()] == port) return false;
    vesk_debug_msg(2, "Assigning wide bus to single bit port, discarding %s.", iport->get_name().c_str());
    iport->disconnect();
    return true;
}

std::string vesk_ddm_primitive_port_name(const DDM_INST_PORT* iport) {
    const DDM_PORT* port = iport->get_port();
    // A bus member answers with the bus's name, without an index, because the primitive port
    // tables are searched by port name.
    return port && port->get_bus() ? port->get_bus()->get_name() : iport->get_name();
}

DDM_INST_PORT* vesk_find_cell_inst_port(const DDM_INSTANCE* inst, const std::string& name) {
    // With a module the name is resolved through its port list, and an unknown name gives null.
    // Without one the instance's own ports are searched.
    if (const DDM_MODULE* m = inst->get_module()) {
        const DDM_PORT* port = m->find_port(name);
        return port ? inst->get_inst_port_for_port(port) : nullptr;
    }
    return inst->find_inst_port(name);
}

// The gates take as many inputs as the primitive declares (its instance's
// ports but the output): this system's gate primitives name their size.
// An inverter is a NOT gate, as on the gate netlist.
DDM_INSTANCE* vesk_create_ddm_replacement(VESK_PRIMITIVE_MAPPER_STATE&, DDM_INSTANCE* inst, int type) {
    DDM_MODULE* parent = inst->get_parent();
    const std::string name = inst->get_name();
    // The guard keeps an instance without ports from wrapping the unsigned count. An instance with
    // four ports gives a gate of three inputs.
    const unsigned inputs = inst->num_inst_ports() > 0 ? inst->num_inst_ports() - 1 : 0;
    DDM_INSTANCE* made = nullptr;
    bool inverted = false;
    // Type 8 is excluded because its table entry is -1, a placeholder that must not be cast to a
    // buffer type.
    if (type >= 0 && type <= 9 && type != 8) {
        made = nlutil_create_buffer(parent, static_cast<CDB_BUFFER_TYPE>(k_buffer_types[type]), name, false);
    } else if (type == 8 || type == 25) {
        made = nlutil_create_io_buffer(parent, type == 8 ? CDB_IO_BUF_OPDRN : CDB_IO_BUF_TRI, name, false);
    } else if (type == 11) {
        made = nlutil_create_carry_sum(parent, name, false);
    } else if (type >= 12 && type <= 15) {
        made = nlutil_create_dff(parent, name, false);
    } else if (type >= 20 && type <= 22) {
        made = nlutil_create_latch(parent, name, false);
    } else if (type == 73) {
        made = nlutil_create_comb(parent, CDB_COMB_NOT, 1, name, false);
    } else if (type == 75) {
        made = nlutil_create_comb(parent, CDB_COMB_AND, 1, name, false);
    } else if (is_gate_type(type)) {
        // At this point 29 to 50 are AND, 51 to 70 OR, and 71 and 72 XOR.
        CDB_COMB_TYPE comb = type <= 50 ? CDB_COMB_AND : type <= 70 ? CDB_COMB_OR : CDB_COMB_XOR;
        // The inverted forms reuse the base gate with its output inverted: type 45 is an inverted
        // AND, 65 an inverted OR and 72 an inverted XOR.
        inverted = (type >= 41 && type <= 50) || (type >= 63 && type <= 70) || type == 72;
        made = nlutil_create_comb(parent, comb, inputs, name, false);
    }
    // Types without a direct replacement, including the emulated flip-flops, leave with null and
    // nothing created.
    if (!made) return nullptr;
    if (inverted) nlutil_set_comb_is_inverted(made, true);
    gtn_copy_flags(inst, made);
    gtn_set_is_from_user(made, true);
    return made;
}

void vesk_copy_latch_emulation_mode(const DDM_INSTANCE* old_inst, int type, DDM_INSTANCE* new_inst) {
    if (type != 21 && type != 22) return;
    // The parameter belongs to the old instance's module, and the result is stored as a property
    // on the new latch.
    std::optional<GTN_PARAMETER> mode = gtn_get_parameter(old_inst->get_module(), "EMULATION_MODE");
    if (!mode) return;
    const std::string module = new_inst->get_parent() ? new_inst->get_parent()->get_name() : std::string();
    // The comparison is exact, so a lower-case value is ignored too. Ignoring it does not count as
    // an error.
    if (mode->value != "RDB" && mode->value != "RWB") {
        if (vesk_debug_msg_enabled(2))
            vesk_debug_msg(2, "%s",
                           vesk_safe_format("Ignoring bad emulation_mode value {} on latch instance {} in module {}",
                                            mode->value, new_inst->get_name(), module)
                               .c_str());
        return;
    }
    new_inst->set_property("GTN:APP:EMULATION_MODE", mode->value);
    if (vesk_debug_msg_enabled(2))
        vesk_debug_msg(2, "%s",
                       vesk_safe_format("Setting emulation_mode {} on latch instance {} in module {}", mode->value,
                                        new_inst->get_name(), module)
                           .c_str());
}

bool vesk_replace_ddm_primitive(VESK_PRIMITIVE_MAPPER_STATE& flow, DDM_INSTANCE* inst, int type) {
    // Has to come first, since vesk_create_ddm_replacement answers null for these types.
    if ((type >= 16 && type <= 19) || type == 23 || type == 24) return emulate_flip_flop(flow, inst, type);
    DDM_INSTANCE* made = vesk_create_ddm_replacement(flow, inst, type);
    // False means that the type has no replacement; the instance keeps its connections. True does
    // not rule out port errors, which show up in flow.m_error_count.
    if (!made) return false;
    vesk_copy_latch_emulation_mode(inst, type, made);
    if (uses_extra_controls(flow, inst, type)) transfer_with_controls(flow, inst, made, type);
    else transfer_ports(flow, inst, made, type);
    return true;
}

DDM_INSTANCE* vesk_create_wysiwyg_instance(VESK_PRIMITIVE_MAPPER_STATE& flow, DDM_INSTANCE* inst,
                                           const std::string& cell, const std::string& name, int direction) {
    DDM_LIBRARY_MANAGER* lib = dms_get_lib_manager();
    // Both failure paths post a message and return null without raising flow.m_error_count, so the
    // null result is what tells the caller.
    if (!lib->is_cell_in_lib(DDM_LIBRARY_MANAGER::ATOM_LIBRARY, cell)) {
        vesk_post_at_ddm_instance(VESK_MSG::EVESK_WRONG_WYS_FAMILY(inst->get_name()), inst);
        return nullptr;
    }
    DDM_LIBRARY_MANAGER::CREATE_OPTS opts;
    opts.cell_name = cell;
    opts.instance_name = name;
    opts.parent = inst->get_parent();
    for (const auto& [pname, param] : gtn_get_parameters(inst->get_module(), true)) {
        std::string n = lower(pname), value = lower(param.value);
        // Parameters left out here fall to the cell's own handling of a missing value. The second
        // test applies to registers alone.
        if (value == "unused" || (direction == VESK_DDM_DIR_REGISTER && vesk_register_param_not_given(n, value)))
            continue;
        opts.params.set(n, value);
        // The check sees the value as written: an exact pin location is told
        // by its upper-case prefix.
        if (direction != VESK_DDM_DIR_REGISTER) vesk_check_ddm_io_parameter(flow, inst, n, param.value, direction);
    }
    // The parameters travel in opts, so they must all be set before this call; on failure the
    // message text is taken from opts.error.
    DDM_INSTANCE* made = lib->create_prim_instance(opts, DDM_LIBRARY_MANAGER::ATOM_LIBRARY);
    if (!made) {
        vesk_post_at_ddm_module(VESK_MSG::EVESK_DDM_WYSIWYG_ASSERT_ERROR(opts.error), inst->get_parent());
        return nullptr;
    }
    made->set_src_location(inst->get_src_location());
    return made;
}

void vesk_move_ports_by_name(VESK_PRIMITIVE_MAPPER_STATE& flow, DDM_INSTANCE* old_inst,
                             const std::vector<std::string>& accepted, DDM_INSTANCE* new_inst,
                             const std::string& type_name, int type) {
    // Names are compared in upper case, so accepted must hold upper-case names.
    for (DDM_INST_PORT* p : old_inst->iter_inst_ports()) {
        if (vesk_discard_wide_bus_member(p)) continue;
        std::string name = vesk_ddm_primitive_port_name(p);
        // An open port is skipped only if it is not inverted, because an inversion on an open port
        // still has to reach the cell. A skipped port is not reported, even if its name is not
        // accepted.
        if (!p->get_net() && !gtn_iport_is_inverted(p)) continue;
        std::string key = upper(name);
        if (std::find(accepted.begin(), accepted.end(), key) != accepted.end()) {
            DDM_INST_PORT* target = vesk_find_cell_inst_port(new_inst, key);
            if (!target) VESK_INTERNAL_ERROR("port");
            // Toggles the cell input's flag rather than setting it, so an inversion already there
            // is cancelled.
            if (gtn_iport_is_inverted(p)) gtn_invert_iport(target);
            if (p->get_net()) target->connect(p->get_net());
        } else {
            ++flow.m_error_count;
            vesk_post_at_ddm_instance(VESK_MSG::EVESK_NON_EXISTENT_PRIMITIVE_PORT(name, type_name, old_inst->get_name()),
                                      old_inst);
        }
        // Rejected ports are disconnected too, so the old instance does not keep a connection that
        // was already reported.
        p->disconnect();
    }
    // Runs after the loop because it judges the cell's final connections.
    vesk_check_io_cell_connections(flow, new_inst, type_name, type);
}

void vesk_check_io_cell_connections(VESK_PRIMITIVE_MAPPER_STATE& flow, DDM_INSTANCE* cell,
                                    const std::string& type_name, int type) {
    // A port the cell does not have at all is an internal error, while one that is merely
    // unconnected is reported to the user by report below.
    auto required = [&](const char* port, const char* missing_text) {
        DDM_INST_PORT* p = vesk_find_cell_inst_port(cell, port);
        if (!p) VESK_INTERNAL_ERROR(missing_text);
        return p;
    };
    auto report = [&](const char* port) {
        ++flow.m_error_count;
        vesk_post_at_ddm_instance(VESK_MSG::EVESK_IO_PRIMITIVE_MISSING_PORT_CONNECTION(port, cell->get_name(), type_name),
                                  cell);
    };
    if (!required("I", "inport")->get_net()) report("I");
    DDM_NET* out = required("O", "outport")->get_net();
    // An output on a constant or ground net counts as unconnected, just like one with no net.
    if (!out || gtn_is_const(out, nullptr) || out->is_ground()) report("O");
    // OBAR must actually drive something; a net without fanout is not enough. The checks do not
    // stop at the first failure, so one cell can count several errors.
    if (type == 84 && !nlutil_has_fanout(required("OBAR", "oport"))) report("OBAR");
    if (type == 80 && !required("OE", "iport")->get_net()) report("OE");
    if (type == 83 && !required("IBAR", "iport")->get_net()) report("IBAR");
}
