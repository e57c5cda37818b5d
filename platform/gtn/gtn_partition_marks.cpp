/*
 * Stores a module's origin, case sensitivity and source format as properties, with a default for a
 * null module, a missing property or one of another type.
 */
#include "gtn/gtn.h"

namespace {
// The caller's absent value stands in whenever there is no bool to read.
bool bool_property(const DDM_MODULE* module, const char* name, bool absent) {
    const DDM_PROP_VALUE* value = module ? module->find_property_ptr(name) : nullptr;
    return value && std::holds_alternative<bool>(*value) ? std::get<bool>(*value) : absent;
}
}  // namespace

bool gtn_get_is_from_klem(const DDM_MODULE* module) { return bool_property(module, "GTN:APP:is_from_klem", false); }
void gtn_set_is_from_klem(DDM_MODULE* module, bool on) { module->set_property("GTN:APP:is_from_klem", on); }
bool gtn_get_is_from_ip(const DDM_MODULE* module) { return bool_property(module, "GTN:APP:is_from_ip", false); }
void gtn_set_is_from_ip(DDM_MODULE* module, bool on) { module->set_property("GTN:APP:is_from_ip", on); }
bool gtn_get_case_sensitivity(const DDM_MODULE* module) {
    return bool_property(module, "GTN:APP:is_case_sensitive", true);
}
// False is stored, not removed: a missing property reads as true here, so removing it would turn
// case sensitivity back on.
void gtn_set_case_sensitivity(DDM_MODULE* module, bool on) { module->set_property("GTN:APP:is_case_sensitive", on); }
int gtn_get_source_format(const DDM_MODULE* module) {
    const DDM_PROP_VALUE* value = module ? module->find_property_ptr("GTN:APP:source_format") : nullptr;
    return value && std::holds_alternative<int>(*value) ? std::get<int>(*value) : 0;
}
