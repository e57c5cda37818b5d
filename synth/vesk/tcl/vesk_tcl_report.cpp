// The report commands: synthesis_report and synthesis_flow_report print the
// stage's reports; check_rtl_connections, report_rtl_parameters and
// report_rtl_assignments fill a panel of the synthesis folder of the
// executable's report; write_rtl_report writes that report to files.
#include <filesystem>
#include <memory>
#include <string>

#include "cfg/cfg.h"
#include "gen/gen.h"
#include "mirv/mirv.h"
#include "mirv/mirv_reports.h"
#include "msg/msg.h"
#include "rdb/rdb.h"
#include "stage/vesk_utils.h"
#include "tarn/tarn.h"
#include "tcl/vesk_tcl.h"
#include "tcl/vesk_tcl_handlers.h"
#include "tcl/vesk_tcl_stage.h"
#include "vesk_exe_interface.h"
#include "vesk_reporter.h"

namespace {

constexpr const char* kCurrentDesignNotFound = "ERROR: Current design not found";

// The pointer belongs to args or is the caller's default. The callers copy it into a std::string
// at once.
const char* text_option(const ATCL_ARGS& args, int argument, const char* otherwise) {
    const char* value = args.get_one_arg_option(argument);
    return value ? value : otherwise;
}

// Null when there is no executable interface or it has no report manager, so callers have to test
// the result.
VESK_REPORT_MANAGER* report_manager() {
    VESK_EXE_INTERFACE* exe = SYNTH::VESK::vesk_get_exe_interface();
    return exe ? exe->get_report_manager() : nullptr;
}

// A fresh panel of that name in the synthesis folder of the executable's
// report, made the reporter's current table; null when the executable has
// no report.
RDB_TABLE_OBJECT* set_up_panel(VESK_REPORTER& reporter, const std::string& panel_name) {
    VESK_REPORT_MANAGER* manager = report_manager();
    RDB_REPORT* report = manager ? manager->get_report() : nullptr;
    if (report == nullptr) return nullptr;
    RDB_FOLDER_OBJECT* folder = rdb_get_folder_by_name(report->get_main_folder(), RDB_TECHNOLOGY_MAPPER2, true);
    // A panel left by an earlier run under the same name is removed first, so that running a
    // command again replaces its table and does not add to it.
    if (folder->find_object(panel_name) != nullptr) folder->remove_object(panel_name);
    RDB_TABLE_OBJECT* table = rdb_create_table(folder, panel_name, {});
    // The reporter is pointed at report, folder and table, from the outside in. A later run of the
    // reporter relies on this, so the callers set up the panel first.
    reporter.change_report(report);
    reporter.change_folder(folder);
    reporter.change_object(table);
    return table;
}

// The report's load commands of the product's Tcl flow; what they answer
// does not matter here.
void load_report_package() {
    atcl_post("load_package report", false, nullptr);
    atcl_post("load_report", false, nullptr);
}

// report_rtl_parameters and report_rtl_assignments.
int report_panel_command(Tcl_Interp* interp, int command, int objc, Tcl_Obj* const objv[], const char* panel_format,
                         const char* report_name) {
    // Both commands share this body. The command number selects the argument rules, panel_format
    // makes the default panel title from the partition, and report_name is the report the reporter
    // is asked to run.
    ATCL_ARGS args;
    bool help_shown = false;
    int status = vesk_auto_process_arguments(command, &args, &help_shown, objc, objv);
    if (status != TCL_OK || help_shown) return status;
    const char* panel_name = args.get_one_arg_option(VESK_AUTO_ARGUMENT_PANEL_NAME);
    const std::string partition = text_option(args, VESK_AUTO_ARGUMENT_PARTITION, "*");
    const std::string instance = text_option(args, VESK_AUTO_ARGUMENT_INSTANCE, "*");
    // The stage is looked up directly and not through vesk_tcl_get_current_stage as in the other
    // commands, so this function has to give the message for a missing stage itself.
    VESK_RTL_STAGE* stage = VESK_RTL_STAGE::get_current_rtl_stage(true, false, false);
    if (stage == nullptr) {
        atcl_error_msg_impl(interp, "%s", kCurrentDesignNotFound);
        load_report_package();
        return TCL_ERROR;
    }
    load_report_package();
    TARN_DESIGN* design = stage->get_current_design();
    // Only a plain name is checked. The default "*" and other patterns pass even if they match
    // nothing, while "alu" must be a partition of the current design. The check stands before the
    // panel is set up, so a mistyped name does not replace an existing panel.
    if (!gen_has_wildcard_chars(partition) && (design == nullptr || design->get_partition(partition) == nullptr)) {
        atcl_error_msg_impl(interp, "ERROR: Partition \"%s\" not found", partition.c_str());
        return TCL_ERROR;
    }
    std::unique_ptr<VESK_REPORTER> reporter(VESK_REPORTER::create(stage));
    // Without a panel name the title comes from the format: the default partition gives "RTL
    // Parameters for Partition(s) *" for the parameters command.
    RDB_TABLE_OBJECT* table =
        set_up_panel(*reporter, panel_name ? panel_name : vesk_safe_sprintf(panel_format, partition.c_str()));
    if (table == nullptr) return TCL_ERROR;
    VESK_REPORTER::OPTIONS options(RUSK_HASH_DEFAULT_BUCKETS);
    options["partition"] = partition;
    options["instance"] = instance;
    // When the run fails, the new panel stays in the folder but is not announced to the manager.
    if (!reporter->run(report_name, options)) return TCL_ERROR;
    // The manager cannot be null here: set_up_panel returned a table, which it does only when it
    // found a manager with a report.
    report_manager()->table_created(table);
    return TCL_OK;
}

// F with the extension added unless F already has exactly that extension
// ("out" and "out.XML" get ".xml", "out.xml" stays).
std::string with_extension(const std::string& file, const char* extension) {
    // Only the last extension of the file name counts, compared with case: "run.1" becomes
    // "run.1.xml", and a dot in a directory name, as in "a.b/out", does not count as an extension.
    const std::filesystem::path path(file);
    if (path.extension() == std::string(".") + extension) return file;
    return file + "." + extension;
}

// The error text is read only after a failed write and becomes the Tcl error message; the caller
// gets false and decides whether to go on.
bool write_report_form(const RDB_OBJECT& report, const std::string& path, const char* format, Tcl_Interp* interp) {
    std::string error;
    if (rdb_write_report_file(report, path, format, &error)) return true;
    atcl_error_msg_impl(interp, "ERROR: %s", error.c_str());
    return false;
}

// Whether a partition of the design has been synthesized (or taken
// synthesized from a pre-compiled database): before that the final report
// would show a successful synthesis of nothing.
bool anything_synthesized(const VESK_RTL_STAGE& stage) {
    using STATE = VESK_RTL_STAGE::PARTITION_STATE;
    // Without a design nothing can have been synthesized, so the answer is false and not an error.
    TARN_DESIGN* design = stage.get_current_design();
    if (design == nullptr) return false;
    for (TARN_PARTITION* partition : design->partitions()) {
        const STATE state = stage.get_partition_state(*partition);
        // One partition in any of these three states is enough; the others may still be in an
        // earlier state.
        if (state == STATE::SYNTHESIZED || state == STATE::MAPPED || state == STATE::PRECOMPILED) return true;
    }
    return false;
}

// The synthesis summary of a report made before synthesis says that nothing
// was synthesized, with a warning the first time.
void say_nothing_synthesized() {
    // The summary panel itself serves as the mark that this has been done: if one is already in
    // the synthesis folder, both the warning and the replacement summary are skipped.
    if (mirv_get_synthesis_folder()->find_object(RDB_SYNTHESIS_SUMMARY) != nullptr) return;
    auto* warning = new MSG_W;
    warning->fill("Nothing was synthesized, so the synthesis report holds no results; run \"synthesize\" for the "
                  "design's partitions before the report/WVESK_NOTHING_SYNTHESIZED");
    msg_post(warning);
    mirv_vesk_print_torvane_syn_nothing_synthesized_report();
}

}  // namespace

