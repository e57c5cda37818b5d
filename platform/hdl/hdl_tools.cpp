/*
 * Prepares file names and settings for yosys and ghdl runs, scans Verilog and ghdl library text
 * without parsing it in full, and puts the tools' diagnostics into this system's terms. A source
 * path can go out shortened against a folder captured at load time, and a reported name is joined
 * to that same folder on its way back. The Verilog scans walk the text with HDL_SCAN_CURSOR, and
 * each round of their loops has to move it on. Implicit-net warnings must be examined in yosys's
 * raw wording, before hdl_front_end_warning changes their quotes. What lasts between calls is
 * constant: the base folder, the message pieces and the compiled patterns.
 */
#include "hdl/hdl_tools.h"

#include "cfg/cfg.h"
#include "hdl/hdl_verilog_scan.h"
#include "ipc/ipc_tool.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string_view>

double hdl_tool_time_limit() {
    return static_cast<double>(
        cfg_get_int_value(ipc_tool_time_limit_setting(IPC_TOOL_YOSYS), IPC_TOOL_DEFAULT_TIME_LIMIT));
}

// Binary mode keeps the bytes as they are, so a '\r' before a line break stays in the text. An
// empty file and one that cannot be opened give the same result, and callers cannot tell them
// apart.
std::string hdl_read_text_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string hdl_file_argument(const std::string& path) {
    return !path.empty() && path[0] == '-' ? "./" + path : path;
}

// An empty result means refusal and cannot be mistaken for a quoted name, which holds at least its
// two quotes. An empty path is refused as well.
std::string hdl_yosys_quote(const std::string& path) {
    if (path.empty()) return {};
    for (char c : path)
        if (c == '"' || c == '\n' || c == '\r' || c == '\0') return {};
    return "\"" + path + "\"";
}

namespace {
// The folder this process runs in as the library is loaded, before any
// script of the user's may change it: the launcher starts yosys there.
std::string base_folder_now() {
    // The error_code form does not throw on a failed lookup; an exception here, during static
    // initialization, would end the program. An empty folder then turns name shortening off.
    std::error_code ec;
    std::string cwd = std::filesystem::current_path(ec).string();
    return ec ? std::string() : cwd;
}
// Filled by dynamic initialization and const from then on, so static initializers in other source
// files must not rely on it.
const std::string g_base_folder = base_folder_now();
}  // namespace

const std::string& hdl_yosys_base_folder() { return g_base_folder; }

std::string hdl_yosys_read_name(const std::string& full) {
    const std::string& base = hdl_yosys_base_folder();
    // With base "/work/a", "/work/a/src/t.v" passes and "/work/ab/t.v" fails on the slash test.
    // Asking for more than base.size() + 1 characters leaves at least one after the slash, so
    // name[0] below exists.
    if (base.empty() || base == "/" || full.size() <= base.size() + 1 || full.compare(0, base.size(), base) != 0 ||
        full[base.size()] != '/')
        return full;
    std::string name = full.substr(base.size() + 1);
    // A doubled slash, as in "/work/a//t.v", would leave "/t.v", which names a file at the root
    // instead.
    if (name[0] == '-' || name[0] == '/') return full;
    std::error_code ec;
    // Asked on each call, since a script may have changed the folder since load; a relative name
    // would then point elsewhere. A failed lookup also falls back to the full path.
    if (std::filesystem::current_path(ec).string() != base || ec) return full;
    return name;
}

// Empty and absolute names come back unchanged, so making a name whole a second time does no harm.
std::string hdl_yosys_full_name(std::string name) {
    const std::string& base = hdl_yosys_base_folder();
    if (name.empty() || name[0] == '/' || base.empty()) return name;
    return base + "/" + name;
}

void hdl_yosys_full_names(std::vector<IPC_DIAGNOSTIC>* diagnostics) {
    for (IPC_DIAGNOSTIC& d : *diagnostics) d.file = hdl_yosys_full_name(std::move(d.file));
}

bool hdl_is_plain_identifier(const std::string& s) {
    // The casts matter: the <cctype> functions are undefined for negative values, which a plain
    // char holding a non-ASCII byte may have.
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$')) return false;
    return true;
}

