/*
 * Walks a design's partition list without changing it, either to check that partitions below the
 * top have an instance name or to collect the partial-reconfiguration ones.
 */
#include "tarn/tarn_utils.h"

#include "tarn/tarn.h"

bool TARN_UTILS::link_partitions_to_boxes(TARN_DESIGN& design, bool) {
    for (const TARN_PARTITION* partition : design.partitions())
        if (!partition->is_top() && partition->get_instance_name() == nullptr) return false;
    return true;
}

std::vector<TARN_PARTITION*> TARN_DESIGN_UTILS::get_pr_partitions(const TARN_DESIGN& design) {
    std::vector<TARN_PARTITION*> pr;
    for (TARN_PARTITION* partition : design.partitions())
        if (partition->is_pr_partition()) pr.push_back(partition);
    return pr;
}
