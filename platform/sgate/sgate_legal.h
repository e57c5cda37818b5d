// Gate netlist library: whether a node is a legal cell of its kind.
#pragma once

class CDB_SGATE_NODE;

// A device cell must name its WYSIWYG kind (a dynamic atom its symbol);
// other nodes are legal. A null node is not.
bool cdb_sgate_is_sgate_legal(const CDB_SGATE_NODE* node);
