/*
 * Looks the switch up on each call; unset counts as on.
 */
#include "cfg/cfg.h"
#include "sutil/sutil_compiler_state.h"

bool SUTIL_FIB_MANAGER::use_atom_based_llis() { return cfg_is_on("sutil_use_atom_based_llis", true); }
