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
class DDM_MODULE;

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

    // ---- Source assignments made on the model (gtn_source_asgn.cpp) ----
    // An assignment written in the design's source on an instance of module
    // (named by instance_name, with first_name as the entity's name when
    // given): kept per database in the order made, and added to the
    // database's cache under the instance name with the instance as target.
    struct SOURCE_ASSIGNMENT {
        const DDM_MODULE* module;
        std::string first_name;
        std::string instance_name;
        int variable;
        std::string value;
        std::string section;
        int flags;
    };
    void create_source_assignment(const DDM_MODULE* module, const char* first_name, const std::string& instance_name,
                                  int variable, const std::string& value, const std::string& section, int flags);
    std::vector<SOURCE_ASSIGNMENT> get_source_assignments(const DDM_DB* db) const;

private:
    GTN_ASGN_MANAGER() = default;
    std::map<const DDM_DB*, std::unique_ptr<GTN_ASGN_CACHE>> m_caches;
    std::map<const DDM_DB*, std::vector<SOURCE_ASSIGNMENT>> m_source_assignments;
};
