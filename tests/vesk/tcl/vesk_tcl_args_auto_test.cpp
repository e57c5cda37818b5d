// Options of the interactive_synthesis commands: identifiers and names,
// per-command resolution with abbreviations, the 42 definition records, and
// argument processing on a real Tcl interpreter.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "atcl/atcl.h"
#include "msg/msg.h"
#include "tcl/vesk_tcl_args_auto.h"

namespace {

// Checks the option tables of the interactive_synthesis commands and the parsing built on them.
// The first tests use the tables alone: numbers to names and back, names resolved for one command,
// and each definition rendered as help text. The later ones split a command line with a Tcl
// interpreter, pass it to vesk_auto_process_arguments and look at the status, the error text, the
// printed help or the parsed values. Numbers, names and definitions are written out here in full,
// so a change to the tables has to be made in these lists as well.
TEST(VeskTclArgsAuto, NamesFollowTheFixedNumbering) {
    const std::vector<std::string> expected = {
        "",          "h",          "help",          "long_help",  "analysis_and_elab", "analysis_and_elab_report",
        "ascii",     "dl_named_pipe", "dump_all",   "dump_lines", "elab",              "file_value",
        "filename",  "files",      "flow",          "handoff",    "html",              "instance",
        "library",   "lint",       "mls",           "name",       "names",             "panel_name",
        "parallel_stage", "partition", "print_ipxact_file", "process_id", "progress_bar_percent", "lomb",
        "query",     "quick_elab", "recompile",     "report",     "rpt_file",          "rule_dni_mode",
        "skip_mapped", "snapshot", "stdout",        "summary",    "synth",             "techmap",
        "ul_named_pipe", "verilog", "wysiwyg",      "xml"};
    ASSERT_EQ(expected.size(), 46u);
    for (int id = 1; id < 46; ++id)
        EXPECT_EQ(vesk_auto_argument_name(id), expected[static_cast<size_t>(id)]) << id;
    EXPECT_THROW(vesk_auto_argument_name(0), MSG_INTERNAL_ERROR_EXCEPTION);
    EXPECT_THROW(vesk_auto_argument_name(46), MSG_INTERNAL_ERROR_EXCEPTION);

    const std::vector<std::string> values = {"", "design_analysis", "full", "hls", "off", "post_hls", "tile_ip"};
    for (int id = 1; id < 7; ++id) {
        EXPECT_EQ(vesk_auto_value_name(id), values[static_cast<size_t>(id)]);
        EXPECT_EQ(vesk_auto_value_from_name(values[static_cast<size_t>(id)].c_str()), id);
    }
    EXPECT_THROW(vesk_auto_value_name(0), MSG_INTERNAL_ERROR_EXCEPTION);
    EXPECT_THROW(vesk_auto_value_name(7), MSG_INTERNAL_ERROR_EXCEPTION);
    EXPECT_EQ(vesk_auto_value_from_name("FULL"), 0);
    EXPECT_EQ(vesk_auto_value_from_name("post"), 0);
    EXPECT_EQ(vesk_auto_value_from_name(""), 7);
    EXPECT_EQ(vesk_auto_value_from_name(nullptr), 7);
}

// Resolution depends on the command, as the same text can mean different options or none: "l" is
// long_help for synthesis_flow_report, but fits both library and long_help for get_entities and so
// gives no option. A text that matches nothing and a null or empty one have separate results.
TEST(VeskTclArgsAuto, OptionNamesResolvePerCommand) {
    struct CASE {
        int command;
        const char* name;
        int expected;
    };
    // An exact name is taken first, then a prefix that fits just one option of the command. For
    // write_rtl_report "lo" fits both long_help and lomb and is refused, while "lon" and "lom" fit
    // one each. A prefix works in one direction: "name" finds names for dump_rtl_design, but
    // "names" is longer than the name of get_entities and finds nothing. Letter case counts, and
    // the positional file_value cannot be given as an option.
    const CASE cases[] = {
        // Exact names win; "h" is never help, handoff or html.
        {VESK_TCL_COMMAND_get_entities, "h", VESK_AUTO_ARGUMENT_H},
        {VESK_TCL_COMMAND_sasic, "h", VESK_AUTO_ARGUMENT_H},
        {VESK_TCL_COMMAND_dynamic_report, "h", VESK_AUTO_ARGUMENT_H},
        {VESK_TCL_COMMAND_get_entities, "he", VESK_AUTO_ARGUMENT_HELP},
        {VESK_TCL_COMMAND_get_entities, "hel", VESK_AUTO_ARGUMENT_HELP},
        {VESK_TCL_COMMAND_get_number_of_entities, "help", VESK_AUTO_ARGUMENT_HELP},
        {VESK_TCL_COMMAND_get_number_of_entities, "long_help", VESK_AUTO_ARGUMENT_LONG_HELP},
        // Unique prefixes.
        {VESK_TCL_COMMAND_get_entities, "n", VESK_AUTO_ARGUMENT_NAME},
        {VESK_TCL_COMMAND_get_entities, "nam", VESK_AUTO_ARGUMENT_NAME},
        {VESK_TCL_COMMAND_get_entities, "li", VESK_AUTO_ARGUMENT_LIBRARY},
        {VESK_TCL_COMMAND_get_entities, "librar", VESK_AUTO_ARGUMENT_LIBRARY},
        {VESK_TCL_COMMAND_get_entities, "lo", VESK_AUTO_ARGUMENT_LONG_HELP},
        {VESK_TCL_COMMAND_get_entities, "long_hel", VESK_AUTO_ARGUMENT_LONG_HELP},
        {VESK_TCL_COMMAND_get_rtl_partitions, "s", VESK_AUTO_ARGUMENT_SKIP_MAPPED},
        {VESK_TCL_COMMAND_synthesis_flow_report, "l", VESK_AUTO_ARGUMENT_LONG_HELP},
        {VESK_TCL_COMMAND_write_rtl_report, "lon", VESK_AUTO_ARGUMENT_LONG_HELP},
        {VESK_TCL_COMMAND_write_rtl_report, "lom", VESK_AUTO_ARGUMENT_LOMB},
        {VESK_TCL_COMMAND_dynamic_report, "dump_a", VESK_AUTO_ARGUMENT_DUMP_ALL},
        {VESK_TCL_COMMAND_dynamic_report, "ht", VESK_AUTO_ARGUMENT_HTML},
        {VESK_TCL_COMMAND_sasic, "ha", VESK_AUTO_ARGUMENT_HANDOFF},
        {VESK_TCL_COMMAND_synthesize, "part", VESK_AUTO_ARGUMENT_PARTITION},
        // Another command's option name is accepted only as a prefix of one of ours.
        {VESK_TCL_COMMAND_dump_rtl_design, "name", VESK_AUTO_ARGUMENT_NAMES},
        // Ambiguous, unknown, positional-only, null and empty.
        {VESK_TCL_COMMAND_get_entities, "l", VESK_AUTO_ARGUMENT_NONE},
        {VESK_TCL_COMMAND_write_rtl_report, "l", VESK_AUTO_ARGUMENT_NONE},
        {VESK_TCL_COMMAND_write_rtl_report, "lo", VESK_AUTO_ARGUMENT_NONE},
        {VESK_TCL_COMMAND_dynamic_report, "d", VESK_AUTO_ARGUMENT_NONE},
        {VESK_TCL_COMMAND_get_entities, "partition", VESK_AUTO_ARGUMENT_NONE},
        {VESK_TCL_COMMAND_get_entities, "Name", VESK_AUTO_ARGUMENT_NONE},
        {VESK_TCL_COMMAND_get_entities, "names", VESK_AUTO_ARGUMENT_NONE},
        {VESK_TCL_COMMAND_dump_rtl_design, "file_value", VESK_AUTO_ARGUMENT_NONE},
        {VESK_TCL_COMMAND_get_entities, "", VESK_AUTO_ARGUMENT_NULL_OR_EMPTY},
        {VESK_TCL_COMMAND_get_entities, nullptr, VESK_AUTO_ARGUMENT_NULL_OR_EMPTY},
    };
    // The null name is replaced in the message because streaming a null character pointer is
    // undefined.
    for (const CASE& c : cases)
        EXPECT_EQ(vesk_auto_argument_from_name(c.command, c.name), c.expected)
            << vesk_auto_command_definitions[c.command].command << " " << (c.name ? c.name : "(null)");
    // The named entry of a command is its resolver.
    EXPECT_EQ(vesk_auto_write_rtl_report_argument_from_name("lom"), VESK_AUTO_ARGUMENT_LOMB);
    EXPECT_EQ(vesk_auto_get_entities_argument_from_name("n"), VESK_AUTO_ARGUMENT_NAME);
}

// Every definition as its usage line and option groups: names, kinds, which
// options are required, allowed values and groups, in table order.
TEST(VeskTclArgsAuto, DefinitionsMatchTheCommandTable) {
    // The usage is the first line of the help without its "Usage: " prefix. Square brackets mark
    // what may be left out, a list between angle brackets gives the allowed values, and a bare
    // word in angle brackets at the end is positional. takes_strings tells whether the command's
    // words arrive as C strings or as Tcl objects.
    struct EXPECTED {
        const char* usage;
        bool takes_strings;
        std::vector<const char*> groups;
    };
    // Row i is compared with command number i, so the rows must keep the order of the command
    // numbers. The same option can differ between commands: quick_elab takes one of three values
    // in elaborate and is a plain flag in synthesis_report, and partition is required by
    // synthesize but optional in uniquify.
    const EXPECTED expected[] = {
        {"link_rtl_design [-snapshot <value>]", true, {}},
        {"get_entities [-library <value>] [-name <value>]", false, {}},
        {"get_number_of_entities", false, {}},
        {"get_rtl_partitions [-name <value>] [-skip_mapped]", false, {}},
        {"get_number_of_hier_instances", false, {}},
        {"get_rtl_partition_name [-name <value>]", false, {}},
        {"dissolve_rtl_partition -partition <value>", false, {}},
        {"elaborate [-lint] [-quick_elab <off|tile_ip|design_analysis>] [-recompile]", false, {}},
        {"post_uniquify_sasic", false, {}},
        {"insert_anchor_points_sasic", false, {}},
        {"replace_clock_anchor_points_sasic", false, {}},
        {"hrestorer_sasic", false, {}},
        {"analyze_files [-files <list>] [-library <value>] [-lint] [-quick_elab <off|tile_ip|design_analysis>]", false,
         {}},
        {"update_progress_bar -progress_bar_percent <integer>", true, {}},
        {"print_ipxact -print_ipxact_file <value>", false, {}},
        {"uniquify [-analysis_and_elab_report] [-partition <value>] [-recompile]", false, {}},
        {"synthesize [-flow <full|hls|post_hls>] -partition <value> [-recompile] [-techmap]", false, {}},
        {"set_sasic_handoff_flow", false, {}},
        {"init_synthesis_constraints_propagation_reporter", false, {}},
        {"sasic [-handoff]", false, {}},
        {"synthesis_load_db [-wysiwyg]", true, {}},
        {"synthesis_report [-analysis_and_elab] [-quick_elab]", true, {}},
        {"synthesis_flow_report", true, {}},
        {"synthesize_parallel -dl_named_pipe <value> -parallel_stage <value> -partition <value> -process_id <integer> "
         "-ul_named_pipe <value>",
         false,
         {}},
        {"reset_rtl_design", true, {}},
        {"save_rtl_design [-partition <value>] [-snapshot <value>]", false, {}},
        {"dump_rtl_design [-mls] [-names] -partition <value> [-verilog] <file_value>", false, {}},
        {"report_rtl_stats [-filename <value>] -partition <value> [-stdout]", false,
         {"At least one of -filename and -stdout must be given."}},
        {"report_rtl_parameters [-instance <value>] [-panel_name <value>] [-partition <value>]", false, {}},
        {"report_rtl_assignments [-instance <value>] [-panel_name <value>] [-partition <value>]", false, {}},
        {"write_rtl_report [-ascii] [-filename <value>] [-lomb] [-xml]", false, {}},
        {"check_rtl_connections [-panel_name <value>]", false, {}},
        {"recompile_design_change_requires_synthesis", false, {}},
        {"can_run_recompile_on_design", false, {}},
        {"vesk::da_drc_check_design [-rpt_file <value>] [-rule_dni_mode]", true, {}},
        {"vesk::generate_constraints_rpt [-elab] [-synth]", true, {"At least one of -elab and -synth must be given."}},
        {"vesk::post_process_constraints", true, {}},
        {"dynamic_report [-dump_all] [-dump_lines <integer>] [-filename <value>] [-html] [-query <value>] "
         "-report <value> [-summary] [-xml]",
         false,
         {"At least one of -dump_all, -dump_lines, -query and -summary must be given.",
          "At most one of -html and -xml may be given.",
          "At most one of -dump_all, -dump_lines, -query and -summary may be given."}},
        {"vesk::write_fv_tamsel_hints_sasic", true, {}},
        {"post_process_and_save_tarn_design -snapshot <value>", true, {}},
        {"vesk::run_post_syn_design_checks", true, {}},
        {"initialize_ddm_dump_functions", true, {}},
    };
    // Stops the build when a command is added without a row here, before the loop could read past
    // the end of the list.
    static_assert(std::size(expected) == VESK_TCL_COMMAND_COUNT);
    for (int i = 0; i < VESK_TCL_COMMAND_COUNT; ++i) {
        const ATCL_CMD_DEFINITION& definition = vesk_auto_command_definitions[i];
        SCOPED_TRACE(definition.command);
        EXPECT_STREQ(definition.package, "interactive_synthesis");
        EXPECT_EQ(definition.argument_name, &vesk_auto_argument_name);
        EXPECT_EQ(definition.reserved, nullptr);
        // These are the three commands with an option limited to named values. The two value
        // functions belong together: a definition has both or neither, so a new option of that
        // kind in another command also has to be added to this condition.
        bool enumerated = i == VESK_TCL_COMMAND_elaborate || i == VESK_TCL_COMMAND_analyze_files ||
                          i == VESK_TCL_COMMAND_synthesize;
        EXPECT_EQ(definition.value_name != nullptr, enumerated);
        EXPECT_EQ(definition.value_from_name != nullptr, enumerated);
        EXPECT_EQ(vesk_auto_command_forms[i] == VESK_TCL_ARGUMENT_FORM::STRINGS, expected[i].takes_strings);

        ATCL_CMD cmd(&definition);
        std::string help = cmd.help_text(false);
        EXPECT_EQ(help.substr(0, help.find('\n')), std::string("Usage: ") + expected[i].usage);
        size_t groups = 0;
        // Counts the help lines that start with "At ", which covers both "At least one" and "At
        // most one". Comparing the count catches a group that is not listed above, which the text
        // search below would miss; dynamic_report, for example, must give exactly 3.
        std::istringstream lines(help);
        for (std::string line; std::getline(lines, line);)
            groups += line.rfind("At ", 0) == 0 ? 1 : 0;
        EXPECT_EQ(groups, expected[i].groups.size());
        for (const char* group : expected[i].groups)
            EXPECT_NE(help.find(group), std::string::npos) << help;
    }
}

// Parses command lines without running any command: the interpreter here has no package loaded,
// and the processing entry is called directly. Text that atcl prints, such as help, is gathered in
// printed.
class VeskTclArgsProcessing : public ::testing::Test {
protected:
    void SetUp() override {
        // Initializes the Tcl library and has to come before the first interpreter is created.
        Tcl_FindExecutable(nullptr);
        interp = Tcl_CreateInterp();
        atcl_set_interpreter(interp);
        atcl_set_output([this](bool, const std::string& text) { printed += text; });
    }
    void TearDown() override {
        // The output callback holds a pointer to this fixture and atcl holds the interpreter, so
        // both are taken back before the interpreter is deleted.
        atcl_set_output(nullptr);
        atcl_set_interpreter(nullptr);
        Tcl_DeleteInterp(interp);
    }

