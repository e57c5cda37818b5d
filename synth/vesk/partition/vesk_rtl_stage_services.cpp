// Small services of the stage that other subsystems call: posting a message
// at a given source location, and whether formal-verification output is on.
#include "acf/acf.h"
#include "asgn/vesk_assignment_processor.h"
#include "cfg/cfg.h"
#include "hdb/hdb_asgn.h"
#include "msg/msg.h"
#include "partition/vesk_partition_internal.h"
#include "stage/vesk_rtl_stage_impl.h"

bool vesk_post_msg_at_location(MSG_POST* msg, const MSG_LOCATION_SCHEMA*& location, MSG_REPORT* report) {
    if (msg != nullptr) msg->set_report(report);
    return msg_post(msg, location);
}

bool vesk_is_formal_verification_zek_on(const VESK_RTL_STAGE::IMPL& impl) {
    if (!cfg_is_on("vesk_write_post_elaboration_verilog", true)) return false;
    TARN_DESIGN* design = impl.get_current_design();
    HDB_NAMESPACE* flat = design ? vesk_asgn_get_flat_namespace(*design) : nullptr;
    if (flat == nullptr) return false;
    return HDB_DERIVED_OPTION<1>::get_single_option(nullptr, ACF_VARIABLE_TYPE_FORMAL_VERIFICATION_SOURCES, flat)
        .value_or(false);
}
