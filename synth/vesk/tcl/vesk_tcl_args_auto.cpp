// Option tables of the Tcl package "::torvane::interactive_synthesis" and
// the per-command name resolution and argument processing built on them.
#include "tcl/vesk_tcl_args_auto.h"

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "msg/msg.h"

// Describes the options of each package command to the binding library and turns typed option
// names into ids. A per-command processing function passes its command number to
// vesk_auto_process_arguments, which fetches the cached parsing object and lets the library fill
// the ATCL_ARGS. The definition behind that object carries the command's resolver, which ends in
// vesk_auto_argument_from_name: whole names first, then unambiguous abbreviations. The command
// number indexes the definitions, forms and caches alike, so their order must agree with
// VESK_TCL_COMMAND_LIST. Parsing objects and lookup tables are built on first use and kept in
// function statics.
const char* const vesk_auto_argument_names[VESK_AUTO_ARGUMENT_NULL_OR_EMPTY] = {
    "",
    "h",
    "help",
    "long_help",
    "analysis_and_elab",
    "analysis_and_elab_report",
    "ascii",
    "dl_named_pipe",
    "dump_all",
    "dump_lines",
    "elab",
    "file_value",
    "filename",
    "files",
    "flow",
    "handoff",
    "html",
    "instance",
    "library",
    "lint",
    "mls",
    "name",
    "names",
    "panel_name",
    "parallel_stage",
    "partition",
    "print_ipxact_file",
    "process_id",
    "progress_bar_percent",
    "lomb",
    "query",
    "quick_elab",
    "recompile",
    "report",
    "rpt_file",
    "rule_dni_mode",
    "skip_mapped",
    "snapshot",
    "stdout",
    "summary",
    "synth",
    "techmap",
    "ul_named_pipe",
    "verilog",
    "wysiwyg",
    "xml",
};

// Indexed by VESK_AUTO_VALUE id, with an empty string in the slot of id 0. A string added here
// needs its id at the same position in the enumeration. A surplus string does not compile, but a
// missing one leaves a null pointer at the end, which the name map would then try to turn into a
// std::string.
const char* const vesk_auto_value_names[VESK_AUTO_VALUE_NULL_OR_EMPTY] = {
    "", "design_analysis", "full", "hls", "off", "post_hls", "tile_ip",
};

// Takes the third column of the command list, so entry i is the form of command i. It follows the
// list by itself when a command is added or moved.
const VESK_TCL_ARGUMENT_FORM vesk_auto_command_forms[VESK_TCL_COMMAND_COUNT] = {
#define VESK_AUTO_FORM(ident, name, form) VESK_TCL_ARGUMENT_FORM::form,
    VESK_TCL_COMMAND_LIST(VESK_AUTO_FORM)
#undef VESK_AUTO_FORM
};

