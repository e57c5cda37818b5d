// Design-model utility functions that edit a module: creating and changing
// primitives, inserting buffers and wires, whole-module passes and the
// WYSIWYG input-port defaults.
#include <memory>

#include "atomdef/atomdef.h"
#include "cfg/cfg.h"
#include "dbs/dbs.h"
#include "ddmunf/ddmunf.h"
#include "gen/gen.h"
#include "nlutil_check.h"
#include "nlutil_msg.h"
#include "synth_nlutil.h"
#include "synth_nlutil_helper_sys.h"

namespace {
// Builds primitives from parameter sets, resizes them, splices buffers and wires into nets, and
// runs passes over a whole module. Creation ends in one helper that adds the name mark and asks
// the library manager for the cell; resizing releases the surplus pins and then changes the
// parameters. Callers must disconnect those pins beforehand, since a pin still on a net fails a
// check. The splicing functions depend on the order in which pins are detached and attached, and
// the passes gather what they will merge or delete before doing so. The last part applies defaults
// to open WYSIWYG inputs and reports ports wired against their rules.
constexpr const char* k_src = "synth/nlutil/nlutil_helper";
// Shares the source name of the query functions, so a reported line has to be looked up with the
// check's text in mind.
#define CHECK(cond) NLUTIL_CHECK_AT(cond, k_src)

// Decoders and multiplexers have 2^width lines; a width that does not fit a
// 32-bit count would silently wrap, so it is refused.
constexpr unsigned k_max_select_width = 31;

// Returns true when the width is refused, after posting the error. Creating functions then return
// null and changing functions leave the instance untouched, so callers of the former must be ready
// for null.
bool refuse_width(const char* what, unsigned width) {
    if (width <= k_max_select_width) return false;
    auto* msg = new MSG_E();
    msg->fill("Cannot build a %1!s! with %2!d! address or select lines: at most %3!d! are supported/ENLUTIL_WIDTH_TOO_LARGE",
              what, static_cast<long long>(width), static_cast<long long>(k_max_select_width));
    nlutil_post(msg);
    return true;
}

// The common end of primitive creation. The name goes through nlutil_create_name, so a synthesized
// "x" is created as "x~", while the library manager also gets the synthesized flag itself.
DDM_INSTANCE* create_prim(DDM_MODULE* module, const char* cell, const DDM_PARAM_VALUES& params,
                          const std::string& name, bool synthesized, int flags) {
    return dms_get_lib_manager()->create_prim_instance(DDM_LIBRARY_MANAGER::PRIMITIVE_LIBRARY, module,
                                                       nlutil_create_name(name, synthesized), cell, params,
                                                       synthesized, flags);
}

// One-byte enumerations are stored sign-extended.
template <typename E>
unsigned sign_extended(E v) { return static_cast<unsigned>(static_cast<int32_t>(static_cast<int8_t>(v))); }

// What the three counts mean depends on the operator: a decoder puts its address width in the
// first, a multiplexer its select width in the first and its data lines in the second, and a
// selector uses one number for both.
DDM_INSTANCE* nlutil_create_operator(DDM_MODULE* module, CDB_OPER_TYPE type, unsigned num_inputs,
                                     unsigned num_inputs2, unsigned num_outputs, const std::string& name,
                                     bool synthesized) {
    DDM_PARAM_VALUES params;
    params.set("sgate_subtype", sign_extended(type));
    params.set("num_inputs", static_cast<int>(num_inputs));
    params.set("num_inputs2", static_cast<int>(num_inputs2));
    params.set("num_outputs", static_cast<int>(num_outputs));
    params.set("is_signed", 0);
    return create_prim(module, "OPER", params, name, synthesized, 0);
}

int bus_width(DDM_INSTANCE* inst, const char* name) {
    DDM_PORT_BUS* bus = nlutil_get_oper_port_bus(inst, name);
    CHECK(bus);
    // Takes the bus to start at index 0, so a right index of 3 means 4 bits.
    return bus->get_right_index() + 1;
}

// Changes parameters; a failure of the model to build the new cell is an
// internal error with the model's text.
void change_params(DDM_INSTANCE* inst, const DDM_PARAM_VALUES& values) {
    // Only exceptions derived from std::exception are turned into an internal error; anything else
    // passes through to the caller.
    try {
        inst->change_params(values, 0);
    } catch (const std::exception& e) {
        MSG_INTERNAL_ERROR::report(e.what(), "NLUTIL", k_src, __LINE__);
    }
}
}  // namespace

// ---------------------------------------------------------------------------
// Creating primitives

DDM_INSTANCE* nlutil_create_comb(DDM_MODULE* module, CDB_COMB_TYPE type, unsigned num_inputs,
                                 const std::string& name, bool synthesized) {
    DDM_PARAM_VALUES params;
    params.set("sgate_subtype", sign_extended(type));
    params.set("num_inputs", static_cast<int>(num_inputs));
    // The creation flag follows synthesized here, whereas the other creators pass 0.
    return create_prim(module, "COMB", params, name, synthesized, synthesized ? 1 : 0);
}

