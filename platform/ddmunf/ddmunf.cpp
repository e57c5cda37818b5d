/*
 * Names and enumerates the occurrences of instances by climbing from a module to the instances
 * that use it. One climb follows only the first instance at each level, the other follows every
 * instance until it meets the top module. The remaining functions turn a path into text or into a
 * list of names.
 */
#include "ddmunf/ddmunf.h"

std::string DDM_UNFOLDING_UTIL::get_one_full_path_name(const DDM_INSTANCE* inst) const {
    if (!inst) return {};
    std::string path = inst->get_name();
    const DDM_INSTANCE* cur = inst;
    // A module instantiated inside itself would loop; depth is bounded by
    // the number of modules.
    for (int guard = 0; guard < 100000; ++guard) {
        // A module without instances ends the climb and adds no name itself: u3 inside u2 inside
        // u1 gives "u1|u2|u3".
        DDM_INSTANCE* up = cur->get_parent()->first_instance_of();
        if (!up) break;
        path = up->get_name() + "|" + path;
        cur = up;
    }
    return path;
}

// Climbs depth first with suffix holding the instances deepest first, hence the reversal before f
// is called. False means f asked to stop and ends the whole walk; a branch that never meets top
// calls nothing and returns true.
static bool walk_up(const DDM_MODULE* module, const DDM_MODULE* top, DDM_UNFOLDING_PATH& suffix,
                    const std::function<bool(const DDM_UNFOLDING_PATH&)>& f, int depth) {
    if (module == top) {
        DDM_UNFOLDING_PATH path(suffix.rbegin(), suffix.rend());
        return f(path);
    }
    if (depth > 10000) return true;
    for (DDM_INSTANCE* inst : module->iter_instances_of()) {
        suffix.push_back(inst);
        bool go_on = walk_up(inst->get_parent(), top, suffix, f, depth + 1);
        suffix.pop_back();
        if (!go_on) return false;
    }
    return true;
}

void DDM_UNFOLDING_UTIL::foreach_unfolded_instance(const DDM_MODULE* module,
                                                   const std::function<bool(const DDM_UNFOLDING_PATH&)>& f) const {
    if (!m_db || !module) return;
    DDM_UNFOLDING_PATH suffix;
    walk_up(module, m_db->get_top_module(), suffix, f, 0);
}

std::string ddm_unfolding_path_get_name(const DDM_UNFOLDING_PATH& path, char separator) {
    std::string out;
    for (size_t i = 0; i < path.size(); ++i) {
        if (i) out += separator;
        out += path[i]->get_name();
    }
    return out;
}

std::vector<std::string> ddm_unfolding_path_get_names(const DDM_UNFOLDING_PATH& path) {
    std::vector<std::string> out;
    for (auto* i : path) out.push_back(i->get_name());
    return out;
}

std::string ddm_join_escaping_separator(const std::vector<std::string>& names, const std::string& separator) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) out += separator;
        const std::string& n = names[i];
        for (size_t k = 0; k < n.size(); ++k) {
            // With separator "|", the names "a|b" and "c" give "a\|b|c". A longer separator gets
            // one backslash, before its first character; an empty one leaves only backslashes to
            // escape.
            if (n[k] == '\\' || (!separator.empty() && n.compare(k, separator.size(), separator) == 0)) out += '\\';
            out += n[k];
        }
    }
    return out;
}