namespace {

// The line comes from the caller, so the report points at the failed check and not at this helper.
// Callers go straight on to index a table or use a pointer after their check, and so depend on
// this never returning.
[[noreturn]] void vesk_auto_internal_error(const char* condition, int line) {
    MSG_INTERNAL_ERROR::report(condition, "VESK", __FILE__, line);
}

// ---------------------------------------------------------------------------
// Option lists, one per command
// ---------------------------------------------------------------------------

constexpr ATCL_ARG_DEFINITION flag(int id) { return {id, ATCL_ARG_KIND_FLAG, ATCL_ARG_OPTIONAL, nullptr, nullptr}; }
// An option with one value. Leaving it out is accepted, so a handler must be ready for it to be
// absent.
constexpr ATCL_ARG_DEFINITION value(int id) { return {id, ATCL_ARG_KIND_ONE, ATCL_ARG_OPTIONAL, nullptr, nullptr}; }
// Required is expressed by the absence of ATCL_ARG_OPTIONAL; there is no flag of its own for it.
constexpr ATCL_ARG_DEFINITION required_value(int id) { return {id, ATCL_ARG_KIND_ONE, 0, nullptr, nullptr}; }
// Differs from value() in its kind: the argument is declared to the library as an integer, not as
// text.
constexpr ATCL_ARG_DEFINITION integer(int id) { return {id, ATCL_ARG_KIND_INT, ATCL_ARG_OPTIONAL, nullptr, nullptr}; }
constexpr ATCL_ARG_DEFINITION required_integer(int id) { return {id, ATCL_ARG_KIND_INT, 0, nullptr, nullptr}; }
// One option that collects several values, such as the files of analyze_files, which the handler
// reads as a list of Tcl objects.
constexpr ATCL_ARG_DEFINITION list(int id) { return {id, ATCL_ARG_KIND_LIST, ATCL_ARG_OPTIONAL, nullptr, nullptr}; }
// The values are VESK_AUTO_VALUE ids ended by 0, and only the pointer is stored, so the array must
// have static storage. A command using this must be defined with enumerated = true, otherwise its
// definition has no functions to translate between value names and ids.
constexpr ATCL_ARG_DEFINITION choice(int id, const int* values) {
    return {id, ATCL_ARG_KIND_ONE, ATCL_ARG_OPTIONAL, values, nullptr};
}
// Given by position and not by name: name resolution leaves it out, both as a whole name and as an
// abbreviation. Without ATCL_ARG_OPTIONAL it is also required.
constexpr ATCL_ARG_DEFINITION required_positional(int id) {
    return {id, ATCL_ARG_KIND_ONE, ATCL_ARG_POSITIONAL, nullptr, nullptr};
}
// Ends each option list. The loops over a list stop at option id 0 and know no length, so a list
// without this record would be read past its end.
constexpr ATCL_ARG_DEFINITION end_of_options{0, 0, 0, nullptr, nullptr};

// Shared by elaborate and analyze_files, so a value added here becomes a choice of both. The
// closing 0 is the end mark, not a value.
constexpr int quick_elab_values[] = {VESK_AUTO_VALUE_OFF, VESK_AUTO_VALUE_TILE_IP, VESK_AUTO_VALUE_DESIGN_ANALYSIS, 0};
constexpr int flow_values[] = {VESK_AUTO_VALUE_FULL, VESK_AUTO_VALUE_HLS, VESK_AUTO_VALUE_POST_HLS, 0};

// For commands without options of their own. The help options still resolve for them, because
// vesk_auto_names_accepted adds those to every command.
constexpr ATCL_ARG_DEFINITION no_arguments[] = {end_of_options};
constexpr ATCL_ARG_DEFINITION link_rtl_design_arguments[] = {value(VESK_AUTO_ARGUMENT_SNAPSHOT), end_of_options};
constexpr ATCL_ARG_DEFINITION get_entities_arguments[] = {
    value(VESK_AUTO_ARGUMENT_LIBRARY), value(VESK_AUTO_ARGUMENT_NAME), end_of_options};
// With no other option starting alike, one letter is enough here: "n" gives name and "s" gives
// skip_mapped.
constexpr ATCL_ARG_DEFINITION get_rtl_partitions_arguments[] = {
    value(VESK_AUTO_ARGUMENT_NAME), flag(VESK_AUTO_ARGUMENT_SKIP_MAPPED), end_of_options};
constexpr ATCL_ARG_DEFINITION get_rtl_partition_name_arguments[] = {value(VESK_AUTO_ARGUMENT_NAME), end_of_options};
constexpr ATCL_ARG_DEFINITION dissolve_rtl_partition_arguments[] = {
    required_value(VESK_AUTO_ARGUMENT_PARTITION), end_of_options};
// "l" alone resolves to nothing here, since lint and long_help both begin with it; "li" gives lint
// and "lo" gives long_help.
constexpr ATCL_ARG_DEFINITION elaborate_arguments[] = {
    flag(VESK_AUTO_ARGUMENT_LINT), choice(VESK_AUTO_ARGUMENT_QUICK_ELAB, quick_elab_values),
    flag(VESK_AUTO_ARGUMENT_RECOMPILE), end_of_options};
// Having library beside lint makes "li" ambiguous here, though elaborate accepts it; the shortest
// forms are "lib" and "lin". A new option can in this way take away abbreviations that scripts
// already use.
constexpr ATCL_ARG_DEFINITION analyze_files_arguments[] = {
    list(VESK_AUTO_ARGUMENT_FILES), value(VESK_AUTO_ARGUMENT_LIBRARY), flag(VESK_AUTO_ARGUMENT_LINT),
    choice(VESK_AUTO_ARGUMENT_QUICK_ELAB, quick_elab_values), end_of_options};
constexpr ATCL_ARG_DEFINITION update_progress_bar_arguments[] = {
    required_integer(VESK_AUTO_ARGUMENT_PROGRESS_BAR_PERCENT), end_of_options};
constexpr ATCL_ARG_DEFINITION print_ipxact_arguments[] = {
    required_value(VESK_AUTO_ARGUMENT_PRINT_IPXACT_FILE), end_of_options};
constexpr ATCL_ARG_DEFINITION uniquify_arguments[] = {
    flag(VESK_AUTO_ARGUMENT_ANALYSIS_AND_ELAB_REPORT), value(VESK_AUTO_ARGUMENT_PARTITION),
    flag(VESK_AUTO_ARGUMENT_RECOMPILE), end_of_options};
// Both choice and required options occur here: flow may be left out, but partition must be given.
// The flow choice is why synthesize is defined as enumerated.
constexpr ATCL_ARG_DEFINITION synthesize_arguments[] = {
    choice(VESK_AUTO_ARGUMENT_FLOW, flow_values), required_value(VESK_AUTO_ARGUMENT_PARTITION),
    flag(VESK_AUTO_ARGUMENT_RECOMPILE), flag(VESK_AUTO_ARGUMENT_TECHMAP), end_of_options};
constexpr ATCL_ARG_DEFINITION sasic_arguments[] = {flag(VESK_AUTO_ARGUMENT_HANDOFF), end_of_options};
constexpr ATCL_ARG_DEFINITION synthesis_load_db_arguments[] = {flag(VESK_AUTO_ARGUMENT_WYSIWYG), end_of_options};
// quick_elab is a plain flag here but a choice in elaborate and analyze_files. The id fixes only
// the name; the kind belongs to the command, and the handler must read the option with the getter
// for that kind.
constexpr ATCL_ARG_DEFINITION synthesis_report_arguments[] = {
    flag(VESK_AUTO_ARGUMENT_ANALYSIS_AND_ELAB), flag(VESK_AUTO_ARGUMENT_QUICK_ELAB), end_of_options};
// Three names begin with "p": "pr" is enough for process_id, while parallel_stage needs "para" and
// partition needs "part".
constexpr ATCL_ARG_DEFINITION synthesize_parallel_arguments[] = {
    required_value(VESK_AUTO_ARGUMENT_DL_NAMED_PIPE), required_value(VESK_AUTO_ARGUMENT_PARALLEL_STAGE),
    required_value(VESK_AUTO_ARGUMENT_PARTITION), required_integer(VESK_AUTO_ARGUMENT_PROCESS_ID),
    required_value(VESK_AUTO_ARGUMENT_UL_NAMED_PIPE), end_of_options};
constexpr ATCL_ARG_DEFINITION save_rtl_design_arguments[] = {
    value(VESK_AUTO_ARGUMENT_PARTITION), value(VESK_AUTO_ARGUMENT_SNAPSHOT), end_of_options};
// file_value is the positional argument, so typing it as an option name does not resolve. The
// option here is names, not name.
constexpr ATCL_ARG_DEFINITION dump_rtl_design_arguments[] = {
    flag(VESK_AUTO_ARGUMENT_MLS), flag(VESK_AUTO_ARGUMENT_NAMES), required_value(VESK_AUTO_ARGUMENT_PARTITION),
    flag(VESK_AUTO_ARGUMENT_VERILOG), required_positional(VESK_AUTO_ARGUMENT_FILE_VALUE), end_of_options};
// filename and stdout are each optional on their own; the group report_rtl_stats_output below ties
// them together.
constexpr ATCL_ARG_DEFINITION report_rtl_stats_arguments[] = {
    value(VESK_AUTO_ARGUMENT_FILENAME), required_value(VESK_AUTO_ARGUMENT_PARTITION),
    flag(VESK_AUTO_ARGUMENT_STDOUT), end_of_options};
// Used by both report_rtl_parameters and report_rtl_assignments, so a change here alters both
// commands.
constexpr ATCL_ARG_DEFINITION report_rtl_panel_arguments[] = {
    value(VESK_AUTO_ARGUMENT_INSTANCE), value(VESK_AUTO_ARGUMENT_PANEL_NAME), value(VESK_AUTO_ARGUMENT_PARTITION),
    end_of_options};
constexpr ATCL_ARG_DEFINITION write_rtl_report_arguments[] = {
    flag(VESK_AUTO_ARGUMENT_ASCII), value(VESK_AUTO_ARGUMENT_FILENAME), flag(VESK_AUTO_ARGUMENT_LOMB),
    flag(VESK_AUTO_ARGUMENT_XML), end_of_options};
constexpr ATCL_ARG_DEFINITION check_rtl_connections_arguments[] = {
    value(VESK_AUTO_ARGUMENT_PANEL_NAME), end_of_options};
// "r" is shared by the two options, so the shortest forms are "rp" and "ru".
constexpr ATCL_ARG_DEFINITION da_drc_check_design_arguments[] = {
    value(VESK_AUTO_ARGUMENT_RPT_FILE), flag(VESK_AUTO_ARGUMENT_RULE_DNI_MODE), end_of_options};
constexpr ATCL_ARG_DEFINITION generate_constraints_rpt_arguments[] = {
    flag(VESK_AUTO_ARGUMENT_ELAB), flag(VESK_AUTO_ARGUMENT_SYNTH), end_of_options};
// "h" is the help option itself and never stands for html, which needs at least "ht". Likewise the
// dump options share their beginning up to "dump_" and differ only from "dump_a" and "dump_l" on.
constexpr ATCL_ARG_DEFINITION dynamic_report_arguments[] = {
    flag(VESK_AUTO_ARGUMENT_DUMP_ALL), integer(VESK_AUTO_ARGUMENT_DUMP_LINES), value(VESK_AUTO_ARGUMENT_FILENAME),
    flag(VESK_AUTO_ARGUMENT_HTML), value(VESK_AUTO_ARGUMENT_QUERY), required_value(VESK_AUTO_ARGUMENT_REPORT),
    flag(VESK_AUTO_ARGUMENT_SUMMARY), flag(VESK_AUTO_ARGUMENT_XML), end_of_options};
constexpr ATCL_ARG_DEFINITION post_process_and_save_tarn_design_arguments[] = {
    required_value(VESK_AUTO_ARGUMENT_SNAPSHOT), end_of_options};

// Option groups.
constexpr int report_rtl_stats_output[] = {VESK_AUTO_ARGUMENT_FILENAME, VESK_AUTO_ARGUMENT_STDOUT, 0};
// Groups nest two end marks: each group is a list of option ids ended by 0, and the list of groups
// is ended by a null pointer.
constexpr const int* report_rtl_stats_required[] = {report_rtl_stats_output, nullptr};
constexpr int generate_constraints_rpt_stage[] = {VESK_AUTO_ARGUMENT_ELAB, VESK_AUTO_ARGUMENT_SYNTH, 0};
constexpr const int* generate_constraints_rpt_required[] = {generate_constraints_rpt_stage, nullptr};
constexpr int dynamic_report_format[] = {VESK_AUTO_ARGUMENT_HTML, VESK_AUTO_ARGUMENT_XML, 0};
constexpr int dynamic_report_content[] = {VESK_AUTO_ARGUMENT_DUMP_ALL, VESK_AUTO_ARGUMENT_DUMP_LINES,
                                          VESK_AUTO_ARGUMENT_QUERY, VESK_AUTO_ARGUMENT_SUMMARY, 0};
// Two separate exclusive groups: html and xml are set against each other, and so are the four
// content options, but a format may go with a content option.
constexpr const int* dynamic_report_exclusive[] = {dynamic_report_format, dynamic_report_content, nullptr};
// The content group is listed as required as well as exclusive, while the format group is only
// exclusive, so a call may leave the format out.
constexpr const int* dynamic_report_required[] = {dynamic_report_content, nullptr};

// Only the last part of the package name, without the "::torvane::" qualifier.
constexpr const char* vesk_auto_package = "interactive_synthesis";

// Fills ATCL_CMD_DEFINITION by position, so the order below must follow the order of its fields.
// Everything is stored as a pointer, which is why the option lists and groups are namespace-scope
// constants.
constexpr ATCL_CMD_DEFINITION define(const char* command, ATCL_ARGUMENT_FROM_NAME_FN resolver,
                                     const ATCL_ARG_DEFINITION* arguments, bool enumerated = false,
                                     const int* const* exclusive = nullptr, const int* const* required = nullptr) {
    // The two value functions are set together or left null together; only commands with a
    // choice() option need them.
    return {vesk_auto_package,
            command,
            vesk_auto_argument_name,
            resolver,
            enumerated ? vesk_auto_value_name : nullptr,
            enumerated ? vesk_auto_value_from_name : nullptr,
            arguments,
            exclusive,
            required,
            nullptr};
}

}  // namespace

