// Ombrel RAM legality: the LUT-RAM visitor and the block-RAM visitor.
#include "ramcell_param_legality_frame.h"
#include "ramcell_utils.h"

namespace {
const RAMCELL_LEGALITY_LUTRAM_FAMILY k_ombrel_lutram{false, RAMCELL_LEGALITY_LUTRAM_FAMILY::POWER_BITS::OUTSIDE_BUS, {28, 29, 44, 66}, true};
const RAMCELL_LEGALITY_TWIN_FAMILY k_ombrel_b20k{"om_b20k_skip_all_legality_checks", "ombrel_allow_x40_ecc", true, true, false, true, true};
}  // namespace

// A null instance raises an internal error, not a legality message. The family's own settings
// travel in the constant table.
void RAMCELL_PARAM_LEGALITY::visit_ombrel_lutram(DDM_INSTANCE* instance) {
    if (!instance) SYNTH_INTERNAL_ERROR(RAMCELL_COMPONENT_TAG, "wys != 0");
    ramcell_check_lutram(*this, instance, k_ombrel_lutram);
}

void RAMCELL_PARAM_LEGALITY::visit_ombrel_b20k(DDM_INSTANCE* instance) {
    if (!instance) SYNTH_INTERNAL_ERROR(RAMCELL_COMPONENT_TAG, "wys!=0");
    // Retrieve the parameters before handing this object to the shared check; the LUT-RAM visitor
    // above makes no such call itself.
    retrieve_atom_parameters(instance);
    ramcell_check_twin_b20k(*this, instance, k_ombrel_b20k);
}
