// Small services of the stage that other subsystems call: posting a message
// at a given source location.
#include "msg/msg.h"
#include "partition/vesk_partition_internal.h"
#include "stage/vesk_rtl_stage_impl.h"

bool vesk_post_msg_at_location(MSG_POST* msg, const MSG_LOCATION_SCHEMA*& location, MSG_REPORT* report) {
    if (msg != nullptr) msg->set_report(report);
    return msg_post(msg, location);
}