// Row i must describe command i, because the parsing objects and the name lookup index this table
// by command number. Some names carry a "vesk::" qualifier that their resolver's name lacks; the
// string has to match the command list exactly. Each parsing object is made from a pointer to its
// row.
constexpr ATCL_CMD_DEFINITION vesk_auto_command_definitions[VESK_TCL_COMMAND_COUNT] = {
    define("link_rtl_design", vesk_auto_link_rtl_design_argument_from_name, link_rtl_design_arguments),
    define("get_entities", vesk_auto_get_entities_argument_from_name, get_entities_arguments),
    define("get_number_of_entities", vesk_auto_get_number_of_entities_argument_from_name, no_arguments),
    define("get_rtl_partitions", vesk_auto_get_rtl_partitions_argument_from_name, get_rtl_partitions_arguments),
    define("get_number_of_hier_instances", vesk_auto_get_number_of_hier_instances_argument_from_name,
           no_arguments),
    define("get_rtl_partition_name", vesk_auto_get_rtl_partition_name_argument_from_name,
           get_rtl_partition_name_arguments),
    define("dissolve_rtl_partition", vesk_auto_dissolve_rtl_partition_argument_from_name,
           dissolve_rtl_partition_arguments),
    define("elaborate", vesk_auto_elaborate_argument_from_name, elaborate_arguments, true),
    define("post_uniquify_sasic", vesk_auto_post_uniquify_sasic_argument_from_name, no_arguments),
    define("insert_anchor_points_sasic", vesk_auto_insert_anchor_points_sasic_argument_from_name, no_arguments),
    define("replace_clock_anchor_points_sasic", vesk_auto_replace_clock_anchor_points_sasic_argument_from_name,
           no_arguments),
    define("hrestorer_sasic", vesk_auto_hrestorer_sasic_argument_from_name, no_arguments),
    define("analyze_files", vesk_auto_analyze_files_argument_from_name, analyze_files_arguments, true),
    define("update_progress_bar", vesk_auto_update_progress_bar_argument_from_name, update_progress_bar_arguments),
    define("print_ipxact", vesk_auto_print_ipxact_argument_from_name, print_ipxact_arguments),
    define("uniquify", vesk_auto_uniquify_argument_from_name, uniquify_arguments),
    define("synthesize", vesk_auto_synthesize_argument_from_name, synthesize_arguments, true),
    define("set_sasic_handoff_flow", vesk_auto_set_sasic_handoff_flow_argument_from_name, no_arguments),
    define("init_synthesis_constraints_propagation_reporter",
           vesk_auto_init_synthesis_constraints_propagation_reporter_argument_from_name, no_arguments),
    define("sasic", vesk_auto_sasic_argument_from_name, sasic_arguments),
    define("synthesis_load_db", vesk_auto_synthesis_load_db_argument_from_name, synthesis_load_db_arguments),
    define("synthesis_report", vesk_auto_synthesis_report_argument_from_name, synthesis_report_arguments),
    define("synthesis_flow_report", vesk_auto_synthesis_flow_report_argument_from_name, no_arguments),
    define("synthesize_parallel", vesk_auto_synthesize_parallel_argument_from_name, synthesize_parallel_arguments),
    define("reset_rtl_design", vesk_auto_reset_rtl_design_argument_from_name, no_arguments),
    define("save_rtl_design", vesk_auto_save_rtl_design_argument_from_name, save_rtl_design_arguments),
    define("dump_rtl_design", vesk_auto_dump_rtl_design_argument_from_name, dump_rtl_design_arguments),
    define("report_rtl_stats", vesk_auto_report_rtl_stats_argument_from_name, report_rtl_stats_arguments, false,
           nullptr, report_rtl_stats_required),
    define("report_rtl_parameters", vesk_auto_report_rtl_parameters_argument_from_name, report_rtl_panel_arguments),
    define("report_rtl_assignments", vesk_auto_report_rtl_assignments_argument_from_name,
           report_rtl_panel_arguments),
    define("write_rtl_report", vesk_auto_write_rtl_report_argument_from_name, write_rtl_report_arguments),
    define("check_rtl_connections", vesk_auto_check_rtl_connections_argument_from_name,
           check_rtl_connections_arguments),
    define("recompile_design_change_requires_synthesis",
           vesk_auto_recompile_design_change_requires_synthesis_argument_from_name, no_arguments),
    define("can_run_recompile_on_design", vesk_auto_can_run_recompile_on_design_argument_from_name, no_arguments),
    define("vesk::da_drc_check_design", vesk_auto_da_drc_check_design_argument_from_name,
           da_drc_check_design_arguments),
    define("vesk::generate_constraints_rpt", vesk_auto_generate_constraints_rpt_argument_from_name,
           generate_constraints_rpt_arguments, false, nullptr, generate_constraints_rpt_required),
    define("vesk::post_process_constraints", vesk_auto_post_process_constraints_argument_from_name, no_arguments),
    define("dynamic_report", vesk_auto_dynamic_report_argument_from_name, dynamic_report_arguments, false,
           dynamic_report_exclusive, dynamic_report_required),
    define("vesk::write_fv_tamsel_hints_sasic", vesk_auto_write_fv_tamsel_hints_sasic_argument_from_name,
           no_arguments),
    define("post_process_and_save_tarn_design", vesk_auto_post_process_and_save_tarn_design_argument_from_name,
           post_process_and_save_tarn_design_arguments),
    define("vesk::run_post_syn_design_checks", vesk_auto_run_post_syn_design_checks_argument_from_name,
           no_arguments),
    define("initialize_ddm_dump_functions", vesk_auto_initialize_ddm_dump_functions_argument_from_name,
           no_arguments),
};

