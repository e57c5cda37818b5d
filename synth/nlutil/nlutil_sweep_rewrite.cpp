// The sweep's instance dispatch, the rewrites every rule changes the design
// through, and the constant arithmetic on bit vectors.
#include "cfg/cfg.h"
#include "gtn/gtn.h"
#include "msg/msg.h"
#include "nlutil_sweep_internal.h"
#include "synth_nlutil_helper_sys.h"

namespace {

using nlutil_sweep_detail::eff_const;
// Dispatches one instance at a time to the sweep rule for its gate type, and holds the netlist
// edits those rules make plus bit-vector arithmetic for constant operands. An edit either ties an
// output to a constant or joins it to an input's net. Both paths store the sweep records that
// explain the change before pins are cut or nets merged, since the old connections are gone
// afterwards. Ties to a constant end in tie_net_to_constant, which merges the net into the
// module's constant net or, if another driver remains, adds a constant driver. Bit vectors hold
// the least significant bit at index 0.
constexpr const char* k_src = NLUTIL_SWEEP_SRC;


}  // namespace

// ---------------------------------------------------------------------------
// Dispatch

bool NLUTIL_SWEEP::sweep_inst(DDM_INSTANCE* inst) {
    // Instances marked stable or carrying the don't-sweep property leave before the visit counter,
    // so inst_visited counts only those that reach the dispatch.
    if (is_stable(inst)) return false;
    if (nlutil_get_bool_property(inst, nlutil_sweep_detail::k_prop_dont_sweep)) return false;
    ++m_stats.inst_visited;
    DDM_MODULE* m = inst->get_module();
    bool changed = false;
    switch (gtn_get_sgate_type(m)) {
    case CDB_SGATE_BUFFER_ENUM: changed = sweep_buffer(inst); break;
    case CDB_SGATE_COMB_ENUM: changed = sweep_comb(inst); break;
    case CDB_SGATE_DFF_ENUM: changed = sweep_dff(inst); break;
    case CDB_SGATE_MUX_ENUM: changed = sweep_mux(inst); break;
    case CDB_SGATE_CARRY_SUM_ENUM: changed = sweep_carry_sum(inst); break;
    case CDB_SGATE_LATCH_ENUM: changed = sweep_latch(inst); break;
    case CDB_SGATE_STATE_ENUM:
        MSG_INTERNAL_ERROR::report("Didn't expect STATE instance " + inst->get_name() + " (module " +
                                       inst->get_parent()->get_name(),
                                   "NLUTIL", k_src, __LINE__);
    case CDB_SGATE_OPERATOR_ENUM:
        switch (gtn_get_sgate_sub_type(m)) {
        case CDB_OPER_ADDITION: changed = sweep_oper_add(inst); break;
        case CDB_OPER_MULTIPLY: changed = sweep_oper_mult(inst); break;
        case CDB_OPER_MUX: changed = sweep_oper_mux(inst); break;
        case CDB_OPER_SELECTOR: changed = sweep_oper_select(inst); break;
        case CDB_OPER_DECODER: changed = sweep_oper_decode(inst); break;
        case CDB_OPER_BUS_IN:
        case CDB_OPER_BUS_OUT:
        case CDB_OPER_REG_SEC_SIG_PROXY: MSG_INTERNAL_ERROR::report("Unexpected operator", "NLUTIL", k_src, __LINE__);
        default: break;  // EQUAL among them: the model compares words with it
        }
        break;
    default: break;
    }
    // A rule must return true for any rewrite it makes, because both the swept count and the
    // caller's view of progress rest on this flag.
    if (changed) ++m_stats.inst_swept;
    return changed;
}

// ---------------------------------------------------------------------------
// Common rewrites

DDM_NET* NLUTIL_SWEEP::get_constant_net(DDM_MODULE* module, bool value) {
    // One pair per module caches the constant nets: first holds the 0 net, second the 1 net. Each
    // is looked up or created on first request and reused afterwards, so the cached pointers must
    // stay valid while the sweep runs.
    auto& slot = m_const_nets[module];
    DDM_NET*& net = value ? slot.second : slot.first;
    if (!net) net = nlutil_get_or_create_constant_net(module, value);
    SWEEP_CHECK(net);
    return net;
}

