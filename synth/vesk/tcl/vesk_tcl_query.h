// The query commands give the notice of a known shortcoming for the
// partition names (stage/vesk_hack_warning.h).
#pragma once

#include "stage/vesk_hack_warning.h"
