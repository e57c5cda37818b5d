// Design-model unfolding library: the per-occurrence (unfolded) view of a
// design-model database, computed from its instance tree. A path lists the
// instances from below the top module down to an instance; the top module
// itself has the empty path. (The design-model report library shares this
// folder; none of its names is used.)
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ddm/ddm.h"

using DDM_UNFOLDING_PATH = std::vector<DDM_INSTANCE*>;

class DDM_UNFOLDING_UTIL {
public:
    explicit DDM_UNFOLDING_UTIL(DDM_DB* db) : m_db(db) {}
    // One full hierarchical name of an instance: its name below the names of
    // the first instances of every enclosing module, joined by '|'.
    std::string get_one_full_path_name(const DDM_INSTANCE* inst) const;
    // Calls f with every unfolded path of module (top first); f returns
    // false to stop. Paths are walked in model order.
    void foreach_unfolded_instance(const DDM_MODULE* module,
                                   const std::function<bool(const DDM_UNFOLDING_PATH&)>& f) const;

private:
    DDM_DB* m_db;
};

std::string ddm_unfolding_path_get_name(const DDM_UNFOLDING_PATH& path, char separator = '|');
std::vector<std::string> ddm_unfolding_path_get_names(const DDM_UNFOLDING_PATH& path);
// Joins names with separator; a separator or backslash inside a name is
// escaped with a backslash.
std::string ddm_join_escaping_separator(const std::vector<std::string>& names, const std::string& separator);