// Prints the analysis, the quick elaboration or the final synthesis report. Without either option
// report_name stays null, which stands for the final one and takes the path through the stage.
int vesk_tcl_synthesis_report(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    ATCL_ARGS args;
    bool help_shown = false;
    int status = vesk_auto_process_synthesis_report_arguments(&args, &help_shown, argc, argv);
    if (status != TCL_OK || help_shown) return status;
    // The options are tested in order, so the analysis report wins when both are given.
    const char* report_name = args.get_no_arg_option(VESK_AUTO_ARGUMENT_ANALYSIS_AND_ELAB) ? "Analysis and Elaboration Report"
                              : args.get_no_arg_option(VESK_AUTO_ARGUMENT_QUICK_ELAB)    ? "Quick Elaboration Report"
                                                                                          : nullptr;
    VESK_RTL_STAGE* stage = vesk_tcl_get_current_stage(interp, false);
    if (stage == nullptr) return TCL_ERROR;
    if (report_name == nullptr) {
        // With reports switched off nothing is printed, as for the stage's own report.
        if (!anything_synthesized(*stage)) {
            // Having nothing to report is no failure: the command succeeds whether or not the
            // notice is printed.
            if (cfg_is_on("vesk_print_reports", true)) say_nothing_synthesized();
            return TCL_OK;
        }
        if (stage->print_synthesis_report()) return TCL_OK;
        atcl_error_msg_impl(interp, "%s", "ERROR: Failed to Generate Synthesis Report");
        return TCL_ERROR;
    }
    std::unique_ptr<VESK_REPORTER> reporter(VESK_REPORTER::create(stage));
    // Posted errors are carried over into the stage's flow status before the reporter runs, so the
    // status is already up to date while the report is made.
    if (msg_get_default_report()->get_msg_count(MSG_POST_TYPE_ERROR) > 0) stage->set_flow_success(false);
    reporter->run(report_name, VESK_REPORTER::OPTIONS(RUSK_HASH_DEFAULT_BUCKETS));
    return TCL_OK;
}