// The ids go onto the net while the pin still leads to it. Constant nets are skipped, as they are
// shared by unrelated readers in the module and one pin's reason would say nothing about the
// others.
void NLUTIL_SWEEP::disconnect_inst_port(DDM_INST_PORT* iport, const NLUTIL_IDS& ids) {
    DDM_NET* net = iport->get_net();
    if (net && !sweep_net_is_const(net, nullptr)) store_sweep_records(net, ids);
    iport->disconnect();
}

void NLUTIL_SWEEP::disconnect_inst_port_if_stuck_at(DDM_INST_PORT* iport, bool value) {
    bool v = false;
    // The comparison uses the pin's effective constant; a pin that isn't constant, or is constant
    // at the other value, stays connected.
    if (eff_const(iport, &v) && v == value) iport->disconnect();
}

void NLUTIL_SWEEP::connect_inst_port_to_constant(DDM_INST_PORT* iport, bool value, const NLUTIL_IDS& ids) {
    DDM_NET* c = get_constant_net(iport->get_inst()->get_parent(), value);
    DDM_NET* net = iport->get_net();
    if (net && !sweep_net_is_const(net, nullptr)) {
        store_sweep_records(net, ids);
        // The loads of the net lose a reader: their drivers may become
        // fanout-free; readers of this instance see a new input.
    }
    iport->disconnect();
    iport->connect(c);
    // The value passed in is what the pin has to read. A leftover inversion flag would turn a tie
    // to 1 into a 0, so it is cleared.
    gtn_set_iport_invert(iport, false);
    // With a new input the instance may simplify further, so it loses its stable mark and
    // sweep_inst will take it up again.
    stable_erase(iport->get_inst());
}

void NLUTIL_SWEEP::merge_net_into_constant(DDM_NET* net, bool value, const NLUTIL_IDS& ids) {
    // Readers have to be notified while they still hang on this net; after the merge they can't be
    // told apart from the other loads of the constant.
    net_changed(net, ids);
    SWEEP_CHECK(nlutil_sweep_detail::assignments_loaded(net) || !m_check_assignments);
    DDM_NET* c = get_constant_net(net->get_parent(), value);
    remove_sweep_records(net);
    // A net that already is the module's constant net must not be merged into itself.
    if (c == net) return;
    c->merge(net);
}

void NLUTIL_SWEEP::drive_net_from_constant(DDM_NET* net, bool value, const std::string& name, const NLUTIL_IDS& ids) {
    DDM_MODULE* module = net->get_parent();
    // A one-input AND passes its input through unchanged, so it serves as a plain wire from the
    // constant net to the driven net. This keeps the net separate from the shared constant net,
    // which matters when it has other drivers.
    DDM_INSTANCE* wire = nlutil_create_comb(module, CDB_COMB_AND, 1, name, true);
    nlutil_set_src_location_from_net(wire, net);
    m_special_wires.insert(wire);
    nlutil_get_prim_iport(wire, 0)->connect(get_constant_net(module, value));
    nlutil_get_prim_oport(wire, 0)->connect(net);
    // The reason is kept on the wire's input pin. While recording is on, the caller must supply at
    // least one id.
    if (m_record) {
        SWEEP_CHECK(!ids.empty());
        store_sweep_records(nlutil_get_prim_iport(wire, 0), ids);
    }
}

// Callers disconnect the pin or port being replaced first, so a driver found here is a different
// one. For example, a net with two drivers arrives with one left and gets a constant wire beside
// it, while a net with a single driver arrives with none and is merged into the constant.
void NLUTIL_SWEEP::tie_net_to_constant(DDM_NET* net, bool value, const NLUTIL_IDS& ids, const std::string& wire_name,
                                       bool not_really_connected) {
    if (!sweep_net_has_load(net)) return;  // left for the dangling-net pass
    if (nlutil_has_at_least_n_drivers(net, 1)) {
        // A pin that wasn't really connected contributed no value, so the remaining drivers decide
        // the net and no constant is added.
        if (not_really_connected) {
            if (m_verbose && nlutil_debug_msg_enabled(2))
                nlutil_debug_msg(2, "Module %s: multi-driven net %s disconnected from an oport because this oport wasn't really connected",
                                 net->get_parent()->get_name().c_str(), net->name_cstr());
        } else {
            drive_net_from_constant(net, value, wire_name, ids);
        }
        return;
    }
    if (not_really_connected) mark_default_value_loads(net);
    merge_net_into_constant(net, value, ids);
}

