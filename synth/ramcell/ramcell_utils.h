// Helpers every part of synth_ramcell uses: formatting that never throws,
// debug output under the component tag "RAMCELL", and the assertion hook.
#pragma once

#include <cstddef>
#include <string>

#include <fmt/format.h>
#include <fmt/printf.h>

#include "msg/msg.h"

inline constexpr char RAMCELL_COMPONENT_TAG[] = "RAMCELL";

// out = the "{}"-style formatted text, true; "(unprintable)" and false when
// formatting fails.
bool ramcell_try_format(std::string& out, fmt::string_view format, fmt::format_args args);
// The same for printf-style formats.
bool ramcell_try_sprintf(std::string& out, fmt::string_view format, fmt::printf_args args);
// out = "ERROR: args not compatible with format string\nformat: <format>\n"
// then one "arg[i]: <argument i alone>" line per argument.
void ramcell_format_mismatch_text(std::string& out, fmt::string_view format, size_t arg_count, fmt::format_args args);

// A new string from a "{}"-style format, or the diagnostic text.
template <typename... A>
std::string ramcell_safe_format(fmt::string_view format, const A&... args) {
    std::string out;
    if (!ramcell_try_format(out, format, fmt::make_format_args(args...)))
        ramcell_format_mismatch_text(out, format, sizeof...(A), fmt::make_format_args(args...));
    return out;
}

// A new string from a printf-style format, or the diagnostic text.
template <typename... A>
std::string ramcell_safe_sprintf(fmt::string_view format, const A&... args) {
    std::string out;
    if (!ramcell_try_sprintf(out, format, fmt::make_printf_args(args...)))
        ramcell_format_mismatch_text(out, format, sizeof...(A), fmt::make_format_args(args...));
    return out;
}

// Posts a debug line of tag "RAMCELL" at level; the message library decides
// whether the level is shown. Returns its answer.
bool ramcell_debug_msg(unsigned level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Whether a debug line of tag "RAMCELL" at level would be shown; false (and no
// debug object made) before the message library is initialised.
bool ramcell_debug_msg_enabled(unsigned level);

// Assertion hook of this library: an internal error of tag "RAMCELL"; does not
// return. The function name is not reported.
[[noreturn]] void ramcell_assertion_failed(const char* expression, const char* function, const char* file, long line);
