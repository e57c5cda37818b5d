// Port matching of the WYSIWYG mapper. A component knows its ports by the
// names written in the design (bus bits as "d[3]"); the cell knows them as
// port types of the device primitive. Names match ignoring letter case.
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "atomdef/atomdef.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "ncon/cdb_constraints_base_sys.h"
#include "wys/wys.h"
#include "map/vesk_wysiwyg_mapper_internal.h"
#include "passes/vesk_child_binding.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_utils.h"

namespace {

// Moves the connections, constraints and names of a component's ports onto the terminals of its
// replacement cell. The component's port entries are walked in table order and looked up by port
// name. Each entry that a step recognises goes into m.mapped, even when its signal ends up on no
// terminal, and vesk_wys_check_unmatched_ports() reads that set, so it must run after the
// matching. Inputs of primitives are split between fixed slots and variable-width blocks, while
// dynamic atoms have both directions matched in one pass.
std::string base_key(const std::string& port) { return gen_toupper(vesk_strip_port_bus_index(port)); }

bool is_variable_width_input(const CDB_SGATE_WYSIWYG* cell, int port_type) {
    return WYS_INFO::is_variable_width_input(cell->get_wysiwyg_type(), port_type);
}

std::string input_name(const CDB_SGATE_WYSIWYG* cell, int port_type) {
    return WYS_INFO::get_input_port_name(cell->get_wysiwyg_type(), port_type);
}

bool parent_connected(const CDB_SGATE_ITERM* t) { return t->get_parent_input() && cdb_is_parent_connected(t); }

// The cell's terminal reads what the component's terminal reads (its
// source or constant, and its inversion); the component's keeps its own.
void copy_connection(const CDB_SGATE_ITERM* from, CDB_SGATE_ITERM* to) {
    if (from->is_vcc()) return to->set_vcc();
    if (from->is_gnd()) return to->set_gnd();
    // Adds a second reader to the source; the component's terminal stays attached until
    // vesk_wys_adopt_input() or the mapper's retire() disconnects it.
    if (from->get_source()) from->get_source()->insert_fanout(to);
    if (from->is_inverted()) to->invert();
}

void width_warning(const VESK_WYS_MAPPING& m, const std::string& port, int actual, int formal, CDB_IO_TYPE dir) {
    vesk_warning_width_mismatch_port(m.cell->get_instance_name(), port, actual, formal, dir);
}

// Output terminals that carry the node's instance name: the preferred one
// owns it, the others borrow it.
void share_node_name(CDB_SGATE_WYSIWYG* cell, bool only_unnamed) {
    // With only_unnamed, names that adopt_output() brought over survive, so that form runs after
    // the matching. Without it every terminal gets the node's name, which is why the dynamic
    // matching calls it first.
    HDB_INSTANCE_NAME* n = cell->get_instance_name();
    for (CDB_SGATE_OTERM* t : cell->oterms()) {
        if (!t || (only_unnamed && t->get_instance_name())) continue;
        t->set_instance_name(n);
        if (t != cell->get_preferred_oterm()) t->set_flag_bits(CDB_TERM_SHARED_NAME);
    }
}

// The cell's output terminal takes over the component's: fanouts,
// constraints, its text name and (keeping names) its instance name.
void adopt_output(const VESK_WYS_MAPPING& m, CDB_SGATE_OTERM* from, CDB_SGATE_OTERM* to, int reason) {
    to->adopt_fanouts(from, false);
    CDB_CONSTRAINTS_MGR::get().move_constraints(from, to, reason);
    if (!from->get_string_name().empty()) to->set_string_name(from->get_string_name());
    if (!m.keep_names || !from->get_instance_name()) return;
    to->set_instance_name(from->get_instance_name());
    // The flag is both set and cleared, since the target may already be marked by
    // share_node_name(), and a name it owns must not stay marked as shared.
    if (from->test_flags(CDB_TERM_SHARED_NAME)) to->set_flag_bits(CDB_TERM_SHARED_NAME);
    else to->clear_flag_bits(CDB_TERM_SHARED_NAME);
}

}  // namespace

