// Child-netlist binding: replacement of a partition's component by one
// named after the child's pins, and the check of a bound component.
#include "passes/vesk_child_binding.h"

#include <cstdlib>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "basex/basex.h"
#include "cfg/cfg.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "msg/msg.h"
#include "partition/vesk_uniquify.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_msg_post.h"
#include "stage/vesk_utils.h"

namespace {

// Position of the first '[' after the last '.'; npos when there is none.
size_t index_start(const std::string& name) {
    // In "u1.d[3]" the search starts after the dot and finds the bracket at 4. In "u1[2].d" it
    // finds none, because a bracket in an earlier path segment is not an index of the port itself.
    size_t dot = name.rfind('.');
    return name.find('[', dot == std::string::npos ? 0 : dot + 1);
}

bool is_ties_to_ground_kind(int kind) { return kind == BASEX_DESIGN_UNIT_VHDL || kind == BASEX_DESIGN_UNIT_VERILOG; }

// State left on a fan-out that is cut from its source, chosen by the parent's kind. Four kinds are
// accepted and the rest end in the internal error, BASEX_DESIGN_UNIT_LOMB among them, so
// check_surplus_entry has to return for such a parent before it gets to a disconnect.
int connect_state(int parent_kind) {
    if (is_ties_to_ground_kind(parent_kind)) return CDB_CONNECT_STATE_KEEP_CONSTANT;
    if (parent_kind == BASEX_DESIGN_UNIT_BLOCK_DIAGRAM || parent_kind == BASEX_DESIGN_UNIT_TDF)
        return CDB_CONNECT_STATE_CLEAR_CONSTANT;
    VESK_INTERNAL_ERROR("Unexpected Entity Type");
}

std::string unit_name(const CDB_SGATE_NODE* node) {
    return node->get_instance_name() ? node->get_instance_name()->get_unit_name() : std::string{};
}

// Climbs to the outermost group, so bits in nested groups end up under one name. Null means the
// name is in no group, which vesk_collect_child_io_ports takes as a scalar port.
HDB_INSTANCE_NAME* top_group(HDB_INSTANCE_NAME* iname) {
    HDB_INSTANCE_NAME* g = iname->get_group();
    if (g == nullptr) return nullptr;
    while (HDB_INSTANCE_NAME* up = g->get_group()) g = up;
    return g;
}

// Errors of the binding are posted at the component's instance name.
bool post_at_component(MSG_POST* msg, const CDB_SGATE_COMPONENT* component) {
    HDB_INSTANCE_NAME* iname = component->get_instance_name();
    return vesk_post_msg_at_iname(msg, &iname, nullptr);
}

// Child ports by the name the component's entries are looked up with.
class PORT_NAME_MAP {
public:
    PORT_NAME_MAP(bool case_sensitive) : m_case_sensitive(case_sensitive) {}
    // Stored and looked-up names both pass through here, so the two sides cannot fold letter case
    // differently.
    std::string key(const std::string& name) const { return m_case_sensitive ? name : gen_tolower(name); }
    // False (with the clash noted) when another port has the same key.
    bool add(const std::string& name, size_t position) {
        auto [it, inserted] = m_positions.emplace(key(name), position);
        // The first port stays in the map, so its position still leads to its original spelling:
        // "Data" followed by "data" gives the clash {"Data", "data"}. The pair is overwritten by
        // the next clash and has to be read before add is called again.
        if (!inserted) m_clash = {m_names[it->second], name};
        if (m_names.size() <= position) m_names.resize(position + 1);
        m_names[position] = name;
        return inserted;
    }
    // The parent's view of a bus port is one entry per bit, named like the
    // child's pin of that bit: those names lead to the bus's record too.
    void add_pin_names(const VESK_CHILD_PORT_RECORD& record) {
        for (const CDB_SGATE_IO* pin : record.pins) {
            const HDB_INSTANCE_NAME* iname = pin->get_instance_name();
            // A scalar pin has the same name as its record and is skipped, which keeps its record
            // out of m_buses. find_entry relies on that to refuse indexed entries for scalar
            // ports.
            if (iname == nullptr || iname->name() == record.name) continue;
            // emplace leaves an existing key alone, so a port's own name wins over an equal bit
            // name. This holds only when fill_name_map has entered the port names first.
            m_positions.emplace(key(std::string(iname->name())), record.position);
            m_buses.insert(record.position);
        }
    }
    // The record of a name as it is written.
    const size_t* find(const std::string& name) const {
        auto it = m_positions.find(key(name));
        return it == m_positions.end() ? nullptr : &it->second;
    }
    // The record of a name without its bus index.
    const size_t* find_base(const std::string& name) const { return find(vesk_strip_port_bus_index(name)); }
    // The record of a replaced component's entry: its name as written; a
    // bit the child's bus does not have still belongs to that bus, so that
    // it is cut as surplus; a scalar port never takes an indexed entry.
    const size_t* find_entry(const std::string& name) const {
        // With a child bus "d" of pins d[0] to d[3], "d[2]" is found directly and "d[7]" falls
        // back to the record of "d". With a scalar child port "en", "en[0]" yields null and is
        // reported as a non-existent port.
        if (const size_t* found = find(name)) return found;
        const size_t* base = find_base(name);
        return base && m_buses.count(*base) ? base : nullptr;
    }
    const std::pair<std::string, std::string>& clash() const { return m_clash; }

private:
    bool m_case_sensitive;
    std::unordered_map<std::string, size_t> m_positions;
    std::unordered_set<size_t> m_buses;
    std::vector<std::string> m_names;
    std::pair<std::string, std::string> m_clash;
};

// Child ports that only letter case tells apart cannot be told apart here.
bool fill_name_map(PORT_NAME_MAP& map, const std::vector<VESK_CHILD_PORT_RECORD>& records,
                   CDB_SGATE_COMPONENT* component) {
    // The loop goes on after a clash so that one run posts all of them. Both callers give up on a
    // false result before they change the component.
    bool ok = true;
    for (const VESK_CHILD_PORT_RECORD& r : records) {
        if (map.add(r.name, r.position)) continue;
        auto* msg = new MSG_E;
        msg->fill("Ports \"%1!s!\" and \"%2!s!\" of \"%3!s!\" differ only in letter case and cannot be bound to "
                 "instance \"%4!s!\", whose parent entity does not tell letter case apart/EVESK_CHILD_PORTS_DIFFER_IN_CASE",
                 map.clash().first, map.clash().second, unit_name(component), component->get_string_hpath());
        post_at_component(msg, component);
        ok = false;
    }
    return ok;
}

// Walks the component's port entries with the record each one binds to and
// the entry's place in the run of entries of that record.
struct ENTRY_WALK {
    const CDB_SGATE_COMPONENT* component;
    const PORT_NAME_MAP& names;
    std::vector<VESK_CHILD_PORT_RECORD>& records;
    // Shared with the caller and only ever set to false here, so a failure noted earlier is kept.
    bool& ok;
    // A bound component's entries are compared without their bus index; a
    // replaced one's by the name as written.
    bool strip_bus_index;

