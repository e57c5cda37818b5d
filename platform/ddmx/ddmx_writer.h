// Design-model writer library: the base of writers that put a netlist into
// the design data model. It holds the design's database and library
// manager and the module being written, and gives unique module names, the
// primitive cell of a gate type and the module's power and ground nets.
#pragma once

#include <string>

#include "ddm/ddm.h"
#include "dms/dms.h"

class CDB_SGATE_NODE;

class DDMX_WRITER {
public:
    explicit DDMX_WRITER(DMS_DESIGN_HANDLE design);
    virtual ~DDMX_WRITER() = default;
    DDMX_WRITER(const DDMX_WRITER&) = delete;
    DDMX_WRITER& operator=(const DDMX_WRITER&) = delete;

    DDM_DB* get_db() const { return m_db; }
    DDM_LIBRARY_MANAGER* get_lib_manager() const { return m_lib; }

    // A gate node's own data (its modes, power-up, truth table and numbered
    // parameters; a buffer's, register's or latch's settings), kept on the
    // instance written for it so that the next model-to-gate conversion puts
    // it back onto the node made for that instance. Kinds whose data name
    // terminals (components, operators, RAMs) keep nothing. restore does
    // nothing when the instance keeps no data or kept it for another kind.
    static void save_sgate_node_data(DDM_INSTANCE* inst, const CDB_SGATE_NODE* node);
    static void restore_sgate_node_data(const DDM_INSTANCE* inst, CDB_SGATE_NODE* node);

protected:
    // A module name based on name that no module of the database uses yet:
    // name itself when it is free, else name_<n> for the first free n.
    std::string unique_module_name(const char* name) const;
    // The primitive cell of a gate type (CDB_SGATE_TYPE) and sub-type, with
    // the sub-type as its "sgate_subtype" where the cell has one; null for a
    // gate type without a primitive cell.
    DDM_MODULE* find_primitive_module(int gate_type, int sub_type) const;
    // The power and ground nets of m_current_module, made on first use
    // ("VCC" / "GND").
    DDM_NET* get_vdd_net();
    DDM_NET* get_gnd_net();

    DDM_MODULE* m_current_module = nullptr;

private:
    DDM_NET* constant_net(bool value);
    DDM_DB* m_db = nullptr;
    DDM_LIBRARY_MANAGER* m_lib = nullptr;
};

// Basic type text of the primitive cell of a gate type ("COMB", "DFFE"...),
// empty for a gate type without one.
std::string ddmx_primitive_cell_name(int gate_type);
