#include "sfv/sfv_hint_managers.h"

#include "sasic/sasic.h"

namespace SYNTH::SFV {
namespace {
int s_resets = 0;
}  // namespace

void reset_all_hint_managers(bool) { ++s_resets; }

void reset_sasic_manager(bool) { SYNTH::SASIC::reset_zek_hints(); }

int hint_manager_reset_count() { return s_resets; }

}  // namespace SYNTH::SFV
