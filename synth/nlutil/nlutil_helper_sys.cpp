#include "synth_nlutil_helper_sys.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "cfg/cfg.h"

namespace {

constexpr char k_unprintable[] = "(unprintable)";

std::atomic<bool> g_skip_wys_kestrin_lgcell_checks{false};
std::atomic<bool> g_show_wys_kestrin_lgcell_legality_debug{false};

// The switches are fixed for the life of the library: read them as it loads.
struct LOAD_SWITCHES {
    LOAD_SWITCHES() { nlutil_read_load_switches(); }
} s_load_switches;

}  // namespace

bool nlutil_debug_msg(unsigned level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    bool shown = msg_local_vdebug(NLUTIL_COMPONENT_TAG, static_cast<MSG_D_LEVEL>(level), format, args);
    va_end(args);
    return shown;
}

bool nlutil_debug_msg_enabled(unsigned level) {
    if (!msg_initialized()) return false;
    if (!MSG_D::debug_messages_enabled(nullptr)) return false;
    MSG_D debug(nullptr);
    return debug.is_enabled(NLUTIL_COMPONENT_TAG, static_cast<MSG_D_LEVEL>(level));
}

bool nlutil_debug_print_stream(const std::ostringstream& stream) {
    return nlutil_debug_msg(2, "%s", stream.str().c_str());
}

bool nlutil_debug_print_stream(const std::stringstream& stream) {
    return nlutil_debug_msg(2, "%s", stream.str().c_str());
}

bool nlutil_try_format(std::string& out, fmt::string_view format, fmt::format_args args) {
    try {
        out = fmt::vformat(format, args);
        return true;
    } catch (...) {
        out = k_unprintable;
        return false;
    }
}

bool nlutil_try_sprintf(std::string& out, fmt::string_view format, fmt::printf_args args) {
    try {
        out = fmt::vsprintf(format, args);
        return true;
    } catch (...) {
        out = k_unprintable;
        return false;
    }
}

void nlutil_append_format_mismatch(std::string& out, fmt::string_view format, size_t arg_count,
                                   fmt::format_args args) {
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

void nlutil_sprintf(std::string& out, const char* format, const char* a1, const char* a2, const char* a3) {
    if (!nlutil_try_sprintf(out, format, fmt::make_printf_args(a1, a2, a3)))
        nlutil_append_format_mismatch(out, format, 3, fmt::make_format_args(a1, a2, a3));
}

void nlutil_assertion_failed(const char* expression, const char*, const char* file, long line) {
    MSG_INTERNAL_ERROR::report(expression, NLUTIL_COMPONENT_TAG, file, static_cast<int>(line));
}

bool nlutil_skip_wys_kestrin_lgcell_checks() { return g_skip_wys_kestrin_lgcell_checks.load(); }
bool nlutil_show_wys_kestrin_lgcell_legality_debug() { return g_show_wys_kestrin_lgcell_legality_debug.load(); }

void nlutil_read_load_switches() {
    g_skip_wys_kestrin_lgcell_checks = cfg_is_on("cdb_sgate_skip_wys_kestrin_lgcell_checks", false);
    g_show_wys_kestrin_lgcell_legality_debug = cfg_is_on("cdb_sgate_show_wys_kestrin_lgcell_legality_debug", false);
}

// Boost's assertion handler inside this library. Weak, so that a program
// that links several of the synthesis libraries statically keeps one hook;
// each shared library binds its own (hidden) copy.
namespace boost {
__attribute__((weak)) void assertion_failed(const char* expr, const char* function, const char* file, long line) {
    nlutil_assertion_failed(expr, function, file, line);
}
__attribute__((weak)) void assertion_failed_msg(const char* expr, const char*, const char* function, const char* file,
                                                long line) {
    nlutil_assertion_failed(expr, function, file, line);
}
}  // namespace boost
