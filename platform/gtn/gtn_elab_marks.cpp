/*
 * Keeps the black-box and undefined-entity marks of modules and the clock-enable protection mark
 * of instances as bool properties, and lists the hierarchical modules below a root. A mark that is
 * switched off is removed, so absent and false read alike.
 */
#include <unordered_set>
#include <vector>

#include "gtn/gtn.h"

namespace {

constexpr const char* blackbox_property = "GTN:APP:is_blackbox";
constexpr const char* undefined_entity_property = "GTN:APP:is_undefined_entity";

bool bool_property(const DDM_MODULE* module, const char* name) {
    const DDM_PROP_VALUE* value = module ? module->find_property_ptr(name) : nullptr;
    return value && std::holds_alternative<bool>(*value) && std::get<bool>(*value);
}

void set_bool_property(DDM_MODULE* module, const char* name, bool on) {
    if (on) module->set_property(name, true);
    else module->remove_property(name);
}

}  // namespace

bool gtn_get_is_blackbox(const DDM_MODULE* module) {
    // The module's type alone is enough, so gtn_set_is_blackbox(module, false), which only removes
    // the property, leaves a module of type BLACKBOX still answering true.
    return module && (module->get_type() == DDM_MODULE::BLACKBOX || bool_property(module, blackbox_property));
}
void gtn_set_is_blackbox(DDM_MODULE* module, bool on) { set_bool_property(module, blackbox_property, on); }
bool gtn_get_is_undefined_entity(const DDM_MODULE* module) { return bool_property(module, undefined_entity_property); }
void gtn_set_is_undefined_entity(DDM_MODULE* module, bool on) {
    set_bool_property(module, undefined_entity_property, on);
}

// Walks depth first with an explicit stack, a parent before the children it discovers. The result
// is empty for a null or non-hierarchical root.
std::vector<DDM_MODULE*> gtn_get_non_primitive_modules_rooted_at(DDM_MODULE* module) {
    std::vector<DDM_MODULE*> order;
    if (!module || !module->is_hierarchy()) return order;
    std::unordered_set<const DDM_MODULE*> seen{module};
    std::vector<DDM_MODULE*> stack{module};
    while (!stack.empty()) {
        DDM_MODULE* m = stack.back();
        stack.pop_back();
        order.push_back(m);
        std::vector<DDM_MODULE*> children;
        for (DDM_INSTANCE* inst : m->iter_instances()) {
            // A module is marked seen when first found, not when visited, so it is listed once and
            // recursive instantiation ends. With top holding A and B, and B also holding A, the
            // order is top, A, B: a module can come before one of its users.
            DDM_MODULE* child = inst->get_module();
            if (child && child->is_hierarchy() && seen.insert(child).second) children.push_back(child);
        }
        // Pushed in reverse so the first instance's module is visited first.
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return order;
}

bool gtn_get_has_protect_user_clock_enables(const DDM_INSTANCE* inst) {
    const DDM_PROP_VALUE* value = inst ? inst->find_property_ptr("GTN:APP:has_protect_user_clock_enables") : nullptr;
    return value && std::holds_alternative<bool>(*value) && std::get<bool>(*value);
}

void gtn_set_has_protect_user_clock_enables(DDM_INSTANCE* inst, bool on) {
    if (on) inst->set_property("GTN:APP:has_protect_user_clock_enables", true);
    else inst->remove_property("GTN:APP:has_protect_user_clock_enables");
}