    // The record of entry i, or null after posting why there is none.
    VESK_CHILD_PORT_RECORD* record_of(size_t i, const std::string& missing_name_text,
                                      const VESK_BINDING_ENTITIES* lomb_parent) {
        const CDB_SGATE_COMP_PORT_ENTRY& e = component->port_entries()[i];
        size_t position = e.position;
        // Ordered connections skip the name lookup: the entry's own position is the index into the
        // records, in the order vesk_collect_child_io_ports met the ports.
        if (!component->has_ordered_port_connections()) {
            const size_t* found = strip_bus_index ? names.find_base(e.get_name()) : names.find_entry(e.get_name());
            // A global signal's port reaches the child through its global
            // pin, which uniquify checks and removes, not through a port.
            if (found == nullptr && vesk_has_global_bp_prefix(e.get_name())) return nullptr;
            if (found == nullptr) {
                if (lomb_parent)
                    post_at_component(VESK_MSG::EVESK_EXTRA_PORT_IN_PARENT_LOMB(missing_name_text, unit_name(component),
                                                                                 lomb_parent->parent_name),
                                      component);
                else
                    post_at_component(VESK_MSG::EVESK_NON_EXISTENT_PORT(missing_name_text, unit_name(component)),
                                      component);
                ok = false;
                return nullptr;
            }
            position = *found;
        }
        // Only an ordered entry can fail this test, since a position found by name was taken from
        // one of the records.
        if (position >= records.size()) {
            post_at_component(
                VESK_MSG::EVESK_NON_EXISTENT_PORT_POS(static_cast<int>(position), unit_name(component)), component);
            ok = false;
            return nullptr;
        }
        // Points into the caller's vector, because the caller counts down the record's remaining
        // through it. The vector must not grow while the walk is in use.
        return &records[position];
    }

