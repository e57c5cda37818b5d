// Tri-state bus and buffer clean-ups of the gate-netlist processor: each is
// one walk of the node list that rewires locally and marks what it made
// redundant; garbage_collect removes the marked nodes later.
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "hdb/hdb.h"
#include "sgate/sgate.h"
#include "sutil/sutil_netlist.h"
#include "passes/vesk_sgate_processing.h"
#include "passes/vesk_sgate_processing_internal.h"

namespace {

// The only fanout of an output term, or null.
CDB_SGATE_ITERM* single_fanout(const CDB_SGATE_OTERM* o) {
    // An output with two or more fanouts gives null just like one with none, so a caller that
    // moves the single reader knows that no other reader is left behind.
    if (!o) return nullptr;
    CDB_SGATE_ITERM* f = o->get_first_fanout();
    return f && !f->get_next_fanout() ? f : nullptr;
}

CDB_SGATE_NODE* source_node(const CDB_SGATE_ITERM* t) { return t && t->get_source() ? t->get_source_node() : nullptr; }

// The term is detached from its source before it is deleted, so the source no longer counts it as
// a fanout. Callers read the source or its node first, because the term is gone afterwards and the
// later terms of its node move up one place.
void delete_term(CDB_SGATE_ITERM* t) {
    t->disconnect_from_source(CDB_CONNECT_STATE_CLEAR_CONSTANT);
    t->delete_me();
}

// The input of a buffer between two buses: a plain buffer's single input, or
// an always-enabled I/O buffer's data input.
CDB_SGATE_ITERM* redundant_buffer_input(const CDB_SGATE_NODE* b) {
    if (b->get_sgate_type() == CDB_SGATE_BUFFER_ENUM) return b->get_single_iterm();
    if (b->get_sgate_type() != CDB_SGATE_IO_BUF_ENUM) return nullptr;
    // Term 1 is the enable and must be the constant vcc; an I/O buffer whose enable is missing or
    // driven by logic gives null and is left alone.
    const CDB_SGATE_ITERM* enable = b->get_iterm(1);
    return enable && enable->is_vcc() ? b->get_iterm(0) : nullptr;
}

}  // namespace

// Looks for a bus, a buffer and a bus in a row, with no inversion on any of the four terms between
// them and one reader behind the buffer. That reader is connected straight to the first bus, which
// leaves two buses in direct contact, the shape tri_bus_merge looks for.
void VESK_SGATE_NETLIST_PROCESSOR::remove_redundant_buffers_connecting_tribus() {
    VESK_PASS_SCOPE scope("remove_redundant_buffers_connecting_tribus");
    vesk_for_each_node(m_netlist, [&](CDB_SGATE_NODE* b) {
        CDB_SGATE_ITERM* in = redundant_buffer_input(b);
        if (!in || !in->get_source() || in->is_inverted()) return;
        CDB_SGATE_OTERM* out = b->get_oterm(0);
        CDB_SGATE_ITERM* f = single_fanout(out);
        if (!f || out->is_inverted()) return;
        CDB_SGATE_NODE* up = in->get_source_node();
        if (!vesk_is_tri_bus(up) || !vesk_is_tri_bus(f->get_owner()) || f->is_inverted()) return;
        CDB_SGATE_OTERM* t = up->get_oterm(0);
        if (!t || t->is_inverted()) return;
        f->change_fanin(t, 0, false);
        delete_term(in);
        mark_node_for_deletion(b, "Redundant buffer");
    });
}

