/*
 * Keeps settings in a tree and works out which one applies to an instance name. A namespace owns
 * sections, a section owns sub-sections and assignments, and an assignment owns the options tying
 * it to names; unique_ptr holds them, so raw pointers handed out last until the object is
 * destroyed. Look-ups scan the whole tree depth first, and that order decides between several
 * matching assignments. A match by target text attaches an option on the spot, so even a look-up
 * on a const name can change an assignment.
 */
#include <algorithm>

#include "acf/acf.h"
#include "fio/fio.h"
#include "hdb/hdb.h"

namespace {

// Target text matches a name when it equals the name's path in format 0 or 1.
bool target_matches(const std::string& target, const HDB_INSTANCE_NAME* n) {
    // Assignments without target text match no name here; get_global_option deals with them.
    if (target.empty()) return false;
    std::string p0 = n->get_short_hpath(HDB_HPATH_FORMAT_SHORT);
    if (target == p0) return true;
    // The second accepted form drops the first character: for a path /a/b, both /a/b and a/b
    // match. The path must not be empty, since substr(1) throws on an empty string.
    return target == p0.substr(1);
}

// Visits a section's own assignments before those of its sub-sections. Callbacks may add options,
// but must not add or destroy assignments, because the loop runs directly over the section's
// vector.
template <typename F>
void for_each_assignment(const HDB_NAMESPACE* ns, F&& f) {
    std::function<void(const HDB_SECTION*)> walk = [&](const HDB_SECTION* s) {
        for (auto& a : s->all_assignments()) f(a.get());
        for (HDB_SECTION* sub : s->subsections()) walk(sub);
    };
    for (auto& s : ns->sections()) walk(s.get());
}

}  // namespace

// ---------------------------------------------------------------------------
// Options
// ---------------------------------------------------------------------------

const std::string& HDB_OPTION::get_name() const { return m_assignment->get_name(); }
const std::string& HDB_OPTION::get_value_str() const { return m_assignment->get_value_str(); }

bool HDB_OPTION::get_bool_value() const {
    const std::string& v = get_value_str();
    // Other texts, such as yes, 2 or an empty value, read as false.
    return fio_equal_nocase(v, "on") || fio_equal_nocase(v, "true") || v == "1";
}

long long HDB_OPTION::get_int_value() const {
    const std::string& v = get_value_str();
    try {
        size_t pos = 0;
        long long x = std::stoll(v, &pos, 10);
        // The whole text must be consumed: 12 gives 12, but 12x stops at position 2 of 3 and gives
        // 0. Empty or out-of-range text makes stoll throw and also ends as 0, so callers cannot
        // tell these from a real 0.
        return pos == v.size() ? x : 0;
    } catch (...) {
        return 0;
    }
}

// Each hit overwrites found, so the last matching assignment in walk order wins.
static HDB_OPTION* option_on_name(const HDB_INSTANCE_NAME* n, int var) {
    HDB_OPTION* found = nullptr;
    for_each_assignment(n->get_namespace(), [&](HDB_ASSIGNMENT* a) {
        if (a->get_type() != var) return;
        for (auto& o : a->options())
            if (o->cast_target_to_iname() == n) found = o.get();
        // This must follow the loop over the options, because create_option may grow that vector.
        // It returns an existing option for the same pair, so repeated look-ups do not pile up
        // options.
        if (target_matches(a->get_target_str(), n)) found = a->create_option(nullptr, const_cast<HDB_INSTANCE_NAME*>(n));
    });
    return found;
}

HDB_OPTION* HDB_OPTION::get_global_option(const HDB_NAMESPACE* ns, int var) {
    if (!ns) return nullptr;
    HDB_OPTION* found = nullptr;
    for_each_assignment(ns, [&](HDB_ASSIGNMENT* a) {
        // Both tests are needed: an assignment without target text may still be tied to names
        // through its options, and then it is not project-wide.
        if (a->get_type() == var && a->get_target_str().empty() && a->options().empty()) found = a->self_option();
    });
    return found;
}

HDB_OPTION* HDB_OPTION::get_option(const HDB_INSTANCE_NAME* iname, int var, bool, int flags) {
    if (!iname) return nullptr;
    for (const HDB_INSTANCE_NAME* n = iname; n; n = n->get_parent()) {
        if (HDB_OPTION* o = option_on_name(n, var)) return o;
        // The default flags (4) let the climb go on to the root; LOOKUP_MULTI alone stops after
        // iname, as 16 & 4 is 0. The project-wide fallback below applies either way.
        if (!(flags & LOOKUP_INHERIT)) break;
    }
    return get_global_option(iname->get_namespace(), var);
}

