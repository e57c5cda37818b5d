/*
 * Holds regression-test settings and results in one mutex-guarded state for the whole process. The
 * mode and the results file name come from an explicit setting first and otherwise from the
 * environment, while for "General Section" keys the environment comes before stored values.
 * Setting a value appends to its key's list; a single read takes the first value and the dump
 * writes them all.
 */
#include "tst/tst.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "fio/fio_atomic.h"

namespace {

struct entry {
    std::string section, key;
    std::vector<std::string> values;
};

struct tst_state {
    std::mutex mutex;
    std::optional<bool> regtest;
    std::optional<std::string> rout;
    std::vector<entry> entries;  // in order of first set
};

tst_state& state() {
    static tst_state* s = new tst_state;
    return *s;
}

// The caller must hold the mutex; the pointer is good only until entries grows or is cleared.
entry* find(tst_state& s, const std::string& section, const std::string& key) {
    for (auto& e : s.entries)
        if (e.section == section && e.key == key) return &e;
    return nullptr;
}

}  // namespace

bool tst_is_regtest_mode() {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // An explicit false also wins here, even when the environment says 1.
    if (s.regtest) return *s.regtest;
    const char* env = std::getenv("TORVANE_REGTEST");
    return env && std::strcmp(env, "1") == 0;
}

void tst_set_regtest_mode(bool on) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().regtest = on;
}

bool tst_get_value(const std::string& section, const std::string& key, std::string& value) {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    entry* e = find(s, section, key);
    if (section == "General Section") {
        // A harness that starts the program hands its values in the
        // environment: such a value is the key's first, and stays so when
        // callers append their results to the key.
        const char* env = std::getenv(("TORVANE_REGTEST_GENERAL_" + key).c_str());
        // A variable that is set but empty still counts as a value.
        if (env != nullptr) {
            value = env;
            return true;
        }
    }
    if (!e) return false;
    // front() needs a non-empty list: tst_set_value adds an entry and its first value under one
    // lock.
    value = e->values.front();
    return true;
}

bool tst_get_value(const char* section, const char* key, std::string* value) {
    if (!section || !key || !value) return false;
    return tst_get_value(std::string(section), std::string(key), *value);
}

void tst_set_value(const std::string& section, const std::string& key, const std::string& value) {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    entry* e = find(s, section, key);
    if (!e) {
        s.entries.push_back(entry{section, key, {}});
        e = &s.entries.back();
    }
    e->values.push_back(value);
}

std::vector<std::string> tst_get_values(const std::string& section, const std::string& key) {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    entry* e = find(s, section, key);
    return e ? e->values : std::vector<std::string>{};
}

std::string tst_get_rout_filename() {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.rout) return *s.rout;
    const char* env = std::getenv("TORVANE_REGTEST_ROUT");
    return env ? env : "";
}

void tst_set_rout_filename(const std::string& path) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().rout = path;
}

std::string tst_dump_values() {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::string out;
    // Values are grouped by key: setting A=1, B=2, A=3 writes A=1, A=3, B=2.
    for (const auto& e : s.entries)
        for (const auto& v : e.values) out += "[" + e.section + "] " + e.key + " = " + v + "\n";
    return out;
}

bool tst_dump_values(const std::string& path) {
    // The text is complete and the mutex released before the file is written.
    return fio_write_file_atomically(path, tst_dump_values(), nullptr);
}

void tst_reset() {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.regtest.reset();
    s.rout.reset();
    s.entries.clear();
}