    // Runs the command's processing entry on a command line written as a Tcl list.
    int process(int command, const std::string& line, ATCL_ARGS& args, bool& help_shown) {
        // Reading the line as a Tcl list lets braces group words as they do in a script: {a.v {b
        // c.sv}} arrives as one word, and {} as an empty one.
        Tcl_Obj* list = Tcl_NewStringObj(line.c_str(), -1);
        // A new object has no references. The test takes one so that the list, whose elements objv
        // points to, stays alive until processing is done.
        Tcl_IncrRefCount(list);
        int objc = 0;
        Tcl_Obj** objv = nullptr;
        EXPECT_EQ(Tcl_ListObjGetElements(interp, list, &objc, &objv), TCL_OK);
        int status;
        // The form recorded for the command selects the overload, so a test exercises the same
        // kind of input the command is declared to take.
        if (vesk_auto_command_forms[command] == VESK_TCL_ARGUMENT_FORM::STRINGS) {
            std::vector<const char*> argv;
            for (int i = 0; i < objc; ++i)
                argv.push_back(Tcl_GetString(objv[i]));
            // Ends the array with a null pointer as C argument arrays do; objc does not count it.
            argv.push_back(nullptr);
            status = vesk_auto_process_arguments(command, &args, &help_shown, objc, argv.data());
        } else {
            status = vesk_auto_process_arguments(command, &args, &help_shown, objc, objv);
        }
        // Callers read parsed values after this release, so args cannot depend on the list staying
        // alive.
        Tcl_DecrRefCount(list);
        return status;
    }

