/*
 * Reads and writes netlist facts through the design data model, keeping no state of its own apart
 * from the constant property names. Some facts are forwarded to the object's own accessors; others
 * live as "GTN:APP:" properties on the object, so they stay with it. The boolean marks treat a
 * missing property as false. Queries with an optional value pointer write through it only when
 * they return true.
 */
#include "gtn/gtn.h"

#include "sgate/sgate.h"

namespace {
// Property names come as std::string: the names asked for per instance are
// made once (GTN_KEY) instead of on every call.
#define GTN_KEY(text) ([]() -> const std::string& { static const std::string k = text; return k; }())
// A missing property and one holding another type both read as false, so the type is checked
// before std::get, which would throw on a mismatch.
bool bool_prop(const DDM_OBJECT* o, const std::string& name) {
    const DDM_PROP_VALUE* v = o->find_property_ptr(name);
    return v && std::holds_alternative<bool>(*v) && std::get<bool>(*v);
}
// Switching a mark off removes the property instead of storing false, so an unmarked object
// carries no entry and absence stays the single off state.
void set_bool_prop(DDM_OBJECT* o, const std::string& name, bool on) {
    if (on) o->set_property(name, true);
    else o->remove_property(name);
}
// Counts only ports of the wanted direction but returns the port's own index among all ports. With
// ports in, out, in and i = 1, the first input raises seen to 1, the output is skipped, and the
// second input's index is returned.
int nth_port_of_dir(const DDM_MODULE* m, unsigned i, int dir) {
    unsigned seen = 0;
    for (const DDM_PORT* p : m->iter_ports()) {
        if (p->get_dir() != dir) continue;
        if (seen++ == i) return p->get_index();
    }
    return -1;
}
unsigned count_dir(const DDM_MODULE* m, int dir) {
    unsigned n = 0;
    for (const DDM_PORT* p : m->iter_ports()) n += p->get_dir() == dir;
    return n;
}
}  // namespace

// A null module gets the component code, so callers can ask about an instance that has no module;
// the instance itself must not be null.
int gtn_get_sgate_type(const DDM_MODULE* module) {
    if (!module) return CDB_SGATE_COMPONENT_ENUM;
    return module->get_sgate_type();
}
int gtn_get_sgate_type(const DDM_INSTANCE* inst) { return gtn_get_sgate_type(inst->get_module()); }
bool gtn_has_sgate_sub_type(const DDM_MODULE* module) { return module->has_sgate_sub_type(); }
int gtn_get_sgate_sub_type(const DDM_MODULE* module) { return module->get_sgate_sub_type(); }

int gtn_get_prim_input_index(const DDM_MODULE* module, unsigned i) {
    return nth_port_of_dir(module, i, DDM_PORT::INPUT);
}
int gtn_get_prim_output_index(const DDM_MODULE* module, unsigned i) {
    return nth_port_of_dir(module, i, DDM_PORT::OUTPUT);
}
unsigned gtn_get_prim_num_inputs(const DDM_MODULE* module) { return count_dir(module, DDM_PORT::INPUT); }
unsigned gtn_get_prim_num_outputs(const DDM_MODULE* module) { return count_dir(module, DDM_PORT::OUTPUT); }
// A black box is instantiated by port names, as a user module is.
bool gtn_get_has_ordered_ports(const DDM_MODULE* module) {
    return !module->is_hierarchy() && module->get_type() != DDM_MODULE::BLACKBOX;
}
bool gtn_is_non_primitive(const DDM_MODULE* module) { return module->is_hierarchy(); }

bool gtn_get_is_state_ff(const DDM_INSTANCE* inst) { return bool_prop(inst, GTN_KEY("GTN:APP:is_state_ff")); }
void gtn_set_is_state_ff(DDM_INSTANCE* inst, bool on) { set_bool_prop(inst, GTN_KEY("GTN:APP:is_state_ff"), on); }

// Only power and ground nets count as constant. A null net answers false, and *value is then left
// as it was.
bool gtn_is_const(const DDM_NET* net, bool* value) {
    if (!net || !(net->is_power() || net->is_ground())) return false;
    if (value) *value = net->is_power();
    return true;
}

