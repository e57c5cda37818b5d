// Logic-cell and flip-flop parameters of the Fenwyr and Ombrel logic cells
// and modules and of the flip-flop the families share: LUT masks, power-up
// values, load-port rules and mode bits.
#include <cctype>

#include "cfg/cfg.h"
#include "gen/gen.h"
#include "gtn/gtn.h"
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

constexpr CDB_WYSIWYG_TYPE k_ombrel_logic_module = 71;

// Flip-flop inputs by port type.
constexpr int k_ff_aload = 1;
constexpr int k_ff_sload = 33;
constexpr int k_ff_asdata = 0;
constexpr int k_ff_inverted_input = 6;

bool skip_fenwyr_checks_in_processing() {
    // The switch is read once, on the first call. A change made to it later in the run is not seen
    // here, and the post-processing copy may have been read at another moment.
    static const bool on = cfg_is_on("cdb_sgate_skip_wys_fenwyr_lgcell_checks");
    return on;
}
bool skip_fenwyr_checks_in_post_processing() {
    static const bool on = cfg_is_on("cdb_sgate_skip_wys_fenwyr_lgcell_checks");
    return on;
}

// An absent parameter gives false, just as a different value does. The comparison ignores case.
bool param_is(const DDM_INSTANCE* inst, const char* name, const char* expected) {
    std::string value;
    return nlutil_get_atom_param_value(inst, name, value) && gen_stricmp(value.c_str(), expected) == 0;
}

void report(MSG_POST* message, const DDM_INSTANCE* inst) { nlutil_post_at_instance(message, inst); }

// Looks up the first port, index 0, of the given type. The result goes straight to connected(),
// which dereferences it, so the instance must have each port asked for.
DDM_INST_PORT* ff_port(const DDM_INSTANCE* inst, int port_type) {
    return nlutil_get_iport_by_type(nullptr, inst, DB_INPUT_PORT_TYPE(port_type), 0);
}

bool connected(const DDM_INST_PORT* p) { return p->get_net() != nullptr; }

}  // namespace

// ---------------------------------------------------------------------------
// LUT masks

NLUTIL_LUT_MASK nlutil_read_lut_mask(std::string text) {
    // Upper case comes first, so that 64'h and 64'H match the same prefix and the digits a to f
    // fit the arithmetic on 'A' further down.
    text = gen_toupper(text);
    // The prefix is dropped only when the whole length fits: 4 + 16 = 20 for hex, 4 + 64 = 68 for
    // binary. Otherwise it stays and spoils the mask: 64'H with 12 digits is 16 characters long,
    // passes the length test, and stops at the quote with two digits read.
    if (text.size() == 20 && text.compare(0, 4, "64'H") == 0)
        text.erase(0, 4);
    else if (text.size() == 68 && text.compare(0, 4, "64'B") == 0)
        text.erase(0, 4);
    NLUTIL_LUT_MASK mask;
    // Sixty-four characters are taken as binary even when they are all valid hex digits.
    if (text.size() == 64) {
        mask.converted = true;
        for (char c : text) {
            // Leaving here keeps legal and length_ok false and text empty, while value holds the
            // bits shifted in so far. Callers must therefore look at the flags before they use
            // value.
            if (c != '0' && c != '1') return mask;
            // The first character ends up in bit 63 and the last in bit 0, so a text ending in
            // 0101 with zeros before it gives 5.
            mask.value = (mask.value << 1) | static_cast<uint64_t>(c == '1');
        }
        mask.digits_read = 64;
        // A binary mask is rewritten as 16 hex digits, so text has the same form for both
        // notations; the value 5 becomes 0000000000000005.
        mask.text = nlutil_safe_sprintf("%016llX", static_cast<unsigned long long>(mask.value));
        mask.legal = true;
        return mask;
    }
    mask.text = text;
    // A wrong length returns with value 0, no digits read and the text kept for the debug message.
    if (text.size() != 16) return mask;
    // Set for the 16-digit hex form only. It says nothing about the digits, which are judged
    // below.
    mask.length_ok = true;
    for (char c : text) {
        // After the upper-casing a letter is A to F here, so 'B' gives 11. The cast to unsigned
        // char is needed because the character tests are undefined for negative values.
        int digit = std::isxdigit(static_cast<unsigned char>(c))
                        ? (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'A' + 10)
                        : -1;
        // Reading stops at the first bad character but keeps what came before: a 16-character text
        // starting with 12G ends with digits_read 2, value 0x12 and legal false.
        if (digit < 0) break;
        mask.value = (mask.value << 4) | static_cast<uint64_t>(digit);
        ++mask.digits_read;
    }
    mask.legal = mask.digits_read == 16;
    return mask;
}

