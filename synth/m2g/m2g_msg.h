// Message constructors of synth_m2g, made from m2g_msg_table.def. The caller
// completes, posts and deletes the message (m2g_post...).
#pragma once

#include <cstddef>
#include <string>

#include "synth_utils_sys.h"

namespace M2G_MSG {

#define M2G_MSG_ENTRY SYNTH_MSG_DECLARE
#include "m2g_msg_table.def"

}  // namespace M2G_MSG

const MSG_CATALOGUE_ENTRY* m2g_msg_catalogue(size_t* count);
