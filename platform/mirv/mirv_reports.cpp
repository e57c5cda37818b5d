/*
 * Builds the summary, message and flow tables of the compilation in the process-wide report and
 * writes that report to disk. The print functions only change the report in memory and mark it
 * due; mirv_finish_compilation_report, called when the run ends, decides whether the files are
 * written. A due report goes out as one group: text, requested or already present forms, and the
 * stored form for later sessions. Without a due report only the stored form is brought up to date.
 * The due flag and the last stored text are process-wide state that a successful write updates.
 */
#include "mirv/mirv_reports.h"

#include <ctime>
#include <filesystem>
#include <memory>
#include <sstream>
#include <vector>

#include "acf/acf.h"
#include "fio/fio_atomic.h"
#include "fio/fio_group.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "mirv/mirv.h"
#include "msg/msg.h"
#include "rdb/rdb.h"
#include "rdb/rdb_store.h"
#include "tarn/tarn.h"

namespace {

constexpr const char* kReportFile = "synthesis.rpt";
// The forms of the compilation's report beside the text form, by flag.
struct REPORT_FORM {
    // Bit tested against the forms mask of mirv_write_compilation_report; the file name beside it
    // is relative to the project folder.
    unsigned flag;
    const char* file;
    const char* format;
};
constexpr REPORT_FORM kReportForms[] = {{MIRV_REPORT_HTML, "synthesis.html", "html"},
                                        {MIRV_REPORT_CSV, "synthesis.csv", "csv"},
                                        {MIRV_REPORT_XML, "synthesis.xml", "xml"}};
// In the design database folder: the report as a later session loads it,
// and the journal of a report being replaced.
constexpr const char* kStoredReportFile = "synthesis_report.json";
// mirv_write_compilation_report and mirv_complete_compilation_report must use the same name, or a
// replacement begun by one session would not be found by the next.
constexpr const char* kReportJournalFile = "synthesis_report.pending";

// Used at the end of a run, where mirv_finish_compilation_report has no caller to hand the error
// text to.
void post_report_not_written(const std::string& error) {
    MSG_E message;
    message.fill("%1!s!/EMIRV_REPORT_FILE_NOT_WRITTEN", error);
    message.post();
}

// Whether this run printed a report (a stage's bundle, a partition's
// summary or the flow report) that its files do not hold yet. Panels that
// come on their own (a table a pass adds) go out with the next report, as
// they always did: a run that prints no report leaves the last run's files.
bool& report_due() {
    static bool due = false;
    return due;
}
void mark_report_due() { report_due() = true; }

// The stored report this process last wrote, and where: the end of a run
// is reached more than once (the host's end, then the interpreter's exit
// handlers), and a report that has not changed since is not written again.
struct STORED_REPORT {
    // The path is kept with the text because another project may be opened in the same process;
    // equal text under another path must still be written.
    std::string path, text;
};
STORED_REPORT& last_stored() {
    static STORED_REPORT last;
    return last;
}

std::string database_folder() {
    TARN_ROOT& root = TARN_ROOT::get();
    // An empty result means no open project, and callers test for it before appending a file name.
    if (root.get_open_project_name().empty()) return {};
    return root.get_lomb_service().get_root_dir();
}

std::string now_text() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a %b %d %H:%M:%S %Y", &tm);
    return buf;
}

std::string status_text(bool success) { return std::string(success ? "Successful" : "Failed") + " - " + now_text(); }

std::string or_dashes(const std::string& s) { return s.empty() ? std::string("--") : s; }

// A missing assignment and one with an empty value both give an empty string, which the summaries
// show as dashes.
std::string global_value(int var) {
    HDB_NAMESPACE* ns = MIRV_FRAMEWORK::get_mirv_instance()->get_global_namespace();
    HDB_OPTION* option = HDB_OPTION::get_global_option(ns, var);
    return option ? option->get_value_str() : std::string();
}

std::string revision_name() {
    CMP_FACADE* facade = MIRV_FRAMEWORK::get_mirv_instance()->get_facade();
    // The project's name stands in until a revision is set; with neither, the result is empty.
    if (!facade->get_revision_name().empty()) return facade->get_revision_name();
    return TARN_ROOT::get().get_open_project_name();
}

