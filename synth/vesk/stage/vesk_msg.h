// Message constructors of synth_vesk: one per ID with a text, generated
// from vesk_msg_table.def. An error is always built; a warning or info is
// the null message (posts nothing, still deleted by the caller) when its ID
// is suppressed in the default message index. The caller attaches details
// (add_msg), sets the report, posts and deletes.
#pragma once

#include <cstddef>
#include <string>

#include "synth_utils_sys.h"

class HDB_INSTANCE_NAME;

namespace VESK_MSG {

#define VESK_MSG_ENTRY SYNTH_MSG_DECLARE
// The instance name may be null; when given, the message carries its
// hierarchy path, library, source component, file and line as tags.
#define VESK_MSG_ENTRY_INAME SYNTH_MSG_DECLARE_INAME
#include "stage/vesk_msg_table.def"

}  // namespace VESK_MSG

// The whole catalogue as data, in registration order (186 rows).
const MSG_CATALOGUE_ENTRY* vesk_msg_catalogue(size_t* count);

// Posting: vesk_post, vesk_post_at, vesk_post_at_iname, vesk_post_at_node.
#include "synth_msg_post_sys.h"
SYNTH_DEFINE_MSG_POSTING(vesk)
