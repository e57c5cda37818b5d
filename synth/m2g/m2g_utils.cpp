#include "m2g_utils.h"

SYNTH_DEFINE_UTILS(m2g, M2G_COMPONENT_TAG, format_mismatch_text)

// Weak: a program that links several of the synthesis libraries statically
// keeps the driver library's hook.
SYNTH_DEFINE_BOOST_ASSERTION_HOOK(m2g, __attribute__((weak)))
