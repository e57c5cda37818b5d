// Synthesis utility library: the services that pre-synthesis processing
// uses around the partitions' netlists: the removed-registers report in the
// dynamic report folder and the flattened timing netlist of a design split
// into partitions.
//
// Timing analysis is not run on this platform: the flattened timing netlist
// is kept in memory (the netlists in the order handed over and their node
// count) for whoever reads it, and no device can fail it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class CMP_FACADE;
class CDB_SGATE_NETLIST;

// The dynamic report folder is the run's design database folder, given by
// the caller (with or without a trailing '/').
// Path of the removed-registers report "registers_removed.sqlite" in it.
std::string sutil_get_removed_registers_report_path(const std::string& report_dir);
// Deletes the removed-registers report; true when it is gone afterwards.
bool sutil_remove_sqlite_in_dynamic_report(const std::string& report_dir);
// Writes the removed-registers manager's databases to the report (making
// the folder when needed) and puts the panel of its table in the synthesis
// report; false with the reason when it cannot be written.
bool sutil_write_removed_registers_report(const std::string& report_dir, std::string* error);

// Whether timing analysis is wanted but the device cannot support it.
bool sutil_wants_to_run_timing_analysis_but_device_fails(CMP_FACADE* facade);
// Whether the flattened timing netlist is to be written (always here).
bool sutil_should_write_flattened_tdb_netlist();

struct SUTIL_FLATTENED_TDB_NETLIST {
    std::vector<const CDB_SGATE_NETLIST*> netlists;  // children first, the top last
    size_t node_count = 0;
    bool written = false;
};
// Flattens the netlists (in the order given) into the design's timing
// netlist, replacing the previous one; false when the list is empty.
bool sutil_write_flattened_tdb_netlist(CMP_FACADE* facade, const std::vector<CDB_SGATE_NETLIST*>& netlists);
const SUTIL_FLATTENED_TDB_NETLIST& sutil_get_flattened_tdb_netlist();
// Forgets the timing netlist.
void sutil_discard_flattened_tdb_netlist();
