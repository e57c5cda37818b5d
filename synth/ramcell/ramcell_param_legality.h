// Legality of user-instantiated RAM primitives (LUT-RAM and block RAM of the
// four families). The dispatcher builds one object per instance, calls the
// visitor of the instance's primitive type and reads the result flag; every
// broken rule is posted as a message with the instance's source location.
#pragma once

#include <cstdint>

#include "dev/dev.h"

class DDM_INSTANCE;

// Stand-in for the atom parameter legality base until it lands.
class NLUTIL_ATOM_PARAM_LEGALITY {
public:
    bool m_result = true;
    DEV_FAMILY_ENUM m_family = 0;
};

class RAMCELL_PARAM_LEGALITY : public NLUTIL_ATOM_PARAM_LEGALITY {
public:
    // RAM block constants: {maximum address width, size in bits, maximum
    // data width, maximum byte-enable width}; rows 4 and 10 hold two values.
    static constexpr int k_geometry_rows = 11;
    uint32_t m_geometry[k_geometry_rows][4] = {
        {16, 589824, 144, 16}, {12, 4608, 36, 4}, {9, 576, 18, 2},     {8, 9, 0, 0},
        {13, 9216, 36, 4},     {14, 147456, 72, 8}, {14, 20480, 40, 4}, {14, 20480, 40, 4},
        {11, 20480, 40, 4},    {2, 1, 0, 0},        {13, 10240, 40, 4},
    };
    // Row (1 to 11) of the geometry table.
    const uint32_t* geometry(int row) const { return m_geometry[row - 1]; }

    void visit_tessin_lutram(DDM_INSTANCE* instance);
    void visit_tessin_b20k(DDM_INSTANCE* instance);
    void visit_ombrel_lutram(DDM_INSTANCE* instance);
    void visit_ombrel_b20k(DDM_INSTANCE* instance);
    void visit_fenwyr_lutram(DDM_INSTANCE* instance);
    void visit_fenwyr_b20k(DDM_INSTANCE* instance);
    void visit_dravik_lutram(DDM_INSTANCE* instance);
    void visit_dravik_b20k(DDM_INSTANCE* instance);
};
