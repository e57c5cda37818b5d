/*
 * Supplies null-tolerant string helpers, a wildcard translator, directory settings with fallbacks,
 * file lookup and a log of timed scopes. Settings and log are each one process-wide object behind
 * its own mutex. The output, database and handoff directories fall back to the project directory,
 * and the lookups build their search order from the same getters. A profile scope appends a record
 * when opened and fills in its time when closed, finding it again by index and generation. Nesting
 * depth and the names of scopes left by an exception are kept per thread.
 */
#include "gen/gen.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>

namespace fs = std::filesystem;

namespace {

// An empty string stays empty; adding the slash would turn it into the root directory.
std::string with_slash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

// An empty optional means never set, which makes the getter fall back; an empty string counts as a
// set value.
struct path_settings {
    std::mutex mutex;
    std::optional<std::string> project, output, db, install, user_libs, sasic;
};

// Allocated once and never deleted, so code that runs during process exit can still take the
// mutex.
path_settings& paths() {
    static path_settings* p = new path_settings;
    return *p;
}

// Returns a copy made under the lock, so the caller holds nothing that a later set could change.
// Each call reads one field; two calls in a row may straddle another thread's set.
std::optional<std::string> get(std::optional<std::string> path_settings::*field) {
    auto& p = paths();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.*field;
}

void set(std::optional<std::string> path_settings::*field, const std::string& value) {
    auto& p = paths();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.*field = value;
}

// Empty entries are dropped and each directory gets its slash: "a;;b/" gives "a/" and "b/". The
// second ';' is found right at start, so end equals start and nothing is added. Moving start to
// end + 1 passes the list's size after the last entry, which ends the loop.
std::vector<std::string> split_paths(const std::string& list) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        if (end > start) out.push_back(with_slash(list.substr(start, end - start)));
        start = end + 1;
    }
    return out;
}

bool is_hdl(FIO_FILE_TYPE t) {
    return t == FIO_FILE_TYPE_VERILOG || t == FIO_FILE_TYPE_SYSTEMVERILOG || t == FIO_FILE_TYPE_VHDL ||
           t == FIO_FILE_TYPE_TDF;
}

// ---- profile log ----
struct profile_log {
    std::mutex mutex;
    // records and starts run in parallel: one index names a scope in both, so they must grow and
    // be cleared together under the mutex.
    std::vector<GEN_PROFILE_RECORD> records;
    std::vector<std::chrono::steady_clock::time_point> starts;
    std::string suffix;
    bool process_log = true;
    uint64_t generation = 0;  // bumped when the log is cleared
};

profile_log& plog() {
    static profile_log* l = new profile_log;
    return *l;
}

// Depth the next scope opened on this thread will get; 0 for an outermost one.
thread_local int profile_depth = 0;
// The scopes the exception now in flight (or last caught) left on this
// thread, innermost first.
thread_local std::vector<std::string> unwound_scopes;

}  // namespace

// ---------------------------------------------------------------------------
// Strings
// ---------------------------------------------------------------------------

int gen_stricmp(const char* a, const char* b) {
    return fio_compare_nocase(a ? a : "", b ? b : "");
}

// Both strings must be null-terminated even when n is small, because the views measure the full
// length before it is cut to n.
int gen_strnicmp(const char* a, const char* b, size_t n) {
    std::string_view x(a ? a : ""), y(b ? b : "");
    return fio_compare_nocase(x.substr(0, std::min(n, x.size())), y.substr(0, std::min(n, y.size())));
}

