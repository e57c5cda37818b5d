// Regression-test library: whether the process runs as a regression test,
// the named values a test harness hands in, and the values the libraries
// hand back (one line per set, in order) for the harness to compare.
//
// Regression-test mode is on when set with tst_set_regtest_mode or when the
// environment holds TORVANE_REGTEST=1. Values live in sections of named
// texts; the product uses the section "General Section".
#pragma once

#include <string>
#include <utility>
#include <vector>

bool tst_is_regtest_mode();
void tst_set_regtest_mode(bool on);

// The value of key in section; false when it is not set. A key set several
// times answers its first value: callers read the harness's control value
// ("ON") from the same key they append their results to.
// A key of "General Section" answers the environment's
// TORVANE_REGTEST_GENERAL_<key> when that is set (a harness starting the
// program hands its values in that way; they are the keys' first values).
bool tst_get_value(const std::string& section, const std::string& key, std::string& value);
bool tst_get_value(const char* section, const char* key, std::string* value);
// Appends a value to key (a repeated set keeps every value).
void tst_set_value(const std::string& section, const std::string& key, const std::string& value);
// The values of key, in the order they were set.
std::vector<std::string> tst_get_values(const std::string& section, const std::string& key);

// File the harness reads results from (appended to by callers); empty when
// none is set. TORVANE_REGTEST_ROUT names it when not set.
std::string tst_get_rout_filename();
void tst_set_rout_filename(const std::string& path);

// Every section, key and value, one "[section] key = value" line per value
// in the order set; writes it to path when given. False when the file
// cannot be written.
std::string tst_dump_values();
bool tst_dump_values(const std::string& path);

// Forgets values, mode and file name (tests).
void tst_reset();
