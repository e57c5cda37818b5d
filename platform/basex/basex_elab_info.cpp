/*
 * Collects the settings a front end reports and copies, merges or drops them between information
 * objects. Each list is created by its first registration, and clearing or giving it away returns
 * the pointer to null, which the getters then report. Copies are deep for the lists, while
 * namespace, string table and facade stay shared pointers.
 */
#include "basex/basex_elab_info.h"

#include "sgate/sgate.h"

namespace {

// The record gets its own clone, so the caller's location need not outlive the call; null gives an
// empty location.
BASEX_LOCATION copy_location(const MSG_LOCATION_SCHEMA* loc) {
    return BASEX_LOCATION(loc ? loc->clone() : nullptr);
}

// Splicing relinks the nodes, so no text or location is copied, and the new entries follow those
// already in the list.
template <typename LIST>
void append_list(std::unique_ptr<LIST>& into, std::unique_ptr<LIST>& from) {
    // Returning before the list is made keeps two absent lists absent.
    if (!from) return;
    if (!into) into = std::make_unique<LIST>();
    into->splice(into->end(), *from);
    from.reset();
}

template <typename LIST>
std::unique_ptr<LIST> copy_list(const std::unique_ptr<LIST>& from) {
    return from ? std::make_unique<LIST>(*from) : nullptr;
}

}  // namespace

void BASEX_ELAB_INFO_CORE::register_assignment(std::optional<std::string> section_id, std::optional<std::string> from,
                                               std::optional<std::string> to, int variable,
                                               std::optional<std::string> value, const MSG_LOCATION_SCHEMA* location) {
    if (!m_asgn_list) m_asgn_list = std::make_unique<ASGN_LIST>();
    BASEX_ASGN_TYPE a;
    a.section_id = std::move(section_id);
    a.from = std::move(from);
    a.to = std::move(to);
    a.variable = variable;
    a.value = std::move(value);
    a.location = copy_location(location);
    m_asgn_list->push_back(std::move(a));
}

void BASEX_ELAB_INFO_CORE::register_vrfx_only_assignment(const std::string& name, std::optional<std::string> value,
                                                            const MSG_LOCATION_SCHEMA* location,
                                                            std::optional<std::string> to) {
    if (!m_vrfx_only_list) m_vrfx_only_list = std::make_unique<VRFX_ONLY_LIST>();
    m_vrfx_only_list->push_back({name, std::move(value), copy_location(location), std::move(to)});
}

void BASEX_ELAB_INFO_CORE::register_invalid_assignment(const std::string& name, std::optional<std::string> value,
                                                       const MSG_LOCATION_SCHEMA* location,
                                                       BASEX_INVALID_ASSIGNMENT_REASON reason,
                                                       std::optional<std::string> to) {
    if (!m_invalid_list) m_invalid_list = std::make_unique<INVALID_LIST>();
    // The values fill the struct by position, so their order must match the field order, with the
    // reason before the target.
    m_invalid_list->push_back({name, std::move(value), copy_location(location), reason, std::move(to)});
}

void BASEX_ELAB_INFO_CORE::take_source_assignments(BASEX_ELAB_INFO_CORE&& other) {
    // Splicing a whole list into itself is undefined, and the reset would then drop it.
    if (&other == this) return;
    append_list(m_asgn_list, other.m_asgn_list);
    append_list(m_vrfx_only_list, other.m_vrfx_only_list);
    append_list(m_invalid_list, other.m_invalid_list);
}

void BASEX_ELAB_INFO_CORE::clear_source_assignments() {
    m_asgn_list.reset();
    m_vrfx_only_list.reset();
    m_invalid_list.reset();
}

// Serves both copy construction and copy assignment, so a new member must be added here or copies
// lose it.
void BASEX_ELAB_INFO_CORE::copy_from(const BASEX_ELAB_INFO_CORE& o) {
    m_asgn_list = copy_list(o.m_asgn_list);
    m_vrfx_only_list = copy_list(o.m_vrfx_only_list);
    m_invalid_list = copy_list(o.m_invalid_list);
    m_namespace = o.m_namespace;
    m_string_table = o.m_string_table;
    m_facade = o.m_facade;
    m_used_ports = o.m_used_ports;
    m_ordered_port_size = o.m_ordered_port_size;
    m_used_ordered_ports.reset();
    if (o.m_used_ordered_ports) {
        // The array does not know its length; the separately set size must not exceed it.
        m_used_ordered_ports = std::make_unique<bool[]>(o.m_ordered_port_size);
        for (size_t i = 0; i < o.m_ordered_port_size; ++i) m_used_ordered_ports[i] = o.m_used_ordered_ports[i];
    }
    m_port_entries = o.m_port_entries;
    m_relevant_parameters = o.m_relevant_parameters;
}

// The pointer is consumed although the answer is false, so the caller must not use or delete it
// afterwards.
bool BASEX_ELAB_INFO_CORE::adopt_sgate_hierarchy(CDB_SGATE_HIERARCHY* hierarchy) {
    // Nothing here holds a netlist; the stage's information does.
    delete hierarchy;
    return false;
}
