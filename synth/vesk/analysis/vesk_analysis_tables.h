// The analysis tables of the synthesis report: what analysis found in the
// sources (macro usages, synthesis pragmas, VHDL conditional-analysis
// variables), put into the report once the files are analyzed.
#pragma once

#include "analysis/vesk_analysis_usage_scan.h"

class HDB_NAMESPACE;
namespace new_vrfx {
class VRFX2_ANALYZER;
}

// The macro usage table of the synthesis folder: per source file of the
// namespace and per macro its definitions, references and undefinitions.
void vesk_report_macro_usage(const VESK_MACRO_USAGE_MAP& usages, HDB_NAMESPACE* ns);
// The table "Additional Pragma Usages" of the source-assignments folder.
void vesk_report_pragma_usage(const BASEX_PRAGMA_USAGE_MAP& usages, HDB_NAMESPACE* ns);
// The table of VHDL conditional-analysis variables of the synthesis folder
// (standard identifiers, then the project's definitions when it has any);
// nothing when the analyzer had no VHDL sources.
void vesk_report_vhdl_cond_analysis_variables(const new_vrfx::VRFX2_ANALYZER* analyzer);
