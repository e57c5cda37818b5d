// The BLIF ABC writes back: its covers as truth tables over at most six
// inputs; or the same LUTs written as BENCH, their truth tables in hexadecimal.
#include <algorithm>
#include <string_view>

#include "engines/engines_map_internal.h"
#include "ipc/ipc_tool.h"

namespace engines {
namespace {

// Logical lines, one at a time (comments dropped, '\' continuations
// joined, blank lines skipped), so that a large text is never held twice
// as a list of its lines.
class LOGICAL_LINES {
public:
    explicit LOGICAL_LINES(const std::string& text) : m_text(text) {}

    // The next logical line, or false at the end (a continuation the text
    // ends in is dropped).
    bool next(std::string& out) {
        if (m_peeked) {
            out = std::move(m_peek);
            m_peeked = false;
            return true;
        }
        return read(out);
    }
    // The line next() gives next, without taking it; null at the end.
    const std::string* peek() {
        if (!m_peeked) m_peeked = read(m_peek);
        return m_peeked ? &m_peek : nullptr;
    }

private:
    // One physical line without its end ('\n', and a '\r' before it).
    bool physical(std::string_view& line) {
        if (m_at >= m_text.size()) return false;
        size_t end = m_text.find('\n', m_at);
        if (end == std::string::npos) end = m_text.size();
        line = std::string_view(m_text).substr(m_at, end - m_at);
        m_at = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return true;
    }
    bool read(std::string& out) {
        std::string cur;
        for (std::string_view line; physical(line);) {
            size_t hash = line.find('#');
            if (hash != std::string_view::npos) line = line.substr(0, hash);
            bool cont = !line.empty() && line.back() == '\\';
            if (cont) line.remove_suffix(1);
            cur.append(line);
            cur += ' ';
            if (cont) continue;
            if (cur.find_first_not_of(' ') != std::string::npos) {
                out = std::move(cur);
                return true;
            }
            cur.clear();
        }
        return false;
    }

