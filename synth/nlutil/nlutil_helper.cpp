// Design-model utility functions: type queries, port access, constants,
// drivers and fanout, names and message locations.
#include <cstring>

#include "nlutil_check.h"
#include "synth_nlutil.h"
#include "synth_nlutil_helper_sys.h"

namespace {
// Answers questions about a design-model module and does small edits on its pins: what kind of
// cell an instance is, which pin has a given role, what drives or loads a net, and how things are
// named in messages. Type and pin lookups go through the instance's module, with library cells
// answered from the gate library's tables and other modules by walking their pins. The
// connectivity functions share one view of direction, in which a module input port drives a net
// inside the module and a module output port loads it. Inversion is held on the pin, not on the
// net, so comparing or moving a connection has to deal with both.
constexpr const char* k_src = "synth/nlutil/nlutil_helper";
// Failures are reported under the fixed name in k_src, which the editing functions use as well, so
// the line number alone does not tell which source was meant.
#define CHECK(cond) NLUTIL_CHECK_AT(cond, k_src)

bool is_lib_cell(const DDM_MODULE* m) { return dms_get_lib_manager()->is_lib_cell(m); }

// An absent property counts as false. A property stored with another type than bool makes std::get
// throw std::bad_variant_access.
bool instance_bool_prop(const DDM_INSTANCE* inst, const char* name) {
    const DDM_PROP_VALUE* v = inst->find_property_ptr(name);
    return v ? std::get<bool>(*v) : false;
}

// The (pos+1)-th inst port of an instance whose direction test holds.
template <typename PRED>
DDM_INST_PORT* nth_iport(const DDM_INSTANCE* inst, unsigned pos, PRED pred) {
    // Counts only the pins that pass pred. With pins input, output, input and pos 1, the first
    // input raises seen to 1, the output is skipped and the second input is returned.
    unsigned seen = 0;
    for (DDM_INST_PORT* p : inst->iter_inst_ports()) {
        if (!pred(p)) continue;
        if (seen++ == pos) return p;
    }
    // pos is at or past the number of matching pins, so callers get null rather than a failed
    // check.
    return nullptr;
}
}  // namespace

// ---------------------------------------------------------------------------
// Type queries

// The check texts name the gate-type query as the library writes it.
#define TYPE_CHECK(module, code, text) \
    do {                               \
        if (gtn_get_sgate_type(module) != (code)) MSG_INTERNAL_ERROR::report(text, "NLUTIL", k_src, __LINE__); \
    } while (0)

// The sub-type number has a meaning only within its gate type, so the type is checked before the
// cast; without that, the number of some other cell kind would turn into a valid-looking value
// here. The buffer, operator and I/O buffer queries follow the same pattern.
CDB_COMB_TYPE nlutil_get_comb_type(const DDM_MODULE* module) {
    TYPE_CHECK(module, CDB_SGATE_COMB_ENUM, "nlutil_get_sgate_type(module) == CDB_SGATE_COMB_ENUM");
    return static_cast<CDB_COMB_TYPE>(gtn_get_sgate_sub_type(module));
}

CDB_BUFFER_TYPE nlutil_get_buffer_type(const DDM_MODULE* module) {
    TYPE_CHECK(module, CDB_SGATE_BUFFER_ENUM, "nlutil_get_sgate_type(module) == CDB_SGATE_BUFFER_ENUM");
    return static_cast<CDB_BUFFER_TYPE>(gtn_get_sgate_sub_type(module));
}

CDB_OPER_TYPE nlutil_get_oper_type(const DDM_MODULE* module) {
    TYPE_CHECK(module, CDB_SGATE_OPERATOR_ENUM, "nlutil_get_sgate_type(module) == CDB_SGATE_OPERATOR_ENUM");
    return static_cast<CDB_OPER_TYPE>(gtn_get_sgate_sub_type(module));
}

CDB_IO_BUF_TYPE nlutil_get_io_buf_type(const DDM_MODULE* module) {
    TYPE_CHECK(module, CDB_SGATE_IO_BUF_ENUM, "nlutil_get_sgate_type(module) == CDB_SGATE_IO_BUF_ENUM");
    return static_cast<CDB_IO_BUF_TYPE>(gtn_get_sgate_sub_type(module));
}

