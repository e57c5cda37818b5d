/*
 * Looks up what a netlist writer needs from the design model: free module names, primitive cells
 * and constant nets. Gate types are translated through one table, which serves both the cell's
 * name and its module in the library. The constant nets belong to m_current_module, so a derived
 * writer has to set that before asking for them.
 */
#include "ddmx/ddmx_writer.h"

#include "sgate/sgate.h"

namespace {

// Gate types with a primitive cell, and whether the cell takes the
// sub-type as its "sgate_subtype".
struct PRIMITIVE_CELL {
    int gate_type;
    const char* cell;
    bool has_sub_type;
};
constexpr PRIMITIVE_CELL k_cells[] = {
    {CDB_SGATE_BUFFER_ENUM, "BUFFER", true},   {CDB_SGATE_COMB_ENUM, "COMB", true},
    {CDB_SGATE_DFF_ENUM, "DFFE", false},       {CDB_SGATE_IO_BUF_ENUM, "IO_BUF", true},
    {CDB_SGATE_MUX_ENUM, "MUX21", false},      {CDB_SGATE_CARRY_SUM_ENUM, "CARRY_SUM", false},
    {CDB_SGATE_TRI_BUS_ENUM, "TRI_BUS", false}, {CDB_SGATE_LATCH_ENUM, "LATCH", false},
    {CDB_SGATE_OPERATOR_ENUM, "OPER", true},
};

const PRIMITIVE_CELL* find_cell(int gate_type) {
    for (const PRIMITIVE_CELL& c : k_cells)
        if (c.gate_type == gate_type) return &c;
    return nullptr;
}

}  // namespace

std::string ddmx_primitive_cell_name(int gate_type) {
    const PRIMITIVE_CELL* c = find_cell(gate_type);
    return c ? c->cell : "";
}

DDMX_WRITER::DDMX_WRITER(DMS_DESIGN_HANDLE design) : m_db(design.get_ddm_db()), m_lib(dms_get_lib_manager()) {}

// A null name counts as empty. Without a database there is nothing to collide with, so the name
// comes back unchanged.
std::string DDMX_WRITER::unique_module_name(const char* name) const {
    std::string base = name ? name : "";
    if (!m_db || !m_db->find_local_module(base)) return base;
    for (unsigned n = 1;; ++n) {
        std::string candidate = base + "_" + std::to_string(n);
        if (!m_db->find_local_module(candidate)) return candidate;
    }
}

// The sub-type is passed on only for cells marked in the table: a COMB gate's selects the cell
// variant, a DFFE's is ignored.
DDM_MODULE* DDMX_WRITER::find_primitive_module(int gate_type, int sub_type) const {
    const PRIMITIVE_CELL* c = find_cell(gate_type);
    if (!c) return nullptr;
    DDM_PARAM_VALUES values;
    if (c->has_sub_type) values.set("sgate_subtype", static_cast<unsigned>(sub_type));
    return m_lib->get_cell(DDM_LIBRARY_MANAGER::PRIMITIVE_LIBRARY, c->cell, values);
}

// Finds the net by its power or ground flag, not by its name, so an existing supply net is reused
// whatever it is called. Setting the flag on a new net is what lets the next call find it. Returns
// null while no module is being written.
DDM_NET* DDMX_WRITER::constant_net(bool value) {
    if (!m_current_module) return nullptr;
    for (DDM_NET* n : m_current_module->iter_nets())
        if (value ? n->is_power() : n->is_ground()) return n;
    DDM_NET* n = DDM_NET::allocate(m_current_module, value ? "VCC" : "GND");
    if (value) n->set_is_power(true);
    else n->set_is_ground(true);
    return n;
}

DDM_NET* DDMX_WRITER::get_vdd_net() { return constant_net(true); }
DDM_NET* DDMX_WRITER::get_gnd_net() { return constant_net(false); }
