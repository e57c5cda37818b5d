// Merging a dissolved child netlist into its parent: ordinary nodes move
// over unchanged; each boundary pin of the child is replaced by a direct
// connection between the component's parent-side term and the child-side
// logic of the pin, or tied to a constant, a global signal or its default.
//
// Values: an input term's value is its source's (or its constant) XOR its
// own inversion, so a fan-out that changes source keeps its value when its
// inversion toggles by the inversions taken out of the path.
#include <string>
#include <vector>

#include "acf/acf.h"
#include "cfg/cfg.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "msg/msg.h"
#include "tarn/tarn.h"
#include "asgn/vesk_io_asgn_propagation.h"
#include "partition/vesk_uniquify.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_utils.h"

namespace {

using PORT_DIR = CDB_SGATE_COMPONENT::PORT_DIR;

// Usable: constant, driven, or standing for a connected parent input.
bool usable(const CDB_SGATE_ITERM* t) {
    return t && (t->is_vcc_or_gnd() || t->get_source() || cdb_is_parent_connected(t));
}
bool constant_without_source(const CDB_SGATE_ITERM* t) { return t && !t->get_source() && t->is_vcc_or_gnd(); }
// The value a constant input term gives: its tie XOR its inversion.
int constant_bit(const CDB_SGATE_ITERM* t) { return (t->is_vcc() ? 1 : 0) ^ (t->is_inverted() ? 1 : 0); }
int default_bit(const CDB_SGATE_IO* pin) { return pin->get_default_value() == 2 ? 1 : 0; }
bool inverted(const CDB_SGATE_OTERM* t) { return t && t->is_inverted(); }
bool inverted(const CDB_SGATE_ITERM* t) { return t && t->is_inverted(); }

// Ties every fan-out of out to bit, seen through out's inversion.
void tie_fanouts(CDB_SGATE_OTERM* out, int bit) {
    // For bit 1 and an inverted out the fan-outs are tied to 0, the value they would read through
    // the term. A null out is skipped.
    if (out) out->set_all_fanouts_constant(bit ^ (inverted(out) ? 1 : 0));
}

// The option is looked up by hierarchy name, so a pin without one is not kept; global pins are
// left out whatever their options say.
bool keep_for_debug(const CDB_SGATE_IO* pin) {
    HDB_INSTANCE_NAME* iname = pin->get_instance_name();
    if (iname == nullptr || vesk_has_global_bp_prefix(pin->get_string_name())) return false;
    HDB_OPTION* o = HDB_OPTION::get_option(iname, ACF_VARIABLE_TYPE_PRESERVE_FOR_DEBUG_ENABLE);
    return o && o->get_bool_value();
}

std::string component_name(const CDB_SGATE_COMPONENT* component) { return component->get_string_hpath(); }

// The warning for a pin left unconnected that carries I/O assignments, with
// one detail line per assignment that is dropped; null without any.
MSG_POST* dangling_pin_with_constraint_msg(const CDB_SGATE_COMPONENT* component, const CDB_SGATE_IO* pin,
                                           const char* direction) {
    HDB_INSTANCE_NAME* iname = pin->get_instance_name();
    if (iname == nullptr) return nullptr;
    std::vector<HDB_OPTION*> io_options;
    for (HDB_OPTION* o : HDB_OPTION::get_multi_options(iname, 0))
        if (vesk_is_a_io_asgn(o->get_assignment()->get_acf_type()) && o->cast_target_to_iname() == iname)
            io_options.push_back(o);
    if (io_options.empty()) return nullptr;
    MSG_POST* msg = VESK_MSG::WVESK_DANGLING_PIN_WITH_CONSTRAINT(iname, direction, pin->get_string_name(),
                                                                 component_name(component));
    if (msg == nullptr) return nullptr;
    for (HDB_OPTION* o : io_options)
        if (MSG_POST* detail = VESK_MSG::WVESK_UNPROPAGATED_CONSTRAINT(iname, o->get_name(), o->get_value_str()))
            msg->add_msg(detail);
    return msg;
}

void post_dangling_pin_with_constraint(const CDB_SGATE_COMPONENT* component, const CDB_SGATE_IO* pin,
                                       const char* direction) {
    if (MSG_POST* msg = dangling_pin_with_constraint_msg(component, pin, direction)) vesk_post(msg);
}

// The pin's I/O assignments follow its connection into the parent; those
// that cannot are reported.
void propagate_io_assignments(const CDB_SGATE_COMPONENT* component, CDB_SGATE_IO* pin, const char* direction,
                              CDB_SGATE_NODE* node, CDB_SGATE_ITERM* iterm, CDB_SGATE_OTERM* oterm) {
    if (pin->get_instance_name() == nullptr) return;
    // A result of 0 is taken as nothing propagated. Callers pass exactly one of node, iterm and
    // oterm as the place to attach to: the bus, the component input or an output term.
    if (vesk_propagate_io_assignments(pin, node, iterm, oterm) == 0)
        post_dangling_pin_with_constraint(component, pin, direction);
}

// An LGCELL buffer named by iname between driver and all its fan-outs.
CDB_SGATE_BUFFER* insert_keep_buffer(CDB_SGATE_NETLIST* netlist, CDB_SGATE_HIERARCHY* hierarchy,
                                     HDB_INSTANCE_NAME* iname, CDB_SGATE_OTERM* driver) {
    auto* buffer = new CDB_SGATE_BUFFER(iname, CDB_BUFFER_LGCELL);
    netlist->add_node(buffer, true);
    buffer->set_hierarchy(hierarchy);
    // The old fan-outs move before the buffer's own input is attached. In the other order that
    // input would be among the fan-outs adopted, and the buffer would drive itself.
    buffer->get_oterm(0)->adopt_fanouts(driver, inverted(driver));
    driver->insert_fanout(buffer->get_iterm(0));
    return buffer;
}

// The whole name must match: for the port "q", "q~reg0" passes and "q~reg01" does not.
bool has_port_suffix(const std::string& driver_name, const std::string& pin_name) {
    for (const char* suffix : {"~reg0", "~buf0", "~ "})
        if (driver_name == pin_name + suffix) return true;
    return false;
}

// A register or buffer the child named after the output port takes the
// port's name (and its I/O assignments).
bool rename_driver_after_port(CDB_SGATE_OTERM* source, CDB_SGATE_IO* pin) {
    if ((source->get_flags() & 0x2) && source->get_instance_name() == pin->get_instance_name())
        source->clear_flag_bits(0x2);
    CDB_SGATE_NODE* driver = source->get_owner();
    if (driver == nullptr || !driver->has_string_name()) return false;
    HDB_INSTANCE_NAME* old_name = driver->get_instance_name();
    HDB_INSTANCE_NAME* port_name = pin->get_instance_name();
    // Both hierarchy names must exist and share a parent, so a driver from another level does not
    // take the port's name.
    if (!has_port_suffix(driver->get_string_name(), pin->get_string_name()) || !old_name || !port_name ||
        old_name->get_parent() != port_name->get_parent())
        return false;
    vesk_move_io_options(old_name, port_name, false, true);
    driver->set_instance_name(port_name);
    driver->set_string_name(pin->get_string_name());
    for (CDB_SGATE_OTERM* out : driver->oterms())
        if (out && out->get_instance_name() == old_name) out->set_instance_name(port_name);
    return true;
}

// The device-cell output that drives the port alone takes the port's name.
bool name_output_term_after_port(CDB_SGATE_IO* pin) {
    CDB_SGATE_ITERM* in = pin->get_single_iterm();
    // An inverted connection is refused because the term's value would then be the opposite of the
    // port's.
    if (!usable(in) || constant_without_source(in) || in->is_inverted()) return false;
    CDB_SGATE_OTERM* source = in->get_source();
    CDB_SGATE_NODE* driver = source ? source->get_owner() : nullptr;
    // A second fan-out means that something besides the port reads the term, so the port's name
    // would not fit it.
    if (driver == nullptr || !driver->is_wysiwyg() || source->get_fanout_count() >= 2 || source->is_inverted())
        return false;
    HDB_INSTANCE_NAME* own = source->get_instance_name();
    HDB_INSTANCE_NAME* port_name = pin->get_instance_name();
    // Under a different parent the term keeps its own name, yet true is returned, so
    // merge_output_pin adds no keep buffer.
    if (own && port_name && own->get_parent() != port_name->get_parent()) return true;
    if (vesk_debug_msg_enabled(3))
        vesk_debug_msg(3, "Renaming oterm on %s %s from %s to %s", driver->get_string_type_name().c_str(),
                       driver->get_string_hpath().c_str(), source->get_string_hpath().c_str(),
                       pin->get_string_hpath().c_str());
    source->clear_flag_bits(0x2);
    source->set_instance_name(port_name);
    return true;
}

// Context of one vesk_merge_nodes call, handed to every pin handler. The pointers are borrowed.
// The partition is the parent's and selects the registry entries; failed points at the caller's
// flag so that handlers taking a const MERGE can still set it.
struct MERGE {
    VESK_RTL_STAGE::IMPL& impl;
    CDB_SGATE_NETLIST* child;
    CDB_SGATE_NETLIST* parent;
    CDB_SGATE_HIERARCHY* hierarchy;
    CDB_SGATE_COMPONENT* component;
    TARN_PARTITION* partition;
    bool verbose;
    bool* failed;
};

CDB_SGATE_TRI_BUS* new_tri_bus(const MERGE& m, const CDB_SGATE_IO* pin) {
    auto* bus = new CDB_SGATE_TRI_BUS(pin->get_instance_name());
    m.parent->add_node(bus, true);
    bus->set_hierarchy(m.hierarchy);
    if (pin->has_string_name()) bus->set_string_name(pin->get_string_name());
    return bus;
}

// A new unordered input of bus driven by source.
void add_bus_input(CDB_SGATE_TRI_BUS* bus, CDB_SGATE_OTERM* source, bool inv) {
    CDB_SGATE_ITERM* in = CDB_SGATE_NODE::create_input_term(nullptr, bus, CDB_ILLEGAL_PORT);
    bus->insert_unordered_fanin_term(in);
    source->insert_fanout(in, inv);
}

// A new unordered input of bus copying term's connection (constant or source).
void copy_into_bus(CDB_SGATE_TRI_BUS* bus, CDB_SGATE_ITERM* term) {
    CDB_SGATE_ITERM* in = CDB_SGATE_NODE::create_input_term(nullptr, bus, CDB_ILLEGAL_PORT);
    bus->insert_unordered_fanin_term(in);
    // A source is moved: the new input takes over the inversion and term is released. A constant
    // is folded instead, so VCC behind an inversion becomes a plain GND tie.
    if (CDB_SGATE_OTERM* s = term->get_source()) {
        s->insert_fanout(in, term->is_inverted());
        term->disconnect_from_source(CDB_CONNECT_STATE_CLEAR_CONSTANT);
    } else if (constant_bit(term)) {
        in->set_vcc();
    } else {
        in->set_gnd();
    }
}

// Null also results for partitions that takes_registry_entry turns down, as their pins are not
// entered.
CDB_SGATE_IO* registered_global(const MERGE& m, const std::string& name) {
    auto& pins = m.impl.global_pins();
    auto it = pins.find({VESK_RTL_STAGE::IMPL::partition_text_key(m.partition), name});
    return it == pins.end() ? nullptr : it->second;
}

// Finds or makes the parent's pin for the same global name and lets its driver feed the child's
// fan-outs. If the registered pin is an output, the signal is taken from the source behind it, so
// no second pin is made.
void connect_unconnected_global_input(const MERGE& m, CDB_SGATE_IO* pin) {
    CDB_SGATE_OTERM* out = pin->get_single_oterm();
    const std::string name = pin->get_string_name();
    CDB_SGATE_IO* global = registered_global(m, name);
    CDB_SGATE_OTERM* driver = nullptr;
    bool inv = false;
    if (global == nullptr) {
        global = vesk_create_global_pin(m.impl, name, CDB_IO_INPUT, m.parent, m.hierarchy, *m.partition);
        driver = global->get_single_oterm();
    } else if (global->is_input()) {
        driver = global->get_single_oterm();
    } else {
        CDB_SGATE_ITERM* gin = global->get_single_iterm();
        driver = gin ? gin->get_source() : nullptr;
        // The output's own inversion is part of the global value but is bypassed by reading its
        // source, so it must be carried over.
        inv = inverted(gin);
        if (driver == nullptr) {
            if (!constant_without_source(gin)) VESK_INTERNAL_ERROR("Unconnected global output signal is not expected");
            tie_fanouts(out, constant_bit(gin));
            return;
        }
    }
    // Two inversions cancel: out and the output's input term both inverted gives false, only one
    // of them gives true.
    driver->adopt_fanouts(out, inverted(out) != inv);
}

// The global pin takes over in's connection (its constant or its source).
void feed_global_output(CDB_SGATE_IO* global, CDB_SGATE_ITERM* in) {
    // Must run before the caller disconnects in, since the source, the inversion and the tie are
    // all read from it.
    CDB_SGATE_ITERM* gin = global->get_single_iterm();
    if (CDB_SGATE_OTERM* s = in->get_source()) {
        s->insert_fanout(gin, in->is_inverted());
    } else if (in->is_vcc_or_gnd()) {
        if (constant_bit(in)) gin->set_vcc();
        else gin->set_gnd();
    }
}

void connect_unconnected_global_output(const MERGE& m, CDB_SGATE_IO* pin) {
    CDB_SGATE_ITERM* in = pin->get_single_iterm();
    const std::string name = pin->get_string_name();
    CDB_SGATE_IO* global = registered_global(m, name);
    if (global != nullptr && global->is_input()) {
        // The registered input is replaced by an output fed from this pin.
        CDB_SGATE_OTERM* gout = global->get_single_oterm();
        if (in->get_source() == nullptr) {
            if (!constant_without_source(in)) VESK_INTERNAL_ERROR("Unconnected global output signal is not expected");
            tie_fanouts(gout, constant_bit(in));
        } else {
            // Readers of the old input are moved to the real source now, because the input can
            // only be removed once it has no fan-outs.
            in->get_source()->adopt_fanouts(gout, inverted(gout) != in->is_inverted());
        }
        vesk_remove_boundary_pin(global, m.parent);
        // The entry would point at a deleted pin. It is erased here and not left to be
        // overwritten, as the new pin is registered only if takes_registry_entry agrees.
        m.impl.global_pins().erase({VESK_RTL_STAGE::IMPL::partition_text_key(m.partition), name});
        global = nullptr;
    }
    if (global == nullptr) {
        global = vesk_create_global_pin(m.impl, name, CDB_IO_OUTPUT, m.parent, m.hierarchy, *m.partition);
        feed_global_output(global, in);
        in->disconnect_from_source(CDB_CONNECT_STATE_CLEAR_CONSTANT);
        return;
    }
    // Two drivers of one global output: both constant and equal is one
    // driver; otherwise they meet on a tri-state bus.
    CDB_SGATE_ITERM* gin = global->get_single_iterm();
    const bool pin_const = constant_without_source(in) || !in->get_source();
    const bool global_const = constant_without_source(gin) || !gin->get_source();
    if (pin_const || global_const) {
        // Two ties of 1 pass as one driver; 1 against 0, or a constant against a driven signal, is
        // an error. The failure makes vesk_merge_nodes return false, but the remaining pins are
        // still merged.
        if (!(pin_const && global_const && constant_bit(in) == constant_bit(gin)))
        {
            vesk_post(VESK_MSG::EVESK_MULTIPLE_SOURCE_GLOBAL(name));
            *m.failed = true;
        }
        return;
    }
    CDB_SGATE_OTERM* global_source = gin->get_source();
    CDB_SGATE_NODE* bus_node = global_source->get_owner();
    CDB_SGATE_TRI_BUS* bus;
    // If the global is already fed by a bus, as after an earlier second driver, that bus only
    // gains an input.
    if (bus_node->get_sgate_type() == CDB_SGATE_TRI_BUS_ENUM) {
        bus = static_cast<CDB_SGATE_TRI_BUS*>(bus_node);
    } else {
        bus = new_tri_bus(m, pin);
        // Moves the readers first, among them the global pin's own input, so a later call finds
        // the bus as the global's source. Adding the bus input before this would move it too and
        // close a loop.
        bus->get_oterm(0)->adopt_fanouts(global_source, false);
        add_bus_input(bus, global_source, false);
    }
    CDB_SGATE_OTERM* pin_source = in->get_source();
    const bool inv = in->is_inverted();
    // The pin's term is released before its source's fan-outs move, or the child pin would be
    // hooked to the bus as a reader. Its inversion is saved above for the new bus input.
    in->disconnect_from_source(CDB_CONNECT_STATE_CLEAR_CONSTANT);
    // Other readers of this driver must see the value of the shared bus, so they move as well. The
    // driver's own bus input is added last, again to avoid a loop.
    bus->get_oterm(0)->adopt_fanouts(pin_source, false);
    add_bus_input(bus, pin_source, inv);
}

// Connects the child logic behind an input pin, trying in order the component's source, its tie, a
// global signal of that name and the pin's default value.
void merge_input_pin(const MERGE& m, CDB_SGATE_IO* pin) {
    CDB_SGATE_OTERM* out = pin->get_single_oterm();
    CDB_SGATE_ITERM* ci = nullptr;
    CDB_SGATE_OTERM* unused = nullptr;
    vesk_find_component_port(m.child, pin, m.component, PORT_DIR::PORT_INPUT, &ci, &unused);
    // From here on out feeds only the buffer, so the rewiring below moves the buffer's input and
    // the buffer stays between the parent's driver and the child logic.
    if (keep_for_debug(pin)) insert_keep_buffer(m.parent, m.hierarchy, pin->get_instance_name(), out);
    if (ci && ci->get_source()) {
        // If both the pin's output term and the component input invert, the toggles cancel; if
        // just one does, each moved fan-out's inversion flips.
        ci->get_source()->adopt_fanouts(out, inverted(out) != ci->is_inverted());
        propagate_io_assignments(m.component, pin, "Input", nullptr, ci, nullptr);
    } else if (ci && ci->is_vcc_or_gnd()) {
        tie_fanouts(out, constant_bit(ci));
    } else if (vesk_has_global_bp_prefix(pin->get_string_name())) {
        connect_unconnected_global_input(m, pin);
    } else {
        const int bit = default_bit(pin);
        // The general warning depends on verbose; the one about dropped I/O assignments is posted
        // regardless.
        if (m.verbose)
            vesk_post(VESK_MSG::WVESK_DANGLING_INPUT_PIN(pin->get_instance_name(), pin->get_string_name(),
                                                         component_name(m.component), bit ? "VCC" : "GND"));
        post_dangling_pin_with_constraint(m.component, pin, "Input");
        tie_fanouts(out, bit);
    }
    // This comes last because the source, tie and inversion of ci are read above.
    if (ci) ci->disconnect_from_source(CDB_CONNECT_STATE_CLEAR_CONSTANT);
}

// Hands the component's readers in the parent over to the child source behind the pin. A pin
// without readers is disconnected, or goes to the global output of its name if it has the global
// prefix.
void merge_output_pin(const MERGE& m, CDB_SGATE_IO* pin) {
    CDB_SGATE_ITERM* in = pin->get_single_iterm();
    CDB_SGATE_ITERM* unused = nullptr;
    CDB_SGATE_OTERM* co = nullptr;
    vesk_find_component_port(m.child, pin, m.component, PORT_DIR::PORT_OUTPUT, &unused, &co);
    // Asked before any fan-outs move, since it accepts only a source with a single reader and
    // adoption would add the parent's readers.
    const bool named = name_output_term_after_port(pin);
    CDB_SGATE_BUFFER* keep = nullptr;
    if (keep_for_debug(pin) && !named && co) keep = insert_keep_buffer(m.parent, m.hierarchy, pin->get_instance_name(), co);
    // A keep buffer counts as a fan-out of co, so a pin kept for debug goes on as connected even
    // if nothing in the parent reads it.
    if (co == nullptr || !co->has_fanout()) {
        if (vesk_has_global_bp_prefix(pin->get_string_name())) {
            connect_unconnected_global_output(m, pin);
            return;
        }
        if (m.verbose)
            vesk_post(VESK_MSG::WVESK_DANGLING_OUTPUT_PIN(pin->get_instance_name(), pin->get_string_name(),
                                                          component_name(m.component)));
        post_dangling_pin_with_constraint(m.component, pin, "Output");
        if (in) in->disconnect_from_source(CDB_CONNECT_STATE_CLEAR_CONSTANT);
        return;
    }
    // With a keep buffer the assignments go to its output, as the buffer is the node that carries
    // the pin's name.
    propagate_io_assignments(m.component, pin, "Output", nullptr, nullptr, keep ? keep->get_oterm(0) : co);
    if (!usable(in)) {
        tie_fanouts(co, default_bit(pin));
        return;
    }
    if (CDB_SGATE_OTERM* source = in->get_source()) {
        source->adopt_fanouts(co, inverted(co) != in->is_inverted());
        // A driver named after the port makes the keep buffer needless.
        if (rename_driver_after_port(source, pin) && keep)
            source->adopt_fanouts(keep->get_oterm(0), inverted(co) != in->is_inverted());
    } else {
        if (CDB_SGATE_OTERM* pin_out = pin->get_single_oterm(); pin_out && pin_out->test_flags(CDB_TERM_FLAG_24))
            co->set_flag_bits(CDB_TERM_FLAG_24);
        tie_fanouts(co, constant_bit(in));
    }
    in->disconnect_from_source(CDB_CONNECT_STATE_CLEAR_CONSTANT);
}

// Drivers and readers of both sides meet on one new bus: readers of the component's output and of
// the pin move to its output, while drivers from parent and child become inputs. The bus is made
// even if only one side drives.
void merge_bidir_pin(const MERGE& m, CDB_SGATE_IO* pin) {
    CDB_SGATE_OTERM* out = pin->get_single_oterm();
    CDB_SGATE_ITERM* in = pin->get_single_iterm();
    CDB_SGATE_ITERM* ci = nullptr;
    CDB_SGATE_OTERM* co = nullptr;
    vesk_find_component_port(m.child, pin, m.component, PORT_DIR::PORT_BIDIR, &ci, &co);
    CDB_SGATE_TRI_BUS* bus = new_tri_bus(m, pin);
    CDB_SGATE_OTERM* bus_out = bus->get_oterm(0);
    if (co) bus_out->adopt_fanouts(co, inverted(co));
    // A term that is not usable adds no input, so the bus can end up with one input or none.
    if (usable(ci)) copy_into_bus(bus, ci);
    if (usable(in)) copy_into_bus(bus, in);
    if (out) bus_out->adopt_fanouts(out, inverted(co) != inverted(out));
    propagate_io_assignments(m.component, pin, "Bi-directional", bus, nullptr, nullptr);
}

}  // namespace

