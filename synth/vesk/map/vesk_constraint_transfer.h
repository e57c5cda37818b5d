// Constraints follow the objects that replace a mapped component: the
// constraints naming a component (or one of its terminals) move to the
// node (or terminal) that replaces it, and whatever is still attached to
// the component's ports is dropped with a warning before it goes.
#pragma once

#include "ncon/cdb_constraints_base_sys.h"

class CDB_SGATE_COMPONENT;

namespace SYNTH::VESK {

// Every constraint of the old input terminal moves to the new one (reason:
// a mapped primitive).
void move_iterm_constraints(const CDB_SGATE_ITERM* old_term, const CDB_SGATE_ITERM* new_term);
// The same for output terminals.
void move_oterm_constraints(const CDB_SGATE_OTERM* old_term, const CDB_SGATE_OTERM* new_term);
// Every constraint naming the old target moves to the new node, each move
// reported with the reason; true when the old target had any.
bool move_node_constraints(CDB_CONSTRAINTS_T& db, const CDB_CONSTRAINT_TARGET& old_target,
                           const CDB_SGATE_NODE* new_node, int reason);
// Removes each constraint still naming a terminal of one of the
// component's ports (a port's input terminal, else its output terminal)
// and warns once per such port at the component's instance; true when
// nothing had to be dropped.
bool drop_component_port_constraints(const CDB_SGATE_COMPONENT* component);

}  // namespace SYNTH::VESK
