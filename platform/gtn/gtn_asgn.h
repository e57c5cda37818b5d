// Generic netlist library: the assignment cache of a design-model database.
//
// The cache answers, per assignment variable, a list of entries in the
// order they were added; an entry has a key text (which the cache's loader
// chooses, e.g. the entity or instance the assignments belong to) and its
// records. A record has a value text and arguments by kind (2 = target).
// Whoever loads the project's assignments into the design model fills the
// cache with add_assignment; collect_assignments marks the cache collected
// (it holds exactly what was added, so there is nothing further to gather).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

class DDM_DB;

class GTN_ASGN_CACHE {
public:
    class CACHED_ARG {
    public:
        explicit CACHED_ARG(std::string value) : m_value(std::move(value)) {}
        const std::string& get_string_value() const { return m_value; }

    private:
        std::string m_value;
    };

    class ASGN_INFO {
    public:
        explicit ASGN_INFO(std::string value, std::map<int, std::string> args = {});
        const std::string& get_string_value() const { return m_value; }
        // "ON", "TRUE", "YES" and "1" (any letter case) are true.
        bool get_bool_value() const;
        // The argument of that kind, or null.
        const CACHED_ARG* get_cached_arg(int kind) const;

    private:
        std::string m_value;
        std::map<int, CACHED_ARG> m_args;
    };

    struct ENTRY {
        std::string key;
        std::vector<ASGN_INFO> infos;
    };

    // Adds a record under (variable, key); a new key makes a new entry at the end.
    void add_assignment(int variable, const std::string& key, ASGN_INFO info);
    void collect_assignments(bool force);
    bool is_collected() const { return m_collected; }
    // The entries of a variable in the order their keys were first added.
    const std::vector<ENTRY>& get_assignments_for_variable(int variable) const;

private:
    std::map<int, std::vector<ENTRY>> m_entries;
    bool m_collected = false;
};

class GTN_ASGN_MANAGER {
public:
    static GTN_ASGN_MANAGER& get();
    // The cache of db, made on first request; null for a null db.
    GTN_ASGN_CACHE* get_asgn_cache(const DDM_DB* db);
    void remove_db(const DDM_DB* db);
    void reset();

private:
    GTN_ASGN_MANAGER() = default;
    std::map<const DDM_DB*, std::unique_ptr<GTN_ASGN_CACHE>> m_caches;
};
