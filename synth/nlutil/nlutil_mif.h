// Process-wide state of the memory-initialisation file reading: the files
// read so far and the names whose failure was reported.
#pragma once

#include "vesk_export.h"

// Forgets both (a new compile, or a test).
NLUTIL_EXPORT void nlutil_reset_mif_state();
