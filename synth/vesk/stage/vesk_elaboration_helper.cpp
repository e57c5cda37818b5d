/*
 * Finds out which ports of an instance are used and whether each is driven by logic, ground or
 * VCC, and passes this to the elaboration. Components of the gate netlist and instances of the
 * design model are read by separate paths that end in the same kind of entry list. On both paths
 * names are flattened through the string table, each connection is classified, and the results
 * under one name or position are merged. Positional ports are kept by number instead of name. For
 * one kind of design unit, the used ports are also stored in the elaboration info as a flag array
 * or a name list.
 */
#include "stage/vesk_elaboration_helper.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include "basex/basex.h"
#include "ddm/ddm.h"
#include "gtn/gtn.h"
#include "hdb/hdb_hpath.h"
#include "sgate/sgate.h"
#include "stage/vesk_utils.h"
#include "synth_nlutil.h"

namespace {

// Zero is left free on purpose: it is what a new map entry holds, and merge_kinds reads it as
// nothing seen yet.
enum PORT_KIND : uint32_t { PORT_GND = 1, PORT_VCC = 2, PORT_LOGIC = 3 };

// How one used port entry is driven. A tie seen through a tri-state bus or
// a wire gate counts as the tie; anything else is logic.
uint32_t classify_entry(const CDB_SGATE_COMP_PORT_ENTRY& entry) {
    const CDB_SGATE_ITERM* in = entry.get_iterm();
    if (!in) return PORT_LOGIC;
    if (in->is_vcc()) return PORT_VCC;
    if (in->is_gnd()) return PORT_GND;
    const CDB_SGATE_NODE* driver = in->get_source() ? in->get_source_node() : nullptr;
    // Looks back through one driver and no further; a tie behind two wire gates in a row counts as
    // logic.
    if (!driver || (driver->get_sgate_type() != CDB_SGATE_TRI_BUS_ENUM && !SYNTH::VESK::is_wire_gate(driver)))
        return PORT_LOGIC;
    for (uint32_t i = 0; i < driver->num_iterms(); ++i) {
        // The first tie found decides, even if other inputs of the bus are driven by logic.
        const CDB_SGATE_ITERM* t = driver->get_iterm(i);
        if (t && t->is_vcc_or_gnd()) return t->is_vcc() ? PORT_VCC : PORT_GND;
    }
    return PORT_LOGIC;
}

// Logic wins; ground and VCC together make logic.
uint32_t merge_kinds(uint32_t seen, uint32_t next) {
    // With 0 as the start, a bus with bits at ground, ground and VCC goes 0, ground, ground,
    // logic. Once logic is reached, no later bit changes it.
    if (seen == 0 || seen == next) return next;
    return PORT_LOGIC;
}

// A positional port has no name; the gate netlist names one by its position ("#2").
bool is_unnamed(const CDB_SGATE_COMP_PORT_ENTRY& e) { return e.get_name().empty() || e.get_name()[0] == '#'; }

uint32_t position_of(const CDB_SGATE_COMP_PORT_ENTRY& e) {
    // For "#2" the parse starts behind the '#' and gives 2; an entry with an empty name carries
    // its number in the position field.
    return e.get_name().empty() ? e.position : static_cast<uint32_t>(std::strtoul(e.get_name().c_str() + 1, nullptr, 10));
}

bool is_positional(const CDB_SGATE_COMPONENT* component) {
    // The first entry speaks for all, so a component's ports are expected to be either all
    // positional or all named.
    return !component->port_entries().empty() && is_unnamed(component->port_entries().front());
}

// Logic names first, then ground, then VCC, each in byte order.
void emit_by_kind(const std::map<std::string_view, uint32_t>& by_name, std::list<BASEX_PORT_ENTRY>& out) {
    // With a at VCC, b at logic and c at ground, the order is b, c, a. The -1 marks an entry that
    // goes by name. name.data() can be stored as a C string because the views were made from
    // strings of the string table.
    for (uint32_t kind : {PORT_LOGIC, PORT_GND, PORT_VCC})
        for (const auto& [name, k] : by_name)
            if (k == kind) out.push_back({name.data(), -1, kind});
}

// How a connected port of a design-model instance is driven: an output is
// logic; an input tied to a constant (its own inversion applied) is that
// constant; otherwise the one wire-like driver of its net decides by the
// last constant among its inputs (inverted by an inverter), and anything
// else is logic.
uint32_t classify_inst_port(const DDM_INST_PORT* port) {
    // The port must be connected, since its net is followed without a test;
    // get_port_entries_of_instance skips the others.
    if (port->is_output()) return PORT_LOGIC;
    bool value = false;
    if (nlutil_is_const(port, &value)) return value ? PORT_VCC : PORT_GND;
    if (gtn_iport_is_inverted(port)) return PORT_LOGIC;
    const DDM_INST_PORT* driver = nullptr;
    bool inverts = false;
    for (const DDM_INST_PORT* other : port->get_net()->inst_ports()) {
        bool other_inverts = false;
        if (!other->is_output() || !SYNTH::VESK::is_wire_instance(other->get_inst(), &other_inverts)) continue;
        // A second wire-like driver makes the source ambiguous, so the result is logic.
        if (driver) return PORT_LOGIC;
        driver = other;
        inverts = other_inverts;
    }
    if (!driver) return PORT_LOGIC;
    uint32_t kind = PORT_LOGIC;
    for (const DDM_INST_PORT* in : driver->get_inst()->iter_inst_ports()) {
        if (in->is_output() || !nlutil_is_const(in, &value)) continue;
        // An inverter with a constant 0 at its input gives VCC, as false differs from true. A
        // later constant input replaces an earlier one.
        kind = (value != inverts) ? PORT_VCC : PORT_GND;
    }
    return kind;
}

}  // namespace

