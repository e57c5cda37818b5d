// Elaboration information of one entity: the settings the HDL front end
// found in the sources while it elaborated the entity, as three lists:
//   - exported assignments (BASEX_ASGN_TYPE): settings that name an
//     assignment variable; the stage turns them into database assignments
//     and lists them in the "Source Assignments" panel;
//   - front-end-only assignments: settings only the front end understands
//     (no assignment variable), listed in the same panel;
//   - ignored (invalid) assignments: settings the front end could not use,
//     each with the reason code of BASEX_INVALID_ASSIGNMENT_REASON.
// Beside the lists, it carries what the synthesis engines work with: the
// hierarchy namespace, the string table and the compiler facade (null unless
// given). It is the elaboration information (BASEX_ELABORATE_INFO) the
// engines receive.
// Every list keeps registration order. A list nothing was registered in is
// absent (its getter answers null), as callers distinguish "no list" from an
// empty one only by treating both as empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include "msg/msg.h"

class BASEX_STRING_TABLE;
class CMP_FACADE;
class HDB_NAMESPACE;
class HDB_INSTANCE_NAME;
class HDB_COMPONENT_SCHEMA;
class CDB_SGATE_COMPONENT;
class CDB_SGATE_HIERARCHY;

// One used port of an instance: its interned flat name ("-1" for a
// positional port), its position (-1 for a named port) and how it is
// driven: 1 tied to ground, 2 tied to VCC, 3 driven by logic.
struct BASEX_PORT_ENTRY {
    const char* name = nullptr;
    int32_t position = -1;
    uint32_t kind = 3;
    bool operator==(const BASEX_PORT_ENTRY&) const = default;
};

// Why the front end ignored a setting (the numbers are the report's codes).
enum BASEX_INVALID_ASSIGNMENT_REASON : unsigned {
    BASEX_INVALID_REASON_NONE = 0,
    BASEX_INVALID_REASON_UNKNOWN = 1,
    BASEX_INVALID_REASON_INVALID_NAME = 2,
    BASEX_INVALID_REASON_INVALID_VALUE = 3,
    BASEX_INVALID_REASON_ILLEGAL_MULTSTYLE = 4,
    BASEX_INVALID_REASON_MULTSTYLE_TARGET = 5,
    BASEX_INVALID_REASON_PIN_LIST = 6,
    BASEX_INVALID_REASON_BRENNIC_ATTRIBUTE = 7,
    BASEX_INVALID_REASON_ENTITY_ENCODING = 8,
    BASEX_INVALID_REASON_STATE_MACHINE_ENCODING = 9,
    BASEX_INVALID_REASON_RAMSTYLE = 10,
    BASEX_INVALID_REASON_ENCODING_TARGET = 11,
    BASEX_INVALID_REASON_MULTI_DIMENSIONAL_PORT = 12,
    BASEX_INVALID_REASON_PIN_LIST_SIZE = 13,
    BASEX_INVALID_REASON_PRESERVE_NOT_ON_DFF = 14,
};

// An owned source location; copies clone it.
class BASEX_LOCATION {
public:
    BASEX_LOCATION() = default;
    explicit BASEX_LOCATION(std::unique_ptr<MSG_LOCATION_SCHEMA> loc) : m_loc(std::move(loc)) {}
    BASEX_LOCATION(const BASEX_LOCATION& o) : m_loc(o.m_loc ? o.m_loc->clone() : nullptr) {}
    BASEX_LOCATION(BASEX_LOCATION&&) noexcept = default;
    BASEX_LOCATION& operator=(const BASEX_LOCATION& o) {
        if (this != &o) m_loc = o.m_loc ? o.m_loc->clone() : nullptr;
        return *this;
    }
    BASEX_LOCATION& operator=(BASEX_LOCATION&&) noexcept = default;
    MSG_LOCATION_SCHEMA* get() const { return m_loc.get(); }
    explicit operator bool() const { return m_loc != nullptr; }

private:
    std::unique_ptr<MSG_LOCATION_SCHEMA> m_loc;
};

