// Block-RAM processing of the Ombrel family: RAM flags of both ports from
// the operation mode, clocks, clears and clock enables; the initial
// contents; unused inputs freed and buses trimmed. Post-processing turns
// the parameters and flags into the node's mode bits.
#include "cfg/cfg.h"
#include "ramcell_param_processing.h"
#include "synth_nlutil.h"
#include "wys/wys_params.h"

namespace {

// Works in two passes over one RAM instance. visit_ombrel_b20k compares parameter texts with known
// values, gathers numbered flags for each port, loads the contents and hands the flags to
// finish_b20k_visit. post_visit_ombrel_b20k takes the flags from the instance through
// read_b20k_flags but reads the parameters afresh for its mode bits, so the tables and conditions
// of the two passes have to stay in step. Clocks are settled before clock enables because, port
// A's input enable aside, an enable is kept for a port only if that port runs on the enable's
// clock.
constexpr char k_source[] = "synth/ramcell/ramcell_param_processing_ombrel";

// Mode bits post-processing owns: cleared before they are set again.
constexpr int k_owned_bits[] = {163, 164, 165, 166, 167, 168, 169, 158, 159, 162, 170, 171, 172, 173, 174, 175,
                                160, 161, 176, 177, 178, 108, 110, 179, 180, 181, 182, 183, 184, 185, 186, 187,
                                188, 189, 190, 191};

// A clock parameter: clock 0 sets `used`, clock 1 sets `used` and `clock1`.
std::vector<RAMCELL_VALUE_FLAGS> clock_rows(size_t used, size_t clock1) {
    // With (9, 27), clock 0 sets flag 9 and clock 1 sets flags 9 and 27, so these rows do not set
    // `clock1` without `used`. Text that names neither clock matches no row.
    return {{WYS_DV_CLOCK0, {used}}, {WYS_DV_CLOCK1, {used, clock1}}};
}

// Flags of the operation mode; true when the mode makes port B the layout port.
bool ombrel_mode_flags(const std::string& mode, RAMCELL_B20K_FLAGS& f) {
    // ROM marks port A alone, while the three modes below mark both ports, which is why testing
    // port A is enough for the result. A mode not listed here sets no flag and gives false.
    if (ramcell_text_is(mode, WYS_DV_EC_MODE_VALUE_ROM)) f.a.set(RAMCELL_FLAG_ROM);
    if (ramcell_text_is(mode, WYS_DV_EC_MODE_VALUE_DUAL_PORT)) f.set_both(RAMCELL_FLAG_DUAL_PORT);
    if (ramcell_text_is(mode, WYS_MORWEN_EC_MODE_VALUE_BIDIR_DUAL_PORT)) f.set_both(RAMCELL_FLAG_BIDIR_DUAL_PORT);
    if (ramcell_text_is(mode, WYS_MORWEN_EC_MODE_VALUE_QUAD_PORT)) f.set_both(RAMCELL_FLAG_QUAD_PORT);
    return f.a.test(RAMCELL_FLAG_DUAL_PORT);
}

}  // namespace

