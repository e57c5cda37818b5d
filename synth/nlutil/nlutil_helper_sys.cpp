#include "synth_nlutil_helper_sys.h"

#include <atomic>

#include "cfg/cfg.h"

namespace {

std::atomic<bool> g_skip_wys_kestrin_lgcell_checks{false};
std::atomic<bool> g_show_wys_kestrin_lgcell_legality_debug{false};

// The switches are fixed for the life of the library: read them as it loads.
struct LOAD_SWITCHES {
    LOAD_SWITCHES() { nlutil_read_load_switches(); }
} s_load_switches;

}  // namespace

SYNTH_DEFINE_UTILS(nlutil, NLUTIL_COMPONENT_TAG, append_format_mismatch)

bool nlutil_debug_print_stream(const std::ostringstream& stream) {
    return nlutil_debug_msg(2, "%s", stream.str().c_str());
}

bool nlutil_debug_print_stream(const std::stringstream& stream) {
    return nlutil_debug_msg(2, "%s", stream.str().c_str());
}

void nlutil_sprintf(std::string& out, const char* format, const char* a1, const char* a2, const char* a3) {
    if (!nlutil_try_sprintf(out, format, fmt::make_printf_args(a1, a2, a3)))
        nlutil_append_format_mismatch(out, format, 3, fmt::make_format_args(a1, a2, a3));
}

bool nlutil_skip_wys_kestrin_lgcell_checks() { return g_skip_wys_kestrin_lgcell_checks.load(); }
bool nlutil_show_wys_kestrin_lgcell_legality_debug() { return g_show_wys_kestrin_lgcell_legality_debug.load(); }

void nlutil_read_load_switches() {
    g_skip_wys_kestrin_lgcell_checks = cfg_is_on("cdb_sgate_skip_wys_kestrin_lgcell_checks", false);
    g_show_wys_kestrin_lgcell_legality_debug = cfg_is_on("cdb_sgate_show_wys_kestrin_lgcell_legality_debug", false);
}

// Weak: a program that links several of the synthesis libraries statically
// keeps the driver library's hook.
SYNTH_DEFINE_BOOST_ASSERTION_HOOK(nlutil, __attribute__((weak)))