    bool next_entry_starts_new_port(size_t i, const VESK_CHILD_PORT_RECORD& record) const {
        const auto& entries = component->port_entries();
        if (i + 1 >= entries.size()) return true;
        const CDB_SGATE_COMP_PORT_ENTRY& next = entries[i + 1];
        if (component->has_ordered_port_connections()) return next.position != record.position;
        // The index is stripped here for replaced components too, so d[4] after d[3] counts as the
        // same port. An entry that leads to no record ends the run as well. The callers use this
        // to post one width warning per run, at its last entry, when the full count is known.
        const size_t* found = names.find_base(next.get_name());
        return found == nullptr || *found != record.position;
    }
};

// Counts the place of each entry inside its run of entries of one record.
class RUN_COUNTER {
public:
    // Three adjacent entries of one record get 0, 1 and 2. An entry of another record in between
    // starts the count at 0 again, so the place is only meaningful when the entries of a port
    // stand next to each other.
    size_t next(const VESK_CHILD_PORT_RECORD* record) {
        m_run = record == m_last ? m_run + 1 : 0;
        m_last = record;
        return m_run;
    }
    // Called for an entry without a record, so the next entry starts at 0 even if it belongs to
    // the same record as the one before the gap. m_run needs no clearing, as next() zeroes it when
    // the record changes.
    void reset() { m_last = nullptr; }

private:
    const VESK_CHILD_PORT_RECORD* m_last = nullptr;
    size_t m_run = 0;
};

// The entry's input connection (a source or a constant tie) moves to term.
void move_fanin(CDB_SGATE_ITERM* from, CDB_SGATE_ITERM* to) {
    if (from == nullptr || to == nullptr) return;
    // A real source is looked for before the constant ties, and its inversion moves along with it.
    // An entry that has neither leaves the new term as it is.
    if (CDB_SGATE_OTERM* source = from->get_source()) {
        to->change_fanin(source, 0, from->is_inverted());
    } else if (from->is_vcc()) {
        to->set_vcc();
    } else if (from->is_gnd()) {
        to->set_gnd();
    } else {
        return;
    }
    // Has to come last, because the source, the inversion and the constant are all read from this
    // term above. Cutting it also matters to drop_input_entry_output: a looped-back output would
    // otherwise still feed the old term as well as the new one and fail the check for a single
    // fan-out.
    from->disconnect_from_source(CDB_CONNECT_STATE_CLEAR_CONSTANT);
}

void move_fanouts(CDB_SGATE_OTERM* from, CDB_SGATE_OTERM* to) {
    if (from == nullptr || to == nullptr) return;
    // The inversion of the old output is handed over with its fan-outs, and the new output then
    // takes the old one's instance name.
    to->adopt_fanouts(from, from->is_inverted());
    to->set_instance_name(from->get_instance_name());
}

// An input port whose entry also has an output (a bus in the parent): the
// output either loops back onto the port itself, which is then tied, or
// feeds a tri-state bus, which loses that fan-in.
void drop_input_entry_output(CDB_SGATE_OTERM* out, CDB_SGATE_ITERM* new_input, int parent_kind) {
    // Expects move_fanin to have run already. If the entry's output fed its own input, the fan-out
    // is by now the new input term, and that is how the loop is recognised below.
    if (out == nullptr || !out->has_fanout()) return;
    if (out->get_fanout_count() != 1) VESK_INTERNAL_ERROR("comp_oterm->has_fanout_exactly(1)");
    CDB_SGATE_ITERM* fanout = out->get_first_fanout();
    if (fanout == new_input) {
        // The tie depends on the parent's language: ground under a VHDL or Verilog parent, VCC
        // under the other kinds.
        if (is_ties_to_ground_kind(parent_kind)) new_input->set_gnd();
        else new_input->set_vcc();
        return;
    }
    CDB_SGATE_NODE* bus = fanout->get_owner();
    if (bus == nullptr || bus->get_sgate_type() != CDB_SGATE_TRI_BUS_ENUM)
        VESK_INTERNAL_ERROR("fanout_node->get_sgate_type() == CDB_SGATE_TRI_BUS_ENUM");
    // The whole fan-in term is removed from the bus node, not just disconnected, so the bus does
    // not keep an undriven input.
    bus->remove_unordered_fanin_term(fanout);
}

void bind_entry_to_pin(const CDB_SGATE_COMP_PORT_ENTRY& e, CDB_SGATE_COMPONENT* n, const CDB_SGATE_IO* pin,
                       const VESK_CHILD_PORT_RECORD& record, int parent_kind) {
    HDB_INSTANCE_NAME* pin_iname = pin->get_instance_name();
    if (pin_iname == nullptr) VESK_INTERNAL_ERROR("io_iname != nullptr");
    CDB_SGATE_ITERM* in = nullptr;
    CDB_SGATE_OTERM* out = nullptr;
    // The new port is named after the child's pin, not after the parent's entry. The direction
    // passed is that of the record, which comes from the first pin of the bus, while the switch
    // below goes by this pin's own type.
    n->retrieve_known_port(std::string(pin_iname->name()), static_cast<CDB_SGATE_COMPONENT::PORT_DIR>(record.kind),
                           &in, &out, true);
    switch (pin->get_io_type()) {
        case CDB_IO_BIDIR:
            move_fanin(e.get_iterm(), in);
            move_fanouts(e.get_oterm(), out);
            break;
        case CDB_IO_INPUT:
            move_fanin(e.get_iterm(), in);
            // Must follow move_fanin, which brings a loop from the entry's output over to the new
            // input term.
            drop_input_entry_output(e.get_oterm(), in, parent_kind);
            break;
        case CDB_IO_OUTPUT:
            move_fanouts(e.get_oterm(), out);
            break;
    }
}

// A bus of the child that the parent connects only in part.
void warn_partly_connected(const std::vector<VESK_CHILD_PORT_RECORD>& records, const CDB_SGATE_COMPONENT* old_c,
                           const CDB_SGATE_COMPONENT* n) {
    for (const VESK_CHILD_PORT_RECORD& r : records) {
        // Skips ports that are fully connected, scalar, or not connected at all. For an 8-bit bus
        // with 5 entries, remaining is 3, so the warning reports 5 matched of 8.
        if (r.remaining == 0 || r.pins.size() < 2 || r.remaining >= r.pins.size()) continue;
        const int matched = static_cast<int>(r.pins.size() - r.remaining);
        const int formal = static_cast<int>(r.pins.size());
        if (r.kind == CDB_IO_INPUT)
            vesk_post_at_iname(VESK_MSG::WVESK_WIDTH_MISMATCH_INPUT_PORT_TOO_WIDE(n->get_instance_name(), r.name,
                                                                                  unit_name(old_c), matched, formal),
                               old_c->get_instance_name());
        else
            vesk_post_at_iname(VESK_MSG::WVESK_WIDTH_MISMATCH_OUTPUT_PORT(n->get_instance_name(), r.name,
                                                                          unit_name(old_c), matched, formal),
                               old_c->get_instance_name());
    }
}

// Builds a new component with ports named after the child's pins, moves the connections over entry
// by entry and deletes the old component. On success c is null afterwards and the returned pointer
// is the one to use. On a name clash c is returned untouched. Entries that fail to bind set ok to
// false, but the replacement is still carried out.
CDB_SGATE_COMPONENT* replace_component(CDB_SGATE_COMPONENT*& c, const CDB_SGATE_NETLIST* child,
                                       const VESK_BINDING_ENTITIES& entities, bool& ok) {
    // Letter case counts only when both sides are Verilog; with any other pairing the names are
    // compared in lower case.
    const bool case_sensitive =
        entities.child_kind == BASEX_DESIGN_UNIT_VERILOG && entities.parent_kind == BASEX_DESIGN_UNIT_VERILOG;
    std::vector<VESK_CHILD_PORT_RECORD> records = vesk_collect_child_io_ports(child);
    PORT_NAME_MAP names(case_sensitive);
    // Tested before the new component is allocated, so giving up here leaves nothing to undo.
    if (!c->has_ordered_port_connections() && !fill_name_map(names, records, c)) {
        ok = false;
        return c;
    }
    if (!c->has_ordered_port_connections())
        for (const VESK_CHILD_PORT_RECORD& r : records) names.add_pin_names(r);
    CDB_SGATE_NETLIST* netlist = c->get_netlist();
    auto* n = new CDB_SGATE_COMPONENT(nullptr);
    // Marks the component as bound: a later call of vesk_bind_child_netlist_to_component takes the
    // checking path instead of replacing it again.
    n->set_interface_type(CDB_COMPONENT_INTERFACE_PARTITION);
    n->set_string_name(c->get_string_name());
    n->set_instance_name(c->get_instance_name());
    n->set_library_name(c->get_library_name());
    for (const CDB_SGATE_COMP_PARAM_ENTRY& p : c->parameters()) n->set_parameter(p.name, p.value, p.kind);
    if (netlist) netlist->add_node(n, true);
    n->set_hierarchy(c->get_hierarchy());

    ENTRY_WALK walk{c, names, records, ok, false};
    RUN_COUNTER runs;
    const auto& entries = c->port_entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        const CDB_SGATE_COMP_PORT_ENTRY& e = entries[i];
        VESK_CHILD_PORT_RECORD* record = walk.record_of(i, names.key(e.get_name()), nullptr);
        // The connections of an entry without a record are not moved; they stay on the old
        // component, which is deleted below.
        if (record == nullptr) {
            runs.reset();
            continue;
        }
        const size_t run = runs.next(record);
        // remaining is unsigned, so the guard keeps surplus entries from wrapping it around. Six
        // entries on a 4-bit bus leave it at 0.
        if (record->remaining > 0) --record->remaining;
        // The place in the run selects the pin: the third adjacent entry of a record goes to
        // pins[2]. From run == pins.size() on, the child has no pin left for the entry.
        if (run < record->pins.size()) {
            bind_entry_to_pin(e, n, record->pins[run], *record, entities.parent_kind);
            continue;
        }
        if (walk.next_entry_starts_new_port(i, *record))
            vesk_warning_width_mismatch_port(n->get_instance_name(), e.get_name(), static_cast<int>(run + 1),
                                             static_cast<int>(record->pins.size()), record->kind);
        // Done for each surplus entry, whereas the warning above is posted once. With six entries
        // on a 4-bit bus, the fifth and sixth are cut and the sixth posts the widths 6 and 4.
        vesk_disconnect_component_port(e, entities.parent_kind);
    }
    // Needs the final remaining counts, and it reads names from the old component, so it stands
    // between the loop and the deletion.
    warn_partly_connected(records, c, n);
    CDB_SGATE_COMPONENT* old = c;
    // c is a reference to the caller's pointer; clearing it first keeps the caller from holding a
    // pointer to the deleted component.
    c = nullptr;
    if (netlist) netlist->delete_node(old);
    else delete old;
    return n;
}

