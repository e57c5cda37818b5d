// The pieces of a gate netlist that share no net: what parallel synthesis
// cuts a netlist into, so that each piece is optimised on its own.
#pragma once

#include <vector>

#include "sgate/sgate.h"

// Live nodes grouped by the nets that join them (a node and every node it
// drives or is driven by share a piece). Pieces are ordered by their first
// node's position, and the nodes of a piece by position.
std::vector<std::vector<CDB_SGATE_NODE*>> cdb_sgate_connected_pieces(const CDB_SGATE_NETLIST& netlist);
