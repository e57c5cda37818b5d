// The notice that a piece of code works around a known shortcoming. Each
// caller gives it at most once per process: it asks whether it was given.
#pragma once

#include <string>

// When debug output of level 2 is on, posts the four lines of the notice
// (source file and line, author, tracking case, description); then marks
// the notice as given, whether or not it was shown.
void vesk_report_hack_warning(const char* file, int line, const std::string& author, int tracking_case,
                              const std::string& description);
// Whether the notice has been given in this process, and a reset for tests.
bool vesk_hack_warning_given();
void vesk_reset_hack_warning();
