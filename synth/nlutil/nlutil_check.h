// Internal checks of synth_nlutil: a failed condition is reported with the
// tag "NLUTIL", the source name given and the line; it does not return.
#pragma once

#include "msg/msg.h"

#define NLUTIL_CHECK_AT(cond, source)                                                     \
    do {                                                                                  \
        if (!(cond)) MSG_INTERNAL_ERROR::report(#cond, "NLUTIL", source, __LINE__);       \
    } while (0)

#define NLUTIL_FAIL_AT(text, source) MSG_INTERNAL_ERROR::report(text, "NLUTIL", source, __LINE__)
