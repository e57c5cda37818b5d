/*
 * Keeps the boundary-constraint step callable as an empty function that changes no state.
 */
#include "sutil/sutil_boundary_constraints.h"

void sutil_process_boundary_constraints() {}
