// The stage's exported operations of the structured-ASIC flow.
#include "sasic/vesk_sasic.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_unbuilt_steps.h"
#include "stage/vesk_utils.h"
#include "vesk_rtl_stage.h"

bool vesk_sasic_step_not_built(VESK_UNBUILT_STEP step) {
    vesk_post(VESK_MSG::EVESK_SASIC_STEP_NOT_BUILT(vesk_unbuilt_step_note(step)));
    return vesk_reach_unbuilt_step(step);
}

bool VESK_RTL_STAGE::post_uniquify_sasic(TARN_PARTITION& partition) {
    return vesk_post_uniquify_sasic(*m_impl, partition);
}

bool VESK_RTL_STAGE::insert_anchor_points_sasic(TARN_PARTITION& partition) {
    return vesk_insert_anchor_points_sasic(*m_impl, partition);
}

bool VESK_RTL_STAGE::replace_clock_anchor_points_sasic(TARN_PARTITION& partition) {
    return vesk_replace_clock_anchor_points_sasic(*m_impl, partition);
}

bool VESK_RTL_STAGE::force_uniquify(TARN_PARTITION& root, std::function<bool(TARN_PARTITION&)> accept) {
    return vesk_force_uniquify(*m_impl, root, accept);
}

bool VESK_RTL_STAGE::dump_sasic_handoff_files(TARN_PARTITION& top) {
    return vesk_dump_sasic_handoff_files(*m_impl, top);
}

void VESK_RTL_STAGE::collect_sasic_post_elab_fv_hints(TARN_PARTITION& partition) {
    vesk_collect_sasic_post_elab_fv_hints(*m_impl, partition);
}