namespace {

// ---------------------------------------------------------------------------
// Name tables
// ---------------------------------------------------------------------------

using VESK_AUTO_NAME_MAP = std::unordered_map<std::string, int>;

// Whole names only, shared by all commands. Whether a command accepts a name found here is decided
// separately.
struct VESK_AUTO_NAME_TABLES {
    VESK_AUTO_NAME_MAP arguments;
    VESK_AUTO_NAME_MAP values;
};

// Built on the first call; initialization of a function static is thread-safe, and the maps are
// only read afterwards, so lookups need no lock.
const VESK_AUTO_NAME_TABLES& vesk_auto_name_tables() {
    static const VESK_AUTO_NAME_TABLES tables = [] {
        VESK_AUTO_NAME_TABLES built;
        // Only saves rehashing while the map fills; it does not limit the number of names.
        built.arguments.reserve(61);
        // Starts at the first real option, so the empty string of slot 0 never becomes a key. An
        // empty name is answered before the map is searched.
        for (int id = VESK_AUTO_ARGUMENT_H; id < VESK_AUTO_ARGUMENT_NULL_OR_EMPTY; ++id)
            built.arguments.emplace(vesk_auto_argument_names[id], id);
        for (int id = VESK_AUTO_VALUE_DESIGN_ANALYSIS; id < VESK_AUTO_VALUE_NULL_OR_EMPTY; ++id)
            built.values.emplace(vesk_auto_value_names[id], id);
        return built;
    }();
    return tables;
}

// Must run before the number is used as an index. It takes the line from its caller so that the
// report tells which entry point got the bad number.
void vesk_auto_check_command(int command, int line) {
    if (command < 0 || command >= VESK_TCL_COMMAND_COUNT)
        vesk_auto_internal_error("The calling function has passed an illegal VESK_TCL_COMMAND", line);
}

// The options a command accepts by name: the three help options and its
// options other than positional ones.
std::vector<int> vesk_auto_names_accepted(int command) {
    // The help options are in no command's option list, so they are put in here. That also makes
    // them compete for abbreviations: long_help blocks "l" for lint.
    std::vector<int> accepted = {VESK_AUTO_ARGUMENT_H, VESK_AUTO_ARGUMENT_HELP, VESK_AUTO_ARGUMENT_LONG_HELP};
    for (const ATCL_ARG_DEFINITION* argument = vesk_auto_command_definitions[command].arguments;
         argument->argument != 0; ++argument)
        if ((argument->flags & ATCL_ARG_POSITIONAL) == 0)
            accepted.push_back(argument->argument);
    return accepted;
}

// Every proper prefix of an accepted name that is neither an accepted name
// itself nor the beginning of another accepted name.
VESK_AUTO_NAME_MAP vesk_auto_build_abbreviations(int command) {
    // For elaborate the names are h, help, long_help, lint, quick_elab and recompile. "he" and
    // "hel" are stored for help and "li" and "lin" for lint, but "l" is dropped because long_help
    // shares it.
    std::vector<int> accepted = vesk_auto_names_accepted(command);
    // Comparing a string_view with a C string compares the characters, not the pointers.
    auto is_accepted_name = [&](std::string_view text) {
        for (int id : accepted)
            if (text == vesk_auto_argument_names[id])
                return true;
        return false;
    };
    VESK_AUTO_NAME_MAP abbreviations;
    abbreviations.reserve(61);
    for (int id : accepted) {
        std::string_view name = vesk_auto_argument_names[id];
        // Starts at one character and stops before the full length: whole names are found through
        // the exact map. The one-letter name "h" therefore adds nothing.
        for (size_t length = 1; length < name.size(); ++length) {
            std::string_view prefix = name.substr(0, length);
            // "h" is a beginning of help but also an option of its own, so it must not be stored
            // as short for help.
            if (is_accepted_name(prefix))
                continue;
            bool shared = false;
            for (int other : accepted) {
                std::string_view other_name = vesk_auto_argument_names[other];
                // substr cuts at the end of a shorter name instead of failing, so "h" tested
                // against the prefix "he" simply compares unequal. The option's own id is left
                // out, or each prefix would count as shared.
                shared = shared || (other != id && other_name.substr(0, length) == prefix);
            }
            // The prefix is only a view into the name table, so the key is copied into a string
            // the map owns.
            if (!shared)
                abbreviations.emplace(std::string(prefix), id);
        }
    }
    return abbreviations;
}

// One once_flag per command, so a table is built only for a command that needs one and threads
// working on different commands do not wait for each other. The caller must have checked the
// command number; there is no check here. If building throws, call_once leaves the flag unset and
// the next call tries again.
const VESK_AUTO_NAME_MAP& vesk_auto_abbreviation_table(int command) {
    static std::array<std::once_flag, VESK_TCL_COMMAND_COUNT> built;
    static std::array<VESK_AUTO_NAME_MAP, VESK_TCL_COMMAND_COUNT> tables;
    std::call_once(built[static_cast<size_t>(command)],
                   [command] { tables[static_cast<size_t>(command)] = vesk_auto_build_abbreviations(command); });
    return tables[static_cast<size_t>(command)];
}

// Must accept the same names as vesk_auto_names_accepted: the help options and the command's
// non-positional options. If the two drift apart, a whole name and its abbreviations are treated
// differently.
bool vesk_auto_accepts_by_name(int command, int id) {
    if (id == VESK_AUTO_ARGUMENT_H || id == VESK_AUTO_ARGUMENT_HELP || id == VESK_AUTO_ARGUMENT_LONG_HELP)
        return true;
    for (const ATCL_ARG_DEFINITION* argument = vesk_auto_command_definitions[command].arguments;
         argument->argument != 0; ++argument)
        if (argument->argument == id)
            return (argument->flags & ATCL_ARG_POSITIONAL) == 0;
    return false;
}

// The parsing objects, made on a command's first call and deleted with the
// library's static objects.
ATCL_CMD* vesk_auto_command(int command) {
    static std::array<std::once_flag, VESK_TCL_COMMAND_COUNT> made;
    static std::array<std::unique_ptr<ATCL_CMD>, VESK_TCL_COMMAND_COUNT> vesk_auto_command_cache;
    // Comes before the cast below, which would turn a negative number into a huge index.
    vesk_auto_check_command(command, __LINE__);
    auto slot = static_cast<size_t>(command);
    std::call_once(made[slot], [slot] {
        vesk_auto_command_cache[slot] = std::make_unique<ATCL_CMD>(&vesk_auto_command_definitions[slot]);
    });
    // The cache keeps ownership. Callers get a borrowed pointer, the same one on each call for
    // that command, and must not delete it.
    return vesk_auto_command_cache[slot].get();
}

}  // namespace

