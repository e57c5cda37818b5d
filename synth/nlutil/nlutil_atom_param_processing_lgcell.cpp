// Logic-cell and flip-flop parameters: the per-type routines are to come;
// until then these atoms keep their parameters as given.
#include "nlutil_atom_param.h"

void NLUTIL_ATOM_PARAM_PROCESSING::process_dravik_lgcell_comb_params(DDM_INSTANCE*) {}
void NLUTIL_ATOM_PARAM_PROCESSING::post_process_dravik_lgcell_comb_params(DDM_INSTANCE*, CDB_SGATE_WYSIWYG*) {}
void NLUTIL_ATOM_PARAM_PROCESSING::process_lgcell_ff_params(DDM_INSTANCE*) {}
void NLUTIL_ATOM_PARAM_PROCESSING::post_process_lgcell_ff_params(DDM_INSTANCE*, CDB_SGATE_WYSIWYG*) {}
void NLUTIL_ATOM_PARAM_PROCESSING::post_process_fenwyr_ff_params(DDM_INSTANCE*, CDB_SGATE_WYSIWYG*) {}
void NLUTIL_ATOM_PARAM_PROCESSING::process_fenwyr_lgcell_comb_params(DDM_INSTANCE*) {}
void NLUTIL_ATOM_PARAM_PROCESSING::post_process_fenwyr_lgcell_comb_params(DDM_INSTANCE*, CDB_SGATE_WYSIWYG*) {}
void NLUTIL_ATOM_PARAM_PROCESSING::process_fenwyr_logic_module_params(DDM_INSTANCE*) {}
void NLUTIL_ATOM_PARAM_PROCESSING::post_process_fenwyr_logic_module_params(DDM_INSTANCE*, CDB_SGATE_WYSIWYG*) {}
void NLUTIL_ATOM_PARAM_PROCESSING::process_ombrel_logic_module_params(DDM_INSTANCE*) {}
void NLUTIL_ATOM_PARAM_PROCESSING::post_process_ombrel_logic_module_params(DDM_INSTANCE*, CDB_SGATE_WYSIWYG*) {}
