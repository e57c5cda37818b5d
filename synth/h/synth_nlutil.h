// Design-model utility functions of synth_nlutil: primitive type queries and
// port access, constants, drivers and fanout, creating, changing and
// inserting primitives, names, whole-module passes, WYSIWYG input defaults,
// netlist statistics and the bus finder. All work on the design data model
// (ddm/ddm.h); objects belong to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ddm/ddm.h"
#include "gtn/gtn.h"
#include "sgate/sgate.h"
#include "vesk_export.h"
#include "wys/wys.h"

// Works directly on the design model through free functions that keep no object of their own: a
// caller asks what cell an instance has, fetches inst ports, follows their nets to drivers, loads
// or constants, then creates, rewires or replaces primitives. The cell module carries the shared
// facts, so the inline helpers at the end go from instance to cell, read a property or port index
// there, and come back to the instance for the actual port. Port lookups can yield null and type
// queries accept one gate kind, so callers establish the kind first and test the port before using
// it.
class MSG_POST;

// ---------------------------------------------------------------------------
// Type queries (internal error on another gate type)
NLUTIL_EXPORT CDB_COMB_TYPE nlutil_get_comb_type(const DDM_MODULE* module);
// The argument is the cell, not the instance. Code that holds an instance goes through the inline
// nlutil_get_inst_buffer_type below, which passes inst->get_module().
NLUTIL_EXPORT CDB_BUFFER_TYPE nlutil_get_buffer_type(const DDM_MODULE* module);
NLUTIL_EXPORT CDB_OPER_TYPE nlutil_get_oper_type(const DDM_MODULE* module);
NLUTIL_EXPORT CDB_IO_BUF_TYPE nlutil_get_io_buf_type(const DDM_MODULE* module);
NLUTIL_EXPORT CDB_WYSIWYG_TYPE nlutil_get_wysiwyg_type(const DDM_MODULE* module);

// Instance predicates answer yes or no, so unlike the type queries above they suit a caller that
// does not yet know the kind of gate it holds.
NLUTIL_EXPORT bool nlutil_is_state_ff(const DDM_INSTANCE* inst);
NLUTIL_EXPORT bool nlutil_represents_wys_or_prim(const DDM_INSTANCE* inst);
NLUTIL_EXPORT bool nlutil_is_wys(const DDM_INSTANCE* inst);
NLUTIL_EXPORT bool nlutil_is_wys_ff(const DDM_INSTANCE* inst);
NLUTIL_EXPORT bool nlutil_is_single_output_primitive(const DDM_INSTANCE* inst);
NLUTIL_EXPORT bool nlutil_is_multi_output_primitive(const DDM_INSTANCE* inst);
// Unsigned, like the index nlutil_get_iport takes: with a count of 0, count - 1 is 4294967295 and
// not -1, so a downward loop needs its own test for zero.
NLUTIL_EXPORT unsigned nlutil_get_iport_count(const DDM_INSTANCE* inst);
NLUTIL_EXPORT bool nlutil_is_signed(const DDM_INSTANCE* inst);

NLUTIL_EXPORT bool nlutil_comb_is_inverted(const DDM_INSTANCE* inst);
NLUTIL_EXPORT void nlutil_set_comb_is_inverted(DDM_INSTANCE* inst, bool inverted);
NLUTIL_EXPORT CDB_USE_DEDICATED_HARDWARE_TYPE nlutil_get_dedicated_hardware_type(const DDM_INSTANCE* inst);
NLUTIL_EXPORT void nlutil_set_dedicated_hardware_type(DDM_INSTANCE* inst, CDB_USE_DEDICATED_HARDWARE_TYPE type);

