// Gate-netlist conversion of a primitive component into one plain node
// (buffers, gates, flip-flops, latches, tri-state buffer, carry cell), and
// the emulation of JK, SR and T flip-flops by a D flip-flop with its
// next-state logic.
#include <string>
#include <vector>

#include "hdb/hdb.h"
#include "sgate/sgate.h"
#include "map/vesk_constraint_transfer.h"
#include "map/vesk_lmf_mapper.h"
#include "map/vesk_primitive_mapper_internal.h"
#include "stage/vesk_utils.h"

// Drops the type in front of the colon on the last level of the component's name: "top|DFF:r1"
// becomes "top|r1". Colons on higher levels stay, so "a:b|DFF:r1" gives "a:b|r1". The result lives
// in flow and is overwritten by the next call, so a caller that keeps the reference must not
// change the component name in between.
const std::string& vesk_replacement_name(VESK_PRIMITIVE_MAPPER_STATE& flow) {
    const std::string& name = flow.m_component_name;
    std::string& out = flow.m_replacement_name;
    size_t bar = name.rfind('|');
    size_t level = bar == std::string::npos ? 0 : bar + 1;
    size_t colon = name.find(':', level);
    // Without a colon on the last level there is no type to drop, and the name is taken whole.
    if (colon == std::string::npos) {
        out = name;
        return out;
    }
    out.assign(name, 0, level);
    out.append(name, colon + 1);
    return out;
}

namespace {

// fanin: the inputs a gate is made with (the inputs that will be moved onto
// it), so that they sit in its block ahead of its output.
CDB_SGATE_NODE* new_node(int type, int fanin) {
    // Room for the inputs and one output is asked for together with the gate, hence the count must
    // be known before the gate is made.
    const CDB_SGATE_NODE_ROOM gate_room{static_cast<uint32_t>(fanin), 1};
    if (type >= 0 && type <= 9 && type != 8) {
        // Indexed by the type itself, so type 5 gives CDB_BUFFER_LGCELL. The entry at index 8 is
        // never read, as type 8 is excluded above; it only keeps type 9 in its place.
        static constexpr CDB_BUFFER_TYPE buffers[] = {CDB_BUFFER_CAR,    CDB_BUFFER_CASC,   CDB_BUFFER_EXP,
                                                     CDB_BUFFER_GLOB,   CDB_BUFFER_ROW_GLOB, CDB_BUFFER_LGCELL,
                                                     CDB_BUFFER_LUT_IN, CDB_BUFFER_LUT_OUT, CDB_BUFFER_SOFT,
                                                     CDB_BUFFER_SOFT};
        return new CDB_SGATE_BUFFER(nullptr, buffers[type]);
    }
    if (type == 8) return new CDB_SGATE_IO_BUF(nullptr, CDB_IO_BUF_OPDRN);
    if (type == 11) return new CDB_SGATE_CARRY_SUM(nullptr);
    if (type >= 12 && type <= 15) return new CDB_SGATE_DFF(nullptr);
    if (type >= 20 && type <= 22) return new CDB_SGATE_LATCH(nullptr);
    if (type == 25) return new CDB_SGATE_IO_BUF(nullptr, CDB_IO_BUF_TRI);
    // Types 41 to 50 are made as plain ANDs here, just as 63 to 70 below are plain ORs and 72 a
    // plain XOR. Their inversion is put on the fan-outs later, see inverts_output.
    if ((type >= 29 && type <= 40) || type == 75 || (type >= 41 && type <= 50))
        return new (gate_room) CDB_SGATE_COMB(nullptr, CDB_COMB_AND, fanin);
    if (type >= 51 && type <= 70) return new (gate_room) CDB_SGATE_COMB(nullptr, CDB_COMB_OR, fanin);
    if (type == 71 || type == 72) return new (gate_room) CDB_SGATE_COMB(nullptr, CDB_COMB_XOR, fanin);
    if (type == 73) return new (gate_room) CDB_SGATE_COMB(nullptr, CDB_COMB_NOT, fanin);
    // The JK, SR and T types (16 to 19, 23 and 24) must not come here. They go through
    // vesk_emulate_flip_flop, which asks for a type 13 flip-flop and separate gates.
    VESK_INTERNAL_ERROR("Unexpected type of primitive");
}

// The types whose inversion is not part of the node. vesk_map_gate_primitive inverts each reader
// of the output instead.
bool inverts_output(int type) { return (type >= 41 && type <= 50) || (type >= 63 && type <= 70) || type == 72; }

// The latch records the emulation mode it is to be built with: "RDB" sets
// bit 0, "RWB" bits 0 and 1 (exact texts; any other value is dropped).
void copy_latch_emulation_mode(const CDB_SGATE_COMPONENT* comp, CDB_SGATE_LATCH* latch) {
    for (const CDB_SGATE_COMP_PARAM_ENTRY& p : comp->parameters()) {
        if (p.name != "EMULATION_MODE") continue;
        if (p.value == "RDB") latch->set_emulation(latch->get_emulation() | 1);
        else if (p.value == "RWB") latch->set_emulation(3);
    }
}

// An input also counts as connected when it is only its parent input that is. Counting and moving
// inputs both rely on this test and have to agree.
bool is_connected_entry_input(const CDB_SGATE_ITERM* t) {
    return t->is_connected() || (t->get_parent_input() && cdb_is_parent_connected(t));
}

// The input term at index: a new fan-in term of a gate, else the node's own.
CDB_SGATE_ITERM* input_term_at(CDB_SGATE_NODE* node, int index) {
    // A gate grows by one input at its end and index is not used. The other nodes have fixed input
    // positions, and there index decides.
    if (node->get_sgate_type() == CDB_SGATE_COMB_ENUM)
        return node->add_input_term(CDB_GATE_DATA_INPUT_PORT, static_cast<uint16_t>(node->num_iterms()));
    CDB_SGATE_ITERM* t = node->get_iterm(static_cast<size_t>(index));
    // The node's own term is used while it is free. If the slot is empty or its term is already
    // connected, a new term is set at the same index.
    if (t && !t->is_connected()) return t;
    CDB_SGATE_ITERM* fresh = CDB_SGATE_NODE::create_input_term(nullptr, node, static_cast<uint16_t>(index));
    node->set_input_term(static_cast<size_t>(index), fresh);
    return fresh;
}

// The gate's next input made ahead (null when there is none left).
CDB_SGATE_ITERM* next_fanin(CDB_SGATE_NODE* gate, uint32_t* fanin) {
    // With three inputs made ahead, counts 0, 1 and 2 give those terms and 3 gives null, upon
    // which the move adds a further input. The count itself is advanced by the caller, after a
    // move that succeeded.
    return fanin && *fanin < gate->num_iterms() ? gate->get_iterm(*fanin) : nullptr;
}

}  // namespace

