// Constructors and load-time registration of the synth_nlutil message
// catalogue.
#include "nlutil_msg.h"

#include "ddm/ddm.h"

namespace NLUTIL_MSG {

#define NLUTIL_MSG_ENTRY SYNTH_MSG_DEFINE
#include "nlutil_msg_table.def"

}  // namespace NLUTIL_MSG

namespace {

constexpr MSG_CATALOGUE_ENTRY k_catalogue[] = {
#define NLUTIL_MSG_ENTRY SYNTH_MSG_ROW
#define NLUTIL_MSG_ENTRY_NO_TEXT SYNTH_MSG_ROW_NO_TEXT
#include "nlutil_msg_table.def"
};

}  // namespace

// The 92 is the length of the table's row list and is repeated in the header's comment, so a
// change to the table's length touches both places.
SYNTH_DEFINE_MSG_CATALOGUE(nlutil, k_catalogue, 92)

void nlutil_add_instance_msg_location(MSG_POST* message, const DDM_INSTANCE* instance) {
    // A suppressed warning is built as a null message, so callers may pass it on without a test.
    if (!message || !instance) return;
    DDM_SRC_LOCATION loc = instance->get_src_location();
    if (loc.file.empty()) return;
    MSG_TEXT_LOCATION_SCHEMA location(loc.file, loc.line, 0);
    message->add_location(loc.file, &location, std::string(), std::string());
}
