// Helpers every part of synth_m2g uses: formatting that never throws,
// debug output under the component tag "M2G", the assertion hook and
// message posting.
#pragma once

#include <cstddef>
#include <string>

#include "synth_utils_sys.h"

inline constexpr char M2G_COMPONENT_TAG[] = "M2G";

// m2g_try_format, m2g_try_sprintf, m2g_format_mismatch_text,
// m2g_safe_format, m2g_safe_sprintf, m2g_debug_msg, m2g_debug_msg_enabled
// and m2g_assertion_failed.
SYNTH_DECLARE_UTILS(m2g, , format_mismatch_text)

// Posting: m2g_post, m2g_post_at, m2g_post_at_iname, m2g_post_at_node.
#include "synth_msg_post_sys.h"
SYNTH_DEFINE_MSG_POSTING(m2g)