// Port access
NLUTIL_EXPORT DDM_INST_PORT* nlutil_get_iport(const DDM_INSTANCE* inst, unsigned i);
NLUTIL_EXPORT DDM_INST_PORT* nlutil_get_oport(const DDM_INSTANCE* inst, unsigned i);
NLUTIL_EXPORT DDM_INST_PORT* nlutil_get_single_oport(const DDM_INSTANCE* inst);
NLUTIL_EXPORT DDM_INST_PORT* nlutil_get_dff_oport(const DDM_INSTANCE* inst);
NLUTIL_EXPORT DDM_INST_PORT* nlutil_get_dff_data(const DDM_INSTANCE* inst);
NLUTIL_EXPORT DDM_INST_PORT* nlutil_get_dff_clk(const DDM_INSTANCE* inst);
NLUTIL_EXPORT DDM_INST_PORT* nlutil_get_dff_clr(const DDM_INSTANCE* inst);
NLUTIL_EXPORT DDM_INST_PORT* nlutil_get_dff_pre(const DDM_INSTANCE* inst);
NLUTIL_EXPORT DDM_INST_PORT* nlutil_get_dff_ena(const DDM_INSTANCE* inst);
NLUTIL_EXPORT DDM_INST_PORT* nlutil_get_dff_adat(const DDM_INSTANCE* inst);
NLUTIL_EXPORT DDM_INST_PORT* nlutil_get_dff_ald(const DDM_INSTANCE* inst);
NLUTIL_EXPORT DDM_INST_PORT* nlutil_get_dff_sclr(const DDM_INSTANCE* inst);
NLUTIL_EXPORT DDM_INST_PORT* nlutil_get_dff_sld(const DDM_INSTANCE* inst);
NLUTIL_EXPORT DDM_INST_PORT* nlutil_get_latch_oport(const DDM_INSTANCE* inst);
NLUTIL_EXPORT DDM_INST_PORT* nlutil_get_latch_data(const DDM_INSTANCE* inst);
NLUTIL_EXPORT DDM_INST_PORT* nlutil_get_latch_ena(const DDM_INSTANCE* inst);
NLUTIL_EXPORT DDM_INST_PORT* nlutil_get_latch_enaena(const DDM_INSTANCE* inst);
NLUTIL_EXPORT DDM_INST_PORT* nlutil_get_latch_clr(const DDM_INSTANCE* inst);
NLUTIL_EXPORT DDM_INST_PORT* nlutil_get_latch_pre(const DDM_INSTANCE* inst);
NLUTIL_EXPORT DDM_INST_PORT* nlutil_get_mux_oport(const DDM_INSTANCE* inst);
NLUTIL_EXPORT DDM_INST_PORT* nlutil_get_mux_d0(const DDM_INSTANCE* inst);
NLUTIL_EXPORT DDM_INST_PORT* nlutil_get_mux_d1(const DDM_INSTANCE* inst);
NLUTIL_EXPORT DDM_INST_PORT* nlutil_get_mux_sel(const DDM_INSTANCE* inst);
NLUTIL_EXPORT DDM_INST_PORT* nlutil_get_csum_sout(const DDM_INSTANCE* inst);
NLUTIL_EXPORT DDM_INST_PORT* nlutil_get_csum_cout(const DDM_INSTANCE* inst);
NLUTIL_EXPORT DDM_INST_PORT* nlutil_get_csum_sin(const DDM_INSTANCE* inst);
NLUTIL_EXPORT DDM_INST_PORT* nlutil_get_csum_cin(const DDM_INSTANCE* inst);
NLUTIL_EXPORT DDM_INST_PORT* nlutil_get_iobuf_data(const DDM_INSTANCE* inst);
NLUTIL_EXPORT DDM_INST_PORT* nlutil_get_iobuf_ena(const DDM_INSTANCE* inst);
// The bus comes first and the index is relative to that bus, so it is not interchangeable with the
// plain input number given to nlutil_get_iport.
NLUTIL_EXPORT DDM_INST_PORT* nlutil_get_inst_port(const DDM_INSTANCE* inst, DDM_PORT_BUS* bus, int index);
NLUTIL_EXPORT DDM_PORT_BUS* nlutil_get_oper_port_bus(const DDM_INSTANCE* inst, const char* name);
NLUTIL_EXPORT DDM_INST_PORT* nlutil_get_adder_cin(const DDM_INSTANCE* inst);
NLUTIL_EXPORT DDM_INST_PORT* nlutil_get_adder_cout(const DDM_INSTANCE* inst);

