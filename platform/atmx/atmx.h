// Atom model handler library: the design-database handler of stored atom
// netlists ("netlist" models), registered with a service by the stage.
#pragma once

#include "atom/atom.h"

using ATMX_ATOM_MODEL_HANDLER = CDB_ATOM_MODEL_HANDLER;
