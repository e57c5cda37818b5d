#include "m2g_utils.h"

#include <cstdarg>

#include "synth_nlutil_helper_sys.h"

// Formatting is shared with the utility library, which this library links.
bool m2g_try_format(std::string& out, fmt::string_view format, fmt::format_args args) {
    return nlutil_try_format(out, format, args);
}

bool m2g_try_sprintf(std::string& out, fmt::string_view format, fmt::printf_args args) {
    return nlutil_try_sprintf(out, format, args);
}

void m2g_format_mismatch_text(std::string& out, fmt::string_view format, size_t arg_count, fmt::format_args args) {
    nlutil_append_format_mismatch(out, format, arg_count, args);
}

bool m2g_debug_msg(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    bool shown = msg_local_vdebug(M2G_COMPONENT_TAG, static_cast<MSG_D_LEVEL>(level), format, args);
    va_end(args);
    return shown;
}

bool m2g_debug_msg_enabled(int level) {
    if (!msg_initialized()) return false;
    if (!MSG_D::debug_messages_enabled(nullptr)) return false;
    MSG_D debug(nullptr);
    return debug.is_enabled(M2G_COMPONENT_TAG, static_cast<MSG_D_LEVEL>(level));
}

void m2g_assertion_failed(const char* expression, const char*, const char* file, long line) {
    MSG_INTERNAL_ERROR::report(expression, M2G_COMPONENT_TAG, file, static_cast<int>(line));
}

// Boost's assertion handler inside this library. Weak, so that a program
// that links several of the synthesis libraries statically keeps one hook;
// each shared library binds its own (hidden) copy.
namespace boost {
__attribute__((weak)) void assertion_failed(const char* expr, const char* function, const char* file, long line) {
    m2g_assertion_failed(expr, function, file, line);
}
__attribute__((weak)) void assertion_failed_msg(const char* expr, const char*, const char* function, const char* file,
                                                long line) {
    m2g_assertion_failed(expr, function, file, line);
}
}  // namespace boost