// Moves one port entry of the component onto the node, by the port it resolved to. An entry can
// name an input and an output at once, so both parts below may run. fanin is the gate's count of
// used inputs, or null for nodes whose inputs have fixed positions.
void vesk_move_entry(VESK_PRIMITIVE_MAPPER_STATE& flow, CDB_SGATE_COMPONENT* comp, CDB_SGATE_NODE* node, int type,
                     CDB_SGATE_COMP_PORT_ENTRY& e, VESK_PRIMITIVE_PORTS ports, uint32_t* fanin) {
    if (ports.input == VESK_NO_INPUT_PORT && ports.output == VESK_NO_OUTPUT_PORT) {
        vesk_report_nonexistent_port(flow, comp, e.name);
        return;
    }
    if (ports.input != VESK_NO_INPUT_PORT) {
        if (std::optional<VESK_ROUTE> r = vesk_route_input_port(type, ports.input)) {
            CDB_SGATE_ITERM* into = next_fanin(node, fanin);
            // The count goes up only if the prepared input was really used. An entry with nothing
            // to move thus leaves no gap among the gate's inputs.
            if (vesk_move_input_term(node, r->index, e, r->invert, into) && into) ++*fanin;
        } else {
            vesk_report_nonexistent_port(flow, comp, e.name);
        }
    }
    if (ports.input == VESK_NO_INPUT_PORT || ports.output != VESK_NO_OUTPUT_PORT) {
        if (std::optional<int> r = vesk_route_output_port(type, ports.output)) vesk_move_output_term(node, *r, e);
        else vesk_report_nonexistent_port(flow, comp, e.name);
    }
    // Also done after a port that could not be routed, so that the retired component keeps no
    // connection through this entry.
    vesk_detach_port_entry(e);
}