void vesk_wys_adopt_input(CDB_SGATE_ITERM* old_term, CDB_SGATE_ITERM* new_term, int reason) {
    // The adopting terminal has to be fresh: copy_connection() toggles the inversion and would
    // flip one that is already set.
    if (new_term->is_inverted()) VESK_INTERNAL_ERROR("!adopter_iterm->is_inverted()");
    if (new_term->is_connected()) VESK_INTERNAL_ERROR("!adopter_iterm->is_connected()");
    CDB_CONSTRAINTS_MGR::get().move_constraints(old_term, new_term, reason);
    // Must precede the disconnect, which wipes the source or constant being copied.
    copy_connection(old_term, new_term);
    old_term->disconnect_from_source(CDB_CONNECT_STATE_CLEAR_CONSTANT);
    if (old_term->is_inverted()) old_term->invert();
}

// Creates a terminal for each fixed input slot, then lets the component's ports fill them. A
// slot's number is its position in the port map, so entries skipped here do not shift the later
// ones.
void vesk_wys_match_ordered_inputs(VESK_WYS_MAPPING& m) {
    CDB_SGATE_WYSIWYG* cell = m.cell;
    std::unordered_map<std::string, CDB_SGATE_ITERM*> table;
    const std::vector<WYS_PORT_MAP_ENTRY>& map = WYS_INFO::get_port_map(cell->get_wysiwyg_type());
    for (size_t pos = 0; pos < map.size(); ++pos) {
        const WYS_PORT_MAP_ENTRY& e = map[pos];
        if ((e.port_type >= 51 && e.port_type <= 54) || is_variable_width_input(cell, e.port_type)) continue;
        auto type = static_cast<uint16_t>(e.port_type);
        CDB_SGATE_ITERM* t = CDB_SGATE_NODE::create_input_term(nullptr, cell, type);
        cell->set_input_term(pos, t);
        if (cell->get_input_port_number(t) == CDB_ILLEGAL_PORT) VESK_INTERNAL_ERROR("port_number != CDB_ILLEGAL_PORT");
        t->set_port_type(type);
        table[gen_toupper(input_name(cell, e.port_type))] = t;
    }
    // Bits beyond the first of a one-bit port stay unconnected: one warning
    // per such port, naming the last extra bit, when the next port starts.
    int run = 1;
    std::string extra;
    for (const CDB_SGATE_COMP_PORT_ENTRY& entry : m.component->port_entries()) {
        if (entry.name.empty() || !entry.input_port) continue;
        auto it = table.find(base_key(entry.name));
        if (it == table.end()) continue;
        // Extra bits count as mapped too, so they lead to a width warning and not to an
        // unknown-port error.
        m.mapped.insert(&entry);
        // For entries a[0], a[1] and a[2] on a one-bit port with a[0] connected, a[0] gets the
        // terminal, run climbs to 3 and extra ends as a[2], which gives a warning of width 3
        // against 1.
        if (it->second->is_connected()) {
            ++run;
            extra = entry.name;
            continue;
        }
        if (run > 1) width_warning(m, extra, run, 1, CDB_IO_INPUT);
        run = 1;
        vesk_wys_adopt_input(entry.input_port, it->second, CONSTRAINTS_PROPAGATION_REASON_WYSIWYG_CELL);
    }
    if (run > 1) width_warning(m, extra, run, 1, CDB_IO_INPUT);
}