// Stricter than hdl_yosys_quote, because no quotes protect the word: a blank would split it, ';'
// would end the command and '#' would start a comment.
bool hdl_yosys_plain_word(const std::string& path) {
    if (path.empty()) return false;
    for (char c : path)
        if (std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == ';' || c == '#' || c == '\\' ||
            c == '\0')
            return false;
    return path[0] != '-';
}

namespace {

// Position of the first plain '=' (not part of "==", "<=", ">=", "!=", "===") at or after from.
size_t assignment_sign(const std::string& line, size_t from) {
    // In "a == b = c" the search meets the '=' at 2, jumps over the run to the blank at 4, goes on
    // from 5 and returns 7. The character jumped to is not '=', so searching from the one after it
    // loses nothing.
    for (size_t i = line.find('=', from); i != std::string::npos; i = line.find('=', i + 1)) {
        char before = i > 0 ? line[i - 1] : ' ', after = i + 1 < line.size() ? line[i + 1] : ' ';
        if (after == '=') {
            i = line.find_first_not_of('=', i);
            if (i == std::string::npos) break;
            continue;
        }
        if (before != '<' && before != '>' && before != '!' && before != '=') return i;
    }
    return std::string::npos;
}

// Whether the name at [pos, pos+len) is a named port connection ".p(name)".
bool named_connection(const std::string& line, size_t pos, size_t len) {
    size_t open = line.find_last_not_of(" \t", pos == 0 ? std::string::npos : pos - 1);
    size_t close = line.find_first_not_of(" \t", pos + len);
    if (open == std::string::npos || line[open] != '(' || close == std::string::npos || line[close] != ')') return false;
    size_t port_end = open == 0 ? std::string::npos : line.find_last_not_of(" \t", open - 1);
    if (port_end == std::string::npos || !hdl_ident_char(line[port_end])) return false;
    size_t port = port_end;
    while (port > 0 && hdl_ident_char(line[port - 1])) --port;
    size_t dot = port == 0 ? std::string::npos : line.find_last_not_of(" \t", port - 1);
    return dot != std::string::npos && line[dot] == '.';
}

}  // namespace

bool hdl_implicit_net_is_error(const std::string& line, const std::string& name) {
    if (name.empty()) return false;
    size_t code_end = line.find("//");
    std::string code = line.substr(0, code_end);
    size_t assign = code.find("assign");
    // Stays npos when the '=' is not on this line. As an upper bound that puts every name after
    // "assign" on the left side, which suits an assignment continued on the next line.
    size_t assign_eq = assign == std::string::npos ? std::string::npos : assignment_sign(code, assign);
    size_t first_eq = assignment_sign(code, 0);
    // A name may occur several times, and one bad use is enough. In "assign y = a & y;" the y at 7
    // is passed over as the target, while the y at 15 lies after the '=' at 9 and makes the line
    // an error.
    for (size_t pos = code.find(name); pos != std::string::npos; pos = code.find(name, pos + 1)) {
        bool starts = pos == 0 || !hdl_ident_char(code[pos - 1]);
        bool ends = pos + name.size() >= code.size() || !hdl_ident_char(code[pos + name.size()]);
        if (!starts || !ends || named_connection(code, pos, name.size())) continue;
        if (assign != std::string::npos && pos > assign && pos < assign_eq) continue;  // left of assign
        if (first_eq != std::string::npos && pos > first_eq) return true;
    }
    return false;
}

