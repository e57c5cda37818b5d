// Design-interface core library: the result of an operation that either
// succeeds or fails with a DCL_ERROR, and hierarchical object names with
// their interned string ids.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "dcl/dcl.h"

class DCL_RESULT {
public:
    DCL_RESULT() = default;
    DCL_RESULT(DCL_ERROR error) : m_error(std::move(error)) {}
    static DCL_RESULT success() { return {}; }
    bool has_value() const { return !m_error.has_value(); }
    explicit operator bool() const { return has_value(); }
    // The error of a failed result (only valid when !has_value()).
    const DCL_ERROR& error() const { return *m_error; }

private:
    std::optional<DCL_ERROR> m_error;
};

// An interned id of a hierarchical object name; equal names give equal ids.
class DCL_STRING_ID {
public:
    DCL_STRING_ID() = default;
    explicit DCL_STRING_ID(const std::string* text) : m_text(text) {}
    bool operator==(const DCL_STRING_ID& o) const { return m_text == o.m_text; }
    bool is_valid() const { return m_text != nullptr; }
    const std::string& str() const;

private:
    const std::string* m_text = nullptr;
};

// A hierarchical object name: an object type (5 = instance), the top
// module's name and a path below it. Paths compare level by level: an
// empty level, or a leading or trailing separator, does not count.
class DCL_HIER_OBJECT_STRING_REP {
public:
    static constexpr char default_hier_separator = '|';
    DCL_HIER_OBJECT_STRING_REP(int type, std::string top, const std::string& path, char separator);
    DCL_STRING_ID get_string_id() const;
    int get_type() const { return m_type; }
    const std::string& get_top() const { return m_top; }
    // The path's levels (escaped separators kept inside a level).
    const std::vector<std::string>& get_levels() const { return m_levels; }

private:
    int m_type;
    std::string m_top;
    std::vector<std::string> m_levels;
};
