// Text utilities shared by the assignment import into partitions, the
// assignment listings, elaboration and partition restructuring: a one-line
// text of an assignment, the USER_ENTERED mark of a name, the RTL_PARAMETER
// value parser, and the quoting of names and values written into SDC or Tcl
// text. No state; all run on the caller's thread.
#pragma once

#include <string>
#include <vector>

class CMP_FACADE;
class HDB_ASSIGNMENT;
class HDB_INSTANCE_NAME;
struct HDB_CREATE_ASGN_INFO;

// "name %s value %s target %s param %s source %s destination %s section %s".
std::string vesk_assignment_to_string(const HDB_ASSIGNMENT* assignment);

// The last of the project's assignments of the variable whose target is the
// name's path: the project's instance assignments stay in the compilation's
// global namespace, which a design's own names do not see. Null when there
// is none, no compiler facade or global namespace, or the name is in it.
const HDB_CREATE_ASGN_INFO* vesk_project_assignment_to(CMP_FACADE* facade, const HDB_INSTANCE_NAME* iname,
                                                       int variable);

// Sets the USER_ENTERED flag of iname (null: nothing) when it is not set yet;
// with debug a level-2 line names the path.
void vesk_set_user_entered_flag(HDB_INSTANCE_NAME* iname, bool debug);

// Splits "name=value". On success writes both outputs and returns true; on a
// malformed text posts EVESK_RTL_PARAMETER_ASSIGNMENT_FORMAT_ERROR with
// msg_text and returns false, leaving the outputs alone.
bool vesk_parse_rtl_parameter_value(const std::string& value, const std::string& msg_text,
                                    std::string& param_name, std::string& param_value);

// Pieces between delimiters; empty pieces inside and before a leading
// delimiter stay; nothing after a final delimiter; no piece for "".
std::vector<std::string> vesk_split_string(const std::string& text, char delimiter);

// The text without leading and trailing ' ' and '\t'.
std::string vesk_trim_blanks(const std::string& text);

// One Tcl word that stands for exactly this text when a Tcl (or SDC) reader
// evaluates it: braced when braces keep it literal, else every character
// that Tcl treats specially is backslash-escaped and newlines become "\n".
// So a name holding '}', '[', '$', ';' or a newline cannot change what the
// command does.
std::string vesk_tcl_quote(const std::string& text);

// The text with every character that Tcl treats specially inside a word
// ('\\', braces, brackets, '$', ';', '"', blanks) backslash-escaped and
// newlines written "\\n": for splicing a name into the middle of an SDC or
// Tcl word, where it stays literal text of that word.
std::string vesk_tcl_escape_chars(const std::string& text);
