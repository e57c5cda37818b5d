// The Tcl package "::torvane::interactive_synthesis" in a real Tcl 8.6
// interpreter: the callback table, loading, providing and unloading the
// package, commands whose handler is not in this build, and the regression
// switch of the command frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "atcl/atcl.h"
#include "msg/msg.h"
#include "vesk_interactive_synthesis.h"
#include "tcl/vesk_tcl.h"
#include "tcl/vesk_tcl_args_auto.h"

namespace {

// One expected row of the callback table. The order of the rows matters as well as their content,
// because the table test compares by index.
struct COMMAND_ROW {
    const char* name;
    // True when the row must fill string_proc and leave object_proc null, false for the reverse.
    bool takes_strings;
};

// The registered commands in table order, with the form of their handler.
const COMMAND_ROW expected_commands[] = {
    {"link_rtl_design", true},
    {"get_entities", false},
    {"get_number_of_entities", false},
    {"get_rtl_partitions", false},
    {"get_number_of_hier_instances", false},
    {"get_rtl_partition_name", false},
    {"dissolve_rtl_partition", false},
    {"elaborate", false},
    {"post_uniquify_sasic", false},
    {"insert_anchor_points_sasic", false},
    {"replace_clock_anchor_points_sasic", false},
    {"hrestorer_sasic", false},
    {"analyze_files", false},
    {"update_progress_bar", true},
    {"print_ipxact", false},
    {"uniquify", false},
    {"synthesize", false},
    {"set_sasic_handoff_flow", false},
    {"init_synthesis_constraints_propagation_reporter", false},
    {"sasic", false},
    {"synthesis_load_db", true},
    {"synthesis_report", true},
    {"synthesis_flow_report", true},
    {"synthesize_parallel", false},
    {"reset_rtl_design", true},
    {"save_rtl_design", false},
    {"dump_rtl_design", false},
    {"report_rtl_stats", false},
    {"report_rtl_parameters", false},
    {"report_rtl_assignments", false},
    {"write_rtl_report", false},
    {"check_rtl_connections", false},
    {"recompile_design_change_requires_synthesis", false},
    {"can_run_recompile_on_design", false},
    {"vesk::da_drc_check_design", true},
    {"vesk::generate_constraints_rpt", true},
    {"vesk::post_process_constraints", true},
    {"dynamic_report", false},
    {"vesk::write_fv_tamsel_hints_sasic", true},
    {"post_process_and_save_tarn_design", true},
    {"vesk::run_post_syn_design_checks", true},
    {"initialize_ddm_dump_functions", true},
};

// Walks three tables by one index: the expected rows, the callback table and the generated command
// definitions. A command added, removed or moved in just one of them fails here, and the trace
// names the expected command at that index.
TEST(VeskTclCallbacks, TableHoldsTheFortyTwoCommandsInOrder) {
    static_assert(std::size(expected_commands) == 42);
    // 42 commands plus the closing row. This is an ASSERT because the loop and the check of index
    // 42 would otherwise read past the end of a shorter table.
    ASSERT_EQ(vesk_interactive_synthesis_callbacks.size(), 43u);
    for (size_t i = 0; i < 42; ++i) {
        const ATCL_CALLBACK& row = vesk_interactive_synthesis_callbacks[i];
        SCOPED_TRACE(expected_commands[i].name);
        ASSERT_NE(row.name, nullptr);
        EXPECT_STREQ(row.name, expected_commands[i].name);
        EXPECT_STREQ(vesk_auto_command_definitions[i].command, expected_commands[i].name);
        // Together with the next check this demands exactly one handler form per row: both set or
        // both null fails one of the two.
        EXPECT_EQ(row.string_proc != nullptr, expected_commands[i].takes_strings);
        EXPECT_EQ(row.object_proc != nullptr, !expected_commands[i].takes_strings);
    }
    // The closing row is all null, so code that walks the table can stop at the null name.
    const ATCL_CALLBACK& end = vesk_interactive_synthesis_callbacks[42];
    EXPECT_EQ(end.name, nullptr);
    EXPECT_EQ(end.string_proc, nullptr);
    EXPECT_EQ(end.object_proc, nullptr);
}

// Gives each test a fresh interpreter that is not yet the binding library's current one; tests
// that need a current interpreter set it themselves or go through the package's Init function.
// Text printed by commands collects in printed, apart from the interpreter's result.
class VeskTclPackage : public ::testing::Test {
protected:
    void SetUp() override {
        // Tcl wants this call before the first interpreter is created, as it sets up the library's
        // encodings and subsystems.
        Tcl_FindExecutable(nullptr);
        interp = Tcl_CreateInterp();
        // The callback captures this, so TearDown has to take it out before the fixture goes away.
        atcl_set_output([this](bool, const std::string& text) { printed += text; });
    }
    void TearDown() override {
        atcl_set_output(nullptr);
        // Cleared before the interpreter is deleted, so that the binding library keeps no pointer
        // to a dead one.
        atcl_set_interpreter(nullptr);
        Tcl_DeleteInterp(interp);
    }