CDB_WYSIWYG_TYPE nlutil_get_wysiwyg_type(const DDM_MODULE* module) {
    TYPE_CHECK(module, CDB_SGATE_WYSIWYG_ENUM, "nlutil_get_sgate_type(module) == CDB_SGATE_WYSIWYG_ENUM");
    // Unlike the queries above, the type is looked up from the module's user name and not from the
    // stored sub-type, so it depends on that name staying as the lookup table expects.
    return WYS_INFO::get_wysiwyg_type_for_string(module->get_user_name(DDM_NAME_STYLE()));
}

// The gate type is tested first, so the state flag is read only for flip-flops.
bool nlutil_is_state_ff(const DDM_INSTANCE* inst) {
    return gtn_get_sgate_type(inst->get_module()) == CDB_SGATE_DFF_ENUM && gtn_get_is_state_ff(inst);
}

// Any one of four signs is enough: an atom, the gate type, or either of two module properties. The
// instance itself carries none of them; they belong to its module.
bool nlutil_represents_wys_or_prim(const DDM_INSTANCE* inst) {
    const DDM_MODULE* m = inst->get_module();
    if (m->is_atom()) return true;
    if (gtn_get_sgate_type(m) == CDB_SGATE_WYSIWYG_ENUM) return true;
    if (nlutil_get_module_bool_property(m, "GTN:APP:is_wysiwyg")) return true;
    return nlutil_get_module_bool_property(m, "GTN:APP:is_brennic_primitive");
}

// Close to the test above but not the same: it accepts the whole range of device gate types and
// leaves out the last property tested there, so the two are not interchangeable.
bool nlutil_is_wys(const DDM_INSTANCE* inst) {
    const DDM_MODULE* m = inst->get_module();
    return m->is_atom() || nlutil_get_module_bool_property(m, "GTN:APP:is_wysiwyg") ||
           cdb_sgate_type_is_device(gtn_get_sgate_type(m));
}

bool nlutil_is_wys_ff(const DDM_INSTANCE* inst) {
    if (!nlutil_is_wys(inst)) return false;
    const DDM_MODULE* m = inst->get_module();
    // With a sub-type present, the number alone decides and the entity name is not looked at.
    if (gtn_has_sgate_sub_type(m)) {
        auto sub = static_cast<CDB_WYSIWYG_TYPE>(gtn_get_sgate_sub_type(m));
        return sub == 37 || sub == 46 || sub == 73;
    }
    std::string entity = gtn_get_entity_name(m);
    // The length test keeps size() - 3 from wrapping around on names shorter than three
    // characters. "my_ff" passes, "ff" does not.
    return entity.size() >= 3 && entity.compare(entity.size() - 3, 3, "_ff") == 0;
}

bool nlutil_is_single_output_primitive(const DDM_INSTANCE* inst) {
    const DDM_MODULE* m = inst->get_module();
    return is_lib_cell(m) && gtn_get_prim_num_outputs(m) == 1;
}

// Atoms are left out here but not in the single-output test, so a library atom with several
// outputs is in neither group.
bool nlutil_is_multi_output_primitive(const DDM_INSTANCE* inst) {
    const DDM_MODULE* m = inst->get_module();
    return is_lib_cell(m) && !m->is_atom() && gtn_get_prim_num_outputs(m) > 1;
}

unsigned nlutil_get_iport_count(const DDM_INSTANCE* inst) {
    const DDM_MODULE* m = inst->get_module();
    // Library cells take the count from the gate library; for other modules the pins are walked
    // and the bool result of is_input is added as 0 or 1.
    if (is_lib_cell(m)) return gtn_get_prim_num_inputs(m);
    unsigned n = 0;
    for (DDM_INST_PORT* p : inst->iter_inst_ports()) n += p->is_input();
    return n;
}