// Only ids strictly between NONE and NULL_OR_EMPTY have a name. Those two are answers of the name
// lookup, so a caller must sort them out before asking for a name. The returned text is static and
// is not to be freed.
const char* vesk_auto_argument_name(int argument) {
    if (argument <= VESK_AUTO_ARGUMENT_NONE || argument >= VESK_AUTO_ARGUMENT_NULL_OR_EMPTY)
        vesk_auto_internal_error("The calling function has passed an illegal VESK_AUTO_ARGUMENT_ENUM", __LINE__);
    return vesk_auto_argument_names[argument];
}

// Has the same exclusive bounds as vesk_auto_argument_name: passing on an unchecked result of
// vesk_auto_value_from_name ends in the internal error if the name was empty or unknown.
const char* vesk_auto_value_name(int value) {
    if (value <= VESK_AUTO_VALUE_NONE || value >= VESK_AUTO_VALUE_NULL_OR_EMPTY)
        vesk_auto_internal_error("The calling function has passed an illegal VESK_AUTO_VALUE_ENUM", __LINE__);
    return vesk_auto_value_names[value];
}

// Three kinds of answer: NULL_OR_EMPTY for a null or empty name, NONE for an unknown one, else the
// id. Values have no abbreviations, so "tile" gives NONE. The lookup does not know the option
// either: "hls" resolves even for quick_elab, and only the option's own value list leaves it out.
int vesk_auto_value_from_name(const char* name) {
    // Has to precede the map lookup, which builds a std::string from the pointer and may not be
    // given null.
    if (name == nullptr || *name == '\0')
        return VESK_AUTO_VALUE_NULL_OR_EMPTY;
    const VESK_AUTO_NAME_MAP& values = vesk_auto_name_tables().values;
    auto found = values.find(name);
    return found == values.end() ? VESK_AUTO_VALUE_NONE : found->second;
}

