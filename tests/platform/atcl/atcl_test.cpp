// The Tcl binding library on a real Tcl 8.6 interpreter: argument kinds and
// getters, argument errors, help, command registration, and the error and
// print channels.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "atcl/atcl.h"
#include "gen/gen.h"
#include "msg/msg.h"

namespace {

// A small command of our own: `demo [-count N] [-mode fast|slow] [-files L]
// [-force] -out F [-html] [-xml] <target>`, -html and -xml exclusive.
enum DEMO_ARG { H = 1, HELP, LONG_HELP, COUNT, MODE, FILES, FORCE, OUT, HTML, XML, TARGET, DEMO_ARG_END };
// Indexed by DEMO_ARG, so the order must follow the enum. Ids start at 1 because 0 ends the
// argument tables and also means "not found".
const char* const demo_names[] = {"", "h", "help", "long_help", "count", "mode", "files",
                                  "force", "out", "html", "xml", "target"};
const char* const demo_value_names[] = {"", "fast", "slow"};

// Reads the table without a range check, so id must be below DEMO_ARG_END.
const char* demo_argument_name(int id) { return demo_names[id]; }

// Exact name, else a unique prefix; the positional argument has no name.
int demo_argument_from_name(const char* name) {
    if (name == nullptr || *name == '\0')
        return DEMO_ARG_END;
    // Holds 0 while nothing matches, the id after one prefix match, and -1 from the second match
    // on. For "f", files sets 6 and force turns it into -1; for "mo", only mode matches and 5
    // remains.
    int found = 0;
    // Stopping before TARGET keeps the positional argument from being reached as an option.
    for (int id = H; id < TARGET; ++id) {
        // An exact match returns at once, so "h" means H although help and html also start with
        // it.
        if (std::strcmp(demo_names[id], name) == 0)
            return id;
        if (std::strncmp(demo_names[id], name, std::strlen(name)) == 0)
            found = found == 0 ? id : -1;
    }
    // Unknown and ambiguous names both come back as 0, so this result alone cannot tell a caller
    // which of the two happened.
    return found > 0 ? found : 0;
}

const char* demo_value_name(int id) { return demo_value_names[id]; }
// Values need their full, case-sensitive name, unlike options: "fa" and "FAST" both give 0, which
// the error cases below rely on.
int demo_value_from_name(const char* name) {
    for (int id = 1; id < 3; ++id)
        if (std::strcmp(demo_value_names[id], name) == 0)
            return id;
    return 0;
}

// Value ids that -mode accepts, ended by 0.
const int demo_modes[] = {1, 2, 0};
// Each row gives an id, a kind, flags and the allowed values; the row with id 0 ends the table.
// OUT and TARGET lack the optional flag and so are required. The help options have no row, yet the
// parser accepts them.
const ATCL_ARG_DEFINITION demo_arguments[] = {
    {COUNT, ATCL_ARG_KIND_INT, ATCL_ARG_OPTIONAL, nullptr, nullptr},
    {MODE, ATCL_ARG_KIND_ONE, ATCL_ARG_OPTIONAL, demo_modes, nullptr},
    {FILES, ATCL_ARG_KIND_LIST, ATCL_ARG_OPTIONAL, nullptr, nullptr},
    {FORCE, ATCL_ARG_KIND_FLAG, ATCL_ARG_OPTIONAL, nullptr, nullptr},
    {OUT, ATCL_ARG_KIND_ONE, 0, nullptr, nullptr},
    {HTML, ATCL_ARG_KIND_FLAG, ATCL_ARG_OPTIONAL, nullptr, nullptr},
    {XML, ATCL_ARG_KIND_FLAG, ATCL_ARG_OPTIONAL, nullptr, nullptr},
    {TARGET, ATCL_ARG_KIND_ONE, ATCL_ARG_POSITIONAL, nullptr, nullptr},
    {0, 0, 0, nullptr, nullptr},
};
const int demo_formats[] = {HTML, XML, 0};
// Two levels of ending: 0 closes a group of ids, nullptr closes the list of groups.
const int* const demo_exclusive[] = {demo_formats, nullptr};
const ATCL_CMD_DEFINITION demo_definition = {
    "demo_package",   "demo",         demo_argument_name, demo_argument_from_name, demo_value_name,
    demo_value_from_name, demo_arguments, demo_exclusive,  nullptr,                 nullptr};

// Gives each test a fresh interpreter, makes it the program's current one and collects what the
// library prints into two strings, one for errors and one for ordinary text.
class AtclTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Tcl needs this call before the first interpreter is created, because it sets up the
        // library.
        Tcl_FindExecutable(nullptr);
        interp = Tcl_CreateInterp();
        atcl_set_interpreter(interp);
        // The callback captures this fixture, so it must be removed before the fixture goes away;
        // TearDown does that.
        atcl_set_output([this](bool is_error, const std::string& text) { (is_error ? errors : printed) += text; });
    }
    void TearDown() override {
        // Both library settings are cleared first, so that neither refers to this fixture or its
        // interpreter once they are gone.
        atcl_set_output(nullptr);
        atcl_set_interpreter(nullptr);
        Tcl_DeleteInterp(interp);
    }

    // Parses a command line written as a Tcl list (the command word first).
    int parse(const std::string& line, ATCL_ARGS& args, bool& help_shown) {
        Tcl_Obj* list = Tcl_NewStringObj(line.c_str(), -1);
        // The reference keeps the list alive while objv points into its storage.
        Tcl_IncrRefCount(list);
        int objc = 0;
        Tcl_Obj** objv = nullptr;
        EXPECT_EQ(Tcl_ListObjGetElements(interp, list, &objc, &objv), TCL_OK);
        int status = args.process_tcl_command_arguments(&cmd, &help_shown, objc, objv);
        // Releasing the list can free its words, and the tests call the getters after this, so
        // args must hold its own references to the values.
        Tcl_DecrRefCount(list);
        return status;
    }

    std::string result() const { return Tcl_GetStringResult(interp); }

    Tcl_Interp* interp = nullptr;
    ATCL_CMD cmd{&demo_definition};
    std::string printed;
    std::string errors;
};

