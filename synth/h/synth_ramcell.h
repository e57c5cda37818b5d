// Exported entry points of synth_ramcell: every atom instance of the design
// model is checked and processed here before it becomes a gate node, and
// its gate node is post-processed afterwards. RAM atoms get the RAM
// library's per-family routines; every other atom the utility library's.
#pragma once

#include "ddm/ddm.h"
#include "sgate/sgate.h"
#include "vesk_export.h"

#include <string>

class CDB_ATOM_NODE;
class HDB_NAMESPACE;

// True when preprocessing, legality (unless skipped) and processing all
// succeeded; true at once for a pure dynamic atom.
RAMCELL_EXPORT bool ramcell_check_and_process_atom_params(DDM_INSTANCE* inst, bool skip_legality);
// True when post-processing succeeded and the gate library finds the node
// legal. Both namespaces are required.
RAMCELL_EXPORT bool ramcell_post_process_atom_params(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node,
                                                     HDB_NAMESPACE* cap_instance, HDB_NAMESPACE* flat_namespace);

// A RAM atom the synthesis engines made for the family (engines_ram.h),
// processed and checked as the family's LUT-RAM or block RAM: true when
// legal, the atom then carrying the family atom's parameters beside its
// own; false, with the family's messages posted and *error the first of
// them, when not (the atom is left as it was). Atoms of a family without
// RAM primitives pass untouched. Fit to be the engines' RAM hook.
RAMCELL_EXPORT bool ramcell_process_engine_ram_atom(CDB_ATOM_NODE& atom, const std::string& family,
                                                    std::string* error);
