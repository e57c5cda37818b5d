// Stage operations whose subsystems are not in this build yet. Each one
// does what the stage can do without its subsystem (the agents still see
// the step) and answers false, so no caller takes it for a success. Delete
// an operation here when its subsystem defines it in its own file.
#include "tarn/tarn.h"
#include "partition/vesk_partition_internal.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_utils.h"

// Link: no stored model is attached.
bool vesk_link(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition, std::string& snapshot) {
    vesk_debug_msg(2, "Link is not available in this build");
    const std::string at_start = snapshot;
    impl.notify_before_link(partition, snapshot);
    impl.notify_after_link(partition, at_start, snapshot);
    return false;
}

