// Legality checks of the RAM atoms: one visitor per family and RAM kind,
// each in its own source file. A check posts the RAM library's messages at
// the instance's source location and clears the result flag for each error.
#pragma once

#include <array>
#include <cstdint>

#include "nlutil_atom_param.h"
#include "ramcell_dispatch.h"

// Port limits of a RAM block: maximum address width, capacity in bits,
// maximum data width and maximum byte-enable mask width.
struct RAMCELL_BLOCK_GEOMETRY {
    uint32_t max_address_width;
    uint32_t capacity_bits;
    uint32_t max_data_width;
    uint32_t max_byte_enable_width;
};

struct RAMCELL_GEOMETRY_PAIR {
    uint32_t first;
    uint32_t second;
};

class RAMCELL_PARAM_LEGALITY : public NLUTIL_ATOM_PARAM_LEGALITY {
public:
    // Fills the geometry table; the result flag is true, the family 0.
    RAMCELL_PARAM_LEGALITY();
    // Starts a check of one instance for the family.
    void begin_check(DEV_FAMILY_ENUM family) {
        m_result = true;
        m_family = family;
    }

    // Row (1 to 11) of the geometry table; a two-value row ends in zeros.
    std::array<uint32_t, 4> geometry(int row) const;

    void visit_tessin_lutram(DDM_INSTANCE* wys);
    void visit_ombrel_lutram(DDM_INSTANCE* wys);
    void visit_fenwyr_lutram(DDM_INSTANCE* wys);
    void visit_dravik_lutram(DDM_INSTANCE* wys);
    void visit_tessin_b20k(DDM_INSTANCE* wys);
    void visit_ombrel_b20k(DDM_INSTANCE* wys);
    void visit_fenwyr_b20k(DDM_INSTANCE* wys);
    void visit_dravik_b20k(DDM_INSTANCE* wys);

    // The geometry table, in declaration order. Only records 8 (Tessin and
    // Dravik block RAM), 9 (Ombrel and Fenwyr block RAM) and the first value
    // of record 10 (Tessin byte-enable mask width of port B, and of port A in
    // bidirectional dual-port mode) are read by the checks.
    RAMCELL_BLOCK_GEOMETRY m_geometry_1;
    RAMCELL_BLOCK_GEOMETRY m_geometry_2;
    RAMCELL_BLOCK_GEOMETRY m_geometry_3;
    RAMCELL_GEOMETRY_PAIR m_geometry_4;
    RAMCELL_BLOCK_GEOMETRY m_geometry_5;
    RAMCELL_BLOCK_GEOMETRY m_geometry_6;
    RAMCELL_BLOCK_GEOMETRY m_geometry_7;
    RAMCELL_BLOCK_GEOMETRY m_geometry_8;
    RAMCELL_BLOCK_GEOMETRY m_geometry_9;
    RAMCELL_GEOMETRY_PAIR m_geometry_10;
    RAMCELL_BLOCK_GEOMETRY m_geometry_11;

private:
    // One visit reports through the result flag.
    friend class RAMCELL_VISIT;
};
