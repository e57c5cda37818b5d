// Netlist-viewer data of a stage: an agent bound to its stage from
// construction. Only the object is here; its dumps (the before_uniquify
// hook and its own before_uniquify_new and before_uniquify_ddm) come with
// the reports and dumps.
#pragma once

#include "vesk_rtl_stage.h"

class VESK_NETLIST_DUMPER : public VESK_RTL_STAGE::AGENT {
public:
    explicit VESK_NETLIST_DUMPER(VESK_RTL_STAGE* stage) : AGENT(stage) {}
    ~VESK_NETLIST_DUMPER() override;

    // ---- Dumps (reports and debug dumps): before_uniquify,
    // ---- before_uniquify_new, before_uniquify_ddm.

private:
    // The legacy form's netlist and names records while one is written;
    // null otherwise. Their types come with the gate netlist library's
    // reconstruct records.
    void* m_reconstruct_entry = nullptr;
    void* m_reconstruct_hdb_info = nullptr;
};