void NLUTIL_SWEEP::tie_output_net_to_constant(DDM_INST_PORT* oport, bool value, const NLUTIL_IDS& ids,
                                              bool not_really_connected) {
    DDM_NET* net = oport->get_net();
    if (!net) return;
    load_net_assignments_once(net, true);
    // Loading assignments can put another net on the pin, so the net is read again and loaded as
    // well. The check after that demands that the second load left the connection alone.
    net = oport->get_net();
    SWEEP_CHECK(net);
    load_net_assignments_once(net, true);
    SWEEP_CHECK(net == oport->get_net());
    // This has to precede tie_net_to_constant, which would otherwise count this very pin as a
    // remaining driver.
    oport->disconnect();
    DDM_INSTANCE* inst = oport->get_inst();
    std::string wire_name = inst->get_module()->is_hierarchy() ? "rtl" : inst->get_name();
    tie_net_to_constant(net, value, ids, wire_name, not_really_connected);
}

int NLUTIL_SWEEP::stick_output_to_constant(DDM_INST_PORT* oport, bool value, DDM_INST_PORT* cause,
                                           DDM_INST_PORT* cause2, const NLUTIL_IDS& related,
                                           const std::string& reason, bool not_really_connected) {
    // Works on a copy, so the records gathered from the cause don't leak into the caller's list.
    NLUTIL_IDS list = related;
    if (cause) get_sweep_records(list, cause);
    DDM_INSTANCE* inst = oport->get_inst();
    int id;
    // For a library cell with a single output, the instance as a whole can be recorded as stuck;
    // otherwise the record must name the port, since other outputs may still be live.
    if (dms_get_lib_manager()->is_lib_cell(inst->get_module()) && gtn_get_prim_num_outputs(inst->get_module()) == 1)
        id = record_instance_stuck_at(inst, value ? 1 : 0, cause, cause2, list, reason);
    else
        id = record_inst_port_stuck_at(oport, value, cause, cause2, list, reason);
    tie_output_net_to_constant(oport, value, ids_of(id), not_really_connected);
    return id;
}

void NLUTIL_SWEEP::tie_input_port_net_to_constant(DDM_PORT* port, bool value, int group_id) {
    SWEEP_CHECK(port->is_input());
    DDM_NET* net = port->get_net();
    if (!net) return;
    load_net_assignments_once(net, true);
    net = port->get_net();
    SWEEP_CHECK(net);
    load_net_assignments_once(net, true);
    SWEEP_CHECK(net == port->get_net());
    // Inside the module an input port acts as the net's driver, so it is cut before the remaining
    // drivers are examined.
    port->disconnect();
    tie_net_to_constant(net, value, ids_of(group_id), port->get_name(), false);
}

void NLUTIL_SWEEP::invert_output_loads(DDM_INST_PORT* oport) {
    if (!oport->get_net()) return;
    // A net with other drivers gets a wire of its own first, a special wire.
    DDM_INSTANCE* wire = nullptr;
    nlutil_invert_oport_loads(oport, &wire);
    if (wire) m_special_wires.insert(wire);
    // The net is read afresh from the pin, because an inserted wire may have changed what the
    // output drives. Callers holding the old net pointer must likewise fetch it again.
    net_changed(oport->get_net(), {});
}

