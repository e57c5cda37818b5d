// Helpers every part of synth_m2g uses: formatting that never throws,
// debug output under the component tag "M2G", and the assertion hook.
#pragma once

#include <cstddef>
#include <string>

#include <fmt/format.h>
#include <fmt/printf.h>

#include "msg/msg.h"

inline constexpr char M2G_COMPONENT_TAG[] = "M2G";

// out = the "{}"-style formatted text, true; "(unprintable)" and false when
// formatting fails.
bool m2g_try_format(std::string& out, fmt::string_view format, fmt::format_args args);
// The same for printf-style formats.
bool m2g_try_sprintf(std::string& out, fmt::string_view format, fmt::printf_args args);
// out = "ERROR: args not compatible with format string\nformat: <format>\n"
// then one "arg[i]: <argument i alone>" line per argument.
void m2g_format_mismatch_text(std::string& out, fmt::string_view format, size_t arg_count, fmt::format_args args);

// A new string from a "{}"-style format, or the diagnostic text.
template <typename... A>
std::string m2g_safe_format(fmt::string_view format, const A&... args) {
    std::string out;
    if (!m2g_try_format(out, format, fmt::make_format_args(args...)))
        m2g_format_mismatch_text(out, format, sizeof...(A), fmt::make_format_args(args...));
    return out;
}

// A new string from a printf-style format, or the diagnostic text.
template <typename... A>
std::string m2g_safe_sprintf(fmt::string_view format, const A&... args) {
    std::string out;
    if (!m2g_try_sprintf(out, format, fmt::make_printf_args(args...)))
        m2g_format_mismatch_text(out, format, sizeof...(A), fmt::make_format_args(args...));
    return out;
}

// Posts a debug line of tag "M2G" at level; the message library decides
// whether the level is shown. Returns its answer.
bool m2g_debug_msg(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Whether a debug line of tag "M2G" at level would be shown; false (and no
// debug object made) before the message library is initialised.
bool m2g_debug_msg_enabled(int level);

// Assertion hook of this library: an internal error of tag "M2G"; does not
// return. The function name is not reported.
[[noreturn]] void m2g_assertion_failed(const char* expression, const char* function, const char* file, long line);
