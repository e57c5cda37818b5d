// Hierarchy paths as names are written in netlists and assignments:
// levels separated by '|', each "[entity:]instance", where the instance is
// an identifier with optional indices ("q[3]", "m[1][0]") or an escaped
// identifier: a '\' followed by any text up to the next '|' (the '\' stays
// part of the name, so "\a:b" names an instance "a:b" and not an entity a).
// Plain identifiers and entity names may not hold ':', '*', '|', '\', '[',
// ']', blanks, ',', ';' or '"'.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct HDB_HLEVEL {
    HDB_HLEVEL() = default;
    // One level from its text. Unlike a level of a path, its last index may
    // be a bus range ("d[7:0]", "m[1][3:2]"); is_valid() tells whether the
    // text is a level at all.
    explicit HDB_HLEVEL(std::string_view text);

    std::string entity;      // "" when the level names none
    std::string identifier;  // the instance text as stored ("q[3]", "\a:b")
    std::string base;        // the identifier without its indices ("q")
    std::vector<int> indices;
    bool escaped = false;
    bool slice = false;      // the last index is a range slice_msb:slice_lsb
    int slice_msb = 0;
    int slice_lsb = 0;
    bool valid = false;
    bool is_valid() const { return valid; }
    bool is_vector() const { return !indices.empty(); }
    bool is_slice() const { return slice; }
    size_t get_dimensions() const { return indices.size(); }
    int get_index(size_t d = 0) const { return d < indices.size() ? indices[d] : 0; }
};

class HDB_HPATH {
public:
    HDB_HPATH() = default;
    explicit HDB_HPATH(std::string_view text) { parse(text); }
    // Parses text; false (and an invalid path) when it is no path.
    bool parse(std::string_view text);
    bool is_valid() const { return m_valid; }
    size_t get_num_levels() const { return m_levels.size(); }
    const std::vector<HDB_HLEVEL>& levels() const { return m_levels; }
    const HDB_HLEVEL* get_last_level() const { return m_levels.empty() ? nullptr : &m_levels.back(); }

private:
    bool m_valid = false;
    std::vector<HDB_HLEVEL> m_levels;
};