    Tcl_Interp* interp = nullptr;
    std::string printed;
};

TEST_F(VeskTclArgsProcessing, CommandLinesAreAcceptedOrRefused) {
    struct CASE {
        int command;
        const char* line;
        const char* error;  // null: accepted
    };
    // The error is looked for as a part of the message, so a case may give just the words that
    // matter. The lines are built to have a single fault: the one with "4x" gives all five
    // required options, so only the number can be refused, as the whole word must be an integer.
    // In "-prog -1" the second word is taken as the value although it starts with a dash.
    // synthesize_parallel with -partition alone lacks four options, and the message must name
    // -process_id.
    const CASE cases[] = {
        // Abbreviations: unique prefixes accepted, ambiguous ones refused.
        {VESK_TCL_COMMAND_synthesize, "synthesize -part p -fl post_hls -tech", nullptr},
        {VESK_TCL_COMMAND_write_rtl_report, "write_rtl_report -lom -x -a -file out", nullptr},
        {VESK_TCL_COMMAND_write_rtl_report, "write_rtl_report -lo", "Ambiguous option \"-lo\" for command "
                                                                    "\"write_rtl_report\": it can mean -lomb, -long_help"},
        {VESK_TCL_COMMAND_dynamic_report, "dynamic_report -report r -d 3", "Ambiguous option \"-d\""},
        // Unknown options, also another command's.
        {VESK_TCL_COMMAND_get_entities, "get_entities -partition p", "Unknown option \"-partition\" for command "
                                                                     "\"get_entities\""},
        {VESK_TCL_COMMAND_get_number_of_entities, "get_number_of_entities -x", "Unknown option \"-x\""},
        {VESK_TCL_COMMAND_get_number_of_entities, "get_number_of_entities extra", "Unexpected argument \"extra\""},
        // Missing values.
        {VESK_TCL_COMMAND_get_entities, "get_entities -name", "Option \"-name\" of command \"get_entities\" needs a "
                                                              "value"},
        {VESK_TCL_COMMAND_synthesize, "synthesize -partition", "needs a value"},
        // Integers.
        {VESK_TCL_COMMAND_update_progress_bar, "update_progress_bar -progress_bar_percent 50", nullptr},
        {VESK_TCL_COMMAND_update_progress_bar, "update_progress_bar -prog -1", nullptr},
        {VESK_TCL_COMMAND_update_progress_bar, "update_progress_bar -progress_bar_percent half",
         "needs a signed 32-bit integer value, not \"half\""},
        {VESK_TCL_COMMAND_synthesize_parallel,
         "synthesize_parallel -dl d -ul u -parallel_stage s -partition p -process_id 4x", "not \"4x\""},
        {VESK_TCL_COMMAND_dynamic_report, "dynamic_report -report r -dump_lines 2", nullptr},
        // Enumerated values: exact names only.
        {VESK_TCL_COMMAND_synthesize, "synthesize -partition p -flow full", nullptr},
        {VESK_TCL_COMMAND_synthesize, "synthesize -partition p -flow FULL",
         "Value \"FULL\" of option \"-flow\" of command \"synthesize\" is not one of: full, hls, post_hls"},
        {VESK_TCL_COMMAND_synthesize, "synthesize -partition p -flow post", "Value \"post\""},
        {VESK_TCL_COMMAND_synthesize, "synthesize -partition p -flow {}", "Value \"\""},
        {VESK_TCL_COMMAND_elaborate, "elaborate -quick_elab tile_ip", nullptr},
        {VESK_TCL_COMMAND_analyze_files, "analyze_files -quick_elab full", "is not one of: off, tile_ip, "
                                                                           "design_analysis"},
        {VESK_TCL_COMMAND_synthesis_report, "synthesis_report -quick_elab", nullptr},  // a plain flag here
        // Required options and positional arguments.
        {VESK_TCL_COMMAND_dissolve_rtl_partition, "dissolve_rtl_partition", "Command \"dissolve_rtl_partition\" "
                                                                            "requires option \"-partition\""},
        {VESK_TCL_COMMAND_synthesize_parallel, "synthesize_parallel -partition p", "requires option \"-process_id\""},
        {VESK_TCL_COMMAND_dump_rtl_design, "dump_rtl_design -partition p", "requires the positional argument "
                                                                           "<file_value>"},
        {VESK_TCL_COMMAND_dump_rtl_design, "dump_rtl_design -partition p -names out.json", nullptr},
        {VESK_TCL_COMMAND_post_process_and_save_tarn_design, "post_process_and_save_tarn_design",
         "requires option \"-snapshot\""},
        // Required groups.
        {VESK_TCL_COMMAND_report_rtl_stats, "report_rtl_stats -partition p",
         "requires at least one of the options -filename or -stdout"},
        {VESK_TCL_COMMAND_report_rtl_stats, "report_rtl_stats -partition p -stdout", nullptr},
        {VESK_TCL_COMMAND_generate_constraints_rpt, "vesk::generate_constraints_rpt",
         "requires at least one of the options -elab or -synth"},
        {VESK_TCL_COMMAND_generate_constraints_rpt, "vesk::generate_constraints_rpt -synth", nullptr},
        {VESK_TCL_COMMAND_dynamic_report, "dynamic_report -report r", "requires at least one of the options "
                                                                      "-dump_all, -dump_lines, -query or -summary"},
        // Exclusive groups.
        {VESK_TCL_COMMAND_dynamic_report, "dynamic_report -report r -summary -html -xml",
         "Options -html and -xml of command \"dynamic_report\" cannot be given together"},
        {VESK_TCL_COMMAND_dynamic_report, "dynamic_report -report r -dump_all -query q",
         "Options -dump_all and -query"},
        {VESK_TCL_COMMAND_dynamic_report, "dynamic_report -report r -summary -xml -filename f", nullptr},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.line);
        // Fresh arguments for each line keep values and error text of one case out of the next.
        ATCL_ARGS args;
        bool help_shown = false;
        int status = process(c.command, c.line, args, help_shown);
        // Holds for refused lines too: an error must not be reported as help.
        EXPECT_FALSE(help_shown);
        if (c.error == nullptr) {
            EXPECT_EQ(status, TCL_OK) << args.get_error_text();
            continue;
        }
        EXPECT_EQ(status, TCL_ERROR);
        EXPECT_NE(args.get_error_text().find(c.error), std::string::npos) << args.get_error_text();
    }
}