namespace {

// The mask parameter: not given, or read (legal or not).
struct GIVEN_MASK {
    bool given = false;
    NLUTIL_LUT_MASK mask;
};

GIVEN_MASK given_mask(const DDM_INSTANCE* inst) {
    GIVEN_MASK g;
    std::string text;
    g.given = nlutil_get_atom_param_value(inst, WYS_DV_LGCELL_LUT_MASK, text);
    // When the parameter is absent the mask keeps its defaults, so callers test given before they
    // trust any mask field.
    if (g.given) g.mask = nlutil_read_lut_mask(text);
    return g;
}

// The mask errors of a logic cell or module; false when one was reported.
bool report_mask_errors(const DDM_INSTANCE* inst, const GIVEN_MASK& g) {
    std::string iname = nlutil_atom_instance_name(inst);
    // A missing mask is an error of its own, with a message different from the one for an illegal
    // mask.
    if (!g.given) {
        report(NLUTIL_MSG::ENLUTIL_ATOM_ZUVO_NO_MASK(iname), inst);
        return false;
    }
    if (g.mask.legal) return true;
    nlutil_debug_msg(2, "Illegal mask %s on wysiwyg %s", g.mask.text.c_str(), iname.c_str());
    report(NLUTIL_MSG::ENLUTIL_ATOM_ZUVO_INVALID_MASK(iname), inst);
    return false;
}

// Stores the value unchecked; whether the mask may be used is decided by the callers.
void store_mask(CDB_SGATE_WYSIWYG* node, uint64_t value) { node->set_lutmask(CDB_LUTMASK(value)); }

}  // namespace

// ---------------------------------------------------------------------------
// Logic cells and modules

void NLUTIL_ATOM_PARAM_PROCESSING::process_ombrel_logic_module_params(DDM_INSTANCE* inst) {
    SYNTH_CHECK_AT(NLUTIL_COMPONENT_TAG, inst, "synth/nlutil/nlutil_atom_param_processing_ombrel");
    // This handler accepts one cell type only. The instance check must come first, because this
    // one dereferences inst.
    SYNTH_CHECK_AT(NLUTIL_COMPONENT_TAG, nlutil_get_wysiwyg_type(inst->get_module()) == k_ombrel_logic_module,
                   "synth/nlutil/nlutil_atom_param_processing_ombrel");
    if (!report_mask_errors(inst, given_mask(inst))) m_result = false;
}

void NLUTIL_ATOM_PARAM_PROCESSING::post_process_ombrel_logic_module_params(DDM_INSTANCE* inst,
                                                                           CDB_SGATE_WYSIWYG* node) {
    GIVEN_MASK g = given_mask(inst);
    // The else branch is reached only for a missing or illegal mask, and for both of these the
    // report returns false. So m_result drops and the node gets no mask, but the don't-touch bit
    // below is still handled.
    if (g.given && g.mask.legal)
        store_mask(node, g.mask.value);
    else if (!report_mask_errors(inst, g))
        m_result = false;
    // The call comes before && so that it runs whatever m_result holds; an earlier failure stays
    // recorded.
    m_result = set_sgate_on_off_param(inst, node, WYS_DONT_TOUCH, k_mode_dont_touch, false) && m_result;
}

