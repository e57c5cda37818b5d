// Block-RAM processing of the Tessin family: as the Ombrel block RAM, with a
// single-port mode, four more port B clocks, a choice of four data-out
// clears and four clock enables. The contents are loaded to learn whether
// the memory is initialised; they are not stored.
#include "cfg/cfg.h"
#include "ramcell_param_processing.h"
#include "synth_nlutil.h"
#include "wys/wys_params.h"

namespace {

// Derives per-port flags from the parameters in visit_tessin_b20k, then sets the matching mode
// bits in post_visit_tessin_b20k, which takes the flags from the instance and reads the parameters
// again. Both passes walk k_named_clocks and ask layout_is_b, so those two choices cannot drift
// apart; the other value tables are written out twice and must be changed in pairs. In each pass
// the mode flags must be known before the layout is chosen, and in the visit the port clocks must
// be known before the clock enables, which are kept only for a port on the matching clock.
constexpr char k_source[] = "synth/ramcell/ramcell_param_processing_tessin";

// Mode bits post-processing owns: cleared before they are set again, the
// single-port bit and the port B clock bits among them so that a re-run on
// changed parameters leaves none behind.
constexpr int k_owned_bits[] = {163, 164, 165, 166, 167, 168, 169, 158, 159, 162, 170, 171, 172, 173, 174, 175, 160,
                                161, 176, 177, 178, 108, 110, 179, 180, 181, 182, 183, 184, 185, 186, 187, 194, 195,
                                196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 192, 207, 208, 209, 210, 211, 212,
                                213, 214};

using ROWS = std::vector<RAMCELL_VALUE_FLAGS>;
// For the first row of k_named_clocks, (8, 45), clock 0 sets flag 8 and clock 1 sets 8 and 45.
ROWS clock_rows(size_t used, size_t clock1) { return {{WYS_DV_CLOCK0, {used}}, {WYS_DV_CLOCK1, {used, clock1}}}; }

// Port B clocks read by name: parameter, flags of a used clock and of clock 1.
struct NAMED_CLOCK {
    // Looked up by this text instead of a WYS_PARAM_TYPE, which is why these clocks bypass the
    // `text` helper of both passes.
    const char* name;
    size_t used;
    size_t clock1;
    int bit;  // mode bit of a used clock; bit + 1 for clock 1
};
// Each row takes two mode bits, so `bit` goes up in steps of two. The read-enable row on CLOCK1
// sets flags 13 and 23 in the visit, then mode bits 211 and 212. A new row needs two free bits,
// and both belong in k_owned_bits too.
constexpr NAMED_CLOCK k_named_clocks[] = {
    {WYS_MORWEN_EC_PORT_B_DATA_IN_CLOCK, 8, 45, 207},
    {WYS_KESTRIN_EC_PORT_B_WRITE_ENABLE_CLOCK, 12, 47, 209},
    {WYS_KESTRIN_EC_PORT_B_READ_ENABLE_CLOCK, 13, 23, 211},
    {WYS_KEB_EC_PORT_B_BYTE_ENABLE_CLOCK, 49, 50, 213},
};

// An explicit layout wins over the mode: dual port gives true by default but false with layout
// PORT_A. The fallback reads a flag of port A, so `f` must already hold the mode flags.
bool layout_is_b(const std::string& layout, const RAMCELL_B20K_FLAGS& f) {
    if (ramcell_text_is(layout, WYS_KEB_EC_FILE_LAYOUT_PORT_B)) return true;
    if (ramcell_text_is(layout, WYS_KEB_EC_FILE_LAYOUT_PORT_A)) return false;
    return f.a.test(RAMCELL_FLAG_DUAL_PORT);
}

}  // namespace

