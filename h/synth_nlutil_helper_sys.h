// Helpers every part of synth_nlutil uses: debug output under the component
// tag "NLUTIL", formatting that never throws, the assertion hook, and the
// configuration switches the library reads once when it is loaded.
// The formatting helpers are exported: the other synthesis libraries build
// their own helper sets on them.
#pragma once

#include <cstddef>
#include <sstream>
#include <string>

#include <fmt/format.h>
#include <fmt/printf.h>

#include "msg/msg.h"
#include "vesk_export.h"

inline constexpr char NLUTIL_COMPONENT_TAG[] = "NLUTIL";

// Posts a debug line of tag "NLUTIL" at level; the message library decides
// whether the level is shown. Returns its answer.
NLUTIL_EXPORT bool nlutil_debug_msg(unsigned level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Whether a debug line of tag "NLUTIL" at level would be shown; false (and
// no debug object made) before the message library is initialised.
NLUTIL_EXPORT bool nlutil_debug_msg_enabled(unsigned level);
// Posts the stream's text as a level-2 debug line.
NLUTIL_EXPORT bool nlutil_debug_print_stream(const std::ostringstream& stream);
NLUTIL_EXPORT bool nlutil_debug_print_stream(const std::stringstream& stream);

// out = the "{}"-style formatted text, true; "(unprintable)" and false when
// the arguments do not fit the format.
NLUTIL_EXPORT bool nlutil_try_format(std::string& out, fmt::string_view format, fmt::format_args args);
// The same for printf-style formats.
NLUTIL_EXPORT bool nlutil_try_sprintf(std::string& out, fmt::string_view format, fmt::printf_args args);
// out = "ERROR: args not compatible with format string\nformat: <format>\n"
// then one "arg[i]: <argument i alone>\n" line per argument.
NLUTIL_EXPORT void nlutil_append_format_mismatch(std::string& out, fmt::string_view format, size_t arg_count,
                                                 fmt::format_args args);
// printf-style formatting of three strings, with the diagnostic as fallback.
NLUTIL_EXPORT void nlutil_sprintf(std::string& out, const char* format, const char* a1, const char* a2,
                                  const char* a3);
// Assertion hook of the library (and of the header-only libraries it uses):
// an internal error of tag "NLUTIL"; does not return.
[[noreturn]] NLUTIL_EXPORT void nlutil_assertion_failed(const char* expression, const char* function,
                                                        const char* file, long line);

// A new string formatted from a "{}"-style format, or the diagnostic text.
template <typename... A>
std::string nlutil_safe_format(fmt::string_view format, const A&... args) {
    std::string out;
    if (!nlutil_try_format(out, format, fmt::make_format_args(args...)))
        nlutil_append_format_mismatch(out, format, sizeof...(A), fmt::make_format_args(args...));
    return out;
}

// A new string formatted from a printf-style format, or the diagnostic text.
template <typename... A>
std::string nlutil_safe_sprintf(fmt::string_view format, const A&... args) {
    std::string out;
    if (!nlutil_try_sprintf(out, format, fmt::make_printf_args(args...)))
        nlutil_append_format_mismatch(out, format, sizeof...(A), fmt::make_format_args(args...));
    return out;
}

// Switches read once when the library is loaded (default off).
bool nlutil_skip_wys_kestrin_lgcell_checks();          // "cdb_sgate_skip_wys_kestrin_lgcell_checks"
bool nlutil_show_wys_kestrin_lgcell_legality_debug();  // "cdb_sgate_show_wys_kestrin_lgcell_legality_debug"
// Reads the two switches again; the load does this once, tests after
// changing the configuration.
void nlutil_read_load_switches();
