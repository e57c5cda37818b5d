/*
 * Keeps one process-wide list of debug-fabric endpoints, grouped by partition, and hands out
 * copies of it as flat endpoints or as partition names. Collecting for a partition fills its
 * entry, and only a reset with `all` empties the list. The structured-ASIC reset goes straight to
 * that library and leaves both the list and the reset count alone.
 */
#include "sfv/sfv_hint_managers.h"

#include <algorithm>
#include <utility>

#include "hdb/hdb.h"
#include "hdb/hdb_if.h"
#include "sasic/sasic.h"
#include "sgate/sgate.h"
#include "tarn/tarn.h"

namespace SYNTH::SFV {
namespace {
int s_resets = 0;

// Per partition in collection order: its name and its endpoints.
std::vector<std::pair<std::string, std::vector<DEBUG_FABRIC_ENDPOINT>>>& endpoints() {
    // A vector of pairs, not a map, so that readers get the partitions in collection order.
    static std::vector<std::pair<std::string, std::vector<DEBUG_FABRIC_ENDPOINT>>> kept;
    return kept;
}

// A pin without an instance name gives its own string name instead of a hierarchy path.
std::string pin_path(const CDB_SGATE_IO* pin) {
    if (const HDB_INSTANCE_NAME* iname = pin->get_instance_name()) return iname->get_short_hpath();
    return pin->get_string_name();
}
}  // namespace

void reset_all_hint_managers(bool all) {
    ++s_resets;
    if (all) endpoints().clear();
}

void reset_sasic_manager(bool) { SYNTH::SASIC::reset_zek_hints(); }

int hint_manager_reset_count() { return s_resets; }

void fv_collect_debug_fabric_endpoint_info(const TARN_PARTITION& partition,
                                           const std::shared_ptr<HDB_IF_INTERFACES>& interfaces) {
    const std::string name = partition.get_name();
    std::vector<DEBUG_FABRIC_ENDPOINT> found;
    // With null interfaces the empty result is still stored below, so the partition stays listed
    // and its earlier endpoints go.
    if (interfaces)
        for (const HDB_IF_INTERFACE& interface : interfaces->interfaces())
            for (const auto& [port_name, port] : interface.get_ports().ports())
                for (const CDB_SGATE_IO* pin : port.get_ios())
                    found.push_back({name, interface.get_type_text(), port_name, pin_path(pin)});
    auto& kept = endpoints();
    // A partition collected again keeps its place: A, B, then A leaves the order A, B with A's new
    // endpoints.
    auto it = std::find_if(kept.begin(), kept.end(), [&](const auto& entry) { return entry.first == name; });
    if (it != kept.end()) it->second = std::move(found);
    else kept.emplace_back(name, std::move(found));
}

std::vector<DEBUG_FABRIC_ENDPOINT> debug_fabric_endpoints() {
    std::vector<DEBUG_FABRIC_ENDPOINT> all;
    for (const auto& entry : endpoints()) all.insert(all.end(), entry.second.begin(), entry.second.end());
    return all;
}

std::vector<std::string> debug_fabric_partitions() {
    std::vector<std::string> names;
    for (const auto& entry : endpoints()) names.push_back(entry.first);
    return names;
}

}  // namespace SYNTH::SFV
