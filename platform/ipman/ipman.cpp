/*
 * Keeps the project's IP records in one mutex-guarded list shared by the process and answers
 * queries on it. Records enter through add_ip_info and stay until clear; queries hand out copies,
 * so a caller's result does not change when the list does.
 */
#include "ipman/ipman.h"

#include "hdb/hdb.h"

IPMAN_IP_INFO_MANAGER* IPMAN_IP_INFO_MANAGER::get_ip_info_manager() {
    static IPMAN_IP_INFO_MANAGER manager;
    return &manager;
}

std::vector<IPMAN_IP_INFO> IPMAN_IP_INFO_MANAGER::get_all_ip_info() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_records;
}

std::vector<IPMAN_IP_INFO> IPMAN_IP_INFO_MANAGER::get_ip_info_under_instance(HDB_NAMESPACE*,
                                                                             const HDB_INSTANCE_NAME* inst) const {
    std::string prefix = inst ? inst->get_short_hpath(HDB_HPATH_FORMAT_SHORT) : std::string("|");
    std::lock_guard<std::mutex> lock(m_mutex);
    if (prefix == "|") return m_records;
    std::vector<IPMAN_IP_INFO> out;
    for (const auto& r : m_records) {
        // With prefix "|a", the paths "|a" and "|a|b" match but "|ab" does not, since its
        // character at index 2 is 'b'. The break keeps a record with several matching paths from
        // being added twice.
        for (const auto& p : r.m_hpaths) {
            // At the instance itself or below it: the prefix ends at a level boundary.
            if (p.compare(0, prefix.size(), prefix) == 0 && (p.size() == prefix.size() || p[prefix.size()] == '|')) {
                out.push_back(r);
                break;
            }
        }
    }
    return out;
}

bool IPMAN_IP_INFO_MANAGER::project_has_required_regen_ip(std::list<IPMAN_IP_INFO>& out) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    bool any = false;
    for (const auto& r : m_records)
        if (r.m_requires_regeneration) {
            // Appends to whatever out already holds; the return value speaks only for this call.
            out.push_back(r);
            any = true;
        }
    return any;
}

void IPMAN_IP_INFO_MANAGER::add_ip_info(IPMAN_IP_INFO info) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.push_back(std::move(info));
}

void IPMAN_IP_INFO_MANAGER::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.clear();
}
