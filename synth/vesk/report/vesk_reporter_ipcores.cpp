// The IP cores panel of the synthesis report: one row per IP core of the
// design with the instances it has, its header saying when an IP core of
// the maker is outdated.
#include <chrono>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "gen/gen.h"
#include "hdb/hdb.h"
#include "ipman/ipman.h"
#include "mirv/mirv.h"
#include "rdb/rdb.h"
#include "report/vesk_reporter_panels.h"
#include "stage/vesk_tst_values.h"
#include "stage/vesk_utils.h"
#include "tarn/tarn.h"
#include "tst/tst.h"

namespace {

// Builds a table of the design's IP cores and files it in the synthesis report. The entry point
// has the table built outside any folder, drops it when it has no rows, and otherwise hands it
// over to the report folder. While rows are added, cores of the maker with an incompatible status
// are noted, which decides the table header and, in regression runs, extra lines in a text file.
const char* const kOutdatedHeader =
    "The IP Core highlighted in red is outdated and must be regenerated. Regenerate the outdated IP with the current "
    "version of the Torvane software and the Cormwright interface.";
const char* const kNotAvailable = "N/A";

// The design's hierarchy: the namespace of its top partition.
HDB_NAMESPACE* design_namespace() {
    TARN_DESIGN* design = TARN_ROOT::get().get_design();
    TARN_PARTITION* top = design ? design->get_top_partition() : nullptr;
    return top ? top->get_hdb() : nullptr;
}

// Needs both regtest mode and the setting at "ON" in any letter case; outside regtest mode the
// setting is not even read.
bool regression_line_wanted() {
    if (!tst_is_regtest_mode()) return false;
    std::string value;
    return vesk_tst_get_general_value("ORVO_IP_REPORT_TEST", value) && gen_stricmp(value.c_str(), "ON") == 0;
}

// Opens in append mode on each call, so several outdated cores add one line each and earlier
// output stays.
void write_regression_line(const IPMAN_IP_INFO& info) {
    std::ofstream out(tst_get_rout_filename(), std::ios::app);
    out << "\n" << info.tool_name() << " with " << info.tool_version() << " is outdated";
}

}  // namespace

std::string vesk_hpaths_to_displayed_string(const std::set<std::string>& paths) {
    std::string text;
    // The separator depends on the text so far, not on the position: {"a", "b"} gives "a, b", and
    // an empty set gives an empty string.
    for (const std::string& path : paths) text += (text.empty() ? "" : ", ") + path;
    return text;
}

RDB_TABLE_OBJECT* vesk_create_ipcores_info_panel(CMP_FACADE*, const std::string& name) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "vesk_create_ipcores_info_panel");
    const auto start = std::chrono::steady_clock::now();
    // The null folder leaves the table with the caller, who can still discard it.
    auto* table = rdb_create_table(nullptr, name,
                                   {RDB_SYNTH_IP_CORES_SUMMARY_VENDOR, RDB_SYNTH_IP_CORES_SUMMARY_IP_CORE_NAME,
                                    RDB_SYNTH_IP_CORES_SUMMARY_VERSION, RDB_SYNTH_IP_CORES_SUMMARY_RELEASE_DATE,
                                    RDB_SYNTH_ENTITY_INSTANCE, RDB_SYNTH_IP_CORES_SUMMARY_IP_INCLUDE_FILE});
    HDB_NAMESPACE* ns = design_namespace();
    IPMAN_IP_INFO_MANAGER* manager = IPMAN_IP_INFO_MANAGER::get_ip_info_manager();
    if (manager == nullptr) VESK_INTERNAL_ERROR("ip_info_mgr != nullptr");
    bool outdated = false;
    for (const IPMAN_IP_INFO& info : manager->get_ip_info_under_instance(ns, ns ? ns->get_root() : nullptr)) {
        std::string vendor = info.vendor_name();
        // Done before the row is added, so the table and the maker test below both see the
        // replaced name.
        if (vendor.find(IPMAN_BRENNIC_STR) != std::string::npos) vendor = IPMAN_CORVANT_STR;
        table->add_row({vendor, info.tool_name(), info.tool_version(), info.release_date(),
                        vesk_hpaths_to_displayed_string(info.hpaths()), info.ip_generation_file()});
        // The row is already in the table; a core without a version is listed but never counts as
        // outdated.
        if (info.tool_version() == kNotAvailable) continue;
        const bool makers = vendor == IPMAN_BRENNIC_STR || vendor == IPMAN_CORVANT_STR;
        if (!makers || !info.status_incompatible()) continue;
        outdated = true;
        if (regression_line_wanted()) write_regression_line(info);
    }
    // Set once after the loop, however many cores are outdated.
    if (outdated) table->set_header(kOutdatedHeader);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    vesk_debug_msg(2, "Spent %.3f seconds in creating IP info panel", seconds);
    return table;
}

void vesk_add_ipcores_panel(CMP_FACADE* facade) {
    const std::string name = std::string(RDB_LS_RPT_NAME) + " " + RDB_SYNTH_IP_CORES_SUMMARY;
    RDB_FOLDER_OBJECT* sub_folder = mirv_get_current_synthesis_sub_folder();
    // Prefers the parent of the current sub-folder and falls back to the sub-folder itself when it
    // has none.
    RDB_FOLDER_OBJECT* folder = sub_folder->get_parent() ? sub_folder->get_parent() : sub_folder;
    // Owns the table from here, so the early return below frees it.
    std::unique_ptr<RDB_TABLE_OBJECT> table(vesk_create_ipcores_info_panel(facade, name));
    // A design without IP cores gets no panel.
    if (table->get_number_of_rows() == 0) return;
    rdb_check_and_add_object_to_folder(folder, std::move(table), true);
}