TEST_F(VeskTclArgsProcessing, HandlersReadWhatWasGiven) {
    ATCL_ARGS args;
    bool help_shown = false;
    ASSERT_EQ(process(VESK_TCL_COMMAND_synthesize, "synthesize -part top -fl post_hls -tech", args, help_shown),
              TCL_OK);
    // Abbreviations leave no trace in the result: -fl is stored under the full option's number,
    // and its value is read as a number and not as text. A flag that was not given reads as false.
    EXPECT_EQ(args.get_enum_arg_option(VESK_AUTO_ARGUMENT_FLOW), VESK_AUTO_VALUE_POST_HLS);
    EXPECT_STREQ(args.get_one_arg_option(VESK_AUTO_ARGUMENT_PARTITION), "top");
    EXPECT_TRUE(args.get_no_arg_option(VESK_AUTO_ARGUMENT_TECHMAP));
    EXPECT_FALSE(args.get_no_arg_option(VESK_AUTO_ARGUMENT_RECOMPILE));

    ATCL_ARGS files;
    ASSERT_EQ(process(VESK_TCL_COMMAND_analyze_files, "analyze_files -files {a.v {b c.sv}} -lib work", files,
                      help_shown),
              TCL_OK);
    // The option's single word is itself a list, here of two files. The inner braces keep "b c.sv"
    // together, so the size is 2 and not 3.
    const std::vector<Tcl_Obj*>* list = files.get_tcl_obj_mult_arg_option(VESK_AUTO_ARGUMENT_FILES);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_STREQ(Tcl_GetString((*list)[1]), "b c.sv");
    // A value option that was left out reads as the none value, which a handler can tell from the
    // named ones.
    EXPECT_EQ(files.get_enum_arg_option(VESK_AUTO_ARGUMENT_QUICK_ELAB), VESK_AUTO_VALUE_NONE);

    ATCL_ARGS dump;
    // The double dash ends the options. Without it "-odd.json" would be read as an option name;
    // with it the word becomes positional argument 0.
    ASSERT_EQ(process(VESK_TCL_COMMAND_dump_rtl_design, "dump_rtl_design -partition p -- -odd.json", dump, help_shown),
              TCL_OK);
    EXPECT_STREQ(Tcl_GetString(dump.get_tcl_obj_one_arg_pos_option(0)), "-odd.json");
}