namespace {

// The component is only flagged for the sweep, not deleted, so its port entries can still be
// reached when this returns.
void retire(CDB_SGATE_COMPONENT* comp) { comp->set_flags(CDB_SWEEP_DELETE); }

// Must name the same types for which new_node makes a CDB_SGATE_COMB. Only these are given a count
// of inputs and have them filled in order.
bool is_gate_node_type(int type) { return (type >= 29 && type <= 73) || type == 75; }

// The unique entries (vesk_unique_port_entries) with their ports resolved
// once, into flow.m_ports.
const std::vector<CDB_SGATE_COMP_PORT_ENTRY*>& resolved_entries(VESK_PRIMITIVE_MAPPER_STATE& flow,
                                                                CDB_SGATE_COMPONENT* comp, int type) {
    // Entry i of flow.m_entries belongs to element i of flow.m_ports. The loops below depend on
    // that pairing, and both lists are overwritten when the next component is resolved.
    const std::vector<CDB_SGATE_COMP_PORT_ENTRY*>& entries = vesk_unique_port_entries(flow, comp);
    flow.m_ports.clear();
    for (const CDB_SGATE_COMP_PORT_ENTRY* e : entries) flow.m_ports.push_back(vesk_resolve_port(flow.m_tables, type, *e));
    return entries;
}

bool has_connected_input(const CDB_SGATE_COMP_PORT_ENTRY& e) {
    return e.input_port && is_connected_entry_input(e.input_port);
}

// How many entries will move an input onto a gate of the type.
int routed_gate_inputs(const VESK_PRIMITIVE_MAPPER_STATE& flow, int type) {
    // The conditions have to be those under which vesk_move_entry really moves an input. A count
    // that is too high would leave the gate with unconnected inputs.
    int n = 0;
    for (size_t i = 0; i < flow.m_entries.size(); ++i) {
        int port = flow.m_ports[i].input;
        if (port != VESK_NO_INPUT_PORT && has_connected_input(*flow.m_entries[i]) && vesk_route_input_port(type, port)) ++n;
    }
    return n;
}

// How many entries of the port have an input to move.
int connected_inputs_of(const VESK_PRIMITIVE_MAPPER_STATE& flow, int port) {
    // Used for the gates of an emulated flip-flop, whose data ports are matched directly and not
    // through vesk_route_input_port.
    int n = 0;
    for (size_t i = 0; i < flow.m_entries.size(); ++i)
        if (flow.m_ports[i].input == port && has_connected_input(*flow.m_entries[i])) ++n;
    return n;
}

}  // namespace

// Lets the moves below skip the transfer of constraints when the design has none.
bool vesk_constraints_present() { return !CDB_CONSTRAINTS_MGR::get().constraints_by_kind().empty(); }

void vesk_read_node_name(const CDB_SGATE_NODE* node, std::string& out) {
    if (node->has_string_name()) out.assign(node->get_string_name_view());
    else out = node->get_string_name();
}

// An empty name leaves the node unnamed. The node is in the netlist and has its hierarchy when
// this returns, so callers may connect it at once.
CDB_SGATE_NODE* vesk_create_gate_node(VESK_PRIMITIVE_MAPPER_STATE& flow, std::string_view name, int type, int fanin) {
    CDB_SGATE_NODE* node = new_node(type, fanin);
    if (!name.empty()) node->set_string_name(name);
    if (flow.m_mark_new_nodes) node->set_flags(CDB_NODE_FLAG_MAPPED_IN_ELABORATION);
    flow.m_sgates->get_netlist()->add_node(node, true);
    node->set_hierarchy(flow.m_sgates);
    return node;
}

// Returns true only if an input was moved, which tells callers whether a prepared term is used up.
// When into is given, it takes the connection and index is ignored.
bool vesk_move_input_term(CDB_SGATE_NODE* node, int index, const CDB_SGATE_COMP_PORT_ENTRY& e, bool invert,
                          CDB_SGATE_ITERM* into) {
    CDB_SGATE_ITERM* old = e.input_port;
    if (!old || !is_connected_entry_input(old)) return false;
    CDB_SGATE_ITERM* fresh = into ? into : input_term_at(node, index);
    // The new term takes over the source with the old term's inversion. Without a source, a
    // constant is copied instead.
    if (CDB_SGATE_OTERM* source = old->get_source()) source->insert_fanout(fresh, old->is_inverted());
    else if (old->is_vcc()) fresh->set_vcc();
    else if (old->is_gnd()) fresh->set_gnd();
    // Has to follow the copying above, since it clears both the source and the constant that are
    // read there.
    old->disconnect_from_source(CDB_CONNECT_STATE_CLEAR_CONSTANT);
    // The inversion that the route asks for comes on top of the one carried over from the old
    // term.
    if (invert) fresh->invert();
    if (vesk_constraints_present()) SYNTH::VESK::move_iterm_constraints(old, fresh);
    return true;
}