// Resolves an option name for one command, with the whole name taking precedence over
// abbreviations. Matching is case-sensitive, and the name is expected without a leading dash, as
// the tables hold none.
int vesk_auto_argument_from_name(int command, const char* name) {
    vesk_auto_check_command(command, __LINE__);
    if (name == nullptr || *name == '\0')
        return VESK_AUTO_ARGUMENT_NULL_OR_EMPTY;
    const VESK_AUTO_NAME_MAP& arguments = vesk_auto_name_tables().arguments;
    auto exact = arguments.find(name);
    // A known name that this command does not accept is not yet a failure, as it may abbreviate
    // another option. For dump_rtl_design, "name" is found in the map but not accepted; the
    // abbreviation table then resolves it to names.
    if (exact != arguments.end() && vesk_auto_accepts_by_name(command, exact->second))
        return exact->second;
    const VESK_AUTO_NAME_MAP& abbreviations = vesk_auto_abbreviation_table(command);
    auto abbreviated = abbreviations.find(name);
    // NONE stands for unknown and ambiguous names alike; the caller cannot tell from it which of
    // the two it was.
    return abbreviated == abbreviations.end() ? VESK_AUTO_ARGUMENT_NONE : abbreviated->second;
}

// The command number is checked inside vesk_auto_command. The status and help_shown come from the
// library unchanged, and a handler has to look at both, since help can have been shown without an
// error status.
int vesk_auto_process_arguments(int command, ATCL_ARGS* args, bool* help_shown, int objc, Tcl_Obj* const objv[]) {
    if (args == nullptr)
        vesk_auto_internal_error("args != 0", __LINE__);
    return args->process_tcl_command_arguments(vesk_auto_command(command), help_shown, objc, objv);
}

