// Block-RAM fixtures of the legality tests: a legal simple dual-port RAM of
// 512 words of 32 bits for each family, which a test then changes.
#pragma once

#include "legality_fixture.h"

using RAM_VISIT = void (RAMCELL_PARAM_LEGALITY::*)(DDM_INSTANCE*);

// Joins what is needed to run one family's rules: a name for failure texts, the atom type, the RAM
// kind and the legality method. Fenwyr has its own visit but shares Ombrel's kind, so the kind
// does not identify the family.
struct BLOCK_FAMILY {
    const char* name;
    CDB_WYSIWYG_TYPE type;
    RAM_KIND kind;
    RAM_VISIT visit;
};

inline const BLOCK_FAMILY k_tessin_block{"Tessin", 88, RAM_KIND::TESSIN_B20K, &RAMCELL_PARAM_LEGALITY::visit_tessin_b20k};
inline const BLOCK_FAMILY k_ombrel_block{"Ombrel", 64, RAM_KIND::OMBREL_B20K, &RAMCELL_PARAM_LEGALITY::visit_ombrel_b20k};
inline const BLOCK_FAMILY k_fenwyr_block{"Fenwyr", 53, RAM_KIND::OMBREL_B20K, &RAMCELL_PARAM_LEGALITY::visit_fenwyr_b20k};
inline const BLOCK_FAMILY k_dravik_block{"Dravik", 11, RAM_KIND::DRAVIK_B20K, &RAMCELL_PARAM_LEGALITY::visit_dravik_b20k};

struct BLOCK_RAM : RAM_ATOM {
    // Held by reference, so the argument has to outlive the fixture, as the constants above do.
    const BLOCK_FAMILY& family;
    explicit BLOCK_RAM(const BLOCK_FAMILY& f) : RAM_ATOM(f.type, f.kind), family(f) { legal(); }

    void legal() {
        // The values depend on each other: 512 words mean addresses 0 to 511 and 9 address bits,
        // as 2^9 = 512. A test that changes one figure has to change its partners or expect a
        // mismatch.
        params({{WYS_DV_OPERATION_MODE, WYS_DV_EC_MODE_VALUE_DUAL_PORT},
                {WYS_DV_EC_LOGICAL_RAM_NAME, "mem"},
                {WYS_KEB_EC_PORT_A_LOGICAL_RAM_DEPTH, "512"},
                {WYS_KEB_EC_PORT_A_LOGICAL_RAM_WIDTH, "32"},
                {WYS_KEB_EC_PORT_A_FIRST_ADDRESS, "0"},
                {WYS_KEB_EC_PORT_A_LAST_ADDRESS, "511"},
                {WYS_KEB_EC_PORT_A_DATA_WIDTH, "32"},
                {WYS_KEB_EC_PORT_A_FIRST_BIT_NUMBER, "0"},
                {WYS_KEB_EC_PORT_A_ADDRESS_WIDTH, "9"},
                {WYS_KEB_EC_PORT_B_LOGICAL_RAM_DEPTH, "512"},
                {WYS_KEB_EC_PORT_B_LOGICAL_RAM_WIDTH, "32"},
                {WYS_KEB_EC_PORT_B_FIRST_ADDRESS, "0"},
                {WYS_KEB_EC_PORT_B_LAST_ADDRESS, "511"},
                {WYS_KEB_EC_PORT_B_DATA_WIDTH, "32"},
                {WYS_KEB_EC_PORT_B_FIRST_BIT_NUMBER, "0"},
                {WYS_KEB_EC_PORT_B_ADDRESS_WIDTH, "9"},
                {WYS_KEB_EC_PORT_B_ADDRESS_CLOCK, WYS_DV_CLOCK0},
                {WYS_KESTRIN_EC_PORT_B_READ_ENABLE_CLOCK, WYS_DV_CLOCK0}});
        // 's' connects a signal, while '0' and '1' connect a constant. Widths repeat the
        // parameters above, and clk0 is connected because port B's clocks select it.
        tie("portadatain", 's', 32);
        tie("portaaddr", 's', 9);
        tie("portawe", 's');
        tie("portbaddr", 's', 9);
        tie("portbre", 's');
        tie("clk0", 's');
    }
    LEGALITY_RUN run(DEV_FAMILY_ENUM device = 1) { return RAM_ATOM::run(family.visit, device); }
};

inline std::string msg_line(int id, const std::string& text) { return std::to_string(id) + " " + text; }
