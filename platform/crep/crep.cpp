/*
 * Remembers in one process-wide record, without locking, whether reporting was started and for
 * which stage.
 */
#include "crep/crep.h"

namespace {
struct REPORTER {
    bool started = false;
    CONSTRAINTS_PROPAGATION_REPORT_STAGE_BASE stage = CONSTRAINTS_PROPAGATION_REPORT_STAGE_SYNTHESIS;
};
REPORTER& reporter() {
    static REPORTER r;
    return r;
}
}  // namespace

void cdb_constraints_reporter_init(CONSTRAINTS_PROPAGATION_REPORT_STAGE_BASE stage) {
    reporter().started = true;
    reporter().stage = stage;
}

bool cdb_constraints_reporter_is_started() { return reporter().started; }

CONSTRAINTS_PROPAGATION_REPORT_STAGE_BASE cdb_constraints_reporter_stage() { return reporter().stage; }

// Assigning a fresh record also puts the stage back to synthesis, its value before a start.
void cdb_constraints_reporter_reset() { reporter() = REPORTER{}; }