// The same path for commands registered with string arguments; the type of the last parameter
// selects the overload.
int vesk_auto_process_arguments(int command, ATCL_ARGS* args, bool* help_shown, int argc, const char* argv[]) {
    if (args == nullptr)
        vesk_auto_internal_error("args != 0", __LINE__);
    return args->process_tcl_command_arguments(vesk_auto_command(command), help_shown, argc, argv);
}

// Maps the form column to a parameter name. The parameter itself is declared by
// VESK_AUTO_ARGV_TYPE_ plus the form, so that macro has to use exactly these names, argv and objv.
#define VESK_AUTO_ARGV_NAME_STRINGS argv
#define VESK_AUTO_ARGV_NAME_OBJECTS objv
// Makes two functions per command; for elaborate they are vesk_auto_elaborate_argument_from_name
// and vesk_auto_process_elaborate_arguments. The resolver binds the command number because the
// library's function type has no room for it. Its parameter is called name_text because the
// preprocessor would replace a plain "name" with the command's string.
#define VESK_AUTO_DEFINE_COMMAND_FUNCTIONS(ident, name, form)                                              \
    int vesk_auto_##ident##_argument_from_name(const char* name_text) {                                    \
        return vesk_auto_argument_from_name(VESK_TCL_COMMAND_##ident, name_text);                          \
    }                                                                                                      \
    int vesk_auto_process_##ident##_arguments(ATCL_ARGS* args, bool* help_shown, int count,                \
                                              VESK_AUTO_ARGV_TYPE_##form) {                                \
        return vesk_auto_process_arguments(VESK_TCL_COMMAND_##ident, args, help_shown, count,              \
                                           VESK_AUTO_ARGV_NAME_##form);                                    \
    }
