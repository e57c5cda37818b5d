#include "gen/gen.h"
#include "wys/wys.h"

std::string WYS_INFO::get_port_type_debug_string(int port_type) {
    std::string name = get_port_type_name(port_type);
    // Unregistered types come back as "PORT_TYPE_<n>".
    if (name.rfind("PORT_TYPE_", 0) == 0) return "port" + std::to_string(port_type);
    return gen_tolower(name);
}
