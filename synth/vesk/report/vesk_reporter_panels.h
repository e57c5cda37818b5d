// Panels of the synthesis report that the reporter adds beside the bundles.
#pragma once

#include <set>
#include <string>

#include "analysis/vesk_analysis_usage_scan.h"

class CMP_FACADE;
class HDB_NAMESPACE;
class RDB_TABLE_OBJECT;
namespace new_vrfx {
class VRFX2_ANALYZER;
}

// The IP cores panel of the compilation (vendor, core, version, instances of
// the design's IP).
void vesk_add_ipcores_panel(CMP_FACADE* facade);
// The IP cores table of that name, not yet in a folder (owned by the caller).
RDB_TABLE_OBJECT* vesk_create_ipcores_info_panel(CMP_FACADE* facade, const std::string& name);
// Hierarchy paths shown as one text: in the set's order, joined by ", ".
std::string vesk_hpaths_to_displayed_string(const std::set<std::string>& paths);

// The macro usage table of the synthesis folder: per source file of the
// namespace and per macro its definitions, references and undefinitions.
void vesk_report_macro_usage(const VESK_MACRO_USAGE_MAP& usages, HDB_NAMESPACE* ns);
// The table "Additional Pragma Usages" of the source-assignments folder.
void vesk_report_pragma_usage(const BASEX_PRAGMA_USAGE_MAP& usages, HDB_NAMESPACE* ns);
// The table of VHDL conditional-analysis variables of the synthesis folder
// (standard identifiers, then the project's definitions when it has any);
// nothing when the analyzer had no VHDL sources.
void vesk_report_vhdl_cond_analysis_variables(const new_vrfx::VRFX2_ANALYZER* analyzer);
// The netlist-constraints table of the elaborated (2) or synthesized (5)
// snapshot in the constraints folder; nothing when there are no constraints.
void vesk_create_cdb_constraints_report(int snapshot);
// The moves and drops of constraints during synthesis.
void vesk_create_constraint_history_report();
