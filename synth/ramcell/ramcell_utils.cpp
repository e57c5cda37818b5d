#include "ramcell_utils.h"

SYNTH_DEFINE_UTILS(ramcell, RAMCELL_COMPONENT_TAG, format_mismatch_text)

// Weak: a program that links several of the synthesis libraries statically
// keeps the driver library's hook.
SYNTH_DEFINE_BOOST_ASSERTION_HOOK(ramcell, __attribute__((weak)))
