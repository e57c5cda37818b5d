// Options of the commands of the Tcl package "::torvane::interactive_synthesis":
// option and value identifiers, their names, one definition record per
// command, per-command option-name resolution with unique abbreviations,
// and the argument-processing entry each command handler calls first.
#pragma once

#include <tcl.h>

#include "atcl/atcl.h"

// Option identifiers; the value is the index into vesk_auto_argument_names.
// Handlers read options by these numbers, so the numbering is fixed.
enum VESK_AUTO_ARGUMENT_ENUM : int {
    VESK_AUTO_ARGUMENT_NONE = 0,  // the empty name: no such option
    VESK_AUTO_ARGUMENT_H = 1,
    VESK_AUTO_ARGUMENT_HELP = 2,
    VESK_AUTO_ARGUMENT_LONG_HELP = 3,
    VESK_AUTO_ARGUMENT_ANALYSIS_AND_ELAB = 4,
    VESK_AUTO_ARGUMENT_ANALYSIS_AND_ELAB_REPORT = 5,
    VESK_AUTO_ARGUMENT_ASCII = 6,
    VESK_AUTO_ARGUMENT_DL_NAMED_PIPE = 7,
    VESK_AUTO_ARGUMENT_DUMP_ALL = 8,
    VESK_AUTO_ARGUMENT_DUMP_LINES = 9,
    VESK_AUTO_ARGUMENT_ELAB = 10,
    VESK_AUTO_ARGUMENT_FILE_VALUE = 11,  // a positional argument, never typed as an option
    VESK_AUTO_ARGUMENT_FILENAME = 12,
    VESK_AUTO_ARGUMENT_FILES = 13,
    VESK_AUTO_ARGUMENT_FLOW = 14,
    VESK_AUTO_ARGUMENT_HANDOFF = 15,
    VESK_AUTO_ARGUMENT_HTML = 16,
    VESK_AUTO_ARGUMENT_INSTANCE = 17,
    VESK_AUTO_ARGUMENT_LIBRARY = 18,
    VESK_AUTO_ARGUMENT_LINT = 19,
    VESK_AUTO_ARGUMENT_MLS = 20,
    VESK_AUTO_ARGUMENT_NAME = 21,
    VESK_AUTO_ARGUMENT_NAMES = 22,
    VESK_AUTO_ARGUMENT_PANEL_NAME = 23,
    VESK_AUTO_ARGUMENT_PARALLEL_STAGE = 24,
    VESK_AUTO_ARGUMENT_PARTITION = 25,
    VESK_AUTO_ARGUMENT_PRINT_IPXACT_FILE = 26,
    VESK_AUTO_ARGUMENT_PROCESS_ID = 27,
    VESK_AUTO_ARGUMENT_PROGRESS_BAR_PERCENT = 28,
    VESK_AUTO_ARGUMENT_LOMB = 29,
    VESK_AUTO_ARGUMENT_QUERY = 30,
    VESK_AUTO_ARGUMENT_QUICK_ELAB = 31,
    VESK_AUTO_ARGUMENT_RECOMPILE = 32,
    VESK_AUTO_ARGUMENT_REPORT = 33,
    VESK_AUTO_ARGUMENT_RPT_FILE = 34,
    VESK_AUTO_ARGUMENT_RULE_DNI_MODE = 35,
    VESK_AUTO_ARGUMENT_SKIP_MAPPED = 36,
    VESK_AUTO_ARGUMENT_SNAPSHOT = 37,
    VESK_AUTO_ARGUMENT_STDOUT = 38,
    VESK_AUTO_ARGUMENT_SUMMARY = 39,
    VESK_AUTO_ARGUMENT_SYNTH = 40,
    VESK_AUTO_ARGUMENT_TECHMAP = 41,
    VESK_AUTO_ARGUMENT_UL_NAMED_PIPE = 42,
    VESK_AUTO_ARGUMENT_VERILOG = 43,
    VESK_AUTO_ARGUMENT_WYSIWYG = 44,
    VESK_AUTO_ARGUMENT_XML = 45,
    VESK_AUTO_ARGUMENT_NULL_OR_EMPTY = 46,  // what a null or empty name resolves to
};

