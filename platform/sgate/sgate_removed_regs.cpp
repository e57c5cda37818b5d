#include "sgate/sgate_removed_regs.h"

#include "acf/acf.h"
#include "hdb/hdb_asgn.h"
#include "sgate/sgate.h"
#include "sqdb/sqdb.h"

const char* cdb_removed_register_reason_text(CDB_REMOVED_REGISTER_REASON reason) {
    switch (reason) {
        case CDB_REMOVED_REGISTER_REASON::LOST_FANOUT: return "Lost fanout";
        case CDB_REMOVED_REGISTER_REASON::STUCK_AT_GND: return "Stuck at GND";
        case CDB_REMOVED_REGISTER_REASON::STUCK_AT_VCC: return "Stuck at VCC";
    }
    return "Unknown";
}

// ---------------------------------------------------------------------------
// Manager
// ---------------------------------------------------------------------------

CDB_SGATE_REMOVED_REGISTERS_MANAGER* CDB_SGATE_REMOVED_REGISTERS_MANAGER::get_instance() {
    static CDB_SGATE_REMOVED_REGISTERS_MANAGER manager;
    return &manager;
}

CDB_SGATE_REMOVED_REGISTERS_DB* CDB_SGATE_REMOVED_REGISTERS_MANAGER::get_removed_reg_db(const std::string& name) const {
    auto it = m_dbs.find(name);
    return it == m_dbs.end() ? nullptr : it->second.get();
}

CDB_SGATE_REMOVED_REGISTERS_DB* CDB_SGATE_REMOVED_REGISTERS_MANAGER::create_removed_reg_db(const std::string& name,
                                                                                          uint32_t setting_a,
                                                                                          uint32_t setting_b) {
    if (CDB_SGATE_REMOVED_REGISTERS_DB* db = get_removed_reg_db(name)) return db;
    m_order.push_back(name);
    auto& slot = m_dbs[name];
    slot = std::make_unique<CDB_SGATE_REMOVED_REGISTERS_DB>(name, setting_a, setting_b);
    return slot.get();
}

bool CDB_SGATE_REMOVED_REGISTERS_MANAGER::set_current_removed_reg_db(const std::string& name) {
    m_current = get_removed_reg_db(name);
    return m_current != nullptr;
}

void CDB_SGATE_REMOVED_REGISTERS_MANAGER::reset() {
    m_current = nullptr;
    m_dbs.clear();
    m_order.clear();
}

bool CDB_SGATE_REMOVED_REGISTERS_MANAGER::write_sqlite(const std::string& path, std::string* error) const {
    return sqdb_write_new(path, CDB_REMOVED_REGISTERS_SCHEMA_VERSION, [&](SQLite::Database& db) {
        db.exec("CREATE TABLE reg_dbs(name TEXT PRIMARY KEY, setting_a INTEGER, setting_b INTEGER)");
        db.exec("CREATE TABLE removed_registers(id INTEGER PRIMARY KEY, reg_db TEXT, name TEXT, reason TEXT)");
        db.exec(std::string("CREATE VIEW '") + CDB_REMOVED_REGISTERS_REPORT_TABLE +
                "' AS SELECT name AS 'Register name', reason AS 'Reason for Removal', reg_db AS 'Database'"
                " FROM removed_registers ORDER BY id");
        SQLite::Statement add_db(db, "INSERT INTO reg_dbs VALUES(?, ?, ?)");
        SQLite::Statement add_reg(db, "INSERT INTO removed_registers(reg_db, name, reason) VALUES(?, ?, ?)");
        for (const std::string& name : m_order) {
            const CDB_SGATE_REMOVED_REGISTERS_DB& reg_db = *m_dbs.at(name);
            add_db.bind(1, name);
            add_db.bind(2, static_cast<int64_t>(reg_db.get_setting_a()));
            add_db.bind(3, static_cast<int64_t>(reg_db.get_setting_b()));
            add_db.exec();
            add_db.reset();
            for (const CDB_SGATE_REMOVED_REGISTER& r : reg_db.records()) {
                add_reg.bind(1, name);
                add_reg.bind(2, r.name);
                add_reg.bind(3, cdb_removed_register_reason_text(r.reason));
                add_reg.exec();
                add_reg.reset();
            }
        }
    }, error);
}

// ---------------------------------------------------------------------------
// Quick sweep
// ---------------------------------------------------------------------------

