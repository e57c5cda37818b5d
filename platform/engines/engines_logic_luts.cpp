// The logic of a gate netlist mapped to LUT nodes in place: the
// combinational nodes between registers, pins, memories and cells are
// written as BLIF, mapped by ABC as technology mapping maps them, and
// replaced by LUT nodes that feed the terms the logic fed.
#include <unordered_map>
#include <unordered_set>

#include "engines/engines.h"
#include "engines/engines_gates.h"
#include "engines/engines_map_internal.h"

using namespace engines;

bool engines_map_logic_to_luts(CDB_SGATE_NETLIST& netlist, const ENGINES_MAP_OPTIONS& options, std::string* error) {
    const int k = options.lut_inputs;
    if (k < 2 || k > CDB_LUTMASK::max_num_inputs) {
        if (error) *error = "LUTs of " + std::to_string(k) + " inputs cannot be made (2 to 6 can)";
        return false;
    }
    const std::vector<CDB_SGATE_NODE*> nodes = netlist.live_nodes();
    std::vector<CDB_SGATE_NODE*> logic;
    for (CDB_SGATE_NODE* n : nodes) {
        // Boundary nodes tie the netlist to structures outside it: left alone.
        if (n->get_sgate_type() == CDB_SGATE_BOUNDARY_ENUM) return true;
        if (is_comb(n)) logic.push_back(n);
    }
    if (logic.empty()) return true;

    // The roots: logic outputs that anything but logic reads, in node order.
    BLIF_WRITER blif(netlist);
    std::vector<CDB_SGATE_OTERM*> roots;
    std::vector<std::string> root_nets;
    std::unordered_set<const CDB_SGATE_OTERM*> seen;
    for (CDB_SGATE_NODE* n : nodes) {
        if (is_comb(n)) continue;
        for (uint32_t i = 0; i < n->num_iterms(); ++i) {
            CDB_SGATE_OTERM* s = n->get_iterm(i)->get_source();
            if (s == nullptr || !is_comb(s->get_owner()) || !seen.insert(s).second) continue;
            roots.push_back(s);
            root_nets.push_back(blif.output(SIG{s, false, false}));
        }
    }
    MERGED_LUTS merged;
    if (!roots.empty()) {
        blif.write_pending();
        std::vector<BLIF_ROOT> wanted;
        for (const std::string& net : root_nets) wanted.push_back({net, false});
        try {
            merged = merge_luts(map_logic_with_abc(blif, k, options), wanted);
        } catch (const MAP_ERROR& e) {
            if (error) *error = e.text;
            return false;
        }
    }

    // Every net of the mapping is a new LUT's output or an input of the
    // logic; checked before the netlist is touched.
    std::unordered_set<std::string> known;
    for (const auto& entry : blif.input_terms()) known.insert(entry.first);
    for (const BLIF_LUT& l : merged.luts) known.insert(l.output);
    auto unknown = [&](const std::string& net) {
        if (error) *error = "the LUT mapping reads the unknown net \"" + net + "\"";
        return false;
    };
    for (const BLIF_LUT& l : merged.luts)
        for (const std::string& net : l.inputs)
            if (!known.count(net)) return unknown(net);
    for (const std::string& net : root_nets) {
        const BLIF_SIGNAL carried = merged.of(net);
        if (!carried.constant && !known.count(carried.net)) return unknown(carried.net);
    }

    const std::string first = roots.empty() ? std::string() : roots.front()->get_owner()->get_string_hpath();
    const std::string stem = (first.empty() ? std::string("logic") : first) + "~lut";
    std::unordered_map<std::string, CDB_SGATE_OTERM*> source;
    for (const auto& [net, term] : blif.input_terms()) source.emplace(net, const_cast<CDB_SGATE_OTERM*>(term));
    std::vector<std::pair<CDB_SGATE_ITERM*, std::string>> wires;
    size_t made = 0;
    for (const BLIF_LUT& l : merged.luts) {
        const int n = static_cast<int>(l.inputs.size());
        auto* lut = new CDB_SGATE_LUT(nullptr, n, CDB_LUTMASK(l.mask, n));
        lut->set_string_name(stem + std::to_string(made++));
        netlist.add_node(lut);
        for (int i = 0; i < n; ++i) wires.push_back({lut->get_iterm(i), l.inputs[i]});
        source[l.output] = lut->get_oterm(0);
    }
    for (const auto& [term, net] : wires) connect(term, SIG{source.at(net), false, false});
    for (size_t r = 0; r < roots.size(); ++r) {
        const BLIF_SIGNAL carried = merged.of(root_nets[r]);
        replace_fanouts(roots[r], carried.constant ? SIG::constant(*carried.constant)
                                                   : SIG{source.at(carried.net), carried.inv, false});
    }
    for (CDB_SGATE_NODE* n : logic) netlist.delete_node(n);
    return true;
}
