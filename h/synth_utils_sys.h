// The helper set every synth library has under its own prefix and
// component tag, written once: formatting that never throws, the debug
// channel, the assertion hook and internal errors, and the message
// catalogue's constructors and load-time registration.
//
// A library declares its helpers in its utility header and defines them in
// one source file:
//   SYNTH_DECLARE_UTILS(prefix, EXPORT, MISMATCH)   prefix_try_format,
//       prefix_try_sprintf, prefix_MISMATCH (the diagnostic text after a
//       failed format), prefix_safe_format, prefix_safe_sprintf,
//       prefix_debug_msg, prefix_debug_msg_enabled, prefix_assertion_failed
//   SYNTH_DEFINE_UTILS(prefix, TAG, MISMATCH)
//   SYNTH_DEFINE_BOOST_ASSERTION_HOOK(prefix, ATTRIBUTES)
// MISMATCH names the diagnostic function: format_mismatch_text, except in
// the utility library, whose exported name is append_format_mismatch.
// EXPORT is the library's export macro where the helpers are exported
// (the utility library's), else empty.
//
// Internal errors: SYNTH_INTERNAL_ERROR(TAG, text) and SYNTH_ASSERT(TAG,
// condition) name the source file as its path from the source tree root
// without extension; the _AT forms take that name from the caller.
//
// Message catalogues: see "Message catalogue" below.
#pragma once

#include <array>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <fmt/printf.h>

#include "msg/msg.h"
#include "msg/msg_catalogue.h"

namespace synth_utils {

inline constexpr char UNPRINTABLE[] = "(unprintable)";

// out = the "{}"-style formatted text, true; "(unprintable)" and false when
// the arguments do not fit the format.
inline bool try_format(std::string& out, fmt::string_view format, fmt::format_args args) {
    try {
        out = fmt::vformat(format, args);
        return true;
    } catch (...) {
        out = UNPRINTABLE;
        return false;
    }
}

// The same for printf-style formats ("%s", "%d").
inline bool try_sprintf(std::string& out, fmt::string_view format, fmt::printf_args args) {
    try {
        out = fmt::vsprintf(format, args);
        return true;
    } catch (...) {
        out = UNPRINTABLE;
        return false;
    }
}

// out = "ERROR: args not compatible with format string\nformat: <format>\n"
// then "arg[i]: " and argument i formatted alone (or "(unprintable)") on a
// line of its own for each of the arg_count arguments.
inline void format_mismatch_text(std::string& out, fmt::string_view format, size_t arg_count, fmt::format_args args) {
    try {
        // The format text goes in as a plain argument: its braces and
        // percent signs are shown, not interpreted.
        out = fmt::format("ERROR: args not compatible with format string\nformat: {}\n", format);
        for (size_t i = 0; i < arg_count; ++i) {
            out += fmt::format("arg[{}]: ", i);
            char field[32];
            std::snprintf(field, sizeof field, "{%d}\n", static_cast<int>(i));
            try {
                out += fmt::vformat(field, args);
            } catch (...) {
                out += "(unprintable)\n";
            }
        }
    } catch (...) {
        // Only an allocation failure gets here; keep whatever was built.
    }
}

// Whether a debug line of the tag at level would be shown; false (and no
// debug object made) before the message library is initialised.
inline bool debug_enabled(const char* tag, unsigned level) {
    if (!msg_initialized()) return false;
    if (!MSG_D::debug_messages_enabled(nullptr)) return false;
    MSG_D debug(nullptr);
    return debug.is_enabled(tag, static_cast<MSG_D_LEVEL>(level));
}

// Internal error of the tag for a failed assertion; the function name is
// not reported.
[[noreturn]] inline void assertion_failed(const char* tag, const char* expression, const char* file, long line) {
    MSG_INTERNAL_ERROR::report(expression, tag, file, static_cast<int>(line));
}

// The source tree root as the compiler names it, taken from this header's
// own path ("<root>/h/synth_utils_sys.h"). It is not handed in as a build
// definition: that would put the checkout's absolute path into every object
// and stop a compiler cache sharing them between checkouts.
inline std::string_view source_root() {
    constexpr std::string_view self = __FILE__;
    constexpr std::string_view tail = "h/synth_utils_sys.h";
    if (self.size() < tail.size() || self.substr(self.size() - tail.size()) != tail) return {};
    return self.substr(0, self.size() - tail.size());
}

// The file's path from the source tree root, without extension
// ("synth/vesk/stage/vesk_utils").
inline std::string source_name(const char* file) {
    std::string name = file ? file : "";
    const std::string_view root = source_root();
    if (!root.empty() && name.compare(0, root.size(), root) == 0) name.erase(0, root.size());
    // A compiler cache that rewrites absolute paths hands the compiler paths
    // relative to the build folder ("../synth/..."): those lead back to the root.
    size_t skip = 0;
    while (name.compare(skip, 3, "../") == 0 || name.compare(skip, 2, "./") == 0) skip += name[skip + 1] == '/' ? 2 : 3;
    if (skip > 0) name = name.substr(skip);
    size_t slash = name.rfind('/');
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
    return name;
}

}  // namespace synth_utils