std::string family_name() {
    DEV_FAMILY_ENUM family = MIRV_FRAMEWORK::get_mirv_instance()->get_facade()->get_device_family();
    // The generic family is what a new facade starts with, so it counts as no family and shows as
    // dashes in the tables.
    return family == DEV_FAMILY_GENERIC ? std::string() : dstr_get_user_string(family);
}

std::string device_name() {
    const DEV_PART_INFO* part = dev_find_part(MIRV_FRAMEWORK::get_mirv_instance()->get_facade()->get_device_part());
    return part ? std::string(part->name) : std::string();
}

// A fresh table of that name in the folder (the one of an earlier print goes).
RDB_TABLE_OBJECT* fresh_table(RDB_FOLDER_OBJECT* folder, const std::string& name,
                              const std::vector<std::string>& columns) {
    // On the first print there is nothing to remove, so the result is not looked at. Table
    // pointers kept from an earlier print must not be used after this.
    folder->remove_object(name);
    return rdb_create_table(folder, name, columns);
}

const char* type_text(int type) {
    switch (type) {
    case MSG_POST_TYPE_ERROR: return "Error";
    case MSG_POST_TYPE_WARNING: return "Warning";
    // Every type other than error and warning is shown as Info.
    default: return "Info";
    }
}

// Counts the whole default message report at the moment of printing; messages posted later do not
// change these rows.
void add_message_counts(RDB_TABLE_OBJECT* table) {
    MSG_REPORT* messages = msg_get_default_report();
    table->add_row({"Errors", std::to_string(messages->get_msg_count(MSG_POST_TYPE_ERROR))});
    table->add_row({"Warnings", std::to_string(messages->get_msg_count(MSG_POST_TYPE_WARNING))});
}

// Status row, then what names the compilation.
void fill_summary(RDB_TABLE_OBJECT* table, const std::string& status_name, const std::string& status) {
    // Each row is added even when its value is unknown, with dashes in its place, so the table has
    // the same five rows in the same order for every stage.
    table->add_row({status_name, status});
    table->add_row({"Revision Name", or_dashes(revision_name())});
    table->add_row({"Top-level Entity Name", or_dashes(global_value(ACF_VARIABLE_TYPE_ROOT))});
    table->add_row({"Family", or_dashes(family_name())});
    table->add_row({"Device", or_dashes(device_name())});
}

// A partition's summary in its synthesis folder.
void print_partition_summary(const char* table_name, const char* status_name, bool success) {
    mark_report_due();
    // With a current partition the table lands in that partition's own sub-folder, so partitions
    // do not replace each other's summaries. With none it goes straight into the synthesis folder
    // and the partition name shows as dashes.
    RDB_FOLDER_OBJECT* folder = mirv_get_current_synthesis_sub_folder();
    RDB_TABLE_OBJECT* table = fresh_table(folder, table_name, {RDB_TBLE_HDR_NAME, RDB_VALUE});
    table->add_row({status_name, status_text(success)});
    const std::string& partition = MIRV_FRAMEWORK::get_mirv_instance()->get_facade()->get_vesk_current_partition();
    table->add_row({"Partition Name", or_dashes(partition)});
}

}  // namespace

void mirv_vesk_print_analysis_and_elaboration_report(bool success) {
    mark_report_due();
    RDB_FOLDER_OBJECT* folder =
        rdb_get_folder_by_name(RDB_REPORT::get_report()->get_main_folder(), RDB_ANALYSIS_ELABORATION_FOLDER, true);
    RDB_TABLE_OBJECT* summary = fresh_table(folder, RDB_ANALYSIS_ELABORATION_SUMMARY, {RDB_TBLE_HDR_NAME, RDB_VALUE});
    fill_summary(summary, "Analysis & Elaboration Status", status_text(success));
    add_message_counts(summary);
    RDB_TABLE_OBJECT* messages = fresh_table(folder, RDB_ANALYSIS_ELABORATION_MESSAGES,
                                             {RDB_TBLE_HDR_TYPE, RDB_TBLE_HDR_ID, RDB_TBLE_HDR_MESSAGE});
    // Copies every message posted so far, without advancing the count that mirv_add_app_messages
    // keeps, so that function still treats them as new.
    for (const MSG_RECORD& record : msg_get_default_report()->records())
        messages->add_row({type_text(record.type), std::to_string(record.id), record.text});
}

