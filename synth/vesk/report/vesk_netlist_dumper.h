// Netlist-viewer data of a stage: an agent bound to its stage from
// construction. Only the object is here; its dumps (hook 8 and its own
// slots 23 and 24) come with the reports and dumps.
#pragma once

#include "vesk_rtl_stage.h"

class VESK_NETLIST_DUMPER : public VESK_RTL_STAGE::AGENT {
public:
    explicit VESK_NETLIST_DUMPER(VESK_RTL_STAGE* stage) : AGENT(stage) {}
    ~VESK_NETLIST_DUMPER() override;

    // ---- Dumps (reports and debug dumps): hook 8 and slots 23, 24.

private:
    void* m_first = nullptr;
    void* m_second = nullptr;
};