// A bidirectional kind would come out as "INPUT", but check_direction returns for those before it
// asks for the word.
const char* kind_word(CDB_IO_TYPE kind) { return kind == CDB_IO_OUTPUT ? "OUTPUT" : "INPUT"; }

// The entry's use against an input or output port of the child.
void check_direction(const CDB_SGATE_COMP_PORT_ENTRY& e, const VESK_CHILD_PORT_RECORD& r,
                     const CDB_SGATE_COMPONENT* c, bool& ok) {
    if (r.kind == CDB_IO_BIDIR) return;
    const bool is_output = r.kind == CDB_IO_OUTPUT;
    const bool has_own = is_output ? e.get_oterm() != nullptr : e.get_iterm() != nullptr;
    const bool has_other = is_output ? e.get_iterm() != nullptr : e.get_oterm() != nullptr;
    // Passes when the entry has just the term that matches the port's direction. An input port
    // whose entry has both terms is reported as used "BIDIR", and one whose entry has an output
    // term alone as used "OUTPUT".
    if (has_own && !has_other) return;
    const char* use = has_other && has_own ? "BIDIR" : (is_output ? "INPUT" : "OUTPUT");
    vesk_post_at_node(VESK_MSG::EVESK_PORT_DIRECTION_MISMATCH(e.get_name(), c->get_string_hpath(), kind_word(r.kind), use),
                      c);
    ok = false;
}