// A module parameter takes precedence over the module property, which is consulted only when the
// module declares no such parameter.
bool nlutil_is_signed(const DDM_INSTANCE* inst) {
    const DDM_MODULE* m = inst->get_module();
    if (m->param_is_valid("is_signed")) {
        std::optional<bool> v = inst->get_param_handle("is_signed", false).get_as_bool();
        // A declared parameter always has a value here: the module's default.
        CHECK(v.has_value());
        return *v;
    }
    return nlutil_get_module_bool_property(m, "GTN:LPOP:is_signed");
}

bool nlutil_comb_is_inverted(const DDM_INSTANCE* inst) {
    static const std::string name{"GTN:APP:is_inverted"};
    const DDM_PROP_VALUE* v = inst->find_property_ptr(name);
    return v ? std::get<bool>(*v) : false;
}

void nlutil_set_comb_is_inverted(DDM_INSTANCE* inst, bool inverted) {
    // False is stored by removing the property, which the getter reads back as false. An instance
    // never set and one reset to false therefore look alike.
    if (inverted) inst->set_property("GTN:APP:is_inverted", true);
    else inst->remove_property("GTN:APP:is_inverted");
}

CDB_USE_DEDICATED_HARDWARE_TYPE nlutil_get_dedicated_hardware_type(const DDM_INSTANCE* inst) {
    const DDM_PROP_VALUE* v = inst->find_property_ptr("GTN:APP:dedicated_hardware");
    // Without the property the type is the one numbered 0.
    if (!v) return static_cast<CDB_USE_DEDICATED_HARDWARE_TYPE>(0);
    // Undoes the sign extension done by the setter: a type of 255 is stored as -1, and -1 & 0xFF
    // gives 255 again.
    return static_cast<CDB_USE_DEDICATED_HARDWARE_TYPE>(std::get<int>(*v) & 0xFF);
}

void nlutil_set_dedicated_hardware_type(DDM_INSTANCE* inst, CDB_USE_DEDICATED_HARDWARE_TYPE type) {
    inst->set_property("GTN:APP:dedicated_hardware", static_cast<int>(static_cast<int8_t>(type)));
}

// ---------------------------------------------------------------------------
// Port access

DDM_INST_PORT* nlutil_get_iport(const DDM_INSTANCE* inst, unsigned i) {
    const DDM_MODULE* m = inst->get_module();
    if (is_lib_cell(m)) {
        // The i-th input is not the i-th pin, since outputs have positions too; the library
        // translates one to the other and gives a negative number when there is no such input.
        // That must be caught before the cast, which would make it a huge index.
        int index = gtn_get_prim_input_index(m, i);
        return index < 0 ? nullptr : inst->get_inst_port_by_index(static_cast<uint32_t>(index));
    }
    // Other modules have no such table, so inputs are numbered in the order the pins are iterated.
    return nth_iport(inst, i, [](DDM_INST_PORT* p) { return p->is_input(); });
}

DDM_INST_PORT* nlutil_get_oport(const DDM_INSTANCE* inst, unsigned i) {
    const DDM_MODULE* m = inst->get_module();
    if (is_lib_cell(m)) {
        int index = gtn_get_prim_output_index(m, i);
        return index < 0 ? nullptr : inst->get_inst_port_by_index(static_cast<uint32_t>(index));
    }
    return nth_iport(inst, i, [](DDM_INST_PORT* p) { return p->is_output(); });
}

DDM_INST_PORT* nlutil_get_single_oport(const DDM_INSTANCE* inst) {
    // A library cell gives its first output even if it has more, while the walk below insists on
    // exactly one.
    if (is_lib_cell(inst->get_module())) return nlutil_get_oport(inst, 0);
    DDM_INST_PORT* found = nullptr;
    for (DDM_INST_PORT* p : inst->iter_inst_ports()) {
        if (!p->is_output()) continue;
        // A second output makes the answer ambiguous, so the result is null, the same as for no
        // output at all.
        if (found) return nullptr;
        found = p;
    }
    return found;
}

// Each function ties a pin's role to its position in the cell, with no check of the cell type.
// Calling one on the wrong kind of cell yields a pin of another role, and reordering the ports of
// a primitive requires these numbers to change with it.
#define FIXED_PORT(fn, index) \
    DDM_INST_PORT* fn(const DDM_INSTANCE* inst) { return inst->get_inst_port_by_index(index); }
