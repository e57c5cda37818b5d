// Steps of the stage core over the stage's implementation object:
// initialisation for a design, resetting and replacing the design, and the
// process-wide current stage.
#pragma once

#include "vesk_rtl_stage.h"

class TARN_DESIGN;
class HDB_NAMESPACE;
class ORCH_STATE_EVENT_INTERFACE;

// Initialises the stage for its current design: default logic options,
// formal-verification state, initial assignments, the chip model, the
// family and part checks, implied assignments, the outdated-IP check (not in
// a helper process), the WYSIWYG mapper and the reporting switches. False
// when the design cannot be synthesized.
bool vesk_initialize_stage(VESK_RTL_STAGE::IMPL& impl, bool in_helper_process);
// Forgets the gate-level models and components of every partition, resets
// the partitions' models (not those of pre-compiled partitions) and the
// model linker, then sets every partition's state to NONE in pre-order.
void vesk_reset_current_design(VESK_RTL_STAGE::IMPL& impl);
// Points the stage at the design and initialises it again; the result of
// that initialisation.
bool vesk_set_current_design(VESK_RTL_STAGE::IMPL& impl, TARN_DESIGN& design);
// The namespace of the top partition's instance name.
HDB_NAMESPACE* vesk_get_top_namespace(const VESK_RTL_STAGE::IMPL& impl);

// The process-wide current stage (null when none). Tests may clear it.
VESK_RTL_STAGE*& vesk_current_rtl_stage();
// Orchestration callback: in design-interface mode, state 3 deletes the
// current stage. Registered when the library is loaded.
void vesk_on_orchestration_event(ORCH_STATE_EVENT_INTERFACE* event);
