/*
 * Answers questions about options from the side of the instance name, and moves, copies or
 * rebuilds them. Names are not asked for their options here; the queries scan the namespace's
 * assignments and compare pointers, so target text that has not been turned into an option is not
 * seen. Moving an option or changing a variable destroys the old object and creates a new one, so
 * callers must go on with the returned pointer. The section helpers come in pairs, one that only
 * finds and one that creates on demand.
 */
#include "hdb/hdb_asgn_support.h"

#include <functional>

#include "acf/acf.h"

namespace {

// Each section is added before its children: A with child A1, followed by B, gives A, A1, B.
void collect_sections(const HDB_SECTION* s, std::vector<HDB_SECTION*>& out) {
    for (HDB_SECTION* sub : s->subsections()) {
        out.push_back(sub);
        collect_sections(sub, out);
    }
}

// Every assignment of the namespace, sections in pre-order.
template <typename F>
void each_assignment(const HDB_NAMESPACE* ns, F&& f) {
    if (!ns) return;
    std::vector<HDB_SECTION*> all;
    for (auto& s : ns->sections()) {
        all.push_back(s.get());
        collect_sections(s.get(), all);
    }
    // The section list is complete before f runs, but assignments are read from the live vector,
    // so f must not add or remove any.
    for (HDB_SECTION* s : all)
        for (auto& a : s->all_assignments()) f(a.get());
}

}  // namespace

std::vector<HDB_OPTION*> hdb_options_of(const HDB_INSTANCE_NAME* iname) {
    std::vector<HDB_OPTION*> out;
    if (!iname) return out;
    each_assignment(iname->get_namespace(), [&](HDB_ASSIGNMENT* a) {
        // One assignment can contribute several options here, one for each source paired with
        // iname.
        for (auto& o : a->options())
            if (o->cast_target_to_iname() == iname) out.push_back(o.get());
    });
    return out;
}

std::vector<HDB_OPTION*> hdb_source_options_of(const HDB_INSTANCE_NAME* iname) {
    std::vector<HDB_OPTION*> out;
    if (!iname) return out;
    each_assignment(iname->get_namespace(), [&](HDB_ASSIGNMENT* a) {
        for (auto& o : a->options())
            if (o->cast_source_to_iname() == iname) out.push_back(o.get());
    });
    return out;
}

// Counts options that target iname; being only a source gives false.
bool hdb_has_options(const HDB_INSTANCE_NAME* iname) { return !hdb_options_of(iname).empty(); }

bool hdb_is_target_of(const HDB_INSTANCE_NAME* iname, const HDB_ASSIGNMENT* a) {
    if (!iname || !a) return false;
    for (auto& o : a->options())
        if (o->cast_target_to_iname() == iname) return true;
    return false;
}

bool hdb_is_src_of(const HDB_INSTANCE_NAME* iname, const HDB_ASSIGNMENT* a) {
    if (!iname || !a) return false;
    for (auto& o : a->options())
        if (o->cast_source_to_iname() == iname) return true;
    return false;
}

// Takes the first match, looks at iname alone and has no fallback to ancestors or project-wide
// settings, unlike HDB_OPTION::get_option.
HDB_OPTION* hdb_find_single_option(const HDB_INSTANCE_NAME* iname, int var, const std::string& param_name) {
    for (HDB_OPTION* o : hdb_options_of(iname)) {
        HDB_ASSIGNMENT* a = o->get_assignment();
        if (a->get_type() != var) continue;
        if (!param_name.empty() && a->get_parameter_str() != param_name) continue;
        return o;
    }
    return nullptr;
}

bool hdb_section_is_target_of(const HDB_ASSIGNMENT* a) {
    if (!a) return false;
    for (auto& o : a->options())
        if (!o->cast_target_to_iname() && !o->cast_source_to_iname()) return true;
    return false;
}

// Repeated calls return the same option, since create_option reuses the null pair. Once attached,
// the assignment has an option, so get_global_option passes over it.
HDB_OPTION* hdb_attach_to_holding_section(HDB_ASSIGNMENT* a) {
    return a ? a->create_option(nullptr, nullptr) : nullptr;
}

HDB_OPTION* hdb_adopt_option(HDB_INSTANCE_NAME* to, HDB_OPTION* o) {
    if (!to || !o) return nullptr;
    HDB_ASSIGNMENT* a = o->get_assignment();
    // Assignment and source are read first because destroy_option frees o. If the assignment
    // already links this source to the new target, that option is returned and the two become one.
    HDB_INSTANCE_NAME* source = o->cast_source_to_iname();
    if (o->cast_target_to_iname() == to) return o;
    a->destroy_option(o);
    return a->create_option(source, to);
}

HDB_OPTION* hdb_adopt_source_option(HDB_INSTANCE_NAME* to, HDB_OPTION* o) {
    if (!to || !o) return nullptr;
    HDB_ASSIGNMENT* a = o->get_assignment();
    HDB_INSTANCE_NAME* target = o->cast_target_to_iname();
    if (o->cast_source_to_iname() == to) return o;
    a->destroy_option(o);
    return a->create_option(to, target);
}

