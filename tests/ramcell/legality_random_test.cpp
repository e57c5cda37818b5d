// RAM atoms with random parameters and connections through every legality
// visitor: nothing may crash, hang or read out of bounds (run under the
// sanitizers). The count per visitor comes from TORVANE_RAM_RANDOM_COUNT
// (default 2000); the suite runs the default.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>

#include "legality_block_fixture.h"

namespace {

// Each name here is set on each random atom, so a parameter never keeps its value from the atom
// before. A new parameter that a visitor reads should be added here, or the random atoms will
// never vary it.
const char* const k_params[] = {
    WYS_DV_OPERATION_MODE, WYS_DV_EC_LOGICAL_RAM_NAME, WYS_DV_EC_LOGICAL_RAM_DEPTH, WYS_DV_EC_LOGICAL_RAM_WIDTH,
    WYS_DV_EC_FIRST_ADDRESS, WYS_DV_EC_LAST_ADDRESS, WYS_DV_EC_ADDRESS_WIDTH, WYS_LUTRAM_DATA_WIDTH,
    WYS_LUTRAM_FIRST_BIT_NUMBER, WYS_LUTRAM_BYTEENA_WIDTH, WYS_LUTRAM_BYTE_SIZE, WYS_KEB_EC_RAM_BLOCK_TYPE,
    WYS_KEB_EC_MIXED_PORT_FEED_THROUGH_MODE, WYS_KEB_EC_FILE_LAYOUT, WYS_KEB_EC_OPTIMIZATION_OPTION,
    WYS_MORWEN_EC_DATA_INTERLEAVE_WIDTH_IN_BITS, WYS_MORWEN_EC_DATA_INTERLEAVE_OFFSET_IN_BITS,
    WYS_KEB_EC_PORT_A_LOGICAL_RAM_DEPTH, WYS_KEB_EC_PORT_A_LOGICAL_RAM_WIDTH, WYS_KEB_EC_PORT_A_FIRST_ADDRESS,
    WYS_KEB_EC_PORT_A_LAST_ADDRESS, WYS_KEB_EC_PORT_A_DATA_WIDTH, WYS_KEB_EC_PORT_A_FIRST_BIT_NUMBER,
    WYS_KEB_EC_PORT_A_ADDRESS_WIDTH, WYS_FENWYR_EC_PORT_A_ADDRESS2_WIDTH, WYS_KEB_EC_PORT_A_BYTEENA_WIDTH,
    WYS_KEB_EC_PORT_A_BYTE_SIZE, WYS_KEB_EC_PORT_A_ADDRESS_CLEAR, WYS_KEB_EC_PORT_A_RDADDRESS_CLEAR,
    WYS_MORWEN_EC_PORT_A_DATA_OUT_CLOCK, WYS_MORWEN_EC_PORT_A_DATA_OUT_CLEAR, WYS_KEB_EC_PORT_B_LOGICAL_RAM_DEPTH,
    WYS_KEB_EC_PORT_B_LOGICAL_RAM_WIDTH, WYS_KEB_EC_PORT_B_FIRST_ADDRESS, WYS_KEB_EC_PORT_B_LAST_ADDRESS,
    WYS_KEB_EC_PORT_B_DATA_WIDTH, WYS_KEB_EC_PORT_B_FIRST_BIT_NUMBER, WYS_KEB_EC_PORT_B_ADDRESS_WIDTH,
    WYS_FENWYR_EC_PORT_B_ADDRESS2_WIDTH, WYS_KEB_EC_PORT_B_BYTEENA_WIDTH, WYS_KEB_EC_PORT_B_BYTE_SIZE,
    WYS_KEB_EC_PORT_B_ADDRESS_CLOCK, WYS_KEB_EC_PORT_B_ADDRESS_CLEAR, WYS_KEB_EC_PORT_B_RDADDRESS_CLEAR,
    WYS_MORWEN_EC_PORT_B_DATA_IN_CLOCK, WYS_KESTRIN_EC_PORT_B_WRITE_ENABLE_CLOCK,
    WYS_KESTRIN_EC_PORT_B_READ_ENABLE_CLOCK, WYS_KEB_EC_PORT_B_BYTE_ENABLE_CLOCK, WYS_MORWEN_EC_PORT_B_DATA_OUT_CLOCK,
    WYS_MORWEN_EC_PORT_B_DATA_OUT_CLEAR, WYS_KESTRIN_EC_CLK0_CORE_CLOCK_ENABLE, WYS_KESTRIN_EC_CLK1_CORE_CLOCK_ENABLE,
    "CONNECTIVITY_CHECKING", "width_eccencparity", "bist_ena", "clk0_address_clock_enable", "clk0_input_clock_enable",
    "clk0_output_clock_enable", "clk1_address_clock_enable", "clk1_input_clock_enable", "clk1_output_clock_enable",
    "ecc_pipeline_stage_enabled", "enable_coherent_read", "enable_ecc_encoder_bypass", "enable_ecc",
    "mixed_port_read_during_write_mode", "port_a_read_during_write_mode", "port_b_read_during_write_mode"};

// Besides the words a visitor may accept, the list holds text that strains number parsing: an
// empty string, a negative number, 4294967296 (one more than 32 unsigned bits can hold) and digits
// followed by letters.
const char* const k_values[] = {"none", "clock0", "clock1", "clear0", "clear1", "aclr", "sclr", "aclr0", "aclr1",
                                "sclr0", "sclr1", "true", "false", "ena0", "ena1", "ena2", "ena3", "single_port",
                                "dual_port", "bidir_dual_port", "rom", "quad_port", "b20k", "auto", "old_data",
                                "new_data", "dont_care", "new_data_with_nbe_read", "new_a_old_b", "low_power",
                                "high_speed", "port_a", "port_b", "off", "UNUSED", "", "-1", "4294967296", "12abc",
                                "constrained_dont_care"};

// Some of these switches are named for skipping checks and others for allowing more modes, so
// random settings steer the visitors down different branches.
const char* const k_switches[] = {
    "disable_sgate_lutram_legality_check", "ts_b20k_skip_all_legality_checks", "ts_enable_all_read_before_write_modes",
    "ts_enable_tdp_read_before_write_modes", "ts_enable_sp_read_before_write_modes", "om_b20k_skip_all_legality_checks",
    "fw_b20k_skip_all_legality_checks", "dk_b20k_skip_all_legality_checks", "dk_enable_all_read_before_write_modes",
    "ombrel_allow_x40_ecc", "fenwyr_allow_x40_ecc", "dravik_allow_x40_ecc", "b20k_allow_use_of_bist_feature"};

// Holds the generator and the nets of the current atom. The draws come from one sequence, so
// adding, removing or reordering a call to below() changes each atom that follows. Use one object
// with one RAM_ATOM, because the nets it remembers belong to that atom's module.
struct RANDOM_RAM {
    std::mt19937 rng;
    explicit RANDOM_RAM(unsigned seed) : rng(seed) {}
    // Both bounds of the distribution are inclusive, hence n - 1: below(4) gives 0 to 3. n must
    // not be 0, since 0u - 1 wraps to the largest unsigned value.
    unsigned below(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(rng); }

