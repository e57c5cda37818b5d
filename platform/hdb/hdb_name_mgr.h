// Hierarchy name manager of a compilation: the namespaces ("capture
// instances") that process-wide compiler code resolves names in, innermost
// last, and an on/off assignment cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class HDB_NAMESPACE;
class HDB_INSTANCE_NAME;

class HDB_NAME_MGR {
public:
    static bool is_initialized();
    // Initialises the manager with its first namespace.
    static void init(HDB_NAMESPACE* ns);
    static void uninit();

    void open_cap_inst(HDB_NAMESPACE* ns) { m_open.push_back(ns); }
    // Closes the innermost opening of ns; false when ns is not open.
    bool close_cap_inst(HDB_NAMESPACE* ns);
    HDB_NAMESPACE* get_current_cap_inst() const { return m_open.empty() ? nullptr : m_open.back(); }
    size_t open_count() const { return m_open.size(); }
    void enable_asgn_cache() { m_asgn_cache = true; }
    // Attaches the names of a child namespace below at (a name of another
    // namespace): the child's root becomes at, every other name is found or
    // made at the same place below it with the child's flags, component,
    // location and bus groups. new_ids receives child id -> id below at.
    // The four switches and the mode are kept for callers; false when at or
    // child is missing or they are one namespace.
    bool merge_child_cap(HDB_INSTANCE_NAME* at, HDB_NAMESPACE* child, std::unordered_map<uint32_t, uint32_t>* new_ids,
                         const std::string& partition_name, bool, bool, bool, bool, int mode = 0);
    bool is_asgn_cache_enabled() const { return m_asgn_cache; }

private:
    std::vector<HDB_NAMESPACE*> m_open;
    bool m_asgn_cache = false;
};

// The current name manager; null when not initialised.
HDB_NAME_MGR* hdb_get_current_name_mgr();
