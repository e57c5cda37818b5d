// Partition library: the statistics summary of a design's hierarchy
// databases (a debug dump).
#pragma once

#include <ostream>
#include <string>

class TARN_DESIGN;

class TARN_DEBUG {
public:
    // One header line with the tag, then per partition in pre-order:
    // "partition NAME path PATH names N assignments A options O" (a
    // partition without names of its own says "no names").
    static void dump_design_stat(const TARN_DESIGN& design, const std::string& tag, std::ostream& out);
};
