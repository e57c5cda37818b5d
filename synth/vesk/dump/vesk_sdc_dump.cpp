// SDC dump of the netlist constraints: each constraint of the process-wide
// table as one SDC command, after a comment line with its origin.
//
// Every value and object name is written so that Tcl reads it back as it
// is: in braces when that is safe, else as a word with its special
// characters escaped. A constraint's comment line is always ended, so the
// command never lands on it.
#include <fstream>
#include <ostream>
#include <sstream>

#include "asgn/vesk_assignment_utils.h"
#include "dump/vesk_dump.h"
#include "hdb/hdb.h"
#include "msg/msg.h"
#include "sgate/sgate.h"
#include "stage/vesk_utils.h"

namespace {

// Braces keep the text as it is when it has no line break, no backslash
// and balanced braces.
bool brace_safe(const std::string& text) {
    // Counts the open braces. "a{b}c" goes to 1 and back to 0 and is safe; "{a" ends at 1 and is
    // not.
    int depth = 0;
    for (char c : text) {
        if (c == '\n' || c == '\r' || c == '\\') return false;
        if (c == '{') ++depth;
        // A closing brace with no open one fails at once: "a}{b" has as many of each, but Tcl
        // would end the word at the first "}".
        if (c == '}' && --depth < 0) return false;
    }
    return depth == 0;
}

// The text as one Tcl word (or list element) with every special character escaped.
std::string escaped(const std::string& text) { return text.empty() ? "{}" : vesk_tcl_escape_chars(text); }

// " {text}" or " " and the escaped word.
std::string braced_value(const std::string& text) {
    // "clk[0]" becomes " {clk[0]}", where the braces keep Tcl from running [0] as a command. The
    // leading space separates the word from what was written before it.
    return brace_safe(text) ? " {" + text + "}" : " " + escaped(text);
}

// A leading dash marks a Tcl option such as "-from"; any other name, the empty one included,
// belongs to a positional argument whose name is not written.
bool is_named(const std::string& name) { return !name.empty() && name.front() == '-'; }

// The instance path is preferred; a node without an instance name falls back to its own string
// name, and no node at all gives an empty path.
std::string node_path(const CDB_SGATE_NODE* node) {
    if (node == nullptr) return {};
    if (const HDB_INSTANCE_NAME* iname = node->get_instance_name()) return iname->get_short_hpath(HDB_HPATH_FORMAT_SHORT);
    return node->get_string_name();
}

// Shared by input and output terminals. A terminal whose port type is the illegal one has no
// symbol to show, so it gets the caller's word and its index, as in "_IPORT[3]".
template <typename TERM>
std::string port_name(const TERM* term, const char* untyped) {
    if (term->get_port_type() != CDB_ILLEGAL_PORT) return term->get_port_symbol();
    return std::string(untyped) + "[" + std::to_string(term->get_port_index()) + "]";
}

// The last branch reads a bool without testing for it, so a new alternative in VALUE needs a
// branch of its own above it, or std::get throws.
void write_value(std::ostream& out, const CDB_CONSTRAINT::VALUE& value) {
    if (const std::string* text = std::get_if<std::string>(&value)) {
        if (text->find_first_not_of(' ') != std::string::npos) out << braced_value(*text);
        else out << " " << *text;
    } else if (const int32_t* i = std::get_if<int32_t>(&value)) {
        out << " " << *i;
    } else if (const float* f = std::get_if<float>(&value)) {
        // A stream of its own gives the number default formatting, whatever flags or precision the
        // caller has set on out: 2.5 is written as "2.5".
        std::ostringstream s;
        s << *f;
        out << " " << s.str();
    } else {
        out << " " << (std::get<bool>(value) ? "1" : "0");
    }
}

void write_objects(std::ostream& out, const std::set<CDB_CONSTRAINT_TARGET>& objects) {
    out << " {" << vesk_cdb_constraint_target_names(objects) << "}";
}

// The order on the line is positional values, positional object lists, named options, then named
// object lists. An option "-setup" without a value and an entry "-from" with one clock clk give
// the command, then " -setup -from {(#clk)clk}".
void write_constraint(std::ostream& out, const CDB_CONSTRAINT& c) {
    out << "# " << c.origin;
    if (c.line) out << ":" << *c.line;
    out << "\n" << c.command;
    // Copied because the next line may add to it, and the constraint itself must stay unchanged.
    std::vector<std::pair<std::string, std::set<CDB_CONSTRAINT_TARGET>>> entries = c.entries;
    // The plain target set counts only when there are no entries. It goes in under an empty name,
    // so it is written as a positional list.
    if (entries.empty() && !c.targets.empty()) entries.emplace_back("", c.targets);
    // A positional option without a value writes nothing, since its name would not appear either.
    for (const auto& [name, value] : c.options)
        if (!is_named(name) && value) write_value(out, *value);
    for (const auto& [name, objects] : entries)
        if (!is_named(name)) write_objects(out, objects);
    for (const auto& [name, value] : c.options) {
        if (!is_named(name)) continue;  // positional: written once, above
        out << " " << name;
        // A named option without a value is a bare flag: just its name is written.
        if (value) write_value(out, *value);
    }
    for (const auto& [name, objects] : entries)
        if (is_named(name)) {
            out << " " << name;
            write_objects(out, objects);
        }
    out << "\n";
}

}  // namespace