VESK_TCL_COMMAND_LIST(VESK_AUTO_DEFINE_COMMAND_FUNCTIONS)
#undef VESK_AUTO_DEFINE_COMMAND_FUNCTIONS

// The definition table, the form table and the command list must agree.
namespace {
// The names again, this time straight from the command list, as an independent copy to hold the
// handwritten definition table against.
constexpr const char* vesk_auto_listed_names[] = {
#define VESK_AUTO_LISTED_NAME(ident, name, form) name,
    VESK_TCL_COMMAND_LIST(VESK_AUTO_LISTED_NAME)
#undef VESK_AUTO_LISTED_NAME
};
// Ties the length of the list to the command count that sizes the tables, so the comparison below
// covers every listed command.
static_assert(std::size(vesk_auto_listed_names) == VESK_TCL_COMMAND_COUNT);
// Wraps one side in string_view so that the characters are compared; comparing two const char
// pointers would compare addresses. A row missing at the end has a null command name and fails
// constant evaluation.
constexpr bool vesk_auto_definitions_follow_the_list() {
    for (size_t i = 0; i < VESK_TCL_COMMAND_COUNT; ++i)
        if (std::string_view(vesk_auto_command_definitions[i].command) != vesk_auto_listed_names[i])
            return false;
    return true;
}
// Stops the build if a row is misplaced or misspelled. Only the names are compared: a resolver or
// option list put in the wrong row still compiles, so check those by eye when editing the table.
static_assert(vesk_auto_definitions_follow_the_list());
}  // namespace
