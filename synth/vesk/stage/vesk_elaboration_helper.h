// How an instance uses the ports of the entity it instantiates: the used
// ports, the used positions of positional ports and the port entries (tied
// to ground, tied to VCC or driven by logic) of a gate-level component,
// handed to the entity's elaboration information. The instance manager
// compares instances by the same entries.
#pragma once

#include <list>
#include <string>

#include "basex/basex_elab_info.h"

class BASEX_STRING_TABLE;
class CDB_SGATE_COMPONENT;
class CDB_SGATE_NODE;
class DDM_INSTANCE;
struct CDB_SGATE_COMP_PORT_ENTRY;

namespace SYNTH::VESK {

// The port name as one flat level ("a", "a3", "m1_0" for a, a[3], m[1][0]),
// interned in strings.
const char* get_flat_port_name(const std::string& port_name, BASEX_STRING_TABLE* strings);
// A port entry is used when its output has fan-out or its input is connected.
bool is_port_entry_used(const CDB_SGATE_COMP_PORT_ENTRY& entry);
// A plain non-inverting one-input combinational gate (or a wire).
bool is_wire_gate(const CDB_SGATE_NODE* node);
// The used-port entries of a component: logic, then ground, then VCC names
// in byte order (positional ports by ascending position); empty without a
// component or port entries.
std::list<BASEX_PORT_ENTRY> get_used_port_entries(const CDB_SGATE_COMPONENT* component, BASEX_STRING_TABLE* strings);

// A design-model instance that passes its input on: a tri-state bus, or a
// one-input combinational gate whose output is not inverted (AND or OR with
// a non-inverted input, or NOT, which sets inverts).
bool is_wire_instance(const DDM_INSTANCE* inst, bool* inverts);
// Appends the port entries of a design-model instance: one per connected
// port (a bus port by its bus name), merged and ordered as the entries of a
// component (logic, then ground, then VCC, each in byte order).
void get_port_entries_of_instance(const DDM_INSTANCE* inst, BASEX_STRING_TABLE* strings,
                                  std::list<BASEX_PORT_ENTRY>& out);

// Sets the used-port list, the used ordered-port array and the port entry
// list of the information from its gate-level component, for entities of
// design-unit type 3 only.
void fill_used_ports_from_component(BASEX_ELAB_INFO_CORE* elab_info, int entity_type, BASEX_STRING_TABLE* strings);
// Sets the port entry list alone from the same component.
void fill_port_entry_list(BASEX_ELAB_INFO_CORE* elab_info, BASEX_STRING_TABLE* strings);

}  // namespace SYNTH::VESK