// Creates the terminals of variable-width inputs on demand, as many as the component's entries
// call for. Entries of other ports are left to the other steps.
void vesk_wys_match_input_blocks(VESK_WYS_MAPPING& m) {
    CDB_SGATE_WYSIWYG* cell = m.cell;
    struct BLOCK {
        uint16_t type;
        std::vector<CDB_SGATE_ITERM*> terms;
    };
    std::map<std::string, BLOCK> blocks;  // by upper-case port name
    for (const WYS_PORT_MAP_ENTRY& e : WYS_INFO::get_port_map(cell->get_wysiwyg_type()))
        if (is_variable_width_input(cell, e.port_type))
            blocks[gen_toupper(input_name(cell, e.port_type))] = BLOCK{static_cast<uint16_t>(e.port_type), {}};
    if (blocks.empty()) return;
    auto new_term = [&](BLOCK& b) {
        CDB_SGATE_ITERM* t = CDB_SGATE_NODE::create_input_term(nullptr, cell, b.type);
        t->set_port_index(static_cast<uint16_t>(b.terms.size()));
        cell->insert_unordered_fanin_term(t);
        b.terms.push_back(t);
        return t;
    };
    for (const CDB_SGATE_COMP_PORT_ENTRY& entry : m.component->port_entries()) {
        if (entry.name.empty()) {
            if (m.component->is_port_prototype_known()) VESK_INTERNAL_ERROR("Missing WYSIWYG port name");
            continue;
        }
        // The full name is looked up here, with no bus index stripped, and the bit follows from
        // the order of the entries: three entries "d" become bits 0, 1 and 2.
        if (!m.component->is_port_prototype_known()) {
            // Without a prototype every bit is one more input of its block.
            auto it = entry.input_port ? blocks.find(gen_toupper(entry.name)) : blocks.end();
            if (it == blocks.end()) continue;
            m.mapped.insert(&entry);
            copy_connection(entry.input_port, new_term(it->second));
            continue;
        }
        auto it = blocks.find(base_key(entry.name));
        if (it == blocks.end()) continue;
        int index = vesk_get_port_bus_index(entry.name);
        int bit = index < 0 ? 0 : index;
        // Marked before the skip below, so that the unmatched check passes over an unconnected
        // port of a block.
        m.mapped.insert(&entry);
        const CDB_SGATE_ITERM* in = entry.input_port;
        // An unconnected bit 0 makes no terminal by itself, so an unused one-bit port leaves its
        // block empty. If a higher bit follows, the loop below still creates bit 0.
        if (bit == 0 && (!in || (!in->is_connected() && !parent_connected(in)))) {
            HDB_INSTANCE_NAME* iname = cell->get_instance_name();
            std::string where = iname ? iname->get_short_hpath() : cell->get_string_name();
            vesk_debug_msg(2, "Skipping variable width port %s of size 1 that isn't connected on wysiwyg %s %s",
                           entry.name.c_str(), cell->get_string_type_name().c_str(), where.c_str());
            continue;
        }
        while (it->second.terms.size() < static_cast<size_t>(bit) + 1) new_term(it->second);
        // Entries may come in any order: if d[2] is first, bits 0 to 2 are created above and only
        // bit 2 is connected now, while d[0] and d[1] find their terminals later.
        if (in) copy_connection(in, it->second.terms[static_cast<size_t>(bit)]);
    }
}

