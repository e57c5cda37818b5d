/*
 * Turns stored assignments into options on instance names, along two paths. Entity assignments
 * come from the section of an instance's source component and go to that instance or a named one
 * below it. Wildcard assignments come from a namespace's sections and go to the names whose paths
 * match a pattern. Both paths end in apply, which skips a name that is a target already, so the
 * counts cover new options only.
 */
#include "hdb/hdb_wildcard_expander.h"

#include <string>
#include <string_view>

#include "acf/acf.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_asgn_support.h"
#include "rusk/rusk.h"

namespace {

// Makes the assignment's option on the target unless it is one already.
size_t apply(HDB_ASSIGNMENT* a, HDB_INSTANCE_NAME* target, std::vector<std::string>* dump) {
    if (target == nullptr || hdb_is_target_of(target, a)) return 0;
    if (a->create_option(nullptr, target) == nullptr) return 0;
    if (dump) dump->push_back(a->debug_repr() + " -> " + target->get_short_hpath());
    return 1;
}

// Visits a name before its children, so fn sees parents first.
template <typename FN>
void walk(HDB_INSTANCE_NAME* iname, FN&& fn) {
    fn(iname);
    for (HDB_INSTANCE_NAME* child : iname->children()) walk(child, fn);
}

// A wildcard-target assignment applied to every matching name of ns.
size_t expand_wildcard(HDB_ASSIGNMENT* a, HDB_NAMESPACE* ns, std::vector<std::string>* dump) {
    if (!a->test_flag(HDB_ASSIGNMENT::FLAG_WILDCARD_TARGET) || a->get_target_str().empty()) return 0;
    HDB_INSTANCE_NAME* root = ns->get_root();
    if (root == nullptr) return 0;
    // Paths are matched without their leading bar, which a target may have.
    std::string_view target = a->get_target_str();
    // The empty target was ruled out above, so front() is defined. One bar is removed: "|a|u*" is
    // matched as "a|u*".
    if (target.front() == '|') target.remove_prefix(1);
    RUSK_REGEXP pattern(gen_wildcard_to_reg_expr(target), false);
    size_t made = 0;
    walk(root, [&](HDB_INSTANCE_NAME* n) {
        // The root is no candidate, since paths are taken relative to it.
        if (n == root) return;
        std::string path;
        n->get_hierarchy_path(root, path, false, HDB_HPATH_FORMAT_NO_LEADING_BAR);
        if (pattern.match_exists(path)) made += apply(a, n, dump);
    });
    return made;
}

size_t expand_wildcards_of(const HDB_SECTION* section, HDB_NAMESPACE* ns, std::vector<std::string>* dump) {
    size_t made = 0;
    for (const auto& a : section->all_assignments()) made += expand_wildcard(a.get(), ns, dump);
    for (HDB_SECTION* sub : section->subsections()) made += expand_wildcards_of(sub, ns, dump);
    return made;
}

}  // namespace

// Returns 0 for a null instance, one without a component, or a component without a section.
size_t hdb_expand_entity_assignments(HDB_INSTANCE_NAME* iname) {
    HDB_SOURCE_COMPONENT* component = iname ? iname->get_source_component() : nullptr;
    const HDB_SECTION* own = component ? hdb_find_component_section(component) : nullptr;
    if (own == nullptr) return 0;
    size_t made = 0;
    for (HDB_SECTION* section : hdb_all_subsections(own)) {
        for (const auto& a : section->all_assignments()) {
            // Wildcard targets are left to expand_wildcard, which matches them against paths
            // instead of looking up one name.
            if (a->test_flag(HDB_ASSIGNMENT::FLAG_WILDCARD_TARGET)) continue;
            const std::string& target = a->get_target_str();
            HDB_INSTANCE_NAME* t =
                target.empty() ? iname : iname->find_in_descendants(target, false, HDB_SCOPE_MEMBERS);
            // A target that was not found arrives here as null, and apply counts it as 0.
            made += apply(a.get(), t, nullptr);
        }
    }
    return made;
}

HDB_ENTITY_WILDCARD_EXPANDER::HDB_ENTITY_WILDCARD_EXPANDER(HDB_NAMESPACE* top, bool expand_entities, bool dump)
    : m_top(top), m_expand_entities(expand_entities), m_dump(dump) {}

size_t HDB_ENTITY_WILDCARD_EXPANDER::expand_assignments_given_namespaces(
    const std::vector<HDB_NAMESPACE*>& namespaces) {
    size_t made = 0;
    for (HDB_NAMESPACE* ns : namespaces) {
        if (ns == nullptr || ns->get_root() == nullptr) continue;
        if (m_expand_entities)
            walk(ns->get_root(), [&](HDB_INSTANCE_NAME* n) { made += hdb_expand_entity_assignments(n); });
        // Global sections are passed over here because init_wildcarded_assignments handles exactly
        // those; a caller wanting both kinds makes both calls.
        for (const auto& section : ns->sections())
            if (section->get_kind() != ACF_SECTION_TYPE_GLOBAL)
                made += expand_wildcards_of(section.get(), ns, dump_sink());
    }
    return made;
}

size_t HDB_ENTITY_WILDCARD_EXPANDER::init_wildcarded_assignments(HDB_NAMESPACE* ns) {
    // A null namespace selects the top one given to the constructor.
    if (ns == nullptr) ns = m_top;
    if (ns == nullptr) return 0;
    size_t made = 0;
    for (const auto& section : ns->sections())
        if (section->get_kind() == ACF_SECTION_TYPE_GLOBAL) made += expand_wildcards_of(section.get(), ns, dump_sink());
    return made;
}
