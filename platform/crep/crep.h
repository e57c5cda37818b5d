// Constraints reporter library: reporting of how netlist constraints are
// carried through synthesis. This build has no netlist constraints library,
// so the reporter only remembers that it was started and for which stage;
// callers rely on nothing more.
#pragma once

enum CONSTRAINTS_PROPAGATION_REPORT_STAGE_BASE : int {
    CONSTRAINTS_PROPAGATION_REPORT_STAGE_SYNTHESIS = 0,
};

// Starts constraint-propagation reporting for the stage.
void cdb_constraints_reporter_init(CONSTRAINTS_PROPAGATION_REPORT_STAGE_BASE stage);
// Whether reporting was started, and for which stage (tests).
bool cdb_constraints_reporter_is_started();
CONSTRAINTS_PROPAGATION_REPORT_STAGE_BASE cdb_constraints_reporter_stage();
// Forgets the start (tests and the next design).
void cdb_constraints_reporter_reset();