void RAMCELL_PARAM_PROCESSING::visit_tessin_b20k(DDM_INSTANCE* inst) {
    SYNTH_CHECK_AT(RAMCELL_COMPONENT_TAG, inst != nullptr, k_source);
    auto text = [&](WYS_PARAM_TYPE id) { return b20k_param_text(inst, id); };
    RAMCELL_B20K_FLAGS f;
    const std::string mode = text(WYS_PARAM_OPERATION_MODE);
    // ROM and single port mark port A alone; the other three modes mark both ports. Unlisted text
    // leaves all the mode flags unset.
    if (ramcell_text_is(mode, WYS_DV_EC_MODE_VALUE_ROM)) f.a.set(RAMCELL_FLAG_ROM);
    if (ramcell_text_is(mode, WYS_DV_EC_MODE_VALUE_SINGLE_PORT)) f.a.set(RAMCELL_FLAG_SINGLE_PORT);
    if (ramcell_text_is(mode, WYS_DV_EC_MODE_VALUE_DUAL_PORT)) f.set_both(RAMCELL_FLAG_DUAL_PORT);
    if (ramcell_text_is(mode, WYS_MORWEN_EC_MODE_VALUE_BIDIR_DUAL_PORT)) f.set_both(RAMCELL_FLAG_BIDIR_DUAL_PORT);
    if (ramcell_text_is(mode, WYS_MORWEN_EC_MODE_VALUE_QUAD_PORT)) f.set_both(RAMCELL_FLAG_QUAD_PORT);
    const bool layout_b = layout_is_b(text(WYS_PARAM_INIT_FILE_LAYOUT), f);

    ramcell_set_flags_for_value(text(WYS_PARAM_PORT_A_DATA_OUT_CLOCK), clock_rows(9, 27), f.a);
    for (const NAMED_CLOCK& c : k_named_clocks)
        ramcell_set_flags_for_value(nlutil_get_atom_string_parameter(inst, c.name, WYS_NONE), clock_rows(c.used, c.clock1),
                                    f.b);
    ramcell_set_flags_for_value(text(WYS_PARAM_PORT_B_ADDRESS_CLOCK), clock_rows(11, 25), f.b);
    ramcell_set_flags_for_value(text(WYS_PARAM_PORT_B_DATA_OUT_CLOCK), clock_rows(9, 27), f.b);
    ramcell_set_flags_for_value(text(WYS_PARAM_PORT_A_DATA_OUT_CLEAR),
                                {{WYS_DV_ACLR0, {89}}, {WYS_DV_ACLR1, {90}}, {WYS_DV_SCLR0, {91}}}, f.a);
    ramcell_set_flags_for_value(text(WYS_PARAM_PORT_B_DATA_OUT_CLEAR),
                                {{WYS_DV_ACLR0, {89}}, {WYS_DV_ACLR1, {90}}, {WYS_DV_SCLR0, {91}}, {WYS_DV_SCLR1, {92}}},
                                f.b);

    const std::string in0 = text(WYS_PARAM_CLK0_INPUT_CLOCK_ENABLE);
    // Each clock offers two input enables, and they count for port B only when its address clock
    // is that clock. With the address on CLOCK1 and ENA3 chosen for clock 1, flag 70 is set here
    // and mode bit 205 in post-processing, while the clock 0 enable is ignored.
    if (ramcell_b20k_on_clock(f.b, 11, 25, false))
        ramcell_set_flags_for_value(in0, {{WYS_KESTRIN_EC_ENA0, {67}}, {WYS_KESTRIN_EC_ENA2, {69}}}, f.b);
    const std::string in1 = text(WYS_PARAM_CLK1_INPUT_CLOCK_ENABLE);
    if (ramcell_b20k_on_clock(f.b, 11, 25, true))
        ramcell_set_flags_for_value(in1, {{WYS_KESTRIN_EC_ENA1, {68}}, {WYS_KESTRIN_EC_ENA3, {70}}}, f.b);
    // Output enables have no second choice: only ENA0 counts for clock 0 and only ENA1 for clock
    // 1. One enable may mark both ports, one or neither, depending on which clock each output
    // uses.
    if (ramcell_text_is(text(WYS_PARAM_CLK0_OUTPUT_CLOCK_ENABLE), WYS_KESTRIN_EC_ENA0)) {
        if (ramcell_b20k_on_clock(f.a, 9, 27, false)) f.a.set(75);
        if (ramcell_b20k_on_clock(f.b, 9, 27, false)) f.b.set(75);
    }
    if (ramcell_text_is(text(WYS_PARAM_CLK1_OUTPUT_CLOCK_ENABLE), WYS_KESTRIN_EC_ENA1)) {
        if (ramcell_b20k_on_clock(f.a, 9, 27, true)) f.a.set(76);
        if (ramcell_b20k_on_clock(f.b, 9, 27, true)) f.b.set(76);
    }

    RAMCELL_B20K_LOAD load = read_b20k_load_by_type(inst, layout_b, (layout_b ? f.b : f.a).test(RAMCELL_FLAG_ROM));
    // Set before the load is used, and again in post-processing, so that both passes treat the
    // file alike.
    load.unused_file_blocks_words = true;
    // The returned contents are dropped on purpose. The call still has to come before
    // finish_b20k_visit, which receives the same flags.
    load_b20k_initialised(inst, load, f);
    finish_b20k_visit(inst, f);
}

