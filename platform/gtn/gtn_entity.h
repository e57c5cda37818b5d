// Generic netlist library: the design units (entities) of a design-model
// database and their manager.
//
// In the design-model flow analyzed units live here instead of in a
// hierarchy namespace. The manager is process-wide and keeps the entities
// per database in creation order; remove_db forgets a database that goes
// away.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

class DDM_DB;
class GTN_SOURCE_FILE;

class GTN_ENTITY {
public:
    // Entity kinds / source formats (values fixed by their callers).
    enum TYPE : int {
        UNKNOWN = 0,
        VHDL = 1,           // names compared without letter case
        BLOCK_DIAGRAM = 2,
        TDF = 3,
        VERILOG = 4,        // case-sensitive names
        LOMB_ENTITY = 5,    // imported from a partition database file
    };

    GTN_ENTITY(DDM_DB* db, int type, int format, std::string name, std::string library, GTN_SOURCE_FILE* file,
               int line)
        : m_db(db), m_type(type), m_format(format), m_name(std::move(name)), m_library(std::move(library)),
          m_file(file), m_line(line) {}

    DDM_DB* get_db() const { return m_db; }
    int get_type() const { return m_type; }
    int get_source_format() const { return m_format; }
    const std::string& get_name() const { return m_name; }
    const std::string& get_library() const { return m_library; }
    GTN_SOURCE_FILE* get_source_file() const { return m_file; }
    int get_line() const { return m_line; }
    bool is_case_sensitive() const { return m_format != VHDL; }

private:
    DDM_DB* m_db;
    int m_type;
    int m_format;
    std::string m_name;
    std::string m_library;
    GTN_SOURCE_FILE* m_file;
    int m_line;
};

class GTN_ENTITY_MANAGER {
public:
    static GTN_ENTITY_MANAGER& get();

    // Every entity of db named name (compared exactly when case_sensitive is
    // set and the entity is case-sensitive, else without letter case) in
    // library (null or "" = any; compared without letter case), appended to
    // out in creation order. Returns the first of them, or null.
    GTN_ENTITY* find_entity(const DDM_DB* db, const std::string& name, bool case_sensitive, const char* library,
                            std::vector<GTN_ENTITY*>& out) const;
    GTN_ENTITY* find_entity(const DDM_DB* db, const std::string& name, bool case_sensitive) const;
    // The entity of that name and library, else a new one. A unit analyzed
    // again replaces the facts of the old record (type, format, file, line).
    GTN_ENTITY* find_or_create(DDM_DB* db, int type, int format, const std::string& name, const std::string& library,
                               GTN_SOURCE_FILE* file, int line);
    bool destroy(const DDM_DB* db, GTN_ENTITY* entity);
    std::vector<GTN_ENTITY*> iter_entities(const DDM_DB* db) const;
    void remove_db(const DDM_DB* db);
    void reset();

private:
    GTN_ENTITY_MANAGER() = default;
    std::map<const DDM_DB*, std::vector<std::unique_ptr<GTN_ENTITY>>> m_entities;
};
