// Logic module of the Ombrel family: its LUT mask and don't-touch bit.
#include "cfg/cfg.h"
#include "gen/gen.h"
#include "nlutil_atom_param.h"
#include "nlutil_atom_param_internal.h"
#include "nlutil_msg.h"
#include "synth_nlutil.h"
#include "synth_nlutil_helper_sys.h"
#include "wys/wys_params.h"

namespace {

constexpr int k_mode_dont_touch = 121;
constexpr CDB_WYSIWYG_TYPE k_ombrel_logic_module = 71;

}  // namespace

void NLUTIL_ATOM_PARAM_PROCESSING::process_ombrel_logic_module_params(DDM_INSTANCE* inst) {
    SYNTH_CHECK_AT(NLUTIL_COMPONENT_TAG, inst, "synth/nlutil/nlutil_atom_param_processing_ombrel");
    // The handler is valid for this one cell type. It relies on the check above, since it
    // dereferences inst.
    SYNTH_CHECK_AT(NLUTIL_COMPONENT_TAG, nlutil_get_wysiwyg_type(inst->get_module()) == k_ombrel_logic_module,
                   "synth/nlutil/nlutil_atom_param_processing_ombrel");
    // The result is only ever lowered, so a failure recorded for an earlier instance survives a
    // good mask here.
    if (!nlutil_report_lut_mask_errors(inst, nlutil_given_lut_mask(inst))) m_result = false;
}

void NLUTIL_ATOM_PARAM_PROCESSING::post_process_ombrel_logic_module_params(DDM_INSTANCE* inst,
                                                                           CDB_SGATE_WYSIWYG* node) {
    NLUTIL_GIVEN_LUT_MASK g = nlutil_given_lut_mask(inst);
    // A legal mask is stored without a report. Otherwise the error is reported from this step as
    // well, and the don't-touch bit is still handled afterwards.
    if (g.given && g.mask.legal)
        node->set_lutmask(CDB_LUTMASK(g.mask.value));
    else if (!nlutil_report_lut_mask_errors(inst, g))
        m_result = false;
    // The setter stands before && so that an earlier mask failure does not stop it from running.
    m_result = set_sgate_on_off_param(inst, node, WYS_DONT_TOUCH, k_mode_dont_touch, false) && m_result;
}
