/*
 * Splits hierarchy path text into levels and each level into entity, base name and indices.
 * HDB_HPATH::parse cuts at '|' and gives each piece to parse_level; the HDB_HLEVEL constructor
 * takes one level alone and also lets a bus range through. Both rest on parse_instance, which
 * fills the level as it goes, so a level that failed may be half filled and only its valid flag
 * counts.
 */
#include "hdb/hdb_hpath.h"

#include <climits>
#include <cstring>

namespace {

bool plain_char(char c) { return !std::strchr(":*|\\[] \t\r\n,;\"", c) && c != '\0'; }

bool plain_identifier(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!plain_char(c)) return false;
    return true;
}

// A decimal number with an optional '-' that fits an int.
bool parse_index(std::string_view digits, int& out) {
    // For "-12" start is 1, so two digits are read to 12 and then negated. A lone "-" has no
    // digits and is refused. At most ten digits are let in, which keeps v far from overflowing
    // before the int range is checked.
    size_t start = !digits.empty() && digits[0] == '-' ? 1 : 0;
    if (digits.size() == start || digits.size() - start > 10) return false;
    long long v = 0;
    for (size_t i = start; i < digits.size(); ++i) {
        if (digits[i] < '0' || digits[i] > '9') return false;
        v = v * 10 + (digits[i] - '0');
    }
    if (start) v = -v;
    if (v < INT_MIN || v > INT_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

// "base[i][j]": the base and the indices; false when malformed. With
// allow_slice the last bracket may hold a range "msb:lsb".
bool parse_instance(std::string_view s, HDB_HLEVEL& level, bool allow_slice = false) {
    size_t open = s.find('[');
    std::string_view base = s.substr(0, open);
    if (!plain_identifier(base)) return false;
    level.base = std::string(base);
    // For "q[3]" open is 1 and close 3, so 3 is stored and open becomes 4, the end. In "q[3]x"
    // open lands on 'x', which is refused.
    while (open != std::string_view::npos && open < s.size()) {
        if (s[open] != '[') return false;
        size_t close = s.find(']', open);
        if (close == std::string_view::npos) return false;
        std::string_view digits = s.substr(open + 1, close - open - 1);
        const size_t colon = digits.find(':');
        if (colon != std::string_view::npos) {
            // A range closes the level.
            if (!allow_slice || close + 1 != s.size()) return false;
            if (!parse_index(digits.substr(0, colon), level.slice_msb) ||
                !parse_index(digits.substr(colon + 1), level.slice_lsb))
                return false;
            level.slice = true;
            return true;
        }
        int v = 0;
        if (!parse_index(digits, v)) return false;
        level.indices.push_back(v);
        open = close + 1;
    }
    return true;
}

bool parse_level(std::string_view s, HDB_HLEVEL& level) {
    if (s.empty()) return false;
    if (s[0] != '\\') {
        // "ram:u1" gives entity "ram" and instance "u1". A ':' inside brackets is found here too,
        // so "d[7:0]" fails because "d[7" is no plain identifier.
        size_t colon = s.find(':');
        if (colon != std::string_view::npos) {
            if (!plain_identifier(s.substr(0, colon))) return false;
            level.entity = std::string(s.substr(0, colon));
            s = s.substr(colon + 1);
        }
    }
    level.identifier = std::string(s);
    if (!s.empty() && s[0] == '\\') {
        level.escaped = true;
        level.base = level.identifier;
        return s.size() > 1;
    }
    return parse_instance(s, level);
}

}  // namespace

HDB_HLEVEL::HDB_HLEVEL(std::string_view s) {
    if (s.empty()) return;
    if (s[0] != '\\') {
        // An entity prefix ends at a ':' before any index.
        const size_t colon = s.substr(0, s.find('[')).find(':');
        if (colon != std::string_view::npos) {
            if (!plain_identifier(s.substr(0, colon))) return;
            entity = std::string(s.substr(0, colon));
            s = s.substr(colon + 1);
        }
    }
    identifier = std::string(s);
    if (!s.empty() && s[0] == '\\') {
        escaped = true;
        base = identifier;
        // No path was split here, so a '|' in the escaped text must be refused explicitly; plain
        // text is refused by parse_instance.
        valid = s.size() > 1 && s.find('|') == std::string_view::npos;
        return;
    }
    valid = parse_instance(s, *this, true);
}

bool HDB_HPATH::parse(std::string_view text) {
    m_levels.clear();
    m_valid = false;
    if (text.empty()) return false;
    size_t start = 0;
    while (true) {
        size_t bar = text.find('|', start);
        HDB_HLEVEL level;
        // An empty piece fails, so "a||b" and "a|" are no paths, and levels already read are
        // dropped.
        if (!parse_level(text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start),
                         level)) {
            m_levels.clear();
            return false;
        }
        level.valid = true;
        m_levels.push_back(std::move(level));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    m_valid = true;
    return true;
}
