#include "sfv/sfv_hint_managers.h"

namespace SYNTH::SFV {
namespace {
int s_resets = 0;
}  // namespace

void reset_all_hint_managers(bool) { ++s_resets; }

int hint_manager_reset_count() { return s_resets; }

}  // namespace SYNTH::SFV
