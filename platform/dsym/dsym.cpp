/*
 * Gives port type 3 the text "PORT_3", whatever form is asked for.
 */
#include "dsym/dsym.h"

#include "sgate/sgate.h"

std::string dsym_enum_to_string(int port_type, int /*form*/) { return "PORT_" + std::to_string(port_type); }

int dsym_get_max_enum() { return CDB_ILLEGAL_PORT; }
