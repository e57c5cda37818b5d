// Constructors and load-time registration of the synth_m2g messages.
#include "m2g_msg.h"

namespace M2G_MSG {

#define M2G_MSG_ENTRY SYNTH_MSG_DEFINE
#include "m2g_msg_table.def"

}  // namespace M2G_MSG

namespace {

constexpr MSG_CATALOGUE_ENTRY k_catalogue[] = {
#define M2G_MSG_ENTRY SYNTH_MSG_ROW
#define M2G_MSG_ENTRY_NO_TEXT SYNTH_MSG_ROW_NO_TEXT
#include "m2g_msg_table.def"
};

}  // namespace

SYNTH_DEFINE_MSG_CATALOGUE(m2g, k_catalogue, 2)