DDM_INSTANCE* nlutil_create_buffer(DDM_MODULE* module, CDB_BUFFER_TYPE type, const std::string& name,
                                   bool synthesized) {
    DDM_PARAM_VALUES params;
    // The buffer type is stored without sign extension, and nlutil_change_buffer_type writes it
    // the same way.
    params.set("sgate_subtype", static_cast<unsigned>(type));
    return create_prim(module, "BUFFER", params, name, synthesized, 0);
}

DDM_INSTANCE* nlutil_create_io_buffer(DDM_MODULE* module, CDB_IO_BUF_TYPE type, const std::string& name,
                                      bool synthesized) {
    DDM_PARAM_VALUES params;
    params.set("sgate_subtype", sign_extended(type));
    DDM_INSTANCE* inst = create_prim(module, "IO_BUF", params, name, synthesized, 0);
    CHECK(inst);
    return inst;
}

DDM_INSTANCE* nlutil_create_carry_sum(DDM_MODULE* module, const std::string& name, bool synthesized) {
    return create_prim(module, "CARRY_SUM", DDM_PARAM_VALUES(), name, synthesized, 0);
}

DDM_INSTANCE* nlutil_create_dff(DDM_MODULE* module, const std::string& name, bool synthesized) {
    return create_prim(module, "DFFE", DDM_PARAM_VALUES(), name, synthesized, 0);
}

DDM_INSTANCE* nlutil_create_latch(DDM_MODULE* module, const std::string& name, bool synthesized) {
    return create_prim(module, "LATCH", DDM_PARAM_VALUES(), name, synthesized, 0);
}

DDM_INSTANCE* nlutil_create_decoder(DDM_MODULE* module, unsigned address_width, const std::string& name,
                                    bool synthesized) {
    if (refuse_width("decoder", address_width)) return nullptr;
    // An address of 3 bits gives 1u << 3 = 8 outputs. The width has been limited above, so the
    // shift stays within 32 bits.
    return nlutil_create_operator(module, CDB_OPER_DECODER, address_width, 0, 1u << address_width, name,
                                  synthesized);
}

DDM_INSTANCE* nlutil_create_mux(DDM_MODULE* module, unsigned select_width, const std::string& name,
                                bool synthesized) {
    if (refuse_width("multiplexer", select_width)) return nullptr;
    // The data lines follow from the select width: 2 select bits give 4 data lines and one output.
    return nlutil_create_operator(module, CDB_OPER_MUX, select_width, 1u << select_width, 1, name, synthesized);
}

DDM_INSTANCE* nlutil_create_selector(DDM_MODULE* module, unsigned width, const std::string& name,
                                     bool synthesized) {
    // Has one select line per data line rather than an encoded select, so the width needs no power
    // of two and no limit.
    return nlutil_create_operator(module, CDB_OPER_SELECTOR, width, width, 1, name, synthesized);
}

// ---------------------------------------------------------------------------
// Changing primitives

void nlutil_change_comb(DDM_INSTANCE* inst, CDB_COMB_TYPE comb_type, unsigned num_inputs) {
    unsigned old = static_cast<unsigned>(nlutil_get_num_inputs(inst));
    // Pins are released only when shrinking. When the count grows or stays, the parameter change
    // does all the work.
    if (num_inputs < old) {
        int left = nlutil_get_input_left_index(inst);
        for (unsigned i = num_inputs; i < old; ++i) {
            // Input numbers are relative to the first input's position. Going from 4 inputs to 2
            // with the first at position 1 releases positions 3 and 4.
            DDM_INST_PORT* iport = inst->get_inst_port_by_index(static_cast<uint32_t>(left) + i);
            if (!iport) continue;
            // Dropping a connected input would silently change the logic, so the caller has to
            // detach it first.
            CHECK(iport->get_net() == nullptr);
            iport->deallocate();
        }
    }
    DDM_PARAM_VALUES values;
    values.set("num_inputs", static_cast<int>(num_inputs));
    values.set("sgate_subtype", sign_extended(comb_type));
    change_params(inst, values);
}

DDM_INSTANCE* nlutil_change_buffer_type(DDM_INSTANCE* buf, CDB_BUFFER_TYPE type) {
    if (gtn_get_sgate_type(buf->get_module()) != CDB_SGATE_BUFFER_ENUM)
        MSG_INTERNAL_ERROR::report("nlutil_is_buffer(buf)", "NLUTIL", k_src, __LINE__);
    // Nothing to do when the type already matches, which spares a rebuild of the cell. In both
    // cases the instance returned is the one passed in.
    if (nlutil_get_buffer_type(buf->get_module()) == type) return buf;
    DDM_PARAM_VALUES values;
    values.set("sgate_subtype", static_cast<unsigned>(type));
    change_params(buf, values);
    return buf;
}

