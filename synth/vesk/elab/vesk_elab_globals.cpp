// GLOBALS boundary processing: a bidirectional boundary pin named
// "global.bp.*" becomes an output or an input named "<pin>_gl", by whether
// real logic drives or reads its tri-state bus inside the partition.
#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>

#include "gen/gen.h"
#include "hdb/hdb.h"
#include "msg/msg.h"
#include "sgate/sgate.h"
#include "elab/vesk_elab_internal.h"
#include "stage/vesk_utils.h"

namespace {

bool has_global_bp_prefix(const std::string& name) {
    return gen_tolower(std::string_view(name).substr(0, 10)) == "global.bp.";
}

bool is_pass_through(const CDB_SGATE_NODE* n) {
    CDB_SGATE_TYPE t = n->get_sgate_type();
    if (t == CDB_SGATE_BUFFER_ENUM || t == CDB_SGATE_TRI_BUS_ENUM) return true;
    return t == CDB_SGATE_COMB_ENUM && static_cast<const CDB_SGATE_COMB*>(n)->get_comb_type() == CDB_COMB_NAME_KEEPER;
}

std::string pin_name(const CDB_SGATE_NODE* pin) {
    if (pin->has_string_name()) return pin->get_string_name();
    return pin->get_instance_name() ? std::string(pin->get_instance_name()->name()) : std::string{};
}

}  // namespace

bool vesk_globals_has_real_fanin(CDB_SGATE_NODE* bus, CDB_SGATE_NODE* pin) {
    std::unordered_set<CDB_SGATE_NODE*> visited{bus};
    std::deque<CDB_SGATE_NODE*> queue{bus};
    bool found = false;
    while (!queue.empty() && !found) {
        CDB_SGATE_NODE* n = queue.front();
        queue.pop_front();
        for (CDB_SGATE_ITERM* t : n->iterms()) {
            if (!t) continue;
            if (t->is_vcc_or_gnd()) {
                found = true;
                vesk_debug_msg(2, "    GLOBALS: Real fanin is VCC or GND.");
                continue;
            }
            CDB_SGATE_NODE* d = t->get_source_node();
            if (!d) continue;
            if (d == pin) {
                vesk_debug_msg(2, "    GLOBALS: Is real logic");
            } else if (d != bus && !is_pass_through(d)) {
                found = true;
                visited.insert(d);
                vesk_debug_msg(2, "    GLOBALS: Real fanin.");
            } else if (visited.insert(d).second) {
                queue.push_back(d);
                vesk_debug_msg(2, "    GLOBALS: Inserting node.");
            } else {
                vesk_debug_msg(2, "    GLOBALS: Node already processed.");
            }
        }
    }
    vesk_debug_msg(2, found ? "GLOBALS: Has REAL fanin in the partition - should have an output"
                            : "GLOBALS: Has no real inputs in the partition - can be changed to an input");
    return found;
}

bool vesk_globals_has_real_fanout(CDB_SGATE_NODE* bus, CDB_SGATE_NODE* pin) {
    std::unordered_set<CDB_SGATE_NODE*> visited{bus};
    std::deque<CDB_SGATE_OTERM*> queue;
    if (bus->get_oterm(0)) queue.push_back(bus->get_oterm(0));
    // Readers of the pad hang on the pin's own output: they are loads of
    // the bus's signal too.
    if (pin && pin != bus && pin->get_single_oterm()) queue.push_back(pin->get_single_oterm());
    bool found = false;
    while (!queue.empty() && !found) {
        CDB_SGATE_OTERM* o = queue.front();
        queue.pop_front();
        for (CDB_SGATE_ITERM* f : o->fanouts()) {
            CDB_SGATE_NODE* r = f->get_owner();
            if (!r) continue;
            if (r == pin) {
                vesk_debug_msg(2, "    GLOBALS: Real logic");
            } else if (r != bus && !is_pass_through(r)) {
                found = true;
                visited.insert(r);
                vesk_debug_msg(2, "    GLOBALS: Real fanout.");
            } else if (visited.insert(r).second) {
                if (r->get_oterm(0)) queue.push_back(r->get_oterm(0));
                vesk_debug_msg(2, "    GLOBALS: Inserting node.");
            } else {
                vesk_debug_msg(2, "    GLOBALS: Node already processed.");
            }
        }
    }
    vesk_debug_msg(2, found ? "GLOBALS: Has REAL fanout in the partition - should have an input"
                            : "GLOBALS: Has no real outputs in the partition - can be changed to an output");
    return found;
}

