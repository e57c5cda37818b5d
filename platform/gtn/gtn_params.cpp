// Parameters, black boxes, flags and instance buses of the generic netlist
// library over the design data model.
#include "gtn/gtn.h"

namespace {

// The presence of the "GTN:APP:parameter_kind:" property is what makes a parameter count as a user
// parameter below; its value isn't looked at.
bool has_kind(const DDM_MODULE* module, const std::string& name) {
    return module->has_property("GTN:APP:parameter_kind:" + name);
}

}  // namespace

// Values come back as text, keyed and therefore sorted by name. A null module gives an empty map.
std::map<std::string, GTN_PARAMETER> gtn_get_parameters(const DDM_MODULE* module, bool user_only) {
    std::map<std::string, GTN_PARAMETER> out;
    if (!module) return out;
    for (const auto& [name, value] : module->params()) {
        if (user_only && !has_kind(module, name)) continue;
        out[name] = GTN_PARAMETER{gtn_get_parameter_kind(module, name), ddm_param_value_to_string(value)};
    }
    return out;
}

std::optional<GTN_PARAMETER> gtn_get_parameter(const DDM_MODULE* module, const std::string& name) {
    const DDM_PARAM_VALUE* value = module ? module->find_param(name) : nullptr;
    if (!value) return std::nullopt;
    return GTN_PARAMETER{gtn_get_parameter_kind(module, name), ddm_param_value_to_string(*value)};
}

// Copies only bool properties under the "GTN:APP:" prefix, so the reset-state mark of an FSM
// flip-flop goes along while its user encoding, a string, doesn't. Flags that only the target has
// stay as they are.
void gtn_copy_flags(const DDM_INSTANCE* from, DDM_INSTANCE* to) {
    for (const auto& [name, value] : from->iter_properties())
        if (name.starts_with("GTN:APP:") && std::holds_alternative<bool>(value)) to->set_property(name, value);
}

void gtn_replace_instance_in_instance_bus(DDM_INSTANCE* from, DDM_INSTANCE* to) {
    DDM_INSTANCE_BUS* bus = from->get_bus();
    if (!bus) return;
    const std::vector<DDM_INSTANCE*>& members = bus->members();
    for (size_t pos = 0; pos < members.size(); ++pos) {
        if (members[pos] != from) continue;
        // The indices must be read before the removal, while pos still refers to the old instance.
        // The return after the swap also matters: members is a reference into the bus that was
        // just changed.
        std::vector<int> indices = bus->indices_of(pos);
        bus->remove_instance(from);
        bus->set_instance(indices, to);
        return;
    }
}
