// Report bundles of the compiler utility library: the standard tables that
// the synthesis driver asks for after analysis, elaboration and synthesis,
// the flow report, and the compilation's report file.
//
// Every bundle writes its folder and tables into the compilation's report
// (RDB_REPORT::get_report), replacing the tables of an earlier print, shows
// the flow-success flag it is given as the status "Successful - <date>" or
// "Failed - <date>", and then writes the compilation's report file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dcl/dcl.h"
#include "rusk/rusk_outcome.h"

class HDB_NAMESPACE;
class MIRV_FRAMEWORK;
class RDB_FOLDER_OBJECT;

// Folder "Analysis & Elaboration": summary (status, revision, top-level
// entity, family, device, message counts) and the messages posted so far.
void mirv_vesk_print_analysis_and_elaboration_report(bool success);
// Folder "Quick Elaboration": the same summary under its own status name.
void mirv_vesk_print_quick_elaboration_report(bool success);
// Folder "Synthesis": the synthesis summary and message counts.
void mirv_vesk_print_torvane_syn_final_report(bool success);
// The current partition's synthesis folder: its synthesis summary.
void mirv_vesk_print_torvane_syn_report(bool success);
// The current partition's synthesis folder: the pre-compiled partition summary.
void mirv_vesk_print_torvane_precompiled_partition_syn_report(bool success);
// The current partition's synthesis folder: the pre-compiled component summary.
void mirv_vesk_create_pcc_synthesis_report(bool success);

// The report information of the running compilation; its first member names
// the flow report.
struct MIRV_REPORT_INFO_BUNDLE {
    explicit MIRV_REPORT_INFO_BUNDLE(MIRV_FRAMEWORK* framework);
    std::string flow_report_name;
    std::string revision_name;
    std::string family_name;
    std::string device_name;
};

using MIRV_FOLDER_RESULT = BOOST_OUTCOME_V2_NAMESPACE::result<RDB_FOLDER_OBJECT*, DCL_ERROR, RUSK::OUTCOME_IE_POLICY>;
using MIRV_VOID_RESULT = BOOST_OUTCOME_V2_NAMESPACE::result<void, DCL_ERROR, RUSK::OUTCOME_IE_POLICY>;

// The flow report's folder at the top of the compilation's report, made when
// missing; an error for an empty name.
MIRV_FOLDER_RESULT mirv_get_flow_folder(std::string_view name);
// Fills the flow report's table in the flow folder: status, elapsed time,
// revision, top-level entity (the root of ns, or "--" without one), family,
// device. An error when the flow folder is missing or its table is not
// writable.
MIRV_VOID_RESULT mirv_vesk_update_flow_report(const MIRV_REPORT_INFO_BUNDLE& bundle, bool success,
                                              int64_t elapsed_ms, const HDB_NAMESPACE* ns);
// Prints the flow report: writes the compilation's report file.
void mirv_output_flow_report(RDB_FOLDER_OBJECT* folder, const std::string& name);

// "<project dir>/synthesis.rpt": the compilation's report as text, written
// when a project is open. False (with the reason) when the file cannot be
// written; true when written or when no project is open.
bool mirv_write_compilation_report(std::string* error = nullptr);
// Fills the synthesis split message panel, when there is one, with the
// messages posted since it was made (every report write does this first).
void mirv_refresh_syn_split_msg_rpt();
// Path of that file; empty when no project is open.
std::string mirv_get_compilation_report_path();
