// Panels of the synthesis report that the reporter adds beside the bundles.
#pragma once

#include <set>
#include <string>

class CMP_FACADE;
class RDB_TABLE_OBJECT;

// The IP cores panel of the compilation (vendor, core, version, instances of
// the design's IP).
void vesk_add_ipcores_panel(CMP_FACADE* facade);
// The IP cores table of that name, not yet in a folder (owned by the caller).
RDB_TABLE_OBJECT* vesk_create_ipcores_info_panel(CMP_FACADE* facade, const std::string& name);
// Hierarchy paths shown as one text: in the set's order, joined by ", ".
std::string vesk_hpaths_to_displayed_string(const std::set<std::string>& paths);

// The netlist-constraints table of the elaborated (2) or synthesized (5)
// snapshot in the constraints folder; nothing when there are no constraints.
void vesk_create_cdb_constraints_report(int snapshot);
// The moves and drops of constraints during synthesis.
void vesk_create_constraint_history_report();
