// Cache of elaborated template netlists, one per stage, embedded in the
// stage's implementation. After a partition is elaborated its netlist is
// stored as a template; a later instance of the same entity with the same
// parameters, used ports and ties is cloned from it instead of being
// elaborated again. The stage empties the cache when its design is replaced.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "basex/basex_elab_info.h"

class VESK_RTL_STAGE;
class BASEX_STRING_TABLE;
class BASEX_ENTITY;
class HDB_INSTANCE_NAME;
class HDB_PARAMETER;
class CDB_SGATE_COMPONENT;
class NL_CLONE_INFO;

// Interned parameter names and values: one table for the process, with a
// fixed number of chains; entries are never removed.
class VESK_IM_STRING_TABLE {
public:
    static constexpr uint32_t CHAINS = 507289;
    static VESK_IM_STRING_TABLE& get();
    // The interned copy of text (null for null); case_sensitive=false finds
    // a text stored in any case.
    const char* find_string(const char* text, bool case_sensitive);
    static uint32_t hash(const char* text, size_t length);

private:
    struct ENTRY {
        std::unique_ptr<char[]> text;
        size_t length = 0;
        ENTRY* next = nullptr;
    };
    VESK_IM_STRING_TABLE();
    std::vector<ENTRY*> m_chains;
    std::vector<std::unique_ptr<ENTRY>> m_entries;
};

// One entry of a parameter vector: interned name and value (null without
// value), default and ignore flags.
class VESK_PARAM_INFO {
public:
    VESK_PARAM_INFO(const char* name, const char* value, bool is_default, bool ignore)
        : m_name(name), m_value(value), m_default(is_default), m_ignore(ignore) {}
    virtual ~VESK_PARAM_INFO() = default;
    virtual const char* get_name() const { return m_name; }
    virtual const char* get_value() const { return m_value; }
    // True for an entry built without a source of its value.
    virtual bool lacks_source() const { return false; }
    bool is_default() const { return m_default; }
    bool is_ignored() const { return m_ignore; }

protected:
    const char* m_name;
    const char* m_value;
    bool m_default;
    bool m_ignore;
};

// An entry of a declared parameter, valued from its option (or itself when default).
class HDB_VESK_PARAM_INFO : public VESK_PARAM_INFO {
public:
    HDB_VESK_PARAM_INFO(const std::string& name, const std::string* value, bool is_default, bool ignore);
    bool lacks_source() const override { return m_no_source; }

private:
    bool m_no_source;
};

// An entry of one row of a component's parameter table.
class CDB_VESK_PARAM_INFO : public VESK_PARAM_INFO {
public:
    CDB_VESK_PARAM_INFO(const std::string& name, const std::string& value);
};

// Entries ordered by name in any case; inserting a name already present
// keeps the entry that is there.
struct VESK_PARAM_NAME_LESS {
    bool operator()(const VESK_PARAM_INFO& a, const VESK_PARAM_INFO& b) const;
};
using VESK_PARAM_VECTOR = std::set<VESK_PARAM_INFO, VESK_PARAM_NAME_LESS>;
// Whether a sorts before b: fewer entries first, then the first pair that
// differs (ignored and both-default pairs never do).
bool vesk_param_vector_less(const VESK_PARAM_VECTOR& a, const VESK_PARAM_VECTOR& b);

// One stored template.
struct VESK_IM_TEMPLATE {
    HDB_INSTANCE_NAME* elab_root = nullptr;
    HDB_INSTANCE_NAME* partition_iname = nullptr;
    HDB_INSTANCE_NAME* elaborated_iname = nullptr;
    // The declared parameters of the elaborated entity (copies).
    std::vector<std::unique_ptr<HDB_PARAMETER>> schema;
    std::list<BASEX_PORT_ENTRY> used_ports;
    std::unique_ptr<NL_CLONE_INFO> clone_info;
    // Declared parameters the feature check skipped at the last match.
    std::list<HDB_PARAMETER*> ignored_params;
    VESK_IM_TEMPLATE();
    ~VESK_IM_TEMPLATE();
};

