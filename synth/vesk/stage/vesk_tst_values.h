// The regression-test values of the "General Section", which several
// subsystems read their regression controls from and write results to.
#pragma once

#include <string>

// The value of key; false (value untouched) when it is not set.
bool vesk_tst_get_general_value(const std::string& key, std::string& value);
void vesk_tst_set_general_value(const std::string& key, const std::string& value);
