// Helpers every part of synth_nlutil uses: debug output under the component
// tag "NLUTIL", formatting that never throws, the assertion hook, and the
// configuration switches the library reads once when it is loaded.
// The helpers are exported; the other synthesis libraries have the same set
// under their own prefixes (synth_utils_sys.h).
#pragma once

#include <cstddef>
#include <sstream>
#include <string>

#include "synth_utils_sys.h"
#include "vesk_export.h"

inline constexpr char NLUTIL_COMPONENT_TAG[] = "NLUTIL";

// nlutil_try_format, nlutil_try_sprintf, nlutil_append_format_mismatch,
// nlutil_safe_format, nlutil_safe_sprintf, nlutil_debug_msg,
// nlutil_debug_msg_enabled and nlutil_assertion_failed (the hook also of
// the header-only libraries the library uses), all exported.
SYNTH_DECLARE_UTILS(nlutil, NLUTIL_EXPORT, append_format_mismatch)

// Posts the stream's text as a level-2 debug line.
NLUTIL_EXPORT bool nlutil_debug_print_stream(const std::ostringstream& stream);
NLUTIL_EXPORT bool nlutil_debug_print_stream(const std::stringstream& stream);
// printf-style formatting of three strings, with the diagnostic as fallback.
NLUTIL_EXPORT void nlutil_sprintf(std::string& out, const char* format, const char* a1, const char* a2,
                                  const char* a3);

// Switches read once when the library is loaded (default off).
bool nlutil_skip_wys_kestrin_lgcell_checks();          // "cdb_sgate_skip_wys_kestrin_lgcell_checks"
bool nlutil_show_wys_kestrin_lgcell_legality_debug();  // "cdb_sgate_show_wys_kestrin_lgcell_legality_debug"
// Reads the two switches again; the load does this once, tests after
// changing the configuration.
void nlutil_read_load_switches();