    int eval(const std::string& script) { return Tcl_Eval(interp, script.c_str()); }
    std::string result() const { return Tcl_GetStringResult(interp); }

    // Runs one command from ready-made words. Nothing is parsed or substituted, so a word with
    // spaces, brackets or dollar signs arrives unchanged, unlike in eval.
    int run(const std::vector<std::string>& words) {
        std::vector<Tcl_Obj*> objv;
        for (const std::string& word : words) {
            objv.push_back(Tcl_NewStringObj(word.c_str(), static_cast<int>(word.size())));
            // A new Tcl object starts with a reference count of zero. The reference taken here
            // keeps each word alive through the evaluation and is given back after it.
            Tcl_IncrRefCount(objv.back());
        }
        int status = Tcl_EvalObjv(interp, static_cast<int>(objv.size()), objv.data(), TCL_EVAL_GLOBAL);
        for (Tcl_Obj* obj : objv)
            Tcl_DecrRefCount(obj);
        return status;
    }

    // The -errorcode of the last command's return options ("NONE" when the
    // failing command set none).
    std::string error_code(int status) {
        Tcl_Obj* options = Tcl_GetReturnOptions(interp, status);
        Tcl_IncrRefCount(options);
        Tcl_Obj* key = Tcl_NewStringObj("-errorcode", -1);
        Tcl_IncrRefCount(key);
        Tcl_Obj* value = nullptr;
        // A missing key still returns TCL_OK but leaves value null, hence both tests. The text is
        // copied into code here because value belongs to the dictionary, which is released below.
        std::string code = Tcl_DictObjGet(nullptr, options, key, &value) == TCL_OK && value ? Tcl_GetString(value) : "";
        Tcl_DecrRefCount(key);
        Tcl_DecrRefCount(options);
        return code;
    }

    bool has_command(const std::string& name) {
        // Asks with the fully qualified name, so "vesk::da_drc_check_design" must come back as
        // exactly "::vesk::da_drc_check_design"; no match gives an empty result. The query
        // overwrites the interpreter's result, so read an earlier result first.
        return Tcl_Eval(interp, ("info commands ::" + name).c_str()) == TCL_OK && result() == "::" + name;
    }