void NLUTIL_ATOM_PARAM_PROCESSING::process_fenwyr_lgcell_comb_params(DDM_INSTANCE* inst) {
    SYNTH_CHECK_AT(NLUTIL_COMPONENT_TAG, inst, "synth/nlutil/nlutil_atom_param_processing_fenwyr");
    std::string mode;
    // An absent mode is legal. A given one must be on or off in any case, so "On" passes and "1"
    // fails.
    if (nlutil_get_atom_param_value(inst, WYS_ZUVO_EXTENDED_LUT, mode) && gen_stricmp(mode.c_str(), WYS_DV_ON) != 0 &&
        gen_stricmp(mode.c_str(), WYS_DV_OFF) != 0) {
        // Processing goes on after a bad mode, so mask errors of the same cell are reported too.
        m_result = false;
        report(NLUTIL_MSG::ENLUTIL_ATOM_BAD_MODE(nlutil_atom_instance_name(inst), gen_toupper(WYS_ZUVO_EXTENDED_LUT)),
               inst);
        nlutil_debug_msg(2, "Illegal extended_lut mode specified for wysiwyg Fenwyr lgcell_comb primitive");
    }
    // Only the mask check is skipped by the switch. It comes after the mode check, which therefore
    // applies in either setting.
    if (skip_fenwyr_checks_in_processing()) return;
    if (!report_mask_errors(inst, given_mask(inst))) m_result = false;
}

void NLUTIL_ATOM_PARAM_PROCESSING::post_process_fenwyr_lgcell_comb_params(DDM_INSTANCE* inst,
                                                                          CDB_SGATE_WYSIWYG* node) {
    if (param_is(inst, WYS_ZUVO_EXTENDED_LUT, WYS_DV_ON)) node->set_mode(k_mode_extended_lut);
    GIVEN_MASK g = given_mask(inst);
    // An illegal mask reaches the node only when the checks are skipped. Sixteen characters
    // starting with 12G then store 0x12, while a text of ten characters stores 0. The legal test
    // beside length_ok covers binary masks, for which length_ok stays false.
    if (g.given && (g.mask.legal || skip_fenwyr_checks_in_post_processing()))
        store_mask(node, g.mask.length_ok || g.mask.legal ? g.mask.value : 0);
    if (param_is(inst, WYS_DONT_TOUCH, WYS_DV_ON)) node->set_mode(k_mode_dont_touch);
}

void NLUTIL_ATOM_PARAM_PROCESSING::process_fenwyr_logic_module_params(DDM_INSTANCE* inst) {
    SYNTH_CHECK_AT(NLUTIL_COMPONENT_TAG, inst, "synth/nlutil/nlutil_atom_param_processing_fenwyr");
    if (!report_mask_errors(inst, given_mask(inst))) m_result = false;
}

void NLUTIL_ATOM_PARAM_PROCESSING::post_process_fenwyr_logic_module_params(DDM_INSTANCE* inst,
                                                                           CDB_SGATE_WYSIWYG* node) {
    GIVEN_MASK g = given_mask(inst);
    // No error is raised here for a bad mask: process_fenwyr_logic_module_params reports it, and
    // this step just leaves the node's mask alone.
    if (g.given && g.mask.legal) store_mask(node, g.mask.value);
    // Each setter runs before the old m_result is looked at, so all three bits are tried and one
    // failure is enough to make the result false.
    m_result = set_sgate_on_off_param(inst, node, WYS_DONT_TOUCH, k_mode_dont_touch, false) && m_result;
    m_result = set_sgate_on_off_param(inst, node, WYS_FW_LOGIC_MODULE_QFBKA_CTRL, k_mode_qfbka_ctrl, false) && m_result;
    m_result = set_sgate_on_off_param(inst, node, WYS_FW_LOGIC_MODULE_QFBKB_CTRL, k_mode_qfbkb_ctrl, false) && m_result;
}

// ---------------------------------------------------------------------------
// Flip-flops