    // Mixes four sizes with equal chance: 0 to 3, 0 to 69, a power of two from 1 to 32768, or a
    // full 32-bit value. Small numbers can form a plausible geometry, while the large ones push
    // sums and products towards overflow.
    std::string number() {
        switch (below(4)) {
        case 0: return std::to_string(below(4));
        case 1: return std::to_string(below(70));
        case 2: return std::to_string(1u << below(16));
        default: return std::to_string(rng());
        }
    }
    // Gives each parameter, with equal chance, the text UNUSED, a number or a word from k_values.
    // The kind of value ignores what the parameter expects, so a width may well receive "clock0".
    void parameters(RAM_ATOM& d) {
        for (const char* p : k_params) {
            unsigned pick = below(3);
            d.set(p, pick == 0 ? std::string("UNUSED") : pick == 1 ? number() : std::string(k_values[below(std::size(k_values))]));
        }
    }
    // Nets of the last atom, dropped before the next one is wired.
    std::vector<DDM_NET*> nets;
    // Rewires the same atom for the next round. Each port ends up open, on ground, on power or on
    // a net of its own, with a chance of one in four each.
    void connections(RAM_ATOM& d) {
        for (DDM_NET* net : nets) net->deallocate();
        // The pointers are stale once their nets are deallocated; keeping them would free the same
        // nets again in the next round.
        nets.clear();
        for (DDM_INST_PORT* ip : d.inst->iter_inst_ports()) {
            // Ports keep their wiring between rounds, so without this the case that connects
            // nothing would leave the old net in place instead of an open port.
            ip->disconnect();
            // Set in both directions for each port, open ones included, so an inversion from the
            // last round cannot linger. About one port in eight is inverted.
            ip->set_inverted(below(8) == 0);
            switch (below(4)) {
            case 0: break;
            case 1: ip->connect(d.gnd); break;
            case 2: ip->connect(d.vcc); break;
            default:
                // The number comes from the atom's own counter and keeps rising, so a net name is
                // not used twice on one atom.
                nets.push_back(DDM_NET::allocate(d.parent, "r" + std::to_string(d.nets++)));
                ip->connect(nets.back());
                break;
            }
        }
    }
    // Turns each switch on with a chance of one in six and unsets it otherwise, so the settings of
    // one atom do not leak into the next.
    void switches() {
        for (const char* s : k_switches) {
            if (below(6) == 0)
                cfg_set_on(s);
            else
                cfg_unset(s);
        }
    }
};

// One row of the test: the atom to build and the member function to run on it.
struct VISITOR {
    const char* name;
    CDB_WYSIWYG_TYPE type;
    RAM_KIND kind;
    RAM_VISIT visit;
};

// The type numbers differ from row to row, which matters because they also seed the random
// sequence. The Fenwyr block RAM shares the RAM_KIND of the Ombrel one but has its own type and
// visitor.
const VISITOR k_visitors[] = {
    {"Tessin LUT-RAM", 87, RAM_KIND::LUTRAM, &RAMCELL_PARAM_LEGALITY::visit_tessin_lutram},
    {"Ombrel LUT-RAM", 79, RAM_KIND::LUTRAM, &RAMCELL_PARAM_LEGALITY::visit_ombrel_lutram},
    {"Fenwyr LUT-RAM", 54, RAM_KIND::LUTRAM, &RAMCELL_PARAM_LEGALITY::visit_fenwyr_lutram},
    {"Dravik LUT-RAM", 10, RAM_KIND::LUTRAM, &RAMCELL_PARAM_LEGALITY::visit_dravik_lutram},
    {"Tessin block RAM", 88, RAM_KIND::TESSIN_B20K, &RAMCELL_PARAM_LEGALITY::visit_tessin_b20k},
    {"Ombrel block RAM", 64, RAM_KIND::OMBREL_B20K, &RAMCELL_PARAM_LEGALITY::visit_ombrel_b20k},
    {"Fenwyr block RAM", 53, RAM_KIND::OMBREL_B20K, &RAMCELL_PARAM_LEGALITY::visit_fenwyr_b20k},
    {"Dravik block RAM", 11, RAM_KIND::DRAVIK_B20K, &RAMCELL_PARAM_LEGALITY::visit_dravik_b20k},
};

// The device is drawn without regard to the visitor, so a visitor can also meet a family other
// than the one in its name.
const DEV_FAMILY_ENUM k_devices[] = {1, 15, 28, 29, 30, 44, 52, 54, 66};

unsigned random_count() {
    const char* text = std::getenv("TORVANE_RAM_RANDOM_COUNT");
    // Text that does not start with a number gives 0; the loop then runs no atoms and the failure
    // threshold is not applied.
    return text ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : 2000;
}

}  // namespace

