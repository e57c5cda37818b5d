// Synthesis utility library: the plexun skip test. A plexun is a
// parameterised library function that the compiler provides; its entity is
// described by a source file that the hierarchy database marks as the
// compiler's own (flag 12) or as a protected plexun source (flag 5), the
// two flags by which a source file counts as "PLEXUN" rather than "USER".
// Components of such entities get no partition of their own and are left
// to the engines as they are.
#pragma once

#include <string>

class CDB_SGATE_NODE;

// Whether the entity of that name is a plexun to skip: the entity, looked
// up in the compilation's flat namespace, comes from a plexun source file.
// The callers' two switches (whether the design is still before uniquify,
// whether the caller is the synthesis flow) do not change the answer here.
bool sutil_skip_plexun(const std::string& entity_name, bool before_uniquify, bool from_synthesis);
// The same for a component node: its entity is the source component of its
// instance name, else its string name up to the first ':'. False for a node
// that is no component.
bool sutil_skip_plexun(const CDB_SGATE_NODE* component, bool before_uniquify, bool from_synthesis);

// Whether the component instantiates the maker's synchronous-RAM library
// function: a plexun (as above) whose entity is "syncram", in any letter case.
bool sutil_is_brennic_syncram_component(const CDB_SGATE_NODE* component);
