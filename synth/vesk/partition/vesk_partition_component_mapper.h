// Answers design-analysis checks with the stage's gate-level component of a
// partition.
#pragma once

#include "dut/dut.h"

class VESK_RTL_STAGE;

class VESK_PARTITION_COMPONENT_MAPPER : private DUT_PARTITION_COMPONENT_MAPPER {
public:
    explicit VESK_PARTITION_COMPONENT_MAPPER(VESK_RTL_STAGE* stage) : m_stage(stage) {}

    // The stage's component of the partition; null without a stage.
    CDB_SGATE_COMPONENT* component_for_partition(TARN_PARTITION* partition) const override;

    const DUT_PARTITION_COMPONENT_MAPPER& as_mapper() const { return *this; }

private:
    VESK_RTL_STAGE* m_stage;
};