void mirv_vesk_print_quick_elaboration_report(bool success) {
    mark_report_due();
    RDB_FOLDER_OBJECT* folder =
        rdb_get_folder_by_name(RDB_REPORT::get_report()->get_main_folder(), RDB_QUICK_ELABORATION_FOLDER, true);
    RDB_TABLE_OBJECT* summary = fresh_table(folder, RDB_QUICK_ELABORATION_SUMMARY, {RDB_TBLE_HDR_NAME, RDB_VALUE});
    fill_summary(summary, "Quick Elaboration Status", status_text(success));
    add_message_counts(summary);
}

void mirv_vesk_print_torvane_syn_final_report(bool success) {
    mark_report_due();
    RDB_FOLDER_OBJECT* folder = mirv_get_synthesis_folder();
    RDB_TABLE_OBJECT* summary = fresh_table(folder, RDB_SYNTHESIS_SUMMARY, {RDB_TBLE_HDR_NAME, RDB_VALUE});
    fill_summary(summary, "Synthesis Status", status_text(success));
    add_message_counts(summary);
}

void mirv_vesk_print_torvane_syn_nothing_synthesized_report() {
    mark_report_due();
    RDB_FOLDER_OBJECT* folder = mirv_get_synthesis_folder();
    // Uses the same table as mirv_vesk_print_torvane_syn_final_report, so a final report printed
    // later replaces this placeholder status.
    RDB_TABLE_OBJECT* summary = fresh_table(folder, RDB_SYNTHESIS_SUMMARY, {RDB_TBLE_HDR_NAME, RDB_VALUE});
    fill_summary(summary, "Synthesis Status", "Nothing synthesized (the report was made before synthesize) - " + now_text());
    add_message_counts(summary);
}

void mirv_vesk_print_torvane_syn_report(bool success) {
    print_partition_summary(RDB_SYNTHESIS_PARTITION_SUMMARY, "Partition Synthesis Status", success);
}

void mirv_vesk_print_torvane_precompiled_partition_syn_report(bool success) {
    print_partition_summary(RDB_PRECOMPILED_PARTITION_SUMMARY, "Pre-compiled Partition Synthesis Status", success);
}

void mirv_vesk_create_pcc_synthesis_report(bool success) {
    print_partition_summary(RDB_PCC_SYNTHESIS_SUMMARY, "Pre-compiled Component Synthesis Status", success);
}

// Takes the names as they are now; later changes to the facade do not reach the bundle. The global
// functions need the leading :: because members of the same names hide them here.
MIRV_REPORT_INFO_BUNDLE::MIRV_REPORT_INFO_BUNDLE(MIRV_FRAMEWORK*)
    : flow_report_name(RDB_FLOW_SUMMARY), revision_name(::revision_name()), family_name(::family_name()),
      device_name(::device_name()) {}

MIRV_FOLDER_RESULT mirv_get_flow_folder(std::string_view name) {
    if (name.empty()) return DCL_ERROR("The flow report has no name");
    return rdb_get_folder_by_name(RDB_REPORT::get_report()->get_main_folder(), std::string(name), true);
}

