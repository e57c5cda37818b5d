// A single pass over each source text: comments and strings are stepped
// over, so that neither a macro name in a comment nor a comment marker in
// a string is taken for what it is not.
#include "analysis/vesk_analysis_usage_scan.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <sstream>
#include <set>
#include <string_view>

#include "fio/fio.h"

namespace {

// Compiler directives that are no macro references.
const std::set<std::string> kDirectives = {
    "include",    "ifdef",         "ifndef",         "else",          "elsif",        "endif",
    "timescale",  "default_nettype", "resetall",     "celldefine",    "endcelldefine", "line",
    "pragma",     "begin_keywords", "end_keywords",  "unconnected_drive", "nounconnected_drive",
    "undefineall", "__FILE__",     "__LINE__",
};

bool is_ident_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool is_ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

std::string trim(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Whether a word is the lowercase keyword in any case.
bool is_keyword(std::string_view word, std::string_view keyword) {
    return word.size() == keyword.size() &&
           std::equal(word.begin(), word.end(), keyword.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

}  // namespace

// A cursor over one text that counts lines as it moves.
struct VESK_SCAN_CURSOR {
    const std::string& text;
    size_t i = 0;
    unsigned line = 1;

    bool done() const { return i >= text.size(); }
    char at(size_t k = 0) const { return i + k < text.size() ? text[i + k] : '\0'; }
    void step() {
        if (text[i] == '\n') ++line;
        ++i;
    }
    // Steps to the next of the stop characters (or to the end).
    void skip_to_any(const char* stops) {
        const size_t next = std::min(text.find_first_of(stops, i), text.size());
        line += static_cast<unsigned>(std::count(text.data() + i, text.data() + next, '\n'));
        i = next;
    }
    void skip_blanks() {
        while (!done() && (at() == ' ' || at() == '\t')) step();
    }
    std::string identifier() { return std::string(identifier_view()); }
    // The identifier at the cursor, as a view into the text.
    std::string_view identifier_view() {
        const size_t start = i;
        while (!done() && is_ident_char(at())) step();
        return std::string_view(text).substr(start, i - start);
    }
    // "(...)" with nested parentheses, from an opening one at the cursor.
    std::string parenthesised() {
        const size_t start = i;
        int depth = 0;
        do {
            if (at() == '(') ++depth;
            if (at() == ')') --depth;
            step();
        } while (!done() && depth > 0);
        return text.substr(start, i - start);
    }
    // The rest of a logical line: a backslash before the line break joins
    // the next line; a "//" comment ends the text.
    std::string rest_of_line() {
        std::string out;
        while (!done() && at() != '\n') {
            if (at() == '\\' && (at(1) == '\n' || (at(1) == '\r' && at(2) == '\n'))) {
                out += ' ';
                while (at() != '\n') step();
                step();
                continue;
            }
            if (at() == '/' && at(1) == '/') {
                while (!done() && at() != '\n') step();
                break;
            }
            out += at();
            step();
        }
        return trim(out);
    }
    // Steps over a comment or a string at the cursor; its text (comments
    // only) and whether there was one.
    bool comment(std::string& body, bool vhdl) {
        const char* line_marker = vhdl ? "--" : "//";
        if (at() == line_marker[0] && at(1) == line_marker[1]) {
            const size_t start = i + 2;
            while (!done() && at() != '\n') step();
            body = text.substr(start, i - start);
            return true;
        }
        if (!vhdl && at() == '/' && at(1) == '*') {
            step();
            step();
            const size_t start = i;
            while (!done() && !(at() == '*' && at(1) == '/')) step();
            body = text.substr(start, i - start);
            if (!done()) {
                step();
                step();
            }
            return true;
        }
        return false;
    }
    bool string_literal() {
        if (at() != '"') return false;
        step();
        while (!done() && at() != '"' && at() != '\n') {
            if (at() == '\\' && at(1) != '\n') step();
            step();
        }
        if (at() == '"') step();
        return true;
    }
};

namespace {

using CURSOR = VESK_SCAN_CURSOR;

bool is_pragma(const std::string& comment) {
    const std::string text = lower(trim(comment));
    auto starts = [&text](const std::string& word) {
        return text.compare(0, word.size(), word) == 0 && (text.size() == word.size() || !is_ident_char(text[word.size()]));
    };
    return starts("synthesis") || starts("pragma");
}

}  // namespace

VESK_MACRO_SCANNER::VESK_MACRO_SCANNER(const std::map<std::string, std::string>& settings) {
    for (const auto& [name, value] : settings) m_defined[name] = {value, VESK_MACRO_FROM_SETTINGS};
}

bool VESK_MACRO_SCANNER::active() const { return m_conditions.empty() || m_conditions.back().active; }

// `ifdef, `ifndef, `elsif, `else and `endif: only the branches taken count.
bool VESK_MACRO_SCANNER::conditional(const std::string& word, CURSOR& cursor) {
    auto defined = [&cursor, this] {
        cursor.skip_blanks();
        return m_defined.count(cursor.identifier()) != 0;
    };
    if (word == "ifdef" || word == "ifndef") {
        const bool on = defined() == (word == "ifdef");
        m_conditions.push_back({active(), active() && on, on});
        return true;
    }
    if (m_conditions.empty()) return false;
    CONDITION& top = m_conditions.back();
    if (word == "elsif") {
        const bool on = defined();
        top.active = top.outer_active && !top.taken && on;
        top.taken = top.taken || on;
        return true;
    }
    if (word == "else") {
        top.active = top.outer_active && !top.taken;
        top.taken = true;
        return true;
    }
    if (word == "endif") {
        m_conditions.pop_back();
        return true;
    }
    return false;
}

void VESK_MACRO_SCANNER::scan(const std::string& file, const std::string& text, VESK_MACRO_USAGE_MAP& out) {
    CURSOR cursor{text};
    m_conditions.clear();
    std::string ignored;
    while (!cursor.done()) {
        if (cursor.comment(ignored, false) || cursor.string_literal()) continue;
        if (cursor.at() != '`') {
            // Nothing but a comment, a string or a directive matters here.
            cursor.step();
            cursor.skip_to_any("/\"`");
            continue;
        }
        cursor.step();
        const unsigned line = cursor.line;
        const std::string word = cursor.identifier();
        if (conditional(word, cursor)) continue;
        if (word.empty() || kDirectives.count(word) || !active()) continue;
        VESK_MACRO_EVENT event;
        event.line = line;
        std::string name = word;
        if (word == "define" || word == "undef") {
            cursor.skip_blanks();
            name = cursor.identifier();
            if (name.empty()) continue;
        }
        if (word == "define") {
            if (cursor.at() == '(') event.arguments = cursor.parenthesised();
            event.value = cursor.rest_of_line();
            m_defined[name] = {event.value, VESK_MACRO_FROM_SOURCE};
        } else if (word == "undef") {
            event.kind = VESK_MACRO_UNDEFINITION;
            m_defined.erase(name);
        } else {
            event.kind = VESK_MACRO_REFERENCE;
            if (cursor.at() == '(') event.arguments = cursor.parenthesised();
            if (auto it = m_defined.find(name); it != m_defined.end()) {
                event.value = it->second.value;
                event.source = it->second.source;
            }
        }
        out[file][name].push_back(std::move(event));
    }
}

void vesk_scan_pragma_usage(const std::string& file, const std::string& text, bool vhdl, BASEX_PRAGMA_USAGE_MAP& out) {
    CURSOR cursor{text};
    std::string unit;
    std::array<std::string_view, 4> last;  // the last four words, latest first
    std::string body;
    while (!cursor.done()) {
        const unsigned line = cursor.line;
        if (cursor.comment(body, vhdl)) {
            if (is_pragma(body)) out[unit].push_back(BASEX_PRAGMA_USAGE{file, static_cast<int>(line), trim(body)});
            continue;
        }
        if (!vhdl && cursor.string_literal()) continue;
        if (!is_ident_start(cursor.at())) {
            cursor.step();
            continue;
        }
        const std::string_view word = cursor.identifier_view();
        if (vhdl) {
            // "entity E is" and "architecture A of E is" open a unit.
            if (is_keyword(word, "is") && is_keyword(last[1], "entity")) unit = last[0];
            if (is_keyword(word, "is") && is_keyword(last[1], "of") && is_keyword(last[3], "architecture"))
                unit = last[0];
        } else if (last[0] == "module" || last[0] == "macromodule" || last[0] == "interface") {
            unit = word;
        } else if (word == "endmodule" || word == "endinterface") {
            unit.clear();
        }
        std::rotate(last.rbegin(), last.rbegin() + 1, last.rend());
        last[0] = word;
    }
}

void vesk_scan_source_usages(const std::vector<BASEX_SRC_FILE*>& files, VESK_MACRO_USAGE_MAP& macros,
                             BASEX_PRAGMA_USAGE_MAP& pragmas) {
    VESK_MACRO_SCANNER scanner;
    for (BASEX_SRC_FILE* file : files) {
        std::string path;
        if (file == nullptr || !file->get_fullpath(path)) continue;
        std::ifstream in(path, std::ios::binary);
        if (!in) continue;
        std::ostringstream stream;
        stream << in.rdbuf();
        const std::string text = std::move(stream).str();
        const bool vhdl = fio_get_file_type(path) == FIO_FILE_TYPE_VHDL;
        if (!vhdl) scanner.scan(path, text, macros);
        vesk_scan_pragma_usage(path, text, vhdl, pragmas);
    }
}
