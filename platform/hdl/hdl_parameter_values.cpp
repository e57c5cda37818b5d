// Parameter values of the top entity as the outside tools take them: a
// Verilog constant for yosys, a generic value for ghdl.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "hdl/hdl_elaborate.h"
#include "hdl/hdl_verilog_scan.h"

bool hdl_is_acceptable_parameter_value(const std::string& v) {
    if (v.empty() || v.size() > 4096) return false;
    if (v.front() == '"') {
        if (v.size() < 2 || v.back() != '"') return false;
        for (size_t i = 1; i + 1 < v.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(v[i]);
            if (c == '"' || c == '\\' || c == ';' || c < 0x20 || c == 0x7f) return false;
        }
        return true;
    }
    // [-][size]['[s](b|o|d|h)]digits
    size_t i = 0;
    if (v[i] == '-') ++i;
    size_t digits = i;
    while (i < v.size() && std::isdigit(static_cast<unsigned char>(v[i]))) ++i;
    if (i == v.size()) return i > digits;
    if (v[i] != '\'') return false;
    ++i;
    if (i < v.size() && (v[i] == 's' || v[i] == 'S')) ++i;
    if (i >= v.size() || std::string("bBoOdDhH").find(v[i]) == std::string::npos) return false;
    ++i;
    if (i >= v.size()) return false;
    for (; i < v.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(v[i])) && std::string("xXzZ_?").find(v[i]) == std::string::npos)
            return false;
    return true;
}

std::string hdl_parameter_value(const std::string& value) {
    if (hdl_is_acceptable_parameter_value(value)) return value;
    std::string quoted = "\"" + value + "\"";
    return hdl_is_acceptable_parameter_value(quoted) ? quoted : std::string{};
}

std::string hdl_vhdl_generic_value(const std::string& text_in) {
    std::string t = text_in;
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.pop_back();
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.erase(0, 1);
    if (t.empty() || t.size() > 4096) return {};
    for (char c : t)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return {};
    auto to_binary = [](char base, const std::string& digits, std::string* out) {
        int bits = base == 'b' ? 1 : base == 'o' ? 3 : 4;
        for (char c : digits) {
            if (c == '_') continue;
            char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (l == 'x' || l == 'z' || l == '?') {
                out->append(static_cast<size_t>(bits), l == '?' ? 'Z' : static_cast<char>(std::toupper(l)));
                continue;
            }
            int v = std::isdigit(static_cast<unsigned char>(l)) ? l - '0' : (l >= 'a' && l <= 'f') ? l - 'a' + 10 : 99;
            if (v >= (1 << bits)) return false;
            for (int k = bits - 1; k >= 0; --k) out->push_back((v >> k) & 1 ? '1' : '0');
        }
        return !out->empty();
    };
    // A string: its characters (a string generic, or the bits of a vector).
    if (t.front() == '"') {
        if (t.size() < 2 || t.back() != '"') return {};
        std::string inner = t.substr(1, t.size() - 2);
        if (inner.find('"') != std::string::npos) return {};
        return inner;
    }
    // VHDL bit-string literal: b"1010", x"1F", o"17".
    static const std::regex vhdl_bits(R"re(^([bBoOxX])"([0-9A-Fa-f_]+)"$)re");
    std::smatch m;
    if (std::regex_match(t, m, vhdl_bits)) {
        std::string out;
        char base = static_cast<char>(std::tolower(static_cast<unsigned char>(m[1].str()[0])));
        if (base == 'x') base = 'h';
        return to_binary(base, m[2], &out) ? out : std::string();
    }
    // Verilog based literal: [size]'[s](b|o|h|d)digits.
    static const std::regex verilog_based(R"(^([0-9]*)'[sS]?([bBoOhHdD])([0-9A-Fa-fxXzZ?_]+)$)");
    if (std::regex_match(t, m, verilog_based)) {
        char base = static_cast<char>(std::tolower(static_cast<unsigned char>(m[2].str()[0])));
        std::string digits = m[3];
        digits.erase(std::remove(digits.begin(), digits.end(), '_'), digits.end());
        if (base == 'd') {
            if (digits.find_first_not_of("0123456789") != std::string::npos) return {};
            return digits;
        }
        std::string bits;
        if (!to_binary(base, digits, &bits)) return {};
        if (m[1].length() == 0) {
            // Unsized: an integer when it fits.
            if (bits.find_first_not_of("01") != std::string::npos) return bits;
            size_t first = bits.find('1');
            if (first == std::string::npos) return "0";
            if (bits.size() - first > 31) return bits;
            long long v = 0;
            for (size_t k = first; k < bits.size(); ++k) v = v * 2 + (bits[k] == '1');
            return std::to_string(v);
        }
        if (m[1].length() > 6) return {};
        size_t size = static_cast<size_t>(std::stoi(m[1]));
        if (size == 0) return {};
        if (bits.size() > size) bits = bits.substr(bits.size() - size);
        else bits.insert(0, size - bits.size(), bits.empty() || bits[0] != 'X' ? (bits[0] == 'Z' ? 'Z' : '0') : 'X');
        return bits;
    }
    // Integers, VHDL based literals (16#1F#), reals, identifiers (true,
    // enumeration literals) and character literals ('1').
    static const std::regex plain(R"(^-?[0-9][0-9_]*(#[0-9A-Fa-f_]+#)?(\.[0-9_]+)?([eE][+-]?[0-9]+)?$)");
    static const std::regex ident(R"(^[A-Za-z][A-Za-z0-9_]*$)");
    static const std::regex character(R"(^'[ -~]'$)");
    if (std::regex_match(t, plain) || std::regex_match(t, ident) || std::regex_match(t, character)) return t;
    return {};
}