MIRV_VOID_RESULT mirv_vesk_update_flow_report(const MIRV_REPORT_INFO_BUNDLE& bundle, bool success,
                                              int64_t elapsed_ms, const HDB_NAMESPACE* ns) {
    // Only looks the folder up, so mirv_get_flow_folder has to be called first with the same name;
    // the table inside carries that name too. This function does not mark the report due;
    // mirv_output_flow_report does.
    RDB_OBJECT* found = RDB_REPORT::get_report()->get_main_folder()->find_object(bundle.flow_report_name);
    if (found == nullptr || found->get_kind() != RDB_OBJECT::KIND_FOLDER)
        return DCL_ERROR("The flow report folder \"" + bundle.flow_report_name + "\" does not exist");
    auto* folder = static_cast<RDB_FOLDER_OBJECT*>(found);
    RDB_TABLE_OBJECT* table = rdb_get_table_by_name(folder, bundle.flow_report_name);
    // Has to come before fresh_table, which would remove a read-only table and put a new one in
    // its place.
    if (table != nullptr && !table->is_writable())
        return DCL_ERROR("The flow report table \"" + bundle.flow_report_name + "\" is not writable");
    table = fresh_table(folder, bundle.flow_report_name, {RDB_TBLE_HDR_NAME, RDB_VALUE});
    table->add_row({"Flow Status", status_text(success)});
    // Negative times count as 0 and part seconds are dropped: 3725999 ms gives 3725 s and prints
    // 01:02:05. Hours are not wrapped into days, so 100 hours print as 100:00:00.
    const int64_t seconds = elapsed_ms < 0 ? 0 : elapsed_ms / 1000;
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    table->add_row({"Elapsed Time", elapsed});
    table->add_row({"Revision Name", or_dashes(bundle.revision_name)});
    std::string top;
    // Takes the top level from the design hierarchy, unlike fill_summary, which reads the
    // assignment. Without a namespace, root or source component the row shows dashes.
    if (ns != nullptr && ns->get_root() != nullptr && ns->get_root()->get_source_component() != nullptr)
        top = ns->get_root()->get_source_component()->get_name();
    table->add_row({"Top-level Entity Name", or_dashes(top)});
    table->add_row({"Family", or_dashes(bundle.family_name)});
    table->add_row({"Device", or_dashes(bundle.device_name)});
    // Written with its namespace because the bool parameter success hides the function's name
    // here.
    return BOOST_OUTCOME_V2_NAMESPACE::success();
}

// The flow report is part of the compilation's report, which goes to its
// files whole when the run ends (mirv_finish_compilation_report).
void mirv_output_flow_report(RDB_FOLDER_OBJECT*, const std::string&) { mark_report_due(); }

std::string mirv_get_compilation_report_path() {
    TARN_ROOT& root = TARN_ROOT::get();
    if (root.get_open_project_name().empty()) return {};
    return root.get_project_dir() + "/" + kReportFile;
}

void mirv_create_syn_split_msg_rpt(const std::string& name) {
    MIRV_FRAMEWORK::SPLIT_MSG_PANEL& panel = MIRV_FRAMEWORK::get_mirv_instance()->get_split_msg_panel();
    RDB_TABLE_OBJECT* table = mirv_get_table_object(mirv_get_synthesis_folder(), name,
                                                    {RDB_TBLE_HDR_TYPE, RDB_TBLE_HDR_ID, RDB_TBLE_HDR_MESSAGE});
    // Returns before the start index is touched: a panel made after 12 messages and asked for
    // again after 30 still starts at index 12. Another name moves the panel to that table,
    // starting from now, and the earlier table is no longer refreshed.
    if (panel.path == table->get_path()) return;
    panel.path = table->get_path();
    panel.first_message = msg_get_default_report()->records().size();
}

void mirv_refresh_syn_split_msg_rpt() {
    MIRV_FRAMEWORK::SPLIT_MSG_PANEL& panel = MIRV_FRAMEWORK::get_mirv_instance()->get_split_msg_panel();
    if (panel.path.empty()) return;
    // Looks the table up by path each time, since a kept pointer would dangle once the report is
    // cleared or the table replaced.
    RDB_OBJECT* object = RDB_REPORT::get_report()->get_main_folder()->find_object_by_path(panel.path);
    if (object == nullptr || object->get_kind() != RDB_OBJECT::KIND_TABLE) {
        panel = {};  // the report was started anew
        return;
    }
    auto* table = static_cast<RDB_TABLE_OBJECT*>(object);
    // Refilled from the start index on each call, so writing the report twice does not double the
    // rows.
    table->clear_rows();
    const std::vector<MSG_RECORD> records = msg_get_default_report()->records();
    for (size_t i = panel.first_message; i < records.size(); ++i)
        table->add_row({type_text(records[i].type), std::to_string(records[i].id), records[i].text});
}