// ---------------------------------------------------------------------------
// Constants, drivers and fanout
NLUTIL_EXPORT DDM_NET* nlutil_get_or_create_constant_net(DDM_MODULE* module, bool value);
// Gives two answers: the return says whether the port is constant, *value says which constant.
// Read *value only after a true return, as nlutil_iport_is_vcc and nlutil_iport_is_gnd do.
NLUTIL_EXPORT bool nlutil_is_const(const DDM_INST_PORT* iport, bool* value);
NLUTIL_EXPORT bool nlutil_is_const(const DDM_PORT* port, bool* value);
// The four overloads differ only in the pointer type, so a bare nullptr is ambiguous and does not
// compile; pass a typed pointer.
NLUTIL_EXPORT bool nlutil_has_fanout(const DDM_NET* net);
NLUTIL_EXPORT bool nlutil_has_fanout(const DDM_INST_PORT* iport);
NLUTIL_EXPORT bool nlutil_has_fanout(const DDM_PORT* port);
NLUTIL_EXPORT bool nlutil_has_fanout(const DDM_INSTANCE* inst);
NLUTIL_EXPORT DDM_INST_PORT* nlutil_get_first_fanout(DDM_NET* net);
// Signed, while nlutil_get_number_of_connections is unsigned. Comparing the two directly converts
// this result to unsigned, which turns a negative value into a very large one.
NLUTIL_EXPORT int nlutil_get_number_of_fanout(const DDM_INST_PORT* iport);
NLUTIL_EXPORT unsigned nlutil_get_number_of_connections(const DDM_NET* net);
// A net may be driven by an instance's port or by a port of the module itself, hence two out
// pointers. With no return value they are the only answer: set both to null before the call and
// test both afterwards.
NLUTIL_EXPORT void nlutil_get_driver(const DDM_NET* net, DDM_INST_PORT** driver_inst_port, DDM_PORT** driver_port);
NLUTIL_EXPORT bool nlutil_has_at_least_n_drivers(const DDM_NET* net, int n);
// Drivers are split over two lists by kind, so both must be looked at: a net driven by one inst
// port and one module port has one entry in each.
NLUTIL_EXPORT int nlutil_get_all_drivers(const DDM_NET* net, std::vector<DDM_INST_PORT*>* inst_ports,
                                         std::vector<DDM_PORT*>* ports);
NLUTIL_EXPORT bool nlutil_is_connected(const DDM_NET* net);
NLUTIL_EXPORT bool nlutil_has_real_source(const DDM_NET* net);
// Source first, destination second. Both have the same type, so the compiler does not notice
// swapped arguments; the same holds for nlutil_move_fanin.
NLUTIL_EXPORT void nlutil_copy_fanin(DDM_INST_PORT* from_iport, DDM_INST_PORT* to_iport);
NLUTIL_EXPORT void nlutil_move_fanin(DDM_INST_PORT* from_iport, DDM_INST_PORT* to_iport);
NLUTIL_EXPORT void nlutil_swap_fanin(DDM_INST_PORT* a, DDM_INST_PORT* b);
NLUTIL_EXPORT void nlutil_swap_fanouts(DDM_INST_PORT* a, DDM_INST_PORT* b);
NLUTIL_EXPORT void nlutil_invert_all_fanouts(DDM_NET* net);
NLUTIL_EXPORT bool nlutil_same_source(DDM_INST_PORT* a, DDM_INST_PORT* b);
NLUTIL_EXPORT bool nlutil_opposite_source(DDM_INST_PORT* a, DDM_INST_PORT* b);
// True covers both relations, and *opposite tells them apart. A caller that replaces one port's
// source by the other's has to add an inversion when it is set.
NLUTIL_EXPORT bool nlutil_same_or_opposite_source(DDM_INST_PORT* a, DDM_INST_PORT* b, bool* opposite);

// ---------------------------------------------------------------------------
// Creating primitives (new, unconnected). Decoders and multiplexers take at
// most 31 address / select lines: a larger width posts an error and gives
// null instead of a wrapped power of two.
NLUTIL_EXPORT DDM_INSTANCE* nlutil_create_comb(DDM_MODULE* module, CDB_COMB_TYPE type, unsigned num_inputs,
                                               const std::string& name, bool synthesized);
NLUTIL_EXPORT DDM_INSTANCE* nlutil_create_buffer(DDM_MODULE* module, CDB_BUFFER_TYPE type, const std::string& name,
                                                 bool synthesized);