namespace {

// Line n (from 1) of a text, "" when it has none.
std::string text_line(const std::string& text, int n) {
    size_t begin = 0;
    for (int k = 1; k < n; ++k) {
        begin = text.find('\n', begin);
        if (begin == std::string::npos) return {};
        ++begin;
    }
    size_t end = text.find('\n', begin);
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// These pieces must match yosys's wording byte for byte, as they are compared with its messages.
// They also build the message for a use under none, so hdl_is_nettype_none_error recognizes that
// one too.
const std::string kImplicitHead = "Identifier `\\";
const std::string kImplicitTail = "' is implicitly declared";
const std::string kNettypeNoneTail = " and `default_nettype is set to none.";

}  // namespace

bool hdl_default_nettype_none_at(const std::string& text, int line) {
    bool none = false;
    HDL_SCAN_CURSOR cursor(text);
    // Stops on reaching the line asked about, so a directive on that line does not count for it.
    while (!cursor.done() && static_cast<int>(cursor.line) < line) {
        if (cursor.comment_or_string()) continue;
        if (cursor.at() != '`') {
            cursor.step();
            continue;
        }
        cursor.step();
        if (cursor.identifier_view() != "default_nettype") continue;
        cursor.skip_blanks();
        // Each directive replaces the one before it, so `default_nettype wire after a none turns
        // the result back to false.
        none = cursor.identifier_view() == "none";
    }
    return none;
}

bool hdl_is_nettype_none_error(const std::string& text) {
    return text.rfind(kImplicitHead, 0) == 0 && text.find(kImplicitTail + kNettypeNoneTail) != std::string::npos;
}

std::vector<HDL_IMPLICIT_NET_ERROR> hdl_implicit_net_errors(const std::vector<IPC_DIAGNOSTIC>& diagnostics) {
    std::vector<HDL_IMPLICIT_NET_ERROR> out;
    std::map<std::string, std::string> texts;  // each source read once
    for (const IPC_DIAGNOSTIC& d : diagnostics) {
        // Errors are left out because yosys has already reported those itself; only warnings need
        // raising.
        if (d.is_error() || d.text.rfind(kImplicitHead, 0) != 0) continue;
        size_t end = d.text.find(kImplicitTail, kImplicitHead.size());
        // Nothing but the full stop may follow the tail, which keeps other messages with the same
        // beginning out.
        if (end == std::string::npos || d.text.compare(end + kImplicitTail.size(), std::string::npos, ".") != 0)
            continue;
        std::string name = d.text.substr(kImplicitHead.size(), end - kImplicitHead.size());
        // A file that cannot be read is held as empty text. Neither test below can then succeed,
        // so its warnings add no error.
        auto [it, fresh] = texts.try_emplace(d.file);
        if (fresh) it->second = hdl_read_text_file(d.file);
        // The none test comes first because under none the place of the use no longer matters.
        // Without none, the source line has to show that the use is an error.
        if (hdl_default_nettype_none_at(it->second, d.line))
            out.push_back({d.text.substr(0, end + kImplicitTail.size()) + kNettypeNoneTail, d.file, d.line});
        else if (hdl_implicit_net_is_error(text_line(it->second, d.line), name))
            out.push_back({"object \"" + name + "\" is not declared", d.file, d.line});
    }
    return out;
}

std::vector<HDL_UNIT_DECL> hdl_scan_verilog_units(const std::string& text) {
    std::vector<HDL_UNIT_DECL> out;
    HDL_SCAN_CURSOR cursor(text);
    std::string pending;  // keyword waiting for its name
    while (!cursor.done()) {
        const char c = cursor.text[cursor.i];
        if (hdl_ident_start(c)) {  // the most of a text
            const std::string_view word = cursor.identifier_view();
            if (!pending.empty()) {
                // Keeps the keyword pending, so "module automatic foo" is recorded as foo. The
                // cursor is already past the word, so the loop still moves on.
                if (word == "automatic" || word == "static") continue;
                out.push_back({std::string(word), static_cast<int>(cursor.line), pending});
                pending.clear();
            } else if (word == "module" || word == "macromodule" || word == "interface" || word == "program" ||
                       word == "primitive" || word == "package") {
                pending = std::string(word);
            }
        } else if (c == '\n') {
            // Line breaks go through step(), which keeps cursor.line right. The last branch moves
            // the index directly and depends on never meeting one.
            cursor.step();
        } else if (cursor.comment_or_string()) {
        } else if (c == '\\') {  // escaped identifier: up to white space
            cursor.step();
            const size_t s = cursor.i;
            while (!cursor.done() && !std::isspace(static_cast<unsigned char>(cursor.at()))) cursor.step();
            if (!pending.empty()) {
                // The name is kept without its backslash. The scan stopped before the white space,
                // so cursor.line is still the line of the name.
                out.push_back({text.substr(s, cursor.i - s), static_cast<int>(cursor.line), pending});
                pending.clear();
            }
        } else if (c == '`') {  // compiler directive or macro use: not a name
            cursor.step();
            if (cursor.identifier_view() == "define") cursor.skip_logical_line();  // a macro body is no declaration
        } else {
            // Punctuation or a digit where the name should be drops the keyword, so a later word
            // is not taken for the unit's name. In "module `NAME (" the macro is passed over and
            // the '(' clears the keyword.
            if (!pending.empty() && !std::isspace(static_cast<unsigned char>(c))) pending.clear();
            ++cursor.i;  // no line break
        }
    }
    return out;
}

// The set holds views, so the strings behind `modules` must live until the call returns. The
// result holds copies.
std::vector<HDL_MODULE_USES> hdl_scan_verilog_module_uses(const std::string& text,
                                                          const std::unordered_set<std::string_view>& modules) {
    std::vector<HDL_MODULE_USES> out;
    HDL_SCAN_CURSOR cursor(text);
    bool naming = false;  // after "module": the next word is the module's name
    bool inside = false;
    while (!cursor.done()) {
        const char c = cursor.text[cursor.i];
        if (hdl_ident_start(c)) {
            const std::string_view word = cursor.identifier_view();
            if (naming) {
                out.push_back({std::string(word), {}});
                naming = false;
                inside = true;
            } else if (word == "module" || word == "macromodule") {
                naming = true;
            } else if (word == "endmodule") {
                inside = false;
            } else if (inside && word != out.back().module && modules.count(word)) {
                // Looks ahead with its own index, leaving the cursor and its line count alone.
                // "fifo #(8) u0" gives {fifo, true} and "fifo u0" gives {fifo, false}. Only white
                // space is skipped on the way to the '#'.
                size_t k = cursor.i;
                while (k < text.size() && std::isspace(static_cast<unsigned char>(text[k]))) ++k;
                out.back().uses.emplace_back(std::string(word), k < text.size() && text[k] == '#');
            }
        } else if (c == '\n') {
            cursor.step();
        } else if (cursor.comment_or_string()) {
        } else if (c == '\\') {  // escaped identifier: up to white space
            naming = false;
            while (!cursor.done() && !std::isspace(static_cast<unsigned char>(cursor.at()))) cursor.step();
        } else if (c == '`') {  // compiler directive or macro use: not a name
            cursor.step();
            if (cursor.identifier_view() == "define") cursor.skip_logical_line();
        } else {
            if (naming && !std::isspace(static_cast<unsigned char>(c))) naming = false;
            ++cursor.i;  // no line break
        }
    }
    return out;
}

void hdl_scan_verilog_macros(const std::string& text, std::vector<std::pair<std::string, int>>& definitions,
                             std::vector<std::pair<std::string, int>>& references) {
    static const char* directives[] = {"define", "undef", "ifdef", "ifndef", "elsif", "else", "endif", "include",
                                       "timescale", "resetall", "celldefine", "endcelldefine", "default_nettype",
                                       "line", "undefineall", "begin_keywords", "end_keywords", "pragma",
                                       "unconnected_drive", "nounconnected_drive", "__FILE__", "__LINE__"};
    // Strings are read as text here: a directive in one counts.
    HDL_SCAN_CURSOR cursor(text);
    std::string_view body;
    while (!cursor.done()) {
        if (cursor.comment(&body)) continue;
        if (cursor.at() != '`') {
            // The step has to come before skip_to: the cursor may stand on a '/' that opens no
            // comment, and skip_to would stop there again without end.
            cursor.step();
            cursor.skip_to<'/', '`'>();
            continue;
        }
        cursor.step();
        const int line = static_cast<int>(cursor.line);
        const std::string_view word = cursor.identifier_view();
        // The body is not skipped after the name, so "`define W `N" records W as a definition and
        // N as a reference. Repeated names are kept, each with its line.
        if (word == "define") {
            cursor.skip_blanks();
            const std::string_view name = cursor.identifier_view();
            if (!name.empty()) definitions.emplace_back(std::string(name), line);
        } else if (word == "ifdef" || word == "ifndef" || word == "elsif" || word == "undef") {
            cursor.skip_blanks();
            const std::string_view name = cursor.identifier_view();
            if (!name.empty()) references.emplace_back(std::string(name), line);
        } else {
            // A word outside the directive list counts as a macro use, so a directive missing from
            // the list would be reported as a reference.
            bool directive = false;
            for (const char* d : directives) directive = directive || word == d;
            if (!directive && !word.empty()) references.emplace_back(std::string(word), line);
        }
    }
}

std::vector<HDL_VHDL_UNIT> hdl_parse_ghdl_library(const std::string& cf_text, const std::string& file_fullpath) {
    // The folder is in group 1 when quoted and in group 2 when bare; the file name is in group 3.
    // A line such as "file . "a.vhd" ...:" gives "." and "a.vhd".
    static const std::regex file_re(R"re(^file\s+(?:"([^"]*)"|(\S+))\s+"([^"]*)".*:$)re");
    static const std::regex unit_re(R"(^\s+(entity|package|configuration)\s+(\S+)(?:\s+of\s+\S+)?\s+at\s+([0-9]+)\(.*$)");
    std::vector<HDL_VHDL_UNIT> out;
    // Unit lines belong to the nearest file line above them, so the flag is set afresh at each
    // file line and stays until the next.
    bool in_file = false;
    std::error_code ec;
    auto wanted = std::filesystem::weakly_canonical(file_fullpath, ec);
    for (const auto& line : ipc_split_lines(cf_text)) {
        std::smatch m;
        if (std::regex_match(line, m, file_re)) {
            std::string dir = m[1].matched ? m[1].str() : m[2].str(), name = m[3];
            std::filesystem::path p = (dir == "." || dir.empty()) ? std::filesystem::path(name)
                                                                 : std::filesystem::path(dir) / name;
            // Both paths are normalized the same way, so a link or a ".." in one of them does not
            // hide a match. A relative path is resolved from the current folder.
            in_file = std::filesystem::weakly_canonical(p, ec) == wanted;
        } else if (in_file && std::regex_match(line, m, unit_re)) {
            if (m[1] == "package" && line.find("package body") != std::string::npos) continue;
            out.push_back({m[1], m[2], ipc_line_number(m[3])});
        }
    }
    return out;
}