void vesk_move_output_term(CDB_SGATE_NODE* node, int index, const CDB_SGATE_COMP_PORT_ENTRY& e) {
    CDB_SGATE_OTERM* to = node->get_oterm(static_cast<size_t>(index));
    if (!to) VESK_INTERNAL_ERROR("prim_oterm != NULL");
    // An entry without an output term is no error, there is just nothing to move.
    if (!e.output_port) return;
    // All readers go to the new output in one step, together with the inversion of the old output.
    to->adopt_fanouts(e.output_port, e.output_port->is_inverted());
    if (vesk_constraints_present()) SYNTH::VESK::move_oterm_constraints(e.output_port, to);
}

void vesk_detach_port_entry(CDB_SGATE_COMP_PORT_ENTRY& e) {
    if (e.output_port) e.output_port->clear_fanouts();
    if (e.input_port) e.input_port->disconnect_from_source(CDB_CONNECT_STATE_CLEAR_CONSTANT);
}

const std::vector<CDB_SGATE_COMP_PORT_ENTRY*>& vesk_unique_port_entries(VESK_PRIMITIVE_MAPPER_STATE& flow,
                                                                        CDB_SGATE_COMPONENT* comp) {
    std::vector<CDB_SGATE_COMP_PORT_ENTRY*>& out = flow.m_entries;
    out.clear();
    // The const is cast away because duplicates are detached in place and the returned pointers
    // are used to change the entries.
    auto& entries = const_cast<std::vector<CDB_SGATE_COMP_PORT_ENTRY>&>(comp->port_entries());
    const CDB_SGATE_COMP_PORT_ENTRY* last = nullptr;
    for (CDB_SGATE_COMP_PORT_ENTRY& e : entries) {
        // An entry is compared only with the last one that was no duplicate, so repeats are found
        // when they follow each other. Named entries match by name, unnamed ones by position. In
        // CLK, CLK, D the second CLK is detached and dropped.
        bool duplicate = last && (e.name.empty() ? last->name.empty() && last->position == e.position : last->name == e.name);
        if (duplicate) {
            vesk_detach_port_entry(e);
            continue;
        }
        last = &e;
        // The front end lists every declared port; one left open is no use.
        bool open = (!e.input_port || !is_connected_entry_input(e.input_port)) &&
                    (!e.output_port || !e.output_port->has_fanout());
        if (!open) out.push_back(&e);
    }
    return out;
}

CDB_SGATE_NODE* vesk_map_gate_primitive(VESK_PRIMITIVE_MAPPER_STATE& flow, CDB_SGATE_COMPONENT* comp, int type) {
    // Has to come before the node is made, because routed_gate_inputs counts from the lists this
    // call fills.
    const std::vector<CDB_SGATE_COMP_PORT_ENTRY*>& entries = resolved_entries(flow, comp, type);
    const bool gate = is_gate_node_type(type);
    CDB_SGATE_NODE* node =
        vesk_create_gate_node(flow, vesk_replacement_name(flow), type, gate ? routed_gate_inputs(flow, type) : 0);
    if (HDB_INSTANCE_NAME* iname = comp->get_instance_name()) {
        node->set_instance_name(iname);
        if (CDB_SGATE_OTERM* o = node->get_oterm(0)) o->set_instance_name(iname);
    }
    if ((type == 21 || type == 22) && !comp->parameters().empty())
        copy_latch_emulation_mode(comp, static_cast<CDB_SGATE_LATCH*>(node));
    // Such a primitive is finished by the other builder, and the loop that moves the entries below
    // is not run for it.
    if (vesk_uses_extra_controls(flow, type)) {
        vesk_build_extra_controls(flow, comp, node, type, vesk_replacement_name(flow));
        retire(comp);
        return node;
    }
    uint32_t fanin = 0;
    for (size_t i = 0; i < entries.size(); ++i)
        vesk_move_entry(flow, comp, node, type, *entries[i], flow.m_ports[i], gate ? &fanin : nullptr);
    // Works on the fan-outs, so it must wait until the loop above has moved them to the node. Done
    // earlier, there would be no readers to invert.
    if (inverts_output(type))
        if (CDB_SGATE_OTERM* o = node->get_oterm(0))
            for (CDB_SGATE_ITERM* f = o->get_first_fanout(); f; f = f->get_next_fanout()) f->invert();
    retire(comp);
    return node;
}

