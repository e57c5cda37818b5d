// Tcl binding library: packages of Tcl commands, table-driven argument
// parsing with help, and the error and print channels of command handlers.
// Built on the real Tcl 8.6 C API.
//
// A package registers a static table of ATCL_CALLBACK records between
// atcl_begin_package_setup and atcl_end_package_setup. Each command is
// created in the current interpreter (atcl_get_interpreter) behind a small
// trampoline that makes the calling interpreter current for the call,
// collects the error texts handed to atcl_error_msg_impl, and turns a C++
// exception that escapes a handler into a Tcl error instead of letting it
// unwind through Tcl's C frames.
//
// A handler parses its arguments with an ATCL_ARGS against an ATCL_CMD built
// from the command's ATCL_CMD_DEFINITION. Syntax of a command line:
//   - "-name" is an option; the name may be shortened to any prefix the
//     definition's argument_from_name resolves (unique prefixes);
//   - an option with a value takes the next word, whatever it looks like,
//     so "-percent -5" works; integer values are signed 32-bit; a list value
//     is a Tcl list and repeating a list option appends to it; repeating any
//     other option is an error;
//   - any other word fills the next positional argument; "--" ends the
//     options, so later words are positional even when they begin with "-";
//   - "-h", "-help" or "-long_help" prints the command's help and nothing
//     else is done (the call returns TCL_OK with help_shown set).
// Every problem of a call is reported together, one line each, as the
// command's error text.
#pragma once

#include <tcl.h>

#include <functional>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Command and option definitions (static tables of the packages)
// ---------------------------------------------------------------------------

// ATCL_ARG_DEFINITION::kind
enum ATCL_ARG_KIND : unsigned {
    ATCL_ARG_KIND_FLAG = 0,  // no value
    ATCL_ARG_KIND_ONE = 1,   // one value; enumerated when `values` lists the allowed ones
    ATCL_ARG_KIND_INT = 3,   // one signed 32-bit integer value
    ATCL_ARG_KIND_LIST = 5,  // a Tcl list of values
};

// ATCL_ARG_DEFINITION::flags
constexpr unsigned ATCL_ARG_POSITIONAL = 0x1;  // given without an option name
constexpr unsigned ATCL_ARG_OPTIONAL = 0x100;  // clear: the argument is required

using ATCL_ARGUMENT_NAME_FN = const char* (*)(int argument);
using ATCL_ARGUMENT_FROM_NAME_FN = int (*)(const char* name);
using ATCL_VALUE_NAME_FN = const char* (*)(int value);
using ATCL_VALUE_FROM_NAME_FN = int (*)(const char* name);

struct ATCL_ARG_DEFINITION {
    int argument;           // option identifier of the package
    unsigned kind;          // ATCL_ARG_KIND
    unsigned flags;         // ATCL_ARG_POSITIONAL | ATCL_ARG_OPTIONAL
    const int* values;      // null, or the zero-terminated allowed value identifiers
    const void* reserved;   // left zero
};

struct ATCL_CMD_DEFINITION {
    const char* package;
    const char* command;
    ATCL_ARGUMENT_NAME_FN argument_name;            // identifier -> name (never called with 0)
    ATCL_ARGUMENT_FROM_NAME_FN argument_from_name;  // name (no dash) -> identifier, 0 = unknown or ambiguous
    ATCL_VALUE_NAME_FN value_name;                  // needed when an option lists values
    ATCL_VALUE_FROM_NAME_FN value_from_name;
    const ATCL_ARG_DEFINITION* arguments;           // ended by an all-zero record
    const int* const* exclusive_groups;             // null-terminated lists of zero-terminated id lists
    const int* const* required_groups;
    const void* reserved;
};

// One command of a package; exactly one of the two procedures is set. The
// table ends with an all-zero record and must outlive its registration.
struct ATCL_CALLBACK {
    Tcl_CmdProc* string_proc;
    const char* name;
    Tcl_ObjCmdProc* object_proc;
};

// ---------------------------------------------------------------------------
// Parsing
// ---------------------------------------------------------------------------

// A command's parsing object, built once from its definition record (which
// must outlive it). A broken definition is an internal error.
class ATCL_CMD {
public:
    explicit ATCL_CMD(const ATCL_CMD_DEFINITION* definition);
    ~ATCL_CMD();
    ATCL_CMD(const ATCL_CMD&) = delete;
    ATCL_CMD& operator=(const ATCL_CMD&) = delete;

    const ATCL_CMD_DEFINITION* get_definition() const { return m_definition; }
    const char* get_name() const { return m_definition->command; }
    // The record of an argument of this command, or null.
    const ATCL_ARG_DEFINITION* find_argument(int argument) const;
    // Options given by name, and positional arguments, in definition order.
    const std::vector<const ATCL_ARG_DEFINITION*>& options() const { return m_options; }
    const std::vector<const ATCL_ARG_DEFINITION*>& positionals() const { return m_positionals; }
    // 0: not a help option; 1: short help (h, help); 2: long help.
    int help_kind(int argument) const;
    std::string argument_name(int argument) const;
    std::string help_text(bool long_help) const;

private:
    const ATCL_CMD_DEFINITION* m_definition;
    std::vector<const ATCL_ARG_DEFINITION*> m_options;
    std::vector<const ATCL_ARG_DEFINITION*> m_positionals;
    int m_short_help_ids[2] = {0, 0};
    int m_long_help_id = 0;
};