#define SYNTH_DECLARE_UTILS(PREFIX, EXPORT, MISMATCH)                                                               \
    EXPORT bool PREFIX##_try_format(std::string& out, fmt::string_view format, fmt::format_args args);              \
    EXPORT bool PREFIX##_try_sprintf(std::string& out, fmt::string_view format, fmt::printf_args args);             \
    EXPORT void PREFIX##_##MISMATCH(std::string& out, fmt::string_view format, size_t arg_count,                    \
                                    fmt::format_args args);                                                         \
    /* A new string from a "{}"-style format, or the diagnostic text. */                                            \
    template <typename... A>                                                                                         \
    std::string PREFIX##_safe_format(fmt::string_view format, const A&... args) {                                   \
        std::string out;                                                                                             \
        if (!PREFIX##_try_format(out, format, fmt::make_format_args(args...)))                                      \
            PREFIX##_##MISMATCH(out, format, sizeof...(A), fmt::make_format_args(args...));                         \
        return out;                                                                                                  \
    }                                                                                                                \
    /* A new string from a printf-style format, or the diagnostic text. */                                          \
    template <typename... A>                                                                                         \
    std::string PREFIX##_safe_sprintf(fmt::string_view format, const A&... args) {                                  \
        std::string out;                                                                                             \
        if (!PREFIX##_try_sprintf(out, format, fmt::make_printf_args(args...)))                                     \
            PREFIX##_##MISMATCH(out, format, sizeof...(A), fmt::make_format_args(args...));                         \
        return out;                                                                                                  \
    }                                                                                                                \
    /* Posts a debug line of the library's tag at level; the message library */                                    \
    /* decides whether the level is shown and the answer is returned. */                                            \
    EXPORT bool PREFIX##_debug_msg(unsigned level, const char* format, ...) __attribute__((format(printf, 2, 3)));  \
    EXPORT bool PREFIX##_debug_msg_enabled(unsigned level);                                                         \
    /* Assertion hook: an internal error of the library's tag; does not return. */                                  \
    [[noreturn]] EXPORT void PREFIX##_assertion_failed(const char* expression, const char* function,                \
                                                       const char* file, long line);

#define SYNTH_DEFINE_UTILS(PREFIX, TAG, MISMATCH)                                                                   \
    bool PREFIX##_try_format(std::string& out, fmt::string_view format, fmt::format_args args) {                    \
        return synth_utils::try_format(out, format, args);                                                           \
    }                                                                                                                \
    bool PREFIX##_try_sprintf(std::string& out, fmt::string_view format, fmt::printf_args args) {                   \
        return synth_utils::try_sprintf(out, format, args);                                                          \
    }                                                                                                                \
    void PREFIX##_##MISMATCH(std::string& out, fmt::string_view format, size_t arg_count, fmt::format_args args) {  \
        synth_utils::format_mismatch_text(out, format, arg_count, args);                                             \
    }                                                                                                                \
    bool PREFIX##_debug_msg(unsigned level, const char* format, ...) {                                              \
        va_list args;                                                                                                \
        va_start(args, format);                                                                                      \
        bool shown = msg_local_vdebug(TAG, static_cast<MSG_D_LEVEL>(level), format, args);                          \
        va_end(args);                                                                                                \
        return shown;                                                                                                \
    }                                                                                                                \
    bool PREFIX##_debug_msg_enabled(unsigned level) { return synth_utils::debug_enabled(TAG, level); }              \
    void PREFIX##_assertion_failed(const char* expression, const char*, const char* file, long line) {              \
        synth_utils::assertion_failed(TAG, expression, file, line);                                                  \
    }

// Boost's assertion handler inside the library (failed checks of the
// header-only libraries it uses) goes to the library's assertion hook.
// ATTRIBUTES is __attribute__((weak)) where a program that links several
// synth libraries statically should keep another library's hook; each
// shared library binds its own (hidden) copy either way.
#define SYNTH_DEFINE_BOOST_ASSERTION_HOOK(PREFIX, ATTRIBUTES)                                                       \
    namespace boost {                                                                                                \
    ATTRIBUTES void assertion_failed(const char* expr, const char* function, const char* file, long line) {        \
        PREFIX##_assertion_failed(expr, function, file, line);                                                       \
    }                                                                                                                \
    ATTRIBUTES void assertion_failed_msg(const char* expr, const char*, const char* function, const char* file,    \
                                         long line) {                                                                \
        PREFIX##_assertion_failed(expr, function, file, line);                                                       \
    }                                                                                                                \
    }

