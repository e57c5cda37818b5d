// Parameter values of the top entity as the outside tools take them: a
// Verilog constant for yosys, a generic value for ghdl.
#include <algorithm>
#include <cctype>
#include <regex>
#include <string>

#include "hdl/hdl_elaborate.h"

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