class VESK_INSTANCE_MANAGER {
public:
    VESK_INSTANCE_MANAGER(VESK_RTL_STAGE* stage, BASEX_STRING_TABLE* strings);
    ~VESK_INSTANCE_MANAGER();
    VESK_INSTANCE_MANAGER(const VESK_INSTANCE_MANAGER&) = delete;
    VESK_INSTANCE_MANAGER& operator=(const VESK_INSTANCE_MANAGER&) = delete;

    // The first stored template the instance (its elaboration root and the
    // component standing for it) is the same as; null when none is.
    VESK_IM_TEMPLATE* get_template_netlist(HDB_INSTANCE_NAME* elab_root, CDB_SGATE_COMPONENT* component);
    // Stores the just-elaborated partition as a template; always true.
    bool insert_template_netlist(HDB_INSTANCE_NAME* elab_root, HDB_INSTANCE_NAME* partition_iname,
                                 BASEX_ENTITY* entity, BASEX_ELAB_INFO_CORE* elab_info);
    // Clones the template's netlist into the information.
    bool try_clone(VESK_IM_TEMPLATE* tmpl, BASEX_ELAB_INFO_CORE* elab_info);
    // Drops every template.
    void reset();
    // Replaces the list with the used-port entries of the component.
    void get_used_port_entry_list(const CDB_SGATE_COMPONENT* component, std::list<BASEX_PORT_ENTRY>& out) const;

    VESK_RTL_STAGE* get_stage() const { return m_stage; }
    BASEX_STRING_TABLE* get_string_table() const { return m_string_table; }
    size_t template_count() const;

private:
    struct KEY {
        const char* name = nullptr;
        std::optional<std::string> library;
    };
    struct KEY_LESS {
        bool operator()(const KEY& a, const KEY& b) const;
    };
    struct BUCKET {
        VESK_PARAM_VECTOR params;
        std::vector<std::unique_ptr<VESK_IM_TEMPLATE>> templates;
    };
    struct MAP_ENTRY {
        bool tamsel = false;
        // In parameter-vector order.
        std::vector<std::unique_ptr<BUCKET>> buckets;
        BUCKET* find_bucket(const VESK_PARAM_VECTOR& params) const;
        BUCKET* add_bucket(const VESK_PARAM_VECTOR& params);
    };

    const char* retrieve_entity_str_name(HDB_INSTANCE_NAME* iname) const;
    VESK_PARAM_VECTOR retrieve_curr_entity_params(const VESK_PARAM_VECTOR& reference, HDB_INSTANCE_NAME* iname,
                                                  const CDB_SGATE_COMPONENT* component) const;
    VESK_PARAM_VECTOR retrieve_curr_entity_params_for_insert(const VESK_IM_TEMPLATE& tmpl,
                                                             const BASEX_ELAB_INFO_CORE* elab_info, bool tamsel);
    bool same_macrofn_feature(HDB_INSTANCE_NAME* iname, const CDB_SGATE_COMPONENT* component,
                              const VESK_IM_TEMPLATE& tmpl, bool tamsel, std::list<HDB_PARAMETER*>& skipped) const;

    VESK_RTL_STAGE* m_stage;
    BASEX_STRING_TABLE* m_string_table;
    std::map<KEY, MAP_ENTRY, KEY_LESS> m_map;
    std::unordered_set<const HDB_PARAMETER*> m_ignored_params;
};

namespace SYNTH::VESK {
// Registers the declared parameters the template's last match skipped as
// relevant parameters of the information, with the template's values.
void register_template_ignored_parameters(const VESK_IM_TEMPLATE* tmpl, BASEX_ELAB_INFO_CORE* elab_info);
}  // namespace SYNTH::VESK