void RAMCELL_PARAM_PROCESSING::visit_ombrel_b20k(DDM_INSTANCE* inst) {
    SYNTH_CHECK_AT(RAMCELL_COMPONENT_TAG, inst != nullptr, k_source);
    auto text = [&](WYS_PARAM_TYPE id) { return b20k_param_text(inst, id); };
    RAMCELL_B20K_FLAGS f;
    // The mode supplies a default that an explicit layout overrides: dual port with layout PORT_A
    // ends up false, ROM with layout PORT_B ends up true, and other layout text keeps the default.
    bool layout_b = ombrel_mode_flags(text(WYS_PARAM_OPERATION_MODE), f);
    const std::string layout = text(WYS_PARAM_INIT_FILE_LAYOUT);
    if (ramcell_text_is(layout, WYS_KEB_EC_FILE_LAYOUT_PORT_A)) layout_b = false;
    if (ramcell_text_is(layout, WYS_KEB_EC_FILE_LAYOUT_PORT_B)) layout_b = true;

    // Flag numbers are per port: 9, 27, 21 and 22 come again below for port B, but in f.b, so the
    // ports do not disturb each other.
    ramcell_set_flags_for_value(text(WYS_PARAM_PORT_A_DATA_OUT_CLOCK), clock_rows(9, 27), f.a);
    ramcell_set_flags_for_value(text(WYS_PARAM_PORT_A_DATA_OUT_CLEAR), {{WYS_DV_ACLR, {21}}, {WYS_DV_SCLR, {22}}}, f.a);
    ramcell_set_flags_for_value(text(WYS_PARAM_PORT_B_ADDRESS_CLOCK), clock_rows(11, 25), f.b);
    ramcell_set_flags_for_value(text(WYS_PARAM_PORT_B_DATA_OUT_CLOCK), clock_rows(9, 27), f.b);
    ramcell_set_flags_for_value(text(WYS_PARAM_PORT_B_DATA_OUT_CLEAR), {{WYS_DV_ACLR, {21}}, {WYS_DV_SCLR, {22}}}, f.b);

    // Port A takes flag 67 whatever its clocks are, as no parameter read here picks a clock for
    // its inputs. Port B depends on its address clock, so flags 11 and 25 must be settled by now:
    // with CLOCK1 both are set and 67 stays off.
    if (ramcell_text_is(text(WYS_PARAM_CLK0_INPUT_CLOCK_ENABLE), WYS_FENWYR_CLOCK_ENA0)) {
        f.a.set(67);
        if (ramcell_b20k_on_clock(f.b, 11, 25, false)) f.b.set(67);
    }
    if (ramcell_text_is(text(WYS_PARAM_CLK0_OUTPUT_CLOCK_ENABLE), WYS_FENWYR_CLOCK_ENA0)) {
        if (ramcell_b20k_on_clock(f.a, 9, 27, false)) f.a.set(75);
        if (ramcell_b20k_on_clock(f.b, 9, 27, false)) f.b.set(75);
    }
    if (ramcell_text_is(text(WYS_PARAM_CLK1_INPUT_CLOCK_ENABLE), WYS_FENWYR_CLOCK_ENA1) &&
        ramcell_b20k_on_clock(f.b, 11, 25, true))
        f.b.set(68);
    if (ramcell_text_is(text(WYS_PARAM_CLK1_OUTPUT_CLOCK_ENABLE), WYS_FENWYR_CLOCK_ENA1)) {
        if (ramcell_b20k_on_clock(f.a, 9, 27, true)) f.a.set(76);
        if (ramcell_b20k_on_clock(f.b, 9, 27, true)) f.b.set(76);
    }

    RAMCELL_B20K_LOAD load = read_b20k_load_by_type(inst, layout_b, f.a.test(RAMCELL_FLAG_ROM));
    const RUSK_BOOL_VECTOR content = load_b20k_initialised(inst, load, f);
    set_param_str(inst, WYS_PARAM_MEM_INIT_CONTENT, content.to_string());
    finish_b20k_visit(inst, f);
}