// Enumerated option values; the value is the index into vesk_auto_value_names.
enum VESK_AUTO_VALUE_ENUM : int {
    VESK_AUTO_VALUE_NONE = 0,  // also what a handler reads when the option is absent
    VESK_AUTO_VALUE_DESIGN_ANALYSIS = 1,
    VESK_AUTO_VALUE_FULL = 2,
    VESK_AUTO_VALUE_HLS = 3,
    VESK_AUTO_VALUE_OFF = 4,
    VESK_AUTO_VALUE_POST_HLS = 5,
    VESK_AUTO_VALUE_TILE_IP = 6,
    VESK_AUTO_VALUE_NULL_OR_EMPTY = 7,
};

// The 42 commands in table order: handler suffix, Tcl name, and whether the
// handler takes its arguments as STRINGS or as Tcl OBJECTS. Everything per
// command (definitions, resolvers, processing entries, handler declarations,
// the callback table) is generated from this one list.
#define VESK_TCL_COMMAND_LIST(X)                                                                           \
    X(link_rtl_design, "link_rtl_design", STRINGS)                                                         \
    X(get_entities, "get_entities", OBJECTS)                                                               \
    X(get_number_of_entities, "get_number_of_entities", OBJECTS)                                           \
    X(get_rtl_partitions, "get_rtl_partitions", OBJECTS)                                                   \
    X(get_number_of_hier_instances, "get_number_of_hier_instances", OBJECTS)                               \
    X(get_rtl_partition_name, "get_rtl_partition_name", OBJECTS)                                           \
    X(dissolve_rtl_partition, "dissolve_rtl_partition", OBJECTS)                                           \
    X(elaborate, "elaborate", OBJECTS)                                                                     \
    X(post_uniquify_sasic, "post_uniquify_sasic", OBJECTS)                                                 \
    X(insert_anchor_points_sasic, "insert_anchor_points_sasic", OBJECTS)                                   \
    X(replace_clock_anchor_points_sasic, "replace_clock_anchor_points_sasic", OBJECTS)                     \
    X(hrestorer_sasic, "hrestorer_sasic", OBJECTS)                                                         \
    X(analyze_files, "analyze_files", OBJECTS)                                                             \
    X(update_progress_bar, "update_progress_bar", STRINGS)                                                 \
    X(print_ipxact, "print_ipxact", OBJECTS)                                                               \
    X(uniquify, "uniquify", OBJECTS)                                                                       \
    X(synthesize, "synthesize", OBJECTS)                                                                   \
    X(set_sasic_handoff_flow, "set_sasic_handoff_flow", OBJECTS)                                           \
    X(init_synthesis_constraints_propagation_reporter, "init_synthesis_constraints_propagation_reporter", \
      OBJECTS)                                                                                             \
    X(sasic, "sasic", OBJECTS)                                                                             \
    X(synthesis_load_db, "synthesis_load_db", STRINGS)                                                     \
    X(synthesis_report, "synthesis_report", STRINGS)                                                       \
    X(synthesis_flow_report, "synthesis_flow_report", STRINGS)                                             \
    X(synthesize_parallel, "synthesize_parallel", OBJECTS)                                                 \
    X(reset_rtl_design, "reset_rtl_design", STRINGS)                                                       \
    X(save_rtl_design, "save_rtl_design", OBJECTS)                                                         \
    X(dump_rtl_design, "dump_rtl_design", OBJECTS)                                                         \
    X(report_rtl_stats, "report_rtl_stats", OBJECTS)                                                       \
    X(report_rtl_parameters, "report_rtl_parameters", OBJECTS)                                             \
    X(report_rtl_assignments, "report_rtl_assignments", OBJECTS)                                           \
    X(write_rtl_report, "write_rtl_report", OBJECTS)                                                       \
    X(check_rtl_connections, "check_rtl_connections", OBJECTS)                                             \
    X(recompile_design_change_requires_synthesis, "recompile_design_change_requires_synthesis", OBJECTS)   \
    X(can_run_recompile_on_design, "can_run_recompile_on_design", OBJECTS)                                 \
    X(da_drc_check_design, "vesk::da_drc_check_design", STRINGS)                                           \
    X(generate_constraints_rpt, "vesk::generate_constraints_rpt", STRINGS)                                 \
    X(post_process_constraints, "vesk::post_process_constraints", STRINGS)                                 \
    X(dynamic_report, "dynamic_report", OBJECTS)                                                           \
    X(write_fv_tamsel_hints_sasic, "vesk::write_fv_tamsel_hints_sasic", STRINGS)                           \
    X(post_process_and_save_tarn_design, "post_process_and_save_tarn_design", STRINGS)                     \
    X(run_post_syn_design_checks, "vesk::run_post_syn_design_checks", STRINGS)                             \
    X(initialize_ddm_dump_functions, "initialize_ddm_dump_functions", STRINGS)