void RAMCELL_PARAM_PROCESSING::post_visit_tessin_b20k(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node) {
    SYNTH_CHECK_AT(RAMCELL_COMPONENT_TAG, inst != nullptr, k_source);
    auto text = [&](WYS_PARAM_TYPE id) { return b20k_param_text(inst, id); };
    const RAMCELL_B20K_FLAGS f = read_b20k_flags(inst);
    for (int bit : k_owned_bits) node->clear_mode(bit);
    // Takes the text itself, not a parameter id, so that the clocks found by name can use the same
    // tables as the others.
    auto set_for = [&](const std::string& v, const std::vector<std::pair<const char*, std::vector<int>>>& rows) {
        for (const auto& [value, bits] : rows)
            if (ramcell_text_is(v, value))
                for (int bit : bits) node->set_mode(bit);
    };
    set_for(text(WYS_PARAM_OPERATION_MODE), {{WYS_DV_EC_MODE_VALUE_ROM, {163}},
                                             {WYS_DV_EC_MODE_VALUE_SINGLE_PORT, {192}},
                                             {WYS_DV_EC_MODE_VALUE_DUAL_PORT, {164, 165}},
                                             {WYS_MORWEN_EC_MODE_VALUE_BIDIR_DUAL_PORT, {166, 167}},
                                             {WYS_MORWEN_EC_MODE_VALUE_QUAD_PORT, {168, 169}}});
    const bool bist_allowed = cfg_is_on("b20k_allow_use_of_bist_feature");
    // A request for BIST sets 158 only if the setting allows it; otherwise it sets 159, just as
    // FALSE does.
    set_for(text(WYS_PARAM_BIST_ENA), {{WYS_DV_FALSE, {159}}, {WYS_DV_TRUE, {bist_allowed ? 158 : 159}}});
    // Holds for every mode but quad port, unlisted mode text included.
    if (!f.a.test(RAMCELL_FLAG_QUAD_PORT)) node->set_mode(162);
    bind_logical_ram_name(inst, node);
    set_for(text(WYS_PARAM_PORT_A_DATA_OUT_CLOCK), {{WYS_DV_CLOCK0, {170}}, {WYS_DV_CLOCK1, {170, 171}}});
    set_for(text(WYS_PARAM_PORT_A_DATA_OUT_CLEAR), {{WYS_DV_ACLR0, {194}}, {WYS_DV_ACLR1, {198}}, {WYS_DV_SCLR0, {195}}});
    for (const NAMED_CLOCK& c : k_named_clocks)
        set_for(nlutil_get_atom_string_parameter(inst, c.name, WYS_NONE),
                {{WYS_DV_CLOCK0, {c.bit}}, {WYS_DV_CLOCK1, {c.bit, c.bit + 1}}});
    set_for(text(WYS_PARAM_PORT_B_ADDRESS_CLOCK), {{WYS_DV_CLOCK0, {172}}, {WYS_DV_CLOCK1, {172, 173}}});
    set_for(text(WYS_PARAM_PORT_B_DATA_OUT_CLOCK), {{WYS_DV_CLOCK0, {174}}, {WYS_DV_CLOCK1, {174, 175}}});
    set_for(text(WYS_PARAM_PORT_B_DATA_OUT_CLEAR),
            {{WYS_DV_ACLR0, {196}}, {WYS_DV_ACLR1, {200}}, {WYS_DV_SCLR0, {197}}, {WYS_DV_SCLR1, {201}}});
    // Mode bits 180 and 203 stand for the visit's flags 67 and 69 of port B, under the same clock
    // condition; 183 and 205 below do so for flags 68 and 70.
    if (ramcell_b20k_on_clock(f.b, 11, 25, false))
        set_for(text(WYS_PARAM_CLK0_INPUT_CLOCK_ENABLE), {{WYS_KESTRIN_EC_ENA0, {180}}, {WYS_KESTRIN_EC_ENA2, {203}}});
    if (ramcell_text_is(text(WYS_PARAM_CLK0_OUTPUT_CLOCK_ENABLE), WYS_KESTRIN_EC_ENA0)) {
        if (ramcell_b20k_on_clock(f.a, 9, 27, false)) node->set_mode(181);
        if (ramcell_b20k_on_clock(f.b, 9, 27, false)) node->set_mode(182);
    }
    if (ramcell_b20k_on_clock(f.b, 11, 25, true))
        set_for(text(WYS_PARAM_CLK1_INPUT_CLOCK_ENABLE), {{WYS_KESTRIN_EC_ENA1, {183}}, {WYS_KESTRIN_EC_ENA3, {205}}});
    if (ramcell_text_is(text(WYS_PARAM_CLK1_OUTPUT_CLOCK_ENABLE), WYS_KESTRIN_EC_ENA1)) {
        if (ramcell_b20k_on_clock(f.a, 9, 27, true)) node->set_mode(184);
        if (ramcell_b20k_on_clock(f.b, 9, 27, true)) node->set_mode(185);
    }
    // Uses the flags read from the instance, so the answer equals the visit's as long as the
    // layout parameter and the dual-port flag are unchanged.
    const bool layout_b = layout_is_b(text(WYS_PARAM_INIT_FILE_LAYOUT), f);
    RAMCELL_B20K_LOAD load = read_b20k_load_by_type(inst, layout_b, false);
    load.unused_file_blocks_words = true;
    finish_b20k_post_visit(inst, node, f, load, true);
}
