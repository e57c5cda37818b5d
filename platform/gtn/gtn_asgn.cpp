/*
 * Stores assignments per database: the manager maps each database to a cache, and a cache maps
 * each variable to entries in order of their first key. One mutex guards the manager's maps here.
 */
#include "gtn/gtn_asgn.h"

#include <mutex>

#include "fio/fio.h"

namespace {
std::mutex& cache_mutex() {
    static std::mutex m;
    return m;
}
}  // namespace

GTN_ASGN_CACHE::ASGN_INFO::ASGN_INFO(std::string value, std::map<int, std::string> args) : m_value(std::move(value)) {
    // args is a by-value copy, so its texts can be moved out.
    for (auto& [kind, text] : args) m_args.emplace(kind, CACHED_ARG(std::move(text)));
}

bool GTN_ASGN_CACHE::ASGN_INFO::get_bool_value() const {
    for (const char* t : {"on", "true", "yes", "1"})
        if (fio_equal_nocase(m_value, t)) return true;
    return false;
}

const GTN_ASGN_CACHE::CACHED_ARG* GTN_ASGN_CACHE::ASGN_INFO::get_cached_arg(int kind) const {
    auto it = m_args.find(kind);
    return it == m_args.end() ? nullptr : &it->second;
}

// The linear search keeps entries in first-added order: keys a, b, a give two entries, with a
// holding two records.
void GTN_ASGN_CACHE::add_assignment(int variable, const std::string& key, ASGN_INFO info) {
    auto& entries = m_entries[variable];
    for (ENTRY& e : entries)
        if (e.key == key) {
            e.infos.push_back(std::move(info));
            return;
        }
    entries.push_back(ENTRY{key, {std::move(info)}});
}

void GTN_ASGN_CACHE::collect_assignments(bool) { m_collected = true; }

const std::vector<GTN_ASGN_CACHE::ENTRY>& GTN_ASGN_CACHE::get_assignments_for_variable(int variable) const {
    static const std::vector<ENTRY> none;
    // find keeps a lookup from creating an entry; unknown variables share one static empty list.
    auto it = m_entries.find(variable);
    return it == m_entries.end() ? none : it->second;
}

GTN_ASGN_MANAGER& GTN_ASGN_MANAGER::get() {
    static GTN_ASGN_MANAGER manager;
    return manager;
}

GTN_ASGN_CACHE* GTN_ASGN_MANAGER::get_asgn_cache(const DDM_DB* db) {
    if (!db) return nullptr;
    std::lock_guard<std::mutex> lock(cache_mutex());
    // The map holds unique_ptr, so a returned cache keeps its address as other databases are
    // added, until remove_db or reset destroys it.
    auto& slot = m_caches[db];
    if (!slot) slot = std::make_unique<GTN_ASGN_CACHE>();
    return slot.get();
}

void GTN_ASGN_MANAGER::remove_db(const DDM_DB* db) {
    std::lock_guard<std::mutex> lock(cache_mutex());
    m_caches.erase(db);
    m_source_assignments.erase(db);
}

void GTN_ASGN_MANAGER::reset() {
    std::lock_guard<std::mutex> lock(cache_mutex());
    m_caches.clear();
    m_source_assignments.clear();
}
