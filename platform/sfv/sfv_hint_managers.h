// Formal verification hints library: the process-wide hint managers. Each
// manager keeps the hints it collected for the next hint file; no manager
// collects hints on this platform yet, so a reset has nothing to forget and
// is only counted, which is all its callers rely on.
#pragma once

namespace SYNTH::SFV {

// Forgets the hints of every manager (with `all`, also those kept across
// partitions).
void reset_all_hint_managers(bool all);
// Forgets the structured-ASIC hints: those of the last merge of core and
// periphery and the registered inverted sequential instances (the
// structured-ASIC library keeps them); `all` as above.
void reset_sasic_manager(bool all);
// How many resets the managers had.
int hint_manager_reset_count();

}  // namespace SYNTH::SFV
