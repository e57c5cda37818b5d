// Naming of new nodes: a stage agent. Only its creation is here; its
// naming operations and its own hooks come with name processing.
#pragma once

#include "vesk_rtl_stage.h"

class VESK_NAME_PROCESSOR : public VESK_RTL_STAGE::AGENT {
public:
    // A new name processor, attached to the stage when it is not null.
    static VESK_NAME_PROCESSOR* create(VESK_RTL_STAGE* stage);
    ~VESK_NAME_PROCESSOR() override;

    // ---- Naming operations and hooks 23 to 29 (name processing).

protected:
    explicit VESK_NAME_PROCESSOR(VESK_RTL_STAGE* stage) : AGENT(stage) {}
};
