// What the block-RAM routines of the four families share: the RAM flags of
// both ports, a port's geometry, the content vector's layout and the work
// on the atom's input buses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ddm/ddm.h"
#include "rusk/rusk.h"

inline constexpr char RAMCELL_PORT_A_FLAGS[] = "port_a_ram_mode";
inline constexpr char RAMCELL_PORT_B_FLAGS[] = "port_b_ram_mode";

// Input port types the block-RAM routines work on.
enum RAMCELL_B20K_INPUT : int {
    RAMCELL_B20K_CLOCK1_INPUT = 36,
    RAMCELL_B20K_CLOCK1_COMPANION = 42,
    RAMCELL_B20K_PORT_A_DATA_IN = 83,
    RAMCELL_B20K_SINGLE_PORT_INPUT = 90,
    RAMCELL_B20K_PORT_B_DATA_IN = 95,
    RAMCELL_B20K_ROM_UNUSED_1 = 102,
    RAMCELL_B20K_ROM_UNUSED_2 = 103,
    RAMCELL_B20K_PORT_A_ADDRESS = 109,
    RAMCELL_B20K_PORT_B_ADDRESS = 110,
    RAMCELL_B20K_PORT_A_BYTE_ENABLE = 173,
    RAMCELL_B20K_PORT_B_BYTE_ENABLE = 174,
};

// RAM flags the block-RAM routines set or test.
enum RAMCELL_B20K_FLAG : size_t {
    RAMCELL_FLAG_ROM = 1,
    RAMCELL_FLAG_INITIALISED = 2,
    RAMCELL_FLAG_DUAL_PORT = 3,
    RAMCELL_FLAG_SINGLE_PORT = 4,
    RAMCELL_FLAG_DATA_IN_CLOCK = 8,
    RAMCELL_FLAG_OUT_CLOCK = 9,
    RAMCELL_FLAG_ADDRESS_CLOCK = 11,
    RAMCELL_FLAG_ADDRESS_CLOCK1 = 25,
    RAMCELL_FLAG_OUT_CLOCK1 = 27,
    RAMCELL_FLAG_BIDIR_DUAL_PORT = 30,
    RAMCELL_FLAG_QUAD_PORT = 31,
    RAMCELL_FLAG_ECC = 82,
    RAMCELL_FLAG_B_OUT_CLOCKED = 83,
};

// The RAM flags of port A and port B.
struct RAMCELL_B20K_FLAGS {
    RUSK_BOOL_VECTOR a{93};
    RUSK_BOOL_VECTOR b{93};
    // Port B takes part in a dual-port or quad-port mode.
    bool b_dual() const { return dual(b); }
    static bool dual(const RUSK_BOOL_VECTOR& f) {
        return f.test(RAMCELL_FLAG_DUAL_PORT) || f.test(RAMCELL_FLAG_BIDIR_DUAL_PORT) || f.test(RAMCELL_FLAG_QUAD_PORT);
    }
    void set_both(size_t flag) {
        a.set(flag);
        b.set(flag);
    }
};

// A port's register whose use flag is used is set and runs on clock 1 (one)
// or clock 0 (!one) by its clock1 flag.
inline bool ramcell_b20k_on_clock(const RUSK_BOOL_VECTOR& p, size_t used, size_t clock1, bool one) {
    return p.test(used) && p.test(clock1) == one;
}

// One port's geometry.
struct RAMCELL_B20K_PORT {
    uint32_t first = 0;
    uint32_t last = 0;
    uint32_t first_bit = 0;
    uint32_t depth = 0;
    uint32_t width = 0;
    uint32_t data_width = 0;
    // Addresses of the port's range: none when it runs backwards. Counted
    // in 64 bits so that no range wraps.
    uint64_t addresses() const { return last >= first ? uint64_t{last} - first + 1 : 0; }
};

// A text equals a named constant, letter case ignored.
bool ramcell_text_is(const std::string& text, const char* constant);
// Sets flags from a text parameter: the flags of the first row whose value
// it equals.
struct RAMCELL_VALUE_FLAGS {
    const char* value;
    std::vector<size_t> flags;
};
void ramcell_set_flags_for_value(const std::string& text, const std::vector<RAMCELL_VALUE_FLAGS>& rows,
                                 RUSK_BOOL_VECTOR& flags);

// The inst ports of a bus input type in index order (one when the type is
// no bus, null where the instance has no inst port); none when the atom has
// no input of that type.
std::vector<DDM_INST_PORT*> ramcell_bus_iports(DDM_INSTANCE* inst, int port_type);
// Ports of the bus whose inst port has a net.
unsigned ramcell_count_connected_bus_ports(DDM_INSTANCE* inst, int port_type);
// With n connected ports, disconnects the bus ports n-1 down to width.
void ramcell_trim_bus(DDM_INSTANCE* inst, int port_type, unsigned width);
// Member index of an input type, or null when the atom or instance lacks it.
DDM_INST_PORT* ramcell_find_iport(DDM_INSTANCE* inst, int port_type, unsigned index = 0);
// Disconnects the input when it has a net tied to a constant.
void ramcell_free_if_const(DDM_INSTANCE* inst, int port_type, unsigned index = 0);
// The debug line of a logical RAM name that cannot be bound.
void ramcell_trace_bad_ram_name(const std::string& name);
