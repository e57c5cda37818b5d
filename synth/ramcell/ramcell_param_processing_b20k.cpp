// Block-RAM processing hooks. The per-family routines are not written yet:
// until they are, a block-RAM atom keeps the parameters it was given and its
// gate node gets none of the derived settings.
#include "ramcell_param_processing.h"

void RAMCELL_PARAM_PROCESSING::visit_tessin_b20k(DDM_INSTANCE*) {}
void RAMCELL_PARAM_PROCESSING::visit_ombrel_b20k(DDM_INSTANCE*) {}
void RAMCELL_PARAM_PROCESSING::visit_fenwyr_b20k(DDM_INSTANCE*) {}
void RAMCELL_PARAM_PROCESSING::visit_dravik_b20k(DDM_INSTANCE*) {}
void RAMCELL_PARAM_PROCESSING::post_visit_tessin_b20k(DDM_INSTANCE*, CDB_SGATE_WYSIWYG*) {}
void RAMCELL_PARAM_PROCESSING::post_visit_ombrel_b20k(DDM_INSTANCE*, CDB_SGATE_WYSIWYG*) {}
void RAMCELL_PARAM_PROCESSING::post_visit_fenwyr_b20k(DDM_INSTANCE*, CDB_SGATE_WYSIWYG*) {}
void RAMCELL_PARAM_PROCESSING::post_visit_dravik_b20k(DDM_INSTANCE*, CDB_SGATE_WYSIWYG*) {}