int vesk_tcl_synthesis_flow_report(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    ATCL_ARGS args;
    bool help_shown = false;
    int status = vesk_auto_process_synthesis_flow_report_arguments(&args, &help_shown, argc, argv);
    if (status != TCL_OK || help_shown) return status;
    VESK_RTL_STAGE* stage = vesk_tcl_get_current_stage(interp, false);
    if (stage == nullptr) return TCL_ERROR;
    // The stage's outcome becomes the command's status; no message is added here when it fails.
    return stage->print_synthesis_flow_report() ? TCL_OK : TCL_ERROR;
}

int vesk_tcl_check_rtl_connections(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    ATCL_ARGS args;
    bool help_shown = false;
    int status = vesk_auto_process_check_rtl_connections_arguments(&args, &help_shown, objc, objv);
    if (status != TCL_OK || help_shown) return status;
    // This is the title of the panel and can be changed by the user. The name passed to run below
    // selects the report and stays "Check Connections".
    const std::string panel_name = text_option(args, VESK_AUTO_ARGUMENT_PANEL_NAME, "Check RTL Connections");
    VESK_RTL_STAGE* stage = vesk_tcl_get_current_stage(interp, false);
    if (stage == nullptr) return TCL_ERROR;
    std::unique_ptr<VESK_REPORTER> reporter(VESK_REPORTER::create(stage));
    // The panel has to exist before the run, as it becomes the reporter's current table. Without a
    // report the command ends here and checks nothing.
    if (set_up_panel(*reporter, panel_name) == nullptr) return TCL_ERROR;
    return reporter->run("Check Connections", VESK_REPORTER::OPTIONS(RUSK_HASH_DEFAULT_BUCKETS)) ? TCL_OK : TCL_ERROR;
}