TEST_F(VeskTclArgsProcessing, HelpIsAnsweredForEveryCommand) {
    for (int command = 0; command < VESK_TCL_COMMAND_COUNT; ++command) {
        const std::string name = vesk_auto_command_definitions[command].command;
        // Help is answered before required options are checked: "synthesize -h" succeeds although
        // -partition is missing. The status is the same as for an accepted line, so help_shown is
        // what tells the two apart. "-he" has to resolve to help for each command, also where
        // handoff or html starts with the same letter.
        for (const char* help : {"-h", "-help", "-long_help", "-he"}) {
            SCOPED_TRACE(name + " " + help);
            // The callback appends, so the text of the previous answer has to go before the
            // starts-with check below.
            printed.clear();
            ATCL_ARGS args;
            bool help_shown = false;
            EXPECT_EQ(process(command, name + " " + help, args, help_shown), TCL_OK);
            EXPECT_TRUE(help_shown);
            EXPECT_EQ(printed.rfind("Usage: " + name, 0), 0u) << printed;
        }
    }
}

TEST_F(VeskTclArgsProcessing, NullArgsIsAnInternalError) {
    bool help_shown = false;
    Tcl_Obj* word = Tcl_NewStringObj("elaborate", -1);
    // The test keeps its own reference so that the word stays valid through the call and is freed
    // by the release at the end, which is reached because the expected exception is caught by the
    // check.
    Tcl_IncrRefCount(word);
    // elaborate takes Tcl objects, so the address of the single word serves as an array of length
    // 1. The command line itself is valid, which leaves the null args as the cause of the
    // exception.
    EXPECT_THROW(vesk_auto_process_elaborate_arguments(nullptr, &help_shown, 1, &word), MSG_INTERNAL_ERROR_EXCEPTION);
    Tcl_DecrRefCount(word);
}

}  // namespace
