// Netlist-viewer data of a stage: an agent bound to its stage from
// construction that writes the viewer data before uniquify.
#pragma once

#include <set>
#include <string>

#include "vesk_rtl_stage.h"

class VESK_NETLIST_DUMPER : public VESK_RTL_STAGE::AGENT {
public:
    explicit VESK_NETLIST_DUMPER(VESK_RTL_STAGE* stage) : AGENT(stage) {}
    ~VESK_NETLIST_DUMPER() override;

    // The netlist-viewer data of the elaborated design (report/vesk_viewer_data.cpp):
    // the design-model form when asked, then the partition form (or the
    // legacy form). Always true: the viewer data never fails uniquify.
    bool before_uniquify(const std::set<std::string>& precompiled_hpaths) override;
    void before_uniquify_new(const std::set<std::string>& precompiled_hpaths);
    void before_uniquify_ddm();

private:
    void write_legacy_viewer_data();

    // The legacy form's netlist and names records while one is written;
    // null otherwise. Their types come with the gate netlist library's
    // reconstruct records.
    void* m_reconstruct_entry = nullptr;
    void* m_reconstruct_hdb_info = nullptr;
};
