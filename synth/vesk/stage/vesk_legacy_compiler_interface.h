// Scope object that sets up, for one hierarchy namespace, the process-wide
// compiler state that engines still read (name manager, compiler database
// entries, report, device, LUT width, naming function) and takes it down
// again. Only one may exist at a time; scopes do not nest.
#pragma once

#include <vector>

class CMP_FACADE;
class RDB_REPORT;
class CDB_DB_ENTRIES;
class CDB_HIERARCHY_DB_ENTRY;
class CDB_CHIP_DB_ENTRY;
class CDB_SGATE_HIERARCHY;
class CDB_ATOM_NETLIST;
class HDB_NAMESPACE;

class VESK_LEGACY_COMPILER_INTERFACE {
public:
    // create_device: make the family's typical device when none is current.
    VESK_LEGACY_COMPILER_INTERFACE(HDB_NAMESPACE* cap_inst, bool create_device);
    ~VESK_LEGACY_COMPILER_INTERFACE();
    VESK_LEGACY_COMPILER_INTERFACE(const VESK_LEGACY_COMPILER_INTERFACE&) = delete;
    VESK_LEGACY_COMPILER_INTERFACE& operator=(const VESK_LEGACY_COMPILER_INTERFACE&) = delete;

    // The gate-level hierarchies of the scope; phases append theirs.
    std::vector<CDB_SGATE_HIERARCHY*>& get_sgate_hierarchy_list();
    // The atom hierarchies of the scope.
    std::vector<CDB_ATOM_NETLIST*>& get_atom_hierarchy_list();

    RDB_REPORT* get_report() const { return m_report; }
    CMP_FACADE* get_facade() const { return m_facade; }
    bool created_device() const { return m_created_device; }
    bool initialized_name_mgr() const { return m_initialized_name_mgr; }

    // Whether a scope is open now.
    static bool instance_exists() { return s_instance_exists; }

private:
    void set_up_lut_width();

    CMP_FACADE* m_facade = nullptr;
    RDB_REPORT* m_report = nullptr;
    CDB_DB_ENTRIES* m_db_entries = nullptr;
    CDB_HIERARCHY_DB_ENTRY* m_hierarchy_db_entry = nullptr;
    void* m_unused = nullptr;
    CDB_CHIP_DB_ENTRY* m_chip = nullptr;
    HDB_NAMESPACE* m_cap_inst;
    bool m_create_device;
    bool m_created_device = false;
    bool m_initialized_name_mgr = false;

    static bool s_instance_exists;
};

// The LUT widths the first scope of the process decided (6 unless changed
// by smt_lut_max_inputs): of LUT masks and of gate-level LUT nodes.
int vesk_lutmask_max_num_inputs();
int vesk_sgate_lut_num_inputs();
