/*
 * Caches a process-wide mode flag, searches and prints chains of errors, and splits paths; the
 * three parts share no state.
 */
#include "dcl/dcl.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {
// -1 means not yet decided: the first query settles it from the environment, unless set_dni_mode
// came first.
std::atomic<int> g_dni{-1};
}

bool DCL_ENV::is_dni_mode() {
    int v = g_dni.load();
    if (v < 0) {
        const char* env = std::getenv("TORVANE_DNI_MODE");
        v = env && std::strcmp(env, "1") == 0 ? 1 : 0;
        g_dni.store(v);
    }
    return v == 1;
}

void DCL_ENV::set_dni_mode(bool on) { g_dni.store(on ? 1 : 0); }

bool DCL_ERROR::has_identity(int identity) const {
    for (const DCL_ERROR* e = this; e; e = e->get_cause())
        if (e->m_identity == identity) return true;
    return false;
}

std::string DCL_ERROR::to_string() const {
    std::string out;
    int depth = 0;
    for (const DCL_ERROR* e = this; e; e = e->get_cause(), ++depth) {
        if (depth) out += "\n";
        out += std::string(static_cast<size_t>(depth), '\t') + e->m_message;
    }
    return out;
}

std::vector<std::string> dcl_split_handling_escaped_separator_str(const std::string& path, char sep) {
    std::vector<std::string> out(1);
    for (size_t i = 0; i < path.size(); ++i) {
        // The backslash goes and the next character is kept literally: with '|' as separator,
        // a\|b|c gives a|b and c. A lone backslash at the end stays.
        if (path[i] == '\\' && i + 1 < path.size()) {
            out.back() += path[++i];
        } else if (path[i] == sep) {
            out.emplace_back();
        } else {
            out.back() += path[i];
        }
    }
    return out;
}
