/*
 * Finds a step's row by its enum value, fills the row's note with the caller's words, prints it
 * and returns the row's verdict.
 */
#include "stage/vesk_unbuilt_steps.h"

#include <string_view>

#include "stage/vesk_utils.h"

const std::array<VESK_UNBUILT_STEP_INFO, static_cast<size_t>(VESK_UNBUILT_STEP::COUNT)>& vesk_unbuilt_steps() {
    using enum VESK_UNBUILT_STEP;
    // Rows are indexed by enum value, so their order must match the enum.
    static constexpr std::array<VESK_UNBUILT_STEP_INFO, static_cast<size_t>(COUNT)> table = {{
        {DDM_INFERENCE, "RAM inference on the design model takes memories of one write port at a clock: database %s keeps its other memories as registers",
         true},
    }};
    return table;
}

std::string vesk_unbuilt_step_note(VESK_UNBUILT_STEP step, const std::vector<std::string>& words) {
    const std::string_view note = vesk_unbuilt_steps()[static_cast<size_t>(step)].note;
    std::string text;
    auto word = words.begin();
    for (size_t k = 0; k < note.size(); ++k) {
        // With the single word "a", "%s and %s" becomes "a and %s"; surplus words are ignored.
        if (note.compare(k, 2, "%s") == 0 && word != words.end()) {
            text += *word++;
            ++k;
        } else {
            text += note[k];
        }
    }
    return text;
}

bool vesk_reach_unbuilt_step(VESK_UNBUILT_STEP step, const std::vector<std::string>& words) {
    // The note goes in as an argument, so a percent sign in it is not read as a format.
    vesk_debug_msg(2, "%s", vesk_unbuilt_step_note(step, words).c_str());
    return vesk_unbuilt_steps()[static_cast<size_t>(step)].flow_goes_on;
}