// One exported source-level assignment. A text the source did not give is
// absent (nullopt).
struct BASEX_ASGN_TYPE {
    std::optional<std::string> section_id;
    std::optional<std::string> from;
    std::optional<std::string> to;
    int variable = 0;  // ACF_VARIABLE_TYPE_ENUM
    std::optional<std::string> value;
    BASEX_LOCATION location;
};

struct BASEX_ELABORATE_INFO {
    // A setting the front end ignored.
    struct BASEX_INVALID_ASSIGNMENT {
        std::string name;
        std::optional<std::string> value;
        BASEX_LOCATION location;
        BASEX_INVALID_ASSIGNMENT_REASON reason = BASEX_INVALID_REASON_NONE;
        std::optional<std::string> to;
    };
    // A setting only the front end knows (no assignment variable).
    struct BASEX_VRFX_ONLY_ASSIGNMENT {
        std::string name;
        std::optional<std::string> value;
        BASEX_LOCATION location;
        std::optional<std::string> to;
    };
};

class BASEX_ELAB_INFO_CORE : public BASEX_ELABORATE_INFO {
public:
    using ASGN_LIST = std::list<BASEX_ASGN_TYPE>;
    using INVALID_LIST = std::list<BASEX_ELABORATE_INFO::BASEX_INVALID_ASSIGNMENT>;
    using VRFX_ONLY_LIST = std::list<BASEX_ELABORATE_INFO::BASEX_VRFX_ONLY_ASSIGNMENT>;

    BASEX_ELAB_INFO_CORE() = default;
    // Every list empty, the three handles given.
    BASEX_ELAB_INFO_CORE(HDB_NAMESPACE* ns, BASEX_STRING_TABLE* strings, CMP_FACADE* facade)
        : m_namespace(ns), m_string_table(strings), m_facade(facade) {}
    BASEX_ELAB_INFO_CORE(const BASEX_ELAB_INFO_CORE& o) { copy_from(o); }
    BASEX_ELAB_INFO_CORE& operator=(const BASEX_ELAB_INFO_CORE& o) {
        if (this != &o) copy_from(o);
        return *this;
    }
    BASEX_ELAB_INFO_CORE(BASEX_ELAB_INFO_CORE&&) noexcept = default;
    BASEX_ELAB_INFO_CORE& operator=(BASEX_ELAB_INFO_CORE&&) noexcept = default;
    virtual ~BASEX_ELAB_INFO_CORE() = default;

    HDB_NAMESPACE* get_hdb_namespace() const { return m_namespace; }
    BASEX_STRING_TABLE* get_string_table() const { return m_string_table; }
    CMP_FACADE* get_compiler_facade() const { return m_facade; }

    // Exported assignments; null when none was registered.
    ASGN_LIST* export_assignment() { return m_asgn_list.get(); }
    const ASGN_LIST* export_assignment() const { return m_asgn_list.get(); }
    // Appends an exported assignment (the location is copied).
    void register_assignment(std::optional<std::string> section_id, std::optional<std::string> from,
                             std::optional<std::string> to, int variable, std::optional<std::string> value,
                             const MSG_LOCATION_SCHEMA* location);

    void register_vrfx_only_assignment(const std::string& name, std::optional<std::string> value,
                                          const MSG_LOCATION_SCHEMA* location, std::optional<std::string> to);
    // Null when none was registered.
    const VRFX_ONLY_LIST* get_vrfx_only_asgn_list() const { return m_vrfx_only_list.get(); }

    void register_invalid_assignment(const std::string& name, std::optional<std::string> value,
                                     const MSG_LOCATION_SCHEMA* location, BASEX_INVALID_ASSIGNMENT_REASON reason,
                                     std::optional<std::string> to);
    // Null when none was registered.
    const INVALID_LIST* get_invalid_asgn_list() const { return m_invalid_list.get(); }

