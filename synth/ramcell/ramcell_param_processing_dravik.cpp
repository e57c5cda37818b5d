// Block-RAM processing of the Dravik family: the Fenwyr routines with the
// Dravik flag rules (single port, read-during-write modes, address clears,
// separate port B write-enable, read-enable and byte-enable clocks, four
// clock-enable values) and a RAM block node whose flags are derived once
// more from the parameters.
#include "ramcell_param_processing.h"
#include "synth_nlutil.h"
#include "wys/wys_params.h"

namespace {

std::string named(DDM_INSTANCE* inst, const char* name, const char* def) {
    return nlutil_get_atom_string_parameter(inst, name, def);
}

// Rows for a parameter with two named values. Either value sets the used flag, and the second
// value adds the flag that tells it from the first. With 9 and 27, WYS_DV_CLOCK0 sets 9 and
// WYS_DV_CLOCK1 sets 9 and 27; a text that equals neither sets nothing.
std::vector<RAMCELL_VALUE_FLAGS> two_rows(const char* v0, const char* v1, size_t used, size_t second) {
    return {{v0, {used}}, {v1, {used, second}}};
}

// Read-during-write mode of a port.
void read_during_write(const std::string& mode, RUSK_BOOL_VECTOR& p) {
    // A missing parameter reads as the empty default and counts as new data without NBE read. A
    // non-empty text that matches none of the three names sets none of the three flags.
    if (mode.empty() || ramcell_text_is(mode, WYS_KESTRIN_EC_RDW_NEW_DATA_NO_NBE_READ)) p.set(77);
    if (ramcell_text_is(mode, WYS_KESTRIN_EC_RDW_NEW_DATA_WITH_NBE_READ)) p.set(78);
    if (ramcell_text_is(mode, WYS_KESTRIN_EC_RDW_OLD_DATA)) p.set(56);
}

// Clock-enable selections: parameter, the clock it belongs to (address side
// or data-out side, clock 0 or 1) and the flags of its values.
struct ENABLE_RULE {
    WYS_PARAM_TYPE param;
    // Picks the flag pair that decides whether the rule applies to a port: 11 and 25 on the
    // address side, 9 and 27 on the data-out side.
    bool address_side;
    bool clock1;
    std::vector<RAMCELL_VALUE_FLAGS> rows;
};

// The table is built on the first call and then shared. The data-out rules know one value each,
// the input and core rules two; a text outside a rule's rows leaves the port's flags as they are.
const std::vector<ENABLE_RULE>& enable_rules() {
    static const std::vector<ENABLE_RULE> rules = {
        {WYS_PARAM_CLK0_INPUT_CLOCK_ENABLE, true, false, {{WYS_KESTRIN_EC_ENA0, {67}}, {WYS_KESTRIN_EC_ENA2, {69}}}},
        {WYS_PARAM_CLK0_CORE_CLOCK_ENABLE, true, false, {{WYS_KESTRIN_EC_ENA0, {71}}, {WYS_KESTRIN_EC_ENA2, {73}}}},
        {WYS_PARAM_CLK0_OUTPUT_CLOCK_ENABLE, false, false, {{WYS_KESTRIN_EC_ENA0, {75}}}},
        {WYS_PARAM_CLK1_INPUT_CLOCK_ENABLE, true, true, {{WYS_KESTRIN_EC_ENA1, {68}}, {WYS_KESTRIN_EC_ENA3, {70}}}},
        {WYS_PARAM_CLK1_CORE_CLOCK_ENABLE, true, true, {{WYS_KESTRIN_EC_ENA1, {72}}, {WYS_KESTRIN_EC_ENA3, {74}}}},
        {WYS_PARAM_CLK1_OUTPUT_CLOCK_ENABLE, false, true, {{WYS_KESTRIN_EC_ENA1, {76}}}},
    };
    return rules;
}

// Derives the flags of both ports from the parameters alone and only ever sets flags, so f has to
// come in cleared. The clock flags must be in place before the clock-enable loop at the end, which
// tests them.
void dravik_flags(DDM_INSTANCE* inst, RAMCELL_B20K_FLAGS& f) {
    const std::string mode = named(inst, WYS_DV_OPERATION_MODE, "");
    if (ramcell_text_is(mode, WYS_DV_EC_MODE_VALUE_SINGLE_PORT)) f.a.set(RAMCELL_FLAG_SINGLE_PORT);
    if (ramcell_text_is(mode, WYS_DV_EC_MODE_VALUE_ROM)) f.a.set(RAMCELL_FLAG_ROM);
    if (ramcell_text_is(mode, WYS_DV_EC_MODE_VALUE_DUAL_PORT)) f.set_both(RAMCELL_FLAG_DUAL_PORT);
    if (ramcell_text_is(mode, WYS_MORWEN_EC_MODE_VALUE_BIDIR_DUAL_PORT)) f.set_both(RAMCELL_FLAG_BIDIR_DUAL_PORT);

    const CDB_WYSIWYG_TYPE type = ramcell_get_instance_wysiwyg_type(inst);
    auto numbered = [&](WYS_PARAM_TYPE id) {
        return named(inst, WYS_INFO::get_string_for_param_type(type, id, 1).c_str(), "");
    };
    // Port A: the clocks it always uses, its address clear, data-out clock and clear.
    read_during_write(numbered(WYS_PARAM_PORT_A_READ_DURING_WRITE), f.a);
    // Set without asking a parameter. As 11 is set here and 25 is not set on port A, its address
    // side runs on clock 0, and the clock 1 input and core enables below do not reach it.
    for (size_t flag : {8, 11, 12, 13, 49}) f.a.set(flag);
    if (ramcell_text_is(named(inst, WYS_KEB_EC_PORT_A_ADDRESS_CLEAR, WYS_NONE), WYS_DV_CLEAR0)) f.a.set(20);
    ramcell_set_flags_for_value(named(inst, WYS_MORWEN_EC_PORT_A_DATA_OUT_CLOCK, WYS_NONE),
                                two_rows(WYS_DV_CLOCK0, WYS_DV_CLOCK1, 9, 27), f.a);
    ramcell_set_flags_for_value(named(inst, WYS_MORWEN_EC_PORT_A_DATA_OUT_CLEAR, WYS_NONE),
                                two_rows(WYS_DV_CLEAR0, WYS_DV_CLEAR1, 21, 28), f.a);

    // Port B: every clock and clear by its parameter.
    read_during_write(numbered(WYS_PARAM_PORT_B_READ_DURING_WRITE), f.b);
    struct B_RULE {
        const char* name;
        bool clear;
        size_t used;
        size_t second;
    };
    // Each row names the flag for "in use" and the one for the second clock or clear. An address
    // clock of WYS_DV_CLOCK1, for example, gives port B flags 11 and 25.
    const B_RULE b_rules[] = {
        {WYS_MORWEN_EC_PORT_B_DATA_IN_CLOCK, false, 8, 45},
        {WYS_KEB_EC_PORT_B_ADDRESS_CLOCK, false, 11, 25},
        {WYS_KEB_EC_PORT_B_ADDRESS_CLEAR, true, 20, 26},
        {WYS_KESTRIN_EC_PORT_B_WRITE_ENABLE_CLOCK, false, 12, 47},
        {WYS_KESTRIN_EC_PORT_B_READ_ENABLE_CLOCK, false, 13, 23},
        {WYS_KEB_EC_PORT_B_BYTE_ENABLE_CLOCK, false, 49, 50},
        {WYS_MORWEN_EC_PORT_B_DATA_OUT_CLOCK, false, 9, 27},
        {WYS_MORWEN_EC_PORT_B_DATA_OUT_CLEAR, true, 21, 28},
    };
    for (const B_RULE& r : b_rules)
        ramcell_set_flags_for_value(named(inst, r.name, WYS_NONE),
                                    r.clear ? two_rows(WYS_DV_CLEAR0, WYS_DV_CLEAR1, r.used, r.second)
                                            : two_rows(WYS_DV_CLOCK0, WYS_DV_CLOCK1, r.used, r.second),
                                    f.b);

    for (const ENABLE_RULE& rule : enable_rules()) {
        const std::string value = numbered(rule.param);
        for (RUSK_BOOL_VECTOR* p : {&f.a, &f.b}) {
            const size_t used = rule.address_side ? RAMCELL_FLAG_ADDRESS_CLOCK : RAMCELL_FLAG_OUT_CLOCK;
            const size_t clock1 = rule.address_side ? RAMCELL_FLAG_ADDRESS_CLOCK1 : RAMCELL_FLAG_OUT_CLOCK1;
            // A rule counts only for a port whose register is in use and runs on the rule's clock.
            // With 9 and 27 set, the data-out side is on clock 1, so the CLK0 output rule is
            // passed over and ENA1 in the CLK1 output rule sets 76. With 9 clear, neither output
            // rule applies.
            if (p->test(used) && p->test(clock1) == rule.clock1) ramcell_set_flags_for_value(value, rule.rows, *p);
        }
    }
    if (ramcell_text_is(named(inst, WYS_KEB_EC_POWER_UP_UNINITIALIZED, WYS_FALSE), WYS_TRUE)) f.a.set(66);
}

// Steers the shared routines: the source name for their checks, the switch for the Dravik
// branches, the flag rules above and the block type that post-processing compares with.
const RAMCELL_RAM_BLOCK_FAMILY k_dravik{"synth/ramcell/ramcell_param_processing_dravik", true, dravik_flags,
                                        WYS_DRAVIK_RAM_BLOCK};

}  // namespace

void RAMCELL_PARAM_PROCESSING::visit_dravik_b20k(DDM_INSTANCE* inst) { process_named_b20k(inst, k_dravik); }

// Needs visit_dravik_b20k to have run on the same instance, since it works from the flags and the
// content stored there.
void RAMCELL_PARAM_PROCESSING::post_visit_dravik_b20k(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node) {
    post_process_ram_block(inst, node, k_dravik);
}
