#include "stage/vesk_instance_manager.h"

#include <optional>

#include "gen/gen.h"
#include "stage/vesk_startup.h"
#include "stage/vesk_utils.h"

void VESK_INSTANCE_MANAGER::reset() {
    // Timed only when the instance manager's profiling switch is on.
    std::optional<GEN_PROFILER> profile;
    if (vesk_get_instance_manager_profile())
        profile.emplace(VESK_COMPONENT_TAG, "VESK_INSTANCE_MANAGER::reset");
    vesk_debug_msg(3, "Clearing instance manager cache");
}