    // Takes over the three lists of other (what a front end collected),
    // appending to the ones already here; other is left without lists.
    void take_source_assignments(BASEX_ELAB_INFO_CORE&& other);
    // Drops all three lists.
    void clear_source_assignments();

    // How the instance uses the entity's ports, set before elaboration:
    // the used port names in port order, for positional ports one flag per
    // position, and the used-port entries.
    void set_used_port_list(std::list<const char*> names) { m_used_ports = std::move(names); }
    const std::list<const char*>& get_used_port_list() const { return m_used_ports; }
    void set_used_ordered_port_array(std::unique_ptr<bool[]> flags) { m_used_ordered_ports = std::move(flags); }
    const bool* get_used_ordered_port_array() const { return m_used_ordered_ports.get(); }
    void set_ordered_port_size(size_t n) { m_ordered_port_size = n; }
    size_t get_ordered_port_size() const { return m_ordered_port_size; }
    void set_port_entry_list(std::list<BASEX_PORT_ENTRY> entries) { m_port_entries = std::move(entries); }
    const std::list<BASEX_PORT_ENTRY>& get_port_entry_list() const { return m_port_entries; }

    // A parameter the elaboration must take as relevant (name, value,
    // assignment variable and two flags), in registration order.
    struct RELEVANT_PARAMETER {
        std::string name;
        std::string value;
        int variable = 0;
        bool first = false;
        bool second = false;
    };
    void register_relevant_parameter(const std::string& name, const std::string& value, int variable, bool first,
                                     bool second) {
        m_relevant_parameters.push_back({name, value, variable, first, second});
    }
    const std::list<RELEVANT_PARAMETER>& get_relevant_parameters() const { return m_relevant_parameters; }

    // What an elaborator works on and leaves behind; the elaboration stage's
    // own information answers these (none here).
    virtual CDB_SGATE_COMPONENT* get_sgate_comp() const { return nullptr; }
    virtual HDB_INSTANCE_NAME* get_iname() const { return nullptr; }
    virtual CDB_SGATE_HIERARCHY* get_sgate_hierarchy() const { return nullptr; }
    // Takes ownership of the elaborated hierarchy; false when this
    // information cannot hold one (it is then deleted).
    virtual bool adopt_sgate_hierarchy(CDB_SGATE_HIERARCHY* hierarchy);
    // The declared parameters of the elaborated entity; null when unknown.
    virtual HDB_COMPONENT_SCHEMA* get_curr_comp_schema() const { return nullptr; }
    virtual void set_success(bool) {}
    virtual bool get_success() const { return false; }

private:
    void copy_from(const BASEX_ELAB_INFO_CORE& o);

    std::unique_ptr<ASGN_LIST> m_asgn_list;
    std::unique_ptr<VRFX_ONLY_LIST> m_vrfx_only_list;
    std::unique_ptr<INVALID_LIST> m_invalid_list;
    HDB_NAMESPACE* m_namespace = nullptr;
    BASEX_STRING_TABLE* m_string_table = nullptr;
    CMP_FACADE* m_facade = nullptr;
    std::list<const char*> m_used_ports;
    std::unique_ptr<bool[]> m_used_ordered_ports;
    size_t m_ordered_port_size = 0;
    std::list<BASEX_PORT_ENTRY> m_port_entries;
    std::list<RELEVANT_PARAMETER> m_relevant_parameters;
};

// The elaborator a design file's analysis attached to an entity that no HDL
// front end elaborates (block diagrams, TRELL text design files): builds
// the entity's netlist into the information and sets its success flag.
class BASEX_ELABORATOR {
public:
    virtual ~BASEX_ELABORATOR() = default;
    virtual void elaborate(BASEX_ELAB_INFO_CORE* info) = 0;
};
