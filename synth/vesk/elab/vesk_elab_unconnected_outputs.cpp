/*
 * Turns a list of undriven output pins into messages, one per port. A stable sort brings together
 * the pins of a bus that share a tie value, in index order, and a single forward pass then merges
 * each such run into one port with a range text. The merging pass looks only at neighbouring pins,
 * so it depends on that sort, and both use the same test for bus membership.
 */
#include "elab/vesk_elab_unconnected_outputs.h"

#include <algorithm>
#include <memory>

#include "cfg/cfg.h"
#include "hdb/hdb.h"
#include "msg/msg.h"
#include "sgate/sgate.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_utils.h"

namespace {

HDB_INSTANCE_NAME* group_of(const VESK_UNCONNECTED_PIN& p) {
    return p.iname && p.iname->is_group_member() ? p.iname->get_group() : nullptr;
}

std::string unit_name(const HDB_INSTANCE_NAME* n) { return n ? n->get_instance_name() : std::string(); }

bool verbose() {
    static const CFG_CACHED_SWITCH on("vesk_unconnected_ports_verbose", false);
    return on;
}

}  // namespace

bool vesk_unconnected_port_less(const VESK_UNCONNECTED_PIN& a, const VESK_UNCONNECTED_PIN& b) {
    HDB_INSTANCE_NAME* ga = group_of(a);
    HDB_INSTANCE_NAME* gb = group_of(b);
    // The tie value is compared before the index, so each run stays in one piece. With dout[0] and
    // dout[2] at ground and dout[1] at VCC, the order is 0, 2, 1, which yields dout[0,2] for
    // ground and dout[1] for VCC.
    if (ga && ga == gb) {
        if (a.is_vcc != b.is_vcc) return !a.is_vcc;
        return a.iname->get_dimension() < b.iname->get_dimension();
    }
    if (!ga && !gb) return unit_name(a.iname) < unit_name(b.iname);
    return unit_name(ga ? ga : a.iname) < unit_name(gb ? gb : b.iname);
}

std::string vesk_unconnected_range_text(const std::vector<int>& indices) {
    std::string s = "[";
    for (size_t i = 0; i < indices.size();) {
        // Extends j to the last index of a consecutive stretch. For 0,1,2,3,5,7,8 the stretches
        // give "0..3", "5" and "7..8"; an empty list gives "[]".
        size_t j = i;
        while (j + 1 < indices.size() && indices[j + 1] == indices[j] + 1) ++j;
        if (i) s += ",";
        s += std::to_string(indices[i]);
        if (j > i) s += ".." + std::to_string(indices[j]);
        i = j + 1;
    }
    return s + "]";
}

std::vector<VESK_UNCONNECTED_PORT> vesk_group_unconnected_output_ports(std::vector<VESK_UNCONNECTED_PIN> pins) {
    std::stable_sort(pins.begin(), pins.end(), vesk_unconnected_port_less);
    if (verbose())
        for (size_t i = 0; i < pins.size(); ++i) {
            HDB_INSTANCE_NAME* g = group_of(pins[i]);
            vesk_debug_msg(2, "Index %zu, name %s, group %s, member %d, value %s", i,
                        pins[i].iname ? pins[i].iname->get_short_hpath().c_str() : "",
                        g ? g->get_short_hpath().c_str() : "none", g ? pins[i].iname->get_dimension() : -1,
                        pins[i].is_vcc ? "vcc" : "gnd");
        }
    std::vector<VESK_UNCONNECTED_PORT> ports;
    for (size_t i = 0; i < pins.size();) {
        HDB_INSTANCE_NAME* g = group_of(pins[i]);
        // A pin outside any bus becomes a port of its own and is not merged with its neighbours;
        // without an instance name its port name is empty.
        if (!g) {
            ports.push_back({unit_name(pins[i].iname), pins[i].is_vcc, pins[i].iname});
            ++i;
            continue;
        }
        std::vector<int> idx{pins[i].iname->get_dimension()};
        size_t j = i + 1;
        // A change of bus or tie value ends the run, while a gap in the indices does not: the
        // range text shows it with a comma.
        for (; j < pins.size() && group_of(pins[j]) == g && pins[j].is_vcc == pins[i].is_vcc; ++j) {
            int cur = pins[j].iname->get_dimension();
            // Sorted members can only fail to rise when an index occurs twice, which the range
            // text cannot express.
            if (!(cur > idx.back())) MSG_INTERNAL_ERROR::report("idx > prev_idx", "VESK", __FILE__, __LINE__);
            idx.push_back(cur);
        }
        ports.push_back({unit_name(g) + vesk_unconnected_range_text(idx), pins[i].is_vcc, pins[i].iname});
        i = j;
    }
    return ports;
}

size_t vesk_post_unconnected_output_port_messages(const std::string& entity_name,
                                                  std::vector<VESK_UNCONNECTED_PIN> pins, bool error,
                                                  const CDB_SGATE_COMPONENT* component) {
    std::string instance = "top-level";
    // The component's short hierarchy path, leading bar included.
    if (component) {
        std::string path = component->get_instance_name() ? component->get_instance_name()->get_short_hpath()
                                                          : component->get_string_hpath();
        instance = "instance \"" + path + "\" of";
    }
    size_t posted = 0;
    for (const VESK_UNCONNECTED_PORT& p : vesk_group_unconnected_output_ports(std::move(pins))) {
        const char* value = p.is_vcc ? "vcc" : "gnd";
        MSG_POST* msg = nullptr;
        if (error) msg = VESK_MSG::EVESK_UNCONNECTED_OUTPUT_PORT_ERROR(p.name, entity_name, value, instance);
        else msg = VESK_MSG::WVESK_UNCONNECTED_OUTPUT_PORT_WARNING(p.first, p.name, entity_name, value, instance);
        // Only messages that were really posted count, so the result can be lower than the number
        // of ports.
        if (vesk_post_at_iname(msg, p.first)) ++posted;
    }
    return posted;
}
