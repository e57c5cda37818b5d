// Design-analysis partition mapper: how design-analysis checks find the
// gate-level component that stands for a partition. The mapper that lives
// last is the current one; design-rule checks ask it.
#pragma once

class TARN_PARTITION;
class CDB_SGATE_COMPONENT;

class DUT_PARTITION_COMPONENT_MAPPER {
public:
    DUT_PARTITION_COMPONENT_MAPPER();
    virtual ~DUT_PARTITION_COMPONENT_MAPPER();
    DUT_PARTITION_COMPONENT_MAPPER(const DUT_PARTITION_COMPONENT_MAPPER&) = delete;
    DUT_PARTITION_COMPONENT_MAPPER& operator=(const DUT_PARTITION_COMPONENT_MAPPER&) = delete;

    virtual CDB_SGATE_COMPONENT* component_for_partition(TARN_PARTITION* partition) const = 0;

    // The mapper made last and still alive, or null.
    static DUT_PARTITION_COMPONENT_MAPPER* get_current();

private:
    DUT_PARTITION_COMPONENT_MAPPER* m_previous;
};