bool vesk_has_global_bp_prefix(const std::string& name) {
    const std::string prefix = VESK_GLOBAL_NAME_PREFIX;
    return name.size() >= prefix.size() && gen_strnicmp(name.c_str(), prefix.c_str(), prefix.size()) == 0;
}

// Tries names from exact to loose: "D[0]", then "d[0]", "D" and "d", and finally asks the
// component to create "d[0]". Each step runs only while both results are null. Callers must still
// test the term they need.
void vesk_find_component_port(CDB_SGATE_NETLIST* child, CDB_SGATE_IO* pin, CDB_SGATE_COMPONENT* component,
                              int direction, CDB_SGATE_ITERM** ci, CDB_SGATE_OTERM** co) {
    *ci = nullptr;
    *co = nullptr;
    auto found = [&] { return *ci != nullptr || *co != nullptr; };
    const auto dir = static_cast<PORT_DIR>(direction);
    auto lookup = [&](const std::string& name, bool create) {
        if (direction == PORT_DIR::PORT_BIDIR && !create)
            component->retrieve_known_port_with_unknown_direction(name, ci, co);
        else
            component->retrieve_known_port(name, dir, ci, co, create);
    };
    const std::string name = pin->get_string_name();
    const std::string lower = gen_tolower(name);
    lookup(name, false);
    if (!found()) lookup(lower, false);
    size_t bracket = name.find('[');
    if (!found() && bracket != std::string::npos) {
        const std::string base = name.substr(0, bracket);
        const std::string lower_base = gen_tolower(base);
        component->retrieve_known_port(base, dir, ci, co, false);
        if (!found()) component->retrieve_known_port(lower_base, dir, ci, co, false);
        if (found()) {
            // Another pin of the same bus ("base[...]") makes it a bus, not a
            // single-bit member matching a scalar port.
            const std::string member_prefix = lower_base + "[";
            // The child's pins can be scanned here because vesk_merge_nodes moves only other nodes
            // out and leaves the pins in place. With "D[1]" present, the match of "D[0]" to the
            // port "D" is dropped and "d[0]" is requested below.
            for (CDB_SGATE_NODE* n : child->nodes()) {
                if (n == nullptr || n == pin || n->get_sgate_type() != CDB_SGATE_IO_ENUM) continue;
                if (gen_tolower(n->get_string_name()).compare(0, member_prefix.size(), member_prefix) == 0) {
                    *ci = nullptr;
                    *co = nullptr;
                    break;
                }
            }
            // Only a match that survived the scan, a lone member on a scalar port, gets the
            // warning.
            if (found())
                vesk_post(VESK_MSG::WVESK_MISMATCH_ASSUMPTION(lower_base, name, component_name(component)));
        }
    }
    if (!found()) component->retrieve_known_port(lower, dir, ci, co, true);
}