// Position of each command in the table (its number minus one).
enum VESK_TCL_COMMAND : int {
#define VESK_TCL_COMMAND_ENUMERATOR(ident, name, form) VESK_TCL_COMMAND_##ident,
    VESK_TCL_COMMAND_LIST(VESK_TCL_COMMAND_ENUMERATOR)
#undef VESK_TCL_COMMAND_ENUMERATOR
    VESK_TCL_COMMAND_COUNT
};
static_assert(VESK_TCL_COMMAND_COUNT == 42);

enum class VESK_TCL_ARGUMENT_FORM { STRINGS, OBJECTS };

// Option and value names by identifier (index 0 is the empty name).
extern const char* const vesk_auto_argument_names[VESK_AUTO_ARGUMENT_NULL_OR_EMPTY];
extern const char* const vesk_auto_value_names[VESK_AUTO_VALUE_NULL_OR_EMPTY];
// The definition record of every command, in table order.
extern const ATCL_CMD_DEFINITION vesk_auto_command_definitions[VESK_TCL_COMMAND_COUNT];
// How each command's handler takes its arguments, in table order.
extern const VESK_TCL_ARGUMENT_FORM vesk_auto_command_forms[VESK_TCL_COMMAND_COUNT];

// Name of an option identifier 1..45; anything else is an internal error.
const char* vesk_auto_argument_name(int argument);
// Name of a value identifier 1..6; anything else is an internal error.
const char* vesk_auto_value_name(int value);
// Exact look-up: 0 when no value has the name, 7 for a null or empty name.
int vesk_auto_value_from_name(const char* name);

// The command's option identifier for a name given without its dash: an
// exact name the command accepts, else a unique prefix of one; 0 when the
// name is unknown or ambiguous, 46 when it is null or empty.
int vesk_auto_argument_from_name(int command, const char* name);
// Parses a call's arguments for the command (the vector includes the
// command word). A null args is an internal error.
int vesk_auto_process_arguments(int command, ATCL_ARGS* args, bool* help_shown, int objc, Tcl_Obj* const objv[]);
int vesk_auto_process_arguments(int command, ATCL_ARGS* args, bool* help_shown, int argc, const char* argv[]);

// One resolver and one processing entry per command, named after it, e.g.
// vesk_auto_get_entities_argument_from_name and
// vesk_auto_process_get_entities_arguments.
#define VESK_AUTO_ARGV_TYPE_STRINGS const char* argv[]
#define VESK_AUTO_ARGV_TYPE_OBJECTS Tcl_Obj* const objv[]
#define VESK_AUTO_DECLARE_COMMAND_FUNCTIONS(ident, name, form)  \
    int vesk_auto_##ident##_argument_from_name(const char* name_text); \
    int vesk_auto_process_##ident##_arguments(ATCL_ARGS* args, bool* help_shown, int count, VESK_AUTO_ARGV_TYPE_##form);
VESK_TCL_COMMAND_LIST(VESK_AUTO_DECLARE_COMMAND_FUNCTIONS)
#undef VESK_AUTO_DECLARE_COMMAND_FUNCTIONS
