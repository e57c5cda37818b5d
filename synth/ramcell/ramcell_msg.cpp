// Constructors and load-time registration of the synth_ramcell message
// catalogue.
#include "ramcell_msg.h"

namespace RAMCELL_MSG {

#define RAMCELL_MSG_ENTRY SYNTH_MSG_DEFINE
#include "ramcell_msg_table.def"

}  // namespace RAMCELL_MSG

namespace {

constexpr MSG_CATALOGUE_ENTRY k_catalogue[] = {
#define RAMCELL_MSG_ENTRY SYNTH_MSG_ROW
#define RAMCELL_MSG_ENTRY_NO_TEXT SYNTH_MSG_ROW_NO_TEXT
#include "ramcell_msg_table.def"
};

}  // namespace

SYNTH_DEFINE_MSG_CATALOGUE(ramcell, k_catalogue, 86)