// Covers each kind of argument in a single command line, then reads every value back with the
// getter for its kind.
TEST_F(AtclTest, ValuesOfEveryKindReachTheirGetters) {
    ATCL_ARGS args;
    bool help_shown = true;
    // The value -5 is taken as a number although it starts with a dash, -mo is a unique prefix of
    // -mode, and the two -files options add up to a, b, c. After -- the word -target is
    // positional. help_shown starts as true to prove that the parse clears it.
    ASSERT_EQ(parse("demo -count -5 -mo slow -files {a b} -files c -force -out o.txt -- -target", args, help_shown),
              TCL_OK)
        << args.get_error_text();
    EXPECT_FALSE(help_shown);
    bool given = false;
    EXPECT_EQ(args.get_int_arg_option(COUNT, given), -5);
    EXPECT_TRUE(given);
    EXPECT_EQ(args.get_enum_arg_option(MODE), 2);
    EXPECT_STREQ(args.get_one_arg_option(MODE), "slow");
    const std::vector<Tcl_Obj*>* files = args.get_tcl_obj_mult_arg_option(FILES);
    ASSERT_NE(files, nullptr);
    std::vector<std::string> names;
    for (Tcl_Obj* file : *files)
        names.emplace_back(Tcl_GetString(file));
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(args.get_no_arg_option(FORCE));
    EXPECT_FALSE(args.get_no_arg_option(HTML));
    EXPECT_STREQ(Tcl_GetString(args.get_tcl_obj_one_arg_option(OUT)), "o.txt");
    EXPECT_STREQ(Tcl_GetString(args.get_tcl_obj_one_arg_pos_option(0)), "-target");
}

