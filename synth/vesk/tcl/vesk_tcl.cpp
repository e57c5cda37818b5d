// Registration of the Tcl package "::torvane::interactive_synthesis" and the
// pieces of the command frame that every handler shares.
#include "tcl/vesk_tcl.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <locale>
#include <string>
#include <string_view>
#include <utility>

#include "cfg/cfg.h"
#include "mirv/mirv_reports.h"
#include "sasic/vesk_sasic.h"
#include "msg/msg.h"
#include "vesk_interactive_synthesis.h"
#include "vesk_rtl_stage.h"
#include "tcl/vesk_tcl_handlers.h"

namespace {

// The command table with the handlers that are in this build, in the order
// of VESK_TCL_COMMAND_LIST. To add a command's handler, define
// vesk_tcl_<command> (declared in vesk_tcl_handlers.h) and put it in its
// row: string_proc for commands taking strings, object_proc for commands
// taking Tcl objects. A row with both fields null is registered with a
// handler that parses the command's arguments (so -help works) and answers
// that the command is not available in this build.
constexpr ATCL_CALLBACK vesk_tcl_handlers[VESK_TCL_COMMAND_COUNT] = {
    {vesk_tcl_link_rtl_design, "link_rtl_design", nullptr},
    {nullptr, "get_entities", vesk_tcl_get_entities},
    {nullptr, "get_number_of_entities", vesk_tcl_get_number_of_entities},
    {nullptr, "get_rtl_partitions", vesk_tcl_get_rtl_partitions},
    {nullptr, "get_number_of_hier_instances", vesk_tcl_get_number_of_hier_instances},
    {nullptr, "get_rtl_partition_name", vesk_tcl_get_rtl_partition_name},
    {nullptr, "dissolve_rtl_partition", vesk_tcl_dissolve_rtl_partition},
    {nullptr, "elaborate", vesk_tcl_elaborate},
    {nullptr, "post_uniquify_sasic", vesk_tcl_post_uniquify_sasic},
    {nullptr, "insert_anchor_points_sasic", vesk_tcl_insert_anchor_points_sasic},
    {nullptr, "replace_clock_anchor_points_sasic", vesk_tcl_replace_clock_anchor_points_sasic},
    {nullptr, "hrestorer_sasic", vesk_tcl_hrestorer_sasic},
    {nullptr, "analyze_files", vesk_tcl_analyze_files},
    {vesk_tcl_update_progress_bar, "update_progress_bar", nullptr},
    {nullptr, "print_ipxact", vesk_tcl_print_ipxact},
    {nullptr, "uniquify", vesk_tcl_uniquify},
    {nullptr, "synthesize", vesk_tcl_synthesize},
    {nullptr, "set_sasic_handoff_flow", vesk_tcl_set_sasic_handoff_flow},
    {nullptr, "init_synthesis_constraints_propagation_reporter",
     vesk_tcl_init_synthesis_constraints_propagation_reporter},
    {nullptr, "sasic", vesk_tcl_sasic},
    {vesk_tcl_synthesis_load_db, "synthesis_load_db", nullptr},
    {vesk_tcl_synthesis_report, "synthesis_report", nullptr},
    {vesk_tcl_synthesis_flow_report, "synthesis_flow_report", nullptr},
    {nullptr, "synthesize_parallel", vesk_tcl_synthesize_parallel},
    {vesk_tcl_reset_rtl_design, "reset_rtl_design", nullptr},
    {nullptr, "save_rtl_design", vesk_tcl_save_rtl_design},
    {nullptr, "dump_rtl_design", vesk_tcl_dump_rtl_design},
    {nullptr, "report_rtl_stats", vesk_tcl_report_rtl_stats},
    {nullptr, "report_rtl_parameters", vesk_tcl_report_rtl_parameters},
    {nullptr, "report_rtl_assignments", vesk_tcl_report_rtl_assignments},
    {nullptr, "write_rtl_report", vesk_tcl_write_rtl_report},
    {nullptr, "check_rtl_connections", vesk_tcl_check_rtl_connections},
    {nullptr, "recompile_design_change_requires_synthesis", vesk_tcl_recompile_design_change_requires_synthesis},
    {nullptr, "can_run_recompile_on_design", vesk_tcl_can_run_recompile_on_design},
    {vesk_tcl_da_drc_check_design, "vesk::da_drc_check_design", nullptr},
    {vesk_tcl_generate_constraints_rpt, "vesk::generate_constraints_rpt", nullptr},
    {vesk_tcl_post_process_constraints, "vesk::post_process_constraints", nullptr},
    {nullptr, "dynamic_report", vesk_tcl_dynamic_report},
    {vesk_tcl_write_fv_tamsel_hints_sasic, "vesk::write_fv_tamsel_hints_sasic", nullptr},
    {vesk_tcl_post_process_and_save_tarn_design, "post_process_and_save_tarn_design", nullptr},
    {vesk_tcl_run_post_syn_design_checks, "vesk::run_post_syn_design_checks", nullptr},
    {vesk_tcl_initialize_ddm_dump_functions, "initialize_ddm_dump_functions", nullptr},
};

struct VESK_TCL_LISTED_COMMAND {
    const char* name;
    VESK_TCL_ARGUMENT_FORM form;
};
constexpr VESK_TCL_LISTED_COMMAND vesk_tcl_listed_commands[VESK_TCL_COMMAND_COUNT] = {
#define VESK_TCL_LISTED(ident, name, form) {name, VESK_TCL_ARGUMENT_FORM::form},
    VESK_TCL_COMMAND_LIST(VESK_TCL_LISTED)
#undef VESK_TCL_LISTED
};

// Each row names its command, and a handler sits in the field of its form.
constexpr bool vesk_tcl_handler_rows_are_sound() {
    for (size_t i = 0; i < VESK_TCL_COMMAND_COUNT; ++i) {
        const ATCL_CALLBACK& row = vesk_tcl_handlers[i];
        if (std::string_view(row.name) != vesk_tcl_listed_commands[i].name)
            return false;
        bool strings = vesk_tcl_listed_commands[i].form == VESK_TCL_ARGUMENT_FORM::STRINGS;
        if ((strings && row.object_proc != nullptr) || (!strings && row.string_proc != nullptr))
            return false;
    }
    return true;
}
static_assert(vesk_tcl_handler_rows_are_sound(), "a handler row does not match the command list");

template <int N>
int vesk_tcl_not_available_strings(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    return vesk_tcl_not_available(interp, N, argc, argv);
}

template <int N>
int vesk_tcl_not_available_objects(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    return vesk_tcl_not_available(interp, N, objc, objv);
}

// Errors posted so far in this process.
int vesk_tcl_posted_errors() { return msg_get_default_report()->get_msg_count(MSG_POST_TYPE_ERROR); }

// A command during which an error was posted has failed, whatever its
// handler answered: the flow-success flag is cleared, so later reports say
// so, and the command's error text names the command. A handler that failed
// gave its own text already.
int vesk_tcl_fail_on_posted_errors(Tcl_Interp* interp, int command, int status, int errors_before) {
    const int posted = vesk_tcl_posted_errors() - errors_before;
    if (status != TCL_OK || posted <= 0)
        return status;
    // The errors of a recompile question explain its answer "no"; the
    // question itself was answered.
    if (command == VESK_TCL_COMMAND_can_run_recompile_on_design) return status;
    if (VESK_RTL_STAGE* stage = VESK_RTL_STAGE::get_current_rtl_stage(false, false, false))
        stage->set_flow_success(false);
    atcl_error_msg_impl(interp, "ERROR: %s posted %d error%s; see the message%s above",
                        vesk_auto_command_definitions[command].command, posted, posted == 1 ? "" : "s",
                        posted == 1 ? "" : "s");
    return TCL_ERROR;
}

template <int N>
int vesk_tcl_checked_strings(ClientData data, Tcl_Interp* interp, int argc, const char* argv[]) {
    const int errors = vesk_tcl_posted_errors();
    const int status = vesk_tcl_handlers[N].string_proc(data, interp, argc, argv);
    return vesk_tcl_fail_on_posted_errors(interp, N, status, errors);
}

template <int N>
int vesk_tcl_checked_objects(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    const int errors = vesk_tcl_posted_errors();
    const int status = vesk_tcl_handlers[N].object_proc(data, interp, objc, objv);
    return vesk_tcl_fail_on_posted_errors(interp, N, status, errors);
}

// Each handler is registered behind the check of posted errors.
template <int N>
constexpr ATCL_CALLBACK vesk_tcl_callback() {
    const ATCL_CALLBACK& row = vesk_tcl_handlers[N];
    if (row.string_proc != nullptr)
        return {&vesk_tcl_checked_strings<N>, row.name, nullptr};
    if (row.object_proc != nullptr)
        return {nullptr, row.name, &vesk_tcl_checked_objects<N>};
    if (vesk_tcl_listed_commands[N].form == VESK_TCL_ARGUMENT_FORM::STRINGS)
        return {&vesk_tcl_not_available_strings<N>, row.name, nullptr};
    return {nullptr, row.name, &vesk_tcl_not_available_objects<N>};
}

template <int... N>
constexpr std::array<ATCL_CALLBACK, VESK_TCL_COMMAND_COUNT + 1> vesk_tcl_make_callbacks(
    std::integer_sequence<int, N...>) {
    return {vesk_tcl_callback<N>()..., ATCL_CALLBACK{nullptr, nullptr, nullptr}};
}

template <typename ARGUMENT>
int vesk_tcl_answer_not_available(Tcl_Interp* interp, int command, int count, ARGUMENT vector) {
    ATCL_ARGS args;
    bool help_shown = false;
    int status = vesk_auto_process_arguments(command, &args, &help_shown, count, vector);
    if (status != TCL_OK || help_shown)
        return status;
    atcl_error_msg_impl(interp, "ERROR: Command %s is not available in this build",
                        vesk_auto_command_definitions[command].command);
    Tcl_SetErrorCode(interp, VESK_TCL_ERROR_CODE_NOT_BUILT[0], VESK_TCL_ERROR_CODE_NOT_BUILT[1], nullptr);
    return TCL_ERROR;
}

}  // namespace