// Each bus absorbs the buses that feed it: their inputs move onto it and their readers become its
// readers. With A feeding B and B feeding C, a visit to C first takes in B, then meets the moved
// term from A further down its list and takes in A too. If B is visited first, B takes in A, and C
// later takes in B with A's inputs already on it.
void VESK_SGATE_NETLIST_PROCESSOR::tri_bus_merge() {
    VESK_PASS_SCOPE scope("tri_bus_merge");
    std::unordered_set<const CDB_SGATE_NODE*> merged;
    std::vector<CDB_SGATE_ITERM*> moving;
    vesk_for_each_node(m_netlist, [&](CDB_SGATE_NODE* n) {
        // Absorbed buses stay in the node list until garbage collection, so the walk still reaches
        // them and has to pass them by.
        if (!vesk_is_tri_bus(n) || (!merged.empty() && merged.count(n))) return;
        // Terms moved in from absorbed buses are appended and walked too, so
        // a chain of buses ends in one.
        for (size_t i = 0; i < n->num_iterms();) {
            CDB_SGATE_ITERM* t = n->get_iterm(i);
            CDB_SGATE_NODE* f = source_node(t);
            // An inversion at either end keeps the two buses apart, because their wires then carry
            // opposite values.
            if (!t || t->is_inverted() || !vesk_is_tri_bus(f) || t->get_source()->is_inverted()) {
                ++i;
                continue;
            }
            // Absorbing a bus hands its fanouts to the survivor, so no input should still be fed
            // by an absorbed bus; finding one means the netlist is inconsistent.
            if (merged.count(f)) VESK_SGATE_INTERNAL_ERROR("merged_nodes.find(fanin_node) == merged_nodes.end()");
            delete_term(t);
            // A bus that feeds itself just loses the looping term. This also ends mutual loops: if
            // n and f feed each other, f's term that reads n is moved onto n and is dropped here
            // once the index reaches it. The index stays put because the deletion brought the next
            // term to this place.
            if (f == n) continue;
            // The terms are listed before any is deleted, since each deletion changes the
            // positions of the rest in f.
            moving.assign(f->num_iterms(), nullptr);
            for (uint32_t k = 0; k < f->num_iterms(); ++k) moving[k] = f->get_iterm(k);
            for (CDB_SGATE_ITERM* moved : moving) {
                if (!moved) continue;
                // A term tied to a constant counts as connected and moves as well; an unconnected
                // one is simply dropped.
                if (moved->is_connected()) {
                    CDB_SGATE_ITERM* x = CDB_SGATE_NODE::create_input_term(nullptr, n, moved->get_port_type());
                    n->insert_unordered_fanin_term(x);
                    sutil_move_fanin(moved, x);
                }
                delete_term(moved);
            }
            CDB_SGATE_OTERM* fo = f->get_oterm(0);
            CDB_SGATE_OTERM* no = n->get_oterm(0);
            // A given name wins over a temporary one: the buses trade names only when f has a
            // proper name and n a temporary one. Otherwise n keeps its own.
            if (fo->get_instance_name() && !fo->test_flags(CDB_TERM_TEMPORARY_NAME) &&
                no->test_flags(CDB_TERM_TEMPORARY_NAME))
                sutil_swap_instance_names(f, n);
            no->adopt_fanouts(fo, false);
            mark_node_for_deletion(f, "Tri bus merging.");
            merged.insert(f);
        }
    });
}

void VESK_SGATE_NETLIST_PROCESSOR::remove_unconnected_tri_bus_inputs() {
    VESK_PASS_SCOPE scope("remove_unconnected_tri_bus_inputs");
    vesk_for_each_node(m_netlist, [&](CDB_SGATE_NODE* n) {
        if (!vesk_is_tri_bus(n)) return;
        for (size_t i = 0; i < n->num_iterms();) {
            CDB_SGATE_ITERM* t = n->get_iterm(i);
            // A term tied to a constant is connected but has no source node, so it stays; a term
            // that reads the bus's own output goes. The index advances only when nothing was
            // deleted, or the term that moved up would be missed.
            if (t && (!t->is_connected() || source_node(t) == n)) delete_term(t);
            else ++i;
        }
    });
}