TEST_F(AtclTest, AbsentOptionsReadAsAbsent) {
    ATCL_ARGS args;
    bool help_shown = false;
    ASSERT_EQ(parse("demo -out o t", args, help_shown), TCL_OK) << args.get_error_text();
    // Starts as true so that the getter has to clear it. The returned 0 alone could not tell an
    // absent -count from "-count 0".
    bool given = true;
    EXPECT_EQ(args.get_int_arg_option(COUNT, given), 0);
    EXPECT_FALSE(given);
    EXPECT_EQ(args.get_enum_arg_option(MODE), 0);
    EXPECT_EQ(args.get_one_arg_option(MODE), nullptr);
    EXPECT_EQ(args.get_tcl_obj_mult_arg_option(FILES), nullptr);
}

TEST_F(AtclTest, StringVectorsParseLikeObjects) {
    ATCL_ARGS args;
    bool help_shown = false;
    // The count passed below is 6, which leaves out the closing nullptr. The integer 0x10 is read
    // as hexadecimal, giving 16.
    const char* argv[] = {"demo", "-out", "x", "-count", "0x10", "t", nullptr};
    ASSERT_EQ(args.process_tcl_command_arguments(&cmd, &help_shown, 6, argv), TCL_OK) << args.get_error_text();
    bool given = false;
    EXPECT_EQ(args.get_int_arg_option(COUNT, given), 16);
    EXPECT_STREQ(args.get_one_arg_option(OUT), "x");
    EXPECT_STREQ(Tcl_GetString(args.get_tcl_obj_one_arg_pos_option(0)), "t");
}

// Each row pairs a command line with the texts that its error must contain. The last row breaks
// several rules at once, which shows that parsing goes on after the first error and collects the
// rest.
TEST_F(AtclTest, ArgumentErrorsAreReportedTogether) {
    struct CASE {
        const char* line;
        std::vector<const char*> texts;
    };
    // 2147483648 is one more than the largest signed 32-bit value, so it is refused as out of
    // range although it is a whole number.
    const CASE cases[] = {
        {"demo -out o t -bogus", {"Unknown option \"-bogus\" for command \"demo\""}},
        {"demo -out o t -h", {}},  // help, not an error: checked below
        {"demo -out o t -f", {"Ambiguous option \"-f\" for command \"demo\": it can mean -files, -force"}},
        {"demo t -out", {"Option \"-out\" of command \"demo\" needs a value"}},
        {"demo -out o t -count 1.5", {"needs a signed 32-bit integer value, not \"1.5\""}},
        {"demo -out o t -count 2147483648", {"not \"2147483648\""}},
        {"demo -out o t -mode FAST", {"Value \"FAST\" of option \"-mode\" of command \"demo\" is not one of: fast, slow"}},
        {"demo -out o t -mode fa", {"Value \"fa\" of option \"-mode\""}},
        {"demo -out o t -files \"{a\"", {"is not a valid Tcl list"}},
        {"demo -out o -out p t", {"Option \"-out\" of command \"demo\" is given more than once"}},
        {"demo -out o t u", {"Unexpected argument \"u\" for command \"demo\""}},
        {"demo t", {"Command \"demo\" requires option \"-out\""}},
        {"demo -out o", {"Command \"demo\" requires the positional argument <target>"}},
        {"demo -out o t -html -xml", {"Options -html and -xml of command \"demo\" cannot be given together"}},
        {"demo -bogus -count x", {"Unknown option \"-bogus\"", "not \"x\"", "requires option \"-out\""}},
    };
    for (const CASE& c : cases) {
        // A row without texts has no error to look for; the -h row would fail the TCL_ERROR check
        // below.
        if (c.texts.empty())
            continue;
        SCOPED_TRACE(c.line);
        ATCL_ARGS args;
        bool help_shown = false;
        // Clears the previous row's text, so the comparison with the result at the end of the loop
        // concerns this row alone.
        Tcl_ResetResult(interp);
        EXPECT_EQ(parse(c.line, args, help_shown), TCL_ERROR);
        for (const char* text : c.texts)
            EXPECT_NE(args.get_error_text().find(text), std::string::npos) << args.get_error_text();
        EXPECT_NE(args.get_error_text().find("Type \"demo -help\""), std::string::npos);
        EXPECT_EQ(result(), args.get_error_text());
    }
}

