// Table-driven parsing of a Tcl command's arguments, and command help.
#include <algorithm>
#include <climits>
#include <cstring>

#include "atcl/atcl.h"
#include "msg/msg.h"

namespace {

// Callers count on not coming back: the code after a failed check goes on to use the pointer or
// index that was just tested.
[[noreturn]] void atcl_internal_error(const std::string& condition, int line) {
    MSG_INTERNAL_ERROR::report(condition, "ATCL", __FILE__, line);
}

// The kinds are 0, 1, 3 and 5, so a plain range test would let 2 and 4 through. Keeping the value
// small also matters to find_given, which shifts a bit by it.
bool atcl_is_valid_kind(unsigned kind) {
    return kind == ATCL_ARG_KIND_FLAG || kind == ATCL_ARG_KIND_ONE || kind == ATCL_ARG_KIND_INT ||
           kind == ATCL_ARG_KIND_LIST;
}

bool atcl_is_optional(const ATCL_ARG_DEFINITION* argument) { return (argument->flags & ATCL_ARG_OPTIONAL) != 0; }
bool atcl_is_positional(const ATCL_ARG_DEFINITION* argument) {
    return (argument->flags & ATCL_ARG_POSITIONAL) != 0;
}

// Zero ends the list, which is why 0 cannot serve as an argument identifier. A null list gives no
// members.
std::vector<int> atcl_group_members(const int* group) {
    std::vector<int> members;
    for (; group != nullptr && *group != 0; ++group)
        members.push_back(*group);
    return members;
}

// A null table gives no groups, so callers can loop over the result without testing the
// definition's pointers first.
std::vector<std::vector<int>> atcl_groups(const int* const* groups) {
    std::vector<std::vector<int>> result;
    for (; groups != nullptr && *groups != nullptr; ++groups)
        result.push_back(atcl_group_members(*groups));
    return result;
}

// "-a, -b and -c"
std::string atcl_option_list(const ATCL_CMD& cmd, const std::vector<int>& ids, const char* last_joiner) {
    std::string text;
    // The last joiner goes in front of the final name only: three names with " or " give "-a, -b
    // or -c", and a single name gets no joiner at all.
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i > 0)
            text += (i + 1 == ids.size()) ? last_joiner : ", ";
        text += '-';
        text += cmd.argument_name(ids[i]);
    }
    return text;
}

// The placeholder for an option's value in the help. A flag gives an empty text, which help_text
// takes as the sign to add no blank after the name. Allowed values named on and off give
// "<on|off>".
std::string atcl_value_shape(const ATCL_CMD& cmd, const ATCL_ARG_DEFINITION* argument) {
    const ATCL_CMD_DEFINITION* definition = cmd.get_definition();
    switch (argument->kind) {
    case ATCL_ARG_KIND_ONE:
        if (argument->values != nullptr) {
            std::string shape = "<";
            for (const int* value = argument->values; *value != 0; ++value) {
                if (value != argument->values)
                    shape += "|";
                shape += definition->value_name(*value);
            }
            return shape + ">";
        }
        return "<value>";
    case ATCL_ARG_KIND_INT:
        return "<integer>";
    case ATCL_ARG_KIND_LIST:
        return "<list>";
    default:
        return {};
    }
}

