// Device symbol library: the names of the port types of primitive nodes.
// This platform's port types are plain numbers without symbol names, so the
// string form of a port type is "PORT_" and its number.
#pragma once

#include <string>

// The string form of a port type (form 1: the symbol's name).
std::string dsym_enum_to_string(int port_type, int form = 1);
// The largest port type of the enumeration: it stands for "no such port".
int dsym_get_max_enum();
