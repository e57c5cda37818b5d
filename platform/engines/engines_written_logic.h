// The logic the mapper writes (one BLIF model of covers) read back for the
// rewrites that run on it before ABC sees it: its inputs, outputs and each
// net's cover, and the outputs built as an AND-inverter graph.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace engines {

struct COVER {
    std::vector<std::string> ins;
    std::vector<std::string> rows;  // the input part of each row
    bool off_set = false;            // the rows give where the net is 0
};

struct LOGIC {
    std::string header;  // from the start to the first cover
    std::vector<std::string> inputs, outputs;
    std::unordered_map<std::string, COVER> covers;
};

// False for anything but one model of covers.
bool read_logic(const std::string& text, LOGIC* logic);

// A name stem (stem, then stem_, stem__, ...) that starts no name in the
// written logic, for the nets a rewrite adds.
inline std::string fresh_prefix(const std::string& text, std::string stem) {
    while (text.find(stem) != std::string::npos) stem += "_";
    return stem;
}

// The logic's outputs as literals of an AND-inverter graph (literal = node
// * 2 + complement, node 0 the constant 0, nodes 1..inputs the logic's
// inputs in order), in logic.outputs' order; false when a net has no driver
// or the nets loop. The graph gives and_of and or_of over literals. Nets
// are known by the logic's own names, never copied.
template <class GRAPH>
bool build_outputs(const LOGIC& logic, GRAPH& aig, std::vector<uint32_t>* outputs) {
    constexpr uint32_t FALSE_LIT = 0, TRUE_LIT = 1;
    std::unordered_map<std::string_view, uint32_t> lit;
    for (size_t i = 0; i < logic.inputs.size(); ++i) lit[logic.inputs[i]] = static_cast<uint32_t>((i + 1) * 2);
    std::unordered_set<std::string_view> open;
    for (const std::string& root : logic.outputs) {
        std::vector<const std::string*> stack{&root};
        while (!stack.empty()) {
            const std::string& net = *stack.back();
            if (lit.count(net)) {
                stack.pop_back();
                continue;
            }
            auto it = logic.covers.find(net);
            if (it == logic.covers.end()) return false;
            if (open.insert(net).second) {
                for (const std::string& i : it->second.ins)
                    if (!lit.count(i)) {
                        if (open.count(i)) return false;
                        stack.push_back(&i);
                    }
                continue;
            }
            stack.pop_back();
            open.erase(net);
            uint32_t f = FALSE_LIT;
            for (const std::string& row : it->second.rows) {
                uint32_t term = TRUE_LIT;
                for (size_t k = 0; k < row.size(); ++k) {
                    if (row[k] == '-') continue;
                    const uint32_t v = lit.at(it->second.ins[k]);
                    term = aig.and_of(term, row[k] == '1' ? v : v ^ 1u);
                }
                f = aig.or_of(f, term);
            }
            lit[net] = it->second.off_set ? f ^ 1u : f;
        }
        outputs->push_back(lit.at(root));
    }
    return true;
}

}  // namespace engines