// Keeps the first gnd and the first vcc input of each bus, as a second tie to the same constant
// adds nothing. Inputs gnd, vcc, a, gnd, vcc become gnd, vcc, a. The repeats are collected first,
// so the index walk runs over an unchanged list.
void VESK_SGATE_NETLIST_PROCESSOR::remove_dup_tri_bus_vcc_gnd_connections() {
    VESK_PASS_SCOPE scope("remove_dup_tri_bus_vcc_gnd_connections");
    std::vector<CDB_SGATE_ITERM*> duplicates;
    vesk_for_each_node(m_netlist, [&](CDB_SGATE_NODE* n) {
        if (!vesk_is_tri_bus(n)) return;
        bool gnd_seen = false, vcc_seen = false;
        duplicates.clear();
        for (uint32_t k = 0; k < n->num_iterms(); ++k) {
            CDB_SGATE_ITERM* t = n->get_iterm(k);
            if (!t) continue;
            // For a term that is neither constant the reference lands on vcc_seen, which does no
            // harm: the next line leaves before it is read or set.
            bool& seen = t->is_gnd() ? gnd_seen : vcc_seen;
            if (!t->is_gnd() && !t->is_vcc()) continue;
            if (seen) duplicates.push_back(t);
            seen = true;
        }
        for (CDB_SGATE_ITERM* t : duplicates) t->delete_me();
    });
}

// Works in three steps: list the force buffers, strip the other drivers from the buses they feed,
// then take the buffers out. The buffers must stay in place through the second step, because a
// forced bus is recognised by having one as the source of an input.
void VESK_SGATE_NETLIST_PROCESSOR::disconnect_force_tri_bus_wires() {
    VESK_PASS_SCOPE scope("disconnect_force_tri_bus_wires");
    std::vector<CDB_SGATE_NODE*> forcing;
    vesk_for_each_node(m_netlist, [&](CDB_SGATE_NODE* n) {
        if (!vesk_is_tri_bus(n) && sutil_is_a_force_buffer(n)) forcing.push_back(n);
    });
    std::vector<CDB_SGATE_ITERM*> others;
    vesk_for_each_node(m_netlist, [&](CDB_SGATE_NODE* n) {
        if (!vesk_is_tri_bus(n)) return;
        others.clear();
        bool forced = false;
        for (uint32_t k = 0; k < n->num_iterms(); ++k) {
            CDB_SGATE_ITERM* t = n->get_iterm(k);
            if (!t) continue;
            if (sutil_is_a_force_buffer(source_node(t))) forced = true;
            else others.push_back(t);
        }
        if (!forced) return;
        // A forced bus keeps only its forcing drivers and bidirectional pins.
        for (CDB_SGATE_ITERM* t : others)
            if (!sutil_is_a_bidir_pin(source_node(t))) delete_term(t);
    });
    // Every listed buffer is excised, whether or not it feeds a tri-state bus.
    for (CDB_SGATE_NODE* b : forcing) {
        sutil_excise_buffer(b);
        mark_node_for_deletion(b, " Deleting CDB_BUFFER_PRIM_FORCE ");
    }
}

// Handles a bus with one reader that is fed by an input pin and by an open drain whose data input
// is vcc. Such an open drain never pulls the wire low, so the reader is connected to the pin
// directly. The inputs are surveyed first, and nothing changes unless both the pin and the vcc
// data input were found.
void VESK_SGATE_NETLIST_PROCESSOR::remove_tri_bus_driven_by_always_disabled_opndrn() {
    VESK_PASS_SCOPE scope("remove_tri_bus_driven_by_always_disabled_opndrn");
    vesk_for_each_node(m_netlist, [&](CDB_SGATE_NODE* n) {
        if (!vesk_is_tri_bus(n)) return;
        CDB_SGATE_ITERM* f = single_fanout(n->get_oterm(0));
        if (!f) return;
        CDB_SGATE_NODE* open_drain = nullptr;
        bool always_disabled = false;
        CDB_SGATE_OTERM* pin_out = nullptr;
        CDB_SGATE_ITERM* pin_term = nullptr;
        for (uint32_t k = 0; k < n->num_iterms(); ++k) {
            CDB_SGATE_ITERM* t = n->get_iterm(k);
            // The second test leaves out terms that are driven only through the parent component:
            // they have no source here whose node could be examined.
            if (!vesk_has_driver(t) || !t->get_source()) continue;
            CDB_SGATE_NODE* d = t->get_source_node();
            if (sutil_is_a_open_drain(d)) {
                open_drain = d;
                const CDB_SGATE_ITERM* data = d->get_iterm(0);
                if (data && data->is_vcc()) always_disabled = true;
            } else if (sutil_is_a_input_pin(d)) {
                pin_out = t->get_source();
                pin_term = t;
            }
        }
        if (!pin_out || !always_disabled) return;
        f->change_fanin(pin_out, 0, false);
        delete_term(pin_term);
        mark_node_for_deletion(open_drain, "Open drain driving tribus");
        mark_node_for_deletion(n, "Tribus driven by opndrn");
    });
}