NLUTIL_EXPORT DDM_INSTANCE* nlutil_create_io_buffer(DDM_MODULE* module, CDB_IO_BUF_TYPE type,
                                                    const std::string& name, bool synthesized);
NLUTIL_EXPORT DDM_INSTANCE* nlutil_create_carry_sum(DDM_MODULE* module, const std::string& name, bool synthesized);
NLUTIL_EXPORT DDM_INSTANCE* nlutil_create_dff(DDM_MODULE* module, const std::string& name, bool synthesized);
NLUTIL_EXPORT DDM_INSTANCE* nlutil_create_latch(DDM_MODULE* module, const std::string& name, bool synthesized);
// The width counts address lines, not outputs: 3 lines decode to 2^3 = 8 outputs. Test the result
// before naming or connecting it, since a width of 32 gives null.
NLUTIL_EXPORT DDM_INSTANCE* nlutil_create_decoder(DDM_MODULE* module, unsigned address_width,
                                                  const std::string& name, bool synthesized);
// select_width counts select lines, not data inputs: 3 selects choose among 8 data inputs. At the
// limit of 31 the data count is 2^31 = 2147483648, which still fits 32 unsigned bits, while 2^32
// does not.
NLUTIL_EXPORT DDM_INSTANCE* nlutil_create_mux(DDM_MODULE* module, unsigned select_width, const std::string& name,
                                              bool synthesized);
NLUTIL_EXPORT DDM_INSTANCE* nlutil_create_selector(DDM_MODULE* module, unsigned width, const std::string& name,
                                                   bool synthesized);

// Changing primitives (the removed ports must be unconnected). A narrowing
// to 32 or more lines posts an error and changes nothing.
NLUTIL_EXPORT void nlutil_change_comb(DDM_INSTANCE* inst, CDB_COMB_TYPE comb_type, unsigned num_inputs);
// Unlike the other change functions this one returns an instance. Go on with the returned pointer
// and do not assume that buf still stands for the buffer.
NLUTIL_EXPORT DDM_INSTANCE* nlutil_change_buffer_type(DDM_INSTANCE* buf, CDB_BUFFER_TYPE type);
// Returns nothing, so a refused width shows only as a posted error. Check the width beforehand if
// later steps rely on the new shape.
NLUTIL_EXPORT void nlutil_change_decoder(DDM_INSTANCE* inst, unsigned num_inputs);
// Dropping from 3 to 2 select lines takes the data inputs from 8 to 4, so four data ports and one
// select port have to be disconnected before the call.
NLUTIL_EXPORT void nlutil_change_mux(DDM_INSTANCE* inst, unsigned num_sel);
NLUTIL_EXPORT void nlutil_change_selector(DDM_INSTANCE* inst, unsigned num_sel);

// Buffers and wires
NLUTIL_EXPORT DDM_INSTANCE* nlutil_insert_buffer(DDM_MODULE* module, CDB_BUFFER_TYPE type, DDM_NET* net,
                                                 const std::string& name);
// Chosen by the type of the third argument: a whole net, one inst port or one module port. The
// choice decides which connections the buffer sits in front of, so check the variable's type when
// editing a call.
NLUTIL_EXPORT DDM_INSTANCE* nlutil_insert_buffer(DDM_MODULE* module, CDB_BUFFER_TYPE type, DDM_INST_PORT* port,
                                                 const std::string& name);
NLUTIL_EXPORT DDM_INSTANCE* nlutil_insert_buffer(DDM_MODULE* module, CDB_BUFFER_TYPE type, DDM_PORT* port,
                                                 const std::string& name);
NLUTIL_EXPORT DDM_INSTANCE* nlutil_insert_wire(DDM_NET* net, DDM_NET** new_net);
// Input port first, output port second; the types are equal, so a swap compiles. The net is the
// return value, and an instance is reported through *inserted.
NLUTIL_EXPORT DDM_NET* nlutil_short_iport_to_oport(DDM_INST_PORT* iport, DDM_INST_PORT* oport,
                                                   DDM_INSTANCE** inserted);
NLUTIL_EXPORT void nlutil_set_src_location_from_net(DDM_INSTANCE* inst, DDM_NET* net);

