/*
 * Posts a debug notice about a workaround and remembers in one process-wide flag, shared by all
 * callers, that a notice was given.
 */
#include "stage/vesk_hack_warning.h"

#include "stage/vesk_utils.h"

namespace {
bool g_hack_warning_given = false;
}  // namespace

void vesk_report_hack_warning(const char* file, int line, const std::string& author, int tracking_case,
                              const std::string& description) {
    // One level check around the whole block spares the formatting when nothing would be shown.
    if (vesk_debug_msg_enabled(2)) {
        vesk_debug_msg(2, "%s", "****** HACK WARNING ******");
        vesk_debug_msg(2, "%s",
                       vesk_safe_format("\t{}({}) contains a hack by {} and is tracked by case {}", file, line, author,
                                        tracking_case)
                           .c_str());
        vesk_debug_msg(2, "%s", vesk_safe_format("\tDescription: {}.", description).c_str());
        vesk_debug_msg(2, "%s", "**** END HACK WARNING ****");
    }
    // Set outside the block, so callers that ask first stay quiet even with debug output off.
    g_hack_warning_given = true;
}

bool vesk_hack_warning_given() { return g_hack_warning_given; }

void vesk_reset_hack_warning() { g_hack_warning_given = false; }