namespace {

// For each output term of a component, the input term of the same port
// entry (null when the port has none); read once per component.
class COMPONENT_PORTS {
public:
    CDB_SGATE_ITERM* input_of(CDB_SGATE_NODE* component, const CDB_SGATE_OTERM* out) {
        // The insert succeeds only on the first request for a component, so its port entries are
        // read once and later changes to them are not seen. The cast requires a real component
        // node, which the caller checks by type.
        if (m_read.insert(component).second) {
            for (const CDB_SGATE_COMP_PORT_ENTRY& e : static_cast<CDB_SGATE_COMPONENT*>(component)->port_entries())
                if (e.get_oterm()) m_input_of[e.get_oterm()] = e.get_iterm();
        }
        auto it = m_input_of.find(out);
        return it == m_input_of.end() ? nullptr : it->second;
    }

private:
    std::unordered_set<const CDB_SGATE_NODE*> m_read;
    std::unordered_map<const CDB_SGATE_OTERM*, CDB_SGATE_ITERM*> m_input_of;
};

}  // namespace

// Removes buses that no longer join several drivers. One input makes the bus a plain wire, which
// is excised; no input makes it undriven, and its readers move to a new gate. Buses with two or
// more inputs are left as they are.
void VESK_SGATE_NETLIST_PROCESSOR::short_tri_bus_wires() {
    VESK_PASS_SCOPE scope("short_tri_bus_wires");
    static constexpr char one_input[] = "Shorting the tri bus wire(with iterm and input count is 1).";
    static constexpr char no_input[] = "Shorting the tri bus wire(input count is 0).";
    COMPONENT_PORTS ports;
    vesk_for_each_node(m_netlist, [&](CDB_SGATE_NODE* n) {
        if (!vesk_is_tri_bus(n)) return;
        if (n->num_iterms() == 1) {
            CDB_SGATE_ITERM* in = n->get_iterm(0);
            if (!cdb_is_connected(in) && !cdb_is_parent_connected(in)) VESK_SGATE_INTERNAL_ERROR("cdb_is_connected(iterm)");
            CDB_SGATE_OTERM* s = in->get_source();
            // The source is null when the input is fed through the parent or by a constant; the
            // two exceptions below need a source node.
            CDB_SGATE_NODE* g = s ? s->get_owner() : nullptr;
            if (sutil_is_a_bidir_pin(g)) return;
            // A bus that feeds back into the same component port is a
            // bidirectional port: it stays.
            if (g && g->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM) {
                CDB_SGATE_ITERM* back = ports.input_of(g, s);
                // The input is compared with this bus's own output: if component port P drives the
                // bus through its output and reads the bus through its input, removing the bus
                // would tie P's output straight to its own input.
                if (back && back->get_source() == n->get_oterm(0)) return;
            }
            sutil_excise_buffer(n);
            mark_node_for_deletion(n, one_input);
            return;
        }
        if (n->num_iterms() != 0) return;
        CDB_SGATE_OTERM* out = n->get_oterm(0);
        if (out && out->has_fanout()) {
            // A bus nobody drives becomes a gate without inputs, which takes
            // the bus's names (so marking the bus leaves them alone).
            auto* gate = new CDB_SGATE_COMB(nullptr, CDB_COMB_AND, 0);
            gate->set_hierarchy(n->get_hierarchy());
            gate->set_instance_name(n->get_instance_name());
            n->set_instance_name(nullptr);
            m_netlist->add_node(gate, true);
            gate->get_oterm(0)->set_instance_name(out->get_instance_name());
            out->set_instance_name(nullptr);
            // The new gate was added during the walk, so the walk may visit it too; its type makes
            // that visit return at once. The inversion of the bus's output goes along with its
            // readers.
            gate->get_oterm(0)->adopt_fanouts(out, out->is_inverted());
        }
        mark_node_for_deletion(n, no_input);
    });
}