// Names, hierarchy paths and message locations
NLUTIL_EXPORT bool nlutil_name_is_synthesized(const std::string& name);
NLUTIL_EXPORT std::string nlutil_create_name(const std::string& name, bool synthesized);
NLUTIL_EXPORT std::string nlutil_get_module_string(const DDM_MODULE* module);
NLUTIL_EXPORT std::string nlutil_get_port_string(const DDM_PORT* port);
NLUTIL_EXPORT std::string nlutil_get_inst_port_string(const DDM_INST_PORT* iport, bool with_instance);
NLUTIL_EXPORT std::string nlutil_get_instance_string(const DDM_INSTANCE* inst);
NLUTIL_EXPORT std::string nlutil_get_net_string(const DDM_NET* net);
// sub_type is a plain int because its meaning depends on type: the same number names different
// things for a comb gate and for a buffer. The two must come from the same cell.
NLUTIL_EXPORT std::string nlutil_get_string_type_name(CDB_SGATE_TYPE type, int sub_type);
NLUTIL_EXPORT std::string nlutil_get_string_type_name(const DDM_MODULE* module);
NLUTIL_EXPORT std::string nlutil_get_string_type_name(const DDM_INSTANCE* inst);
NLUTIL_EXPORT std::string nlutil_get_string_type_name(const DDM_PORT* port);
NLUTIL_EXPORT std::string nlutil_get_string_type_name(const DDM_PORT_BUS* bus);
NLUTIL_EXPORT DDM_INSTANCE* nlutil_get_first_instance_of(const DDM_MODULE* module);
NLUTIL_EXPORT std::string nlutil_get_first_hpath(const DDM_INSTANCE* inst);
// A module instantiated several times has several paths and this gives one of them, which suits
// messages but not a key that must identify each occurrence.
NLUTIL_EXPORT std::string nlutil_get_first_hpath(const DDM_MODULE* module);
NLUTIL_EXPORT void nlutil_add_msg_location(MSG_POST* message, const std::string& file, int line);

// Whole-module passes
NLUTIL_EXPORT bool nlutil_module_changed(DDM_MODULE* module, std::string* name, unsigned* instance_count,
                                         unsigned* type_sum, unsigned* reserved, unsigned* connected_inputs,
                                         unsigned* net_hash);
NLUTIL_EXPORT void nlutil_connect_undriven_nets(DDM_MODULE* module, bool merge);
NLUTIL_EXPORT void nlutil_remove_unused_buses(DDM_MODULE* module);

// WYSIWYG input-port defaults; false when an error was posted.
NLUTIL_EXPORT bool nlutil_set_input_port_default_for_wysiwyg(DDM_INSTANCE* wysiwyg);

// Instance property "GTN:APP:is_user_declared" (false when absent).
NLUTIL_EXPORT bool nlutil_is_user_declared(const DDM_INSTANCE* inst);

// Statistics as debug lines (tag "NLUTIL", level 2) and the bus finder.
NLUTIL_EXPORT void nlutil_dump_stats(const DDM_MODULE* module, int max_depth, const std::string& label);
NLUTIL_EXPORT void nlutil_dump_stats(DDM_DB* db, int max_depth, const std::string& label);
NLUTIL_EXPORT void nlutil_find_buses(DDM_MODULE* module);
// Forgets the memory-initialisation files read so far and the failures
// reported (a new compile; nlutil_mif.h).
NLUTIL_EXPORT void nlutil_reset_mif_state();

// ---------------------------------------------------------------------------
// Inline helpers used by the sweep and the other libraries.

inline CDB_COMB_TYPE nlutil_get_inst_comb_type(DDM_INSTANCE* inst) { return nlutil_get_comb_type(inst->get_module()); }
// Reads the type from the instance's current cell at each call, so a value kept from before a
// change of cell may be stale. inst is dereferenced and must not be null.
inline CDB_BUFFER_TYPE nlutil_get_inst_buffer_type(DDM_INSTANCE* inst) {
    return nlutil_get_buffer_type(inst->get_module());
}
inline CDB_OPER_TYPE nlutil_get_inst_oper_type(DDM_INSTANCE* inst) { return nlutil_get_oper_type(inst->get_module()); }

