// Helpers every part of synth_ramcell uses: formatting that never throws,
// debug output under the component tag "RAMCELL", and the assertion hook.
// Message posting comes with the catalogue (ramcell_msg.h).
#pragma once

#include <cstddef>
#include <string>

#include "synth_utils_sys.h"

inline constexpr char RAMCELL_COMPONENT_TAG[] = "RAMCELL";

// ramcell_try_format, ramcell_try_sprintf, ramcell_format_mismatch_text,
// ramcell_safe_format, ramcell_safe_sprintf, ramcell_debug_msg,
// ramcell_debug_msg_enabled and ramcell_assertion_failed.
SYNTH_DECLARE_UTILS(ramcell, , format_mismatch_text)
