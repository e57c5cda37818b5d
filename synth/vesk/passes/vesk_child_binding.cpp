// Port names of child-netlist binding.
#include "passes/vesk_child_binding.h"

#include <cstdlib>

#include "stage/vesk_utils.h"

namespace {

// Position of the first '[' after the last '.'; npos when there is none.
size_t index_start(const std::string& name) {
    size_t dot = name.rfind('.');
    return name.find('[', dot == std::string::npos ? 0 : dot + 1);
}

}  // namespace

std::string vesk_strip_port_bus_index(const std::string& name) {
    size_t open = index_start(name);
    if (open == std::string::npos || name.empty() || name.front() == '\\' || name.back() != ']') return name;
    return name.substr(0, open);
}

int vesk_get_port_bus_index(const std::string& name) {
    size_t open = index_start(name);
    if (open == std::string::npos) return -1;
    std::string index = name.substr(open + 1);
    if (!index.empty()) index.pop_back();
    if (index.find(']') != std::string::npos) VESK_INTERNAL_ERROR("The port is no an 1-D bus");
    return std::atoi(index.c_str());
}
