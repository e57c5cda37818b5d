// Partition library utilities.
#pragma once

#include <vector>

class TARN_DESIGN;
class TARN_PARTITION;

class TARN_UTILS {
public:
    // Binds each partition below the top to the instance (box) that holds it
    // in its parent. Partitions here are made on their instance names, so
    // the binding is checked rather than made: false when a partition below
    // the top has no instance name to stand on. The flag is unused.
    static bool link_partitions_to_boxes(TARN_DESIGN& design, bool unused);
};

class TARN_DESIGN_UTILS {
public:
    // The design's partial-reconfiguration partitions, in tree order.
    static std::vector<TARN_PARTITION*> get_pr_partitions(const TARN_DESIGN& design);
};
