// The reporter's state and accessors, its dispatch of reports by name with
// the report bundles and the flow report, the report factory's output forms
// and the report manager interface.
#include "vesk_reporter.h"

#include "cfg/cfg.h"
#include "dcl/dcl.h"
#include "fio/fio.h"
#include "mirv/mirv.h"
#include "mirv/mirv_reports.h"
#include "msg/msg.h"
#include "noc/noc.h"
#include "rdb/rdb.h"
#include "tarn/tarn.h"
#include "report/vesk_reporter_panels.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_utils.h"

// Maps a report name to the code that produces the report. run() compares the name with a fixed
// set: table reports fill the table held in m_object, while the others call the mirv printers with
// the stage's flow status. The ipcores panel is added only after a check of the current partition,
// and the flow report travels back as a result object whose error run() turns into a posted
// message. The report factory, separately, writes a freshly created report object as text or HTML
// and then deletes it.
VESK_REPORTER::VESK_REPORTER(VESK_RTL_STAGE* stage) : m_stage(stage) {}

VESK_REPORTER::~VESK_REPORTER() = default;

// The kind is tested before the static_cast, so an object of another kind yields null, just as no
// object does. The connection, parameter and assignment reports return false on null without
// adding a row.
RDB_TABLE_OBJECT* VESK_REPORTER::get_current_table() {
    if (m_object == nullptr) return nullptr;
    return m_object->get_kind() == RDB_OBJECT::KIND_TABLE ? static_cast<RDB_TABLE_OBJECT*>(m_object) : nullptr;
}

// The caller owns the returned reporter.
VESK_REPORTER* VESK_REPORTER::create(VESK_RTL_STAGE* stage) { return new VESK_REPORTER(stage); }

VESK_REPORT_FACTORY::VESK_REPORT_FACTORY(VESK_RTL_STAGE* stage) : AGENT(stage) {}

// The agent's destructor forgets the stage and detaches when still attached.
VESK_REPORT_FACTORY::~VESK_REPORT_FACTORY() = default;

// create_report_object() hands over ownership, hence the delete. The closing newline is written
// even when there is no object, whereas output_html then writes nothing at all.
void VESK_REPORT_FACTORY::output_ascii(std::brennic_ofstream& stream) {
    if (RDB_OBJECT* object = create_report_object()) {
        rdb_write_text(*object, stream);
        delete object;
    }
    stream << "\n";
}

void VESK_REPORT_FACTORY::output_html(std::brennic_ofstream& stream) {
    RDB_OBJECT* object = create_report_object();
    if (object == nullptr) return;
    // Names come from the design: escaped, and the tags closed in order.
    if (object->get_kind() != RDB_OBJECT::KIND_TABLE)
        stream << "<BR><B><U>" << rdb_html_escape(object->get_name()) << "</U></B><BR>\n";
    rdb_write_html(*object, stream);
    delete object;
}

void VESK_REPORT_FACTORY::report_to_file(VESK_REPORT_MANAGER*) {}
void VESK_REPORT_FACTORY::report_to_panel(VESK_REPORT_MANAGER*) {}
void VESK_REPORT_FACTORY::report_to_stdout(VESK_REPORT_MANAGER*) {}

VESK_REPORT_MANAGER::~VESK_REPORT_MANAGER() = default;

// ---------------------------------------------------------------------------
// Dispatch, the top-partition test, the report bundles and the flow report
// ---------------------------------------------------------------------------

