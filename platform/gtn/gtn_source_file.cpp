/*
 * Keeps the source files of each design database in a process-wide manager and finds them by name,
 * alias or full path within a library. The manager owns the file objects, so the pointers it
 * returns last until remove_db or reset. One non-recursive mutex guards the map, and each method
 * takes it for itself, so none may call another while holding it.
 */
#include "gtn/gtn_source_file.h"

#include <mutex>

#include "acf/acf.h"
#include "fio/fio.h"
#include "gen/gen.h"

namespace {

std::mutex& manager_mutex() {
    static std::mutex m;
    return m;
}

// A relative name is resolved against the project directory at the time of the call, so the result
// follows a change of project.
std::string full_of(const std::string& name) {
    FIO_PATH p(name);
    if (!p.absolute()) p = FIO_PATH(gen_get_project_dir_path()) / name;
    return p.fullpath();
}

// An empty wanted library matches any file, while a file without a library counts as being in
// "work": it matches "WORK" but not "lib1".
bool library_matches(const std::string& file_library, const std::string& wanted) {
    if (wanted.empty()) return true;
    const std::string& a = file_library.empty() ? std::string("work") : file_library;
    return fio_equal_nocase(a, wanted);
}

}  // namespace

GTN_SOURCE_FILE::GTN_SOURCE_FILE(DDM_DB* db, std::string name, int fio_type, std::string library)
    : m_db(db), m_name(std::move(name)), m_fio_type(fio_type), m_library(std::move(library)) {}

std::string GTN_SOURCE_FILE::get_full_name() const { return m_name.empty() ? std::string() : full_of(m_name); }

// The library given at construction wins over a stored library argument; the argument is used only
// when that library is empty. A kind that isn't stored gives "".
std::string GTN_SOURCE_FILE::get_argument_value(int kind) const {
    if (kind == ACF_ARGUMENT_TYPE_LIBRARY && !m_library.empty()) return m_library;
    auto it = m_arguments.find(kind);
    return it == m_arguments.end() ? std::string() : it->second;
}

GTN_SOURCE_FILE_MANAGER& GTN_SOURCE_FILE_MANAGER::get() {
    static GTN_SOURCE_FILE_MANAGER manager;
    return manager;
}

GTN_SOURCE_FILE* GTN_SOURCE_FILE_MANAGER::find(const DDM_DB* db, const std::string& path,
                                               const std::string& library, const std::string& alias,
                                               bool by_full_path) const {
    if (!db || path.empty()) return nullptr;
    std::lock_guard<std::mutex> lock(manager_mutex());
    auto it = m_files.find(db);
    if (it == m_files.end()) return nullptr;
    const std::string full = by_full_path ? full_of(path) : std::string();
    for (const auto& f : it->second) {
        // The stored name is tried as written before any full path is worked out. The first file
        // in creation order that also matches the library is returned, even if a later one matches
        // the path more closely.
        bool named = f->get_name() == path || (!alias.empty() && f->get_name() == alias) ||
                     (by_full_path && f->get_full_name() == full);
        if (named && library_matches(f->get_library(), library)) return f.get();
    }
    return nullptr;
}

GTN_SOURCE_FILE* GTN_SOURCE_FILE_MANAGER::find_or_create(DDM_DB* db, int fio_type, const std::string& path,
                                                         const std::string& library, const std::string& alias) {
    if (!db || path.empty()) return nullptr;
    // In find an empty library means any, so it is turned into "work" here; otherwise a file of
    // the same path in another library would be returned.
    const std::string wanted = library.empty() ? std::string("work") : library;
    // find takes the mutex itself, so it has to run before the lock below; the other order would
    // deadlock.
    if (GTN_SOURCE_FILE* f = find(db, path, wanted, alias, true)) return f;
    std::lock_guard<std::mutex> lock(manager_mutex());
    auto& files = m_files[db];
    // The library is stored as the caller gave it, possibly empty. A later request for "work"
    // still finds this file, since library_matches treats the two alike.
    files.push_back(std::make_unique<GTN_SOURCE_FILE>(db, path, fio_type, library));
    return files.back().get();
}

std::vector<GTN_SOURCE_FILE*> GTN_SOURCE_FILE_MANAGER::iter_source_files(const DDM_DB* db) const {
    std::vector<GTN_SOURCE_FILE*> out;
    std::lock_guard<std::mutex> lock(manager_mutex());
    auto it = m_files.find(db);
    if (it == m_files.end()) return out;
    for (const auto& f : it->second) out.push_back(f.get());
    return out;
}

void GTN_SOURCE_FILE_MANAGER::remove_db(const DDM_DB* db) {
    std::lock_guard<std::mutex> lock(manager_mutex());
    m_files.erase(db);
}

void GTN_SOURCE_FILE_MANAGER::reset() {
    std::lock_guard<std::mutex> lock(manager_mutex());
    m_files.clear();
}
