// The two agents every stage builds: they make elaboration and link
// recursive over the partition tree.
#pragma once

#include "vesk_rtl_stage.h"

// After a partition is elaborated, elaborates each of its children (every
// child, also after a failure); the result is the AND of theirs.
class VESK_RTL_RECURSIVE_ELABORATION : public VESK_RTL_STAGE::AGENT {
public:
    explicit VESK_RTL_RECURSIVE_ELABORATION(VESK_RTL_STAGE* stage) : AGENT(stage) {}
    bool after_elaborate_partition(TARN_PARTITION& partition) override;
};

// After a partition is linked, links each of its children with the same
// snapshot name; their results are not used.
class VESK_RTL_RECURSIVE_LINK : public VESK_RTL_STAGE::AGENT {
public:
    explicit VESK_RTL_RECURSIVE_LINK(VESK_RTL_STAGE* stage) : AGENT(stage) {}
    void after_link(TARN_PARTITION& partition, const std::string& snapshot_at_start,
                    std::string& caller_snapshot) override;
};
