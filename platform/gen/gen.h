// General utility library: string helpers, wildcard patterns, the paths of
// the project and the installation, file search, profile scopes and the
// named dynamic flags of netlists.
//
// Paths are process-wide: a host (or test) sets them; an unset project
// directory is the current directory. Directory getters end in '/', since
// callers append names directly.
//
// Profile scopes record what was opened (tag, name, label, mask) and how long
// it stayed open; nothing else reads them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fio/fio.h"

// ---------------------------------------------------------------------------
// Strings
// ---------------------------------------------------------------------------

// strcmp-like results; a null text compares as "".
int gen_stricmp(const char* a, const char* b);
inline int gen_stricmp(const std::string& a, const std::string& b) { return gen_stricmp(a.c_str(), b.c_str()); }
int gen_strnicmp(const char* a, const char* b, size_t n);
int gen_strcmp(const char* a, const char* b);
size_t gen_strlen(const char* s);  // 0 for null
// Copies src (null = "") into dst; returns dst.
char* gen_strcpy(char* dst, const char* src);
// Lower/upper case of the ASCII letters; other bytes stay as they are. The
// one way the platform lower-cases text (inline: hash functions use it).
std::string gen_tolower(std::string_view s);
std::string gen_toupper(std::string_view s);
inline char gen_tolower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
inline char gen_toupper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
// Null or "".
bool gen_is_empty_string(const char* s);
inline bool gen_is_empty_string(const std::string& s) { return s.empty(); }

// ---------------------------------------------------------------------------
// Wildcards
// ---------------------------------------------------------------------------

// Whether the text holds '*' or '?'.
bool gen_has_wildcard_chars(std::string_view s);
// A wildcard pattern as a regular expression for RUSK_REGEXP: '*' any run,
// '?' any one character, everything else literal. The expression is anchored
// at both ends, so "a*" matches names that start with "a", and nothing else.
std::string gen_wildcard_to_reg_expr(std::string_view pattern);

// ---------------------------------------------------------------------------
// Paths and files
// ---------------------------------------------------------------------------

enum GEN_LIBRARY_PATHS_ENUM : int {
    GEN_LIBRARY_PATHS_PROJECT = 0,       // the project directory
    GEN_LIBRARY_PATHS_USER = 1,          // a user library directory
    GEN_LIBRARY_PATHS_INSTALLATION = 2,  // the installation's libraries
};

std::string gen_get_project_dir_path();
void gen_set_project_dir_path(const std::string& dir);
std::string gen_get_project_output_directory();  // the project directory unless set
void gen_set_project_output_directory(const std::string& dir);
std::string gen_get_db_dir_path();               // <project>/tv_db/ unless set
void gen_set_db_dir_path(const std::string& dir);
// Installation directory: set, else $TORVANE_ROOT, else the parent of the
// directory holding the platform library.
std::string gen_get_torvane_path();
void gen_set_torvane_path(const std::string& dir);
// User library directories, ";"-separated.
std::string gen_get_user_library_paths();
void gen_set_user_library_paths(const std::string& paths);
FIO_PATH gen_get_sasic_handoff_directory();      // <project>/sasic_handoff/ unless set
void gen_set_sasic_handoff_directory(const std::string& dir);
// Directory of the loaded platform library.
std::string gen_get_module_path();
// Forgets every path set (tests).
void gen_reset_paths();

// The path relative to the project directory when it lies below it, else
// the path unchanged.
std::string gen_get_relative_path_if_starts_with_project_dir(const std::string& path);

// Files that define a design unit: HDL files named after the unit (letter
// case ignored) in the project directory, then each user library directory,
// in that order. The family is not used for the search.
void gen_get_source_files(const std::string& unit_name,
                          std::vector<std::pair<GEN_LIBRARY_PATHS_ENUM, FIO_PATH>>& files,
                          const std::string& family);
// A file by name: as given when absolute and present, else in the project
// directory, the user library directories, the installation directory.
// Empty when not found.
std::string gen_find_file(const std::string& name);
// An include file: looked up in abs_dir (when given), in the project
// directory joined with rel_dir (when given), then as gen_find_file does.
// found_name keeps its value ("#default#") when nothing is found; on success
// it becomes the resolved path and include_path its directory.
bool gen_find_include_file(const std::string& name, const char* abs_dir, const char* rel_dir,
                           std::string& found_name, std::string& include_path);

bool gen_get_is_qt();                // false: there is no GUI build
uint32_t gen_get_tick_count();       // milliseconds since an arbitrary start

// ---------------------------------------------------------------------------
// Profile scopes
// ---------------------------------------------------------------------------

struct GEN_PROFILE_RECORD {
    std::string tag;
    std::string name;
    std::string label;
    uint32_t mask = 0;
    int depth = 0;          // nesting depth on its thread when opened
    std::string object;     // the design object the scope works on ("" when not given)
    bool closed = false;
    double elapsed_ms = 0;  // set when closed
};

class GEN_PROFILE_BINS {
public:
    GEN_PROFILE_BINS() = default;
    GEN_PROFILE_BINS(const GEN_PROFILE_BINS&) = delete;
    GEN_PROFILE_BINS& operator=(const GEN_PROFILE_BINS&) = delete;
    ~GEN_PROFILE_BINS() { close(); }

    // Opens the scope (closing one still open first). label may be null.
    void open_with_tag(const char* tag, const char* name, const char* label, uint32_t mask);
    void close();
    bool is_open() const { return m_index >= 0; }
    // Names the design object the open scope works on (a partition, an entity).
    void set_object(const std::string& object);

    // Process log naming of helper processes.
    static void set_process_log_suffix(const std::string& suffix);
    static std::string get_process_log_suffix();
    static void disable_process_log();
    static bool is_process_log_enabled();

private:
    long m_index = -1;
    uint64_t m_generation = 0;  // log generation the index belongs to
    int m_uncaught = 0;         // exceptions in flight when opened
};

// A scope open from construction to destruction; text2, when given, names
// the design object it works on.
class GEN_PROFILER {
public:
    GEN_PROFILER(const char* tag, const char* name, uint32_t mask = 0x7FFFFFFF, const char* text1 = nullptr,
                 const char* text2 = nullptr);
    GEN_PROFILER(const GEN_PROFILER&) = delete;
    GEN_PROFILER& operator=(const GEN_PROFILER&) = delete;
    ~GEN_PROFILER() = default;

private:
    GEN_PROFILE_BINS m_bins;
};

// Every scope opened so far, in opening order.
std::vector<GEN_PROFILE_RECORD> gen_profile_records();
void gen_profile_clear();

// Where the exception being handled on this thread came from: the scopes
// it left, innermost first, each as its label (its name when it has none)
// with its object ("FTM TECH MAPPING", "Full Synthesize Flow (partition
// \"Top\")"). Opening a scope forgets them, so an exception handled on the
// way leaves nothing behind for the next one.
std::vector<std::string> gen_profile_unwound_scopes();

// The named dynamic flags of netlists (GEN_DYN_FLAG_MANAGER) live with the
// gate netlist library, whose netlists own them (sgate/sgate.h).
