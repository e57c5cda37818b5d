// Reading a LUT netlist in tests: its values on given inputs and its depth.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "engines/engines_map_internal.h"

namespace engines_test {

// The LUTs' values of every net, the inputs given.
inline std::unordered_map<std::string, bool> evaluate(const engines::BLIF_NETLIST& luts,
                                                      const std::unordered_map<std::string, bool>& inputs) {
    // The pointers lead into luts.luts, so the map is good only while the caller's netlist stays
    // unchanged. If two LUTs share an output, the later one wins.
    std::unordered_map<std::string, const engines::BLIF_LUT*> by_output;
    for (const engines::BLIF_LUT& l : luts.luts) by_output[l.output] = &l;
    // Starting from the given inputs is what ends the recursion below. The same map then keeps
    // each computed net, so a LUT with many readers is evaluated once.
    std::unordered_map<std::string, bool> value = inputs;
    std::function<bool(const std::string&)> get = [&](const std::string& net) {
        auto v = value.find(net);
        if (v != value.end()) return v->second;
        // A net that is neither given nor driven by a LUT throws std::out_of_range here. A loop
        // among the LUTs would recurse without end.
        const engines::BLIF_LUT* l = by_output.at(net);
        uint64_t m = 0;
        // Input j gives bit j of the mask index: a=0, b=1 on inputs (a,b) makes m 2, so mask 0x4
        // yields 1. More than six inputs could index past the 64-bit mask; with none, m stays 0
        // and bit 0 is the constant.
        for (size_t j = 0; j < l->inputs.size(); ++j) m |= uint64_t{get(l->inputs[j])} << j;
        return value[net] = static_cast<bool>((l->mask >> m) & 1u);
    };
    for (const engines::BLIF_LUT& l : luts.luts) get(l.output);
    return value;
}

// LUT levels of the deepest output.
inline int depth(const engines::BLIF_NETLIST& luts) {
    std::unordered_map<std::string, const engines::BLIF_LUT*> by_output;
    for (const engines::BLIF_LUT& l : luts.luts) by_output[l.output] = &l;
    std::unordered_map<std::string, int> level;
    std::function<int(const std::string&)> get = [&](const std::string& net) {
        auto it = by_output.find(net);
        // A net no LUT drives is at level 0, so a LUT reading only such nets, or nothing at all,
        // is at level 1.
        if (it == by_output.end()) return 0;
        auto lv = level.find(net);
        if (lv != level.end()) return lv->second;
        int d = 0;
        for (const std::string& i : it->second->inputs) d = std::max(d, get(i));
        return level[net] = d + 1;
    };
    int d = 0;
    for (const engines::BLIF_LUT& l : luts.luts) d = std::max(d, get(l.output));
    return d;
}

}  // namespace engines_test