// The prefix tells the kind of object, and for terminals "|" parts the owner's path from the port:
// "(#iterm)" + "a|b" + "|" + the port name. The atom netlist kinds are not expected in this table
// and raise an internal error.
std::string vesk_cdb_constraint_object_name(const CDB_CONSTRAINT_TARGET& object) {
    switch (object.index()) {
        case CDB_CONSTRAINT_TARGET_SGATE_NODE:
            return "(#atom)" + node_path(std::get<const CDB_SGATE_NODE*>(object));
        case CDB_CONSTRAINT_TARGET_SGATE_ITERM: {
            const CDB_SGATE_ITERM* t = std::get<const CDB_SGATE_ITERM*>(object);
            return "(#iterm)" + node_path(t->get_owner()) + "|" + port_name(t, "_IPORT");
        }
        case CDB_CONSTRAINT_TARGET_SGATE_OTERM: {
            const CDB_SGATE_OTERM* t = std::get<const CDB_SGATE_OTERM*>(object);
            return "(#oterm)" + node_path(t->get_owner()) + "|" + port_name(t, "_OPORT");
        }
        case CDB_CONSTRAINT_TARGET_CLK: return "(#clk)" + std::get<const CDB_CONSTRAINTS_CLK*>(object)->get_name();
        case CDB_CONSTRAINT_TARGET_ATOM_NODE:
            SYNTH_INTERNAL_ERROR_AT(VESK_COMPONENT_TAG, "Unexpected constraint target type (CDB_ATOM_NODE) found.",
                                    "h/cdb_netlist_sys");
            break;
        case CDB_CONSTRAINT_TARGET_ATOM_ITERM:
            SYNTH_INTERNAL_ERROR_AT(VESK_COMPONENT_TAG, "Unexpected constraint target type (CDB_ATOM_ITERM) found.",
                                    "h/cdb_netlist_sys");
            break;
        // Whatever kind is not listed above is reported as CDB_ATOM_OTERM, so a kind added to the
        // variant needs its own case.
        default:
            SYNTH_INTERNAL_ERROR_AT(VESK_COMPONENT_TAG, "Unexpected constraint target type (CDB_ATOM_OTERM) found.",
                                    "h/cdb_netlist_sys");
    }
    return {};
}

std::string vesk_cdb_constraint_target_names(const std::set<CDB_CONSTRAINT_TARGET>& objects) {
    std::string names;
    for (const CDB_CONSTRAINT_TARGET& o : objects) {
        if (!names.empty()) names += " ";
        // Escaping each name by itself keeps it one element of the list even if it holds spaces or
        // braces; an empty name becomes "{}" and so still counts as an element.
        names += escaped(vesk_cdb_constraint_object_name(o));
    }
    return names;
}

void vesk_write_cdb_constraints_sdc(std::ostream& out) {
    out << "# This is an auto-generated SDC dump\n";
    for (const auto& [kind, list] : CDB_CONSTRAINTS_MGR::get().constraints_by_kind())
        for (const CDB_CONSTRAINT& c : list) write_constraint(out, c);
}

bool vesk_write_synthesized_sdc_file(HDB_NAMESPACE* flat) {
    const std::string name = "_cdb_constraints_synthesized.sdc";
    std::ofstream out(name, std::ios::out | std::ios::trunc);
    if (out.is_open()) vesk_write_cdb_constraints_sdc(out);
    // Closing flushes the last text, so a write that fails only then is seen by the test below. A
    // file that could not be opened fails the same test, which leaves one error path for both.
    out.close();
    if (!out) {
        MSG_E msg;
        msg.fill("Cannot write the SDC dump %1!s!/EVESK_SDC_DUMP", name);
        msg.post();
        return false;
    }
    // The lookup first means a second dump into the same namespace does not register the file
    // again. With a null namespace the file is written but not registered.
    if (flat != nullptr && flat->find_source_file(name) == nullptr &&
        flat->create_source_file(name, static_cast<HDB_SOURCE_FILE::TYPE>(38)) == nullptr)
        VESK_INTERNAL_ERROR("hdb_file");
    return true;
}
