// Dravik RAM legality: the LUT-RAM visitor and the block-RAM visitor.
#include "ramcell_param_legality_frame.h"
#include "ramcell_utils.h"

namespace {
const RAMCELL_LUTRAM_FAMILY k_dravik_lutram{true, RAMCELL_LUTRAM_FAMILY::POWER_BITS::NONE, {54, 15}, false};
}  // namespace

void RAMCELL_PARAM_LEGALITY::visit_dravik_lutram(DDM_INSTANCE* instance) {
    if (!instance) SYNTH_INTERNAL_ERROR(RAMCELL_COMPONENT_TAG, "wys != 0");
    ramcell_check_lutram(*this, instance, k_dravik_lutram);
}

void RAMCELL_PARAM_LEGALITY::visit_dravik_b20k(DDM_INSTANCE* instance) {
    if (!instance) SYNTH_INTERNAL_ERROR(RAMCELL_COMPONENT_TAG, "wys!=0");
}
