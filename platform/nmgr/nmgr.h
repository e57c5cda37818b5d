// Netlist manager: per-compilation holders of the netlists handed between
// synthesis and the compiler database (chip entry with the atom netlist,
// hierarchy lists, entries per namespace).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lomb/lomb.h"

class HDB_NAMESPACE;
class CDB_ATOM_NETLIST;
class CDB_SGATE_HIERARCHY;

class CDB_CHIP_DB_ENTRY {
public:
    CDB_ATOM_NETLIST* get_atom_netlist() const { return m_atoms; }
    // The entry does not own the netlist; set null to clear.
    void set_atom_netlist(CDB_ATOM_NETLIST* n) { m_atoms = n; }

private:
    CDB_ATOM_NETLIST* m_atoms = nullptr;
};

class CDB_HIERARCHY_DB_ENTRY {
public:
    void set_sgate_hierarchy_list(std::vector<CDB_SGATE_HIERARCHY*> l) { m_sgate = std::move(l); }
    const std::vector<CDB_SGATE_HIERARCHY*>& get_sgate_hierarchy_list() const { return m_sgate; }
    std::vector<CDB_SGATE_HIERARCHY*>& get_sgate_hierarchy_list() { return m_sgate; }
    void set_atom_hierarchy_list(std::vector<CDB_ATOM_NETLIST*> l) { m_atom = std::move(l); }
    const std::vector<CDB_ATOM_NETLIST*>& get_atom_hierarchy_list() const { return m_atom; }
    std::vector<CDB_ATOM_NETLIST*>& get_atom_hierarchy_list() { return m_atom; }

private:
    std::vector<CDB_SGATE_HIERARCHY*> m_sgate;
    std::vector<CDB_ATOM_NETLIST*> m_atom;
};

class CDB_DB_ENTRIES {
public:
    explicit CDB_DB_ENTRIES(HDB_NAMESPACE* global) : m_global(global) {}
    HDB_NAMESPACE* get_global_namespace() const { return m_global; }
    void set_hierarchy_db_entry(std::unique_ptr<CDB_HIERARCHY_DB_ENTRY> e) { m_hier = std::move(e); }
    CDB_HIERARCHY_DB_ENTRY* get_hierarchy_db_entry() const { return m_hier.get(); }
    void set_chip_db_entry(std::unique_ptr<CDB_CHIP_DB_ENTRY> e) { m_chip = std::move(e); }
    CDB_CHIP_DB_ENTRY* get_chip_db_entry() const { return m_chip.get(); }
    // Hands the chip entry back without deleting it (an entry the entries do not own).
    CDB_CHIP_DB_ENTRY* release_chip_db_entry() { return m_chip.release(); }

private:
    HDB_NAMESPACE* m_global;
    std::unique_ptr<CDB_HIERARCHY_DB_ENTRY> m_hier;
    std::unique_ptr<CDB_CHIP_DB_ENTRY> m_chip;
};

// Compilation entry: DB entries per namespace.
class CDB_CMP_ENTRY {
public:
    static CDB_CMP_ENTRY* get_instance();
    void set_db_entries(HDB_NAMESPACE* ns, std::unique_ptr<CDB_DB_ENTRIES> e) { m_entries[ns] = std::move(e); }
    CDB_DB_ENTRIES* get_db_entries(HDB_NAMESPACE* ns) const {
        auto it = m_entries.find(ns);
        return it == m_entries.end() ? nullptr : it->second.get();
    }
    void free_db_entries(HDB_NAMESPACE* ns) { m_entries.erase(ns); }
    void free_all() { m_entries.clear(); }

private:
    std::map<HDB_NAMESPACE*, std::unique_ptr<CDB_DB_ENTRIES>> m_entries;
};

// Stored chip model: the device of the chip entry's compilation ("chip").
class CDB_CHIP_LOMB_MODEL : public LOMB_MODEL {
public:
    static constexpr const char* s_model_type_string = "cdb_chip";
    CDB_CHIP_LOMB_MODEL() : LOMB_MODEL(s_model_type_string) {}
    CDB_CHIP_LOMB_MODEL(CDB_CHIP_DB_ENTRY* entry, const LOMB_PATH& path) : LOMB_MODEL(s_model_type_string), m_entry(entry) {
        set_path(path);
    }
    CDB_CHIP_DB_ENTRY* get_entry() const { return m_entry; }
    const std::string& get_device() const { return m_device; }
    void set_device(const std::string& d) { m_device = d; }
    bool write_payload(LOMB_WRITER& w, std::string*) const override {
        w.str(m_device);
        return true;
    }
    bool read_payload(LOMB_READER& r, const LOMB_LOAD_CONTEXT&, std::string*) override {
        m_device = r.str();
        return r.ok();
    }

private:
    CDB_CHIP_DB_ENTRY* m_entry = nullptr;
    std::string m_device;
};