std::string atcl_kind_description(const ATCL_CMD& cmd, const ATCL_ARG_DEFINITION* argument) {
    switch (argument->kind) {
    case ATCL_ARG_KIND_FLAG:
        return "flag";
    case ATCL_ARG_KIND_ONE:
        if (argument->values != nullptr) {
            // process_words cuts exactly this prefix off again when it lists the allowed values in
            // an error, so the two places must change together.
            std::string text = "one of: ";
            for (const int* value = argument->values; *value != 0; ++value) {
                if (value != argument->values)
                    text += ", ";
                text += cmd.get_definition()->value_name(*value);
            }
            return text;
        }
        return "a value";
    case ATCL_ARG_KIND_INT:
        return "a signed 32-bit integer";
    default:
        return "a Tcl list of values; the option may be repeated to add more";
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// ATCL_CMD
// ---------------------------------------------------------------------------

ATCL_CMD::ATCL_CMD(const ATCL_CMD_DEFINITION* definition) : m_definition(definition) {
    // The initializer only stores the pointer; this test has to come before the first read through
    // it.
    if (definition == nullptr)
        atcl_internal_error("definition != 0", __LINE__);
    if (definition->command == nullptr || definition->argument_name == nullptr ||
        definition->argument_from_name == nullptr)
        atcl_internal_error("a command definition needs a name and both argument name functions", __LINE__);
    const std::string command = definition->command;
    for (const ATCL_ARG_DEFINITION* argument = definition->arguments; argument != nullptr && argument->argument != 0;
         ++argument) {
        if (!atcl_is_valid_kind(argument->kind))
            atcl_internal_error("command " + command + ": argument of unknown kind " +
                                    std::to_string(argument->kind),
                                __LINE__);
        // Help and parsing call both value name functions without testing them for null, so a
        // definition that lists values must bring them.
        if (argument->values != nullptr &&
            (argument->kind != ATCL_ARG_KIND_ONE || definition->value_name == nullptr ||
             definition->value_from_name == nullptr))
            atcl_internal_error("command " + command + ": allowed values need a one-value option and both value "
                                "name functions",
                                __LINE__);
        // A flag carries no value, while a positional argument is nothing but a value.
        if (atcl_is_positional(argument) && argument->kind == ATCL_ARG_KIND_FLAG)
            atcl_internal_error("command " + command + ": a positional argument cannot be a flag", __LINE__);
        // The two lists fill up as this loop runs, so the lookup sees just the records before this
        // one; a hit means the identifier was used already, by an option or by a positional
        // argument.
        if (find_argument(argument->argument) != nullptr)
            atcl_internal_error("command " + command + ": argument " + std::to_string(argument->argument) +
                                    " is defined twice",
                                __LINE__);
        (atcl_is_positional(argument) ? m_positionals : m_options).push_back(argument);
    }
    // Runs after the loop above because a group may name any option of the table, so the lists
    // must be complete. Positional arguments are refused since the group checks of a call look at
    // options given by name.
    for (const auto* groups : {definition->exclusive_groups, definition->required_groups}) {
        for (const std::vector<int>& group : atcl_groups(groups)) {
            for (int id : group) {
                const ATCL_ARG_DEFINITION* argument = find_argument(id);
                if (argument == nullptr || atcl_is_positional(argument))
                    atcl_internal_error("command " + command + ": option group names argument " +
                                            std::to_string(id) + ", which is not one of its options",
                                        __LINE__);
            }
        }
    }
    // The package's own name function decides which identifiers stand for help. A result of 0
    // means the word did not resolve; help_kind must not match on it.
    m_short_help_ids[0] = definition->argument_from_name("h");
    m_short_help_ids[1] = definition->argument_from_name("help");
    m_long_help_id = definition->argument_from_name("long_help");
}

ATCL_CMD::~ATCL_CMD() = default;

// Identifiers are unique across both lists once the constructor is done, so the order of the
// search does not affect the result.
const ATCL_ARG_DEFINITION* ATCL_CMD::find_argument(int argument) const {
    for (const auto* list : {&m_options, &m_positionals})
        for (const ATCL_ARG_DEFINITION* definition : *list)
            if (definition->argument == argument)
                return definition;
    return nullptr;
}

int ATCL_CMD::help_kind(int argument) const {
    // The test for 0 must come first: a help identifier that did not resolve is also 0, and an
    // unknown option would otherwise print help. An identifier that the command defines itself is
    // an ordinary argument, even if its name is a help word.
    if (argument == 0 || find_argument(argument) != nullptr)
        return 0;
    if (argument == m_short_help_ids[0] || argument == m_short_help_ids[1])
        return 1;
    if (argument == m_long_help_id)
        return 2;
    return 0;
}

// Falls back to the number when the package has no name for the identifier, so help and error
// texts have something to show.
std::string ATCL_CMD::argument_name(int argument) const {
    const char* name = m_definition->argument_name(argument);
    return name != nullptr ? name : std::to_string(argument);
}

// Builds the usage line and the table rows in one pass over the arguments, and writes the rows out
// only at the end, when the widest first column is known.
std::string ATCL_CMD::help_text(bool long_help) const {
    std::string usage = std::string("Usage: ") + get_name();
    std::vector<std::pair<std::string, std::string>> rows;
    for (const ATCL_ARG_DEFINITION* option : m_options) {
        std::string shape = atcl_value_shape(*this, option);
        // Appended piece by piece: GCC 12 at -O3 takes a literal put in front
        // of a new string for an overlapping copy.
        std::string word = "-";
        word += argument_name(option->argument);
        if (!shape.empty()) word += " " + shape;
        usage += atcl_is_optional(option) ? " [" + word + "]" : " " + word;
        std::string what = atcl_is_optional(option) ? "optional" : "required";
        if (long_help) {
            what += "; ";
            what += atcl_kind_description(*this, option);
        }
        rows.emplace_back(word, what);
    }
    for (const ATCL_ARG_DEFINITION* positional : m_positionals) {
        std::string word = "<";
        word += argument_name(positional->argument);
        word += '>';
        usage += atcl_is_optional(positional) ? " [" + word + "]" : " " + word;
        std::string what = atcl_is_optional(positional) ? "optional positional argument"
                                                        : "required positional argument";
        if (long_help) {
            what += "; ";
            what += atcl_kind_description(*this, positional);
        }
        rows.emplace_back(word, what);
    }
    // Added by hand because the help options work without a record in the definition's table.
    rows.emplace_back("-h, -help", "show this help");
    rows.emplace_back("-long_help", "show this help with details");

    size_t width = 0;
    for (const auto& row : rows)
        width = std::max(width, row.first.size());
    std::string text = usage + "\n";
    if (long_help && m_definition->package != nullptr)
        text += std::string("Command of package ") + m_definition->package + ".\n";
    text += "Options:\n";
    // Descriptions line up two blanks after the longest first column. If "-long_help" with 10
    // characters is the longest, "-h, -help" with 9 is followed by 10 + 2 - 9 = 3 blanks.
    for (const auto& row : rows)
        text += "  " + row.first + std::string(width + 2 - row.first.size(), ' ') + row.second + "\n";
    for (const std::vector<int>& group : atcl_groups(m_definition->required_groups))
        text += "At least one of " + atcl_option_list(*this, group, " and ") + " must be given.\n";
    for (const std::vector<int>& group : atcl_groups(m_definition->exclusive_groups))
        text += "At most one of " + atcl_option_list(*this, group, " and ") + " may be given.\n";
    if (long_help)
        text += "Option names may be shortened to any unique prefix. \"--\" ends the options; later words are "
                "positional arguments.\n";
    return text;
}

// ---------------------------------------------------------------------------
// ATCL_ARGS
// ---------------------------------------------------------------------------

ATCL_ARGS::ATCL_ARGS() = default;

ATCL_ARGS::~ATCL_ARGS() { clear(); }

// m_held alone owns the references; the values in m_given and m_positional_values are borrowed
// from it, so one pass here releases each reference once. Objects and text that the getters handed
// out are no longer kept alive by this object afterwards, which happens at the next parse or on
// destruction.
void ATCL_ARGS::clear() {
    for (Tcl_Obj* held : m_held)
        Tcl_DecrRefCount(held);
    m_held.clear();
    m_given.clear();
    m_positional_values.clear();
    m_error_text.clear();
    m_parsed = false;
    m_cmd = nullptr;
}

// The words are borrowed from the caller for the length of the parse; process_words takes its own
// reference to those it keeps.
int ATCL_ARGS::process_tcl_command_arguments(ATCL_CMD* cmd, bool* help_shown, int objc, Tcl_Obj* const objv[]) {
    std::vector<Tcl_Obj*> words;
    for (int i = 1; i < objc; ++i)
        words.push_back(objv[i]);
    return process_words(cmd, help_shown, std::move(words));
}

int ATCL_ARGS::process_tcl_command_arguments(ATCL_CMD* cmd, bool* help_shown, int argc, const char* argv[]) {
    std::vector<Tcl_Obj*> words;
    for (int i = 1; i < argc; ++i) {
        // A new Tcl object starts with a count of zero, so a reference is taken here to keep it
        // alive through the parse.
        Tcl_Obj* word = Tcl_NewStringObj(argv[i], -1);
        Tcl_IncrRefCount(word);
        words.push_back(word);
    }
    // The vector is copied, not moved, because the loop below still needs it. Words that the parse
    // kept live on through the reference taken by hold.
    int status = process_words(cmd, help_shown, words);
    for (Tcl_Obj* word : words)
        Tcl_DecrRefCount(word);
    return status;
}

// Works in stages. The walk over the words fills m_given and the positional slots and collects
// errors instead of stopping at the first. A help request then ends the call. Otherwise the
// required arguments and the option groups are checked, and either m_parsed opens the getters or
// all errors go out as one text.
int ATCL_ARGS::process_words(ATCL_CMD* cmd, bool* help_shown, std::vector<Tcl_Obj*> words) {
    clear();
    if (cmd == nullptr)
        atcl_internal_error("cmd != 0", __LINE__);
    m_cmd = cmd;
    if (help_shown != nullptr)
        *help_shown = false;
    const ATCL_CMD_DEFINITION* definition = cmd->get_definition();
    const std::string command = cmd->get_name();
    // One slot for each positional argument from the start, so an index is valid even when the
    // word was not given; null marks the absent ones.
    m_positional_values.assign(cmd->positionals().size(), nullptr);

    // Takes a reference that clear() gives back. Whatever is stored for the getters has to pass
    // through here, or it could be freed while still in use.
    auto hold = [this](Tcl_Obj* object) {
        Tcl_IncrRefCount(object);
        m_held.push_back(object);
        return object;
    };
    // The pointer returned goes into m_given and is good only until that vector grows, so it is
    // used before the next record is added.
    auto find = [this](const ATCL_ARG_DEFINITION* argument) -> GIVEN* {
        for (GIVEN& given : m_given)
            if (given.definition == argument)
                return &given;
        return nullptr;
    };

    std::vector<std::string> errors;
    std::vector<const ATCL_ARG_DEFINITION*> attempted;  // given, though maybe with a bad value
    int help = 0;
    bool options_ended = false;
    size_t next_positional = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        const char* word = Tcl_GetString(words[i]);
        // Only the first "--" is dropped. After it options_ended is set, so a second one is taken
        // as a positional word.
        if (!options_ended && std::strcmp(word, "--") == 0) {
            options_ended = true;
            continue;
        }
        // An empty word and a lone "-" count as positional. A negative number meant as a
        // positional argument must follow "--", since "-5" would otherwise be looked up as an
        // option name.
        if (options_ended || word[0] != '-' || word[1] == '\0') {
            if (next_positional < m_positional_values.size())
                m_positional_values[next_positional++] = hold(words[i]);
            else
                errors.push_back("ERROR: Unexpected argument \"" + std::string(word) + "\" for command \"" +
                                 command + "\"");
            continue;
        }

        const char* name = word + 1;
        int id = definition->argument_from_name(name);
        if (int kind = cmd->help_kind(id)) {
            // The walk goes on after a help word, and the larger kind wins, so long help is
            // printed whenever it is among the help words, in whatever order they come.
            help = std::max(help, kind);
            continue;
        }
        const ATCL_ARG_DEFINITION* argument = cmd->find_argument(id);
        // A positional argument cannot be given by its name, so "-name" for one is reported like
        // an unknown option.
        if (argument == nullptr || atcl_is_positional(argument)) {
            // The name function returns 0 for unknown and ambiguous names alike, so the prefixes
            // are matched again here just to word the message. With an option "list", the word
            // "-l" fits both "list" and "long_help"; the count reaches 2 and the text reads
            // "-list, -long_help". The help words are candidates too because they share the same
            // name space.
            std::vector<std::string> candidates;
            for (const ATCL_ARG_DEFINITION* option : cmd->options())
                candidates.push_back(cmd->argument_name(option->argument));
            for (const char* help_name : {"h", "help", "long_help"})
                candidates.emplace_back(help_name);
            std::string meanings;
            int count = 0;
            for (const std::string& candidate : candidates) {
                if (candidate.compare(0, std::strlen(name), name) != 0)
                    continue;
                meanings += (count++ ? ", -" : "-") + candidate;
            }
            if (count >= 2)
                errors.push_back("ERROR: Ambiguous option \"" + std::string(word) + "\" for command \"" + command +
                                 "\": it can mean " + meanings);
            else
                errors.push_back("ERROR: Unknown option \"" + std::string(word) + "\" for command \"" + command +
                                 "\"");
            continue;
        }

        const std::string option = "-" + cmd->argument_name(argument->argument);
        // Noted before the value is looked at, so a required option with a bad value gets the
        // message about its value and not a second one saying that it is missing.
        attempted.push_back(argument);
        GIVEN* earlier = find(argument);
        bool repeated = earlier != nullptr && argument->kind != ATCL_ARG_KIND_LIST;
        if (repeated)
            errors.push_back("ERROR: Option \"" + option + "\" of command \"" + command +
                             "\" is given more than once");
        // A flag takes no further word. When repeated it keeps its one record; the error has been
        // noted above.
        if (argument->kind == ATCL_ARG_KIND_FLAG) {
            if (earlier == nullptr) {
                m_given.emplace_back();
                m_given.back().definition = argument;
            }
            continue;
        }
        if (i + 1 >= words.size()) {
            errors.push_back("ERROR: Option \"" + option + "\" of command \"" + command + "\" needs a value");
            continue;
        }
        // The value is stepped over before the test for repetition. In "-a 1 -a 2" the 2 would
        // otherwise be read as a positional word and could cause a misleading second error.
        Tcl_Obj* value = words[++i];
        if (repeated)
            continue;
        const std::string text = Tcl_GetString(value);
        GIVEN given;
        given.definition = argument;
        if (argument->kind == ATCL_ARG_KIND_INT) {
            Tcl_WideInt number = 0;
            // Reading into a wide integer lets 2147483648 convert and then fail the range test,
            // where a narrowing cast would change its value. The null interpreter keeps Tcl from
            // leaving its own message in the result.
            if (Tcl_GetWideIntFromObj(nullptr, value, &number) != TCL_OK || number < INT_MIN || number > INT_MAX) {
                errors.push_back("ERROR: Option \"" + option + "\" of command \"" + command +
                                 "\" needs a signed 32-bit integer value, not \"" + text + "\"");
                continue;
            }
            given.int_value = static_cast<int>(number);
            given.value = hold(value);
        } else if (argument->kind == ATCL_ARG_KIND_LIST) {
            int count = 0;
            Tcl_Obj** elements = nullptr;
            if (Tcl_ListObjGetElements(nullptr, value, &count, &elements) != TCL_OK) {
                errors.push_back("ERROR: The value of option \"" + option + "\" of command \"" + command +
                                 "\" is not a valid Tcl list: \"" + text + "\"");
                continue;
            }
            // A repeated list option appends to its first record: "-l {a b} -l c" ends as one
            // record with a, b and c. An empty list still makes a record, so the getter returns an
            // empty vector and not null.
            GIVEN& target = earlier != nullptr ? *earlier : given;
            // Each element is held by itself because the array belongs to the list object and goes
            // away if Tcl converts that object to another type.
            for (int k = 0; k < count; ++k)
                target.list.push_back(hold(elements[k]));
            if (earlier != nullptr)
                continue;
        } else {
            if (argument->values != nullptr) {
                // The name function may know values that belong to other options of the package,
                // so its answer must also be in this option's own list. The 0 for an unknown name
                // is refused outright.
                int id_of_value = definition->value_from_name(text.c_str());
                bool allowed = false;
                for (const int* allowed_value = argument->values; *allowed_value != 0; ++allowed_value)
                    allowed = allowed || (id_of_value != 0 && *allowed_value == id_of_value);
                if (!allowed) {
                    errors.push_back("ERROR: Value \"" + text + "\" of option \"" + option + "\" of command \"" +
                                     command + "\" is not one of: " +
                                     atcl_kind_description(*cmd, argument).substr(std::strlen("one of: ")));
                    continue;
                }
                given.enum_value = id_of_value;
            }
            // Kept for enumerated options as well, so get_one_arg_option can return the word as it
            // was typed.
            given.value = hold(value);
        }
        // Reached only with a value that passed its checks; options with a refused value stay out
        // of m_given and appear in attempted alone.
        m_given.push_back(std::move(given));
    }

    // Help comes before the remaining checks and drops the errors collected so far, so it works on
    // an incomplete command line. m_parsed stays false: a handler has to look at help_shown and
    // return before it calls a getter.
    if (help != 0) {
        // Passed as an argument and not as the format, so a percent sign in a name is printed as
        // it stands.
        atcl_print_msg_impl("%s", cmd->help_text(help == 2).c_str());
        if (help_shown != nullptr)
            *help_shown = true;
        return TCL_OK;
    }

    auto was_attempted = [&](const ATCL_ARG_DEFINITION* option) {
        return std::find(attempted.begin(), attempted.end(), option) != attempted.end();
    };
    for (const ATCL_ARG_DEFINITION* option : cmd->options())
        if (!atcl_is_optional(option) && !was_attempted(option))
            errors.push_back("ERROR: Command \"" + command + "\" requires option \"-" +
                             cmd->argument_name(option->argument) + "\"");
    // Words fill the slots from left to right, so an empty slot means that too few were given.
    for (size_t k = 0; k < cmd->positionals().size(); ++k)
        if (!atcl_is_optional(cmd->positionals()[k]) && m_positional_values[k] == nullptr)
            errors.push_back("ERROR: Command \"" + command + "\" requires the positional argument <" +
                             cmd->argument_name(cmd->positionals()[k]->argument) + ">");
    // One member that was tried is enough, even if its value was refused; that error has its own
    // message already.
    for (const std::vector<int>& group : atcl_groups(definition->required_groups)) {
        bool any = std::any_of(group.begin(), group.end(),
                               [&](int id) { return was_attempted(cmd->find_argument(id)); });
        if (!any)
            errors.push_back("ERROR: Command \"" + command + "\" requires at least one of the options " +
                             atcl_option_list(*cmd, group, " or "));
    }
    // Counts the records in m_given, unlike the required groups, so an option with a refused value
    // does not add a conflict to its own error. The message names just the options that clash, not
    // the whole group.
    for (const std::vector<int>& group : atcl_groups(definition->exclusive_groups)) {
        std::vector<int> present;
        for (int id : group)
            if (find(cmd->find_argument(id)) != nullptr)
                present.push_back(id);
        if (present.size() > 1)
            errors.push_back("ERROR: Options " + atcl_option_list(*cmd, present, " and ") + " of command \"" +
                             command + "\" cannot be given together");
    }

    if (errors.empty()) {
        // The only place that opens the getters; after help or an error they end in an internal
        // error.
        m_parsed = true;
        return TCL_OK;
    }
    // Added after the test for errors, so that this hint does not itself make a call fail.
    errors.push_back("Type \"" + command + " -help\" for the options of the command.");
    // The newline goes in front of each line but the first, so the text has none at its end.
    for (const std::string& line : errors)
        m_error_text += (m_error_text.empty() ? "" : "\n") + line;
    atcl_error_msg_impl(nullptr, "%s", m_error_text.c_str());
    return TCL_ERROR;
}

// Common gate of the option getters. Misuse by the handler, such as an identifier the command
// lacks or a getter of the wrong kind, is an internal error; null is left to mean one thing only,
// that the user did not give the option.
const ATCL_ARGS::GIVEN* ATCL_ARGS::find_given(int argument, const char* getter, unsigned kind_mask) const {
    if (!m_parsed || m_cmd == nullptr)
        atcl_internal_error(std::string("ATCL_ARGS::") + getter + " before a successful parse", __LINE__);
    const ATCL_ARG_DEFINITION* definition = m_cmd->find_argument(argument);
    if (definition == nullptr || atcl_is_positional(definition))
        atcl_internal_error(std::string("ATCL_ARGS::") + getter + ": argument " + std::to_string(argument) +
                                " is not an option of command " + m_cmd->get_name(),
                            __LINE__);
    // Each kind is one bit of the mask. The mask for single values is 2 + 8 = 10; a list option
    // has kind 5 and so bit 32, which is not in 10, and the call is refused.
    if ((kind_mask & (1u << definition->kind)) == 0)
        atcl_internal_error(std::string("ATCL_ARGS::") + getter + ": option -" +
                                m_cmd->argument_name(argument) + " of command " + m_cmd->get_name() +
                                " is of another kind",
                            __LINE__);
    for (const GIVEN& given : m_given)
        if (given.definition == definition)
            return &given;
    return nullptr;
}

namespace {
constexpr unsigned atcl_mask(unsigned kind) { return 1u << kind; }
constexpr unsigned atcl_any_kind = atcl_mask(ATCL_ARG_KIND_FLAG) | atcl_mask(ATCL_ARG_KIND_ONE) |
                                   atcl_mask(ATCL_ARG_KIND_INT) | atcl_mask(ATCL_ARG_KIND_LIST);
constexpr unsigned atcl_value_kinds = atcl_mask(ATCL_ARG_KIND_ONE) | atcl_mask(ATCL_ARG_KIND_INT);
}  // namespace

// Accepts every kind, so a handler can also ask whether an option with a value was given at all.
bool ATCL_ARGS::get_no_arg_option(int argument) const {
    return find_given(argument, "get_no_arg_option", atcl_any_kind) != nullptr;
}

// The text belongs to the Tcl object held by this parse; copy it if it must outlast the next parse
// or this object.
const char* ATCL_ARGS::get_one_arg_option(int argument) const {
    const GIVEN* given = find_given(argument, "get_one_arg_option", atcl_value_kinds);
    return given != nullptr ? Tcl_GetString(given->value) : nullptr;
}

Tcl_Obj* ATCL_ARGS::get_tcl_obj_one_arg_option(int argument) const {
    const GIVEN* given = find_given(argument, "get_tcl_obj_one_arg_option", atcl_value_kinds);
    return given != nullptr ? given->value : nullptr;
}

int ATCL_ARGS::get_enum_arg_option(int argument) const {
    const GIVEN* given = find_given(argument, "get_enum_arg_option", atcl_mask(ATCL_ARG_KIND_ONE));
    // find_given has already made sure that the option exists, so the lookup cannot be null here.
    // The test runs whether or not the option was given, so a wrong getter shows up on the first
    // call.
    if (m_cmd->find_argument(argument)->values == nullptr)
        atcl_internal_error("ATCL_ARGS::get_enum_arg_option: option -" + m_cmd->argument_name(argument) +
                                " of command " + m_cmd->get_name() + " has no allowed values",
                            __LINE__);
    // Zero is free to mean absent because it ends the list of allowed values and so cannot be one
    // of them.
    return given != nullptr ? given->enum_value : 0;
}

int ATCL_ARGS::get_int_arg_option(int argument, bool& given_out) const {
    const GIVEN* given = find_given(argument, "get_int_arg_option", atcl_mask(ATCL_ARG_KIND_INT));
    // Needed to tell a given value of 0 from an absent option, as both return 0.
    given_out = given != nullptr;
    return given != nullptr ? given->int_value : 0;
}

const std::vector<Tcl_Obj*>* ATCL_ARGS::get_tcl_obj_mult_arg_option(int argument) const {
    const GIVEN* given = find_given(argument, "get_tcl_obj_mult_arg_option", atcl_mask(ATCL_ARG_KIND_LIST));
    // Points into m_given, so the vector lasts only until the next parse or the end of this
    // object.
    return given != nullptr ? &given->list : nullptr;
}

// The position counts from 0 among the positional arguments in definition order; it is not an
// argument identifier as in the other getters.
Tcl_Obj* ATCL_ARGS::get_tcl_obj_one_arg_pos_option(int position) const {
    if (!m_parsed || m_cmd == nullptr)
        atcl_internal_error("ATCL_ARGS::get_tcl_obj_one_arg_pos_option before a successful parse", __LINE__);
    if (position < 0 || static_cast<size_t>(position) >= m_positional_values.size())
        atcl_internal_error("ATCL_ARGS::get_tcl_obj_one_arg_pos_option: command " + std::string(m_cmd->get_name()) +
                                " has no positional argument " + std::to_string(position),
                            __LINE__);
    return m_positional_values[static_cast<size_t>(position)];
}