namespace {

// Input positions of a register: D, CLK, ENA, CLRN, PRN.
constexpr size_t DFF_DATA = 0, DFF_CLRN = 3, DFF_PRN = 4;

// The constant an input is tied to (0 or 1, after its inversion); -1 when
// it is not tied to one.
int constant_of(const CDB_SGATE_ITERM* t) {
    if (!t || !t->is_vcc_or_gnd() || t->get_source()) return -1;
    return (t->is_vcc() ? 1 : 0) ^ (t->is_inverted() ? 1 : 0);
}

// An active-low control that never acts: unconnected or tied high.
bool inactive_low(const CDB_SGATE_ITERM* t) { return !t || !t->is_connected() || constant_of(t) == 1; }

bool is_plain_register(const CDB_SGATE_NODE* n) {
    return n->get_sgate_type() == CDB_SGATE_DFF_ENUM && !static_cast<const CDB_SGATE_DFF*>(n)->is_preserved();
}

// The constant a register is stuck at; -1 when it is not stuck.
int stuck_value(const CDB_SGATE_NODE* n) {
    if (!is_plain_register(n)) return -1;
    int d = constant_of(n->get_iterm(DFF_DATA));
    if (d < 0 || !inactive_low(n->get_iterm(DFF_CLRN)) || !inactive_low(n->get_iterm(DFF_PRN))) return -1;
    const auto* dff = static_cast<const CDB_SGATE_DFF*>(n);
    if (dff->is_power_up_dc()) return d;
    return (dff->is_power_up_high() ? 1 : 0) == d ? d : -1;
}

bool is_removable_without_fanout(const CDB_SGATE_NODE* n) {
    if (n->has_fanout() || n->num_oterms() == 0 || n->is_wysiwyg()) return false;
    CDB_SGATE_TYPE t = n->get_sgate_type();
    if (t == CDB_SGATE_IO_ENUM || t == CDB_SGATE_COMPONENT_ENUM || t == CDB_SGATE_STATE_ENUM ||
        t == CDB_SGATE_BOUNDARY_ENUM)
        return false;
    return t != CDB_SGATE_DFF_ENUM || is_plain_register(n);
}

void record(const CDB_SGATE_NODE* n, CDB_REMOVED_REGISTER_REASON reason) {
    CDB_SGATE_REMOVED_REGISTERS_DB* db = CDB_SGATE_REMOVED_REGISTERS_MANAGER::get_instance()->get_current_removed_reg_db();
    if (db && n->get_sgate_type() == CDB_SGATE_DFF_ENUM) db->add_removed_register(n->get_string_hpath(), reason);
}

}  // namespace

size_t cdb_sgate_mark_preserved_registers(CDB_SGATE_NETLIST& netlist) {
    size_t marked = 0;
    for (CDB_SGATE_NODE* n : netlist.live_nodes()) {
        if (n->get_sgate_type() != CDB_SGATE_DFF_ENUM) continue;
        auto* dff = static_cast<CDB_SGATE_DFF*>(n);
        if (dff->is_preserved() || !n->get_instance_name()) continue;
        HDB_OPTION* o = HDB_OPTION::get_option(n->get_instance_name(), ACF_VARIABLE_TYPE_PRESERVE_REGISTER);
        if (!o || !o->get_bool_value()) continue;
        dff->set_preserve(true);
        ++marked;
    }
    return marked;
}

size_t cdb_sgate_quick_sweep(CDB_SGATE_NETLIST& netlist) {
    cdb_sgate_mark_preserved_registers(netlist);
    size_t removed = 0;
    for (bool changed = true; changed;) {
        changed = false;
        for (CDB_SGATE_NODE* n : netlist.live_nodes()) {
            int stuck = stuck_value(n);
            if (stuck >= 0) {
                if (CDB_SGATE_OTERM* q = n->get_oterm(0)) q->set_all_fanouts_constant(stuck);
                record(n, stuck ? CDB_REMOVED_REGISTER_REASON::STUCK_AT_VCC : CDB_REMOVED_REGISTER_REASON::STUCK_AT_GND);
            } else if (is_removable_without_fanout(n)) {
                record(n, CDB_REMOVED_REGISTER_REASON::LOST_FANOUT);
            } else {
                continue;
            }
            netlist.delete_node(n);
            ++removed;
            changed = true;
        }
    }
    return removed;
}
