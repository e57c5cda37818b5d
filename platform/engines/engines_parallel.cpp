// Whether parallel synthesis cuts a netlist into pieces.
#include "cfg/cfg.h"
#include "engines/engines.h"
#include "sgate/sgate_cut.h"

// Decides by elimination whether a netlist is cut: the setting, then any machines in the hierarchy
// or component nodes can each rule it out before its connected pieces are counted.
bool engines_parallel_synthesis_on() { return cfg_is_on("parallel_synthesis", false); }

bool opt_create_partitions_for_parallel(CDB_SGATE_HIERARCHY* hierarchy, CDB_SGATE_NETLIST* netlist,
                                        const PARTITIONING_PARAMS& params) {
    if (!engines_parallel_synthesis_on() || hierarchy == nullptr || netlist == nullptr) return false;
    if (!hierarchy->get_machines().empty()) return false;
    for (CDB_SGATE_NODE* node : netlist->nodes())
        if (node != nullptr && node->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM) return false;
    // The bound is inclusive: with min_pieces at 4, three connected pieces give false and four
    // give true.
    return cdb_sgate_connected_pieces(*netlist).size() >= params.min_pieces;
}
