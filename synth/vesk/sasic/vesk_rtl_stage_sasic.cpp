// The stage's exported operations of the structured-ASIC flow.
#include "sasic/sasic.h"
#include "sasic/vesk_sasic.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_stage_internal.h"
#include "stage/vesk_utils.h"
#include "tarn/tarn.h"
#include "vesk_rtl_stage.h"

// Connects the stage's structured-ASIC operations to the code that does the work: the member
// functions pass the stage's implementation object and their arguments to free functions and
// return the answer unchanged. The library's hierarchy restorer is served the other way round, by
// a callback that it runs on the current stage.
bool vesk_sasic_restorer_missing() {
    vesk_post(VESK_MSG::EVESK_SASIC_STEP_NOT_BUILT("The hierarchy restorer of the structured-ASIC flow"));
    return false;
}

void vesk_sasic_install_hierarchy_restoration() {
    SYNTH::SASIC::set_hierarchy_restoration([](TARN_PARTITION& partition) -> unsigned {
        // Looked up at each call and not captured, so the callback works on the stage current at
        // that time.
        VESK_RTL_STAGE* stage = vesk_current_rtl_stage();
        if (stage == nullptr) return SYNTH::SASIC::SASIC_NOT_BUILT;
        auto count = [&partition] {
            unsigned n = 0;
            for (TARN_PARTITION* p : partition.sub_tree()) n += p != nullptr;
            return n;
        };
        const unsigned before = count();
        stage->restore_hierarchies(partition);
        // The answer is the number of partitions gained: 3 in the subtree before and 7 after give
        // 4. The tree must be counted again, since the restoration changes it.
        return count() - before;
    });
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

bool VESK_RTL_STAGE::dump_sasic_post_uniquify_fv_files(TARN_PARTITION& root) {
    return vesk_dump_sasic_post_uniquify_fv_files(*m_impl, root);
}

bool VESK_RTL_STAGE::dump_sasic_handoff_files(TARN_PARTITION& top) {
    return vesk_dump_sasic_handoff_files(*m_impl, top);
}

void VESK_RTL_STAGE::collect_sasic_post_elab_fv_hints(TARN_PARTITION& partition) {
    vesk_collect_sasic_post_elab_fv_hints(*m_impl, partition);
}