// const, not constexpr: under the undefined-behaviour sanitizer's null checks
// GCC does not take a function address compared with null as a constant.
const std::array<ATCL_CALLBACK, VESK_TCL_COMMAND_COUNT + 1> vesk_interactive_synthesis_callbacks =
    vesk_tcl_make_callbacks(std::make_integer_sequence<int, VESK_TCL_COMMAND_COUNT>{});

bool vesk_tcl_handler_landed(int command) {
    if (command < 0 || command >= VESK_TCL_COMMAND_COUNT)
        return false;
    const ATCL_CALLBACK& row = vesk_tcl_handlers[command];
    return row.string_proc != nullptr || row.object_proc != nullptr;
}

int vesk_tcl_not_available(Tcl_Interp* interp, int command, int objc, Tcl_Obj* const objv[]) {
    return vesk_tcl_answer_not_available(interp, command, objc, objv);
}

int vesk_tcl_not_available(Tcl_Interp* interp, int command, int argc, const char* argv[]) {
    return vesk_tcl_answer_not_available(interp, command, argc, argv);
}

bool vesk_is_dni_mode_for_regtest() {
    const char* value = std::getenv("DNI_MODE_FOR_REGTEST");
    if (value == nullptr || strnlen(value, 8) < 2)
        return false;
    std::locale locale;
    return std::toupper(value[0], locale) == 'O' && std::toupper(value[1], locale) == 'N';
}

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