// When one global buffer feeds only another, the downstream one is connected to the upstream one's
// source and the upstream one is marked. A visit folds in at most one upstream buffer.
void VESK_SGATE_NETLIST_PROCESSOR::remove_global_buffer_feeding_global_buffer() {
    VESK_PASS_SCOPE scope("remove_global_buffer_feeding_global_buffer");
    const bool debug = vesk_debug_msg_enabled(2);
    vesk_for_each_node(m_netlist, [&](CDB_SGATE_NODE* g) {
        if (!sutil_is_a_global_buffer(g)) return;
        if (debug) vesk_debug_msg(2, "Processing global buffer %d\n", static_cast<int>(g->get_position()));
        CDB_SGATE_ITERM* in = g->get_iterm(0);
        if (!vesk_has_driver(in) || !in->get_source()) return;
        CDB_SGATE_OTERM* s = in->get_source();
        CDB_SGATE_NODE* up = s->get_owner();
        if (debug)
            vesk_debug_msg(2, "Fanin node %d, fanout count %d", static_cast<int>(up->get_position()),
                           static_cast<int>(s->get_fanout_count()));
        if (!sutil_is_a_global_buffer(up) || !single_fanout(s)) return;
        CDB_SGATE_ITERM* j = up->get_iterm(0);
        CDB_SGATE_OTERM* o = up->get_oterm(0);
        if (!j || !j->get_source() || !o) return;
        // The upstream buffer's inversions fold into the new connection.
        const bool inv = in->is_inverted() != (o->is_inverted() != j->is_inverted());
        // Two inversions cancel: with in and j inverted and o not, inv is true != (false != true),
        // which is false. The new source is read from j here, so j can be deleted only afterwards.
        in->change_fanin(j->get_source(), 0, inv);
        delete_term(j);
        mark_node_for_deletion(up, "Redundant Global Buffer");
    });
}

// An AND or OR gate with a single plain input just repeats that input, so its readers are moved to
// the input's driver.
void VESK_SGATE_NETLIST_PROCESSOR::short_comb_wires() {
    VESK_PASS_SCOPE scope("short_comb_wires");
    vesk_for_each_node(m_netlist, [&](CDB_SGATE_NODE* c) {
        if (c->get_sgate_type() != CDB_SGATE_COMB_ENUM || c->num_iterms() != 1) return;
        const auto kind = static_cast<CDB_SGATE_COMB*>(c)->get_comb_type();
        if (kind != CDB_COMB_AND && kind != CDB_COMB_OR) return;
        CDB_SGATE_ITERM* in = c->get_iterm(0);
        CDB_SGATE_OTERM* out = c->get_oterm(0);
        if (!in || !out || in->is_inverted() || out->is_inverted() || !vesk_has_driver(in)) return;
        CDB_SGATE_OTERM* s = in->get_source();
        // A gate fed by a constant or through the parent has no source output to take its readers
        // and stays, and so does a gate that reads its own output.
        if (!s || s == out) return;
        s->adopt_fanouts(out, false);
        mark_node_for_deletion(c, "Shorting comb gate wire");
        // The driver takes the wire's name when it has none (the name stays live).
        if (s->get_instance_name()) return;
        // The gate's own name is preferred, and the output's name is used only when the gate has
        // none. If both are empty the driver stays unnamed.
        const std::string name = c->has_string_name() || c->get_instance_name() ? c->get_string_name()
                                                                                : out->get_string_name();
        if (name.empty()) return;
        s->set_string_name(name);
        // This comes after the gate was marked, since the name now belongs to a driver that
        // remains in the netlist.
        if (HDB_INSTANCE_NAME* given = s->get_instance_name()) given->clear_flag(HDB_INSTANCE_NAME_FLAG_GARBAGE);
    });
}