TEST_F(AtclTest, HelpIsPrintedAndWinsOverErrors) {
    ATCL_ARGS args;
    bool help_shown = false;
    // -he is a unique prefix of -help. The unknown -bogus before it would be an error by itself,
    // but the help request turns the outcome into TCL_OK.
    EXPECT_EQ(parse("demo -bogus -he", args, help_shown), TCL_OK);
    EXPECT_TRUE(help_shown);
    // Help goes to the print channel and not into the Tcl result, so a script that uses the result
    // sees nothing.
    EXPECT_EQ(result(), "");
    EXPECT_NE(printed.find("Usage: demo [-count <integer>] [-mode <fast|slow>] [-files <list>] [-force] -out <value> "
                           "[-html] [-xml] <target>"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("At most one of -html and -xml may be given."), std::string::npos);
    // The short help shows the values only in the usage line; the sentence that lists them belongs
    // to -long_help.
    EXPECT_EQ(printed.find("one of: fast, slow"), std::string::npos);

    // The sink appends, so without this the checks could match text from the short help.
    printed.clear();
    EXPECT_EQ(parse("demo -long_help", args, help_shown), TCL_OK);
    EXPECT_TRUE(help_shown);
    EXPECT_NE(printed.find("one of: fast, slow"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Command of package demo_package."), std::string::npos);
}

// Asking a getter for an argument of the wrong kind is a programming mistake, so it throws instead
// of returning a value that looks like "absent".
TEST_F(AtclTest, MisusedGettersAreInternalErrors) {
    ATCL_ARGS args;
    EXPECT_THROW(args.get_no_arg_option(FORCE), MSG_INTERNAL_ERROR_EXCEPTION);  // before a parse
    bool help_shown = false;
    ASSERT_EQ(parse("demo -out o t", args, help_shown), TCL_OK);
    bool given = false;
    EXPECT_THROW(args.get_int_arg_option(FORCE, given), MSG_INTERNAL_ERROR_EXCEPTION);
    EXPECT_THROW(args.get_enum_arg_option(OUT), MSG_INTERNAL_ERROR_EXCEPTION);
    EXPECT_THROW(args.get_tcl_obj_mult_arg_option(OUT), MSG_INTERNAL_ERROR_EXCEPTION);
    EXPECT_THROW(args.get_one_arg_option(TARGET), MSG_INTERNAL_ERROR_EXCEPTION);  // positional, read by position
    // No argument of the command has the id 42.
    EXPECT_THROW(args.get_no_arg_option(42), MSG_INTERNAL_ERROR_EXCEPTION);
    // The command has one positional argument, so 0 is the only valid position.
    EXPECT_THROW(args.get_tcl_obj_one_arg_pos_option(1), MSG_INTERNAL_ERROR_EXCEPTION);
}

// A definition is checked when ATCL_CMD is built. The three tables repeat an id, make a flag
// positional, and give a list option a set of allowed values.
TEST_F(AtclTest, BrokenDefinitionsAreInternalErrors) {
    const ATCL_ARG_DEFINITION duplicate[] = {{COUNT, ATCL_ARG_KIND_INT, ATCL_ARG_OPTIONAL, nullptr, nullptr},
                                             {COUNT, ATCL_ARG_KIND_FLAG, ATCL_ARG_OPTIONAL, nullptr, nullptr},
                                             {0, 0, 0, nullptr, nullptr}};
    const ATCL_ARG_DEFINITION positional_flag[] = {{TARGET, ATCL_ARG_KIND_FLAG, ATCL_ARG_POSITIONAL, nullptr, nullptr},
                                                   {0, 0, 0, nullptr, nullptr}};
    const ATCL_ARG_DEFINITION listed_values[] = {{FILES, ATCL_ARG_KIND_LIST, ATCL_ARG_OPTIONAL, demo_modes, nullptr},
                                                 {0, 0, 0, nullptr, nullptr}};
    // XML has no row in the table used with this group, so the group names an argument that the
    // command does not have.
    const int stranger[] = {XML, 0};
    const int* const stranger_group[] = {stranger, nullptr};
    for (const ATCL_ARG_DEFINITION* arguments : {duplicate, positional_flag, listed_values}) {
        ATCL_CMD_DEFINITION definition = demo_definition;
        definition.arguments = arguments;
        // Without groups, only the argument table can cause the exception.
        definition.exclusive_groups = nullptr;
        EXPECT_THROW(ATCL_CMD{&definition}, MSG_INTERNAL_ERROR_EXCEPTION);
    }
    ATCL_CMD_DEFINITION grouped = demo_definition;
    // Skipping the first row leaves a single COUNT row and the end row, so the id is no longer
    // repeated and the group is the only fault left.
    grouped.arguments = duplicate + 1;
    grouped.exclusive_groups = stranger_group;
    EXPECT_THROW(ATCL_CMD{&grouped}, MSG_INTERNAL_ERROR_EXCEPTION);
}

// ---------------------------------------------------------------------------
// Registration and the error channel
// ---------------------------------------------------------------------------

Tcl_Interp* seen_interp = nullptr;
std::vector<std::string> seen_words;

// Records the library's current interpreter, not its own parameter, so the test can see that the
// library switches to the calling interpreter while a command runs. The words are copied as
// strings and can be read after the call.
int words_proc(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    seen_interp = atcl_get_interpreter();
    seen_words.assign(argv, argv + argc);
    return TCL_OK;
}

// Reports twice before failing, to show that the texts are joined in order, one per line, in the
// result.
int two_errors_proc(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[]) {
    atcl_error_msg_impl(interp, "ERROR: first %d", 1);
    atcl_error_msg_impl(interp, "ERROR: second %s", "two");
    return TCL_ERROR;
}

// Sets a value after an error text and still succeeds. The value must remain the result, so the
// text has to go to the error channel.
int error_then_value_proc(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[]) {
    atcl_error_msg_impl(interp, "ERROR: Current design not found");
    Tcl_SetObjResult(interp, Tcl_NewStringObj("42", -1));
    return TCL_OK;
}

// Succeeds with an error text but no value of its own; the text must not turn up as the result.
int error_only_ok_proc(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[]) {
    atcl_error_msg_impl(interp, "ERROR: noted");
    return TCL_OK;
}

// The exception must be caught before it reaches the Tcl interpreter, and comes back as an
// ordinary Tcl error that names the command.
int throwing_proc(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]) { throw std::runtime_error("broken"); }

// Runs out of memory two steps deep, the outer one on a partition, after
// an exception that an earlier step handled.
int out_of_memory_proc(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]) {
    {
        // Both steps in this block have ended when memory runs out, one of them through an
        // exception that was handled, so neither may appear in the message.
        GEN_PROFILER earlier("t", "earlier", 0, "Earlier Step");
        try {
            GEN_PROFILER left("t", "left", 0, "Step Left By A Handled Exception");
            throw std::runtime_error("handled");
        } catch (const std::runtime_error&) {
        }
    }
    // Both profilers are destroyed as the exception leaves this function, before a handler outside
    // it runs, so their names have to be noted during unwinding. The last argument appears in
    // parentheses after the step name.
    GEN_PROFILER flow("t", "flow", 0, "Full Synthesize Flow", "partition \"Top\"");
    GEN_PROFILER phase("t", "phase", 0, "FTM TECH MAPPING");
    throw std::bad_alloc();
}

// Each row gives either a string procedure or an object procedure, not both, and the row of nulls
// ends the table.
const ATCL_CALLBACK demo_callbacks[] = {
    {words_proc, "demo_words", nullptr},
    {nullptr, "demo::two_errors", two_errors_proc},
    {nullptr, "demo_error_then_value", error_then_value_proc},
    {nullptr, "demo_error_only", error_only_ok_proc},
    {nullptr, "demo_throws", throwing_proc},
    {nullptr, "demo_out_of_memory", out_of_memory_proc},
    {nullptr, nullptr, nullptr},
};

// Callbacks can be registered only between begin and end. The commands go into the interpreter
// that is current at the time, so a caller selects the interpreter first.
void register_demo() {
    atcl_begin_package_setup("demo_package", "1.0", nullptr, nullptr, false);
    atcl_register_callbacks(demo_callbacks);
    atcl_end_package_setup();
}

TEST_F(AtclTest, RegisteredCommandsRunInTheCallingInterpreter) {
    register_demo();
    EXPECT_EQ(atcl_package_commands("demo_package"),
              (std::vector<std::string>{"demo_words", "demo::two_errors", "demo_error_then_value", "demo_error_only",
                                        "demo_throws", "demo_out_of_memory"}));
    // A second interpreter gets the commands while it is current.
    Tcl_Interp* other = Tcl_CreateInterp();
    {
        // Makes other the current interpreter until the end of the block, after which the
        // fixture's interpreter is current again.
        ATCL_INTERPRETER_SCOPE scope(other);
        register_demo();
    }
    // Evaluated directly in other while interp is the current one, so seen_interp shows the switch
    // made for the length of the command.
    ASSERT_EQ(Tcl_Eval(other, "demo_words a {b c}"), TCL_OK);
    EXPECT_EQ(seen_interp, other);
    EXPECT_EQ(seen_words, (std::vector<std::string>{"demo_words", "a", "b c"}));
    ASSERT_EQ(Tcl_Eval(interp, "demo_words"), TCL_OK);
    EXPECT_EQ(seen_interp, interp);
    EXPECT_EQ(atcl_get_interpreter(), interp);

    atcl_begin_package_setup("demo_package", "1.0", "lib", "module", true);
    // Removes the commands from other alone; the same command still runs in interp afterwards. The
    // call is made inside an open package setup.
    atcl_unregister_package(other);
    atcl_end_package_setup();
    EXPECT_NE(Tcl_Eval(other, "demo_words"), TCL_OK);
    EXPECT_EQ(Tcl_Eval(interp, "demo_words"), TCL_OK);
    Tcl_DeleteInterp(other);
}

// The return code and the result decide where an error text goes: a failing command gets it as its
// result, while a succeeding one keeps its own result and the text is printed.
TEST_F(AtclTest, ErrorTextsBecomeTheResultOrArePrinted) {
    register_demo();
    EXPECT_EQ(Tcl_Eval(interp, "demo::two_errors"), TCL_ERROR);
    EXPECT_EQ(result(), "ERROR: first 1\nERROR: second two");

    EXPECT_EQ(Tcl_Eval(interp, "demo_error_then_value"), TCL_OK);
    EXPECT_EQ(result(), "42");
    EXPECT_EQ(errors, "ERROR: Current design not found\n");

    // The error sink appends, and the next check compares the whole string.
    errors.clear();
    EXPECT_EQ(Tcl_Eval(interp, "demo_error_only"), TCL_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(errors, "ERROR: noted\n");

    EXPECT_EQ(Tcl_Eval(interp, "demo_throws"), TCL_ERROR);
    EXPECT_EQ(result(), "ERROR: Command demo_throws stopped: broken");

    // Running out of memory names the steps it happened in, innermost first.
    EXPECT_EQ(Tcl_Eval(interp, "demo_out_of_memory"), TCL_ERROR);
    // The inner step is named first, then the one around it with its partition, followed by advice
    // on how to go on.
    EXPECT_EQ(result(),
              "ERROR: Command demo_out_of_memory stopped: the process ran out of memory in FTM TECH MAPPING, within "
              "Full Synthesize Flow (partition \"Top\"). Free memory, raise the process's memory limit (ulimit -v) "
              "or synthesize the design in smaller partitions");
}

// Starts with no setup open, so registering and ending must both throw.
TEST_F(AtclTest, MisusedRegistrationIsAnInternalError) {
    EXPECT_THROW(atcl_register_callbacks(demo_callbacks), MSG_INTERNAL_ERROR_EXCEPTION);
    EXPECT_THROW(atcl_end_package_setup(), MSG_INTERNAL_ERROR_EXCEPTION);
    const ATCL_CALLBACK both[] = {{words_proc, "both", two_errors_proc}, {nullptr, nullptr, nullptr}};
    atcl_begin_package_setup("demo_package", "1.0", nullptr, nullptr, false);
    // The refused second begin leaves the first setup open, which lets the last line close it
    // normally.
    EXPECT_THROW(atcl_begin_package_setup("other", "1.0", nullptr, nullptr, false), MSG_INTERNAL_ERROR_EXCEPTION);
    EXPECT_THROW(atcl_register_callbacks(both), MSG_INTERNAL_ERROR_EXCEPTION);
    // The open setup is state shared by the whole program; left open, it would make the next begin
    // throw.
    atcl_end_package_setup();
}

TEST_F(AtclTest, PostKeepsTheResultAndEvalLeavesIt) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj("kept", -1));
    std::string text;
    // The script's result comes back through text, and the interpreter's own result is put back as
    // it was.
    EXPECT_EQ(atcl_post("set x 5", false, &text), TCL_OK);
    EXPECT_EQ(text, "5");
    EXPECT_EQ(result(), "kept");
    // With true as the second argument the failure is also printed on the error channel, still
    // without touching the kept result.
    EXPECT_EQ(atcl_post("no_such_command", true, &text), TCL_ERROR);
    EXPECT_NE(errors.find("invalid command name \"no_such_command\""), std::string::npos);
    EXPECT_EQ(result(), "kept");

    EXPECT_EQ(atcl_tcl_eval(interp, "set y 7", false), TCL_OK);
    EXPECT_EQ(result(), "7");
    // A null interpreter stands for the current one, so the error text lands in the fixture's
    // interpreter.
    EXPECT_EQ(atcl_tcl_eval(nullptr, "error boom", false), TCL_ERROR);
    EXPECT_EQ(result(), "boom");
}