TEST(RamcellLegalityRandom, EveryVisitorSurvivesRandomAtoms) {
    const unsigned count = random_count();
    for (const VISITOR& v : k_visitors) {
        RAM_ATOM d(v.type, v.kind);
        // A fixed seed for each visitor makes a failure repeatable and independent of the other
        // rows. Raising the count only extends the sequence: the first 2000 atoms stay the same.
        RANDOM_RAM random(v.type);
        unsigned failed = 0;
        const auto start = std::chrono::steady_clock::now();
        for (unsigned k = 0; k < count; ++k) {
            random.parameters(d);
            random.connections(d);
            random.switches();
            // Cleared for each atom, or the messages of thousands of illegal atoms would pile up
            // in the default report.
            msg_get_default_report()->clear();
            // A new object starts with a passing result, so the failure of one atom is not counted
            // again for the next.
            RAMCELL_PARAM_LEGALITY legality;
            legality.begin_check(k_devices[random.below(std::size(k_devices))]);
            (legality.*v.visit)(d.inst);
            failed += legality.get_result() ? 0 : 1;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%s: %u atoms, %u failed legality, %.1f s\n", v.name, count, failed, seconds);
        // Random atoms are almost all illegal; a few pass when the switches skip the checks.
        if (count >= 100) {
            // With the default count of 2000 at least 1001 atoms must fail, which exposes a
            // visitor that returns without checking. Runs under 100 atoms are too small for the
            // ratio to mean much.
            EXPECT_GT(failed, count / 2) << v.name;
        }
    }
}
