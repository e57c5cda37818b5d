// Message constructors of synth_ramcell: one per ID with a text, generated
// from ramcell_msg_table.def. An error is always built; a warning is the null
// message (posts nothing, still deleted by the caller) when its ID is
// suppressed in the default message index. The caller completes the message
// (typically with the instance's source location), posts and deletes it.
#pragma once

#include <cstddef>
#include <string>

#include "synth_utils_sys.h"

namespace RAMCELL_MSG {

#define RAMCELL_MSG_ENTRY SYNTH_MSG_DECLARE
#include "ramcell_msg_table.def"

}  // namespace RAMCELL_MSG

// The whole catalogue as data, in registration order (86 rows).
const MSG_CATALOGUE_ENTRY* ramcell_msg_catalogue(size_t* count);

// Posting: ramcell_post, ramcell_post_at, ramcell_post_at_iname, ramcell_post_at_node.
#include "synth_msg_post_sys.h"
SYNTH_DEFINE_MSG_POSTING(ramcell)
