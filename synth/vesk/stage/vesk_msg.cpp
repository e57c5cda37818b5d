// Plain constructors and load-time registration of the synth_vesk message
// catalogue. The instance-name constructors live in vesk_msg_iname.cpp.
#include "stage/vesk_msg.h"

namespace VESK_MSG {

#define VESK_MSG_ENTRY SYNTH_MSG_DEFINE
#include "stage/vesk_msg_table.def"

}  // namespace VESK_MSG

namespace {

constexpr MSG_CATALOGUE_ENTRY k_catalogue[] = {
#define VESK_MSG_ENTRY SYNTH_MSG_ROW
#define VESK_MSG_ENTRY_INAME SYNTH_MSG_ROW_INAME
#define VESK_MSG_ENTRY_NO_TEXT SYNTH_MSG_ROW_NO_TEXT
#include "stage/vesk_msg_table.def"
};

}  // namespace

SYNTH_DEFINE_MSG_CATALOGUE(vesk, k_catalogue, 187)
