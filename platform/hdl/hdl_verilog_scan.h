// The one lexical scanner of HDL source texts: a cursor that counts lines
// as it moves and steps over comments, strings, identifiers and logical
// lines as Verilog writes them (comments also as VHDL writes them). The
// scans that read sources without parsing them (design units, macros,
// `default_nettype, pragma comments, macro usages) are built on it.
//
// Every step is inline: the scans read whole netlists of some hundred
// kilobytes, a character at a time where nothing faster will do.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

inline bool hdl_ident_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
inline bool hdl_ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

// Text without the blanks, tabs and line breaks at either end.
inline std::string_view hdl_scan_trim(std::string_view s) {
    const size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

struct HDL_SCAN_CURSOR {
    std::string_view text;
    size_t i = 0;
    unsigned line = 1;

    explicit HDL_SCAN_CURSOR(std::string_view t) : text(t) {}

    bool done() const { return i >= text.size(); }
    char at(size_t k = 0) const { return i + k < text.size() ? text[i + k] : '\0'; }
    void step() {
        if (text[i] == '\n') ++line;
        ++i;
    }
    // Steps to the next of the stop characters (or to the end), counting
    // the lines on the way in the same pass.
    template <char... STOPS>
    void skip_to() {
        const char* const p = text.data();
        const size_t n = text.size();
        size_t k = i;
        unsigned lines = 0;
        for (; k < n; ++k) {
            const char c = p[k];
            if (((c == STOPS) || ...)) break;
            lines += c == '\n';
        }
        i = k;
        line += lines;
    }
    void skip_blanks() {
        while (!done() && (at() == ' ' || at() == '\t')) step();
    }
    // The identifier characters at the cursor (none, when it stands on
    // another character), as a view into the text.
    std::string_view identifier_view() {
        const size_t start = i;
        while (i < text.size() && hdl_ident_char(text[i])) ++i;  // no line break in one
        return text.substr(start, i - start);
    }
    std::string identifier() { return std::string(identifier_view()); }
    // "(...)" with nested parentheses, from an opening one at the cursor.
    std::string parenthesised() {
        const size_t start = i;
        int depth = 0;
        do {
            if (at() == '(') ++depth;
            if (at() == ')') --depth;
            step();
        } while (!done() && depth > 0);
        return std::string(text.substr(start, i - start));
    }
    // The rest of a logical line, trimmed: a backslash before the line
    // break joins the next line; a "//" comment ends the text.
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
        return std::string(hdl_scan_trim(out));
    }
    // Steps to the end of the line, a backslash before a line break joining
    // the next one (a `define's body).
    void skip_logical_line() {
        while (!done() && at() != '\n') {
            if (at() == '\\' && at(1) == '\n') step();
            step();
        }
    }
    // Steps over a comment at the cursor ("//" or "/* */", "--" in VHDL; an
    // unclosed one runs to the end); its text in *body and whether there was one.
    bool comment(std::string_view* body, bool vhdl = false) {
        if (i + 1 >= text.size()) return false;
        const char c = text[i], next = text[i + 1];
        if (vhdl ? c == '-' && next == '-' : c == '/' && next == '/') {
            const size_t start = i + 2;
            i = std::min(text.find('\n', start), text.size());
            *body = text.substr(start, i - start);
            return true;
        }
        if (!vhdl && c == '/' && next == '*') {
            const size_t start = i + 2;
            const size_t end = text.find("*/", start);
            const size_t stop = end == std::string_view::npos ? text.size() : end;
            line += static_cast<unsigned>(std::count(text.data() + i, text.data() + stop, '\n'));
            *body = text.substr(start, stop - start);
            i = end == std::string_view::npos ? text.size() : end + 2;
            return true;
        }
        return false;
    }
    // Steps over a string at the cursor: to its closing quote, or to the
    // end of its line when it has none (a string holds no line break, as
    // yosys reads it). A backslash escapes the character after it other
    // than a line break.
    bool string_literal() {
        if (i >= text.size() || text[i] != '"') return false;
        step();
        while (!done() && at() != '"' && at() != '\n') {
            if (at() == '\\' && i + 1 < text.size() && text[i + 1] != '\n') step();
            step();
        }
        if (at() == '"') step();
        return true;
    }
    bool comment_or_string() {
        if (i >= text.size() || (text[i] != '/' && text[i] != '"')) return false;
        std::string_view body;
        return comment(&body) || string_literal();
    }
};

// The `ifdef/`ifndef/`elsif/`else/`endif levels of a scan: whether the text
// at the cursor is read (only the branches taken count).
class HDL_SCAN_CONDITIONS {
public:
    bool active() const { return m_levels.empty() || m_levels.back().active; }
    void clear() { m_levels.clear(); }
    // Takes the directive named word (read, the cursor after it) when it is
    // one of the five; defined(name) says whether a macro is defined. False,
    // with nothing read, for any other word and for an `elsif, `else or
    // `endif outside every conditional.
    template <class DEFINED>
    bool directive(const std::string& word, HDL_SCAN_CURSOR& cursor, const DEFINED& defined) {
        auto holds = [&] {
            cursor.skip_blanks();
            return defined(cursor.identifier());
        };
        if (word == "ifdef" || word == "ifndef") {
            const bool on = holds() == (word == "ifdef");
            m_levels.push_back({active(), active() && on, on});
            return true;
        }
        if (m_levels.empty() || (word != "elsif" && word != "else" && word != "endif")) return false;
        LEVEL& top = m_levels.back();
        if (word == "elsif") {
            const bool on = holds();
            top.active = top.outer_active && !top.taken && on;
            top.taken = top.taken || on;
        } else if (word == "else") {
            top.active = top.outer_active && !top.taken;
            top.taken = true;
        } else {
            m_levels.pop_back();
        }
        return true;
    }

private:
    struct LEVEL {
        bool outer_active;
        bool active;
        bool taken;  // a branch of this conditional was taken
    };
    std::vector<LEVEL> m_levels;
};
