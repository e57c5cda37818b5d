// Assignments of the hierarchy database: sections (kind + name), the
// assignments in them, and options (an assignment applied to a target
// instance name). Included by hdb.h.
//
// Look-up (HDB_OPTION::get_option): the options attached to the instance
// name itself win; then assignments of the variable whose target text is
// the instance's path (format 0 or 1); with the inherit flag (4) the same
// for each ancestor in turn; finally an assignment of the variable without
// target (project-wide). Later assignments of the same variable win over
// earlier ones, as in a settings file read top to bottom.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class HDB_NAMESPACE;
class HDB_INSTANCE_NAME;
class HDB_SECTION;
class HDB_ASSIGNMENT;

// Record from which an assignment is made.
struct HDB_CREATE_ASGN_INFO {
    int section_kind = 12;          // ACF_SECTION_TYPE_ENUM; 12 = global
    std::string section_name;
    int variable = 0;               // ACF_VARIABLE_TYPE_ENUM
    std::string parameter_name;     // for parameter assignments
    bool is_parameter = false;
    std::string value;
    std::string target;             // target path text; empty = none
    std::string source;             // source path text (point-to-point)
    std::string origin;
    std::string entity;
    std::string extra1, extra2;     // two further texts some callers carry
    uint32_t flags = 0;             // HDB_ASSIGNMENT::FLAG_ENUM bits
    int kind = 0;
    std::vector<std::pair<int, std::string>> arguments;  // ACF_ARGUMENT_TYPE_ENUM, value

    void add_argument(int type, std::string value) { arguments.emplace_back(type, std::move(value)); }
};

using HDB_ASGN_ARGUMENTS = std::vector<std::pair<int, std::string>>;

// One assignment applied to one target (and optional source) instance name.
class HDB_OPTION {
public:
    HDB_OPTION(HDB_ASSIGNMENT* a, HDB_INSTANCE_NAME* target, HDB_INSTANCE_NAME* source)
        : m_assignment(a), m_target(target), m_source(source) {}

    HDB_ASSIGNMENT* get_assignment() const { return m_assignment; }
    HDB_INSTANCE_NAME* cast_target_to_iname() const { return m_target; }
    HDB_INSTANCE_NAME* cast_source_to_iname() const { return m_source; }
    void set_source(HDB_INSTANCE_NAME* source) { m_source = source; }
    const std::string& get_name() const;
    const std::string& get_value_str() const;
    std::string get_string_value() const { return get_value_str(); }
    // "ON"/"TRUE"/"1" (any case) are true.
    bool get_bool_value() const;
    // Decimal value; 0 when the text is not a number.
    long long get_int_value() const;

    // Flags of the look-up.
    enum : int { LOOKUP_INHERIT = 4, LOOKUP_MULTI = 16 };
    // The effective option of var for iname (null iname = project-wide only).
    static HDB_OPTION* get_option(const HDB_INSTANCE_NAME* iname, int var, bool unused = true,
                                  int flags = LOOKUP_INHERIT);
    // Every option of var that applies to iname, in assignment order.
    static std::vector<HDB_OPTION*> get_multi_options(const HDB_INSTANCE_NAME* iname, int var,
                                                      int flags = LOOKUP_MULTI, bool unused = true);
    // Project-wide look-up in a namespace (no instance name).
    static HDB_OPTION* get_global_option(const HDB_NAMESPACE* ns, int var);

private:
    HDB_ASSIGNMENT* m_assignment;
    HDB_INSTANCE_NAME* m_target;
    HDB_INSTANCE_NAME* m_source;
};

class HDB_ASSIGNMENT {
public:
    enum FLAG_ENUM : int {
        FLAG_WILDCARD_TARGET = 3,
        FLAG_WILDCARD_SOURCE = 4,
        FLAG_SYSTEM_MADE = 5,
        FLAG_9 = 9,
        FLAG_12 = 12,
        FLAG_14 = 14,
        FLAG_18 = 18,
    };
    HDB_ASSIGNMENT(HDB_SECTION* section, const HDB_CREATE_ASGN_INFO& info);

    int get_acf_type() const { return m_info.variable; }
    int get_type() const { return m_info.variable; }
    // Parameter name for parameter assignments, else the variable's identifier text.
    const std::string& get_name() const { return m_name; }
    bool is_parameter() const { return m_info.is_parameter; }
    const std::string& get_target_str() const { return m_info.target; }
    const std::string& get_value_str() const { return m_info.value; }
    const std::string& get_origin_str() const { return m_info.origin; }
    const std::string& get_entity_str() const { return m_info.entity; }
    const std::string& get_source_str() const { return m_info.source; }
    const std::string& get_parameter_str() const { return m_info.parameter_name; }
    const HDB_CREATE_ASGN_INFO& info() const { return m_info; }
    const HDB_ASGN_ARGUMENTS& get_info_arguments() const { return m_info.arguments; }
    // Value of the first argument of that type; empty when absent.
    std::string get_argument_value(int type) const;
    void set_value(const std::string& v) { m_info.value = v; }
    void set_flag(int f, bool on = true) {
        m_info.flags = on ? (m_info.flags | (1u << f)) : (m_info.flags & ~(1u << f));
    }
    bool test_flag(int f) const { return (m_info.flags >> f) & 1u; }
    HDB_SECTION* get_section() const { return m_section; }

