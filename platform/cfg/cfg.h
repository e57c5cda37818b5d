// Configuration library: named on/off switches and values of the product's
// INI settings. Values come from, in order of precedence: values set by the
// program (tests, command-line), the environment (TORVANE_INI_<name>, name in
// lower case), and an INI file
// ("name = value" lines; '#' and ';' start comments; [sections] ignored)
// named by TORVANE_INI or loaded with cfg_load_file. An unknown name gives
// the caller's default.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// Result of a switch query; usable directly as a condition.
class BRENNIC_BOOL {
public:
    constexpr BRENNIC_BOOL(bool v = false) : m_value(v) {}
    constexpr operator bool() const { return m_value; }

private:
    bool m_value;
};

BRENNIC_BOOL cfg_is_on(const char* name, bool default_value);
BRENNIC_BOOL cfg_is_on(const char* name);  // default off
long long cfg_get_int_value(const char* name, long long default_value);
// Text value; empty when not set.
std::string cfg_get_string_value(const char* name, const std::string& default_value = {});
bool cfg_is_set(const char* name);

void cfg_set_on(const char* name);
void cfg_set_off(const char* name);
void cfg_set_value(const char* name, const std::string& value);
void cfg_unset(const char* name);
// Reads "name = value" lines; false (with a reason) when the file cannot be read.
bool cfg_load_file(const std::string& path, std::string* error = nullptr);
// Loads the file TORVANE_INI names now (when set), so that a program can stop
// on a file that is missing, not a regular file or far too large; false with
// a reason naming the file. Without this call the first query loads it and
// such a file only gives a warning on standard error when the program exits.
bool cfg_load_environment_file(std::string* error);
// Forgets every value set by the program or loaded from a file (tests).
// Cached switches read again.
void cfg_reset();

// Switches read once and kept (in a function-local static) for speed or
// because their reader wants one value for the whole run. Each is tied to
// the configuration's generation, which starts at 1 and grows when the
// configuration is reset or (re)loaded: a cached switch reads its value again
// at its first use after that. Setting a single value (cfg_set_on, ...) does
// not renew them, so a switch read once keeps its value through a run.
uint64_t cfg_generation();
// Makes every cached switch read its value again at its next use.
void cfg_reset_cached_switches();

// The value of one cached switch and the generation it was read in.
template <typename T>
class CFG_CACHE_SLOT {
public:
    template <typename READ>
    T get(READ read) const {
        const uint64_t now = cfg_generation();
        if (m_generation.load(std::memory_order_acquire) != now) {
            m_value.store(read(), std::memory_order_relaxed);
            m_generation.store(now, std::memory_order_release);
        }
        return m_value.load(std::memory_order_relaxed);
    }

private:
    mutable std::atomic<T> m_value{};
    mutable std::atomic<uint64_t> m_generation{0};
};

// A value of the configuration worked out by a reader function, kept until
// the next generation:
//     static const CFG_CACHED<bool> dump([] { return cfg_is_on("a") || cfg_is_on("b"); });
template <typename T>
class CFG_CACHED {
public:
    explicit CFG_CACHED(T (*read)()) : m_read(read) {}
    CFG_CACHED(const CFG_CACHED&) = delete;
    CFG_CACHED& operator=(const CFG_CACHED&) = delete;
    operator T() const { return m_slot.get(m_read); }

private:
    T (*m_read)();
    CFG_CACHE_SLOT<T> m_slot;
};

// One named switch, kept until the next generation:
//     static const CFG_CACHED_SWITCH verbose("vesk_verbose", false);
class CFG_CACHED_SWITCH {
public:
    CFG_CACHED_SWITCH(const char* name, bool default_value = false) : m_name(name), m_default(default_value) {}
    CFG_CACHED_SWITCH(const CFG_CACHED_SWITCH&) = delete;
    CFG_CACHED_SWITCH& operator=(const CFG_CACHED_SWITCH&) = delete;
    operator bool() const {
        return m_slot.get([this] { return static_cast<bool>(cfg_is_on(m_name, m_default)); });
    }

private:
    const char* m_name;
    bool m_default;
    CFG_CACHE_SLOT<bool> m_slot;
};
