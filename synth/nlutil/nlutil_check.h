// Internal checks of synth_nlutil: a failed condition is reported with the
// tag "NLUTIL", the source name given and the line; it does not return.
#pragma once

#include "synth_nlutil_helper_sys.h"

#define NLUTIL_CHECK_AT(cond, source) SYNTH_CHECK_AT(NLUTIL_COMPONENT_TAG, cond, source)

#define NLUTIL_FAIL_AT(text, source) SYNTH_INTERNAL_ERROR_AT(NLUTIL_COMPONENT_TAG, text, source)