FIXED_PORT(nlutil_get_dff_oport, 0)
FIXED_PORT(nlutil_get_dff_data, 1)
FIXED_PORT(nlutil_get_dff_clk, 2)
FIXED_PORT(nlutil_get_dff_clr, 3)
FIXED_PORT(nlutil_get_dff_pre, 4)
FIXED_PORT(nlutil_get_dff_ena, 5)
FIXED_PORT(nlutil_get_dff_adat, 6)
FIXED_PORT(nlutil_get_dff_ald, 7)
FIXED_PORT(nlutil_get_dff_sclr, 8)
FIXED_PORT(nlutil_get_dff_sld, 9)
FIXED_PORT(nlutil_get_latch_oport, 0)
FIXED_PORT(nlutil_get_latch_data, 1)
FIXED_PORT(nlutil_get_latch_ena, 2)
FIXED_PORT(nlutil_get_latch_enaena, 3)
FIXED_PORT(nlutil_get_latch_clr, 4)
FIXED_PORT(nlutil_get_latch_pre, 5)
FIXED_PORT(nlutil_get_mux_oport, 0)
FIXED_PORT(nlutil_get_mux_d0, 1)
FIXED_PORT(nlutil_get_mux_d1, 2)
FIXED_PORT(nlutil_get_mux_sel, 3)
FIXED_PORT(nlutil_get_csum_sout, 0)
FIXED_PORT(nlutil_get_csum_cout, 1)
FIXED_PORT(nlutil_get_csum_sin, 2)
FIXED_PORT(nlutil_get_csum_cin, 3)
FIXED_PORT(nlutil_get_iobuf_data, 1)
FIXED_PORT(nlutil_get_iobuf_ena, 2)

DDM_INST_PORT* nlutil_get_inst_port(const DDM_INSTANCE* inst, DDM_PORT_BUS* bus, int index) {
    // index is the bit within the bus. An empty bus slot fails the first check, and a port with no
    // pin on this instance fails the second, so callers can use the result without a null test.
    DDM_PORT* port = (*bus)[index];
    CHECK(port);
    DDM_INST_PORT* inst_port = inst->get_inst_port_for_port(port);
    CHECK(inst_port);
    return inst_port;
}

DDM_PORT_BUS* nlutil_get_oper_port_bus(const DDM_INSTANCE* inst, const char* name) {
    return inst->get_module()->find_port_bus(name);
}

DDM_INST_PORT* nlutil_get_adder_cin(const DDM_INSTANCE* inst) {
    // The carry pin's position is recorded on the module as a property and so may differ between
    // adder cells, unlike the fixed positions above.
    int index = nlutil_get_module_int_property(inst->get_module(), "GTN:LIB:cin_index");
    return inst->get_inst_port_by_index(static_cast<uint32_t>(index));
}

DDM_INST_PORT* nlutil_get_adder_cout(const DDM_INSTANCE* inst) {
    int index = nlutil_get_module_int_property(inst->get_module(), "GTN:LIB:cout_index");
    return inst->get_inst_port_by_index(static_cast<uint32_t>(index));
}

// ---------------------------------------------------------------------------
// Constants, drivers and fanout

DDM_NET* nlutil_get_or_create_constant_net(DDM_MODULE* module, bool value) {
    // An existing constant net is reused before a new one is made, so repeated calls for the same
    // value settle on one net.
    for (DDM_NET* net : module->find_const_nets())
        if (value ? net->is_power() : net->is_ground()) return net;
    // The power or ground mark is what makes the net constant and lets the search above find it
    // next time; the name plays no part.
    DDM_NET* net = DDM_NET::allocate(module, value ? "vdd" : "gnd", false);
    if (value) net->set_is_power(true);
    else net->set_is_ground(true);
    return net;
}

// Gives the value the pin sees, after its own inversion: a pin with inversion on a ground net
// reports true. When the answer is false, *value is left as it was, so callers must not read it
// then.
bool nlutil_is_const(const DDM_INST_PORT* iport, bool* value) {
    bool v = false;
    if (!iport->get_net() || !gtn_is_const(iport->get_net(), &v)) return false;
    if (value) *value = gtn_iport_is_inverted(iport) ? !v : v;
    return true;
}