// ---------------------------------------------------------------------------
// The kind of a module's parameter, from its declaration in the source.

namespace {

using KIND = HDL_PARAMETER_KIND;

// Blanks, line breaks and comments.
void skip_space(HDL_SCAN_CURSOR& c) {
    std::string_view body;
    while (!c.done()) {
        const char ch = c.at();
        if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\f') c.step();
        else if (!c.comment(&body)) return;
    }
}

bool is_number_type(std::string_view word) {
    static const std::string_view types[] = {"integer", "int",  "shortint", "longint", "byte",     "bit",
                                             "logic",   "reg",  "real",     "realtime", "shortreal", "time",
                                             "signed",  "unsigned"};
    return std::find(std::begin(types), std::end(types), word) != std::end(types);
}

// A default value's kind: a string literal, or a constant expression of
// numbers alone; anything naming other objects is left unknown.
KIND kind_of_default(std::string expression) {
    const std::string_view t = hdl_scan_trim(expression);
    if (t.empty()) return KIND::UNKNOWN;
    if (t.front() == '"') return KIND::STRING;
    static const std::regex based(R"(([0-9][0-9_]*)?\s*'[sS]?[bBoOdDhH]\s*[0-9a-fA-FxXzZ?_]+)");
    static const std::regex exponent(R"([0-9][eE][-+]?[0-9])");
    std::string rest = std::regex_replace(std::string(t), based, "0");
    rest = std::regex_replace(rest, exponent, "0");
    if (rest.find_first_of("0123456789") == std::string::npos) return KIND::UNKNOWN;
    for (char ch : rest)
        if (std::isalpha(static_cast<unsigned char>(ch)) || std::string_view("_$\"'`{}[]").find(ch) != std::string_view::npos)
            return KIND::UNKNOWN;
    return KIND::NUMBER;
}

// An expression's text, comments left out, up to a ',' ';' or ')' outside
// brackets (the stop stays at the cursor).
std::string expression_text(HDL_SCAN_CURSOR& c) {
    std::string out;
    int depth = 0;
    std::string_view body;
    while (!c.done()) {
        const char ch = c.at();
        if (ch == '"') {
            const size_t start = c.i;
            c.string_literal();
            out.append(c.text.substr(start, c.i - start));
            continue;
        }
        if (c.comment(&body)) {
            out += ' ';
            continue;
        }
        if (ch == '(' || ch == '[' || ch == '{') ++depth;
        if (ch == ')' || ch == ']' || ch == '}') {
            if (depth == 0) break;
            --depth;
        }
        if ((ch == ',' || ch == ';') && depth == 0) break;
        out += ch;
        c.step();
    }
    return out;
}

// "[...]" from an opening bracket at the cursor.
void skip_brackets(HDL_SCAN_CURSOR& c) {
    int depth = 0;
    do {
        if (c.at() == '[') ++depth;
        if (c.at() == ']') --depth;
        if (!c.comment_or_string()) c.step();
    } while (!c.done() && depth > 0);
}

// One parameter declaration list at the cursor, after its "parameter"
// keyword (or the opening of a "#(" list): each assignment "[type] NAME
// [= default]" up to the ';' or ')' that ends the list. An assignment
// without a type of its own takes the one before it. True when `name` was
// found, its kind in *kind and the text of its default in *value ("" when
// it has none).
bool parameter_list(HDL_SCAN_CURSOR& c, const std::string& name, KIND* kind, std::string* value) {
    KIND typed = KIND::UNKNOWN;
    bool has_type = false;
    while (!c.done()) {
        // Type words and packed ranges, then the name.
        std::string last;
        std::vector<std::string> types;
        // A range before the name is packed (a vector), one after it unpacked
        // (an array): which it is shows only when the next word comes.
        bool packed = false, unpacked = false;
        for (;;) {
            skip_space(c);
            if (c.at() == '[') {
                (last.empty() ? packed : unpacked) = true;
                skip_brackets(c);
                continue;
            }
            if (!hdl_ident_start(c.at())) break;
            if (!last.empty()) types.push_back(last);
            packed = packed || unpacked;
            unpacked = false;
            last = c.identifier();
            if (last == "parameter" || last == "localparam") {
                last.clear();
                has_type = false;
                typed = KIND::UNKNOWN;
            }
        }
        if (!types.empty() || packed) {
            has_type = true;
            typed = packed ? KIND::NUMBER : KIND::UNKNOWN;
            for (const std::string& t : types) {
                if (is_number_type(t)) {
                    typed = KIND::NUMBER;
                } else if (t == "string") {
                    typed = KIND::STRING;
                } else {  // a type parameter, or a type of the user's
                    typed = KIND::UNKNOWN;
                    break;
                }
            }
        }
        KIND found = unpacked ? KIND::UNKNOWN : typed;
        std::string default_text;
        if (c.at() == '=') {
            c.step();
            default_text = expression_text(c);
            if (!has_type && !unpacked) found = kind_of_default(default_text);
        }
        if (!last.empty() && last == name) {
            *kind = found;
            *value = hdl_scan_trim(default_text);
            return true;
        }
        if (c.at() != ',') return false;  // ';', ')' or text this scan does not know
        c.step();
    }
    return false;
}

// The body of a module from the cursor after its name to "endmodule":
// true when it declares parameter `name`, its kind and default's text in
// *kind and *value.
bool module_parameter(HDL_SCAN_CURSOR& c, const std::string& name, KIND* kind, std::string* value) {
    skip_space(c);
    if (c.at() == '#') {
        c.step();
        skip_space(c);
        if (c.at() == '(') {
            c.step();
            if (parameter_list(c, name, kind, value)) return true;
        }
    }
    while (!c.done()) {
        if (c.comment_or_string()) continue;
        if (!hdl_ident_start(c.at())) {
            c.step();
            continue;
        }
        const std::string_view word = c.identifier_view();
        if (word == "endmodule") return false;
        if (word == "parameter" && parameter_list(c, name, kind, value)) return true;
    }
    return false;
}

// Parameter `parameter` of the first module named `module` in the text.
bool find_parameter(std::string_view text, const std::string& module, const std::string& parameter, KIND* kind,
                    std::string* value) {
    HDL_SCAN_CURSOR c(text);
    while (!c.done()) {
        if (c.comment_or_string()) continue;
        if (c.at() == '`' || c.at() == '$') {  // a directive, a macro or a system name: one word
            c.step();
            c.identifier_view();
            continue;
        }
        if (!hdl_ident_start(c.at())) {
            c.step();
            continue;
        }
        const std::string_view word = c.identifier_view();
        if (word != "module" && word != "macromodule") continue;
        skip_space(c);
        if (c.identifier_view() == module) return module_parameter(c, parameter, kind, value);
    }
    return false;
}

// The text of a file ("" when it cannot be read).
std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

HDL_PARAMETER_KIND hdl_verilog_parameter_kind(std::string_view text, const std::string& module,
                                              const std::string& parameter) {
    KIND kind = KIND::UNKNOWN;
    std::string value;
    return find_parameter(text, module, parameter, &kind, &value) ? kind : KIND::UNKNOWN;
}

HDL_PARAMETER_KIND hdl_verilog_parameter_kind_in_file(const std::string& path, const std::string& module,
                                                      const std::string& parameter) {
    return hdl_verilog_parameter_kind(file_text(path), module, parameter);
}

std::optional<std::string> hdl_verilog_parameter_text_default(std::string_view text, const std::string& module,
                                                              const std::string& parameter) {
    KIND kind = KIND::UNKNOWN;
    std::string value;
    if (!find_parameter(text, module, parameter, &kind, &value)) return std::nullopt;
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
    const std::string inner = value.substr(1, value.size() - 2);
    if (inner.find_first_of("\\\"") != std::string::npos) return std::nullopt;
    return inner;
}

std::optional<std::string> hdl_verilog_parameter_text_default_in_file(const std::string& path,
                                                                      const std::string& module,
                                                                      const std::string& parameter) {
    return hdl_verilog_parameter_text_default(file_text(path), module, parameter);
}
