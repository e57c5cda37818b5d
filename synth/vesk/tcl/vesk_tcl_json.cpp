// The JSON writer of the package's commands and the document of a hierarchy
// namespace that dump_rtl_design -names writes.
#include "tcl/vesk_tcl_json.h"

#include <cstdio>
#include <iomanip>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "acf/acf.h"
#include "hdb/hdb.h"

using nlohmann::ordered_json;

namespace {

// Turns a hierarchy namespace into a JSON document and prints JSON values as tab-indented text.
// The printing half is a set of mutually recursive writers that append to one string, with
// write_value choosing the writer by value kind. The document half first builds a NAMESPACE_INDEX
// over the whole namespace, then fills names, components and the root section from it. The index
// is the shared state: it gives out the keys by which the parts of the document refer to each
// other, so it has to be complete before the first member is written.
void write_value(const ordered_json& value, int depth, std::string& out);

// The library does the quoting and escaping. Non-ASCII text passes through unescaped, and the
// replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would throw and
// abort the whole dump.
void write_string(const std::string& text, std::string& out) {
    out += ordered_json(text).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// Integers arrive here as double too. The default float format prints 3 as 3, without a decimal
// point, while 20 significant digits show the binary value of a fraction: 0.1 comes out as
// 0.10000000000000000555.
void write_number(double value, std::string& out) {
    std::ostringstream text;
    text << std::setprecision(20) << value;
    out += text.str();
}

void indent(int depth, std::string& out) { out.append(static_cast<size_t>(depth), '\t'); }

// The opening brace is not indented, because the caller has already written the start of that
// line. The depth is that of the line holding the brace, so members go one tab deeper and the
// closing brace returns to it.
void write_object(const ordered_json& object, int depth, std::string& out) {
    if (object.empty()) {
        out += "{}";
        return;
    }
    out += "{\n";
    size_t left = object.size();
    for (const auto& [name, member] : object.items()) {
        indent(depth + 1, out);
        write_string(name, out);
        out += " : ";
        write_value(member, depth + 1, out);
        // Counting down leaves the comma off the last member: with two members, left drops to 1
        // and writes a comma, then to 0 and writes only the newline.
        out += --left > 0 ? ",\n" : "\n";
    }
    indent(depth, out);
    out += "}";
}

void write_array(const ordered_json& array, int depth, std::string& out) {
    if (array.empty()) {
        out += "[]";
        return;
    }
    out += "[\n";
    size_t left = array.size();
    for (const ordered_json& element : array) {
        indent(depth + 1, out);
        write_value(element, depth + 1, out);
        out += --left > 0 ? ",\n" : "\n";
    }
    indent(depth, out);
    out += "]";
}

// The number test covers signed, unsigned and floating values alike. A kind that matches none of
// the tests, null included, is written as null.
void write_value(const ordered_json& value, int depth, std::string& out) {
    if (value.is_object()) return write_object(value, depth, out);
    if (value.is_array()) return write_array(value, depth, out);
    if (value.is_string()) return write_string(value.get<std::string>(), out);
    if (value.is_number()) return write_number(value.get<double>(), out);
    if (value.is_boolean()) {
        out += value.get<bool>() ? "true" : "false";
        return;
    }
    out += "null";
}

// ---------------------------------------------------------------------------
// Namespace document
// ---------------------------------------------------------------------------

// What one dump needs to know of the namespace before it writes: which
// sections belong to which source component, the key of every section and
// assignment, and the options that name each instance name as their target.
class NAMESPACE_INDEX {
public:
    // Works in two passes: the first sorts sections by owner, the second hands out keys. The
    // second needs the finished lists, since a component's sections are numbered directly after
    // the component.
    explicit NAMESPACE_INDEX(const HDB_NAMESPACE& ns) : m_ns(ns) {
        // Gives each component an entry even if no section belongs to it, so a later lookup finds
        // an empty list.
        for (const HDB_SOURCE_COMPONENT* component : ns.get_source_components()) m_component_sections[component];
        for (const auto& section : ns.sections()) {
            // Ownership is decided by name: a section belongs to the component that the namespace
            // finds under the section's own name, and goes to the root list when there is none.
            HDB_SOURCE_COMPONENT* owner = ns.get_component(section->get_name());
            if (owner != nullptr) m_component_sections[owner].push_back(section.get());
            else m_root_sections.push_back(section.get());
        }
        // Keys follow the order in which the document lists the objects.
        for (const HDB_SOURCE_COMPONENT* component : ns.get_source_components()) {
            key_of(component);
            for (const HDB_SECTION* section : m_component_sections[component]) number_section(*section);
        }
        // The namespace stands for the root section, which is written after the components, so it
        // is numbered here. With one component holding one section with one assignment, and one
        // root section, the keys are 0, 1 and 2, then 3 for the namespace and 4 for the root
        // section.
        key_of(&ns);
        for (const HDB_SECTION* section : m_root_sections) number_section(*section);
    }

    const std::vector<const HDB_SECTION*>& component_sections(const HDB_SOURCE_COMPONENT* component) {
        return m_component_sections[component];
    }
    const std::vector<const HDB_SECTION*>& root_sections() const { return m_root_sections; }
    const std::vector<const HDB_OPTION*>& options_of(const HDB_INSTANCE_NAME* iname) const {
        // A static empty list lets the method return a reference that stays valid for names that
        // no option targets.
        static const std::vector<const HDB_OPTION*> none;
        auto found = m_name_options.find(iname);
        return found == m_name_options.end() ? none : found->second;
    }

    // Returns the object's key, giving it the next free number on first sight. The emplace leaves
    // an existing entry alone, so repeated calls agree. Keys are lowercase hex without a prefix:
    // number 10 is "a" and number 16 is "10". Eight digits and the terminator fit the buffer for
    // any 32-bit number.
    std::string key_of(const void* object) {
        auto [at, added] = m_keys.emplace(object, static_cast<uint32_t>(m_keys.size()));
        char text[16];
        std::snprintf(text, sizeof text, "%x", at->second);
        return text;
    }

private:
    // Visits a section, then its assignments, then its subsections, the same order in which
    // fill_section_members writes them. Change both together, or the keys no longer follow the
    // document. The options are collected on the same walk, so each name's list is in document
    // order as well.
    void number_section(const HDB_SECTION& section) {
        key_of(&section);
        for (const auto& assignment : section.all_assignments()) {
            key_of(assignment.get());
            for (const auto& option : assignment->options())
                if (const HDB_INSTANCE_NAME* target = option->cast_target_to_iname())
                    m_name_options[target].push_back(option.get());
        }
        for (const HDB_SECTION* sub : section.subsections(0)) number_section(*sub);
    }

    const HDB_NAMESPACE& m_ns;
    std::unordered_map<const HDB_SOURCE_COMPONENT*, std::vector<const HDB_SECTION*>> m_component_sections;
    std::vector<const HDB_SECTION*> m_root_sections;
    std::unordered_map<const HDB_INSTANCE_NAME*, std::vector<const HDB_OPTION*>> m_name_options;
    // Keyed by address, so it is only meaningful while the namespace's objects stay in place. The
    // map's size is the next free number; erasing an entry would make a number come up twice.
    std::unordered_map<const void*, uint32_t> m_keys;
};

void vesk_json_fill_option(const HDB_OPTION& option, NAMESPACE_INDEX& index, ordered_json& object) {
    // Refers back to the assignment by key, which lets a reader of a name's options find the
    // assignment in the sections.
    object["assignment_key"] = index.key_of(option.get_assignment());
    if (const HDB_INSTANCE_NAME* target = option.cast_target_to_iname()) object["target_name"] = target->get_id();
    if (const HDB_INSTANCE_NAME* source = option.cast_source_to_iname()) object["source_name"] = source->get_id();
}

void vesk_json_fill_schema(const HDB_INSTANCE_NAME& iname, ordered_json& object) {
    object["name"] = iname.get_unit_name();
    if (const HDB_SOURCE_COMPONENT* component = iname.get_source_component())
        object["component_id"] = component->get_id();
}

// Identifiers of the names in the list, absent ones skipped.
ordered_json name_ids(const std::vector<HDB_INSTANCE_NAME*>& names) {
    // The result can be an empty array, when the list holds only null entries; the callers test
    // the list itself, not this result.
    ordered_json ids = ordered_json::array();
    for (const HDB_INSTANCE_NAME* name : names)
        if (name != nullptr) ids.push_back(name->get_id());
    return ids;
}

// Relations to other names are written as identifiers, not nested objects. The names therefore
// form a flat list, their order does not matter, and parent and child can point at each other
// without endless recursion.
void vesk_json_fill_name(const HDB_INSTANCE_NAME& iname, NAMESPACE_INDEX& index, ordered_json& object) {
    object["id"] = iname.get_id();
    object["schema"] = ordered_json::object();
    // The reference into the object is used only during this call. An ordered_json object stores
    // its members in a vector, so adding a member may move the others and leave an older reference
    // dangling.
    vesk_json_fill_schema(iname, object["schema"]);
    if (const HDB_INSTANCE_NAME* parent = iname.get_parent()) object["parent_id"] = parent->get_id();
    if (const HDB_INSTANCE_NAME* group = iname.get_group()) object["group_id"] = group->get_id();
    // A group contains its members; no name here excludes any.
    if (!iname.get_members().empty()) object["contains"] = name_ids(iname.get_members());
    const std::vector<HDB_INSTANCE_NAME*> children = iname.children();
    if (!children.empty()) object["children"] = name_ids(children);
    object["flags"] = HDB_INSTANCE_NAME::get_flag_text(iname.get_flags());
    // These are the options that target this name, gathered from assignments throughout the
    // sections. Each of them also appears under its own assignment.
    const std::vector<const HDB_OPTION*>& options = index.options_of(&iname);
    if (options.empty()) return;
    object["options"] = ordered_json::array();
    for (const HDB_OPTION* option : options) {
        object["options"].push_back(ordered_json::object());
        vesk_json_fill_option(*option, index, object["options"].back());
    }
}

void vesk_json_add_names(const std::vector<HDB_INSTANCE_NAME*>& names, NAMESPACE_INDEX& index, ordered_json& array) {
    for (const HDB_INSTANCE_NAME* iname : names) {
        // The element is appended empty and filled in place, which saves a copy. That works
        // because nothing else is appended to the array until the fill returns.
        array.push_back(ordered_json::object());
        vesk_json_fill_name(*iname, index, array.back());
    }
}

// The names of the assignment flags the document lists, in their order.
constexpr std::pair<int, const char*> assignment_flag_names[] = {
    {HDB_ASSIGNMENT::FLAG_SYSTEM_MADE, "FROM_NETLIST"},
    {HDB_ASSIGNMENT::FLAG_9, "IS_DEFAULT_VALUE"},
    {HDB_ASSIGNMENT::FLAG_12, "MOVED_BY_COMPILER"},
    {HDB_ASSIGNMENT::FLAG_14, "CONSUMED"},
};

void vesk_json_fill_assignment(const HDB_ASSIGNMENT& assignment, NAMESPACE_INDEX& index, ordered_json& object) {
    object["key"] = index.key_of(&assignment);
    // The user name is preferred; a type without one falls back to its general string form, so the
    // member is always present.
    const char* type = acf_get_variable_user_name(assignment.get_acf_type());
    object["type"] = type != nullptr ? type : acf_variable_type_to_string(assignment.get_acf_type());
    if (assignment.is_parameter()) object["name"] = assignment.get_parameter_str();
    object["value"] = assignment.get_value_str();
    if (!assignment.get_target_str().empty()) object["to"] = assignment.get_target_str();
    if (!assignment.get_source_str().empty()) object["from"] = assignment.get_source_str();
    if (!assignment.options().empty()) {
        object["options"] = ordered_json::array();
        for (const auto& option : assignment.options()) {
            object["options"].push_back(ordered_json::object());
            vesk_json_fill_option(*option, index, object["options"].back());
        }
    }
    ordered_json flags = ordered_json::array();
    for (const auto& [flag, name] : assignment_flag_names)
        if (assignment.test_flag(flag)) flags.push_back(name);
    if (!flags.empty()) object["flags"] = flags;
    ordered_json arguments = ordered_json::object();
    // The outer loop runs over type numbers, so arguments come out in type order however they are
    // stored: type 2 stored before type 1 is still written after it. The break keeps the first
    // entry of a type and ignores later duplicates. An empty value is written as "1".
    for (int type_number = 1; type_number <= ACF_ARGUMENT_TYPE_LAST; ++type_number) {
        for (const auto& [argument, value] : assignment.get_info_arguments()) {
            if (argument != type_number) continue;
            // A later type of the same name takes the member's place.
            arguments[acf_get_argument_zek_name(type_number)] = value.empty() ? "1" : value;
            break;
        }
    }
    if (!arguments.empty()) object["arguments"] = arguments;
}

// Declared ahead because add_sections and fill_section_members call each other to descend through
// nested subsections.
void fill_section_members(const HDB_SECTION& section, NAMESPACE_INDEX& index, ordered_json& object);

void add_sections(const std::vector<const HDB_SECTION*>& sections, NAMESPACE_INDEX& index, ordered_json& object) {
    // With no sections the member is left out altogether, which also ends the recursion at a leaf
    // section.
    if (sections.empty()) return;
    object["sections"] = ordered_json::array();
    for (const HDB_SECTION* sub : sections) {
        object["sections"].push_back(ordered_json::object());
        fill_section_members(*sub, index, object["sections"].back());
    }
}

void fill_section_members(const HDB_SECTION& section, NAMESPACE_INDEX& index, ordered_json& object) {
    object["key"] = index.key_of(&section);
    object["name"] = section.get_name();
    // Kind 0 gets no type member. Another kind without a known name is written as its decimal
    // number, still as a string.
    if (section.get_kind() != 0) {
        const char* type = acf_get_section_name(section.get_kind());
        object["type"] = type != nullptr ? type : std::to_string(section.get_kind());
    }
    if (section.size() != 0) {
        object["assignments"] = ordered_json::array();
        for (const auto& assignment : section.all_assignments()) {
            object["assignments"].push_back(ordered_json::object());
            vesk_json_fill_assignment(*assignment, index, object["assignments"].back());
        }
    }
    // Copied into a vector of const pointers because a vector of HDB_SECTION* does not convert to
    // one.
    const std::vector<HDB_SECTION*> subs = section.subsections(0);
    add_sections(std::vector<const HDB_SECTION*>(subs.begin(), subs.end()), index, object);
}

// A source component is written as a section holding the sections of its
// assignments, then its identifier.
void vesk_json_add_components(const std::vector<HDB_SOURCE_COMPONENT*>& components, NAMESPACE_INDEX& index,
                              ordered_json& array) {
    for (const HDB_SOURCE_COMPONENT* component : components) {
        array.push_back(ordered_json::object());
        // Stays valid for the rest of the loop body, since the array next grows at the start of
        // the following iteration.
        ordered_json& object = array.back();
        object["key"] = index.key_of(component);
        object["name"] = component->get_name();
        add_sections(index.component_sections(component), index, object);
        object["id"] = component->get_id();
    }
}

// The namespace as the root section: the sections that no source component
// holds.
void vesk_json_fill_section(const HDB_NAMESPACE& ns, NAMESPACE_INDEX& index, ordered_json& object) {
    // The index was built from this same namespace object, so the lookup finds the number reserved
    // between the components and the root sections.
    object["key"] = index.key_of(&ns);
    object["name"] = "";
    add_sections(index.root_sections(), index, object);
}

}  // namespace

// Starts at depth 0 and adds no newline after the last character.
std::string vesk_json_write(const ordered_json& value) {
    std::string out;
    write_value(value, 0, out);
    return out;
}

// A null namespace leaves the document untouched, without even empty members. Otherwise the
// document must be null or already an object, as indexing another kind by name throws.
void vesk_json_dump_hdb(const HDB_NAMESPACE* ns, ordered_json& document) {
    if (ns == nullptr) return;
    // Built before any writing because the names come first yet their options cite assignment
    // keys. Numbering on demand would give those assignments the lowest keys, out of step with the
    // sections.
    NAMESPACE_INDEX index(*ns);
    document["names"] = ordered_json::array();
    vesk_json_add_names(ns->local_unordered_names(), index, document["names"]);
    document["components"] = ordered_json::array();
    vesk_json_add_components(ns->get_source_components(), index, document["components"]);
    document["root_section"] = ordered_json::object();
    vesk_json_fill_section(*ns, index, document["root_section"]);
}
