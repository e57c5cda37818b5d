// The adaptive logic cell (its two modes, its LUT mask and the rule that
// the mask must not depend on a data input left unconnected while an output
// that uses it is connected) and the flip-flop the families share (power-up
// value and load-port rules).
#include "cfg/cfg.h"
#include "gen/gen.h"
#include "gtn/gtn.h"
#include "nbase/nbase.h"
#include "nlutil_atom_param.h"
#include "nlutil_atom_param_internal.h"
#include "nlutil_msg.h"
#include "synth_nlutil.h"
#include "synth_nlutil_helper_sys.h"
#include "wys/wys_params.h"

namespace {

constexpr char k_source[] = "synth/nlutil/nlutil_atom_param_processing_dravik";

constexpr int k_mode_shared_arith = 118;
constexpr int k_mode_extended_lut = 120;
constexpr int k_mode_dont_touch = 121;

// Input port types: data A to F (LUT inputs 0 to 5), the seventh input, share in.
constexpr int k_data_a = 12;
constexpr int k_seventh_input = 18;
constexpr int k_share_in = 273;
// Output port types.
constexpr int k_combout = 9;
constexpr int k_sumout = 8;
constexpr int k_cout = 0;
constexpr int k_shareout = 256;

// What an unconnected data input may not be used by. A rule that names a
// sub-mask dependency gives the input the sub-mask is tested for.
struct INPUT_RULES {
    char letter;
    int f0_sum_input;         // -1: no rule
    int f2_sum_unshared_input;
    int f2_share_input;
};

constexpr INPUT_RULES k_rules[] = {
    {'A', 0, 0, 0}, {'B', 1, 1, 1}, {'C', 2, 2, 2}, {'D', 3, -1, 3}, {'E', -1, -1, -1}, {'F', -1, 3, -1},
};

struct CELL_PORTS {
    DDM_INST_PORT* data[6];
    DDM_INST_PORT* seventh;
    DDM_INST_PORT* share_in;
    bool combout, sum_used, shareout;
};

DDM_INST_PORT* in(const DDM_INSTANCE* inst, int t) {
    return nlutil_get_iport_by_type(nullptr, inst, DB_INPUT_PORT_TYPE(t), 0);
}
bool out_connected(const DDM_INSTANCE* inst, int t) {
    return nlutil_get_iport_by_type(nullptr, inst, DB_OUTPUT_PORT_TYPE(t), 0)->get_net() != nullptr;
}

CELL_PORTS cell_ports(const DDM_INSTANCE* inst) {
    CELL_PORTS p{};
    for (int k = 0; k < 6; ++k) p.data[k] = in(inst, k_data_a + k);
    p.seventh = in(inst, k_seventh_input);
    p.share_in = in(inst, k_share_in);
    p.combout = out_connected(inst, k_combout);
    p.sum_used = out_connected(inst, k_sumout) || out_connected(inst, k_cout);
    p.shareout = out_connected(inst, k_shareout);
    return p;
}

// One of the four 4-input tables of the mask, as a 6-input mask.
CDB_LUTMASK four_input_table(uint64_t mask, int table) {
    return CDB_LUTMASK((mask >> (16 * table)) & 0xFFFF, 4);
}

bool depends(const CDB_LUTMASK& m, int input) { return input >= 0 && !m.is_independent_of(input); }

void trace(const char* what, char letter, const char* label, const CDB_LUTMASK& m) {
    nlutil_debug_msg(2, "WYS lgcell comb has %s, no data %c, %s %s", what, letter, label,
                     m.get_string_value().c_str());
}

// The mode parameter: shared/extended (true), off or absent (false), or bad.
enum MODE { MODE_OFF, MODE_ON, MODE_BAD };
MODE read_mode(const DDM_INSTANCE* inst, const char* name) {
    std::string value;
    if (!nlutil_get_atom_param_value(inst, name, value) || gen_stricmp(value.c_str(), WYS_DV_OFF) == 0) return MODE_OFF;
    return gen_stricmp(value.c_str(), WYS_DV_ON) == 0 ? MODE_ON : MODE_BAD;
}

}  // namespace

