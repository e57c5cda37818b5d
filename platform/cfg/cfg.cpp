#include "cfg/cfg.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>

#include "gen/gen.h"

namespace {

struct store {
    std::mutex mutex;
    std::map<std::string, std::string> set_values;   // set by the program
    std::map<std::string, std::string> file_values;  // from INI files
    bool env_file_loaded = false;
    // Why the file TORVANE_INI names could not be read when a query loaded
    // it, until a program takes the reason (cfg_load_environment_file).
    std::string unclaimed_env_error;
};

// Generation 0 is never current, so every cached switch reads at first use.
std::atomic<uint64_t> g_generation{1};

store& the_store() {
    static store* s = new store;  // lives until the process ends
    return *s;
}

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Configuration files are short text; anything far larger is not one.
constexpr std::uintmax_t max_file_bytes = 16u << 20;

// A regular file of sensible size, so that a device or a pipe given by
// mistake is refused rather than read for ever.
bool check_file(const std::string& path, std::string* error) {
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    std::string why;
    if (!std::filesystem::exists(st))
        why = "does not exist";
    else if (!std::filesystem::is_regular_file(st))
        why = "is not a regular file";
    else if (std::filesystem::file_size(path, ec) > max_file_bytes)
        why = "is larger than 16 MB";
    if (why.empty()) return true;
    if (error) *error = "configuration file \"" + path + "\" " + why + "; give a text file of \"name = value\" lines";
    return false;
}

bool parse_file(const std::string& path, std::map<std::string, std::string>& out, std::string* error) {
    if (!check_file(path, error)) return false;
    std::ifstream in(path);
    if (!in) {
        if (error) *error = "cannot open configuration file \"" + path + "\"";
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        std::string t = trim(line);
        if (t.empty() || t[0] == '#' || t[0] == ';' || t[0] == '[') continue;
        size_t eq = t.find('=');
        if (eq == std::string::npos) {
            out[gen_tolower(trim(t))] = "on";  // a bare name turns the switch on
            continue;
        }
        std::string value = trim(t.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        out[gen_tolower(trim(t.substr(0, eq)))] = value;
    }
    return true;
}

// Loads the file TORVANE_INI names, once. The first query often comes from
// a library's start-up code, before the program can say what a bad file
// means to it: then the reason waits for the program to take it
// (cfg_load_environment_file), and only a program that never does gets it
// as a warning on standard error when it exits.
void warn_of_unclaimed_env_error();

bool load_environment_file(store& s, std::string* error) {
    s.env_file_loaded = true;
    s.unclaimed_env_error.clear();
    const char* f = std::getenv("TORVANE_INI");
    if (!f) return true;
    std::string why;
    if (parse_file(f, s.file_values, &why)) return true;
    why = "TORVANE_INI: " + why;
    if (error) {
        *error = why;
        return false;
    }
    static const bool registered = std::atexit(warn_of_unclaimed_env_error) == 0;
    if (registered) s.unclaimed_env_error = why;
    else std::fprintf(stderr, "Warning: %s; its settings are ignored\n", why.c_str());
    return false;
}

std::optional<std::string> lookup(const char* name) {
    if (!name) return std::nullopt;
    std::string key = gen_tolower(name);
    store& s = the_store();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (auto it = s.set_values.find(key); it != s.set_values.end()) return it->second;
    std::string env_name = "TORVANE_INI_" + key;
    if (const char* v = std::getenv(env_name.c_str())) return std::string(v);
    if (!s.env_file_loaded) load_environment_file(s, nullptr);
    if (auto it = s.file_values.find(key); it != s.file_values.end()) return it->second;
    return std::nullopt;
}

void warn_of_unclaimed_env_error() {
    store& s = the_store();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.unclaimed_env_error.empty())
        std::fprintf(stderr, "Warning: %s; its settings were ignored\n", s.unclaimed_env_error.c_str());
}

std::optional<bool> as_bool(const std::string& v) {
    std::string l = gen_tolower(trim(v));
    if (l == "on" || l == "true" || l == "1" || l == "yes" || l == "y") return true;
    if (l == "off" || l == "false" || l == "0" || l == "no" || l == "n") return false;
    return std::nullopt;
}

}  // namespace

BRENNIC_BOOL cfg_is_on(const char* name, bool default_value) {
    auto v = lookup(name);
    if (!v) return default_value;
    return as_bool(*v).value_or(default_value);
}

BRENNIC_BOOL cfg_is_on(const char* name) { return cfg_is_on(name, false); }

long long cfg_get_int_value(const char* name, long long default_value) {
    auto v = lookup(name);
    if (!v) return default_value;
    const std::string t = trim(*v);
    if (t.empty()) return default_value;
    char* end = nullptr;
    errno = 0;
    long long n = std::strtoll(t.c_str(), &end, 0);
    if (errno != 0 || end == t.c_str() || *end != '\0') {
        if (auto b = as_bool(t)) return *b ? 1 : 0;
        return default_value;
    }
    return n;
}

std::string cfg_get_string_value(const char* name, const std::string& default_value) {
    auto v = lookup(name);
    return v ? *v : default_value;
}

bool cfg_is_set(const char* name) { return lookup(name).has_value(); }

void cfg_set_value(const char* name, const std::string& value) {
    store& s = the_store();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.set_values[gen_tolower(name)] = value;
}

void cfg_set_on(const char* name) { cfg_set_value(name, "on"); }
void cfg_set_off(const char* name) { cfg_set_value(name, "off"); }

void cfg_unset(const char* name) {
    store& s = the_store();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.set_values.erase(gen_tolower(name));
}

bool cfg_load_file(const std::string& path, std::string* error) {
    std::map<std::string, std::string> values;
    if (!parse_file(path, values, error)) return false;
    store& s = the_store();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (auto& [k, v] : values) s.file_values[k] = v;
    cfg_reset_cached_switches();
    return true;
}

bool cfg_load_environment_file(std::string* error) {
    store& s = the_store();
    std::lock_guard<std::mutex> lock(s.mutex);
    const bool loaded = load_environment_file(s, error);
    cfg_reset_cached_switches();
    return loaded;
}

void cfg_reset() {
    store& s = the_store();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.set_values.clear();
    s.file_values.clear();
    s.env_file_loaded = false;
    s.unclaimed_env_error.clear();
    cfg_reset_cached_switches();
}

uint64_t cfg_generation() { return g_generation.load(std::memory_order_acquire); }

void cfg_reset_cached_switches() { g_generation.fetch_add(1, std::memory_order_acq_rel); }
