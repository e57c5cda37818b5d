// Message constructors of synth_nlutil: one per ID with a text, generated
// from nlutil_msg_table.def. An error is always built; a warning is the null
// message (posts nothing, still deleted by the caller) when its ID is
// suppressed in the default message index. The caller completes the message
// (typically with the instance's source location), posts and deletes it.
#pragma once

#include <cstddef>
#include <string>

#include "synth_utils_sys.h"

class DDM_INSTANCE;

namespace NLUTIL_MSG {

#define NLUTIL_MSG_ENTRY SYNTH_MSG_DECLARE
#include "nlutil_msg_table.def"

}  // namespace NLUTIL_MSG

// The whole catalogue as data, in registration order (92 rows).
const MSG_CATALOGUE_ENTRY* nlutil_msg_catalogue(size_t* count);

// Attaches the instance's source location (file, line, column 0) to a
// message built above, before it is posted; nothing when the instance has no
// source file.
void nlutil_add_instance_msg_location(MSG_POST* message, const DDM_INSTANCE* instance);

// Posting: nlutil_post, nlutil_post_at, nlutil_post_at_iname, nlutil_post_at_node.
#include "synth_msg_post_sys.h"
SYNTH_DEFINE_MSG_POSTING(nlutil)