    const std::string& m_text;
    size_t m_at = 0;
    std::string m_peek;
    bool m_peeked = false;
};

// Whitespace-separated words (blank, tab, and the other C-locale spaces).
std::vector<std::string> words(std::string_view s) {
    constexpr std::string_view space = " \t\n\v\f\r";
    std::vector<std::string> w;
    for (size_t at = s.find_first_not_of(space); at != std::string_view::npos; at = s.find_first_not_of(space, at)) {
        const size_t end = std::min(s.find_first_of(space, at), s.size());
        w.emplace_back(s.substr(at, end - at));
        at = end;
    }
    return w;
}

// The count of the line's words, the first `most` of them in out (views of
// the line, not copies).
size_t first_words(std::string_view s, std::string_view* out, size_t most) {
    constexpr std::string_view space = " \t\n\v\f\r";
    size_t count = 0;
    for (size_t at = s.find_first_not_of(space); at != std::string_view::npos; at = s.find_first_not_of(space, at)) {
        const size_t end = std::min(s.find_first_of(space, at), s.size());
        if (count < most) out[count] = s.substr(at, end - at);
        ++count;
        at = end;
    }
    return count;
}

// The truth table of a cover over n inputs (rows of '0', '1', '-' and the
// output): the words each row's cube matches are the AND of its inputs'
// tables (input k is bit k of the word), taken 64 words at a time.
uint64_t cover_mask(const std::vector<std::pair<std::string, char>>& rows, size_t n) {
    static constexpr uint64_t INPUT_TABLES[6] = {0xAAAAAAAAAAAAAAAAULL, 0xCCCCCCCCCCCCCCCCULL, 0xF0F0F0F0F0F0F0F0ULL,
                                                 0xFF00FF00FF00FF00ULL, 0xFFFF0000FFFF0000ULL, 0xFFFFFFFF00000000ULL};
    if (n > 6) throw MAP_ERROR{"a cover of " + std::to_string(n) + " inputs is wider than a truth table holds"};
    const uint64_t all = n == 6 ? ~uint64_t{0} : (uint64_t{1} << (uint64_t{1} << n)) - 1;
    uint64_t hit = 0;
    for (const auto& row : rows) {
        const std::string& cube = row.first;
        uint64_t match = all;
        for (size_t k = 0; k < n; ++k) {
            if (cube[k] == '1') match &= INPUT_TABLES[k];
            else if (cube[k] != '-') match &= ~INPUT_TABLES[k];
        }
        hit |= match;
    }
    const bool off_set = !rows.empty() && rows[0].second == '0';
    return off_set ? ~hit & all : hit;
}

// One row of a cover over n inputs as its cube and output character;
// MAP_ERROR when it is not one.
std::pair<std::string, char> cover_row(std::string_view line, size_t n) {
    std::string_view r[2];
    const size_t count = first_words(line, r, 2);
    if (n == 0 && count == 1) return {"", r[0][0]};
    if (count == 2 && r[0].size() == n) return {std::string(r[0]), r[1][0]};
    throw MAP_ERROR{"ABC wrote a cover row that cannot be read: " + std::string(line)};
}

}  // namespace

uint64_t blif_cover_mask(const std::vector<std::string>& rows, size_t n) {
    std::vector<std::pair<std::string, char>> read;
    read.reserve(rows.size());
    for (const std::string& row : rows) read.push_back(cover_row(row, n));
    return cover_mask(read, n);
}

BLIF_NETLIST read_blif(const std::string& text, int k) {
    BLIF_NETLIST nl;
    LOGICAL_LINES lines(text);
    for (std::string line; lines.next(line);) {
        std::vector<std::string> w = words(line);
        if (w.empty() || w[0] != ".names") continue;
        if (w.size() < 2) throw MAP_ERROR{"ABC wrote a cover without an output: " + line};
        BLIF_LUT lut;
        lut.inputs.assign(w.begin() + 1, w.end() - 1);
        lut.output = w.back();
        if (lut.inputs.size() > static_cast<size_t>(k))
            throw MAP_ERROR{"ABC wrote a LUT of " + std::to_string(lut.inputs.size()) + " inputs"};
        std::vector<std::pair<std::string, char>> rows;
        for (const std::string* row = lines.peek(); row != nullptr && (*row)[row->find_first_not_of(' ')] != '.';
             row = lines.peek()) {
            lines.next(line);
            rows.push_back(cover_row(line, lut.inputs.size()));
        }
        lut.mask = cover_mask(rows, lut.inputs.size());
        nl.luts.push_back(std::move(lut));
    }
    return nl;
}

BLIF_NETLIST read_bench(const std::string& text, int k) {
    BLIF_NETLIST nl;
    for (const std::string& line : ipc_split_lines(text)) {
        // "out = LUT 0x<hex> ( a, b )", "out = vdd", "out = gnd"; INPUT(..),
        // OUTPUT(..) and comments say nothing the LUTs do not.
        const size_t eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
        std::vector<std::string> w = words(line.substr(0, eq));
        std::string rest = line.substr(eq + 1);
        for (char& c : rest)
            if (c == '(' || c == ')' || c == ',') c = ' ';
        std::vector<std::string> f = words(rest);
        if (w.size() != 1 || f.empty()) throw MAP_ERROR{"ABC wrote a line that cannot be read: " + line};
        BLIF_LUT lut;
        lut.output = w[0];
        if (f[0] == "vdd" || f[0] == "gnd") {
            lut.mask = f[0] == "vdd" ? 1 : 0;
            if (f.size() != 1) throw MAP_ERROR{"ABC wrote a line that cannot be read: " + line};
            nl.luts.push_back(std::move(lut));
            continue;
        }
        if (f[0] != "LUT" || f.size() < 3 || f[1].rfind("0x", 0) != 0)
            throw MAP_ERROR{"ABC wrote a line that cannot be read: " + line};
        lut.inputs.assign(f.begin() + 2, f.end());
        if (lut.inputs.size() > static_cast<size_t>(k))
            throw MAP_ERROR{"ABC wrote a LUT of " + std::to_string(lut.inputs.size()) + " inputs"};
        const std::string hex = f[1].substr(2);
        const size_t bits = size_t{1} << lut.inputs.size();
        if (hex.empty() || hex.size() > 16 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            throw MAP_ERROR{"ABC wrote a line that cannot be read: " + line};
        lut.mask = std::stoull(hex, nullptr, 16);
        if (bits < 64 && (lut.mask >> bits) != 0) throw MAP_ERROR{"ABC wrote a line that cannot be read: " + line};
        nl.luts.push_back(std::move(lut));
    }
    return nl;
}

bool is_buffer(const BLIF_LUT& l) { return l.inputs.size() == 1 && l.mask == 2; }

}  // namespace engines