std::vector<HDB_OPTION*> HDB_OPTION::get_multi_options(const HDB_INSTANCE_NAME* iname, int var, int, bool) {
    std::vector<HDB_OPTION*> out;
    if (!iname) return out;
    for_each_assignment(iname->get_namespace(), [&](HDB_ASSIGNMENT* a) {
        if (a->get_type() != var) return;
        // An assignment yields at most one entry, and an attached option is preferred to a text
        // match. Ancestors are not consulted: if the first and third of three assignments hit
        // iname, the result has two entries.
        HDB_OPTION* hit = nullptr;
        for (auto& o : a->options())
            if (o->cast_target_to_iname() == iname) hit = o.get();
        if (!hit && target_matches(a->get_target_str(), iname))
            hit = a->create_option(nullptr, const_cast<HDB_INSTANCE_NAME*>(iname));
        if (hit) out.push_back(hit);
    });
    return out;
}

// ---------------------------------------------------------------------------
// Assignments
// ---------------------------------------------------------------------------

HDB_ASSIGNMENT::HDB_ASSIGNMENT(HDB_SECTION* section, const HDB_CREATE_ASGN_INFO& info)
    : m_section(section), m_info(info), m_self(this, nullptr, nullptr) {
    // The name is derived once, so a change of variable needs a new assignment. m_self already
    // holds this object's address, which stays fixed because sections keep assignments behind
    // unique_ptr.
    m_name = info.is_parameter ? info.parameter_name : acf_variable_type_to_string(info.variable);
}

std::string HDB_ASSIGNMENT::get_argument_value(int type) const {
    for (auto& [t, v] : m_info.arguments)
        if (t == type) return v;
    return {};
}

// Keeps each pair of source and target unique within the assignment, with null counting as a
// value. Mind the order: source comes first here, but target comes first in the HDB_OPTION
// constructor.
HDB_OPTION* HDB_ASSIGNMENT::create_option(HDB_INSTANCE_NAME* source, HDB_INSTANCE_NAME* target) {
    for (auto& o : m_options)
        if (o->cast_target_to_iname() == target && o->cast_source_to_iname() == source) return o.get();
    m_options.push_back(std::make_unique<HDB_OPTION>(this, target, source));
    return m_options.back().get();
}

// Compares addresses and frees the option, so pointers to it are dead afterwards. The self option
// is not in this vector and gives false.
bool HDB_ASSIGNMENT::destroy_option(HDB_OPTION* o) {
    auto it = std::find_if(m_options.begin(), m_options.end(), [&](auto& p) { return p.get() == o; });
    if (it == m_options.end()) return false;
    m_options.erase(it);
    return true;
}

std::string HDB_ASSIGNMENT::debug_repr() const {
    std::string s = m_name + " = \"" + m_info.value + "\"";
    if (!m_info.target.empty()) s += " -to \"" + m_info.target + "\"";
    if (!m_info.source.empty()) s += " -from \"" + m_info.source + "\"";
    if (!m_info.entity.empty()) s += " -entity \"" + m_info.entity + "\"";
    return s;
}

// An empty target string accepts just assignments without target text, unlike null. The first
// match is returned, whereas get_option takes the last.
HDB_ASSIGNMENT* HDB_ASGN_CONTAINER::find_assignment(int var, const char* target) const {
    for (auto& a : m_assignments)
        if (a->get_type() == var && (!target || a->get_target_str() == target)) return a.get();
    return nullptr;
}

// The comparison is case-sensitive, unlike hdb_get_parameter_option.
HDB_ASSIGNMENT* HDB_ASGN_CONTAINER::find_parameter(const std::string& name) const {
    for (auto& a : m_assignments)
        if (a->is_parameter() && a->get_parameter_str() == name) return a.get();
    return nullptr;
}

bool HDB_ASGN_CONTAINER::destroy_assignment(HDB_ASSIGNMENT* a) {
    auto it = std::find_if(m_assignments.begin(), m_assignments.end(), [&](auto& p) { return p.get() == a; });
    if (it == m_assignments.end()) return false;
    // Frees the assignment's options along with it.
    m_assignments.erase(it);
    return true;
}

// ---------------------------------------------------------------------------
// Sections
// ---------------------------------------------------------------------------

HDB_ASSIGNMENT* HDB_SECTION::create_assignment(const HDB_CREATE_ASGN_INFO& info) {
    // Copies info and does not look for duplicates. Being last in the section, the new assignment
    // outranks its equals there when the last match wins.
    m_assignments.push_back(std::make_unique<HDB_ASSIGNMENT>(this, info));
    return m_assignments.back().get();
}

HDB_ASSIGNMENT* HDB_SECTION::create_assignment_in_subsection(const HDB_CREATE_ASGN_INFO& info) {
    return create_section(info.section_kind, info.section_name)->create_assignment(info);
}

HDB_SECTION* HDB_SECTION::find_section(int kind, const std::string& name) const {
    for (auto& s : m_subsections)
        if ((kind == 0 || s->get_kind() == kind) && s->get_name() == name) return s.get();
    return nullptr;
}

HDB_SECTION* HDB_SECTION::create_section(int kind, const std::string& name) {
    // With kind 0, a section of any kind with that name is reused; if there is none, one of kind 0
    // is made.
    if (HDB_SECTION* s = find_section(kind, name)) return s;
    m_subsections.push_back(std::make_unique<HDB_SECTION>(m_namespace, this, kind, name));
    return m_subsections.back().get();
}