void RAMCELL_PARAM_PROCESSING::post_visit_ombrel_b20k(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node) {
    SYNTH_CHECK_AT(RAMCELL_COMPONENT_TAG, inst != nullptr, k_source);
    auto text = [&](WYS_PARAM_TYPE id) { return b20k_param_text(inst, id); };
    const RAMCELL_B20K_FLAGS f = read_b20k_flags(inst);
    // The code below only adds bits. Without this step, changing port A's output clock from CLOCK1
    // to CLOCK0 between runs would leave 171 set.
    for (int bit : k_owned_bits) node->clear_mode(bit);
    // Text that matches no row sets nothing, so the bits of that parameter stay as the loop above
    // left them.
    auto set_for = [&](WYS_PARAM_TYPE id, const std::vector<std::pair<const char*, std::vector<int>>>& rows) {
        const std::string v = text(id);
        for (const auto& [value, bits] : rows)
            if (ramcell_text_is(v, value))
                for (int bit : bits) node->set_mode(bit);
    };
    set_for(WYS_PARAM_OPERATION_MODE, {{WYS_DV_EC_MODE_VALUE_ROM, {163}},
                                       {WYS_DV_EC_MODE_VALUE_DUAL_PORT, {164, 165}},
                                       {WYS_MORWEN_EC_MODE_VALUE_BIDIR_DUAL_PORT, {166, 167}},
                                       {WYS_MORWEN_EC_MODE_VALUE_QUAD_PORT, {168, 169}}});
    const bool bist_allowed = cfg_is_on("b20k_allow_use_of_bist_feature");
    // With the setting off, a request for BIST falls back to 159, the same bit as FALSE. Text that
    // is neither value sets neither bit.
    set_for(WYS_PARAM_BIST_ENA, {{WYS_DV_FALSE, {159}}, {WYS_DV_TRUE, {bist_allowed ? 158 : 159}}});
    if (!f.a.test(RAMCELL_FLAG_QUAD_PORT)) node->set_mode(162);
    set_for(WYS_PARAM_PORT_A_DATA_OUT_CLOCK, {{WYS_DV_CLOCK0, {170}}, {WYS_DV_CLOCK1, {170, 171}}});
    set_for(WYS_PARAM_PORT_A_DATA_OUT_CLEAR, {{WYS_DV_ACLR, {188}}, {WYS_DV_SCLR, {189}}});
    set_for(WYS_PARAM_PORT_B_ADDRESS_CLOCK, {{WYS_DV_CLOCK0, {172}}, {WYS_DV_CLOCK1, {172, 173}}});
    set_for(WYS_PARAM_PORT_B_DATA_OUT_CLOCK, {{WYS_DV_CLOCK0, {174}}, {WYS_DV_CLOCK1, {174, 175}}});
    set_for(WYS_PARAM_PORT_B_DATA_OUT_CLEAR, {{WYS_DV_ACLR, {190}}, {WYS_DV_SCLR, {191}}});
    // The enable bits follow the conditions of the visit: 179 and 180 match flag 67 of ports A and
    // B, 181 and 182 flag 75, 183 flag 68 of port B, 184 and 185 flag 76. A changed condition has
    // to change in both passes.
    if (ramcell_text_is(text(WYS_PARAM_CLK0_INPUT_CLOCK_ENABLE), WYS_FENWYR_CLOCK_ENA0)) {
        node->set_mode(179);
        if (ramcell_b20k_on_clock(f.b, 11, 25, false)) node->set_mode(180);
    }
    if (ramcell_text_is(text(WYS_PARAM_CLK0_OUTPUT_CLOCK_ENABLE), WYS_FENWYR_CLOCK_ENA0)) {
        if (ramcell_b20k_on_clock(f.a, 9, 27, false)) node->set_mode(181);
        if (ramcell_b20k_on_clock(f.b, 9, 27, false)) node->set_mode(182);
    }
    if (ramcell_text_is(text(WYS_PARAM_CLK1_INPUT_CLOCK_ENABLE), WYS_FENWYR_CLOCK_ENA1) &&
        ramcell_b20k_on_clock(f.b, 11, 25, true))
        node->set_mode(183);
    if (ramcell_text_is(text(WYS_PARAM_CLK1_OUTPUT_CLOCK_ENABLE), WYS_FENWYR_CLOCK_ENA1)) {
        if (ramcell_b20k_on_clock(f.a, 9, 27, true)) node->set_mode(184);
        if (ramcell_b20k_on_clock(f.b, 9, 27, true)) node->set_mode(185);
    }
    // Has to agree with the visit, so that both passes read the load for the same port: layout
    // PORT_B gives true, PORT_A false, and other text follows the dual-port flag.
    const bool layout_b = ramcell_text_is(text(WYS_PARAM_INIT_FILE_LAYOUT), WYS_KEB_EC_FILE_LAYOUT_PORT_B) ||
                          (f.a.test(RAMCELL_FLAG_DUAL_PORT) &&
                           !ramcell_text_is(text(WYS_PARAM_INIT_FILE_LAYOUT), WYS_KEB_EC_FILE_LAYOUT_PORT_A));
    finish_b20k_post_visit(inst, node, f, read_b20k_load_by_type(inst, layout_b, f.a.test(RAMCELL_FLAG_ROM)), false);
    bind_logical_ram_name(inst, node);
}
