/*
 * Keeps the two products of pre-synthesis: the removed-registers database on disk and one
 * process-wide record of the flattened timing netlist. The report's path comes from a single
 * helper, so deleting and writing address the same file. The netlist record is replaced by each
 * write, read by reference and reset by a discard.
 */
#include "sutil/sutil_presynthesis.h"

#include <filesystem>
#include <system_error>

#include "sgate/sgate.h"
#include "sgate/sgate_removed_regs.h"
#include "sutil/sutil_dynamic_report.h"

namespace {
SUTIL_FLATTENED_TDB_NETLIST& timing_netlist() {
    static SUTIL_FLATTENED_TDB_NETLIST netlist;
    return netlist;
}
}  // namespace

std::string sutil_get_removed_registers_report_path(const std::string& report_dir) {
    return (std::filesystem::path(report_dir) / "registers_removed.sqlite").string();
}

bool sutil_remove_sqlite_in_dynamic_report(const std::string& report_dir) {
    std::error_code ec;
    std::string path = sutil_get_removed_registers_report_path(report_dir);
    std::filesystem::remove(path, ec);
    // Existence decides, not the result of remove, so a report that was never there also counts as
    // gone.
    return !std::filesystem::exists(path, ec);
}

bool sutil_write_removed_registers_report(const std::string& report_dir, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(report_dir, ec);
    const CDB_SGATE_REMOVED_REGISTERS_MANAGER& manager = *CDB_SGATE_REMOVED_REGISTERS_MANAGER::get_instance();
    const std::string path = sutil_get_removed_registers_report_path(report_dir);
    // The panel is added only after the database is written, so a failed write leaves no panel
    // pointing to it.
    if (!manager.write_sqlite(path, error)) return false;
    size_t registers = 0;
    for (const std::string& name : manager.creation_order())
        registers += manager.get_removed_reg_db(name)->records().size();
    sutil_add_dynamic_report_panel(CDB_REMOVED_REGISTERS_REPORT_TABLE, path, registers);
    return true;
}

bool sutil_wants_to_run_timing_analysis_but_device_fails(CMP_FACADE*) { return false; }

bool sutil_should_write_flattened_tdb_netlist() { return true; }

bool sutil_write_flattened_tdb_netlist(CMP_FACADE*, const std::vector<CDB_SGATE_NETLIST*>& netlists) {
    SUTIL_FLATTENED_TDB_NETLIST& out = timing_netlist();
    // Cleared before the empty check, so a call that returns false leaves no earlier netlist
    // behind.
    out = SUTIL_FLATTENED_TDB_NETLIST{};
    if (netlists.empty()) return false;
    for (const CDB_SGATE_NETLIST* n : netlists) {
        // Only the pointer is stored: the netlists must outlive the record or it must be discarded
        // first.
        out.netlists.push_back(n);
        out.node_count += n->node_count();
    }
    out.written = true;
    return true;
}

const SUTIL_FLATTENED_TDB_NETLIST& sutil_get_flattened_tdb_netlist() { return timing_netlist(); }

void sutil_discard_flattened_tdb_netlist() { timing_netlist() = SUTIL_FLATTENED_TDB_NETLIST{}; }
