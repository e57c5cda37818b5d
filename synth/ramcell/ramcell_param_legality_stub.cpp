// Placeholder visitors until the per-family legality checks are in: each
// accepts the instance as it is.
#include "ramcell_param_legality.h"

void RAMCELL_PARAM_LEGALITY::visit_tessin_lutram(DDM_INSTANCE*) {}
void RAMCELL_PARAM_LEGALITY::visit_ombrel_lutram(DDM_INSTANCE*) {}
void RAMCELL_PARAM_LEGALITY::visit_fenwyr_lutram(DDM_INSTANCE*) {}
void RAMCELL_PARAM_LEGALITY::visit_dravik_lutram(DDM_INSTANCE*) {}
void RAMCELL_PARAM_LEGALITY::visit_tessin_b20k(DDM_INSTANCE*) {}
void RAMCELL_PARAM_LEGALITY::visit_ombrel_b20k(DDM_INSTANCE*) {}
void RAMCELL_PARAM_LEGALITY::visit_fenwyr_b20k(DDM_INSTANCE*) {}
void RAMCELL_PARAM_LEGALITY::visit_dravik_b20k(DDM_INSTANCE*) {}