// Returns whether the output was rewritten and the id of the record made, or false and -1 if
// nothing was done.
std::pair<bool, int> NLUTIL_SWEEP::wire_output_through_input(DDM_INST_PORT* iport, DDM_INST_PORT* oport,
                                                             bool inverted_marker, DDM_INST_PORT* cause,
                                                             const NLUTIL_IDS& related, const std::string& reason) {
    DDM_NET* in_net = iport->get_net();
    DDM_NET* out_net = oport->get_net();
    // An unconnected input has no net to take over: nothing is done.
    if (!out_net || !in_net || in_net == out_net) return {false, -1};
    DDM_INSTANCE* inst = iport->get_inst();
    load_inst_assignments_once(inst);
    NLUTIL_IDS list = related;
    if (cause) get_sweep_records(list, cause);
    bool v = false;
    // A constant input makes the output constant too, so no nets are joined. The input becomes the
    // main cause and the caller's cause the second one.
    if (eff_const(iport, &v))
        return {true, stick_output_to_constant(oport, v, iport, cause, list, reason, false)};
    int id = record_wired_through_input(inst, iport, inverted_marker, cause, list, reason);
    NLUTIL_IDS second = ids_of(id);
    get_sweep_records(second, iport);
    get_sweep_records(second, inst);
    // The loads will soon read the input net directly, bypassing the pin's inversion, so they must
    // invert instead. With the input net at 1 the output was 0, and inverted loads still see 0
    // after the merge.
    if (gtn_iport_is_inverted(iport)) invert_output_loads(oport);
    out_net = oport->get_net();
    SWEEP_CHECK(in_net && out_net);
    net_changed(out_net, second);
    // Records move to the input net before the merge, as that is the net that takes over the
    // loads.
    move_sweep_records(out_net, in_net);
    iport->disconnect();
    oport->disconnect();
    in_net->merge(out_net);
    return {true, id};
}

// Bit-level counterpart for buses: the caller has already made one record for the whole group, so
// its id is reused and no new one is created. The input pin stays connected unless
// disconnect_input is set, for operands that are still needed.
void NLUTIL_SWEEP::wire_output_bit_through_input(DDM_INST_PORT* iport, DDM_INST_PORT* oport, int group_id,
                                                 bool disconnect_input) {
    DDM_NET* in_net = iport->get_net();
    DDM_NET* out_net = oport->get_net();
    if (!out_net || in_net == out_net) return;
    load_inst_assignments_once(iport->get_inst());
    NLUTIL_IDS list{group_id};
    get_sweep_records(list, iport);
    bool v = false;
    if (eff_const(iport, &v)) {
        tie_output_net_to_constant(oport, v, list, false);
        return;
    }
    if (!in_net) {
        // An unconnected operand bit reads 0.
        tie_output_net_to_constant(oport, false, list, false);
        return;
    }
    if (gtn_iport_is_inverted(iport)) invert_output_loads(oport);
    out_net = oport->get_net();
    SWEEP_CHECK(in_net && out_net);
    net_changed(out_net, list);
    move_sweep_records(out_net, in_net);
    oport->disconnect();
    if (disconnect_input) iport->disconnect();
    in_net->merge(out_net);
}

void NLUTIL_SWEEP::move_inst_port(DDM_INST_PORT* from, DDM_INST_PORT* to) {
    if (!(from && to)) MSG_INTERNAL_ERROR::report("from_iport && to_iport", "NLUTIL", "nlutil_helper", __LINE__);
    move_sweep_records(from, to);
    // The target drops its old net first, and the source keeps its net until the target has joined
    // it. An unconnected source leaves the target unconnected, though the inversion flag is still
    // copied.
    to->disconnect();
    if (from->get_net()) to->connect(from->get_net());
    gtn_set_iport_invert(to, gtn_iport_is_inverted(from));
    from->disconnect();
}

void NLUTIL_SWEEP::get_port_bus_sweep_records(NLUTIL_IDS& list, DDM_INSTANCE* inst, DDM_PORT_BUS* bus) {
    if (!m_record || !bus) return;
    for (DDM_PORT* p : bus->iter_ports()) get_sweep_records(list, inst->get_inst_port_for_port(p));
}

void NLUTIL_SWEEP::delete_uninstantiated_modules(DDM_DB* db) {
    // Candidates are collected first because deallocating a module would disturb the iteration.
    // Use counts are therefore taken before any deletion.
    std::vector<DDM_MODULE*> dead;
    for (DDM_MODULE* m : db->iter_modules())
        if (!m->is_leaf() && m != db->get_top_module() && m->num_instances_of() == 0) dead.push_back(m);
    for (DDM_MODULE* m : dead) m->deallocate();
}