namespace {

// Warning texts of the front end that name the tool, in this system's words.
struct WARNING_WORDS {
    const char* tool_text;
    const char* own_text;
};
// tool_text is looked for as a plain substring before the quotes are rewritten, so a new row needs
// the tool's own spelling, `\name' included.
constexpr WARNING_WORDS warning_words[] = {
    {"Yosys has only limited support for tri-state logic at the moment.",
     "Tri-state logic is only partly supported."},
};

}  // namespace

IPC_DIAGNOSTIC hdl_front_end_warning(const IPC_DIAGNOSTIC& warning) {
    IPC_DIAGNOSTIC out = warning;
    if (out.file.empty()) {
        // A place at the end of the text: "(FILE:LINE)", "See FILE:LINE" or
        // "at FILE:LINE", the line perhaps with columns and a range.
        static const std::regex place(
            R"((?:\s*\(([^()\s]+):(\d+)(?:\.\d+)?(?:-\d+(?:\.\d+)?)?\)|\s+(?:[Ss]ee|at)\s+([^\s]+):(\d+)(?:\.\d+)?(?:-\d+(?:\.\d+)?)?)\.?\s*$)");
        std::smatch m;
        if (std::regex_search(out.text, m, place)) {
            const bool parenthesized = m[1].matched;
            out.file = hdl_yosys_full_name(parenthesized ? m[1].str() : m[3].str());
            out.line = std::stoi(parenthesized ? m[2].str() : m[4].str());
            // The match refers into out.text, so file and line have to be taken from it before
            // this assignment changes the string.
            out.text = out.text.substr(0, static_cast<size_t>(m.position(0)));
            if (!out.text.empty() && out.text.back() != '.') out.text += '.';
        }
    }
    for (const WARNING_WORDS& w : warning_words)
        if (size_t at = out.text.find(w.tool_text); at != std::string::npos)
            out.text.replace(at, std::string_view(w.tool_text).size(), w.own_text);
    // The tool quotes names as `\name' (and internal ones as `$name').
    static const std::regex quoted(R"(`\\?([^'`]*)')");
    out.text = std::regex_replace(out.text, quoted, "\"$1\"");
    return out;
}
