// A single pass over each source text: comments and strings are stepped
// over, so that neither a macro name in a comment nor a comment marker in
// a string is taken for what it is not.
#include "analysis/vesk_analysis_usage_scan.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <set>
#include <string_view>

#include "fio/fio.h"
#include "gen/gen.h"
#include "hdl/hdl_verilog_scan.h"

namespace {

// Compiler directives that are no macro references.
const std::set<std::string> kDirectives = {
    "include",    "ifdef",         "ifndef",         "else",          "elsif",        "endif",
    "timescale",  "default_nettype", "resetall",     "celldefine",    "endcelldefine", "line",
    "pragma",     "begin_keywords", "end_keywords",  "unconnected_drive", "nounconnected_drive",
    "undefineall", "__FILE__",     "__LINE__",
};

// Whether a word is the lowercase keyword in any case.
bool is_keyword(std::string_view word, std::string_view keyword) {
    // The sizes are compared first because std::equal reads as many characters of keyword as word
    // has. Only the characters of word are lowered, so a keyword passed with capitals would never
    // match.
    return word.size() == keyword.size() &&
           std::equal(word.begin(), word.end(), keyword.begin(), [](char a, char b) { return gen_tolower(a) == b; });
}

using CURSOR = HDL_SCAN_CURSOR;

bool is_pragma(std::string_view comment) {
    const std::string text = gen_tolower(hdl_scan_trim(comment));
    auto starts = [&text](const std::string& word) {
        return text.compare(0, word.size(), word) == 0 && (text.size() == word.size() || !hdl_ident_char(text[word.size()]));
    };
    return starts("synthesis") || starts("pragma");
}

}  // namespace

VESK_MACRO_SCANNER::VESK_MACRO_SCANNER(const std::map<std::string, std::string>& settings) {
    // These entries stand until a source text defines or undefines the same name; a definition
    // there replaces both value and origin, so later references no longer count as coming from the
    // settings.
    for (const auto& [name, value] : settings) m_defined[name] = {value, VESK_MACRO_FROM_SETTINGS};
}

void VESK_MACRO_SCANNER::scan(const std::string& file, const std::string& text, VESK_MACRO_USAGE_MAP& out) {
    CURSOR cursor(text);
    // Only the conditions start afresh with each text. m_defined is kept, so macros carry over
    // from file to file, but a conditional left open at the end of one file does not switch off
    // the next.
    m_conditions.clear();
    std::string_view ignored;
    while (!cursor.done()) {
        if (cursor.comment(&ignored) || cursor.string_literal()) continue;
        if (cursor.at() != '`') {
            // Nothing but a comment, a string or a directive matters here.
            cursor.step();
            // The step before this moves past a "/" that opens no comment, as in "a / b". Without
            // it the search would stop at the same character again and the loop would not end.
            cursor.skip_to<'/', '"', '`'>();
            continue;
        }
        cursor.step();
        // Taken before the arguments and the value are read, since those can move the cursor on to
        // later lines.
        const unsigned line = cursor.line;
        const std::string word = cursor.identifier();
        // Has to run before the test of active(), because conditional directives count in inactive
        // text too; otherwise the end of a skipped region would go unnoticed. The lookup answers
        // from the macros defined at this point of the scan.
        if (m_conditions.directive(word, cursor, [this](const std::string& name) { return m_defined.count(name) != 0; }))
            continue;
        if (word.empty() || kDirectives.count(word) || !m_conditions.active()) continue;
        VESK_MACRO_EVENT event;
        event.line = line;
        std::string name = word;
        if (word == "define" || word == "undef") {
            cursor.skip_blanks();
            name = cursor.identifier();
            if (name.empty()) continue;
        }
        if (word == "define") {
            // No blanks are skipped after the name, since in Verilog only a parenthesis directly
            // behind it opens the arguments: "`define W(a) a" has the arguments "(a)", while
            // "`define W (8)" has none and the value "(8)".
            if (cursor.at() == '(') event.arguments = cursor.parenthesised();
            event.value = cursor.rest_of_line();
            m_defined[name] = {event.value, VESK_MACRO_FROM_SOURCE};
        } else if (word == "undef") {
            event.kind = VESK_MACRO_UNDEFINITION;
            m_defined.erase(name);
        } else {
            event.kind = VESK_MACRO_REFERENCE;
            if (cursor.at() == '(') event.arguments = cursor.parenthesised();
            // The lookup sees the macros as they stand at this point, so a use ahead of its
            // definition keeps the defaults: an empty value and VESK_MACRO_UNDEFINED.
            if (auto it = m_defined.find(name); it != m_defined.end()) {
                event.value = it->second.value;
                event.source = it->second.source;
            }
        }
        out[file][name].push_back(std::move(event));
    }
}

void vesk_scan_pragma_usage(const std::string& file, const std::string& text, bool vhdl, BASEX_PRAGMA_USAGE_MAP& out) {
    CURSOR cursor(text);
    std::string unit;
    // The views point into text and stay valid because it is not changed during the scan.
    std::array<std::string_view, 4> last;  // the last four words, latest first
    std::string_view body;
    while (!cursor.done()) {
        const unsigned line = cursor.line;
        if (cursor.comment(&body, vhdl)) {
            if (is_pragma(body))
                out[unit].push_back(BASEX_PRAGMA_USAGE{file, static_cast<int>(line), std::string(hdl_scan_trim(body))});
            continue;
        }
        if (!vhdl && cursor.string_literal()) continue;
        if (!hdl_ident_start(cursor.at())) {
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
        // Turns [a, b, c, d] into [d, a, b, c], after which the line below overwrites d, the
        // oldest. This must follow the tests above, which expect last to hold the words before the
        // current one.
        std::rotate(last.rbegin(), last.rbegin() + 1, last.rend());
        last[0] = word;
    }
}

void vesk_scan_source_usages(const std::vector<BASEX_SRC_FILE*>& files, VESK_MACRO_USAGE_MAP& macros,
                             BASEX_PRAGMA_USAGE_MAP& pragmas) {
    // One scanner serves the whole list, so the order of files decides which definitions a
    // reference sees.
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