// Ports of the child that a partition-database parent does not connect.
void check_lomb_parent_ports(const std::vector<VESK_CHILD_PORT_RECORD>& records, const CDB_SGATE_COMPONENT* c,
                             const VESK_BINDING_ENTITIES& entities, bool& ok) {
    for (const VESK_CHILD_PORT_RECORD& r : records) {
        if (r.remaining == 0) continue;
        // An 8-bit bus with 3 bits remaining is a width mismatch. A scalar, or a bus with all 8
        // bits remaining, is reported as a missing port.
        if (r.pins.size() >= 2 && r.remaining < r.pins.size())
            post_at_component(VESK_MSG::EVESK_WIDTH_MISMATCH_WITH_PARENT_LOMB(r.name, unit_name(c), entities.parent_name,
                                                                              static_cast<int>(r.pins.size())),
                              c);
        else
            post_at_component(VESK_MSG::EVESK_MISSING_PORT_IN_PARENT_LOMB(r.name, unit_name(c), entities.parent_name),
                              c);
        ok = false;
    }
}

// A surplus entry of a bound component.
void check_surplus_entry(const ENTRY_WALK& walk, size_t i, const VESK_CHILD_PORT_RECORD& r, size_t run,
                         const std::string& entry_name, const VESK_BINDING_ENTITIES& entities, bool& ok) {
    const CDB_SGATE_COMPONENT* c = walk.component;
    const int formal = static_cast<int>(r.pins.size());
    // For this parent kind a surplus entry is an error and the connection is left in place. The
    // return also keeps the kind away from connect_state, which does not accept it.
    if (entities.parent_kind == BASEX_DESIGN_UNIT_LOMB) {
        post_at_component(
            VESK_MSG::EVESK_WIDTH_MISMATCH_WITH_PARENT_LOMB(entry_name, unit_name(c), entities.parent_name, formal), c);
        ok = false;
        return;
    }
    if (entities.parent_kind == BASEX_DESIGN_UNIT_BLOCK_DIAGRAM) {
        post_at_component(VESK_MSG::EVESK_WIDTH_MISMATCH_WITH_PARENT_GDF(entry_name, unit_name(c), entities.parent_name,
                                                                         formal, static_cast<int>(run + 1)),
                          c);
        ok = false;
        return;
    }
    if (!walk.next_entry_starts_new_port(i, r)) return;
    vesk_warning_width_mismatch_port(c->get_instance_name(), entry_name, static_cast<int>(run + 1), formal, r.kind);
    vesk_disconnect_component_port(c->port_entries()[i], entities.parent_kind);
}

