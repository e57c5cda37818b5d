// IP processing of a stage; also hosts entity auto-discovery and the
// design-database entity lookup. Only its creation is here; its operations
// come with IP processing and analysis.
#pragma once

#include <memory>
#include <string>

class VESK_RTL_STAGE;
class BASEX_STRING_TABLE;
class BASEX_ENTITY;
class HDB_NAMESPACE;
class VESK_LOMB_ENTITY;

class VESK_IP_PROCESSOR {
public:
    VESK_IP_PROCESSOR(VESK_RTL_STAGE* stage, std::shared_ptr<BASEX_STRING_TABLE> strings)
        : m_stage(stage), m_string_table(std::move(strings)) {}
    virtual ~VESK_IP_PROCESSOR();
    VESK_IP_PROCESSOR(const VESK_IP_PROCESSOR&) = delete;
    VESK_IP_PROCESSOR& operator=(const VESK_IP_PROCESSOR&) = delete;

    VESK_RTL_STAGE* get_stage() const { return m_stage; }
    BASEX_STRING_TABLE* get_string_table() const { return m_string_table.get(); }

    // ---- IP processing, auto-discovery, entity lookup: declare them here.
    BASEX_ENTITY* auto_discover_entity(const std::string& name, const std::string& library, bool parent_is_hdl,
                                       bool user_disabled, HDB_NAMESPACE* ns);
    // A new design-database entity for the unit (owned by the caller), at
    // the current design's database location; the library only goes to the
    // debug line. It never checks that the database holds the unit.
    VESK_LOMB_ENTITY* find_lomb_entity(const std::string& name, const std::string& library);

private:
    VESK_RTL_STAGE* m_stage;
    std::shared_ptr<BASEX_STRING_TABLE> m_string_table;
};

// A new IP processor with a new string table, for the stage.
VESK_IP_PROCESSOR* vesk_create_ip_processor(VESK_RTL_STAGE* stage);