int vesk_tcl_report_rtl_parameters(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    return report_panel_command(interp, VESK_TCL_COMMAND_report_rtl_parameters, objc, objv,
                                "RTL Parameters for Partition(s) %s", "Report Parameters");
}

int vesk_tcl_report_rtl_assignments(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    return report_panel_command(interp, VESK_TCL_COMMAND_report_rtl_assignments, objc, objv,
                                "Source Assignments for Partition(s) %s", "Report Assignments");
}

// Without a report manager or a current design nothing can be written: the
// command fails rather than pass with no file.
int vesk_tcl_write_rtl_report(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    ATCL_ARGS args;
    bool help_shown = false;
    int status = vesk_auto_process_write_rtl_report_arguments(&args, &help_shown, objc, objv);
    if (status != TCL_OK || help_shown) return status;
    const char* filename = args.get_one_arg_option(VESK_AUTO_ARGUMENT_FILENAME);
    const bool xml = args.get_no_arg_option(VESK_AUTO_ARGUMENT_XML);
    const bool ascii = args.get_no_arg_option(VESK_AUTO_ARGUMENT_ASCII);
    const bool lomb = args.get_no_arg_option(VESK_AUTO_ARGUMENT_LOMB);
    // Without the executable interface the command fails with no message; the message below covers
    // an interface that has no manager.
    if (SYNTH::VESK::vesk_get_exe_interface() == nullptr) return TCL_ERROR;
    VESK_REPORT_MANAGER* manager = report_manager();
    if (manager == nullptr) {
        atcl_error_msg_impl(interp, "%s", "ERROR: No report manager: the report cannot be written");
        return TCL_ERROR;
    }
    VESK_RTL_STAGE* stage = vesk_tcl_get_current_stage(interp, false);
    if (stage == nullptr) {
        vesk_debug_msg(2, "%s",
                       "Couldn't get current RTL stage to write report -- probably didn't get anywhere with synthesis");
        return TCL_ERROR;
    }
    // Quick elaboration and lint runs are exempt, because for them it is normal that no partition
    // has been synthesized.
    if (!anything_synthesized(*stage) && !stage->get_quick_elab_flag() && !stage->get_lint_flag() &&
        cfg_is_on("vesk_print_reports", true))
        say_nothing_synthesized();
    // The mode is set before either way of writing below. If both flags are on, the lint mode is
    // set last and stays.
    if (stage->get_quick_elab_flag()) manager->set_report_mode(1);
    if (stage->get_lint_flag()) manager->set_report_mode(2);
    // Without a file name the manager does the writing and receives the chosen forms as flags.
    // With a name, the forms are written here from the report's main folder.
    if (filename == nullptr) return manager->write_report(lomb, ascii, xml, false) ? TCL_OK : TCL_ERROR;

    RDB_REPORT* report = manager->get_report();
    if (report == nullptr) return TCL_ERROR;
    const RDB_OBJECT& main = *report->get_main_folder();
    bool ok = true;
    // The write stands to the left of "&& ok" so that it runs even after an earlier form has
    // failed; the other way round, a failed XML file would suppress the text file. One failure
    // still makes the whole command fail.
    if (xml) ok = write_report_form(main, with_extension(filename, "xml"), "xml", interp) && ok;
    if (ascii) ok = write_report_form(main, with_extension(filename, "txt"), "text", interp) && ok;
    // The archive form of this build is the XML form, at the name given.
    if (lomb) ok = write_report_form(main, filename, "xml", interp) && ok;
    return ok ? TCL_OK : TCL_ERROR;
}
