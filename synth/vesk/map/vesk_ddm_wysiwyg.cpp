// WYSIWYG cells and HDL primitives on the design model.
#include "map/vesk_ddm_wysiwyg.h"

#include "stage/vesk_utils.h"

bool vesk_process_ddm_wysiwygs_and_primitives(VESK_RTL_STAGE::IMPL&, DDM_MODULE*, VESK_PRIMITIVE_MAPPER_FLOW*,
                                               BASEX_ENTITY*) {
    VESK_INTERNAL_ERROR("design-model WYSIWYG and primitive processing is not built yet");
}

DDM_INSTANCE* vesk_convert_ddm_wysiwyg_instance(VESK_RTL_STAGE::IMPL&, DDM_INSTANCE*, const std::string&) {
    VESK_INTERNAL_ERROR("design-model WYSIWYG conversion is not built yet");
}

bool vesk_convert_wysiwyg_param_value(const std::string&, std::string&, int, int) {
    VESK_INTERNAL_ERROR("WYSIWYG parameter conversion is not built yet");
}