void NLUTIL_ATOM_PARAM_PROCESSING::process_lgcell_ff_params(DDM_INSTANCE* inst) {
    SYNTH_CHECK_AT(NLUTIL_COMPONENT_TAG, inst != nullptr, "synth/nlutil/nlutil_atom_param_processing_dravik");
    if (nlutil_show_wys_kestrin_lgcell_legality_debug())
        nlutil_debug_msg(2, "Now doing CDB_SGATE wys param legality check for Kestrin FF");
    DDM_INST_PORT* inverted = ff_port(inst, k_ff_inverted_input);
    // The inversion is applied to the netlist during the check step, and before the skip test, so
    // it happens even when the legality checks are switched off.
    if (connected(inverted)) gtn_invert_iport(inverted);

    std::string power_up;
    // Power-up may be left out; a given value must be high or low, in any case.
    if (nlutil_get_atom_param_value(inst, WYS_DV_IO_POWER_UP, power_up) &&
        gen_stricmp(power_up.c_str(), WYS_DV_HIGH) != 0 && gen_stricmp(power_up.c_str(), WYS_DV_LOW) != 0) {
        nlutil_debug_msg(2, "Illegal power up setting for Kestrin FF (only IO regs)");
        // The debug message above appears in either setting, but the skip switch keeps the bad
        // value from failing the run.
        if (!nlutil_skip_wys_kestrin_lgcell_checks()) {
            m_result = false;
            report(NLUTIL_MSG::ENLUTIL_ATOM_BAD_MODE(nlutil_atom_instance_name(inst), gen_toupper(WYS_DV_IO_POWER_UP)),
                   inst);
        }
    }
    if (nlutil_skip_wys_kestrin_lgcell_checks()) return;
    check_ff_load_ports(inst);
}

// Enforces that a load signal and its data come together. The first two rules are independent, so
// a flip-flop with both loads active and no data gets two messages; the third needs data connected
// and so cannot join them.
void NLUTIL_ATOM_PARAM_PROCESSING::check_ff_load_ports(DDM_INSTANCE* inst) {
    DDM_INST_PORT* aload = ff_port(inst, k_ff_aload);
    DDM_INST_PORT* sload = ff_port(inst, k_ff_sload);
    DDM_INST_PORT* asdata = ff_port(inst, k_ff_asdata);
    std::string iname = nlutil_atom_instance_name(inst);
    // A load tied to ground never loads, so it may go without data.
    if (connected(aload) && !nlutil_iport_is_gnd(aload) && !connected(asdata)) {
        m_result = false;
        report(NLUTIL_MSG::ENLUTIL_ATOM_ZUVO_FF_ALOAD_NO_ADATASDATA(iname, aload->get_name(), asdata->get_name()), inst);
    }
    if (connected(sload) && !nlutil_iport_is_gnd(sload) && !connected(asdata)) {
        m_result = false;
        report(NLUTIL_MSG::ENLUTIL_ATOM_ZUVO_FF_SLOAD_NO_ADATASDATA(iname, sload->get_name(), asdata->get_name()), inst);
    }
    // Here a grounded load does count, because only the connection is tested: data with aload tied
    // to ground and sload open is accepted.
    if (connected(asdata) && !connected(aload) && !connected(sload)) {
        m_result = false;
        report(NLUTIL_MSG::ENLUTIL_ATOM_ZUVO_FF_ADATASDATA_NO_LOAD(iname, asdata->get_name(), aload->get_name(),
                                                                    sload->get_name()),
               inst);
    }
}

void NLUTIL_ATOM_PARAM_PROCESSING::post_process_lgcell_ff_params(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node) {
    std::string power_up;
    // With no parameter the node is not touched at all, which keeps "not given" distinct from an
    // explicit low.
    if (!nlutil_get_atom_param_value(inst, WYS_DV_IO_POWER_UP, power_up)) return;
    // A value that is neither high nor low matches neither test and leaves the node unchanged.
    if (gen_stricmp(power_up.c_str(), WYS_DV_HIGH) == 0) node->set_power_up_high(true);
    // Low is the node's default: only the mark that a value was given changes.
    if (gen_stricmp(power_up.c_str(), WYS_DV_LOW) == 0) node->set_power_up_high(false);
}

void NLUTIL_ATOM_PARAM_PROCESSING::post_process_fenwyr_ff_params(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node) {
    // Power-up is handled by the shared step, which does not change m_result; only the two
    // settings below can lower it.
    post_process_lgcell_ff_params(inst, node);
    m_result = set_sgate_true_false_param(inst, node, WYS_DV_FF_IS_LATCH, k_mode_ff_is_latch, false) && m_result;
    m_result = set_sgate_true_false_param(inst, node, WYS_DV_FF_BYPASSED, k_mode_ff_bypassed, false) && m_result;
}