// Can only shrink. Going from 4 address bits to 2 releases inputs 2 and 3 and outputs 4 to 15, all
// of which must already be unconnected.
void nlutil_change_decoder(DDM_INSTANCE* inst, unsigned num_inputs) {
    if (refuse_width("decoder", num_inputs)) return;
    DDM_PORT_BUS* in_bus = nlutil_get_oper_port_bus(inst, "i");
    DDM_PORT_BUS* out_bus = nlutil_get_oper_port_bus(inst, "o");
    unsigned in_width = static_cast<unsigned>(bus_width(inst, "i"));
    // An equal width fails as well, so callers must test for a real reduction before calling.
    CHECK(in_width > num_inputs);
    for (unsigned b = num_inputs; b < in_width; ++b) {
        DDM_INST_PORT* iport = nlutil_get_inst_port(inst, in_bus, static_cast<int>(b));
        CHECK(iport->get_net() == nullptr);
        iport->deallocate();
    }
    // The output count is derived again from the new address width, which keeps the two parameters
    // set below in step.
    unsigned new_out_width = 1u << num_inputs;
    unsigned out_width = static_cast<unsigned>(bus_width(inst, "o"));
    CHECK(new_out_width < out_width);
    for (unsigned b = new_out_width; b < out_width; ++b) {
        DDM_INST_PORT* oport = nlutil_get_inst_port(inst, out_bus, static_cast<int>(b));
        CHECK(oport->get_net() == nullptr);
        oport->deallocate();
    }
    DDM_PARAM_VALUES values;
    values.set("num_inputs", static_cast<int>(num_inputs));
    values.set("num_outputs", static_cast<int>(new_out_width));
    change_params(inst, values);
}

void nlutil_change_mux(DDM_INSTANCE* inst, unsigned num_sel) {
    if (refuse_width("multiplexer", num_sel)) return;
    DDM_PORT_BUS* sel_bus = nlutil_get_oper_port_bus(inst, "sel");
    DDM_PORT_BUS* dat_bus = nlutil_get_oper_port_bus(inst, "data");
    unsigned old_sel_width = static_cast<unsigned>(bus_width(inst, "sel"));
    unsigned data_width = static_cast<unsigned>(bus_width(inst, "data"));
    unsigned new_data_width = 1u << num_sel;
    CHECK(old_sel_width > num_sel);
    for (unsigned b = num_sel; b < old_sel_width; ++b) {
        DDM_INST_PORT* sel_iport = nlutil_get_inst_port(inst, sel_bus, static_cast<int>(b));
        CHECK(sel_iport->get_net() == nullptr);
        sel_iport->deallocate();
    }
    // The data bus may already be no wider than the new size; the loop then does nothing, as there
    // is no check on it like the one for the select bits.
    for (unsigned b = new_data_width; b < data_width; ++b) {
        DDM_INST_PORT* dat_iport = nlutil_get_inst_port(inst, dat_bus, static_cast<int>(b));
        CHECK(dat_iport->get_net() == nullptr);
        dat_iport->deallocate();
    }
    DDM_PARAM_VALUES values;
    values.set("num_inputs", static_cast<int>(num_sel));
    values.set("num_inputs2", static_cast<int>(new_data_width));
    change_params(inst, values);
}

void nlutil_change_selector(DDM_INSTANCE* inst, unsigned num_sel) {
    DDM_PORT_BUS* sel_bus = nlutil_get_oper_port_bus(inst, "sel");
    DDM_PORT_BUS* dat_bus = nlutil_get_oper_port_bus(inst, "data");
    CHECK(sel_bus && dat_bus);
    // Select and data lines belong together in pairs, so unequal buses mean the cell is not a
    // proper selector.
    CHECK(dat_bus->get_right_index() == sel_bus->get_right_index());
    unsigned width = static_cast<unsigned>(sel_bus->get_right_index() + 1);
    CHECK(width > num_sel);
    // Pairs are dropped from the high end. Shrinking from 5 to 3 releases bits 3 and 4 on both
    // buses, so surviving pairs must have been moved to the low bits.
    for (unsigned b = num_sel; b < width; ++b) {
        DDM_INST_PORT* sel_iport = nlutil_get_inst_port(inst, sel_bus, static_cast<int>(b));
        DDM_INST_PORT* dat_iport = nlutil_get_inst_port(inst, dat_bus, static_cast<int>(b));
        CHECK(sel_iport->get_net() == nullptr);
        CHECK(dat_iport->get_net() == nullptr);
        sel_iport->deallocate();
        dat_iport->deallocate();
    }
    DDM_PARAM_VALUES values;
    values.set("num_inputs", static_cast<int>(num_sel));
    values.set("num_inputs2", static_cast<int>(num_sel));
    change_params(inst, values);
}

// ---------------------------------------------------------------------------
// Buffers and wires

