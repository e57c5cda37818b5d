// The table of flow steps this build does not have.
#include "stage/vesk_unbuilt_steps.h"

#include <gtest/gtest.h>

TEST(VeskUnbuiltSteps, TableRowsFollowTheStepOrder) {
    const auto& table = vesk_unbuilt_steps();
    for (size_t k = 0; k < table.size(); ++k) {
        EXPECT_EQ(static_cast<size_t>(table[k].step), k);
        EXPECT_NE(table[k].note, nullptr);
    }
}

TEST(VeskUnbuiltSteps, NotesTakeTheCallersWordsAndTellWhetherTheFlowGoesOn) {
    struct CASE {
        VESK_UNBUILT_STEP step;
        std::vector<std::string> words;
        const char* note;
        bool flow_goes_on;
    };
    const CASE cases[] = {
        {VESK_UNBUILT_STEP::DDM_INFERENCE,
         {"top"},
         "RAM inference on the design model takes memories of one write port at a clock: database top keeps its other memories as registers",
         true},
        // More words than places: the extra ones are not used.
        {VESK_UNBUILT_STEP::DDM_INFERENCE,
         {"p|a", "rtl"},
         "RAM inference on the design model takes memories of one write port at a clock: database p|a keeps its other memories as registers",
         true},
        // Fewer words than places: the rest stay as written.
        {VESK_UNBUILT_STEP::DDM_INFERENCE,
         {},
         "RAM inference on the design model takes memories of one write port at a clock: database %s keeps its other memories as registers",
         true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(vesk_unbuilt_step_note(c.step, c.words), c.note);
        EXPECT_EQ(vesk_reach_unbuilt_step(c.step, c.words), c.flow_goes_on);
    }
}
