#include "sutil/sutil_presynthesis.h"

#include <filesystem>
#include <system_error>

#include "gen/gen.h"
#include "sgate/sgate.h"
#include "sgate/sgate_removed_regs.h"

namespace {
SUTIL_FLATTENED_TDB_NETLIST& timing_netlist() {
    static SUTIL_FLATTENED_TDB_NETLIST netlist;
    return netlist;
}
}  // namespace

std::string sutil_get_dynamic_report_dir() { return gen_get_db_dir_path(); }

std::string sutil_get_removed_registers_report_path() {
    return sutil_get_dynamic_report_dir() + "registers_removed.sqlite";
}

bool sutil_remove_sqlite_in_dynamic_report() {
    std::error_code ec;
    std::filesystem::remove(sutil_get_removed_registers_report_path(), ec);
    return !std::filesystem::exists(sutil_get_removed_registers_report_path(), ec);
}

bool sutil_write_removed_registers_report(std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(sutil_get_dynamic_report_dir(), ec);
    return CDB_SGATE_REMOVED_REGISTERS_MANAGER::get_instance()->write_sqlite(sutil_get_removed_registers_report_path(),
                                                                            error);
}

bool sutil_wants_to_run_timing_analysis_but_device_fails(CMP_FACADE*) { return false; }

bool sutil_should_write_flattened_tdb_netlist() { return true; }

bool sutil_write_flattened_tdb_netlist(CMP_FACADE*, const std::vector<CDB_SGATE_NETLIST*>& netlists) {
    SUTIL_FLATTENED_TDB_NETLIST& out = timing_netlist();
    out = SUTIL_FLATTENED_TDB_NETLIST{};
    if (netlists.empty()) return false;
    for (const CDB_SGATE_NETLIST* n : netlists) {
        out.netlists.push_back(n);
        out.node_count += n->node_count();
    }
    out.written = true;
    return true;
}

const SUTIL_FLATTENED_TDB_NETLIST& sutil_get_flattened_tdb_netlist() { return timing_netlist(); }

void sutil_discard_flattened_tdb_netlist() { timing_netlist() = SUTIL_FLATTENED_TDB_NETLIST{}; }