DDM_INSTANCE* nlutil_insert_buffer(DDM_MODULE* module, CDB_BUFFER_TYPE type, DDM_NET* net, const std::string& name) {
    // The buffer goes between the net's drivers and its loads: drivers move to a new net feeding
    // the buffer, and the buffer drives the old net. The loads therefore need no change and the
    // old net keeps its name on their side.
    DDM_INSTANCE* buffer = nlutil_create_buffer(module, type, name, false);
    nlutil_set_src_location_from_net(buffer, net);
    DDM_NET* new_net = DDM_NET::allocate(module, nlutil_create_name(name, true));
    nlutil_get_prim_iport(buffer, 0)->connect(new_net);
    std::vector<DDM_INST_PORT*> driver_iports;
    std::vector<DDM_PORT*> driver_ports;
    // The drivers are gathered into lists first, because moving a pin changes the net's own list
    // while it would be walked. Bidirectional pins count as drivers and move as well.
    nlutil_get_all_drivers(net, &driver_iports, &driver_ports);
    for (DDM_INST_PORT* p : driver_iports) {
        p->disconnect();
        p->connect(new_net);
    }
    for (DDM_PORT* p : driver_ports) {
        p->disconnect();
        p->connect(new_net);
    }
    bool initial = false;
    if (gtn_has_initial_value(net, &initial)) {
        if (nlutil_debug_msg_enabled(2)) {
            std::string text = nlutil_safe_sprintf(
                "Copying initial value of net %s in module %s over to input net %s of new buffer %s",
                net->get_name(DDM_NAME_STYLE()), module->get_name(DDM_NAME_STYLE()),
                new_net->get_name(DDM_NAME_STYLE()), buffer->get_name(DDM_NAME_STYLE()));
            nlutil_debug_msg(2, "%s", text.c_str());
        }
        // The drivers now sit on the new net, so the initial value has to be present there too.
        // The old net's value is not removed.
        gtn_set_initial_value(new_net, initial);
    }
    // Must come after the drivers were gathered. Connected earlier, the buffer's output would be
    // taken for one of them and moved to its own input net, forming a loop and leaving the loads
    // undriven.
    nlutil_get_prim_oport(buffer, 0)->connect(net);
    return buffer;
}

DDM_INSTANCE* nlutil_insert_buffer(DDM_MODULE* module, CDB_BUFFER_TYPE type, DDM_INST_PORT* ins_port,
                                   const std::string& name) {
    // Puts the buffer at one pin, leaving the rest of the net alone. A bidirectional pin has no
    // definite side and is refused.
    bool is_oport = ins_port->is_output();
    if (!(is_oport || ins_port->is_input()))
        MSG_INTERNAL_ERROR::report("is_oport || ins_port->is_input()", "NLUTIL", k_src, __LINE__);
    DDM_INSTANCE* buffer = nlutil_create_buffer(module, type, name, false);
    // The location has to be read before the swap below, which takes the net away from the pin.
    nlutil_set_src_location_from_net(buffer, ins_port->get_net());
    // The near side takes over the pin's old net. For an output pin that is the buffer's output,
    // so the signal runs from the pin over the new net into the buffer and out to the old net; for
    // an input pin it runs the other way round.
    DDM_INST_PORT* near_side = is_oport ? nlutil_get_prim_oport(buffer, 0) : nlutil_get_prim_iport(buffer, 0);
    DDM_INST_PORT* far_side = is_oport ? nlutil_get_prim_iport(buffer, 0) : nlutil_get_prim_oport(buffer, 0);
    // The new buffer's pin has no net yet, so swapping hands it the old net and leaves ins_port
    // free, as the check after it confirms.
    nlutil_swap_fanouts(ins_port, near_side);
    CHECK(ins_port->get_net() == nullptr);
    DDM_NET* new_net = DDM_NET::allocate(module, nlutil_create_name(name, true));
    ins_port->connect(new_net);
    far_side->connect(new_net);
    return buffer;
}

DDM_INSTANCE* nlutil_insert_buffer(DDM_MODULE* module, CDB_BUFFER_TYPE type, DDM_PORT* port, const std::string& name) {
    bool is_oport = port->is_output();
    if (!(is_oport || port->is_input()))
        MSG_INTERNAL_ERROR::report("is_oport || port->is_input()", "NLUTIL", k_src, __LINE__);
    DDM_INSTANCE* buffer = nlutil_create_buffer(module, type, name, false);
    // Sides are the reverse of those for an instance pin: an output port takes its value from
    // inside the module, so the old net feeds the buffer's input and the buffer drives the port
    // through the new net.
    DDM_INST_PORT* near_side = is_oport ? nlutil_get_prim_iport(buffer, 0) : nlutil_get_prim_oport(buffer, 0);
    DDM_INST_PORT* far_side = is_oport ? nlutil_get_prim_oport(buffer, 0) : nlutil_get_prim_iport(buffer, 0);
    if (DDM_NET* net = port->get_net()) {
        nlutil_set_src_location_from_net(buffer, net);
        port->disconnect();
        near_side->connect(net);
    } else {
        // Without a net to take the source location from, the port's own is used. The buffer's
        // near side then stays unconnected.
        DDM_SRC_LOCATION loc = port->get_src_location();
        if (!loc.file.empty()) buffer->set_src_location(loc);
    }
    CHECK(port->get_net() == nullptr);
    DDM_NET* new_net = DDM_NET::allocate(module, nlutil_create_name(name, true));
    port->connect(new_net);
    far_side->connect(new_net);
    return buffer;
}

