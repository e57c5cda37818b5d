/*
 * Turns the assignments of a namespace into text lines that can be compared between runs. All
 * three collectors walk the sections through one visitor and format with one function, and they
 * differ in which assignments they keep and what they put in front. The per-node collector first
 * indexes assignments by the instance name they target, then walks the netlist's nodes and looks
 * each name up in that index. Results are added to the caller's multiset, which is not cleared.
 */
#include "sutil/sutil_regtest.h"

#include <unordered_map>
#include <vector>

#include "acf/acf.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "sgate/sgate.h"

namespace {

std::string assignment_line(const HDB_ASSIGNMENT& a) {
    std::string line;
    if (a.is_parameter()) {
        line = "PARAMETER " + a.get_name();
    } else {
        // A type without a user name falls back to its type string, so the line still names the
        // variable.
        const char* user = acf_get_variable_user_name(a.get_type());
        line = user ? user : acf_variable_type_to_string(a.get_type());
    }
    line += " = {" + a.get_value_str() + "}";
    if (!a.get_source_str().empty()) line += " -from " + a.get_source_str();
    if (!a.get_target_str().empty()) line += " -to " + a.get_target_str();
    if (!a.get_entity_str().empty()) line += " -entity " + a.get_entity_str();
    if (a.get_section() && !a.get_section()->get_name().empty()) line += " -section_id " + a.get_section()->get_name();
    return line;
}

template <typename F>
void for_each_assignment(const HDB_NAMESPACE* ns, F&& f) {
    // A null namespace means no visits, so the collectors then add nothing.
    if (!ns) return;
    for (const auto& section : ns->sections())
        for (const auto& a : section->all_assignments()) f(*a);
}

}  // namespace

void sutil_collect_assignments_on_nodes(const CDB_SGATE_HIERARCHY* hierarchy, SUTIL_REGTEST_LINES& lines,
                                        const HDB_NAMESPACE* names) {
    const CDB_SGATE_NETLIST* netlist = hierarchy ? hierarchy->get_netlist() : nullptr;
    if (!netlist) return;
    const HDB_NAMESPACE* ns = names ? names : hierarchy->get_namespace();
    if (!ns && hierarchy->get_instance_name()) ns = hierarchy->get_instance_name()->get_namespace();
    // The assignments by the name they apply to.
    std::unordered_map<const HDB_INSTANCE_NAME*, std::vector<const HDB_ASSIGNMENT*>> on_name;
    // The callback uses ns without a check because it runs only when ns is not null.
    for_each_assignment(ns, [&](const HDB_ASSIGNMENT& a) {
        std::vector<const HDB_INSTANCE_NAME*> targets;
        for (const auto& o : a.options())
            if (o->cast_target_to_iname()) targets.push_back(o->cast_target_to_iname());
        // The target text is resolved as a path only when no option gave an instance name.
        if (targets.empty() && !a.get_target_str().empty())
            if (const HDB_INSTANCE_NAME* n = ns->find_instance_name_from_path(a.get_target_str()))
                targets.push_back(n);
        for (const HDB_INSTANCE_NAME* n : targets) {
            auto& list = on_name[n];
            // Two options of one assignment may target the same name. Assignments are visited one
            // after another, so a repeat can only be the last entry, and comparing with back() is
            // enough to keep one line per assignment.
            if (list.empty() || list.back() != &a) list.push_back(&a);
        }
    });
    for (const CDB_SGATE_NODE* node : netlist->nodes()) {
        const HDB_INSTANCE_NAME* name = node ? node->get_instance_name() : nullptr;
        auto it = name ? on_name.find(name) : on_name.end();
        if (it == on_name.end()) continue;
        for (const HDB_ASSIGNMENT* a : it->second) lines.insert(name->get_short_hpath() + " : " + assignment_line(*a));
    }
}

void sutil_collect_global_assignments(const HDB_NAMESPACE* ns, SUTIL_REGTEST_LINES& lines) {
    for_each_assignment(ns, [&](const HDB_ASSIGNMENT& a) {
        // Only target and source exclude an assignment; one with just an entity or a section is
        // still collected.
        if (a.get_target_str().empty() && a.get_source_str().empty()) lines.insert(assignment_line(a));
    });
}

void sutil_collect_cap_inst_assignments(const HDB_NAMESPACE* ns, const std::string& prefix,
                                        SUTIL_REGTEST_LINES& lines) {
    for_each_assignment(ns, [&](const HDB_ASSIGNMENT& a) { lines.insert(prefix + assignment_line(a)); });
}