// An absent property and a stored false give the same result. The property must hold a bool when
// present: std::get throws on a variant holding another type, so this is stricter than
// nlutil_get_bool_property, which is described as reading false then.
inline bool nlutil_get_module_bool_property(const DDM_MODULE* module, const std::string& name) {
    const DDM_PROP_VALUE* v = module->find_property_ptr(name);
    return v ? std::get<bool>(*v) : false;
}
// The same pattern for int: absent reads 0, and a value of another type throws. Callers that must
// tell a missing property from a stored 0 have to call find_property_ptr themselves.
inline int nlutil_get_module_int_property(const DDM_MODULE* module, const std::string& name) {
    const DDM_PROP_VALUE* v = module->find_property_ptr(name);
    return v ? std::get<int>(*v) : 0;
}
// Cell properties read on every visit of a gate, as names made once.
inline const std::string k_nlutil_prop_num_inputs{"GTN:LIB:num_inputs"};
// An inline variable is one object shared by all sources that include the header, and passing it
// by reference spares building a string from the literal at each lookup.
inline const std::string k_nlutil_prop_input_left_index{"GTN:LIB:input_left_index"};
// The count belongs to the cell, so instances of one cell share it. A cell without the property
// counts as 0 inputs, and a loop over its inputs does nothing.
inline int nlutil_get_num_inputs(const DDM_INSTANCE* inst) {
    return nlutil_get_module_int_property(inst->get_module(), k_nlutil_prop_num_inputs);
}
// Absent reads 0, which cannot be told from a stored index of 0.
inline int nlutil_get_input_left_index(const DDM_INSTANCE* inst) {
    return nlutil_get_module_int_property(inst->get_module(), k_nlutil_prop_input_left_index);
}
// Takes two steps: the cell translates input number i into a port index, then the instance gives
// its own port at that index. If i = 2 maps to index 5, the result is inst port 5; a negative
// index gives null.
inline DDM_INST_PORT* nlutil_get_prim_iport(DDM_INSTANCE* inst, unsigned i) {
    int index = gtn_get_prim_input_index(inst->get_module(), i);
    // The sign is tested before the cast, because -1 as uint32_t would become 4294967295 and be
    // looked up as a real index.
    return index < 0 ? nullptr : inst->get_inst_port_by_index(static_cast<uint32_t>(index));
}
// Same translation for outputs through the cell's output mapping, so output 0 need not be inst
// port 0. Null when the cell reports a negative index.
inline DDM_INST_PORT* nlutil_get_prim_oport(DDM_INSTANCE* inst, unsigned i) {
    int index = gtn_get_prim_output_index(inst->get_module(), i);
    return index < 0 ? nullptr : inst->get_inst_port_by_index(static_cast<uint32_t>(index));
}
// Not the opposite of nlutil_iport_is_gnd: for a port on an ordinary signal both are false.
// Negating one does not give the other.
inline bool nlutil_iport_is_vcc(DDM_INST_PORT* iport) {
    // Starts at the value that fails the test, so the result is true only if nlutil_is_const both
    // reports a constant and sets v to true.
    bool v = false;
    return nlutil_is_const(iport, &v) && v;
}
inline bool nlutil_iport_is_gnd(DDM_INST_PORT* iport) {
    // Starts at true for the mirrored reason: without a written false the port is not taken for
    // ground.
    bool v = true;
    return nlutil_is_const(iport, &v) && !v;
}
// False has three causes: no port, no net on it, or a constant net. It therefore accepts the null
// that nlutil_get_prim_iport may return, and a false result does not prove a constant.
inline bool nlutil_iport_has_non_const_net(DDM_INST_PORT* iport) {
    // The order matters: each test guards the dereference in the next. gtn_is_const gets a null
    // value pointer because only whether the net is constant counts here, not which constant.
    return iport && iport->get_net() && !gtn_is_const(iport->get_net(), nullptr);
}
// Asks from a module port, where nlutil_has_real_source asks from a net.
NLUTIL_EXPORT bool nlutil_oport_has_real_source(DDM_PORT* output_port);
// Returns nothing; an instance added for the inversion is reported only through *inserted, so a
// caller that has to name or track it must pass the pointer.
NLUTIL_EXPORT void nlutil_invert_oport_loads(DDM_INST_PORT* oport, DDM_INSTANCE** inserted);