// Adds a one-input AND as a plain wire driving net. Its input net has no driver when this returns;
// the caller must connect one to *new_net.
DDM_INSTANCE* nlutil_insert_wire(DDM_NET* net, DDM_NET** new_net) {
    CHECK(new_net);
    DDM_MODULE* module = net->get_parent();
    *new_net = DDM_NET::allocate(module, "rtl~");
    DDM_INSTANCE* wire = nlutil_create_comb(module, CDB_COMB_AND, 1, "rtl", true);
    nlutil_set_src_location_from_net(wire, net);
    nlutil_get_prim_iport(wire, 0)->connect(*new_net);
    nlutil_get_prim_oport(wire, 0)->connect(net);
    return wire;
}

// Inverts what the loads of oport see. *inserted is written only if a wire had to be added, so the
// caller should preset it.
void nlutil_invert_oport_loads(DDM_INST_PORT* oport, DDM_INSTANCE** inserted) {
    if (!oport)
        MSG_INTERNAL_ERROR::report("port", "NLUTIL", "h/synth_nlutil_helper_sys", __LINE__);
    DDM_NET* net = oport->get_net();
    if (!net) return;
    // With another driver on the net, flipping its loads would also invert that driver's signal.
    // The pin gets a net of its own, joined to the old one by a wire, so that the wire's input is
    // the only load to flip.
    if (nlutil_has_at_least_n_drivers(net, 2)) {
        oport->disconnect();
        DDM_NET* new_net = nullptr;
        DDM_INSTANCE* wire = nlutil_insert_wire(net, &new_net);
        if (!new_net) MSG_INTERNAL_ERROR::report("net", "NLUTIL", "h/synth_nlutil_helper_sys", __LINE__);
        oport->connect(new_net);
        if (inserted) *inserted = wire;
    }
    // The net is read again because the pin may have just moved to the wire's input net; the
    // variable net would still name the shared one.
    nlutil_invert_all_fanouts(oport->get_net());
}

// Bypasses an instance by joining the nets on its input and output. Returns the net that remains,
// or null if both pins were already on the same net.
DDM_NET* nlutil_short_iport_to_oport(DDM_INST_PORT* iport, DDM_INST_PORT* oport, DDM_INSTANCE** inserted) {
    CHECK(iport->get_inst() == oport->get_inst());
    // Any inversion on the input must be pushed to the output's loads before the nets are joined,
    // or it would be lost. It may move the output to another net, which is why out_net is read
    // only afterwards.
    if (gtn_iport_is_inverted(iport)) nlutil_invert_oport_loads(oport, inserted);
    DDM_NET* net = iport->get_net();
    CHECK(net);
    DDM_NET* out_net = oport->get_net();
    if (!out_net) {
        oport->connect(net);
        return net;
    }
    if (out_net == net) return nullptr;
    // The output's net is absorbed into the input's net, which is the one to keep using; out_net
    // must not be used after this.
    net->merge(out_net);
    // The instance's input is released because it no longer needs the signal. Its output pin is
    // not explicitly detached here.
    iport->disconnect();
    return net;
}

// ---------------------------------------------------------------------------
// Whole-module passes

namespace {
// Adds characters as signed values, so the result does not depend on whether plain char is signed
// on the platform. Order does not matter: "ab" and "ba" both give 97 + 98 = 195.
unsigned name_sum(const char* s) {
    unsigned sum = 0;
    for (; *s; ++s) sum += static_cast<unsigned>(static_cast<int>(static_cast<signed char>(*s)));
    return sum;
}

// Builds a fingerprint of the wiring from constants, inversions and driver identities. Unsigned
// arithmetic lets the sum wrap freely, and equal values do not prove equal wiring.
unsigned net_hash_of(DDM_MODULE* module) {
    unsigned hash = 0;
    for (DDM_NET* net : module->iter_nets()) {
        bool value = false;
        for (DDM_INST_PORT* p : net->inst_ports()) {
            if (!p) continue;
            if (p->is_input() || p->is_bidir()) {
                // A load seeing constant 1 adds 1 and one seeing 0 adds 2, with inversion already
                // included in the value. An inverted load on another net complements the sum so
                // far, so 6 becomes 0xFFFFFFF9 and the order of the walk matters from there on.
                if (nlutil_is_const(p, &value)) hash += value ? 1u : 2u;
                else if (gtn_iport_is_inverted(p)) hash = ~hash;
            }
            if (p->is_output() || p->is_bidir()) {
                hash += static_cast<unsigned>(p->get_port()->get_index());
                hash += name_sum(p->get_inst()->name_cstr());
            }
        }
        for (size_t k = 0; k < net->num_ports(); ++k) {
            DDM_PORT* p = net->port_at(k);
            if (!p) continue;
            // Module ports are treated like pins with the directions turned around: output ports
            // are loads here and input ports are drivers.
            if (p->is_output() || p->is_bidir()) {
                if (nlutil_is_const(p, &value)) hash += value ? 1u : 2u;
                else if (gtn_port_is_inverted(p)) hash = ~hash;
            }
            if (p->is_input() || p->is_bidir()) {
                hash += static_cast<unsigned>(p->get_index());
                hash += name_sum(p->get_name().c_str());
            }
        }
    }
    return hash;
}
}  // namespace