// ---------------------------------------------------------------------------
// Bit vectors

using boost::multiprecision::cpp_int;

cpp_int nlutil_int_from_bits(const NLUTIL_BITS& bits, bool is_signed) {
    cpp_int v = 0;
    // Runs from the top bit down, doubling as it goes: bits 1,1,0,1 from index 0 up give 1, 2, 5,
    // 11. If signed, the set top bit then subtracts 16, giving -5.
    for (size_t i = bits.size(); i-- > 0;) {
        v *= 2;
        if (bits[i]) v += 1;
    }
    if (is_signed && !bits.empty() && bits.back()) {
        cpp_int range = 0;
        bit_set(range, static_cast<unsigned>(bits.size()));
        v -= range;
    }
    return v;
}

void nlutil_bits_from_int(NLUTIL_BITS& bits, const cpp_int& value, bool) {
    // Two's complement of the value, cut to the vector's width.
    size_t n = bits.size();
    cpp_int modulus = 0;
    bit_set(modulus, static_cast<unsigned>(n));
    cpp_int v = value % modulus;
    // The remainder keeps the sign of the value, so negatives are shifted into range. For -3 in 4
    // bits, -3 + 16 = 13, which sets bits 0, 2 and 3.
    if (v < 0) v += modulus;
    for (size_t i = 0; i < n; ++i) bits[i] = bit_test(v, static_cast<unsigned>(i));
}

// The width of out decides how many bits are computed, and a carry beyond it is dropped. Shorter
// operands are extended with their top bit if signed, else with 0; an empty one reads as 0. Signed
// 1,1 (-1) plus 1,0,0 (1) into three bits gives 0,0,0.
void nlutil_add_bits(const NLUTIL_BITS& a, const NLUTIL_BITS& b, bool carry_in, NLUTIL_BITS& out, bool is_signed) {
    auto bit = [&](const NLUTIL_BITS& x, size_t i) -> int {
        if (i < x.size()) return x[i];
        return is_signed && !x.empty() ? x.back() : 0;
    };
    int carry = carry_in ? 1 : 0;
    for (size_t i = 0; i < out.size(); ++i) {
        int sum = carry + bit(a, i) + bit(b, i);
        if (sum > 3) MSG_INTERNAL_ERROR::report("sum <= 3", "NLUTIL", k_src, __LINE__);
        out[i] = sum & 1;
        carry = sum >> 1;
    }
}

// Returns the full product, while out gets only the bits that fit: unsigned 3 times 3 into three
// bits stores 1 but returns 9, so a caller can compare the two to detect a cut result.
cpp_int nlutil_multiply_bits(const NLUTIL_BITS& a, const NLUTIL_BITS& b, NLUTIL_BITS& out, bool is_signed) {
    cpp_int p = nlutil_int_from_bits(a, is_signed) * nlutil_int_from_bits(b, is_signed);
    nlutil_bits_from_int(out, p, is_signed);
    return p;
}

bool nlutil_get_const_port_bus_value(DDM_INSTANCE* inst, DDM_PORT_BUS* pb, NLUTIL_BITS& out) {
    // A missing bus counts as constant and leaves out as the caller prepared it.
    if (!pb) return true;
    if (!(pb->get_left_index() == 0 && pb->is_upwards()))
        MSG_INTERNAL_ERROR::report("pb->get_left_index() == 0 && pb->is_upwards()", "NLUTIL", k_src, __LINE__);
    // The vector only grows; bits beyond the bus width keep their earlier values.
    if (out.size() < static_cast<size_t>(pb->get_size())) out.resize(static_cast<size_t>(pb->get_size()));
    for (int i = 0; i < pb->get_size(); ++i) {
        DDM_INST_PORT* ip = nlutil_get_inst_port(inst, pb, i);
        bool v = false;
        // One non-constant bit fails the whole bus. Lower bits may already have been written by
        // then, so out is meaningful only when the result is true.
        if (!eff_const(ip, &v)) return false;
        out[static_cast<size_t>(i)] = v;
    }
    return true;
}
