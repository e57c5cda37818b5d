// Configuration library: named on/off switches and values of the product's
// INI settings. Values come from, in order of precedence: values set by the
// program (tests, command-line), the environment (TORVANE_INI_<name>, name in
// lower case), and an INI file
// ("name = value" lines; '#' and ';' start comments; [sections] ignored)
// named by TORVANE_INI or loaded with cfg_load_file. An unknown name gives
// the caller's default.
#pragma once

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
// such a file only gives a warning on standard error.
bool cfg_load_environment_file(std::string* error);
// Forgets every value set by the program or loaded from a file (tests).
void cfg_reset();
