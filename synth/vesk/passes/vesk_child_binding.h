// Child-netlist binding: the component that stands for a child partition in
// its parent's netlist is related to the child netlist's I/O pins. A
// component not bound yet is replaced by one whose ports are named and
// directed after the child's pins; a bound one is only checked against them.
// Port names of the binding: a port name's bus index, read and stripped the
// way the binding and the WYSIWYG mapping compare port names.
#pragma once

#include <string>
#include <vector>

#include "sgate/sgate.h"

// The name without its bus index: cut at the first '[' after the last '.',
// when the name ends in ']' and is no escaped identifier (leading '\');
// otherwise the name unchanged.
std::string vesk_strip_port_bus_index(const std::string& name);
// The bus index of the name: the number between the first '[' after the
// last '.' and the final character; -1 for a name without one. A name with
// two indices ("m[1][2]") is no port of a one-dimensional bus.
int vesk_get_port_bus_index(const std::string& name);

// One port of the child: a pin of its own, or the pins of a bus group in
// node-list order.
struct VESK_CHILD_PORT_RECORD {
    std::string name;
    size_t position = 0;
    CDB_IO_TYPE kind = CDB_IO_INPUT;
    std::vector<CDB_SGATE_IO*> pins;
    size_t remaining = 0;
};
// The child's ports in the order of their first pin in the node list.
std::vector<VESK_CHILD_PORT_RECORD> vesk_collect_child_io_ports(const CDB_SGATE_NETLIST* child);

// What the binding needs to know of the two entities: their design-unit
// kinds (BASEX_DESIGN_UNIT_TYPE) and the parent entity's name.
struct VESK_BINDING_ENTITIES {
    int child_kind = 0;
    int parent_kind = 0;
    std::string parent_name;
};

// Binds the child netlist to the component. A component of interface type
// NONE is replaced: the new component is returned and `component` becomes
// null (the old one is deleted from its netlist); the caller records the new
// one. A component of interface type PARTITION is checked and returned. Every
// mismatch is posted; `ok` becomes false on a user error (warnings leave it).
// Two child ports whose names differ only in letter case, where names are
// compared without case, are a user error: the component is then returned
// unchanged.
CDB_SGATE_COMPONENT* vesk_bind_child_netlist_to_component(CDB_SGATE_COMPONENT*& component,
                                                          const CDB_SGATE_NETLIST* child,
                                                          const VESK_BINDING_ENTITIES& entities, bool& ok);

// Disconnects a surplus port entry of a component: its fan-outs (removed from
// a tri-state bus, else cut) and its input.
void vesk_disconnect_component_port(const CDB_SGATE_COMP_PORT_ENTRY& entry, int parent_kind);
// Posts the width warning for a port connected with another width than the
// child declares (direction: the child port's I/O kind).
void vesk_warning_width_mismatch_port(const HDB_INSTANCE_NAME* instance, const std::string& port, int actual,
                                      int formal, CDB_IO_TYPE direction);
