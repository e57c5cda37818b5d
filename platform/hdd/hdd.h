// Debug-instrumentation library: a rapid-recompile helper answers whether a
// design change touches only debug instrumentation (so synthesis can be
// skipped). This platform instruments nothing, so no helper is made and
// every change needs synthesis.
#pragma once

#include <memory>

class CMP_FACADE;
class HDB_SOURCE_COMPONENT;

class HDD_RR_HELPER_IF {
public:
    virtual ~HDD_RR_HELPER_IF() = default;
    // True when the change needs no synthesis.
    virtual bool change_needs_no_synthesis() = 0;
};

class HDD_FACTORY {
public:
    std::unique_ptr<HDD_RR_HELPER_IF> create_hdd_rr_helper(CMP_FACADE* facade, HDB_SOURCE_COMPONENT* root);
};
