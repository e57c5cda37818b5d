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

#include <list>
#include <memory>
#include <optional>
#include <string>

#include "msg/msg.h"

class BASEX_STRING_TABLE;
class CMP_FACADE;
class HDB_NAMESPACE;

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

private:
    void copy_from(const BASEX_ELAB_INFO_CORE& o);

    std::unique_ptr<ASGN_LIST> m_asgn_list;
    std::unique_ptr<VRFX_ONLY_LIST> m_vrfx_only_list;
    std::unique_ptr<INVALID_LIST> m_invalid_list;
    HDB_NAMESPACE* m_namespace = nullptr;
    BASEX_STRING_TABLE* m_string_table = nullptr;
    CMP_FACADE* m_facade = nullptr;
};
