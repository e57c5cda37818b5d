#include "stage/vesk_utils.h"

#include <cstdarg>
#include <cstring>

#include "synth_nlutil_helper_sys.h"

// Formatting is shared with the utility library, which every synthesis
// library links: one implementation, each library under its own name.
bool vesk_try_format(std::string& out, fmt::string_view format, fmt::format_args args) {
    return nlutil_try_format(out, format, args);
}

bool vesk_try_sprintf(std::string& out, fmt::string_view format, fmt::printf_args args) {
    return nlutil_try_sprintf(out, format, args);
}

void vesk_format_mismatch_text(std::string& out, fmt::string_view format, size_t arg_count, fmt::format_args args) {
    nlutil_append_format_mismatch(out, format, arg_count, args);
}

bool vesk_debug_msg(MSG_D_LEVEL level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    bool shown = msg_local_vdebug(VESK_COMPONENT_TAG, level, format, args);
    va_end(args);
    return shown;
}

bool vesk_debug_msg_enabled(MSG_D_LEVEL level) {
    if (!msg_initialized()) return false;
    if (!MSG_D::debug_messages_enabled(nullptr)) return false;
    MSG_D debug(nullptr);
    return debug.is_enabled(VESK_COMPONENT_TAG, level);
}

std::string vesk_source_name(const char* file) {
    std::string name = file ? file : "";
#ifdef TORVANE_SOURCE_ROOT
    const size_t root_length = std::strlen(TORVANE_SOURCE_ROOT);
    if (name.compare(0, root_length, TORVANE_SOURCE_ROOT) == 0) name.erase(0, root_length);
#endif
    size_t slash = name.rfind('/');
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
    return name;
}

// Boost's assertion handler: failed assertions of the header-only libraries
// (optional, variant, smart pointers, signals) become internal errors of
// this library. The function name boost passes is not reported.
namespace boost {
void assertion_failed(const char* expr, const char*, const char* file, long line) {
    MSG_INTERNAL_ERROR::report(expr, VESK_COMPONENT_TAG, file, static_cast<int>(line));
}
void assertion_failed_msg(const char* expr, const char*, const char*, const char* file, long line) {
    MSG_INTERNAL_ERROR::report(expr, VESK_COMPONENT_TAG, file, static_cast<int>(line));
}
}  // namespace boost