void vesk_wys_match_outputs(VESK_WYS_MAPPING& m) {
    CDB_SGATE_WYSIWYG* cell = m.cell;
    const std::vector<WYS_OUTPUT_PORT>& outputs = WYS_INFO::get_output_port_map(cell->get_wysiwyg_type());
    const std::vector<CDB_SGATE_OTERM*> terms = cell->oterms();
    // Counts through the terminals that the mapper added, one per output bit, in the same port
    // order. With widths 1 and 4, the first terminal gets index 0 and the next four get 0 to 3 of
    // the second port.
    size_t typed = 0;
    for (const WYS_OUTPUT_PORT& out : outputs) {
        if (typed >= terms.size()) break;
        for (int k = 0; k < out.width; ++k, ++typed) {
            CDB_SGATE_OTERM* t = typed < terms.size() ? terms[typed] : nullptr;
            if (!t) VESK_INTERNAL_ERROR("wys_oterm != nullptr");
            // Type and index must be set before get_oterm_by_type() below can find the terminal.
            t->set_port_type(static_cast<uint16_t>(out.port_type));
            t->set_port_index(static_cast<uint16_t>(k));
        }
        // The entries of one port are adjacent in the table; bits without an
        // index count up within a run of entries of the same name.
        bool matched = false;
        std::string last;
        int unindexed = 0;
        for (const CDB_SGATE_COMP_PORT_ENTRY& entry : m.component->port_entries()) {
            bool match = !entry.name.empty() && entry.output_port &&
                         gen_stricmp(vesk_strip_port_bus_index(entry.name).c_str(), out.name.c_str()) == 0;
            if (!match) {
                if (matched) break;
                continue;
            }
            // Three entries all written "q" give bits 0, 1 and 2; an entry "q[2]" names its bit
            // itself.
            unindexed = matched && entry.name == last ? unindexed + 1 : 0;
            matched = true;
            last = entry.name;
            m.mapped.insert(&entry);
            int index = vesk_get_port_bus_index(entry.name);
            int bit = index < 0 ? unindexed : index;
            CDB_SGATE_OTERM* to = cell->get_oterm_by_type(static_cast<uint16_t>(out.port_type), static_cast<uint16_t>(bit));
            // The primitive has no such bit, so its readers are detached from the component. The
            // entry is already in m.mapped and is not reported as an unknown port.
            if (!to) {
                for (CDB_SGATE_ITERM* f : entry.output_port->fanouts())
                    entry.output_port->delete_fanout(f, CDB_CONNECT_STATE_CLEAR_CONSTANT);
                continue;
            }
            adopt_output(m, entry.output_port, to, CONSTRAINTS_PROPAGATION_REASON_WYSIWYG_CELL);
        }
    }
    if (m.keep_names) share_node_name(cell, true);
}

// Tries each name as an input first and as an output only if that fails. Input terminals are
// created per entry, output terminals only where the atom has none for the bit yet.
void vesk_wys_match_dynamic_ports(VESK_WYS_MAPPING& m, const CDB_ATOM_DEFINITION_PORTS& ports) {
    CDB_SGATE_WYSIWYG* cell = m.cell;
    if (m.keep_names) share_node_name(cell, false);
    std::map<std::string, int> seen;  // occurrences by base name as written
    std::vector<std::string> bases;
    for (const CDB_SGATE_COMP_PORT_ENTRY& entry : m.component->port_entries()) {
        if (entry.name.empty()) continue;
        const std::string base = vesk_strip_port_bus_index(entry.name);
        // The bit comes from the order of the entries and not from the written index: with d[3]
        // before d[2], d[3] is occurrence 1 and gets bit 0, and d[2] gets bit 1.
        int n = ++seen[base];
        if (n == 1) bases.push_back(base);
        vesk_debug_msg(3, "Found term %s Count: %d Base name: %s Index: %d on component %s.", entry.name.c_str(), n,
                       base.c_str(), vesk_get_port_bus_index(entry.name), m.component->get_string_name().c_str());
        const std::string key = gen_toupper(base);
        if (const CDB_ATOM_DEFINITION_PORT* in = ports.find_input_port_by_wys_name(key)) {
            vesk_debug_msg(3, "\tIt matched with atom input port %s", in->get_wys_name().c_str());
            m.mapped.insert(&entry);
            // Occurrences beyond a fixed width get no terminal but stay in m.mapped; the loop at
            // the end gives one warning for them.
            if (!in->is_variable_width() && n > in->get_width()) continue;
            CDB_SGATE_ITERM* t = CDB_SGATE_NODE::create_input_term(nullptr, cell, in->get_port_type());
            t->set_port_index(static_cast<uint16_t>(n - 1));
            // An ordered port takes consecutive slots from its own index: with index 4, the third
            // occurrence goes to slot 4 + 2 = 6.
            if (in->is_ordered()) cell->set_ordered_input_term(static_cast<size_t>(in->get_index()) + static_cast<size_t>(n - 1), t);
            else cell->insert_unordered_fanin_term(t);
            if (entry.input_port) vesk_wys_adopt_input(entry.input_port, t, CONSTRAINTS_PROPAGATION_REASON_DYNAMIC_ATOM);
            continue;
        }
        const CDB_ATOM_DEFINITION_PORT* out = ports.find_output_port_by_wys_name(key);
        if (!out) continue;
        vesk_debug_msg(3, "\tIt matched with atom output port %s", out->get_wys_name().c_str());
        m.mapped.insert(&entry);
        if (!out->is_variable_width() && n > out->get_width()) continue;
        auto bit = static_cast<uint16_t>(n - 1);
        CDB_SGATE_OTERM* to = cell->get_oterm_by_type(out->get_port_type(), bit);
        if (!to) {
            to = cell->add_output_term(out->get_port_type(), bit);
            // A terminal added here missed the naming at the start, so it gets the node's name
            // now.
            if (m.keep_names) {
                to->set_instance_name(cell->get_instance_name());
                if (to != cell->get_preferred_oterm()) to->set_flag_bits(CDB_TERM_SHARED_NAME);
            }
        }
        if (!to) VESK_INTERNAL_ERROR("new_oterm");
        if (entry.output_port) adopt_output(m, entry.output_port, to, CONSTRAINTS_PROPAGATION_REASON_DYNAMIC_ATOM);
    }
    for (const std::string& base : bases) {
        const std::string key = gen_toupper(base);
        const CDB_ATOM_DEFINITION_PORT* in = ports.find_input_port_by_wys_name(key);
        const CDB_ATOM_DEFINITION_PORT* def = in ? in : ports.find_output_port_by_wys_name(key);
        // With a width of 4 and 6 entries this leads to a single warning, 6 against 4; a variable
        // width has no limit to exceed.
        if (!def || def->is_variable_width() || seen[base] <= def->get_width()) continue;
        width_warning(m, base, seen[base], def->get_width(), in ? CDB_IO_INPUT : CDB_IO_OUTPUT);
    }
}

