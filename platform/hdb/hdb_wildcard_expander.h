// Expansion of entity and wildcard assignments: an assignment made on an
// entity applies to every instance of that entity, and an assignment whose
// target is a wildcard pattern applies to every instance name whose path
// (below its namespace's root, no leading bar) matches it. Expanding makes
// the options on the instance names; an instance that is a target already
// is left as it is, so expanding twice changes nothing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class HDB_INSTANCE_NAME;
class HDB_NAMESPACE;

// Applies the entity assignments of the instance's source component to the
// instance (no target) or to the named instance below it; the number of
// options made.
size_t hdb_expand_entity_assignments(HDB_INSTANCE_NAME* iname);

class HDB_ENTITY_WILDCARD_EXPANDER {
public:
    // top: the design's top namespace; with dump, each option made is
    // recorded as a line of dump_lines().
    HDB_ENTITY_WILDCARD_EXPANDER(HDB_NAMESPACE* top, bool expand_entities, bool dump);

    // Entity assignments of every instance name, then the wildcard-target
    // assignments of each namespace's own sections; the options made.
    size_t expand_assignments_given_namespaces(const std::vector<HDB_NAMESPACE*>& namespaces);
    // The project-wide wildcard-target assignments of the namespace applied
    // to its instance names; the options made.
    size_t init_wildcarded_assignments(HDB_NAMESPACE* ns);

    const std::vector<std::string>& dump_lines() const { return m_dump_lines; }

private:
    std::vector<std::string>* dump_sink() { return m_dump ? &m_dump_lines : nullptr; }

    HDB_NAMESPACE* m_top;
    bool m_expand_entities;
    bool m_dump;
    std::vector<std::string> m_dump_lines;
};
