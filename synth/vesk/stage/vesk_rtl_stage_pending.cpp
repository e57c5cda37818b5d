// Stage operations whose subsystems are not in this build yet. Each one
// does what the stage can do without its subsystem (the agents still see
// the step) and answers false, so no caller takes it for a success. Delete
// an operation here when its subsystem defines it in its own file.
#include "tarn/tarn.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_utils.h"

// Link: no stored model is attached.
bool VESK_RTL_STAGE::IMPL::link(TARN_PARTITION& partition, std::string& snapshot) {
    vesk_debug_msg(2, "Link is not available in this build");
    const std::string at_start = snapshot;
    notify_before_link(partition, snapshot);
    notify_after_link(partition, at_start, snapshot);
    return false;
}

