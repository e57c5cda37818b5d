// Steps of partition restructuring (link, uniquify, dissolve, save) over
// the stage's implementation object.
#pragma once

#include <string>

#include "vesk_rtl_stage.h"

class TARN_PARTITION;

// Attaches the saved models of the partition's children (through the
// recursive link agent); true on success.
bool vesk_link(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition, std::string& snapshot);
