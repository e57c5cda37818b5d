/*
 * Turns an object name into an interned id: the constructor splits the path into levels,
 * get_string_id joins type, top and levels into one text, and intern gives equal texts the same
 * address, so ids compare by pointer.
 */
#include "dcl/dcl_result.h"

#include <mutex>
#include <unordered_set>

namespace {
const std::string& intern(const std::string& text) {
    static std::mutex lock;
    static std::unordered_set<std::string> table;
    std::lock_guard<std::mutex> guard(lock);
    // Set elements keep their address when the table rehashes, and nothing is erased, so the
    // pointer stays valid until exit.
    return *table.insert(text).first;
}
}  // namespace

const std::string& DCL_STRING_ID::str() const {
    static const std::string none;
    return m_text ? *m_text : none;
}

DCL_HIER_OBJECT_STRING_REP::DCL_HIER_OBJECT_STRING_REP(int type, std::string top, const std::string& path,
                                                       char separator)
    : m_type(type), m_top(std::move(top)) {
    for (std::string& level : dcl_split_handling_escaped_separator_str(path, separator))
        if (!level.empty()) m_levels.push_back(std::move(level));
}

DCL_STRING_ID DCL_HIER_OBJECT_STRING_REP::get_string_id() const {
    // Levels are joined with a byte no name holds, so different level lists
    // never make the same text.
    std::string text = std::to_string(m_type) + '\x1f' + m_top;
    for (const std::string& level : m_levels) text += '\x1f' + level;
    return DCL_STRING_ID(&intern(text));
}