// Checks a component that is already bound and returns the same pointer. Mismatches are posted and
// recorded in ok, or posted as width warnings for the parent kinds that tolerate them.
CDB_SGATE_COMPONENT* check_component(CDB_SGATE_COMPONENT* c, const CDB_SGATE_NETLIST* child,
                                     const VESK_BINDING_ENTITIES& entities, bool& ok) {
    auto plain_kind = [](int k) { return k == BASEX_DESIGN_UNIT_VHDL || k == BASEX_DESIGN_UNIT_VERILOG; };
    // When both sides are VHDL or Verilog, none of the checks below is made.
    if (plain_kind(entities.child_kind) && plain_kind(entities.parent_kind)) return c;
    std::vector<VESK_CHILD_PORT_RECORD> records = vesk_collect_child_io_ports(child);
    // Letter case is ignored here, as at least one side is neither VHDL nor Verilog. Only whole
    // port names are entered, because this walk strips the bus index before it looks a name up.
    PORT_NAME_MAP names(false);
    if (!c->has_ordered_port_connections() && !fill_name_map(names, records, c)) {
        ok = false;
        return c;
    }
    const bool lomb_parent = entities.parent_kind == BASEX_DESIGN_UNIT_LOMB;
    const bool check_directions = cfg_is_on("vesk_error_on_port_direction_mismatch", true);
    ENTRY_WALK walk{c, names, records, ok, true};
    RUN_COUNTER runs;
    const auto& entries = c->port_entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        const CDB_SGATE_COMP_PORT_ENTRY& e = entries[i];
        // Entry names are compared as lower-cased copies, never rewritten.
        VESK_CHILD_PORT_RECORD* record = walk.record_of(i, e.get_name(), lomb_parent ? &entities : nullptr);
        if (record == nullptr) {
            runs.reset();
            continue;
        }
        if (check_directions) check_direction(e, *record, c, ok);
        const size_t run = runs.next(record);
        if (record->remaining > 0) --record->remaining;
        if (run >= record->pins.size()) check_surplus_entry(walk, i, *record, run, e.get_name(), entities, ok);
    }
    // Comes after the loop, since remaining shows the unconnected bits only once all entries have
    // been counted.
    if (lomb_parent) check_lomb_parent_ports(records, c, entities, ok);
    return c;
}

}  // namespace

