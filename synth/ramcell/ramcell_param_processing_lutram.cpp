// LUT-RAM processing of the four families: to come; until then a LUT-RAM
// keeps the parameters it was given.
#include "ramcell_param_processing.h"

void RAMCELL_PARAM_PROCESSING::visit_tessin_lutram(DDM_INSTANCE*) {}
void RAMCELL_PARAM_PROCESSING::visit_ombrel_lutram(DDM_INSTANCE*) {}
void RAMCELL_PARAM_PROCESSING::visit_fenwyr_lutram(DDM_INSTANCE*) {}
void RAMCELL_PARAM_PROCESSING::visit_dravik_lutram(DDM_INSTANCE*) {}
void RAMCELL_PARAM_PROCESSING::post_visit_tessin_lutram(DDM_INSTANCE*, CDB_SGATE_WYSIWYG*) {}
void RAMCELL_PARAM_PROCESSING::post_visit_ombrel_lutram(DDM_INSTANCE*, CDB_SGATE_WYSIWYG*) {}
void RAMCELL_PARAM_PROCESSING::post_visit_fenwyr_lutram(DDM_INSTANCE*, CDB_SGATE_WYSIWYG*) {}
void RAMCELL_PARAM_PROCESSING::post_visit_dravik_lutram(DDM_INSTANCE*, CDB_SGATE_WYSIWYG*) {}
