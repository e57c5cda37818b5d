// Synthesis utility library: synthesized names of gate-level nodes and
// output terminals. A synthesized name is made from a base name (a sibling
// "<base>~<suffix>" or "<base>~<n>", see HDB_INSTANCE_NAME::
// create_synthesized_name) and given to the node or terminal.
#pragma once

#include <string>

class CDB_SGATE_NODE;
class CDB_SGATE_OTERM;
class HDB_INSTANCE_NAME;

// Names node from base; the suffix buffer is used as it is (empty: numbered).
// False when base is null or no name can be made.
bool sutil_create_synthesized_name(CDB_SGATE_NODE* node, HDB_INSTANCE_NAME* base, std::string& suffix);
// Names an output terminal from base.
bool sutil_create_synthesized_name(CDB_SGATE_OTERM* term, HDB_INSTANCE_NAME* base, std::string& suffix);
// Names an output terminal from its node's name.
bool sutil_create_synthesized_name(CDB_SGATE_OTERM* term, CDB_SGATE_NODE* node, std::string& suffix);
// Names every unnamed output terminal of a dynamic atom: the preferred one
// takes the node's name, the others "<node>~<port type>".
bool sutil_auto_generate_dynamic_atom_oterm_names(CDB_SGATE_NODE* node);