    Tcl_Interp* interp = nullptr;
    std::string printed;
};

TEST_F(VeskTclPackage, StaticPackageLoadsAndProvidesTheCommands) {
    // Declared when the library was loaded; no interpreter was current.
    ASSERT_EQ(atcl_get_interpreter(), nullptr);
    // An empty file name makes load look for a statically linked package of that name and call its
    // Init function. The script only runs when package require asks for the version.
    ASSERT_EQ(eval("package ifneeded ::torvane::interactive_synthesis 1.0 {load {} Interactive_synthesis}"), TCL_OK);
    ASSERT_EQ(eval("package require ::torvane::interactive_synthesis 1.0"), TCL_OK) << result();
    EXPECT_EQ(result(), "1.0");
    for (const COMMAND_ROW& row : expected_commands)
        EXPECT_TRUE(has_command(row.name)) << row.name;
    EXPECT_EQ(atcl_package_commands(VESK_TCL_PACKAGE_NAME).size(), 42u);
}

TEST_F(VeskTclPackage, InitRegistersInTheInterpreterItIsGiven) {
    Tcl_Interp* other = Tcl_CreateInterp();
    // Makes a different interpreter current, so that registering in the current one instead of the
    // argument would show up below.
    atcl_set_interpreter(other);
    EXPECT_EQ(Interactive_synthesis_Init(interp), TCL_OK) << result();
    EXPECT_TRUE(has_command("synthesize"));
    EXPECT_EQ(eval("package present ::torvane::interactive_synthesis"), TCL_OK);
    EXPECT_EQ(result(), "1.0");
    // Finding no match is no error for info commands, so absence shows in the empty result and not
    // in the status.
    EXPECT_NE(Tcl_Eval(other, "info commands synthesize"), TCL_ERROR);
    EXPECT_STREQ(Tcl_GetStringResult(other), "");
    atcl_set_interpreter(nullptr);
    Tcl_DeleteInterp(other);
}

TEST_F(VeskTclPackage, FailedProvisionFailsTheLoad) {
    // With 2.0 already provided, Tcl refuses a second provision under another version, which makes
    // Init fail at that step.
    ASSERT_EQ(eval("package provide ::torvane::interactive_synthesis 2.0"), TCL_OK);
    EXPECT_EQ(Interactive_synthesis_Init(interp), TCL_ERROR);
    EXPECT_NE(result().find("conflicting versions provided"), std::string::npos) << result();
}

TEST_F(VeskTclPackage, UnloadRemovesTheCommands) {
    ASSERT_EQ(Interactive_synthesis_Init(interp), TCL_OK);
    ASSERT_TRUE(has_command("vesk::da_drc_check_design"));
    EXPECT_EQ(Interactive_synthesis_Unload(interp, 0), TCL_OK);
    for (const COMMAND_ROW& row : expected_commands)
        EXPECT_FALSE(has_command(row.name)) << row.name;
}

TEST_F(VeskTclPackage, RegistrationNeedsAnInterpreter) {
    ASSERT_EQ(atcl_get_interpreter(), nullptr);
    EXPECT_THROW(vesk_interactive_synthesis_register_tcl(), MSG_INTERNAL_ERROR_EXCEPTION);
    // The commands were handed to the binding library before the check.
    EXPECT_EQ(atcl_package_commands(VESK_TCL_PACKAGE_NAME).size(), 42u);
    EXPECT_THROW(vesk_interactive_synthesis_unregister_tcl(), MSG_INTERNAL_ERROR_EXCEPTION);
    // Neither left a package setup open.
    atcl_set_interpreter(interp);
    EXPECT_EQ(vesk_interactive_synthesis_register_tcl(), TCL_OK);
    vesk_interactive_synthesis_unregister_tcl();
}

// The smallest command line a command's definition accepts.
std::vector<std::string> minimal_call(int command) {
    // The parameter is an index into the definitions table. Required options come first, then one
    // option for each group not yet satisfied, and positional words last.
    const ATCL_CMD_DEFINITION& definition = vesk_auto_command_definitions[command];
    std::vector<std::string> words = {definition.command};
    std::vector<std::string> positional;
    auto add_option = [&](const ATCL_ARG_DEFINITION& argument) {
        words.push_back(std::string("-") + vesk_auto_argument_name(argument.argument));
        // An integer option gets "1" and a flag gets no value word. Other kinds get their first
        // listed value, or "value" when no list restricts them.
        if (argument.kind == ATCL_ARG_KIND_INT)
            words.emplace_back("1");
        else if (argument.kind != ATCL_ARG_KIND_FLAG)
            words.emplace_back(argument.values ? vesk_auto_value_name(argument.values[0]) : "value");
    };
    std::vector<int> given;
    // The argument list ends at the entry whose id is 0.
    for (const ATCL_ARG_DEFINITION* argument = definition.arguments; argument->argument != 0; ++argument) {
        // Tested before the positional flag, so an optional positional is left out too.
        if ((argument->flags & ATCL_ARG_OPTIONAL) != 0)
            continue;
        if ((argument->flags & ATCL_ARG_POSITIONAL) != 0) {
            positional.emplace_back("file.txt");
            continue;
        }
        add_option(*argument);
        given.push_back(argument->argument);
    }
    // A null-terminated array of id lists, each ended by 0; the array pointer itself may be null.
    // One given member satisfies a group, otherwise its first id is added.
    for (const int* const* group = definition.required_groups; group && *group; ++group) {
        bool satisfied = false;
        for (const int* id = *group; *id != 0; ++id)
            satisfied = satisfied || std::count(given.begin(), given.end(), *id) > 0;
        if (satisfied)
            continue;
        for (const ATCL_ARG_DEFINITION* argument = definition.arguments; argument->argument != 0; ++argument)
            if (argument->argument == (*group)[0])
                add_option(*argument);
    }
    words.insert(words.end(), positional.begin(), positional.end());
    return words;
}

TEST_F(VeskTclPackage, CommandsWithoutTheirHandlerSayTheyAreNotAvailable) {
    ASSERT_EQ(Interactive_synthesis_Init(interp), TCL_OK);
    int stand_ins = 0;
    for (int command = 0; command < VESK_TCL_COMMAND_COUNT; ++command) {
        if (vesk_tcl_handler_landed(command))
            continue;
        ++stand_ins;
        // The arguments must be acceptable, or the command would stop at an argument error before
        // reaching the "not available" answer.
        std::vector<std::string> words = minimal_call(command);
        SCOPED_TRACE(words[0]);
        EXPECT_EQ(run(words), TCL_ERROR);
        EXPECT_EQ(result(), "ERROR: Command " + words[0] + " is not available in this build");
        // Callers tell "not built" from a failure by the error code, not by the text.
        EXPECT_EQ(error_code(TCL_ERROR), "TORVANE NOT_BUILT");
        // Help and argument errors are still the command's own.
        printed.clear();
        // Help goes to the output callback and not to the result, so printed is cleared first and
        // must then begin with the usage line.
        EXPECT_EQ(run({words[0], "-help"}), TCL_OK);
        EXPECT_EQ(printed.rfind("Usage: " + words[0], 0), 0u) << printed;
        EXPECT_EQ(run({words[0], "-no_such_option"}), TCL_ERROR);
        EXPECT_NE(result().find("Unknown option \"-no_such_option\""), std::string::npos) << result();
    }
    // A command that is built and fails leaves no such code.
    ASSERT_EQ(run({"update_progress_bar", "-progress_bar_percent", "40"}), TCL_ERROR);
    EXPECT_EQ(result(), "ERROR: Current design not found");
    EXPECT_NE(error_code(TCL_ERROR), "TORVANE NOT_BUILT");
    // Comes last so that the check of the built command above runs in either case; the skip
    // records that the loop had nothing to test.
    if (stand_ins == 0)
        GTEST_SKIP() << "every command has its handler";
}

TEST(VeskTclFrame, DniModeForRegtestIsOnWhenTheVariableStartsWithOn) {
    struct CASE {
        const char* value;  // null: unset
        bool expected;
    };
    // Two leading letters decide, in either case: "oN and more" counts, while "O" is too short and
    // " on" fails on its leading space.
    const CASE cases[] = {{nullptr, false}, {"on", true},  {"ON", true},  {"oN and more", true},
                          {"O", false},     {"", false},   {"off", false}, {"no", false}, {" on", false}};
    for (const CASE& c : cases) {
        // Unset and set to an empty string are separate cases, and both must give false.
        if (c.value == nullptr)
            unsetenv("DNI_MODE_FOR_REGTEST");
        else
            setenv("DNI_MODE_FOR_REGTEST", c.value, 1);
        // The variable changes between calls in one process, so the function has to read it anew
        // on each call; a cached first answer would fail at "on".
        EXPECT_EQ(vesk_is_dni_mode_for_regtest(), c.expected) << (c.value ? c.value : "(unset)");
    }
    // Keeps the last case's value from reaching later tests in the same process.
    unsetenv("DNI_MODE_FOR_REGTEST");
}

}  // namespace
