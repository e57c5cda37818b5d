#include "tarn/tarn_utils.h"

#include "tarn/tarn.h"

bool TARN_UTILS::link_partitions_to_boxes(TARN_DESIGN& design, bool) {
    for (const TARN_PARTITION* partition : design.partitions())
        if (!partition->is_top() && partition->get_instance_name() == nullptr) return false;
    return true;
}