#define SYNTH_INTERNAL_ERROR_AT(TAG, text, source) MSG_INTERNAL_ERROR::report((text), TAG, source, __LINE__)
#define SYNTH_CHECK_AT(TAG, condition, source)                                  \
    do {                                                                        \
        if (!(condition)) SYNTH_INTERNAL_ERROR_AT(TAG, #condition, source);     \
    } while (0)
#define SYNTH_INTERNAL_ERROR(TAG, text) SYNTH_INTERNAL_ERROR_AT(TAG, text, synth_utils::source_name(__FILE__).c_str())
#define SYNTH_ASSERT(TAG, condition) SYNTH_CHECK_AT(TAG, condition, synth_utils::source_name(__FILE__).c_str())

// ---------------------------------------------------------------------------
// Message catalogue
// ---------------------------------------------------------------------------
//
// A library's catalogue is one table file, <lib>_msg_table.def, of rows
//   PREFIX_MSG_ENTRY(NAME, NUMBER, SEVERITY, LEVEL, TEXT, ARGUMENT KINDS...)
//   PREFIX_MSG_ENTRY_INAME(...)        the constructor takes an instance name first
//   PREFIX_MSG_ENTRY_NO_TEXT(NUMBER, SEVERITY)
// An includer points the row macros at the expansions below and includes
// the table (which undefines them at its end):
//   SYNTH_MSG_DECLARE / SYNTH_MSG_DEFINE       the plain constructors
//   SYNTH_MSG_DECLARE_INAME                    the instance-name constructors
//   SYNTH_MSG_ROW, SYNTH_MSG_ROW_INAME, SYNTH_MSG_ROW_NO_TEXT   the rows as data
// and SYNTH_DEFINE_MSG_CATALOGUE(prefix, rows, count) registers the rows'
// IDs when the library is loaded and defines prefix_msg_catalogue.

#define SYNTH_MSG_DECLARE(NAME, NUMBER, SEVERITY, LEVEL, TEXT, ...) \
    MSG_CAT_CLASS_##SEVERITY* NAME(MSG_CAT_PARAMS(__VA_ARGS__));
#define SYNTH_MSG_DECLARE_INAME(NAME, NUMBER, SEVERITY, LEVEL, TEXT, ...) \
    MSG_CAT_CLASS_##SEVERITY* NAME(const HDB_INSTANCE_NAME* iname __VA_OPT__(, ) MSG_CAT_PARAMS(__VA_ARGS__));
#define SYNTH_MSG_DEFINE(NAME, NUMBER, SEVERITY, LEVEL, TEXT, ...)                                    \
    MSG_CAT_CLASS_##SEVERITY* NAME(MSG_CAT_PARAMS(__VA_ARGS__)) {                                    \
        return static_cast<MSG_CAT_CLASS_##SEVERITY*>(msg_catalogue_build(                            \
            NUMBER, MSG_CAT_TYPE_##SEVERITY, LEVEL, TEXT "/" #NAME, {MSG_CAT_ARGS(__VA_ARGS__)})); \
    }
#define SYNTH_MSG_ROW(NAME, NUMBER, SEVERITY, LEVEL, TEXT, ...) \
    {NUMBER, MSG_CAT_TYPE_##SEVERITY, LEVEL, #NAME, TEXT "/" #NAME, MSG_CAT_KINDS(__VA_ARGS__), false},
#define SYNTH_MSG_ROW_INAME(NAME, NUMBER, SEVERITY, LEVEL, TEXT, ...) \
    {NUMBER, MSG_CAT_TYPE_##SEVERITY, LEVEL, #NAME, TEXT "/" #NAME, MSG_CAT_KINDS(__VA_ARGS__), true},
#define SYNTH_MSG_ROW_NO_TEXT(NUMBER, SEVERITY) {NUMBER, MSG_CAT_TYPE_##SEVERITY, 0, nullptr, nullptr, "", false},

namespace synth_utils {

// The IDs and message types of a catalogue, in its order, for registration.
template <size_t N>
constexpr std::array<MSG_ID, N> catalogue_ids(const MSG_CATALOGUE_ENTRY (&rows)[N]) {
    std::array<MSG_ID, N> ids{};
    for (size_t i = 0; i < N; ++i) ids[i] = rows[i].id;
    return ids;
}
template <size_t N>
constexpr std::array<int, N> catalogue_types(const MSG_CATALOGUE_ENTRY (&rows)[N]) {
    std::array<int, N> types{};
    for (size_t i = 0; i < N; ++i) types[i] = rows[i].type;
    return types;
}

}  // namespace synth_utils

#define SYNTH_DEFINE_MSG_CATALOGUE(PREFIX, ROWS, COUNT)                                                   \
    static_assert(std::size(ROWS) == (COUNT), "synth_" #PREFIX " registers " #COUNT " message IDs");     \
    namespace {                                                                                          \
    constexpr auto s_##PREFIX##_msg_ids = synth_utils::catalogue_ids(ROWS);                              \
    constexpr auto s_##PREFIX##_msg_types = synth_utils::catalogue_types(ROWS);                          \
    /* Registered while the library is loaded. */                                                        \
    const MSG_ID_REGISTRAR s_##PREFIX##_msg_registrar(s_##PREFIX##_msg_ids.data(),                      \
                                                      s_##PREFIX##_msg_types.data(), (COUNT));           \
    }                                                                                                    \
    const MSG_CATALOGUE_ENTRY* PREFIX##_msg_catalogue(size_t* count) {                                  \
        if (count) *count = (COUNT);                                                                     \
        return ROWS;                                                                                     \
    }
