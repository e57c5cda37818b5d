// Source assignments made on the design model.
#include <mutex>

#include "ddm/ddm.h"
#include "gtn/gtn_asgn.h"

namespace {

std::mutex& source_mutex() {
    static std::mutex m;
    return m;
}

// Kind of an assignment argument that names its target.
constexpr int k_target_arg = 2;

}  // namespace

// Records the assignment twice: in the per-database source list with all its details, and in the
// assignment cache by variable and instance name. The cache entry gets only the value and the
// target argument, so first_name, section and flags are found only in the list. A null module, or
// one without a database, records nothing.
void GTN_ASGN_MANAGER::create_source_assignment(const DDM_MODULE* module, const char* first_name,
                                                const std::string& instance_name, int variable,
                                                const std::string& value, const std::string& section, int flags) {
    const DDM_DB* db = module ? module->get_db() : nullptr;
    if (!db) return;
    {
        // The lock covers just the list and is released before the cache is touched.
        std::lock_guard<std::mutex> lock(source_mutex());
        m_source_assignments[db].push_back(
            SOURCE_ASSIGNMENT{module, first_name ? first_name : "", instance_name, variable, value, section, flags});
    }
    get_asgn_cache(db)->add_assignment(variable, instance_name,
                                       GTN_ASGN_CACHE::ASGN_INFO(value, {{k_target_arg, instance_name}}));
}

// Returns a copy, so the caller can walk it without the lock while others add assignments.
std::vector<GTN_ASGN_MANAGER::SOURCE_ASSIGNMENT> GTN_ASGN_MANAGER::get_source_assignments(const DDM_DB* db) const {
    std::lock_guard<std::mutex> lock(source_mutex());
    auto it = m_source_assignments.find(db);
    return it == m_source_assignments.end() ? std::vector<SOURCE_ASSIGNMENT>{} : it->second;
}
