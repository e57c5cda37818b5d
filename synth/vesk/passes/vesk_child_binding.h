// Port names of child-netlist binding: a port name's bus index, read and
// stripped the way the binding and the WYSIWYG mapping compare port names.
#pragma once

#include <string>

// The name without its bus index: cut at the first '[' after the last '.',
// when the name ends in ']' and is no escaped identifier (leading '\');
// otherwise the name unchanged.
std::string vesk_strip_port_bus_index(const std::string& name);
// The bus index of the name: the number between the first '[' after the
// last '.' and the final character; -1 for a name without one. A name with
// two indices ("m[1][2]") is no port of a one-dimensional bus.
int vesk_get_port_bus_index(const std::string& name);
