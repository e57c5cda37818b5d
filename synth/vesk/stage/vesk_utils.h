// Helpers every part of synth_vesk uses: formatting that never throws,
// debug output under the component tag "VESK", and internal errors.
#pragma once

#include <cstddef>
#include <string>

#include <fmt/format.h>
#include <fmt/printf.h>

#include "msg/msg.h"

inline constexpr char VESK_COMPONENT_TAG[] = "VESK";

// out = the "{}"-style formatted text, true; "(unprintable)" and false when
// formatting fails.
bool vesk_try_format(std::string& out, fmt::string_view format, fmt::format_args args);
// The same for printf-style formats ("%s", "%d").
bool vesk_try_sprintf(std::string& out, fmt::string_view format, fmt::printf_args args);
// out = "ERROR: args not compatible with format string\nformat: <format>\n"
// then "arg[i]: " and argument i formatted alone (or "(unprintable)") on a
// line of its own for each of the arg_count arguments.
void vesk_format_mismatch_text(std::string& out, fmt::string_view format, size_t arg_count, fmt::format_args args);

// A new string from a "{}"-style format, or the diagnostic text.
template <typename... A>
std::string vesk_safe_format(fmt::string_view format, const A&... args) {
    std::string out;
    if (!vesk_try_format(out, format, fmt::make_format_args(args...)))
        vesk_format_mismatch_text(out, format, sizeof...(A), fmt::make_format_args(args...));
    return out;
}

// A new string from a printf-style format, or the diagnostic text.
template <typename... A>
std::string vesk_safe_sprintf(fmt::string_view format, const A&... args) {
    std::string out;
    if (!vesk_try_sprintf(out, format, fmt::make_printf_args(args...)))
        vesk_format_mismatch_text(out, format, sizeof...(A), fmt::make_format_args(args...));
    return out;
}

// The printf-style wrappers the callers name.
inline std::string vesk_safe_format_ss(const char* format, const char* s1, const char* s2) {
    return vesk_safe_sprintf(format, s1, s2);
}
inline std::string vesk_safe_format_d(const char* format, int d) { return vesk_safe_sprintf(format, d); }
inline void vesk_safe_format_d(std::string& out, const char* format, int d) { out = vesk_safe_sprintf(format, d); }

// Posts a debug line of tag "VESK" at level; the message library decides
// whether the level is shown. Returns its answer.
bool vesk_debug_msg(MSG_D_LEVEL level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Whether a debug line of tag "VESK" at level would be shown; false (and no
// debug object made) before the message library is initialised.
bool vesk_debug_msg_enabled(MSG_D_LEVEL level);

// Source name of a check for internal errors: the file's path from the
// source tree root, without extension ("synth/vesk/stage/vesk_utils").
std::string vesk_source_name(const char* file);

// Internal error of this library for a broken invariant; does not return.
#define VESK_INTERNAL_ERROR(text) \
    MSG_INTERNAL_ERROR::report((text), VESK_COMPONENT_TAG, vesk_source_name(__FILE__).c_str(), __LINE__)
// Checks an invariant; the report names the condition as written.
#define VESK_ASSERT(condition) \
    do {                                        \
        if (!(condition)) VESK_INTERNAL_ERROR(#condition); \
    } while (0)