// Narrows the result to -1, 0 or 1, as strcmp promises only a sign. Null compares equal to an
// empty string.
int gen_strcmp(const char* a, const char* b) {
    int r = std::strcmp(a ? a : "", b ? b : "");
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

size_t gen_strlen(const char* s) { return s ? std::strlen(s) : 0; }

// dst needs room for src and its terminator; a null src leaves dst an empty string.
char* gen_strcpy(char* dst, const char* src) {
    if (!dst) return dst;
    return std::strcpy(dst, src ? src : "");
}

std::string gen_tolower(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = gen_tolower(c);
    return r;
}

std::string gen_toupper(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = gen_toupper(c);
    return r;
}

bool gen_is_empty_string(const char* s) { return !s || !*s; }

// ---------------------------------------------------------------------------
// Wildcards
// ---------------------------------------------------------------------------

bool gen_has_wildcard_chars(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// The anchors make the expression cover the whole name: "a*.v" becomes "^a.*\.v$". A backslash in
// the pattern is itself escaped, so it cannot make a following '*' literal.
std::string gen_wildcard_to_reg_expr(std::string_view pattern) {
    std::string re = "^";
    for (char c : pattern) {
        switch (c) {
        case '*': re += ".*"; break;
        case '?': re += '.'; break;
        case '.': case '\\': case '+': case '(': case ')': case '[': case ']': case '{': case '}':
        case '^': case '$': case '|': case '/':
            re += '\\';
            re += c;
            break;
        default: re += c;
        }
    }
    re += '$';
    return re;
}

// ---------------------------------------------------------------------------
// Paths
// ---------------------------------------------------------------------------

std::string gen_get_project_dir_path() {
    if (auto p = get(&path_settings::project)) return with_slash(*p);
    return FIO_FILE_SYSTEM::get_current_directory();
}
void gen_set_project_dir_path(const std::string& dir) { set(&path_settings::project, FIO_PATH(dir).fullpath()); }

std::string gen_get_project_output_directory() {
    if (auto p = get(&path_settings::output)) return with_slash(*p);
    return gen_get_project_dir_path();
}
void gen_set_project_output_directory(const std::string& dir) { set(&path_settings::output, dir); }

std::string gen_get_db_dir_path() {
    if (auto p = get(&path_settings::db)) return with_slash(*p);
    // Built on each call, so without a setting of its own the database directory follows a later
    // change of the project directory.
    return gen_get_project_dir_path() + "tv_db/";
}
void gen_set_db_dir_path(const std::string& dir) { set(&path_settings::db, dir); }

// An explicit setting wins, then a non-empty TORVANE_ROOT, then the directory above the one this
// code was loaded from.
std::string gen_get_torvane_path() {
    if (auto p = get(&path_settings::install)) return with_slash(*p);
    if (const char* root = std::getenv("TORVANE_ROOT"); root && *root) return with_slash(root);
    std::string module = gen_get_module_path();
    FIO_PATH m(module);
    m.cd("..");
    return with_slash(m.directory().empty() ? module : m.directory());
}
void gen_set_torvane_path(const std::string& dir) { set(&path_settings::install, dir); }

std::string gen_get_user_library_paths() { return get(&path_settings::user_libs).value_or(std::string()); }
void gen_set_user_library_paths(const std::string& list) { set(&path_settings::user_libs, list); }

FIO_PATH gen_get_sasic_handoff_directory() {
    if (auto p = get(&path_settings::sasic)) return FIO_PATH(with_slash(*p));
    return FIO_PATH(gen_get_project_dir_path() + "sasic_handoff/");
}
void gen_set_sasic_handoff_directory(const std::string& dir) { set(&path_settings::sasic, dir); }

std::string gen_get_module_path() {
    Dl_info info{};
    // Looking up the function's own address yields the shared library or executable that contains
    // it, which need not be the main program.
    if (dladdr(reinterpret_cast<void*>(&gen_get_module_path), &info) && info.dli_fname)
        return FIO_PATH(FIO_PATH(info.dli_fname).fullpath()).directory();
    return FIO_FILE_SYSTEM::get_current_directory();
}

void gen_reset_paths() {
    auto& p = paths();
    std::lock_guard<std::mutex> lock(p.mutex);
    p.project.reset();
    p.output.reset();
    p.db.reset();
    p.install.reset();
    p.user_libs.reset();
    p.sasic.reset();
}

// For project "/p/", "/p/a/b.v" becomes "a/b.v". The trailing slash keeps "/p2/x" from matching.
// The directory itself and paths outside it come back as passed in, not in their full form.
std::string gen_get_relative_path_if_starts_with_project_dir(const std::string& path) {
    std::string project = gen_get_project_dir_path();
    std::string full = FIO_PATH(path).fullpath();
    if (full.size() > project.size() && full.compare(0, project.size(), project) == 0)
        return full.substr(project.size());
    return path;
}

// Appends to files without clearing it, project matches before user library ones. Nothing removes
// duplicates: a library that is also the project directory lists its files twice, once under each
// kind.
void gen_get_source_files(const std::string& unit_name,
                          std::vector<std::pair<GEN_LIBRARY_PATHS_ENUM, FIO_PATH>>& files,
                          const std::string& family) {
    (void)family;
    auto search = [&](const std::string& dir, GEN_LIBRARY_PATHS_ENUM kind) {
        std::vector<FIO_PATH> found;
        FIO_FIND(FIO_PATH(dir)).find_all("*", {}, found, true, false);
        for (auto& f : found)
            if (is_hdl(fio_get_file_type(f.to_string())) && fio_equal_nocase(f.base(), unit_name))
                files.emplace_back(kind, f);
    };
    search(gen_get_project_dir_path(), GEN_LIBRARY_PATHS_PROJECT);
    for (const auto& dir : split_paths(gen_get_user_library_paths())) search(dir, GEN_LIBRARY_PATHS_USER);
}

// The first match wins, in the order project, user libraries, installation. An absolute name is
// checked only where it points, and an empty result means not found.
std::string gen_find_file(const std::string& name) {
    if (name.empty()) return {};
    FIO_PATH p(name);
    if (p.absolute()) return FIO_FILE_SYSTEM::is_regular_file(p) ? p.fullpath() : std::string();
    std::vector<std::string> dirs{gen_get_project_dir_path()};
    for (const auto& d : split_paths(gen_get_user_library_paths())) dirs.push_back(d);
    dirs.push_back(gen_get_torvane_path());
    for (const auto& d : dirs) {
        FIO_PATH candidate = FIO_PATH(d) / name;
        if (FIO_FILE_SYSTEM::is_regular_file(candidate)) return candidate.fullpath();
    }
    return {};
}

// Tries the caller's directories before the general search, so a file beside the including source
// can hide one of the same name elsewhere. Both outputs are left untouched on failure.
bool gen_find_include_file(const std::string& name, const char* abs_dir, const char* rel_dir,
                           std::string& found_name, std::string& include_path) {
    std::vector<FIO_PATH> candidates;
    if (FIO_PATH(name).absolute()) candidates.emplace_back(name);
    if (abs_dir && *abs_dir) candidates.push_back(FIO_PATH(abs_dir) / name);
    if (rel_dir && *rel_dir) candidates.push_back(FIO_PATH(gen_get_project_dir_path()) / rel_dir / name);
    for (auto& c : candidates) {
        if (FIO_FILE_SYSTEM::is_regular_file(c)) {
            found_name = c.fullpath();
            include_path = FIO_PATH(found_name).directory();
            return true;
        }
    }
    std::string f = gen_find_file(name);
    if (f.empty()) return false;
    found_name = f;
    include_path = FIO_PATH(f).directory();
    return true;
}

bool gen_get_is_qt() { return false; }

// The 32-bit count wraps after about 49.7 days. Differences must be taken in uint32_t to survive
// one wrap: from 4294967290 to 10 gives 16.
uint32_t gen_get_tick_count() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// ---------------------------------------------------------------------------
// Profile scopes
// ---------------------------------------------------------------------------

void GEN_PROFILE_BINS::open_with_tag(const char* tag, const char* name, const char* label, uint32_t mask) {
    // Closing first lets one object time successive scopes, and must precede the clear, which
    // would otherwise miss a name noted by that close.
    close();
    unwound_scopes.clear();
    // Remembered so that a scope opened while an exception is already unwinding is not taken for
    // one that the exception left.
    m_uncaught = std::uncaught_exceptions();
    auto& l = plog();
    std::lock_guard<std::mutex> lock(l.mutex);
    GEN_PROFILE_RECORD r;
    r.tag = tag ? tag : "";
    r.name = name ? name : "";
    r.label = label ? label : "";
    r.mask = mask;
    r.depth = profile_depth++;
    m_index = static_cast<long>(l.records.size());
    // Index and generation are taken under the same lock as the push, so together they identify
    // exactly this record.
    m_generation = l.generation;
    l.records.push_back(std::move(r));
    l.starts.push_back(std::chrono::steady_clock::now());
}

namespace {

// Called while an exception unwinds: a failure to note it (memory may be
// what ran out) leaves the note out rather than ending the process.
void note_unwound(const GEN_PROFILE_RECORD& r) noexcept {
    try {
        // With no label, name "map" and object "top" give "map (top)".
        std::string where = r.label.empty() ? r.name : r.label;
        if (!r.object.empty()) where += " (" + r.object + ")";
        unwound_scopes.push_back(std::move(where));
    } catch (...) {
    }
}

}  // namespace

void GEN_PROFILE_BINS::set_object(const std::string& object) {
    if (m_index < 0) return;
    auto& l = plog();
    std::lock_guard<std::mutex> lock(l.mutex);
    // After a clear the old index may point to a newer scope's record, so the generation has to
    // match too.
    if (m_generation == l.generation && static_cast<size_t>(m_index) < l.records.size())
        l.records[m_index].object = object;
}

// A second call does nothing, since the index is then -1. Must run on the thread that opened the
// scope, because the depth it lowers is that thread's own.
void GEN_PROFILE_BINS::close() {
    if (m_index < 0) return;
    auto& l = plog();
    std::lock_guard<std::mutex> lock(l.mutex);
    if (m_generation == l.generation && static_cast<size_t>(m_index) < l.records.size()) {
        auto& r = l.records[m_index];
        r.closed = true;
        r.elapsed_ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - l.starts[m_index]).count();
        // A higher count than at opening means an exception is leaving this scope. Inner scopes
        // close first, which gives the list its innermost-first order.
        if (std::uncaught_exceptions() > m_uncaught) note_unwound(r);
    }
    // Done even when the log was cleared meanwhile: opening raised the depth, and skipping this
    // would shift every later scope on the thread.
    --profile_depth;
    m_index = -1;
}

void GEN_PROFILE_BINS::set_process_log_suffix(const std::string& suffix) {
    std::lock_guard<std::mutex> lock(plog().mutex);
    plog().suffix = suffix;
}
std::string GEN_PROFILE_BINS::get_process_log_suffix() {
    std::lock_guard<std::mutex> lock(plog().mutex);
    return plog().suffix;
}
// Lasting for the process: nothing sets the flag back, and gen_profile_clear leaves it as it is.
void GEN_PROFILE_BINS::disable_process_log() {
    std::lock_guard<std::mutex> lock(plog().mutex);
    plog().process_log = false;
}
bool GEN_PROFILE_BINS::is_process_log_enabled() {
    std::lock_guard<std::mutex> lock(plog().mutex);
    return plog().process_log;
}

GEN_PROFILER::GEN_PROFILER(const char* tag, const char* name, uint32_t mask, const char* text1, const char* text2) {
    m_bins.open_with_tag(tag, name, text1, mask);
    // A null must not reach set_object, whose std::string parameter cannot be built from one.
    if (text2 != nullptr) m_bins.set_object(text2);
}

// A snapshot copied under the lock; scopes still open are in it, without their elapsed time.
std::vector<GEN_PROFILE_RECORD> gen_profile_records() {
    std::lock_guard<std::mutex> lock(plog().mutex);
    return plog().records;
}

// Covers the calling thread only, and has to be read before that thread opens another scope, which
// empties the list.
std::vector<std::string> gen_profile_unwound_scopes() { return unwound_scopes; }

void gen_profile_clear() {
    std::lock_guard<std::mutex> lock(plog().mutex);
    // Scopes still open belong to the old generation and close nothing.
    ++plog().generation;
    plog().records.clear();
    plog().starts.clear();
}