std::string vesk_strip_port_bus_index(const std::string& name) {
    size_t open = index_start(name);
    // "u1.data[3]" becomes "u1.data" and "m[2][0]" becomes "m". A name that does not end in ']' is
    // kept whole, and so is one with a leading backslash, where brackets are part of a Verilog
    // escaped identifier.
    if (open == std::string::npos || name.empty() || name.front() == '\\' || name.back() != ']') return name;
    return name.substr(0, open);
}

int vesk_get_port_bus_index(const std::string& name) {
    size_t open = index_start(name);
    // -1 stands for a name without an index, which keeps it apart from bit 0.
    if (open == std::string::npos) return -1;
    std::string index = name.substr(open + 1);
    // Drops the closing bracket: "d[12]" gives "12]", then "12". For "m[2][0]" what is left is
    // "2][0", and the remaining bracket triggers the internal error below, as only one dimension
    // is supported.
    if (!index.empty()) index.pop_back();
    if (index.find(']') != std::string::npos) VESK_INTERNAL_ERROR("The port is no an 1-D bus");
    return std::atoi(index.c_str());
}

// Builds one record per port, in the order the child's nodes list the pins. That order fixes the
// positions used by ordered connections and the place of each pin within its bus. A null child
// gives an empty list, so an ordered entry then finds no port.
std::vector<VESK_CHILD_PORT_RECORD> vesk_collect_child_io_ports(const CDB_SGATE_NETLIST* child) {
    std::vector<VESK_CHILD_PORT_RECORD> records;
    std::unordered_map<const HDB_INSTANCE_NAME*, size_t> by_name;
    if (child == nullptr) return records;
    for (CDB_SGATE_NODE* node : child->nodes()) {
        if (node == nullptr || node->get_sgate_type() != CDB_SGATE_IO_ENUM) continue;
        auto* pin = static_cast<CDB_SGATE_IO*>(node);
        HDB_INSTANCE_NAME* iname = pin->get_instance_name();
        if (iname == nullptr) VESK_INTERNAL_ERROR("iname != nullptr");
        HDB_INSTANCE_NAME* group = top_group(iname);
        const HDB_INSTANCE_NAME* key = group ? group : iname;
        // Maps to an index, not a pointer, because records may reallocate as it grows. For a new
        // key, the index is the slot that the push_back below fills.
        auto [it, inserted] = by_name.emplace(key, records.size());
        // Pins in a group may share a key, but two ungrouped pins with the same instance name
        // would be the same port twice.
        if (!inserted && group == nullptr) VESK_INTERNAL_ERROR("!name_to_record.exists(iname)");
        if (inserted) {
            VESK_CHILD_PORT_RECORD r;
            r.name = std::string(key->name());
            r.position = records.size();
            // Taken from the first pin met; later pins of the bus do not change it.
            r.kind = pin->get_io_type();
            records.push_back(std::move(r));
        }
        VESK_CHILD_PORT_RECORD& r = records[it->second];
        r.pins.push_back(pin);
        r.remaining = r.pins.size();
    }
    return records;
}

