/*
 * Forwards a partition lookup to the stage, giving null when there is none.
 */
#include "partition/vesk_partition_component_mapper.h"

#include "vesk_rtl_stage.h"

CDB_SGATE_COMPONENT* VESK_PARTITION_COMPONENT_MAPPER::component_for_partition(TARN_PARTITION* partition) const {
    return m_stage ? m_stage->get_sgate_component_for_partition(partition) : nullptr;
}
