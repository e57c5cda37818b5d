// Report bundles of the compiler utility library: the standard tables that
// the synthesis driver asks for after analysis, elaboration and synthesis,
// the flow report, and the compilation's report file.
//
// Every bundle writes its folder and tables into the compilation's report
// (RDB_REPORT::get_report), replacing the tables of an earlier print, and
// shows the flow-success flag it is given as the status "Successful -
// <date>" or "Failed - <date>". The report's files are written whole, all
// forms together, when asked (write_rtl_report) and when the run ends, never
// panel by panel: a run killed half way leaves the previous run's files.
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
// The same summary when the report is asked for before anything was
// synthesized: its status says so, and the folder holds no results.
void mirv_vesk_print_torvane_syn_nothing_synthesized_report();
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
// Prints the flow report: it goes out with the compilation's report.
void mirv_output_flow_report(RDB_FOLDER_OBJECT* folder, const std::string& name);

// Forms of the compilation's report beside the text form.
enum MIRV_REPORT_FORM : unsigned { MIRV_REPORT_HTML = 1, MIRV_REPORT_CSV = 2, MIRV_REPORT_XML = 4 };
// The compilation's report files of the open project, replaced together
// (fio_replace_files_together): "<project dir>/synthesis.rpt" (text), the
// forms asked for and any form already there ("synthesis.html", ".csv",
// ".xml"), and the stored report that a later session's load_report reads
// (mirv_get_stored_report_path). False (with the reason) when a file cannot
// be written, every file then as it was; true when written or when no
// project is open.
bool mirv_write_compilation_report(std::string* error = nullptr, unsigned forms = 0);
// The end of a run: writes the report files when this run reported anything
// not yet written; an error message says why they could not be.
void mirv_finish_compilation_report();
// Finishes a replacement of the report files that a killed run left half
// done (at project open); false with the reason when it cannot.
bool mirv_complete_compilation_report(std::string* error);
// "<design database folder>/synthesis_report.json"; empty when no project is open.
std::string mirv_get_stored_report_path();
// Fills the synthesis split message panel, when there is one, with the
// messages posted since it was made (every report write does this first).
void mirv_refresh_syn_split_msg_rpt();
// Path of that file; empty when no project is open.
std::string mirv_get_compilation_report_path();
