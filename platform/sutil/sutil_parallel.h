// Cutting a gate netlist into pieces for parallel synthesis and merging the
// optimised pieces back: the pieces share no net, and the merge puts every
// node that comes back at the position it had before the cut, so that a
// merged netlist whose pieces came back unchanged is the netlist that was
// cut.
#pragma once

#include <cstdint>
#include <vector>

#include "sgate/sgate.h"

class CMP_FACADE;

// Where the nodes of each piece stood in the netlist that was cut.
class SUTIL_PARTITION_BOUNDARIES {
public:
    std::vector<std::vector<uint32_t>> positions;  // per piece, in the piece's node order
    size_t netlist_size = 0;                        // slots of the netlist before the cut
};

// Moves the netlist's nodes into one new netlist per piece (pieces that
// share no net, in the order of their first node); the netlist is left
// without live nodes. reuse: a later cut of the same netlist, which cuts
// along the nets as they are now. False when the netlist cannot be cut.
bool sutil_get_partition_netlists(std::vector<CDB_SGATE_NETLIST*>& pieces, CDB_SGATE_NETLIST* netlist,
                                  CDB_SGATE_HIERARCHY* hierarchy, CMP_FACADE* facade,
                                  SUTIL_PARTITION_BOUNDARIES* boundaries, bool reuse);

// Moves the nodes of the pieces back into the netlist: a piece with as many
// nodes as it was cut with puts them back at their old positions; the nodes
// of any other piece are appended. The piece netlists are left empty (the
// caller destroys them).
void sutil_merge_netlists(const std::vector<CDB_SGATE_NETLIST*>& pieces, CDB_SGATE_NETLIST* netlist,
                          CDB_SGATE_HIERARCHY* hierarchy, const SUTIL_PARTITION_BOUNDARIES* boundaries);