void NLUTIL_ATOM_PARAM_PROCESSING::process_dravik_lgcell_comb_params(DDM_INSTANCE* inst) {
    SYNTH_CHECK_AT(NLUTIL_COMPONENT_TAG, inst != nullptr, k_source);
    const bool skip = nlutil_skip_wys_kestrin_lgcell_checks();
    if (nlutil_show_wys_kestrin_lgcell_legality_debug())
        nlutil_debug_msg(2, "Now doing CDB_SGATE wys param legality check for Kestrin lgcell_comb");
    const std::string iname = nlutil_atom_instance_name(inst);
    CELL_PORTS ports = cell_ports(inst);

    bool shared = false;
    bool share_in_missing = false;
    switch (read_mode(inst, WYS_ZUVO_SHARED_ARITH)) {
    case MODE_ON:
        shared = true;
        share_in_missing = !skip && !ports.share_in->get_net();
        if (share_in_missing) nlutil_post_at_instance(NLUTIL_MSG::ENLUTIL_ATOM_ZUVO_SHARED_NOSHAREIN(iname), inst);
        break;
    case MODE_BAD:
        m_result = false;
        nlutil_post_at_instance(NLUTIL_MSG::ENLUTIL_ATOM_BAD_MODE(iname, gen_toupper(WYS_ZUVO_SHARED_ARITH)), inst);
        nlutil_debug_msg(2, "Illegal shared_arith mode specified for wysiwyg  Kestrin lgcell_comb primitive");
        break;
    case MODE_OFF:
        break;
    }

    bool clean_seventh = true;
    switch (read_mode(inst, WYS_ZUVO_EXTENDED_LUT)) {
    case MODE_ON:
        if (skip) break;
        for (DDM_INST_PORT* p : ports.data) clean_seventh = clean_seventh && p->get_net();
        clean_seventh = clean_seventh && ports.seventh->get_net();
        if (!clean_seventh) {
            m_result = false;
            nlutil_post_at_instance(NLUTIL_MSG::ENLUTIL_ATOM_ZUVO_EXT_LUT_ALL_INPUTS(iname), inst);
        }
        break;
    case MODE_BAD:
        m_result = false;
        nlutil_post_at_instance(NLUTIL_MSG::ENLUTIL_ATOM_BAD_MODE(iname, gen_toupper(WYS_ZUVO_EXTENDED_LUT)), inst);
        nlutil_debug_msg(2, "Illegal extended_lut mode specified for wysiwyg  Kestrin lgcell_comb primitive");
        break;
    case MODE_OFF:
        break;
    }
    if (clean_seventh && ports.seventh->get_net() && gtn_is_const(ports.seventh->get_net(), nullptr))
        ports.seventh->disconnect();

    // The mask: the whole text must be read (a text with a non-hexadecimal
    // tail would otherwise give another truth table than the user wrote).
    std::string text;
    bool given = nlutil_get_atom_param_value(inst, WYS_DV_LGCELL_LUT_MASK, text);
    NLUTIL_LUT_MASK mask = nlutil_read_lut_mask(text);
    if (!skip && !given) {
        m_result = false;
        nlutil_post_at_instance(NLUTIL_MSG::ENLUTIL_ATOM_ZUVO_NO_MASK(iname), inst);
    } else if (!skip && !mask.legal) {
        m_result = false;
        nlutil_post_at_instance(NLUTIL_MSG::ENLUTIL_ATOM_ZUVO_INVALID_MASK(iname), inst);
    }
    if (!skip && m_result) check_lgcell_comb_inputs(inst, mask.value, shared);
    if (share_in_missing) m_result = false;
}

void NLUTIL_ATOM_PARAM_PROCESSING::check_lgcell_comb_inputs(DDM_INSTANCE* inst, uint64_t value, bool shared) {
    CELL_PORTS ports = cell_ports(inst);
    const CDB_LUTMASK full(value);
    const CDB_LUTMASK f0 = four_input_table(value, 0);
    const CDB_LUTMASK f2 = four_input_table(value, 2);
    // A constant on E that no used output needs is dropped first.
    DDM_INST_PORT* e = ports.data[4];
    bool e_value = false;
    if (e->get_net() && nlutil_is_const(e, &e_value) && ports.sum_used && (!ports.combout || full.is_independent_of(4)))
        e->disconnect();

    bool fired = false;
    for (int k = 0; k < 6; ++k) {
        if (ports.data[k]->get_net()) continue;
        const INPUT_RULES& r = k_rules[k];
        bool combout_fired = ports.combout && depends(full, k);
        if (combout_fired) trace("combout connected", r.letter, "mask", full);
        if (!combout_fired && ports.sum_used) {
            if (depends(f0, r.f0_sum_input)) {
                trace("sumout or cout connected", r.letter, "F0 mask", f0);
                fired = true;
            }
            if (!shared && depends(f2, r.f2_sum_unshared_input)) {
                trace("sumout or cout connected", r.letter, "no shared mode, F2 mask", f2);
                fired = true;
            }
        }
        if (ports.shareout && depends(f2, r.f2_share_input)) {
            trace("shareout connected", r.letter, "F2 mask", f2);
            fired = true;
        }
        fired = fired || combout_fired;
    }
    if (!fired) return;
    m_result = false;
    nlutil_post_at_instance(NLUTIL_MSG::ENLUTIL_ATOM_ZUVO_MISSING_LUT_INPUTS(nlutil_atom_instance_name(inst)), inst);
}

