// Panels of the final synthesis report that come from the synthesized
// design: its resource usage (the atoms of the partitions' stored netlists)
// and the registers removed during synthesis with the reason of each.
#include <string>
#include <vector>

#include "atom/atom.h"
#include "atom/atom_count.h"
#include "mirv/mirv.h"
#include "rdb/rdb.h"
#include "sgate/sgate_removed_regs.h"
#include "tarn/tarn.h"
#include "vesk_reporter.h"

namespace {

const char* const kResourceUsageTable = "Resource Usage Summary";
const char* const kRemovedRegistersTable = "Registers Removed During Synthesis";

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
    CDB_ATOM_COUNTS counts;
    for (TARN_PARTITION* partition : design->partitions()) {
        if (!partition->has_state(TARN_PARTITION::s_unspecified)) continue;
        const auto* model = lomb_model_cast<CDB_ATOM_LOMB_MODEL>(partition->get_state().find("netlist"));
        if (model != nullptr && model->get_atom_netlist() != nullptr) counts.add(*model->get_atom_netlist());
    }
    const size_t pins = counts.io_pins();
    RDB_TABLE_OBJECT* table = fresh_synthesis_table(kResourceUsageTable, {"Resource", "Usage"});
    auto row = [&](const char* resource, size_t usage) { table->add_row({resource, std::to_string(usage)}); };
    row("Logic cells (LUTs)", counts.luts());
    // The deepest chain of LUTs between registers, pins and RAM, in any partition.
    row("LUT levels", counts.levels());
    row("Dedicated logic registers", counts.registers());
    row("I/O pins", pins);
    row("    Input pins", counts.inputs());
    row("    Output pins", counts.outputs());
    // Bidirectional pins get their row only in a design that has them.
    if (counts.bidirs()) row("    Bidirectional pins", counts.bidirs());
    row("Other atoms", counts.total() - counts.luts() - counts.registers() - pins);
    row("Total atoms", counts.total());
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
