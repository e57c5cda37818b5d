// State-machine marks of the design model, kept as properties.
#include "gtn/gtn_fsm.h"

namespace {

constexpr const char* k_is_fsm = "GTN:APP:is_fsm";
constexpr const char* k_num_states = "GTN:APP:fsm_num_states";
constexpr const char* k_reset_name = "GTN:APP:fsm_reset_state_name";
constexpr const char* k_is_reset = "GTN:APP:fsm_is_reset_state";
constexpr const char* k_encoding = "GTN:APP:fsm_user_encoding";

// Returns the property only when the object exists, the property is set and it holds exactly type
// T; otherwise the fallback. T is deduced from the fallback, so its type matters: the string
// getters pass std::string() because a plain "" would make T a const char*.
template <typename T>
T prop_or(const DDM_OBJECT* o, const char* name, T fallback) {
    const DDM_PROP_VALUE* v = o ? o->find_property_ptr(name) : nullptr;
    const T* t = v ? std::get_if<T>(v) : nullptr;
    return t ? *t : fallback;
}

}  // namespace

bool gtn_get_is_fsm(const DDM_INSTANCE_BUS* bus) { return prop_or(bus, k_is_fsm, false); }
void gtn_set_is_fsm(DDM_INSTANCE_BUS* bus, bool on) {
    if (on) bus->set_property(k_is_fsm, true);
    else bus->remove_property(k_is_fsm);
}
int gtn_get_fsm_num_states(const DDM_INSTANCE_BUS* bus) { return prop_or(bus, k_num_states, 0); }
// Stores the number as given, so a stored 0 reads the same as no property.
void gtn_set_fsm_num_states(DDM_INSTANCE_BUS* bus, int n) { bus->set_property(k_num_states, n); }
std::string gtn_get_fsm_reset_state_name(const DDM_INSTANCE_BUS* bus) {
    return prop_or(bus, k_reset_name, std::string());
}
// An empty name is stored as an empty string, not removed; the getter returns "" either way.
void gtn_set_fsm_reset_state_name(DDM_INSTANCE_BUS* bus, const std::string& name) {
    bus->set_property(k_reset_name, name);
}
bool gtn_get_fsm_is_reset_state(const DDM_INSTANCE* inst) { return prop_or(inst, k_is_reset, false); }
void gtn_set_fsm_is_reset_state(DDM_INSTANCE* inst, bool on) {
    if (on) inst->set_property(k_is_reset, true);
    else inst->remove_property(k_is_reset);
}
std::string gtn_get_fsm_user_encoding(const DDM_INSTANCE* inst) { return prop_or(inst, k_encoding, std::string()); }
// An empty encoding removes the property, so no instance is left carrying an empty one through
// this setter.
void gtn_set_fsm_user_encoding(DDM_INSTANCE* inst, const std::string& encoding) {
    if (encoding.empty()) inst->remove_property(k_encoding);
    else inst->set_property(k_encoding, encoding);
}
