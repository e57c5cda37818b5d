// Steps of the synthesis flow that this build does not have. They sit in one
// table (vesk_unbuilt_steps()): when the flow reaches one, it says so on the
// debug channel through vesk_reach_unbuilt_step, and the row tells the caller
// whether the flow may go on without the step or must fail there.
#pragma once

#include <array>
#include <string>
#include <vector>

enum class VESK_UNBUILT_STEP {
    DDM_INFERENCE,             // RAM inference on the design model of memories other than one clocked write port
    COUNT
};

struct VESK_UNBUILT_STEP_INFO {
    VESK_UNBUILT_STEP step;
    // Debug text (level 2) said when the flow reaches the step; each "%s" is
    // replaced, in order, by the words the caller gives.
    const char* note;
    // Whether the flow goes on as if the step had nothing to do (true) or
    // fails at the step (false).
    bool flow_goes_on;
};

// The table, in the order of VESK_UNBUILT_STEP.
const std::array<VESK_UNBUILT_STEP_INFO, static_cast<size_t>(VESK_UNBUILT_STEP::COUNT)>& vesk_unbuilt_steps();

// The note of the step with the words put in its "%s" places.
std::string vesk_unbuilt_step_note(VESK_UNBUILT_STEP step, const std::vector<std::string>& words = {});

// Says the step's note on the debug channel; returns the row's flow_goes_on:
// false means the caller's step fails.
bool vesk_reach_unbuilt_step(VESK_UNBUILT_STEP step, const std::vector<std::string>& words = {});
