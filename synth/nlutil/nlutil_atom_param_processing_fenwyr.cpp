// Logic cell, logic module and flip-flop of the Fenwyr family: LUT masks,
// extended-LUT mode and the mode bits of the node.
#include "cfg/cfg.h"
#include "gen/gen.h"
#include "nlutil_atom_param.h"
#include "nlutil_atom_param_internal.h"
#include "nlutil_msg.h"
#include "synth_nlutil.h"
#include "synth_nlutil_helper_sys.h"
#include "wys/wys_params.h"

namespace {

constexpr int k_mode_extended_lut = 120;
constexpr int k_mode_dont_touch = 121;
constexpr int k_mode_qfbka_ctrl = 122;
constexpr int k_mode_qfbkb_ctrl = 123;
constexpr int k_mode_ff_bypassed = 124;
constexpr int k_mode_ff_is_latch = 125;

// Each routine keeps its own reading of the switch.
bool skip_fenwyr_checks_in_processing() {
    // The static object is built on the first call and reused by later calls, so the switch name
    // is handed over only once.
    static const CFG_CACHED_SWITCH on("cdb_sgate_skip_wys_fenwyr_lgcell_checks");
    return on;
}
bool skip_fenwyr_checks_in_post_processing() {
    static const CFG_CACHED_SWITCH on("cdb_sgate_skip_wys_fenwyr_lgcell_checks");
    return on;
}

// False means either that the parameter is absent or that its value differs; callers that must
// tell the two apart read the parameter themselves. Case is ignored.
bool param_is(const DDM_INSTANCE* inst, const char* name, const char* expected) {
    std::string value;
    return nlutil_get_atom_param_value(inst, name, value) && gen_stricmp(value.c_str(), expected) == 0;
}

}  // namespace

void NLUTIL_ATOM_PARAM_PROCESSING::process_fenwyr_lgcell_comb_params(DDM_INSTANCE* inst) {
    SYNTH_CHECK_AT(NLUTIL_COMPONENT_TAG, inst, "synth/nlutil/nlutil_atom_param_processing_fenwyr");
    std::string mode;
    // A missing extended-LUT parameter is accepted. Only a value that is given and is neither on
    // nor off, in any case, counts as an error.
    if (nlutil_get_atom_param_value(inst, WYS_ZUVO_EXTENDED_LUT, mode) && gen_stricmp(mode.c_str(), WYS_DV_ON) != 0 &&
        gen_stricmp(mode.c_str(), WYS_DV_OFF) != 0) {
        // There is no return here, so a bad mode and a bad mask can both be reported in one pass.
        m_result = false;
        nlutil_post_at_instance(NLUTIL_MSG::ENLUTIL_ATOM_BAD_MODE(nlutil_atom_instance_name(inst), gen_toupper(WYS_ZUVO_EXTENDED_LUT)),
               inst);
        nlutil_debug_msg(2, "Illegal extended_lut mode specified for wysiwyg Fenwyr lgcell_comb primitive");
    }
    // The switch skips the mask check alone; a bad mode has already failed the cell by now.
    if (skip_fenwyr_checks_in_processing()) return;
    if (!nlutil_report_lut_mask_errors(inst, nlutil_given_lut_mask(inst))) m_result = false;
}

void NLUTIL_ATOM_PARAM_PROCESSING::post_process_fenwyr_lgcell_comb_params(DDM_INSTANCE* inst,
                                                                          CDB_SGATE_WYSIWYG* node) {
    // The mode bit is set only for on. A missing, off or illegal value leaves the node's mode as
    // it was.
    if (param_is(inst, WYS_ZUVO_EXTENDED_LUT, WYS_DV_ON)) node->set_mode(k_mode_extended_lut);
    NLUTIL_GIVEN_LUT_MASK g = nlutil_given_lut_mask(inst);
    // With the skip switch on, an illegal mask is still stored: the value read so far if its
    // length was right, else 0. Legality is tested beside length because nlutil_read_lut_mask
    // leaves length_ok false for a legal 64-digit binary mask.
    if (g.given && (g.mask.legal || skip_fenwyr_checks_in_post_processing()))
        node->set_lutmask(CDB_LUTMASK(g.mask.length_ok || g.mask.legal ? g.mask.value : 0));
    if (param_is(inst, WYS_DONT_TOUCH, WYS_DV_ON)) node->set_mode(k_mode_dont_touch);
}

void NLUTIL_ATOM_PARAM_PROCESSING::process_fenwyr_logic_module_params(DDM_INSTANCE* inst) {
    SYNTH_CHECK_AT(NLUTIL_COMPONENT_TAG, inst, "synth/nlutil/nlutil_atom_param_processing_fenwyr");
    if (!nlutil_report_lut_mask_errors(inst, nlutil_given_lut_mask(inst))) m_result = false;
}

void NLUTIL_ATOM_PARAM_PROCESSING::post_process_fenwyr_logic_module_params(DDM_INSTANCE* inst,
                                                                           CDB_SGATE_WYSIWYG* node) {
    NLUTIL_GIVEN_LUT_MASK g = nlutil_given_lut_mask(inst);
    // The skip switch plays no part for the module: an illegal or missing mask leaves the node's
    // mask unset and m_result unchanged here.
    if (g.given && g.mask.legal) node->set_lutmask(CDB_LUTMASK(g.mask.value));
    // The call stands left of && so that it runs even when m_result is already false. With the
    // operands swapped, one failure would keep the later mode bits from being set.
    m_result = set_sgate_on_off_param(inst, node, WYS_DONT_TOUCH, k_mode_dont_touch, false) && m_result;
    m_result = set_sgate_on_off_param(inst, node, WYS_FW_LOGIC_MODULE_QFBKA_CTRL, k_mode_qfbka_ctrl, false) && m_result;
    m_result = set_sgate_on_off_param(inst, node, WYS_FW_LOGIC_MODULE_QFBKB_CTRL, k_mode_qfbkb_ctrl, false) && m_result;
}

void NLUTIL_ATOM_PARAM_PROCESSING::post_process_fenwyr_ff_params(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node) {
    // The shared step handles the power-up value; the two mode bits below are added for this
    // family.
    post_process_lgcell_ff_params(inst, node);
    m_result = set_sgate_true_false_param(inst, node, WYS_DV_FF_IS_LATCH, k_mode_ff_is_latch, false) && m_result;
    m_result = set_sgate_true_false_param(inst, node, WYS_DV_FF_BYPASSED, k_mode_ff_bypassed, false) && m_result;
}