bool gtn_is_originally_unconnected(const DDM_INST_PORT* iport) {
    auto v = iport->find_property("GTN:APP:originally_unconnected");
    return v && std::holds_alternative<bool>(*v) && std::get<bool>(*v);
}
// Unlike the marks set through set_bool_prop, switching this one off stores an explicit false; the
// getter reads that the same as an absent property.
void gtn_set_originally_unconnected(DDM_INST_PORT* iport, bool on) {
    iport->set_property("GTN:APP:originally_unconnected", on);
}
bool gtn_iport_is_inverted(const DDM_INST_PORT* iport) { return iport->is_inverted(); }
void gtn_set_iport_invert(DDM_INST_PORT* iport, bool on) { iport->set_inverted(on); }
void gtn_invert_iport(DDM_INST_PORT* iport) { iport->set_inverted(!iport->is_inverted()); }
bool gtn_port_is_inverted(const DDM_PORT* port) { return port->is_inverted(); }
void gtn_set_port_invert(DDM_PORT* port, bool on) { port->set_inverted(on); }
void gtn_invert_port(DDM_PORT* port) { port->set_inverted(!port->is_inverted()); }

// Shared by the net, port and instance overloads. A null object counts as having no initial value,
// and value may be null when only the presence matters.
template <typename O>
static bool initial_of(const O* o, bool* value) {
    if (!o || !o->has_initial_value()) return false;
    if (value) *value = o->get_initial_value();
    return true;
}
bool gtn_has_initial_value(const DDM_NET* net, bool* value) { return initial_of(net, value); }
bool gtn_has_initial_value(const DDM_PORT* port, bool* value) { return initial_of(port, value); }
bool gtn_has_initial_value(const DDM_INSTANCE* inst, bool* value) { return initial_of(inst, value); }
// The instance's own value wins and is returned as stored, without looking at the output's
// inversion. Only the fallback to the net needs correcting: a net value of 1 behind an inverted
// output means the register itself holds 0. An output that is absent or has no net gives false.
bool gtn_has_register_initial_value(const DDM_INSTANCE* inst, bool* value, int out_index) {
    if (initial_of(inst, value)) return true;
    const DDM_INST_PORT* q = inst->get_inst_port_by_index(static_cast<uint32_t>(out_index));
    bool v = false;
    if (!q || !q->get_net() || !initial_of(q->get_net(), &v)) return false;
    if (value) *value = q->is_inverted() ? !v : v;
    return true;
}
void gtn_set_initial_value(DDM_NET* net, bool value) { net->set_initial_value(value); }
void gtn_set_initial_value(DDM_PORT* port, bool value) { port->set_initial_value(value); }
void gtn_set_initial_value(DDM_INSTANCE* inst, bool value) { inst->set_initial_value(value); }

bool gtn_is_user_declared(const DDM_INSTANCE* inst) { return bool_prop(inst, GTN_KEY("GTN:APP:is_user_declared")); }
void gtn_set_is_user_declared(DDM_INSTANCE* inst, bool on) {
    set_bool_prop(inst, GTN_KEY("GTN:APP:is_user_declared"), on);
}

std::string gtn_get_entity_name(const DDM_MODULE* module) { return module->get_entity_name(); }
void gtn_set_entity_name(DDM_MODULE* module, const std::string& name) { module->set_entity_name(name); }
std::string gtn_get_library_name(const DDM_MODULE* module) { return module->get_library_name(); }

namespace {
// One property per parameter name, so the kinds of different parameters on a module don't
// overwrite each other: "WIDTH" is kept under "GTN:APP:parameter_kind:WIDTH".
std::string parameter_kind_property(const std::string& name) { return "GTN:APP:parameter_kind:" + name; }
}  // namespace

// The value goes into the module's parameter and the kind into a separate property, so code that
// drops or renames a parameter must handle both.
void gtn_set_parameter(DDM_MODULE* module, const std::string& name, int kind, const std::string& value) {
    module->declare_param(name, value);
    module->set_property(parameter_kind_property(name), kind);
}

int gtn_get_parameter_kind(const DDM_MODULE* module, const std::string& name) {
    const DDM_PROP_VALUE* v = module->find_property_ptr(parameter_kind_property(name));
    // get_if yields null when the property holds something other than an int, so that case reads
    // as 0, just like a missing kind.
    const int* kind = v ? std::get_if<int>(v) : nullptr;
    return kind ? *kind : 0;
}
bool gtn_get_is_from_user(const DDM_INSTANCE* inst) { return bool_prop(inst, GTN_KEY("GTN:APP:is_from_user")); }
void gtn_set_is_from_user(DDM_INSTANCE* inst, bool on) { set_bool_prop(inst, GTN_KEY("GTN:APP:is_from_user"), on); }
bool gtn_get_power_up_dont_care(const DDM_INSTANCE* inst) {
    return bool_prop(inst, GTN_KEY("GTN:APP:power_up_dont_care"));
}
void gtn_set_power_up_dont_care(DDM_INSTANCE* inst, bool on) {
    set_bool_prop(inst, GTN_KEY("GTN:APP:power_up_dont_care"), on);
}