namespace {

// The old pin gives way to a plain pin of the same number named "<pin>_gl":
// an output fed by the bus (ordered) or an input driving the bus through a
// new fan-in (unordered). Readers of the old pad now read the bus; a fan-out
// of the old pin into the bus itself is simply dropped.
CDB_SGATE_IO* replace_global_pin(CDB_SGATE_NETLIST* netlist, CDB_SGATE_NODE* bus, CDB_SGATE_IO* pin, bool ordered) {
    std::string name = pin_name(pin) + "_gl";
    auto* gl = new CDB_SGATE_IO(pin->get_number(), ordered ? CDB_IO_OUTPUT : CDB_IO_INPUT);
    gl->set_string_name(name);
    netlist->add_node(gl);
    gl->set_hierarchy(pin->get_hierarchy());
    // The new pin is named beside the old one, at the old one's place.
    if (HDB_INSTANCE_NAME* old_iname = pin->get_instance_name()) {
        HDB_INSTANCE_NAME* parent = old_iname->get_parent();
        if (parent) {
            HDB_INSTANCE_NAME* n = parent->create_name(std::string(old_iname->name()) + "_gl");
            if (old_iname->has_location()) n->set_location(old_iname->get_location_file(), old_iname->get_location_line());
            gl->set_instance_name(n);
            if (CDB_SGATE_OTERM* o = gl->get_preferred_oterm()) o->set_instance_name(n);
        }
    }
    if (ordered) bus->get_oterm(0)->insert_fanout(gl->get_iterm(0));
    else gl->get_oterm(0)->insert_fanout(bus->add_input_term(0, 0));
    if (CDB_SGATE_OTERM* old = pin->get_single_oterm()) {
        for (CDB_SGATE_ITERM* f : old->fanouts()) {
            bool inv = f->is_inverted();
            f->disconnect_from_source();
            if (f->get_owner() != bus) bus->get_oterm(0)->insert_fanout(f, inv);
        }
    }
    pin->disconnect_all();
    netlist->delete_node(pin);
    return gl;
}

}  // namespace

void vesk_process_global_boundary_pins(CDB_SGATE_NETLIST* netlist,
                                       const std::function<void(const std::string&, CDB_SGATE_IO*)>& on_global_pin) {
    if (!netlist) VESK_INTERNAL_ERROR("netlist");
    for (CDB_SGATE_NODE* n : netlist->live_nodes()) {
        if (!n || n->get_sgate_type() != CDB_SGATE_IO_ENUM) continue;
        auto* pin = static_cast<CDB_SGATE_IO*>(n);
        if (pin->get_io_type() != CDB_IO_BIDIR || !has_global_bp_prefix(pin_name(pin))) continue;
        CDB_SGATE_ITERM* in = pin->get_iterm(0);
        // A pin that nothing drives is passed over; later pins are still looked at.
        if (!in || !in->is_connected() || in->is_vcc_or_gnd()) continue;
        CDB_SGATE_NODE* bus = in->get_source_node();
        if (!bus) VESK_INTERNAL_ERROR("connected_node != 0");
        // The design decides what drives its pad: anything but a tri-state
        // bus leaves the pin bidirectional, with a warning.
        if (bus->get_sgate_type() != CDB_SGATE_TRI_BUS_ENUM) {
            MSG_W msg;
            msg.fill("Global boundary pin \"%1!s!\" is not driven through a tri-state bus and stays "
                     "bidirectional/WVESK_GLOBAL_PIN_NOT_ON_TRI_BUS",
                     pin_name(pin));
            msg.post();
            continue;
        }
        bool fanout = vesk_globals_has_real_fanout(bus, pin);
        bool fanin = vesk_globals_has_real_fanin(bus, pin);
        if (!fanin && !fanout) continue;
        CDB_SGATE_IO* gl = replace_global_pin(netlist, bus, pin, fanin);
        if (on_global_pin) on_global_pin(gl->get_string_name(), gl);
    }
}