int vesk_interactive_synthesis_register_tcl() {
    vesk_sasic_install_hierarchy_restoration();
    atcl_begin_package_setup(VESK_TCL_PACKAGE_NAME, VESK_TCL_PACKAGE_VERSION, nullptr, nullptr, false);
    atcl_register_callbacks(vesk_interactive_synthesis_callbacks.data());
    atcl_end_package_setup();
    Tcl_Interp* interp = atcl_get_interpreter();
    if (interp == nullptr)
        MSG_INTERNAL_ERROR::report("A Tcl interpreter must exist before registering ::torvane::interactive_synthesis!",
                                   "VESK", __FILE__, __LINE__);
    return Tcl_PkgProvideEx(interp, VESK_TCL_PACKAGE_NAME, VESK_TCL_PACKAGE_VERSION, nullptr);
}

void vesk_interactive_synthesis_unregister_tcl() {
    Tcl_Interp* interp = atcl_get_interpreter();
    if (interp == nullptr)
        MSG_INTERNAL_ERROR::report("interp != 0", "VESK", __FILE__, __LINE__);
    atcl_begin_package_setup(VESK_TCL_PACKAGE_NAME, VESK_TCL_PACKAGE_VERSION, VESK_TCL_LIBRARY_NAME,
                             VESK_TCL_MODULE_NAME, true);
    atcl_unregister_package(interp);
    atcl_end_package_setup();
}

// Tcl's load hands over the interpreter it wants the package in; it is made
// the binding library's current interpreter for the registration, so the
// commands land there also when another interpreter is current, and a load
// into a plain tclsh (where the binding library knows no interpreter) works
// instead of stopping at the missing-interpreter check. A failed provision
// is reported as a failed load: answering TCL_OK would let `package require`
// go on without the package. Nothing is thrown back through Tcl's C code.
// A shell that loads the package writes the run's report files when it
// exits, as the host program does at the end of its script.
static void vesk_tcl_finish_run(ClientData) { mirv_finish_compilation_report(); }

extern "C" int Interactive_synthesis_Init(Tcl_Interp* interp) {
    ATCL_INTERPRETER_SCOPE scope(interp);
    // A configuration file that TORVANE_INI names but that cannot be read
    // stops the load, as it stops torvane_syn: its settings would be lost.
    if (std::string error; !cfg_load_environment_file(&error)) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(error.c_str(), -1));
        return TCL_ERROR;
    }
    try {
        Tcl_DeleteExitHandler(vesk_tcl_finish_run, nullptr);
        Tcl_CreateExitHandler(vesk_tcl_finish_run, nullptr);
        return vesk_interactive_synthesis_register_tcl();
    } catch (const std::exception& e) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(e.what(), -1));
        return TCL_ERROR;
    }
}

extern "C" int Interactive_synthesis_Unload(Tcl_Interp* interp, int /*flags*/) {
    ATCL_INTERPRETER_SCOPE scope(interp);
    vesk_tcl_finish_run(nullptr);
    Tcl_DeleteExitHandler(vesk_tcl_finish_run, nullptr);
    try {
        vesk_interactive_synthesis_unregister_tcl();
    } catch (const std::exception& e) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(e.what(), -1));
        return TCL_ERROR;
    }
    return TCL_OK;
}
