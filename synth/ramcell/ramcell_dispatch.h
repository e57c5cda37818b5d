// RAM atom kinds and the small routines shared by the RAM routines and
// legality checks of synth_ramcell.
#pragma once

#include <optional>

#include "ddm/ddm.h"
#include "dev/dev.h"
#include "ramcell_utils.h"
#include "wys/wys.h"

// The WYSIWYG types of the RAM atoms, per family and kind.
enum RAMCELL_RAM_TYPE : CDB_WYSIWYG_TYPE {
    RAMCELL_DRAVIK_LUTRAM = 10,
    RAMCELL_DRAVIK_B20K = 11,
    RAMCELL_FENWYR_B20K = 53,
    RAMCELL_FENWYR_LUTRAM = 54,
    RAMCELL_OMBREL_B20K = 64,
    RAMCELL_OMBREL_LUTRAM = 79,
    RAMCELL_TESSIN_LUTRAM = 87,
    RAMCELL_TESSIN_B20K = 88,
};

// The WYSIWYG type of the instance's module.
CDB_WYSIWYG_TYPE ramcell_get_instance_wysiwyg_type(const DDM_INSTANCE* inst);
// The inst port exists and has a net.
bool ramcell_iport_has_net(const DDM_INST_PORT* iport);
// The inst port is tied to a constant that reads 0 after its inversion.
bool ramcell_iport_is_gnd(DDM_INST_PORT* iport);

inline CDB_WYSIWYG_TYPE ramcell_get_wysiwyg_type(const DDM_INSTANCE* inst) {
    return ramcell_get_instance_wysiwyg_type(inst);
}
inline bool ramcell_iport_is_connected(const DDM_INST_PORT* iport) { return ramcell_iport_has_net(iport); }

// ramcell_check_and_process_atom_params with the legality of the family
// given (none: legality skipped) in place of the compilation's.
bool ramcell_check_and_process_atom_params_in_family(DDM_INSTANCE* inst, std::optional<DEV_FAMILY_ENUM> family);