    // Applies the assignment to a target (and source) instance name.
    HDB_OPTION* create_option(HDB_INSTANCE_NAME* source, HDB_INSTANCE_NAME* target);
    bool destroy_option(HDB_OPTION* o);
    const std::vector<std::unique_ptr<HDB_OPTION>>& options() const { return m_options; }
    auto begin_generated_option() const { return m_options.begin(); }
    auto end_generated_option() const { return m_options.end(); }
    // The option standing for the assignment itself (no target).
    HDB_OPTION* self_option() { return &m_self; }
    std::string debug_repr() const;

private:
    HDB_SECTION* m_section;
    HDB_CREATE_ASGN_INFO m_info;
    std::string m_name;
    std::vector<std::unique_ptr<HDB_OPTION>> m_options;
    HDB_OPTION m_self;
};

// Container of assignments in insertion order.
class HDB_ASGN_CONTAINER {
public:
    using LIST = std::vector<std::unique_ptr<HDB_ASSIGNMENT>>;
    // First assignment of var with this target (any target when null).
    HDB_ASSIGNMENT* find_assignment(int var, const char* target = nullptr) const;
    HDB_ASSIGNMENT* find_parameter(const std::string& name) const;
    bool destroy_assignment(HDB_ASSIGNMENT* a);
    const LIST& all_assignments() const { return m_assignments; }
    LIST::const_iterator begin_assignment() const { return m_assignments.begin(); }
    LIST::const_iterator end_assignment() const { return m_assignments.end(); }
    size_t size() const { return m_assignments.size(); }

protected:
    LIST m_assignments;
};

class HDB_SECTION : public HDB_ASGN_CONTAINER {
public:
    HDB_SECTION(HDB_NAMESPACE* ns, HDB_SECTION* parent, int kind, std::string name)
        : m_namespace(ns), m_parent(parent), m_kind(kind), m_name(std::move(name)) {}
    int get_kind() const { return m_kind; }
    const std::string& get_name() const { return m_name; }
    HDB_NAMESPACE* get_namespace() const { return m_namespace; }
    HDB_SECTION* get_parent() const { return m_parent; }

    HDB_ASSIGNMENT* create_assignment(const HDB_CREATE_ASGN_INFO& info);
    // Assignment in the sub-section (kind, name) of the info, made on demand.
    HDB_ASSIGNMENT* create_assignment_in_subsection(const HDB_CREATE_ASGN_INFO& info);
    HDB_SECTION* find_section(int kind, const std::string& name) const;
    HDB_SECTION* create_section(int kind, const std::string& name);
    // Sub-sections of a kind (0 = all kinds), in creation order.
    std::vector<HDB_SECTION*> subsections(int kind = 0) const;

    // Static form used by callers holding a namespace.
    static HDB_SECTION* find_section(const HDB_NAMESPACE* ns, int kind, const std::string& name);

private:
    HDB_NAMESPACE* m_namespace;
    HDB_SECTION* m_parent;
    int m_kind;
    std::string m_name;
    std::vector<std::unique_ptr<HDB_SECTION>> m_subsections;
};

// Iteration over sub-sections of a kind (0 = all).
class HDB_SUBSECTION_ITERATOR {
public:
    HDB_SUBSECTION_ITERATOR(const HDB_SECTION* s, int kind) : m_list(s->subsections(kind)) {}
    bool done() const { return m_pos >= m_list.size(); }
    HDB_SECTION* operator*() const { return m_list[m_pos]; }
    HDB_SUBSECTION_ITERATOR& operator++() { ++m_pos; return *this; }

private:
    std::vector<HDB_SECTION*> m_list;
    size_t m_pos = 0;
};

// Typed single options: KIND 1 bool, 4 int, 6 string / enumerated.
template <int KIND, int D = 0>
class HDB_DERIVED_OPTION {
public:
    using VALUE = std::conditional_t<KIND == 1, bool, std::conditional_t<KIND == 4, long long, std::string>>;

    // The effective value of var for iname (project-wide when iname is null).
    static std::optional<VALUE> get_single_option(const HDB_INSTANCE_NAME* iname, int var,
                                                  const HDB_NAMESPACE* ns = nullptr) {
        HDB_OPTION* o = iname ? HDB_OPTION::get_option(iname, var) : HDB_OPTION::get_global_option(ns, var);
        if (!o) return std::nullopt;
        if constexpr (KIND == 1) return o->get_bool_value();
        else if constexpr (KIND == 4) return o->get_int_value();
        else return o->get_value_str();
    }
    static std::vector<VALUE> get_all_options(const HDB_INSTANCE_NAME* iname, int var) {
        std::vector<VALUE> out;
        for (HDB_OPTION* o : HDB_OPTION::get_multi_options(iname, var)) {
            if constexpr (KIND == 1) out.push_back(o->get_bool_value());
            else if constexpr (KIND == 4) out.push_back(o->get_int_value());
            else out.push_back(o->get_value_str());
        }
        return out;
    }
};

// Convenience: makes (or replaces) a project-wide assignment in the global section.
HDB_ASSIGNMENT* hdb_set_assignment(HDB_NAMESPACE* ns, int var, const std::string& value,
                                   const std::string& target = {});

// Parameter options of instances, for the reuse of elaborated netlists.
// The option of the parameter assignment named name (any case) that targets
// iname itself; null when there is none.
HDB_OPTION* hdb_get_parameter_option(const HDB_INSTANCE_NAME* iname, const std::string& name);
// True when both names carry the same integer values of the multi-valued
// variable var, in the same order (two names without any match).
bool hdb_do_multi_int_options_match(const HDB_INSTANCE_NAME* a, const HDB_INSTANCE_NAME* b, int var);
