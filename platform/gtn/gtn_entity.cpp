/*
 * Holds the entities of each database in a process-wide manager whose methods take one shared
 * mutex. The manager owns the entities, and callers get raw pointers that stay good until destroy,
 * remove_db or reset drops the entity. Analysis registers units through find_or_create, which
 * overwrites a matching record in place instead of adding a second one.
 */
#include "gtn/gtn_entity.h"

#include <algorithm>
#include <mutex>

#include "fio/fio.h"

namespace {
std::recursive_mutex& entity_mutex() {
    static std::recursive_mutex m;
    return m;
}
}  // namespace

GTN_ENTITY_MANAGER& GTN_ENTITY_MANAGER::get() {
    static GTN_ENTITY_MANAGER manager;
    return manager;
}

GTN_ENTITY* GTN_ENTITY_MANAGER::find_entity(const DDM_DB* db, const std::string& name, bool case_sensitive,
                                            const char* library, std::vector<GTN_ENTITY*>& out) const {
    std::lock_guard<std::recursive_mutex> lock(entity_mutex());
    auto it = db ? m_entities.find(db) : m_entities.end();
    if (it == m_entities.end()) return nullptr;
    GTN_ENTITY* first = nullptr;
    for (const auto& e : it->second) {
        // Case counts only when both the caller and the entity ask for it. With case_sensitive
        // set, "Top" finds a VHDL entity "TOP" but not a Verilog one; with it clear, it finds
        // both.
        bool match = case_sensitive && e->is_case_sensitive() ? e->get_name() == name : fio_equal_nocase(e->get_name(), name);
        if (!match) continue;
        if (library && *library && !fio_equal_nocase(e->get_library(), library)) continue;
        out.push_back(e.get());
        if (!first) first = e.get();
    }
    return first;
}

GTN_ENTITY* GTN_ENTITY_MANAGER::find_entity(const DDM_DB* db, const std::string& name, bool case_sensitive) const {
    std::vector<GTN_ENTITY*> found;
    return find_entity(db, name, case_sensitive, nullptr, found);
}

GTN_ENTITY* GTN_ENTITY_MANAGER::find_or_create(DDM_DB* db, int type, int format, const std::string& name,
                                               const std::string& library, GTN_SOURCE_FILE* file, int line) {
    if (!db || name.empty()) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(entity_mutex());
    auto& list = m_entities[db];
    // The name must match exactly here, whatever the format; only the library is compared without
    // letter case.
    for (auto& e : list)
        if (e->get_name() == name && fio_equal_nocase(e->get_library(), library)) {
            *e = GTN_ENTITY(db, type, format, name, e->get_library(), file, line);
            // Assigning into the existing object keeps its address, so pointers handed out earlier
            // now show the new facts. The library keeps its first spelling.
            return e.get();
        }
    // Each entity is allocated on its own, so growth of the list doesn't move it.
    list.push_back(std::make_unique<GTN_ENTITY>(db, type, format, name, library, file, line));
    return list.back().get();
}

bool GTN_ENTITY_MANAGER::destroy(const DDM_DB* db, GTN_ENTITY* entity) {
    std::lock_guard<std::recursive_mutex> lock(entity_mutex());
    auto it = m_entities.find(db);
    if (it == m_entities.end()) return false;
    auto& list = it->second;
    auto pos = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == entity; });
    if (pos == list.end()) return false;
    // Erasing the owning pointer deletes the entity, so the caller's pointer dangles after a true
    // result.
    list.erase(pos);
    return true;
}

std::vector<GTN_ENTITY*> GTN_ENTITY_MANAGER::iter_entities(const DDM_DB* db) const {
    std::lock_guard<std::recursive_mutex> lock(entity_mutex());
    std::vector<GTN_ENTITY*> out;
    auto it = m_entities.find(db);
    if (it != m_entities.end())
        for (const auto& e : it->second) out.push_back(e.get());
    return out;
}

void GTN_ENTITY_MANAGER::remove_db(const DDM_DB* db) {
    std::lock_guard<std::recursive_mutex> lock(entity_mutex());
    m_entities.erase(db);
}

void GTN_ENTITY_MANAGER::reset() {
    std::lock_guard<std::recursive_mutex> lock(entity_mutex());
    m_entities.clear();
}