// Compares the module with the figures from the last call and then replaces them, so the caller
// must keep all six values between calls. A second call without edits in between finds the same
// figures and returns false.
bool nlutil_module_changed(DDM_MODULE* module, std::string* name, unsigned* instance_count, unsigned* type_sum,
                           unsigned* reserved, unsigned* connected_inputs, unsigned* net_hash) {
    CHECK(name && instance_count && type_sum && reserved && connected_inputs && net_hash);
    std::string new_name = module->get_name(DDM_NAME_STYLE());
    unsigned count = 0, types = 0, inputs = 0;
    for (DDM_INSTANCE* inst : module->iter_instances()) {
        ++count;
        const DDM_MODULE* m = inst->get_module();
        types += static_cast<unsigned>(gtn_get_sgate_type(m));
        // The sub-type is mixed in by exclusive or rather than added: a first cell of type 3 and
        // sub-type 2 gives 3 ^ 2 = 1. The result depends on the order of the instances.
        if (gtn_has_sgate_sub_type(m)) types ^= static_cast<unsigned>(gtn_get_sgate_sub_type(m));
        for (DDM_INST_PORT* p : inst->iter_inst_ports())
            if (p->get_net() && (p->is_input() || p->is_bidir())) ++inputs;
    }
    unsigned hash = net_hash_of(module);
    // A non-zero *reserved forces the answer to true once, as it is set back to 0 below.
    bool changed = new_name != *name || *reserved != 0 || count != *instance_count || types != *type_sum ||
                   inputs != *connected_inputs || hash != *net_hash;
    *name = new_name;
    *instance_count = count;
    *type_sum = types;
    *reserved = 0;
    *connected_inputs = inputs;
    *net_hash = hash;
    return changed;
}

// Ties nets that have connections but no driver to a constant, either by merging them into the
// constant net or by driving each through a one-input AND, which keeps the net as a separate
// object.
void nlutil_connect_undriven_nets(DDM_MODULE* module, bool merge) {
    DDM_NET* vcc = nullptr;
    DDM_NET* gnd = nullptr;
    if (merge) {
        // Both constant nets are obtained before the walk, even if only one or neither turns out
        // to be needed, so that merge mode adds no nets while the nets are being iterated.
        vcc = nlutil_get_or_create_constant_net(module, true);
        gnd = nlutil_get_or_create_constant_net(module, false);
    }
    std::vector<std::pair<DDM_NET*, bool>> to_merge;
    int num_vcc = 0, num_gnd = 0;
    for (DDM_NET* net : module->iter_nets()) {
        // Constant nets have no driver pin as a rule and would otherwise be taken for undriven
        // ones.
        if (net->is_power() || net->is_ground()) continue;
        if (net->num_ports() == 0 && net->inst_ports().empty()) continue;
        if (nlutil_has_at_least_n_drivers(net, 1)) continue;
        bool value = false;
        bool real = gtn_has_initial_value(net, &value);
        // A net's initial value decides the constant; without one it is 0, which the debug text
        // marks as "auto".
        if (!real) value = false;
        if (nlutil_debug_msg_enabled(3)) {
            std::string text = nlutil_safe_sprintf("Undriven net %s set to constant %s (%s)",
                                                   nlutil_get_net_string(net), value ? "VCC" : "GND",
                                                   real ? "real" : "auto");
            nlutil_debug_msg(3, "%s", text.c_str());
        }
        if (merge) {
            // Merging is put off until the walk is over, since it would change the collection of
            // nets being iterated.
            to_merge.emplace_back(net, value);
        } else {
            // The tie cell takes the net's name with the synthesized mark added, so a net "n" is
            // driven by a cell "n~".
            DDM_INSTANCE* tie = nlutil_create_comb(module, CDB_COMB_AND, 1, net->get_name(DDM_NAME_STYLE()), true);
            nlutil_set_src_location_from_net(tie, net);
            nlutil_get_prim_iport(tie, 0)->connect(nlutil_get_or_create_constant_net(module, value));
            nlutil_get_prim_oport(tie, 0)->connect(net);
        }
        (value ? num_vcc : num_gnd)++;
    }
    // The constant net is the receiver and so the one that survives; the undriven net's pins end
    // up on it.
    for (auto& [net, value] : to_merge) (value ? vcc : gnd)->merge(net);
    if (num_vcc + num_gnd > 0 && nlutil_debug_msg_enabled(2)) {
        std::string text = nlutil_safe_sprintf("Module %s: Connected %d unconnected nets to vcc and %d to gnd",
                                               module->get_name(DDM_NAME_STYLE()), num_vcc, num_gnd);
        nlutil_debug_msg(2, "%s", text.c_str());
    }
}