HDB_OPTION* hdb_duplicate_option(HDB_INSTANCE_NAME* to, HDB_OPTION* o, bool as_target) {
    if (!to || !o) return nullptr;
    HDB_ASSIGNMENT* a = o->get_assignment();
    HDB_SECTION* s = a->get_section();
    if (!s) return nullptr;
    // The copy starts without options and receives just the one made below; o and its assignment
    // stay as they are.
    HDB_ASSIGNMENT* copy = s->create_assignment(a->info());
    return as_target ? copy->create_option(o->cast_source_to_iname(), to)
                     : copy->create_option(to, o->cast_target_to_iname());
}

HDB_ASSIGNMENT* hdb_change_assignment_variable(HDB_ASSIGNMENT* a, int new_variable) {
    if (!a || !a->get_section()) return a;
    HDB_SECTION* s = a->get_section();
    // Info and links are copied by value because destroy_assignment frees a with its options.
    // Building a new assignment also derives the name again from the new variable.
    HDB_CREATE_ASGN_INFO info = a->info();
    info.variable = new_variable;
    std::vector<std::pair<HDB_INSTANCE_NAME*, HDB_INSTANCE_NAME*>> links;
    for (auto& o : a->options()) links.emplace_back(o->cast_source_to_iname(), o->cast_target_to_iname());
    s->destroy_assignment(a);
    HDB_ASSIGNMENT* b = s->create_assignment(info);
    for (auto& [source, target] : links) b->create_option(source, target);
    return b;
}

HDB_SECTION* hdb_namespace_section(HDB_NAMESPACE* ns) { return ns ? ns->get_global_section() : nullptr; }

std::vector<HDB_SECTION*> hdb_namespace_subsections(HDB_NAMESPACE* ns) {
    std::vector<HDB_SECTION*> out;
    if (!ns) return out;
    // Fetched before the loop, since making the global section on demand would grow the vector
    // being iterated.
    HDB_SECTION* own = hdb_namespace_section(ns);
    for (auto& s : ns->sections())
        if (s.get() != own) out.push_back(s.get());
    return out;
}

HDB_SECTION* hdb_chip_section(HDB_NAMESPACE* ns) {
    return ns ? ns->find_section(ACF_SECTION_TYPE_CHIP, "") : nullptr;
}

HDB_SECTION* hdb_create_chip_section(HDB_NAMESPACE* ns) {
    return ns ? ns->create_section(ACF_SECTION_TYPE_CHIP, "") : nullptr;
}

// Creates the section if needed, so use hdb_find_component_section for a query that must leave the
// namespace unchanged.
HDB_SECTION* hdb_component_section(HDB_SOURCE_COMPONENT* c) {
    return c ? c->get_namespace()->create_section(ACF_SECTION_TYPE_COMPONENT, c->get_component_name_str()) : nullptr;
}

HDB_SECTION* hdb_find_component_section(const HDB_SOURCE_COMPONENT* c) {
    return c ? c->get_namespace()->find_section(ACF_SECTION_TYPE_COMPONENT, c->get_component_name_str()) : nullptr;
}

HDB_ASSIGNMENT* hdb_component_create_assignment_in_subsection(HDB_SOURCE_COMPONENT* c,
                                                              const HDB_CREATE_ASGN_INFO& info) {
    HDB_SECTION* own = hdb_component_section(c);
    if (!own) return nullptr;
    HDB_CREATE_ASGN_INFO i = info;
    // Filled in before the comparison, so a repeat import matches: for component fifo, an empty
    // entity becomes fifo, as it was stored the first time.
    if (i.entity.empty()) i.entity = c->get_component_name_str();
    // An equal assignment already there is handed back rather than repeated,
    // so importing the same settings twice leaves one copy.
    if (HDB_SECTION* sub = own->find_section(i.section_kind, i.section_name))
        for (auto& a : sub->all_assignments()) {
            const HDB_CREATE_ASGN_INFO& o = a->info();
            // Flags, kind and the extra texts are not compared; an assignment differing only in
            // those is returned with its old values.
            if (o.variable == i.variable && o.is_parameter == i.is_parameter && o.parameter_name == i.parameter_name &&
                o.value == i.value && o.target == i.target && o.source == i.source && o.origin == i.origin &&
                o.entity == i.entity && o.arguments == i.arguments)
                return a.get();
        }
    return own->create_assignment_in_subsection(i);
}

std::vector<HDB_SECTION*> hdb_all_subsections(const HDB_SECTION* s) {
    std::vector<HDB_SECTION*> out;
    if (s) collect_sections(s, out);
    return out;
}

// Searches s itself, not its sub-sections, and the name must match in case.
HDB_ASSIGNMENT* hdb_find_parameter(const HDB_SECTION* s, const std::string& name) {
    return s ? s->find_parameter(name) : nullptr;
}