bool nlutil_is_const(const DDM_PORT* port, bool* value) {
    // Only ports that load a net from inside the module may be asked; an input port is a source
    // there and would fail this check.
    CHECK(port->is_output() || port->is_bidir());
    bool v = false;
    if (!port->get_net() || !gtn_is_const(port->get_net(), &v)) return false;
    if (value) *value = gtn_port_is_inverted(port) ? !v : v;
    return true;
}

// Directions turn around at the module boundary: an input pin of an instance takes from the net,
// while it is an output port of the module that does so. Bidirectional pins and ports count as
// both load and driver.
static bool is_load(const DDM_INST_PORT* p) { return p->is_input() || p->is_bidir(); }
static bool is_load(const DDM_PORT* p) { return p->is_output() || p->is_bidir(); }
static bool is_driver(const DDM_INST_PORT* p) { return p->is_output() || p->is_bidir(); }
static bool is_driver(const DDM_PORT* p) { return p->is_input() || p->is_bidir(); }

bool nlutil_has_fanout(const DDM_NET* net) {
    for (DDM_INST_PORT* p : net->inst_ports())
        if (is_load(p)) return true;
    for (size_t i = 0; i < net->num_ports(); ++i)
        if (is_load(net->port_at(i))) return true;
    return false;
}

bool nlutil_has_fanout(const DDM_INST_PORT* iport) { return iport->get_net() && nlutil_has_fanout(iport->get_net()); }
bool nlutil_has_fanout(const DDM_PORT* port) { return port->get_net() && nlutil_has_fanout(port->get_net()); }

bool nlutil_has_fanout(const DDM_INSTANCE* inst) {
    for (DDM_INST_PORT* p : inst->iter_inst_ports())
        if (p->is_output() && p->get_net() && nlutil_has_fanout(p->get_net())) return true;
    return false;
}

// Looks at instance pins only. A net whose sole loads are module ports gives null here although
// nlutil_has_fanout says true.
DDM_INST_PORT* nlutil_get_first_fanout(DDM_NET* net) {
    for (DDM_INST_PORT* p : net->inst_ports())
        if (is_load(p)) return p;
    return nullptr;
}

int nlutil_get_number_of_fanout(const DDM_INST_PORT* iport) {
    if (!iport->get_net()) return 0;
    int num_fanout = static_cast<int>(nlutil_get_number_of_connections(iport->get_net()));
    CHECK(num_fanout >= 1);
    // One connection is taken to be the pin asked about. A net with a driver and three loads has 4
    // connections, giving 3 for the driver. Further drivers on the net are counted too, as
    // direction is not examined.
    return num_fanout - 1;
}

unsigned nlutil_get_number_of_connections(const DDM_NET* net) {
    return static_cast<unsigned>(net->inst_ports().size() + net->num_ports());
}

// At most one of the two results is set, and instance pins win over module ports. Of several
// drivers, the first found is returned.
void nlutil_get_driver(const DDM_NET* net, DDM_INST_PORT** driver_inst_port, DDM_PORT** driver_port) {
    CHECK(driver_inst_port && driver_port);
    *driver_inst_port = nullptr;
    *driver_port = nullptr;
    // Constant nets report no driver, even when a pin with driving direction is attached.
    if (net->is_power() || net->is_ground()) return;
    for (DDM_INST_PORT* p : net->inst_ports())
        if (is_driver(p)) {
            *driver_inst_port = p;
            return;
        }
    for (size_t i = 0; i < net->num_ports(); ++i)
        if (is_driver(net->port_at(i))) {
            *driver_port = net->port_at(i);
            return;
        }
}

// Stops as soon as the n-th driver is seen, so asking for 1 or 2 does not walk the whole of a
// large net.
bool nlutil_has_at_least_n_drivers(const DDM_NET* net, int n) {
    if (n == 0) return true;
    int count = 0;
    for (DDM_INST_PORT* p : net->inst_ports())
        if (is_driver(p) && ++count == n) return true;
    for (size_t i = 0; i < net->num_ports(); ++i)
        if (is_driver(net->port_at(i)) && ++count == n) return true;
    // Holds for positive n because the loops return on reaching it. A negative n fails here.
    CHECK(count < n);
    return false;
}

