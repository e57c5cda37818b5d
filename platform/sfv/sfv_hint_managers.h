// Formal verification hints library: the process-wide hint managers. Each
// manager keeps the hints it collected for the next hint file. The
// debug-fabric endpoints of the partitions (the pins of each partition's
// interfaces) are kept across partitions until a reset with `all`.
#pragma once

#include <memory>
#include <string>
#include <vector>

class HDB_IF_INTERFACES;
class TARN_PARTITION;

namespace SYNTH::SFV {

// Forgets the hints of every manager (with `all`, also those kept across
// partitions).
void reset_all_hint_managers(bool all);
// Forgets the structured-ASIC hints: those of the last merge of core and
// periphery and the registered inverted sequential instances (the
// structured-ASIC library keeps them); `all` as above.
void reset_sasic_manager(bool all);
// How many resets the managers had.
int hint_manager_reset_count();

// One debug-fabric endpoint: a pin of a port of an interface of a partition.
struct DEBUG_FABRIC_ENDPOINT {
    std::string partition;       // the partition's name
    std::string interface_type;  // the interface's type text
    std::string port;            // the port's name
    std::string pin;             // the pin's hierarchy path
};
// Records the endpoints of the partition's interfaces, replacing those
// recorded for the partition before. A null interfaces object records none.
void fv_collect_debug_fabric_endpoint_info(const TARN_PARTITION& partition,
                                           const std::shared_ptr<HDB_IF_INTERFACES>& interfaces);
// The recorded endpoints, by partition in collection order.
std::vector<DEBUG_FABRIC_ENDPOINT> debug_fabric_endpoints();
// The partitions endpoint information was collected for, in order (also
// those whose interfaces had no endpoint).
std::vector<std::string> debug_fabric_partitions();

}  // namespace SYNTH::SFV