std::string vesk_wys_instance_part(const std::string& component_name, const std::string& cell_type) {
    size_t bar = component_name.rfind('|');
    std::string level = bar == std::string::npos ? component_name : component_name.substr(bar + 1);
    size_t colon = level.find(':');
    // Only the first ':' separates the type, so "CELL:u1:x" yields "u1:x". A prefix that differs
    // from the cell type is taken as part of the name and stays.
    if (colon != std::string::npos && gen_stricmp(level.substr(0, colon).c_str(), cell_type.c_str()) == 0)
        return level.substr(colon + 1);
    return level;
}

bool vesk_wys_check_unmatched_ports(VESK_WYS_MAPPING& m, bool dynamic) {
    const std::string instance = vesk_wys_instance_part(m.component->get_string_name(), m.cell_type);
    std::string primitive = m.cell_type;
    CDB_WYSIWYG_TYPE type = m.cell->get_wysiwyg_type();
    // Messages use the library's name of the primitive where it is legal for the family, else the
    // type name from the component.
    if (!dynamic && WYS_INFO::is_wysiwyg_family_legal(type, m.family))
        primitive = WYS_INFO::get_wysiwyg_string_name(type, m.family);
    bool ok = true;
    for (const CDB_SGATE_COMP_PORT_ENTRY& entry : m.component->port_entries()) {
        if (m.mapped.count(&entry)) continue;
        const CDB_SGATE_ITERM* in = entry.input_port;
        bool carries = (in && in->get_source()) || (in && !in->is_connected() && parent_connected(in)) ||
                       (entry.output_port && entry.output_port->has_fanout());
        if (!carries) {
            vesk_debug_msg(2, "Ignoring unconnected port %s on wysiwyg %s %s because it is not supported on this wysiwyg",
                           entry.name.c_str(), primitive.c_str(), instance.c_str());
            continue;
        }
        vesk_post_at_node(VESK_MSG::EVESK_NON_EXISTENT_PRIMITIVE_PORT(entry.name, primitive, instance), m.cell);
        // The loop goes on, so each offending port gets its own message.
        ok = false;
    }
    return ok;
}