// Either list may be null, and that kind of driver is then neither gathered nor counted. Lists
// passed in are cleared first. Constant nets get no special treatment, unlike in
// nlutil_get_driver.
int nlutil_get_all_drivers(const DDM_NET* net, std::vector<DDM_INST_PORT*>* inst_ports,
                           std::vector<DDM_PORT*>* ports) {
    int count = 0;
    if (inst_ports) {
        inst_ports->clear();
        for (DDM_INST_PORT* p : net->inst_ports())
            if (is_driver(p)) inst_ports->push_back(p);
        count += static_cast<int>(inst_ports->size());
    }
    if (ports) {
        ports->clear();
        for (size_t i = 0; i < net->num_ports(); ++i)
            if (is_driver(net->port_at(i))) ports->push_back(net->port_at(i));
        count += static_cast<int>(ports->size());
    }
    return count;
}

// A constant net counts as connected even with nothing driving it, which is the difference from
// nlutil_has_real_source below.
bool nlutil_is_connected(const DDM_NET* net) {
    if (!net) return false;
    if (gtn_is_const(net, nullptr)) return true;
    for (DDM_INST_PORT* p : net->inst_ports()) {
        DDM_PORT* port = p->get_port();
        if (port && (port->is_output() || port->is_bidir())) return true;
    }
    for (size_t i = 0; i < net->num_ports(); ++i)
        if (is_driver(net->port_at(i))) return true;
    return false;
}

bool nlutil_has_real_source(const DDM_NET* net) {
    if (!net || gtn_is_const(net, nullptr)) return false;
    return nlutil_has_at_least_n_drivers(net, 1);
}

bool nlutil_oport_has_real_source(DDM_PORT* output_port) {
    if (!output_port->is_output())
        MSG_INTERNAL_ERROR::report("output_port->is_output()", "NLUTIL", "h/synth_nlutil_helper_sys", __LINE__);
    return nlutil_has_real_source(output_port->get_net());
}

void nlutil_copy_fanin(DDM_INST_PORT* from_iport, DDM_INST_PORT* to_iport) {
    CHECK(from_iport && to_iport);
    // The target is detached first, so a source without a net leaves it unconnected. Inversion is
    // copied either way, since the net alone does not determine what the pin sees.
    to_iport->disconnect();
    if (from_iport->get_net()) to_iport->connect(from_iport->get_net());
    gtn_set_iport_invert(to_iport, gtn_iport_is_inverted(from_iport));
}

void nlutil_move_fanin(DDM_INST_PORT* from_iport, DDM_INST_PORT* to_iport) {
    nlutil_copy_fanin(from_iport, to_iport);
    from_iport->disconnect();
}

void nlutil_swap_fanin(DDM_INST_PORT* a, DDM_INST_PORT* b) {
    if (!(a && b)) MSG_INTERNAL_ERROR::report("from_iport && to_iport", "NLUTIL", k_src, __LINE__);
    // Nets and inversions are all read before anything is changed; after the first disconnect the
    // old connection could no longer be recovered from the pin.
    DDM_NET* net_a = a->get_net();
    DDM_NET* net_b = b->get_net();
    bool inv_a = gtn_iport_is_inverted(a);
    bool inv_b = gtn_iport_is_inverted(b);
    a->disconnect();
    b->disconnect();
    a->connect(net_b);
    b->connect(net_a);
    gtn_set_iport_invert(a, inv_b);
    gtn_set_iport_invert(b, inv_a);
}

// Exchanges nets only and leaves inversion alone. When one pin starts without a net, the exchange
// amounts to moving the connection, which buffer insertion relies on.
void nlutil_swap_fanouts(DDM_INST_PORT* a, DDM_INST_PORT* b) {
    DDM_NET* net_a = a->get_net();
    DDM_NET* net_b = b->get_net();
    a->disconnect();
    b->disconnect();
    a->connect(net_b);
    b->connect(net_a);
}

