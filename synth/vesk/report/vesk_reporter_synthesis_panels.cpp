// Panels of the final synthesis report that come from the synthesized
// design: its resource usage (the atoms of the partitions' stored netlists)
// and the registers removed during synthesis with the reason of each.
#include <string>
#include <vector>

#include "atom/atom.h"
#include "atom/atom_kinds.h"
#include "mirv/mirv.h"
#include "rdb/rdb.h"
#include "sgate/sgate_removed_regs.h"
#include "tarn/tarn.h"
#include "vesk_reporter.h"

namespace {

const char* const kResourceUsageTable = "Resource Usage Summary";
const char* const kRemovedRegistersTable = "Registers Removed During Synthesis";

struct ATOM_COUNTS {
    size_t luts = 0;
    size_t registers = 0;
    size_t inputs = 0;
    size_t outputs = 0;
    size_t others = 0;
};

void count_atoms(const CDB_ATOM_NETLIST& netlist, ATOM_COUNTS& counts) {
    for (const CDB_ATOM_NODE* atom : netlist.raw_nodes()) {
        if (atom == nullptr) continue;
        switch (atom->get_atom_type()) {
        case CDB_ATOM_LGCELL_LUT: ++counts.luts; break;
        case CDB_ATOM_LGCELL_FF: ++counts.registers; break;
        case CDB_ATOM_IO_INPUT: ++counts.inputs; break;
        case CDB_ATOM_IO_OUTPUT: ++counts.outputs; break;
        default: ++counts.others; break;
        }
    }
}

// A fresh table of the synthesis folder (the one of an earlier report goes).
RDB_TABLE_OBJECT* fresh_synthesis_table(const std::string& name, const std::vector<std::string>& columns) {
    RDB_FOLDER_OBJECT* folder = mirv_get_synthesis_folder();
    folder->remove_object(name);
    return rdb_create_table(folder, name, columns);
}

}  // namespace

void VESK_REPORTER::vesk_create_resource_usage_panel() {
    TARN_DESIGN* design = m_stage ? m_stage->get_current_design() : nullptr;
    if (design == nullptr) return;
    ATOM_COUNTS counts;
    for (TARN_PARTITION* partition : design->partitions()) {
        if (!partition->has_state(TARN_PARTITION::s_unspecified)) continue;
        const auto* model = lomb_model_cast<CDB_ATOM_LOMB_MODEL>(partition->get_state().find("netlist"));
        if (model != nullptr && model->get_atom_netlist() != nullptr) count_atoms(*model->get_atom_netlist(), counts);
    }
    RDB_TABLE_OBJECT* table = fresh_synthesis_table(kResourceUsageTable, {"Resource", "Usage"});
    const struct {
        const char* resource;
        size_t usage;
    } rows[] = {
        {"Logic cells (LUTs)", counts.luts},
        {"Dedicated logic registers", counts.registers},
        {"I/O pins", counts.inputs + counts.outputs},
        {"    Input pins", counts.inputs},
        {"    Output pins", counts.outputs},
        {"Other atoms", counts.others},
        {"Total atoms", counts.luts + counts.registers + counts.inputs + counts.outputs + counts.others},
    };
    for (const auto& row : rows) table->add_row({row.resource, std::to_string(row.usage)});
}

void VESK_REPORTER::vesk_create_removed_registers_panel() {
    const CDB_SGATE_REMOVED_REGISTERS_MANAGER* manager = CDB_SGATE_REMOVED_REGISTERS_MANAGER::get_instance();
    RDB_TABLE_OBJECT* table = fresh_synthesis_table(kRemovedRegistersTable, {"Register Name", "Reason for Removal"});
    size_t total = 0;
    for (const std::string& name : manager->creation_order()) {
        const CDB_SGATE_REMOVED_REGISTERS_DB* db = manager->get_removed_reg_db(name);
        if (db == nullptr) continue;
        for (const CDB_SGATE_REMOVED_REGISTER& record : db->records())
            table->add_row(std::vector<std::string>{record.name, cdb_removed_register_reason_text(record.reason)});
        total += db->records().size();
    }
    table->set_footer("Total Number of Removed Registers = " + std::to_string(total));
}
