// Fenwyr RAM legality: the LUT-RAM visitor and the block-RAM visitor.
#include "ramcell_param_legality_frame.h"
#include "ramcell_utils.h"

namespace {
// Binds the two Fenwyr visitors to the shared LUT-RAM and block-RAM engines: both stop on a null
// instance, then pass a constant family record that selects the rules, the block-RAM visitor after
// retrieving the instance's parameters.
const RAMCELL_LEGALITY_LUTRAM_FAMILY k_fenwyr_lutram{true, RAMCELL_LEGALITY_LUTRAM_FAMILY::POWER_BITS::ALL, {52}, true};
// Positional: of the rule flags, only idle_write_enable_by_ground_net is true.
const RAMCELL_LEGALITY_TWIN_FAMILY k_fenwyr_b20k{"fw_b20k_skip_all_legality_checks", "fenwyr_allow_x40_ecc", false, false, true, false, false};
}  // namespace

void RAMCELL_PARAM_LEGALITY::visit_fenwyr_lutram(DDM_INSTANCE* instance) {
    if (!instance) SYNTH_INTERNAL_ERROR(RAMCELL_COMPONENT_TAG, "wys != 0");
    ramcell_check_lutram(*this, instance, k_fenwyr_lutram);
}

void RAMCELL_PARAM_LEGALITY::visit_fenwyr_b20k(DDM_INSTANCE* instance) {
    if (!instance) SYNTH_INTERNAL_ERROR(RAMCELL_COMPONENT_TAG, "wys!=0");
    retrieve_atom_parameters(instance);
    ramcell_check_twin_b20k(*this, instance, k_fenwyr_b20k);
}