// Flips the sense at each load instead of at the source, as nets carry no inversion. Bidirectional
// pins are loads too and are flipped as well.
void nlutil_invert_all_fanouts(DDM_NET* net) {
    for (DDM_INST_PORT* p : net->inst_ports())
        if (is_load(p)) gtn_invert_iport(p);
    for (DDM_PORT* p : net->iter_ports())
        if (is_load(p)) gtn_invert_port(p);
}

// Two null pins count as the same source. Constants are compared by the value seen, so an inverted
// pin on ground matches a plain pin on power although the nets differ; other pins must share both
// net and inversion.
bool nlutil_same_source(DDM_INST_PORT* a, DDM_INST_PORT* b) {
    if (!a) return b == nullptr;
    if (!b) return false;
    bool va = false, vb = false;
    if (nlutil_is_const(a, &va)) return nlutil_is_const(b, &vb) && va == vb;
    return a->get_net() == b->get_net() && gtn_iport_is_inverted(a) == gtn_iport_is_inverted(b);
}

// Both pins must be non-null, as there is no null test here. Two constants are opposite when the
// values seen differ; otherwise the pins must share a net and differ in inversion.
bool nlutil_opposite_source(DDM_INST_PORT* a, DDM_INST_PORT* b) {
    bool va = false, vb = false;
    if (nlutil_is_const(a, &va)) return nlutil_is_const(b, &vb) && va != vb;
    return a->get_net() == b->get_net() && gtn_iport_is_inverted(a) != gtn_iport_is_inverted(b);
}

// Does both comparisons in one call. *opposite is meaningful only when the result is true, and is
// preset to false for the early exits.
bool nlutil_same_or_opposite_source(DDM_INST_PORT* a, DDM_INST_PORT* b, bool* opposite) {
    if (opposite) *opposite = false;
    bool va = false, vb = false;
    if (nlutil_is_const(a, &va)) {
        if (!nlutil_is_const(b, &vb)) return false;
        if (opposite) *opposite = va != vb;
        return true;
    }
    if (a->get_net() != b->get_net()) return false;
    if (opposite) *opposite = gtn_iport_is_inverted(a) != gtn_iport_is_inverted(b);
    return true;
}

bool nlutil_is_user_declared(const DDM_INSTANCE* inst) { return instance_bool_prop(inst, "GTN:APP:is_user_declared"); }

// ---------------------------------------------------------------------------
// Names

bool nlutil_name_is_synthesized(const std::string& name) { return !name.empty() && name.back() == '~'; }

std::string nlutil_create_name(const std::string& name, bool synthesized) {
    // Adds the mark once only: "a" becomes "a~", and "a~" stays as it is.
    if (!synthesized || nlutil_name_is_synthesized(name)) return name;
    return name + "~";
}

std::string nlutil_get_module_string(const DDM_MODULE* module) { return module->get_name(DDM_NAME_STYLE()); }
std::string nlutil_get_port_string(const DDM_PORT* port) { return port->get_name(DDM_NAME_STYLE()); }

