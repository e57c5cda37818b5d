// Gate netlist library: the removed-registers manager (a process-wide
// singleton) and its databases, one per synthesized partition, into which
// sweeps record every register they remove with the reason; and the quick
// dead-logic sweep that records into the current database.
//
// The databases live in memory for the life of the process (reset() drops
// them, for tests and the next design); write_sqlite() stores all of them in
// one SQLite file with the tables
//   reg_dbs(name TEXT PRIMARY KEY, setting_a INTEGER, setting_b INTEGER)
//   removed_registers(id INTEGER PRIMARY KEY, reg_db TEXT, name TEXT, reason TEXT)
// rows in recording order, and the view "Registers Removed During Synthesis"
// (Register name, Reason for Removal, Database) that users read the report
// through. The file records its schema version and replaces the previous one
// only when complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CDB_SGATE_NETLIST;
class CDB_SGATE_NODE;

// The view of the removed registers, as the report names it.
inline constexpr const char* CDB_REMOVED_REGISTERS_REPORT_TABLE = "Registers Removed During Synthesis";
// The schema version of the file write_sqlite() writes.
inline constexpr int CDB_REMOVED_REGISTERS_SCHEMA_VERSION = 1;

// Why a register was removed.
enum class CDB_REMOVED_REGISTER_REASON { LOST_FANOUT, STUCK_AT_GND, STUCK_AT_VCC };
const char* cdb_removed_register_reason_text(CDB_REMOVED_REGISTER_REASON reason);

struct CDB_SGATE_REMOVED_REGISTER {
    std::string name;  // hierarchy path of the register
    CDB_REMOVED_REGISTER_REASON reason;
};

class CDB_SGATE_REMOVED_REGISTERS_DB {
public:
    CDB_SGATE_REMOVED_REGISTERS_DB(std::string name, uint32_t setting_a, uint32_t setting_b)
        : m_name(std::move(name)), m_setting_a(setting_a), m_setting_b(setting_b) {}
    const std::string& get_name() const { return m_name; }
    uint32_t get_setting_a() const { return m_setting_a; }
    uint32_t get_setting_b() const { return m_setting_b; }
    // Put before every name recorded from now on: the path in the design of
    // a partition whose names are relative to its own instance ("|a|b").
    void set_hierarchy_prefix(std::string prefix) { m_prefix = std::move(prefix); }
    void add_removed_register(const std::string& name, CDB_REMOVED_REGISTER_REASON reason) {
        m_records.push_back({m_prefix + name, reason});
    }
    const std::vector<CDB_SGATE_REMOVED_REGISTER>& records() const { return m_records; }

    // Exchange between processes: an empty database to read one into, the
    // records of another appended to this one's (their names as recorded
    // there), and how many records give a reason.
    CDB_SGATE_REMOVED_REGISTERS_DB() : m_setting_a(0), m_setting_b(0) {}
    void merge_with(const CDB_SGATE_REMOVED_REGISTERS_DB& other) {
        m_records.insert(m_records.end(), other.m_records.begin(), other.m_records.end());
    }
    size_t count(CDB_REMOVED_REGISTER_REASON reason) const {
        size_t n = 0;
        for (const CDB_SGATE_REMOVED_REGISTER& r : m_records) n += r.reason == reason ? 1 : 0;
        return n;
    }

private:
    std::string m_name;
    uint32_t m_setting_a;
    uint32_t m_setting_b;
    std::vector<CDB_SGATE_REMOVED_REGISTER> m_records;
    std::string m_prefix;
};

class CDB_SGATE_REMOVED_REGISTERS_MANAGER {
public:
    static CDB_SGATE_REMOVED_REGISTERS_MANAGER* get_instance();

    // The database of that name; null when there is none.
    CDB_SGATE_REMOVED_REGISTERS_DB* get_removed_reg_db(const std::string& name) const;
    // A new database (an existing one of the name is returned unchanged).
    CDB_SGATE_REMOVED_REGISTERS_DB* create_removed_reg_db(const std::string& name, uint32_t setting_a,
                                                          uint32_t setting_b);
    // Makes the database of that name current; false (nothing current) when there is none.
    bool set_current_removed_reg_db(const std::string& name);
    CDB_SGATE_REMOVED_REGISTERS_DB* get_current_removed_reg_db() const { return m_current; }
    // Database names in creation order.
    const std::vector<std::string>& creation_order() const { return m_order; }

    // Writes every database to an SQLite file (replacing the file once the
    // new one is complete); false with the reason when it cannot be written
    // (the previous file then stays).
    bool write_sqlite(const std::string& path, std::string* error) const;
    // Drops every database.
    void reset();

private:
    std::map<std::string, std::unique_ptr<CDB_SGATE_REMOVED_REGISTERS_DB>> m_dbs;
    std::vector<std::string> m_order;
    CDB_SGATE_REMOVED_REGISTERS_DB* m_current = nullptr;
};

// Quick sweep of a netlist, repeated until nothing changes: a register
// whose data input is a constant equal to its power-up value and whose
// clear and preset are inactive drives that constant instead (stuck); a
// node without fanout that is not a pin, component, state machine, device
// cell or preserved register is removed (lost fanout). Each removed
// register goes to the current removed-registers database with its reason.
// Returns the number of nodes removed (their slots stay empty until the
// netlist's garbage_collect).
size_t cdb_sgate_quick_sweep(CDB_SGATE_NETLIST& netlist);

// Marks preserved every register whose instance name has PRESERVE_REGISTER
// on (on the name itself or inherited from a hierarchy above it), so that
// no sweep removes it; returns how many were newly marked. The sweeps of
// the gate netlist library and of the engines call it before they remove.
size_t cdb_sgate_mark_preserved_registers(CDB_SGATE_NETLIST& netlist);