namespace {

// run() compares these names whole and case-sensitively. The flow and final report names are also
// spelled out as literals in the stage's entry points, so both places must change together: a
// mismatch falls through to the last return of run(), and the entry point ignores that answer.
const std::string kCheckConnections = "Check Connections";
const std::string kReportParameters = "Report Parameters";
const std::string kReportAssignments = "Report Assignments";
const std::string kSynthesisReport = "Synthesis Report";
const std::string kSynthesisFlowReport = "Synthesis Flow Report";
const std::string kSynthesisFinalReport = "Synthesis Final Report";
const std::string kAnalysisAndElaborationReport = "Analysis and Elaboration Report";
const std::string kQuickElaborationReport = "Quick Elaboration Report";
const std::string kPrecompiledPartitionReport = "Synthesis Pre-compiled Partition Report";
const std::string kPrInitialConditionsReport = "PR Initial Conditions Report";
const std::string kPccSynthesisReport = "Pre-compiled Component Synthesis Report";

// The function-local static is built on the first call, not at program start; the switch is off by
// default.
bool always_print_ipcores_panel() {
    static const CFG_CACHED_SWITCH on("vesk_always_print_ipcores_panel", false);
    return on;
}

}  // namespace

// The result carries information only for the three table reports, which pass on their own answer.
// The other branches return false after doing their work, the same value as for an unknown name.
bool VESK_REPORTER::run(const std::string& report_name, const OPTIONS& options) {
    // Read once, before any report runs; a missing stage counts as an unsuccessful flow.
    const bool success = m_stage != nullptr && m_stage->is_flow_successful();
    if (report_name == kCheckConnections) return check_connections(options);
    if (report_name == kReportParameters) return report_parameters(options);
    if (report_name == kReportAssignments) return report_source_assignments(options);
    if (report_name == kSynthesisReport) {
        vesk_create_all_synthesis_reports(options);
        return false;
    }
    if (report_name == kSynthesisFlowReport) {
        FLOW_REPORT_RESULT result = vesk_update_and_print_torvane_syn_flow_report(options);
        if (result.has_error()) {
            // The compiler utility library failed (a broken report from
            // outside): the run goes on without the flow report.
            auto* message = new MSG_E;
            message->fill("Can't update the synthesis flow report: %1!s!/EVESK_FLOW_REPORT_NOT_UPDATED",
                          result.error().to_string());
            // A result without an error must hold a value, so the remaining case below is an
            // internal error and not a message to the user.
            vesk_post(message);
        } else if (!result.has_value()) {
            VESK_INTERNAL_ERROR("Bad outcome access (no error)");
        }
        return false;
    }
    if (report_name == kSynthesisFinalReport) {
        // The design's own panels go in before the bundle writes the report.
        vesk_create_resource_usage_panel();
        vesk_create_resource_usage_by_instance_panel();
        vesk_create_removed_registers_panel();
        mirv_vesk_print_torvane_syn_final_report(success);
        NCT::create_noc_sim_sv_file("Synthesis");
        return false;
    }
    if (report_name == kAnalysisAndElaborationReport) {
        mirv_vesk_print_analysis_and_elaboration_report(success);
        NCT::create_noc_sim_sv_file("Analysis and Elaboration");
        return false;
    }
    if (report_name == kQuickElaborationReport) {
        mirv_vesk_print_quick_elaboration_report(success);
        return false;
    }
    if (report_name == kPrecompiledPartitionReport) {
        vesk_create_precompile_partition_synthesis_reports(options);
        return false;
    }
    if (report_name == kPrInitialConditionsReport) {
        vesk_create_pr_initial_conditions_report(options);
        return false;
    }
    if (report_name == kPccSynthesisReport) {
        mirv_vesk_create_pcc_synthesis_report(success);
        return false;
    }
    return false;
}

// Looks up the facade's current partition name in the stage's current design. An empty name is an
// internal error, and so is a missing design or an unknown name, which share one message. The
// final dereference relies on that error not returning.
bool VESK_REPORTER::is_top_level_partition() {
    TARN_DESIGN* design = m_stage->get_current_design();
    CMP_FACADE* facade = m_stage->get_compiler_facade();
    const std::string block = facade->get_vesk_current_partition();
    if (block.empty()) VESK_INTERNAL_ERROR("facade->get_vesk_current_partition() != \"\"");
    TARN_PARTITION* partition = design ? design->get_partition(block) : nullptr;
    if (partition == nullptr)
        VESK_INTERNAL_ERROR(vesk_safe_sprintf("Couldn't find partition with block name \"%s\".", block.c_str()));
    return partition->is_top();
}