std::string nlutil_get_inst_port_string(const DDM_INST_PORT* iport, bool with_instance) {
    std::string name = iport->get_name(DDM_NAME_STYLE());
    if (with_instance) return name;
    // Cuts after the first colon, so "u1:d" becomes "d". A name without a colon is returned whole.
    size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

std::string nlutil_get_instance_string(const DDM_INSTANCE* inst) {
    return nlutil_get_string_type_name(inst) + " " + inst->get_name(DDM_NAME_STYLE());
}

std::string nlutil_get_net_string(const DDM_NET* net) { return "net " + net->get_name(DDM_NAME_STYLE()); }

// The gate netlist library's labels, for the types a design-model cell can have.
std::string nlutil_get_string_type_name(CDB_SGATE_TYPE type, int sub_type) {
    // The range and sub-type checks run before the label lookup, and device types leave early
    // because their sub-type is numbered by another enumeration.
    if (type > CDB_SGATE_MAX_TYPE) MSG_INTERNAL_ERROR::report("Unexpected sgate type", "NLUTIL", k_src, __LINE__);
    if (cdb_sgate_type_is_device(type))
        return WYS_INFO::get_string_name(static_cast<CDB_WYSIWYG_TYPE>(sub_type), 1);
    if (type == CDB_SGATE_IO_ENUM)
        MSG_INTERNAL_ERROR::report("Can't have moduleances of type IO", "NLUTIL", k_src, __LINE__);
    if (type == CDB_SGATE_COMB_ENUM && (sub_type < CDB_COMB_AND || sub_type > CDB_COMB_NAME_KEEPER))
        MSG_INTERNAL_ERROR::report("Unsupported COMB type!", "NLUTIL", k_src, __LINE__);
    return cdb_sgate_type_label(type, sub_type);
}

std::string nlutil_get_string_type_name(const DDM_MODULE* module) {
    // Cells without a sub-type pass 0 in its place.
    int sub = gtn_has_sgate_sub_type(module) ? gtn_get_sgate_sub_type(module) : 0;
    return nlutil_get_string_type_name(static_cast<CDB_SGATE_TYPE>(gtn_get_sgate_type(module)), sub);
}

std::string nlutil_get_string_type_name(const DDM_INSTANCE* inst) {
    int type = gtn_get_sgate_type(inst->get_module());
    // Being a state flip-flop is a property of the instance, so it has to be settled before
    // falling back to the label of the module, which all its instances share.
    if (type == CDB_SGATE_DFF_ENUM && gtn_get_is_state_ff(inst)) return "DFFE (STATE)";
    if (type == CDB_SGATE_WYSIWYG_ENUM ||
        (type == CDB_SGATE_COMPONENT_ENUM && nlutil_represents_wys_or_prim(inst)))
        return "WYS_OR_PRIM";
    return nlutil_get_string_type_name(inst->get_module());
}

std::string nlutil_get_string_type_name(const DDM_PORT* port) {
    if (port->is_input()) return "INPUT";
    if (port->is_output()) return "OUTPUT";
    return "BIDIR";
}

std::string nlutil_get_string_type_name(const DDM_PORT_BUS* bus) {
    if (bus->is_input()) return "INPUT";
    if (bus->is_output()) return "OUTPUT";
    return "BIDIR";
}

DDM_INSTANCE* nlutil_get_first_instance_of(const DDM_MODULE* module) { return module->first_instance_of(); }

// Follows the first instance of each parent module, so a module used several times gets just one
// of its paths. An instance c in a module whose first instance is b, itself inside a, gives
// "a|b|c".
std::string nlutil_get_first_hpath(const DDM_INSTANCE* inst) {
    std::string path = inst->get_name(DDM_NAME_STYLE());
    const DDM_INSTANCE* cur = inst;
    // Each step climbs one level; a design is a tree of modules, so the
    // climb ends at the uninstantiated top. The bound stops a cyclic model.
    for (size_t guard = 0; guard < (1u << 20); ++guard) {
        DDM_INSTANCE* up = nlutil_get_first_instance_of(cur->get_parent());
        if (!up) return path;
        path = up->get_name(DDM_NAME_STYLE()) + "|" + path;
        cur = up;
    }
    return path;
}

std::string nlutil_get_first_hpath(const DDM_MODULE* module) {
    DDM_INSTANCE* first = nlutil_get_first_instance_of(module);
    // A module that is not instantiated anywhere is given as "|".
    return first ? nlutil_get_first_hpath(first) : "|";
}

void nlutil_add_msg_location(MSG_POST* message, const std::string& file, int line) {
    // Without a file name there is no place to point to, and the message is left as it is.
    if (file.empty()) return;
    MSG_TEXT_LOCATION_SCHEMA schema(file, line, 0);
    message->add_location(file, &schema, std::string(), std::string());
}

void nlutil_set_src_location_from_net(DDM_INSTANCE* inst, DDM_NET* net) {
    if (!net) return;
    DDM_SRC_LOCATION loc = net->get_src_location();
    // An empty location is not copied, so one the instance already has is kept.
    if (!loc.file.empty()) inst->set_src_location(loc);
}