// The interface type decides: an unbound component is replaced, a bound one only checked. Callers
// must go on with the returned pointer, since component is null after a replacement. ok is never
// set to true here, so it has to be initialised before the call.
CDB_SGATE_COMPONENT* vesk_bind_child_netlist_to_component(CDB_SGATE_COMPONENT*& component,
                                                          const CDB_SGATE_NETLIST* child,
                                                          const VESK_BINDING_ENTITIES& entities, bool& ok) {
    if (component == nullptr) VESK_INTERNAL_ERROR("component");
    switch (component->get_interface_type()) {
        case CDB_COMPONENT_INTERFACE_NONE:
            return replace_component(component, child, entities, ok);
        case CDB_COMPONENT_INTERFACE_PARTITION:
            return check_component(component, child, entities, ok);
    }
    VESK_INTERNAL_ERROR("Unknown type of component");
}

void vesk_disconnect_component_port(const CDB_SGATE_COMP_PORT_ENTRY& entry, int parent_kind) {
    // Worked out before anything is cut, so an unsupported parent kind stops here even for an
    // entry with no output.
    const int state = connect_state(parent_kind);
    if (CDB_SGATE_OTERM* out = entry.get_oterm()) {
        for (CDB_SGATE_ITERM* f : out->fanouts()) {
            CDB_SGATE_NODE* owner = f->get_owner();
            // A tri-state bus loses the fan-in term altogether; other nodes keep the term and get
            // the state chosen for the parent's kind.
            if (owner && owner->get_sgate_type() == CDB_SGATE_TRI_BUS_ENUM) owner->remove_unordered_fanin_term(f);
            else out->delete_fanout(f, state);
        }
    }
    // The input side clears its constant whatever the parent's kind; state applies to the fan-outs
    // alone.
    if (CDB_SGATE_ITERM* in = entry.get_iterm()) in->disconnect_from_source(CDB_CONNECT_STATE_CLEAR_CONSTANT);
}

void vesk_warning_width_mismatch_port(const HDB_INSTANCE_NAME* instance, const std::string& port, int actual,
                                      int formal, CDB_IO_TYPE direction) {
    if (instance == nullptr) VESK_INTERNAL_ERROR("entity_name");
    // Equal widths are a caller's mistake. The callers in this file pass run + 1 after finding run
    // >= pins.size(), so actual is larger than formal there.
    if (actual == formal) VESK_INTERNAL_ERROR("warning_width_mismatch_port was called with actual_range=formal_range");
    auto* iname = const_cast<HDB_INSTANCE_NAME*>(instance);
    const std::string unit = instance->get_unit_name();
    // Narrow and wide describe the port, not the connection: 10 connected bits on an 8-bit input
    // make the port too narrow, 5 make it too wide. A bidirectional port takes the input messages.
    if (direction == CDB_IO_OUTPUT)
        vesk_post_at_iname(VESK_MSG::WVESK_WIDTH_MISMATCH_OUTPUT_PORT(iname, port, unit, actual, formal), instance);
    else if (actual > formal)
        vesk_post_at_iname(VESK_MSG::WVESK_WIDTH_MISMATCH_INPUT_PORT_TOO_NARROW(iname, port, unit, actual, formal),
                           instance);
    else
        vesk_post_at_iname(VESK_MSG::WVESK_WIDTH_MISMATCH_INPUT_PORT_TOO_WIDE(iname, port, unit, actual, formal),
                           instance);
}