// A bus is unused when all its slots are null, which includes a bus without slots. One remaining
// member is enough to keep it.
void nlutil_remove_unused_buses(DDM_MODULE* module) {
    std::vector<DDM_NET_BUS*> net_buses;
    for (DDM_NET_BUS* bus : module->iter_net_buses()) {
        bool empty = true;
        for (DDM_NET* n : bus->iter_nets()) empty = empty && n == nullptr;
        if (empty) net_buses.push_back(bus);
    }
    // Buses are deleted after the walk, not during it, so the iteration never stands on a deleted
    // one. From here on only the size of the list may be used, as its pointers are dead.
    for (DDM_NET_BUS* bus : net_buses) bus->deallocate();
    std::vector<DDM_INSTANCE_BUS*> inst_buses;
    for (DDM_INSTANCE_BUS* bus : module->iter_instance_buses()) {
        bool empty = true;
        for (DDM_INSTANCE* i : bus->iter_instances()) empty = empty && i == nullptr;
        if (empty) inst_buses.push_back(bus);
    }
    for (DDM_INSTANCE_BUS* bus : inst_buses) bus->deallocate();
    if (!net_buses.empty() + !inst_buses.empty() > 0 && nlutil_debug_msg_enabled(3)) {
        std::string text = nlutil_safe_format("Module {}: deleted {} unused net buses and {} unused instance buses",
                                              module->get_name(DDM_NAME_STYLE()), net_buses.size(),
                                              inst_buses.size());
        nlutil_debug_msg(3, "%s", text.c_str());
    }
}

// ---------------------------------------------------------------------------
// WYSIWYG input-port defaults

namespace {
// A port sees v when its net is constant and, with its inversion, gives v.
bool sees(DDM_INST_PORT* p, bool v) {
    bool value = false;
    // An inverted pin on a ground net sees 1, so sees(p, true) holds for it. An unconnected pin
    // sees neither value.
    return nlutil_is_const(p, &value) && value == v;
}

// A single port of that name is tried before a bus, and bit is ignored for it. The bus is searched
// only if with_bus is set, and an empty slot gives null.
DDM_INST_PORT* find_wys_inst_port(DDM_INSTANCE* inst, const std::string& name, int bit, bool with_bus) {
    DDM_MODULE* m = inst->get_module();
    if (DDM_PORT* port = m->find_port(name)) return inst->get_inst_port_for_port(port);
    if (!m) return inst->find_inst_port(name);
    if (!with_bus) return nullptr;
    DDM_PORT_BUS* bus = m->find_port_bus(name);
    if (!bus) return nullptr;
    DDM_PORT* member = (*bus)[bit];
    return member ? inst->get_inst_port_for_port(member) : nullptr;
}
}  // namespace