// JK: next state J.!Q + !K.Q; SR: S.!Q + !R.Q (two ANDs into an OR); T: T xor Q.
// Each gate is made with its inputs: Q's first, then the moved ones.
CDB_SGATE_NODE* vesk_emulate_flip_flop(VESK_PRIMITIVE_MAPPER_STATE& flow, CDB_SGATE_COMPONENT* comp, int type) {
    // Types 16 and 17 are JK, 18 and 19 SR, and 23 and 24 T flip-flops. Anything else is a mistake
    // of the caller.
    const bool jk = type == 16 || type == 17;
    const bool sr = type == 18 || type == 19;
    if (!jk && !sr && type != 23 && type != 24) VESK_INTERNAL_ERROR("Unexpected emulated FF case");
    const std::string& name = vesk_replacement_name(flow);
    std::string& gate_name = flow.m_gate_name;
    // All gates of one flip-flop share this name: for "top|r1" it is "top|r1~ ". It has its own
    // buffer in flow, as name refers to another one that is still in use.
    gate_name.assign(name).append("~ ");
    CDB_SGATE_NODE* ff = vesk_create_gate_node(flow, name, 13);
    if (HDB_INSTANCE_NAME* iname = comp->get_instance_name()) {
        ff->set_instance_name(iname);
        ff->get_oterm(0)->set_instance_name(iname);
    }
    const std::vector<CDB_SGATE_COMP_PORT_ENTRY*>& entries = resolved_entries(flow, comp, type);
    CDB_SGATE_OTERM* q = ff->get_oterm(0);
    CDB_SGATE_NODE* first = nullptr;
    CDB_SGATE_NODE* second = nullptr;
    // Set for the T flip-flop, which has a single data port and a single gate. The other two kinds
    // replace both values.
    int first_port = VESK_PORT_T, second_port = VESK_NO_INPUT_PORT;
    if (jk || sr) {
        first_port = jk ? VESK_PORT_J : VESK_PORT_S;
        second_port = jk ? VESK_PORT_K : VESK_PORT_R;
        // Input 0 is kept for Q, hence the 1. With J connected once the gate has two inputs, Q at
        // 0 and J at 1.
        first = vesk_create_gate_node(flow, gate_name, 29, 1 + connected_inputs_of(flow, first_port));
        second = vesk_create_gate_node(flow, gate_name, 29, 1 + connected_inputs_of(flow, second_port));
        CDB_SGATE_NODE* either = vesk_create_gate_node(flow, gate_name, 51, 2);
        either->get_oterm(0)->insert_fanout(ff->get_iterm(CDB_DFF_D));
        first->get_oterm(0)->insert_fanout(either->get_iterm(0));
        second->get_oterm(0)->insert_fanout(either->get_iterm(1));
        // Q enters the first AND inverted and the second one as it is. With J, K and Q all 1, both
        // ANDs give 0 and the flip-flop toggles to 0; with J and K at 0, the second AND passes Q
        // and the state holds.
        q->insert_fanout(first->get_iterm(0), true);
        q->insert_fanout(second->get_iterm(0));
    } else {
        // With T at 1 the XOR turns Q over, with T at 0 it passes Q on and the state holds.
        first = vesk_create_gate_node(flow, gate_name, 71, 1 + connected_inputs_of(flow, first_port));
        first->get_oterm(0)->insert_fanout(ff->get_iterm(CDB_DFF_D));
        q->insert_fanout(first->get_iterm(0));
    }
    // Both counts start at 1, because input 0 of each gate already carries Q.
    uint32_t first_fanin = 1, second_fanin = 1;
    for (size_t i = 0; i < entries.size(); ++i) {
        CDB_SGATE_COMP_PORT_ENTRY& e = *entries[i];
        const VESK_PRIMITIVE_PORTS ports = flow.m_ports[i];
        if (ports.input == first_port) {
            CDB_SGATE_ITERM* into = next_fanin(first, &first_fanin);
            if (vesk_move_input_term(first, 0, e, false, into) && into) ++first_fanin;
        } else if (ports.input == second_port && second) {
            CDB_SGATE_ITERM* into = next_fanin(second, &second_fanin);
            // The input is inverted on its way, which gives the !K and !R of the second AND.
            if (vesk_move_input_term(second, 0, e, true, into) && into) ++second_fanin;
        } else {
            // The remaining ports go to the flip-flop itself, routed by the primitive's own type
            // and not by type 13. vesk_move_entry does its own detaching, so the one below is
            // skipped.
            vesk_move_entry(flow, comp, ff, type, e, ports);
            continue;
        }
        vesk_detach_port_entry(e);
    }
    retire(comp);
    return ff;
}