namespace SYNTH::VESK {

// Base "d" with index 3 becomes "d3", and base "m" with indices 1 and 2 becomes "m1_2"; a name
// without dimensions stays as it is. A name of more than one level is an internal error. The
// result comes from the string table, which lets fill_used_ports_from_component compare names by
// pointer.
const char* get_flat_port_name(const std::string& port_name, BASEX_STRING_TABLE* strings) {
    HDB_HPATH path;
    if (!path.parse(port_name) || path.get_num_levels() != 1) VESK_INTERNAL_ERROR("level.is_valid()");
    const HDB_HLEVEL& level = path.levels().front();
    std::string flat;
    switch (level.get_dimensions()) {
    case 0: flat = level.identifier; break;
    case 1: flat = level.base + std::to_string(level.get_index(0)); break;
    case 2: flat = level.base + std::to_string(level.get_index(0)) + "_" + std::to_string(level.get_index(1)); break;
    default: VESK_INTERNAL_ERROR("Unsupported number of dimensions");
    }
    return strings->find_string(flat);
}

bool is_port_entry_used(const CDB_SGATE_COMP_PORT_ENTRY& entry) {
    if (entry.get_oterm() && entry.get_oterm()->has_fanout()) return true;
    return entry.get_iterm() && entry.get_iterm()->is_connected();
}

bool is_wire_gate(const CDB_SGATE_NODE* node) {
    if (!node || node->get_sgate_type() != CDB_SGATE_COMB_ENUM) return false;
    const int kind = static_cast<int>(static_cast<const CDB_SGATE_COMB*>(node)->get_comb_type());
    if (kind != 0 && kind != 1) return false;
    // A gate without inputs passes as well; classify_entry then finds no tie at it and reports
    // logic.
    if (node->num_iterms() > 1 || node->num_oterms() != 1) return false;
    const CDB_SGATE_ITERM* in = node->num_iterms() ? node->get_iterm(0) : nullptr;
    const CDB_SGATE_OTERM* out = node->get_oterm(0);
    return !(in && in->is_inverted()) && !(out && out->is_inverted());
}

std::list<BASEX_PORT_ENTRY> get_used_port_entries(const CDB_SGATE_COMPONENT* component, BASEX_STRING_TABLE* strings) {
    std::list<BASEX_PORT_ENTRY> out;
    if (!component || component->port_entries().empty()) return out;
    if (is_positional(component)) {
        std::map<uint32_t, uint32_t> by_position;
        // Entries that share a position are merged. Unused positions are left out, so with 0 and 2
        // in use the list holds exactly these two, in ascending order.
        for (const CDB_SGATE_COMP_PORT_ENTRY& e : component->port_entries())
            if (is_port_entry_used(e)) by_position[position_of(e)] = merge_kinds(by_position[position_of(e)], classify_entry(e));
        const char* unnamed = strings->find_string("-1");
        for (const auto& [position, kind] : by_position)
            out.push_back({unnamed, static_cast<int32_t>(position), kind});
        return out;
    }
    std::map<std::string_view, uint32_t> by_name;  // byte order of the flat names
    for (const CDB_SGATE_COMP_PORT_ENTRY& e : component->port_entries()) {
        if (!is_port_entry_used(e)) continue;
        const char* name = get_flat_port_name(e.get_name(), strings);
        by_name[name] = merge_kinds(by_name[name], classify_entry(e));
    }
    emit_by_kind(by_name, out);
    return out;
}

bool is_wire_instance(const DDM_INSTANCE* inst, bool* inverts) {
    // Cleared before any return, so the caller never reads a value left from an earlier call.
    if (inverts) *inverts = false;
    const DDM_MODULE* module = inst->get_module();
    const int type = gtn_get_sgate_type(module);
    if (type == CDB_SGATE_TRI_BUS_ENUM) return true;
    if (type != CDB_SGATE_COMB_ENUM) return false;
    int inputs = 0;
    // Without this property the count stays 0 and the gate is not taken for a wire.
    if (const DDM_PROP_VALUE* v = module->find_property_ptr("GTN:LIB:num_inputs")) {
        if (!std::holds_alternative<int>(*v)) VESK_INTERNAL_ERROR("GTN:LIB:num_inputs is an integer");
        inputs = std::get<int>(*v);
    }
    if (inputs != 1 || nlutil_comb_is_inverted(inst)) return false;
    const int comb = static_cast<int>(nlutil_get_comb_type(module));
    if (comb == CDB_COMB_NOT) {
        if (inverts) *inverts = true;
        return true;
    }
    // Depends on the order of the comb types: a type added before CDB_COMB_OR would be accepted as
    // a wire here.
    if (comb > CDB_COMB_OR) return false;
    const int at = gtn_get_prim_input_index(module, 0);
    const DDM_INST_PORT* in = at < 0 ? nullptr : inst->get_inst_port_by_index(static_cast<uint32_t>(at));
    return in != nullptr && !gtn_iport_is_inverted(in);
}

// Appends to out without clearing it. The bits of a bus are entered under the bus name, so a bus
// with three grounded bits and one driven by logic gives a single logic entry.
void get_port_entries_of_instance(const DDM_INSTANCE* inst, BASEX_STRING_TABLE* strings,
                                  std::list<BASEX_PORT_ENTRY>& out) {
    if (!inst) VESK_INTERNAL_ERROR("inst != nullptr");
    std::map<std::string_view, uint32_t> by_name;  // byte order of the flat names
    for (const DDM_PORT* port : inst->get_module()->iter_ports()) {
        const DDM_INST_PORT* iport = inst->get_inst_port_for_port(port);
        if (!iport || !iport->get_net()) continue;
        const char* name =
            get_flat_port_name(port->get_bus() ? port->get_bus()->get_name() : port->get_name(), strings);
        by_name[name] = merge_kinds(by_name[name], classify_inst_port(iport));
    }
    emit_by_kind(by_name, out);
}

void fill_used_ports_from_component(BASEX_ELAB_INFO_CORE* elab_info, int entity_type, BASEX_STRING_TABLE* strings) {
    if (!elab_info) VESK_INTERNAL_ERROR("elab_info != nullptr");
    if (entity_type != BASEX_DESIGN_UNIT_TDF) return;
    // Reset first, so that an info object used before does not keep the array of another
    // component.
    elab_info->set_used_ordered_port_array(nullptr);
    elab_info->set_ordered_port_size(0);
    std::list<const char*> used;
    const CDB_SGATE_COMPONENT* component = elab_info->get_sgate_comp();
    if (component && !component->port_entries().empty()) {
        if (is_positional(component)) {
            std::vector<bool> flags;
            for (const CDB_SGATE_COMP_PORT_ENTRY& e : component->port_entries()) {
                const uint32_t position = position_of(e);
                // The array reaches up to the highest position, used or not: with "#0" used and
                // "#2" unused it has three flags, of which the first is true.
                if (flags.size() <= position) flags.resize(position + 1, false);
                if (is_port_entry_used(e)) flags[position] = true;
            }
            if (!flags.empty()) {
                auto array = std::make_unique<bool[]>(flags.size());
                for (size_t i = 0; i < flags.size(); ++i) array[i] = flags[i];
                elab_info->set_used_ordered_port_array(std::move(array));
                elab_info->set_ordered_port_size(flags.size());
            }
        } else {
            for (const CDB_SGATE_COMP_PORT_ENTRY& e : component->port_entries()) {
                const char* name = get_flat_port_name(e.get_name(), strings);
                // Compares pointers, and just with the last name added: neighbouring bits of a bus
                // give one entry, while a name that returns later is listed again.
                if (is_port_entry_used(e) && (used.empty() || used.back() != name)) used.push_back(name);
            }
        }
    }
    elab_info->set_used_port_list(std::move(used));
    fill_port_entry_list(elab_info, strings);
}

void fill_port_entry_list(BASEX_ELAB_INFO_CORE* elab_info, BASEX_STRING_TABLE* strings) {
    if (!elab_info) VESK_INTERNAL_ERROR("elab_info != nullptr");
    // Without a component this stores an empty list, which replaces any earlier one.
    elab_info->set_port_entry_list(get_used_port_entries(elab_info->get_sgate_comp(), strings));
}

}  // namespace SYNTH::VESK