std::vector<HDB_SECTION*> HDB_SECTION::subsections(int kind) const {
    std::vector<HDB_SECTION*> out;
    for (auto& s : m_subsections)
        if (kind == 0 || s->get_kind() == kind) out.push_back(s.get());
    return out;
}

HDB_SECTION* HDB_SECTION::find_section(const HDB_NAMESPACE* ns, int kind, const std::string& name) {
    return ns ? ns->find_section(kind, name) : nullptr;
}

// Made on first use and appended, so its place in the walk depends on when it was first requested.
HDB_SECTION* HDB_NAMESPACE::get_global_section() { return create_section(ACF_SECTION_TYPE_GLOBAL, ""); }

HDB_SECTION* HDB_NAMESPACE::find_section(int kind, const std::string& name) const {
    for (auto& s : m_sections)
        if ((kind == 0 || s->get_kind() == kind) && s->get_name() == name) return s.get();
    return nullptr;
}

HDB_SECTION* HDB_NAMESPACE::create_section(int kind, const std::string& name) {
    if (HDB_SECTION* s = find_section(kind, name)) return s;
    m_sections.push_back(std::make_unique<HDB_SECTION>(this, nullptr, kind, name));
    return m_sections.back().get();
}

std::vector<HDB_OPTION*> HDB_NAMESPACE::get_all_generated_options(int var, bool) const {
    std::vector<HDB_OPTION*> out;
    for_each_assignment(this, [&](HDB_ASSIGNMENT* a) {
        if (a->get_type() != var) return;
        // The self option stands in for an assignment without options: one assignment with none
        // and one with two give three entries.
        if (a->options().empty()) out.push_back(a->self_option());
        for (auto& o : a->options()) out.push_back(o.get());
    });
    return out;
}

size_t HDB_NAMESPACE::restore_p2p_source_link(HDB_INSTANCE_NAME* root, bool) {
    if (root == nullptr) return 0;
    size_t restored = 0;
    for_each_assignment(this, [&](HDB_ASSIGNMENT* a) {
        if (a->get_source_str().empty()) return;
        for (auto& o : a->options()) {
            if (o->cast_source_to_iname() != nullptr) continue;
            HDB_INSTANCE_NAME* source = root->find_in_descendants(a->get_source_str());
            // Names not found below root stay unlinked, so a later call with another root can
            // still resolve them. Options that already have a source are neither changed nor
            // counted.
            if (source == nullptr) continue;
            o->set_source(source);
            ++restored;
        }
    });
    return restored;
}

size_t HDB_NAMESPACE::remove_any_if_not_p2p_assignment() {
    size_t removed = 0;
    for_each_assignment(this, [&](HDB_ASSIGNMENT* a) {
        if (!a->get_source_str().empty()) return;
        for (auto& o : a->options()) {
            if (o->cast_source_to_iname() == nullptr) continue;
            // Just the link is cleared; the option stays in its assignment, so the result counts
            // links.
            o->set_source(nullptr);
            ++removed;
        }
    });
    return removed;
}

HDB_ASSIGNMENT* hdb_set_assignment(HDB_NAMESPACE* ns, int var, const std::string& value, const std::string& target) {
    HDB_SECTION* g = ns->get_global_section();
    // Searches the global section alone. A replaced value keeps the assignment's options and its
    // place in the order; ns must not be null.
    if (HDB_ASSIGNMENT* a = g->find_assignment(var, target.c_str())) {
        a->set_value(value);
        return a;
    }
    HDB_CREATE_ASGN_INFO info;
    info.section_kind = ACF_SECTION_TYPE_GLOBAL;
    info.variable = var;
    info.value = value;
    info.target = target;
    return g->create_assignment(info);
}

// ---------------------------------------------------------------------------
// Parameter options of instances
// ---------------------------------------------------------------------------

HDB_OPTION* hdb_get_parameter_option(const HDB_INSTANCE_NAME* iname, const std::string& name) {
    if (!iname) return nullptr;
    HDB_OPTION* found = nullptr;
    for_each_assignment(iname->get_namespace(), [&](HDB_ASSIGNMENT* a) {
        // The walk cannot stop early, so this test skips the rest once found is set: the first
        // matching assignment wins. Target text is not considered, only attached options.
        if (found || !a->is_parameter() || !fio_equal_nocase(a->get_name(), name)) return;
        for (auto& o : a->options())
            if (o->cast_target_to_iname() == iname) found = o.get();
    });
    return found;
}

bool hdb_do_multi_int_options_match(const HDB_INSTANCE_NAME* a, const HDB_INSTANCE_NAME* b, int var) {
    // Vector equality makes order and count matter: 1, 2 does not match 2, 1. Texts that are not
    // numbers compare as 0.
    return HDB_DERIVED_OPTION<4>::get_all_options(a, var) == HDB_DERIVED_OPTION<4>::get_all_options(b, var);
}
