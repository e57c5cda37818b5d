// Helpers every part of synth_vesk uses: formatting that never throws,
// debug output under the component tag "VESK", and internal errors.
#pragma once

#include <cstddef>
#include <string>

#include "synth_utils_sys.h"

inline constexpr char VESK_COMPONENT_TAG[] = "VESK";

// vesk_try_format, vesk_try_sprintf, vesk_format_mismatch_text,
// vesk_safe_format, vesk_safe_sprintf, vesk_debug_msg,
// vesk_debug_msg_enabled and vesk_assertion_failed.
SYNTH_DECLARE_UTILS(vesk, , format_mismatch_text)

// The printf-style wrappers the callers name.
inline std::string vesk_safe_format_ss(const char* format, const char* s1, const char* s2) {
    return vesk_safe_sprintf(format, s1, s2);
}
inline std::string vesk_safe_format_d(const char* format, int d) { return vesk_safe_sprintf(format, d); }
inline void vesk_safe_format_d(std::string& out, const char* format, int d) { out = vesk_safe_sprintf(format, d); }

// Source name of a check for internal errors: the file's path from the
// source tree root, without extension ("synth/vesk/stage/vesk_utils").
inline std::string vesk_source_name(const char* file) { return synth_utils::source_name(file); }

// Internal error of this library for a broken invariant; does not return.
#define VESK_INTERNAL_ERROR(text) SYNTH_INTERNAL_ERROR(VESK_COMPONENT_TAG, text)
// Checks an invariant; the report names the condition as written.
#define VESK_ASSERT(condition) SYNTH_ASSERT(VESK_COMPONENT_TAG, condition)