// With no interpreter there is no result to hold an error text, so it is printed at once. A
// newline is added to the error text, whereas the print call writes just what its format says.
TEST_F(AtclTest, ErrorTextWithoutInterpreterIsPrinted) {
    atcl_set_interpreter(nullptr);
    atcl_error_msg_impl(nullptr, "ERROR: alone %s", "here");
    EXPECT_EQ(errors, "ERROR: alone here\n");
    atcl_print_msg_impl("%d lines\n", 2);
    EXPECT_EQ(printed, "2 lines\n");
    std::string text;
    // A script cannot run without an interpreter, so the call reports failure.
    EXPECT_EQ(atcl_post("set x 1", false, &text), TCL_ERROR);
}

TEST_F(AtclTest, DeletedProgramInterpreterIsForgotten) {
    Tcl_Interp* other = Tcl_CreateInterp();
    atcl_set_interpreter(other);
    EXPECT_EQ(atcl_get_interpreter(), other);
    // Nothing tells the library about this deletion through its own interface, so it has to notice
    // by itself and drop the pointer. The fixture's interpreter is separate and is still deleted
    // in TearDown.
    Tcl_DeleteInterp(other);
    EXPECT_EQ(atcl_get_interpreter(), nullptr);
}

// This program embeds Tcl (it was linked with the program), so its packages
// are declared statically.
TEST(AtclLoading, ProgramThatEmbedsTclIsNotLoadingDynamically) { EXPECT_FALSE(atcl_is_dynamically_loading()); }

}  // namespace