bool mirv_write_compilation_report(std::string* error, unsigned forms) {
    // Must run before the report is turned into text below, or the files would miss messages
    // posted since the last refresh. It runs even when no project is open and nothing is written.
    mirv_refresh_syn_split_msg_rpt();
    const std::string path = mirv_get_compilation_report_path();
    if (path.empty()) return true;
    const RDB_FOLDER_OBJECT& report = *RDB_REPORT::get_report()->get_main_folder();
    const std::string project = TARN_ROOT::get().get_project_dir();
    std::vector<FIO_GROUP_FILE> files;
    std::ostringstream text;
    rdb_write_text(report, text);
    files.push_back({path, text.str()});
    // A form an earlier run left is written again, so that every form on
    // disk is this run's.
    std::error_code ec;
    for (const REPORT_FORM& form : kReportForms) {
        const std::string file = project + "/" + form.file;
        // With only the HTML flag given and a synthesis.csv on disk, HTML and CSV are written and
        // XML is skipped.
        if (!(forms & form.flag) && !std::filesystem::exists(file, ec)) continue;
        std::ostringstream content;
        // XML is the fallback branch, so a new row in kReportForms needs a branch of its own here.
        if (form.flag == MIRV_REPORT_HTML) rdb_write_html(report, content);
        else if (form.flag == MIRV_REPORT_CSV) rdb_write_csv_report(report, content);
        else rdb_write_xml(report, content);
        files.push_back({file, content.str()});
    }
    const std::string db = database_folder();
    // The journal and the stored report both go into this folder, so it has to exist before the
    // files are replaced.
    std::filesystem::create_directories(db, ec);
    std::ostringstream stored;
    rdb_write_stored_report(report, stored);
    // Must stay the last file added, because last_stored is taken from files.back() below.
    files.push_back({db + "/" + kStoredReportFile, stored.str()});
    // Forgotten before the attempt: after a failure the content on disk is not known, and a
    // remembered text could make a later run end skip a write that is needed.
    last_stored() = {};
    if (!fio_replace_files_together(db + "/" + kReportJournalFile, files, error)) return false;
    last_stored() = {files.back().path, std::move(files.back().content)};
    // Cleared only after success, so a failed write leaves the report due and the next run end
    // tries again.
    report_due() = false;
    return true;
}

void mirv_finish_compilation_report() {
    // Without an open project there is no folder to write to, and the report stays in memory only.
    if (mirv_get_compilation_report_path().empty()) return;
    const RDB_FOLDER_OBJECT& report = *RDB_REPORT::get_report()->get_main_folder();
    // A session that reported nothing leaves the last run's report alone.
    if (report.objects().empty()) return;
    if (!report_due()) {
        // No report was printed, so the files keep the last run's; the
        // panels this run added (a table of removed registers) are still
        // what a later session's queries look for.
        const std::string db = database_folder();
        if (db.empty()) return;
        std::ostringstream stored;
        rdb_write_stored_report(report, stored);
        STORED_REPORT now{db + "/" + kStoredReportFile, stored.str()};
        std::error_code ec;
        // Skips the write when this process already stored the same text at the same path. The
        // size check also catches a file deleted or cut short since: a missing file sets ec, and
        // the report is written again.
        if (now.path == last_stored().path && now.text == last_stored().text &&
            std::filesystem::file_size(now.path, ec) == now.text.size() && !ec)
            return;
        last_stored() = {};
        std::string error;
        if (!fio_write_file_atomically(now.path, now.text, &error)) {
            post_report_not_written(error);
            return;
        }
        last_stored() = std::move(now);
        return;
    }
    // A report written since (write_rtl_report) is not due any more.
    std::string error;
    // The text and stored forms always go out here, together with any form the default mask asks
    // for or an earlier run left on disk.
    if (!mirv_write_compilation_report(&error)) post_report_not_written(error);
}

// Deals with a replacement that an earlier session left under the journal name. No open project
// counts as success, since there is nothing to complete.
bool mirv_complete_compilation_report(std::string* error) {
    const std::string db = database_folder();
    if (db.empty()) return true;
    return fio_complete_files_together(db + "/" + kReportJournalFile, error);
}

// Has to name the file that the two write paths above produce, because mirv.cpp registers it as
// the place where a stored report is looked for.
std::string mirv_get_stored_report_path() {
    const std::string db = database_folder();
    return db.empty() ? std::string() : db + "/" + kStoredReportFile;
}