// Returns false if any port was reported and true otherwise, including when there was nothing to
// do. Problems are gathered over the whole instance, so the ports after a bad one are still
// handled.
bool nlutil_set_input_port_default_for_wysiwyg(DDM_INSTANCE* wysiwyg) {
    if (!wysiwyg) MSG_INTERNAL_ERROR::report("wysiwyg != NULL", "NLUTIL", k_src, __LINE__);
    DDM_MODULE* module = wysiwyg->get_module();

    // Pure dynamic primitives have no fixed ports to default.
    if (auto sym = CDB_ATOM_DEFINITIONS::get_wysiwyg_type_for_string(gen_tolower(module->get_entity_name()))) {
        // The type is first looked up by lower-case entity name; an unknown name is no error here
        // and goes on to the lookup below.
        int atom = DBS_TRANSLATOR::get_atom_type_by_wysiwyg_type(*sym);
        if (CDB_ATOM_DEFINITIONS::is_pure_dynamic(atom)) return true;
    }
    CDB_WYSIWYG_TYPE type = nlutil_get_wysiwyg_type(module);
    if (!WYS_INFO::has_explicit_default_values(type, 1)) return true;

    const std::vector<WYS_PORT_MAP_ENTRY>& port_map = WYS_INFO::get_port_map(type, 1);
    // The smaller of the two counts is taken so that the loop cannot index past the end of the
    // port map.
    int count = std::min<int>(WYS_INFO::get_maximum_input(type, 1), static_cast<int>(port_map.size()));
    int atom_type = DBS_TRANSLATOR::get_atom_type_by_wysiwyg_type(type);
    DDM_UNFOLDING_UTIL unfolding(module->get_db());
    std::string full_name = unfolding.get_one_full_path_name(wysiwyg);
    DDM_MODULE* parent = wysiwyg->get_parent();

    std::unique_ptr<MSG_POST> must_connect;
    std::unique_ptr<MSG_POST> requires_ini;

    for (int e = 0; e < count; ++e) {
        const WYS_PORT_MAP_ENTRY& entry = port_map[static_cast<size_t>(e)];
        int p = entry.port_type;
        if (!WYS_INFO::use_generic_port_dv_handler(type, p, 1)) continue;
        bool restricted = WYS_INFO::is_port_ini_restricted(type, p, 1);
        bool ini_on = false;
        // The setting is looked up only for restricted ports. For others ini_on stays false and is
        // not used, as the test below asks for restricted first.
        if (restricted) ini_on = cfg_is_on(WYS_INFO::get_port_ini_restricted_string(type, p, 1).c_str());
        if (entry.width <= 0) continue;
        bool disconnect_dv = WYS_INFO::disconnect_port_if_using_dv(type, p, 1);
        std::string port_name = CDB_ATOM_DEFINITIONS::get_input_port_string(atom_type, p);

        for (int b = 0; b < entry.width; ++b) {
            DDM_INST_PORT* iport = find_wys_inst_port(wysiwyg, port_name, b, true);
            // Port type 8 has a second chance under the name belonging to type 41, and then only
            // as a single port, not as a bus.
            if (!iport && p == 8)
                iport = find_wys_inst_port(wysiwyg, CDB_ATOM_DEFINITIONS::get_input_port_string(atom_type, 41), b,
                                           false);
            if (!iport) {
                std::string text = nlutil_safe_sprintf(
                    "Error: Can't find inst port %s (port type: %d, %s) of instance %s (atom: %s)", port_name, p,
                    WYS_INFO::get_port_type_name(p), full_name, module->get_name(DDM_NAME_STYLE()));
                // The code below uses iport without a further test and so relies on this report
                // not returning.
                MSG_INTERNAL_ERROR::report(text, "NLUTIL", k_src, __LINE__);
            }
            bool connected = iport->get_net() != nullptr;
            std::string iport_name = iport->get_name(DDM_NAME_STYLE());

            if (restricted && !ini_on) {
                // While its setting is off, a restricted port may be open or wired to its default.
                // With default_0 set, a plain pin on ground passes, but an inverted pin on ground
                // sees 1 and is reported. Accepted ports are left as they are; no default is
                // connected.
                bool accepted = !connected || ((!entry.default_0 || sees(iport, false)) &&
                                               (!entry.default_1 || sees(iport, true)));
                if (accepted) continue;
                nlutil_debug_msg(2, "Port %s of WYSIWYG %s INI is not enabled and is not connected to its default value",
                                 iport_name.c_str(), full_name.c_str());
                // The heading message is made on the first offending port and later ones are added
                // to it, so one instance yields one message of this kind.
                if (!requires_ini)
                    requires_ini.reset(NLUTIL_MSG::ENLUTIL_ATOM_HAS_PORTS_THAT_REQUIRE_INI(full_name));
                requires_ini->add_msg(NLUTIL_MSG::ENLUTIL_ATOM_PORT_REQUIRES_INI(full_name, iport_name));
                continue;
            }
            if (disconnect_dv) {
                // For these ports a connection that merely repeats the default is removed. Any
                // other connection stays, and an open port stays open.
                if (connected && ((sees(iport, false) && entry.default_0) || (sees(iport, true) && entry.default_1)))
                    iport->disconnect();
                continue;
            }
            if (WYS_INFO::user_must_connect_port(type, p, 1)) {
                if (connected) continue;
                nlutil_debug_msg(2, "User must connect port %s of WYSIWYG %s", iport_name.c_str(), full_name.c_str());
                if (!must_connect)
                    must_connect.reset(NLUTIL_MSG::ENLUTIL_ATOM_HAS_PORTS_THAT_USER_MUST_CONNECT(full_name));
                must_connect->add_msg(NLUTIL_MSG::ENLUTIL_ATOM_USER_MUST_CONNECT_PORT(full_name, iport_name));
                continue;
            }
            // A user's connection is never overridden; only open ports reach the defaults below.
            if (connected) continue;
            // The constant net belongs to the parent, because that is the module whose nets the
            // instance's pins connect to. If both defaults are set, 0 wins; if neither is, the
            // port stays open.
            if (entry.default_0) iport->connect(nlutil_get_or_create_constant_net(parent, false));
            else if (entry.default_1) iport->connect(nlutil_get_or_create_constant_net(parent, true));
        }
    }
    bool ok = true;
    for (auto* msg : {&must_connect, &requires_ini}) {
        if (!*msg) continue;
        // release() gives up ownership, so the message is nlutil_post's from here on and is not
        // deleted by the unique_ptr.
        nlutil_post(msg->release());
        ok = false;
    }
    return ok;
}