// Returns false only when two drivers of a global output clash and at least one is constant; even
// then every pin has been processed. The child netlist still holds its boundary pins afterwards.
bool vesk_merge_nodes(VESK_RTL_STAGE::IMPL& impl, CDB_SGATE_NETLIST* child, CDB_SGATE_NETLIST* parent,
                      CDB_SGATE_HIERARCHY* parent_hierarchy, CDB_SGATE_COMPONENT* component,
                      TARN_PARTITION* parent_partition) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "merge_nodes", 0);
    static const CFG_CACHED_SWITCH verbose("vesk_verbose_connectivity_warnings", false);
    bool failed = false;
    const MERGE m{impl, child, parent, parent_hierarchy, component, parent_partition, verbose, &failed};
    std::vector<CDB_SGATE_IO*> pins;
    // Ordinary nodes move first, so every pin's rewiring happens in the parent.
    for (CDB_SGATE_NODE* node : child->live_nodes()) {
        if (node->get_sgate_type() == CDB_SGATE_IO_ENUM) {
            pins.push_back(static_cast<CDB_SGATE_IO*>(node));
            continue;
        }
        // The node leaves the child before it joins the parent, so it is not listed in two
        // netlists at once.
        child->detach_node(node);
        parent->add_node(node, true);
        node->set_hierarchy(parent_hierarchy);
    }
    for (CDB_SGATE_IO* pin : pins) {
        if (pin->is_bidir()) merge_bidir_pin(m, pin);
        else if (pin->is_input()) merge_input_pin(m, pin);
        else merge_output_pin(m, pin);
    }
    return !failed;
}