void NLUTIL_ATOM_PARAM_PROCESSING::post_process_dravik_lgcell_comb_params(DDM_INSTANCE* inst,
                                                                          CDB_SGATE_WYSIWYG* node) {
    auto is_on = [inst](const char* name) {
        std::string v;
        return nlutil_get_atom_param_value(inst, name, v) && gen_stricmp(v.c_str(), WYS_DV_ON) == 0;
    };
    if (is_on(WYS_ZUVO_SHARED_ARITH)) node->set_mode(k_mode_shared_arith);
    if (is_on(WYS_ZUVO_EXTENDED_LUT)) node->set_mode(k_mode_extended_lut);
    std::string text;
    if (nlutil_get_atom_param_value(inst, WYS_DV_LGCELL_LUT_MASK, text)) {
        NLUTIL_LUT_MASK mask = nlutil_read_lut_mask(text);
        if (mask.legal) node->set_lutmask(CDB_LUTMASK(mask.value));
    }
    if (is_on(WYS_DONT_TOUCH)) node->set_mode(k_mode_dont_touch);
}

// ---------------------------------------------------------------------------
// The flip-flop

namespace {

// Flip-flop inputs by port type: those of the register cell (wys.h), the
// one numbering every reader of the cell uses.
constexpr int k_ff_aload = WYS_PORT_FF_ALOAD;
constexpr int k_ff_sload = WYS_PORT_FF_SLOAD;
constexpr int k_ff_asdata = WYS_PORT_FF_ASDATA;

DDM_INST_PORT* ff_port(const DDM_INSTANCE* inst, int port_type) {
    return nlutil_get_iport_by_type(nullptr, inst, DB_INPUT_PORT_TYPE(port_type), 0);
}

bool connected(const DDM_INST_PORT* p) { return p->get_net() != nullptr; }

void report(MSG_POST* message, const DDM_INSTANCE* inst) { nlutil_post_at_instance(message, inst); }

}  // namespace

void NLUTIL_ATOM_PARAM_PROCESSING::process_lgcell_ff_params(DDM_INSTANCE* inst) {
    SYNTH_CHECK_AT(NLUTIL_COMPONENT_TAG, inst != nullptr, k_source);
    if (nlutil_show_wys_kestrin_lgcell_legality_debug())
        nlutil_debug_msg(2, "Now doing CDB_SGATE wys param legality check for Kestrin FF");
    // The cell's clear acts at 0 at its port, the level designs drive it
    // with: no input of the cell is inverted on the way in.

    std::string power_up;
    if (nlutil_get_atom_param_value(inst, WYS_DV_IO_POWER_UP, power_up) &&
        gen_stricmp(power_up.c_str(), WYS_DV_HIGH) != 0 && gen_stricmp(power_up.c_str(), WYS_DV_LOW) != 0) {
        nlutil_debug_msg(2, "Illegal power up setting for Kestrin FF (only IO regs)");
        if (!nlutil_skip_wys_kestrin_lgcell_checks()) {
            m_result = false;
            report(NLUTIL_MSG::ENLUTIL_ATOM_BAD_MODE(nlutil_atom_instance_name(inst), gen_toupper(WYS_DV_IO_POWER_UP)),
                   inst);
        }
    }
    if (nlutil_skip_wys_kestrin_lgcell_checks()) return;
    check_ff_load_ports(inst);
}

void NLUTIL_ATOM_PARAM_PROCESSING::check_ff_load_ports(DDM_INSTANCE* inst) {
    DDM_INST_PORT* aload = ff_port(inst, k_ff_aload);
    DDM_INST_PORT* sload = ff_port(inst, k_ff_sload);
    DDM_INST_PORT* asdata = ff_port(inst, k_ff_asdata);
    auto iname = [inst] { return nlutil_atom_instance_name(inst); };
    if (connected(aload) && !nlutil_iport_is_gnd(aload) && !connected(asdata)) {
        m_result = false;
        report(NLUTIL_MSG::ENLUTIL_ATOM_ZUVO_FF_ALOAD_NO_ADATASDATA(iname(), aload->get_name(), asdata->get_name()),
               inst);
    }
    if (connected(sload) && !nlutil_iport_is_gnd(sload) && !connected(asdata)) {
        m_result = false;
        report(NLUTIL_MSG::ENLUTIL_ATOM_ZUVO_FF_SLOAD_NO_ADATASDATA(iname(), sload->get_name(), asdata->get_name()),
               inst);
    }
    if (connected(asdata) && !connected(aload) && !connected(sload)) {
        m_result = false;
        report(NLUTIL_MSG::ENLUTIL_ATOM_ZUVO_FF_ADATASDATA_NO_LOAD(iname(), asdata->get_name(), aload->get_name(),
                                                                    sload->get_name()),
               inst);
    }
}

void NLUTIL_ATOM_PARAM_PROCESSING::post_process_lgcell_ff_params(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node) {
    std::string power_up;
    if (!nlutil_get_atom_param_value(inst, WYS_DV_IO_POWER_UP, power_up)) return;
    if (gen_stricmp(power_up.c_str(), WYS_DV_HIGH) == 0) node->set_power_up_high(true);
    // Low is the node's default: only the mark that a value was given changes.
    if (gen_stricmp(power_up.c_str(), WYS_DV_LOW) == 0) node->set_power_up_high(false);
}