void VESK_REPORTER::vesk_create_all_synthesis_reports(const OPTIONS&) {
    mirv_vesk_print_torvane_syn_report(m_stage->is_flow_successful());
    const bool always = always_print_ipcores_panel();
    // Evaluated before the test, so the partition lookup and its internal errors happen even when
    // the switch is on. For a lower partition with the switch on, false || true still adds the
    // panel; with it off, no panel is added.
    const bool top = is_top_level_partition();
    if (top || always) {
        vesk_debug_msg(2, "%s", "Creating ipcores panel");
        vesk_add_ipcores_panel(m_stage->get_compiler_facade());
    }
}

void VESK_REPORTER::vesk_create_precompile_partition_synthesis_reports(const OPTIONS&) {
    mirv_vesk_print_torvane_precompiled_partition_syn_report(m_stage->is_flow_successful());
    // The switch that forces the ipcores panel is not consulted here: only the top partition gets
    // one.
    if (is_top_level_partition()) {
        vesk_debug_msg(2, "%s", "Creating ipcores panel for pre-compiled top-level partition");
        vesk_add_ipcores_panel(m_stage->get_compiler_facade());
    }
}

void VESK_REPORTER::vesk_create_analysis_and_elaboration_reports(const OPTIONS&) {
    mirv_vesk_print_analysis_and_elaboration_report(m_stage->is_flow_successful());
}

// Prints the bundle alone; the resource and removed-register panels and the simulation file are
// added only by the matching branch of run().
void VESK_REPORTER::vesk_create_final_synthesis_reports(const OPTIONS&) {
    mirv_vesk_print_torvane_syn_final_report(m_stage->is_flow_successful());
}

void VESK_REPORTER::vesk_create_quick_elaboration_reports(const OPTIONS&) {
    mirv_vesk_print_quick_elaboration_report(m_stage->is_flow_successful());
}

void VESK_REPORTER::vesk_create_pcc_synthesis_report(const OPTIONS&) {
    mirv_vesk_create_pcc_synthesis_report(m_stage->is_flow_successful());
}

// The steps depend on each other: the bundle supplies the folder name, the folder must exist and
// be writable before the update, and output comes last. A failed lookup or update returns its
// error early, so nothing is output then.
VESK_REPORTER::FLOW_REPORT_RESULT VESK_REPORTER::vesk_update_and_print_torvane_syn_flow_report(const OPTIONS&) {
    MIRV_FRAMEWORK* framework = MIRV_FRAMEWORK::get_mirv_instance();
    MIRV_REPORT_INFO_BUNDLE bundle(framework);
    MIRV_FOLDER_RESULT folder = mirv_get_flow_folder(bundle.flow_report_name);
    if (folder.has_error()) return folder.error();
    RDB_FOLDER_OBJECT* flow_folder_ptr = folder.value();
    if (flow_folder_ptr == nullptr) VESK_INTERNAL_ERROR("flow_folder_ptr");
    // In design-interface mode the flow folder may come from the design
    // model's report, read-only: the update must be able to replace it.
    if (DCL_ENV::is_dni_mode())
        for (const auto& object : flow_folder_ptr->objects()) object->set_writable(true);
    // Stays null when there is no design or no top partition, and the update is still called with
    // it.
    const HDB_NAMESPACE* ns = nullptr;
    if (TARN_DESIGN* design = TARN_ROOT::get().get_design())
        if (TARN_PARTITION* top = design->get_top_partition()) ns = top->get_hdb();
    const bool success = m_stage->is_flow_successful();
    MIRV_VOID_RESULT updated = mirv_vesk_update_flow_report(bundle, success, framework->get_elapsed_time(), ns);
    if (updated.has_error()) return updated.error();
    mirv_output_flow_report(flow_folder_ptr, bundle.flow_report_name);
    // A success without data still counts as a value, which is what run() tests for after ruling
    // out an error.
    return BOOST_OUTCOME_V2_NAMESPACE::success();
}
