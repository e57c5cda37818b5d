// Message constructors of synth_nlutil: one per ID with a text, generated
// from nlutil_msg_table.def. An error is always built; a warning is the null
// message (posts nothing, still deleted by the caller) when its ID is
// suppressed in the default message index. The caller completes the message
// (typically with the instance's source location), posts and deletes it.
#pragma once

#include <cstddef>
#include <string>

#include "msg/msg_catalogue.h"

namespace NLUTIL_MSG {

#define NLUTIL_MSG_ENTRY(NAME, NUMBER, SEVERITY, LEVEL, TEXT, ...) \
    MSG_CAT_CLASS_##SEVERITY* NAME(MSG_CAT_PARAMS(__VA_ARGS__));
#include "nlutil_msg_table.def"

}  // namespace NLUTIL_MSG

// The whole catalogue as data, in registration order (90 rows).
const MSG_CATALOGUE_ENTRY* nlutil_msg_catalogue(size_t* count);
