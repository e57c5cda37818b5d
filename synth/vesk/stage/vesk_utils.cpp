#include "stage/vesk_utils.h"

SYNTH_DEFINE_UTILS(vesk, VESK_COMPONENT_TAG, format_mismatch_text)

// The driver library keeps its hook strong: linked statically together with
// the other synth libraries (as the unit tests are), its hook is the one
// that stays.
SYNTH_DEFINE_BOOST_ASSERTION_HOOK(vesk, )
