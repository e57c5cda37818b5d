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
    // Steps to the next of the stop characters (or to the end).
    void skip_to_any(const char* stops) {
        const size_t next = std::min(text.find_first_of(stops, i), text.size());
        line += static_cast<unsigned>(std::count(text.data() + i, text.data() + next, '\n'));
        i = next;
    }
    void skip_blanks() {
        while (!done() && (at() == ' ' || at() == '\t')) step();
    }
    // The identifier characters at the cursor (none, when it stands on
    // another character), as a view into the text.
    std::string_view identifier_view() {
        const size_t start = i;
        while (!done() && hdl_ident_char(at())) step();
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
        const char* line_marker = vhdl ? "--" : "//";
        if (at() == line_marker[0] && at(1) == line_marker[1]) {
            const size_t start = i + 2;
            skip_to_any("\n");
            *body = text.substr(start, i - start);
            return true;
        }
        if (!vhdl && at() == '/' && at(1) == '*') {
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
        if (at() != '"') return false;
        step();
        while (!done() && at() != '"' && at() != '\n') {
            if (at() == '\\' && i + 1 < text.size() && text[i + 1] != '\n') step();
            step();
        }
        if (at() == '"') step();
        return true;
    }
    bool comment_or_string() {
        std::string_view body;
        return comment(&body) || string_literal();
    }
};
