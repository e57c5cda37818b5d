/*
 * Turns assignments into text, takes small texts apart and looks up project assignments by name.
 * The RTL parameter parser is built on the splitter and the trimmer, so which values it accepts
 * follows from how those two treat empty pieces and blanks. Quoting prefers braces and falls back
 * to the character escaper when braces would not keep the text literal.
 */
#include "asgn/vesk_assignment_utils.h"

#include <cctype>

#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "mirv/mirv.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_utils.h"

std::string vesk_assignment_to_string(const HDB_ASSIGNMENT* a) {
    // A null assignment yields just the column labels; one without a section prints an empty
    // section text.
    if (!a) return "name  value  target  param  source  destination  section ";
    const HDB_SECTION* s = a->get_section();
    // The hierarchy database keeps no separate destination text; it prints empty.
    return vesk_safe_sprintf("name %s value %s target %s param %s source %s destination %s section %s",
                             a->get_name().c_str(), a->get_value_str().c_str(), a->get_target_str().c_str(),
                             a->get_parameter_str().c_str(), a->get_source_str().c_str(), "",
                             s ? s->get_name().c_str() : "");
}

void vesk_set_user_entered_flag(HDB_INSTANCE_NAME* iname, bool debug) {
    // Testing the flag first means the debug line appears only when the flag really changes.
    if (!iname || iname->test_flag(HDB_INSTANCE_NAME_FLAG_USER_ENTERED)) return;
    iname->set_flag(HDB_INSTANCE_NAME_FLAG_USER_ENTERED);
    if (debug) {
        std::string path = iname->get_short_hpath();
        vesk_debug_msg(2, "%s", vesk_safe_sprintf("    Set USER_ENTERED flag on name %s", path.c_str()).c_str());
    }
}

std::vector<std::string> vesk_split_string(const std::string& text, char delimiter) {
    std::vector<std::string> pieces;
    size_t start = 0;
    // "a,,b," gives "a", "" and "b", since start equals the size after the last delimiter; ","
    // alone gives one empty piece.
    while (start < text.size()) {
        size_t end = text.find(delimiter, start);
        if (end == std::string::npos) {
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::string vesk_trim_blanks(const std::string& text) {
    size_t first = text.find_first_not_of(" \t");
    // An all-blank text must leave here, because substr throws when its start is npos.
    if (first == std::string::npos) return {};
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool vesk_parse_rtl_parameter_value(const std::string& value, const std::string& msg_text,
                                    std::string& param_name, std::string& param_value) {
    std::vector<std::string> pieces = vesk_split_string(value, '=');
    // The splitter drops an empty tail, so "N=" has one piece and is rejected, as is "N=1=2" with
    // three; "N= " passes with an empty value.
    if (pieces.size() != 2) {
        vesk_post(VESK_MSG::EVESK_RTL_PARAMETER_ASSIGNMENT_FORMAT_ERROR(msg_text));
        return false;
    }
    std::string name = vesk_trim_blanks(pieces[0]);
    std::string val = vesk_trim_blanks(pieces[1]);
    bool blank_inside = false;
    // Only the name may not hold blanks: "N = 1 2" gives "N" and "1 2". The unsigned char keeps
    // the isspace argument in its valid range.
    for (unsigned char c : name) blank_inside = blank_inside || std::isspace(c);
    if (name.empty() || blank_inside) {
        vesk_post(VESK_MSG::EVESK_RTL_PARAMETER_ASSIGNMENT_FORMAT_ERROR(msg_text));
        return false;
    }
    param_name = std::move(name);
    param_value = std::move(val);
    return true;
}

std::string vesk_tcl_quote(const std::string& text) {
    if (text.empty()) return "{}";
    // Even balanced braces rule out bracing: "a[0]" becomes {a[0]}, but "a{0}" becomes a\{0\}.
    bool braceable = true;
    for (char c : text)
        if (c == '{' || c == '}' || c == '\\' || c == '\n' || c == '\r') braceable = false;
    if (braceable) return "{" + text + "}";
    return vesk_tcl_escape_chars(text);
}

std::string vesk_tcl_escape_chars(const std::string& text) {
    std::string out;
    // No character grows to more than two, so this reservation is enough.
    out.reserve(text.size() * 2);
    for (char c : text) {
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\\': case '{': case '}': case '[': case ']': case '$': case ';': case '"': case ' ':
            out += '\\';
            out += c;
            break;
        default: out += c;
        }
    }
    return out;
}

const HDB_CREATE_ASGN_INFO* vesk_project_assignment_to(CMP_FACADE* facade, const HDB_INSTANCE_NAME* iname,
                                                       int variable) {
    HDB_NAMESPACE* project = facade ? facade->get_global_namespace() : nullptr;
    if (iname == nullptr || project == nullptr || project == iname->get_namespace()) return nullptr;
    const std::string path = iname->get_short_hpath();
    const HDB_CREATE_ASGN_INFO* last = nullptr;
    for (const auto& assignment : project->get_global_section()->all_assignments()) {
        const HDB_CREATE_ASGN_INFO& info = assignment->info();
        if (info.variable != variable) continue;
        // A target matches with or without its leading bar.
        if (gen_stricmp(info.target, path) != 0 && gen_stricmp("|" + info.target, path) != 0) continue;
        // No early exit here, so a later match replaces an earlier one.
        last = &info;
    }
    return last;
}