// The parsed arguments of one command call.
class ATCL_ARGS {
public:
    ATCL_ARGS();
    ~ATCL_ARGS();
    ATCL_ARGS(const ATCL_ARGS&) = delete;
    ATCL_ARGS& operator=(const ATCL_ARGS&) = delete;

    // Parses a call's words (element 0 is the command word). TCL_OK when the
    // call is well formed or help was asked for (then *help_shown is true and
    // the help has been printed); TCL_ERROR with the error text handed to the
    // current interpreter otherwise.
    int process_tcl_command_arguments(ATCL_CMD* cmd, bool* help_shown, int objc, Tcl_Obj* const objv[]);
    int process_tcl_command_arguments(ATCL_CMD* cmd, bool* help_shown, int argc, const char* argv[]);

    // Getters by option identifier. Asking for an identifier the command does
    // not define, with the getter of another kind, or before a successful
    // parse is an internal error.
    bool get_no_arg_option(int argument) const;                 // the option was given
    const char* get_one_arg_option(int argument) const;          // null when absent
    Tcl_Obj* get_tcl_obj_one_arg_option(int argument) const;     // null when absent
    int get_enum_arg_option(int argument) const;                 // value identifier, 0 when absent
    int get_int_arg_option(int argument, bool& given) const;     // 0 when absent
    const std::vector<Tcl_Obj*>* get_tcl_obj_mult_arg_option(int argument) const;  // null when absent
    Tcl_Obj* get_tcl_obj_one_arg_pos_option(int position) const; // null when absent

    // The error text of the last failed parse (also handed to the interpreter).
    const std::string& get_error_text() const { return m_error_text; }

private:
    // One option given in the call.
    struct GIVEN {
        const ATCL_ARG_DEFINITION* definition = nullptr;
        Tcl_Obj* value = nullptr;  // one-value and integer kinds
        int int_value = 0;
        int enum_value = 0;
        std::vector<Tcl_Obj*> list;  // list kind
    };
    int process_words(ATCL_CMD* cmd, bool* help_shown, std::vector<Tcl_Obj*> words);
    void clear();
    const GIVEN* find_given(int argument, const char* getter, unsigned kind_mask) const;

    ATCL_CMD* m_cmd = nullptr;
    bool m_parsed = false;
    std::vector<GIVEN> m_given;
    std::vector<Tcl_Obj*> m_positional_values;
    std::vector<Tcl_Obj*> m_held;  // every object this call holds a reference to
    std::string m_error_text;
};

// ---------------------------------------------------------------------------
// Packages
// ---------------------------------------------------------------------------

// Whether this library loads packages itself; it never does, so packages
// declare themselves to Tcl as static packages.
bool atcl_is_dynamically_loading();

// Brackets the registration (unregistering false) or removal (true) of one
// package's commands. Nesting or an unmatched end is an internal error.
void atcl_begin_package_setup(const char* package, const char* version, const char* library, const char* module,
                              bool unregistering);
void atcl_end_package_setup();
// Records the table's commands for the open package and creates them in the
// current interpreter, if there is one.
void atcl_register_callbacks(const ATCL_CALLBACK* callbacks);
// Deletes the open package's commands from the interpreter.
void atcl_unregister_package(Tcl_Interp* interp);
// Command names recorded for a package, in registration order.
std::vector<std::string> atcl_package_commands(const char* package);

// The current interpreter: the one running the innermost command or scope,
// else the one set by the program; null when there is none.
Tcl_Interp* atcl_get_interpreter();
// Sets the program's interpreter (null clears it); it is cleared by itself
// when that interpreter is deleted.
void atcl_set_interpreter(Tcl_Interp* interp);

// Makes an interpreter current for a scope (package entry points use it).
class ATCL_INTERPRETER_SCOPE {
public:
    explicit ATCL_INTERPRETER_SCOPE(Tcl_Interp* interp);
    ~ATCL_INTERPRETER_SCOPE();
    ATCL_INTERPRETER_SCOPE(const ATCL_INTERPRETER_SCOPE&) = delete;
    ATCL_INTERPRETER_SCOPE& operator=(const ATCL_INTERPRETER_SCOPE&) = delete;
};

// ---------------------------------------------------------------------------
// Output and evaluation
// ---------------------------------------------------------------------------

// Hands an error text to the interpreter (null = current). The text becomes
// the command's error result; texts handed during one command call are
// joined by newlines. It does not change the status the handler returns: a
// command that still ends with TCL_OK prints its error texts instead. With
// no interpreter at all the text is printed.
void atcl_error_msg_impl(Tcl_Interp* interp, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Prints a text for the user (standard output of the interpreter).
void atcl_print_msg_impl(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Evaluates a command at global level in the current interpreter without
// disturbing the interpreter's result; copies the command's result text to
// *result when given; with print_result the result (or error) is printed.
// Returns the Tcl status (TCL_ERROR when there is no interpreter).
int atcl_post(const char* command, bool print_result, std::string* result);
// Evaluates a script at global level; the result stays in the interpreter.
// With print_errors a failing script's error text is printed.
int atcl_tcl_eval(Tcl_Interp* interp, const char* script, bool print_errors);

// Where printed texts go (tests); null restores the default, which writes to
// the interpreter's standard channels, or to stdout/stderr without one.
void atcl_set_output(std::function<void(bool is_error, const std::string& text)> sink);
