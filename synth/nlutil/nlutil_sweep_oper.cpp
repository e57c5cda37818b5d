// The sweep rules of word-level operators: adders and multipliers with
// constant operands, selectors, decoders and wide multiplexers.
#include "cfg/cfg.h"
#include "gtn/gtn.h"
#include "msg/msg.h"
#include "nlutil_sweep_internal.h"
#include "synth_nlutil_helper_sys.h"

namespace {

using nlutil_sweep_detail::eff_const;
constexpr const char* k_src = NLUTIL_SWEEP_SRC;

using boost::multiprecision::cpp_int;

// An empty vector would fall through the loop and count as zero, so it is stopped first as an
// internal error that does not return.
bool all_zero(const NLUTIL_BITS& v) {
    if (v.empty()) MSG_INTERNAL_ERROR::report("!port.empty()", "NLUTIL", k_src, __LINE__);
    for (bool b : v)
        if (b) return false;
    return true;
}
// Index 0 holds the lowest bit: {1,0,0,0} passes, while {0,1,0,0} is 2 and fails in the loop. The
// empty check also protects the final read of v[0].
bool is_one(const NLUTIL_BITS& v) {
    if (v.empty()) MSG_INTERNAL_ERROR::report("!port.empty()", "NLUTIL", k_src, __LINE__);
    for (size_t i = 1; i < v.size(); ++i)
        if (v[i]) return false;
    return v[0];
}
// A bus the cell does not have counts as width 0, so loops bounded by this width do not run.
int width_of(DDM_PORT_BUS* b) { return b ? b->get_size() : 0; }
// Goes from bit i of the cell's bus to the matching pin of this instance. A null port or pin ends
// in an internal error, so callers use the result without a null test.
DDM_INST_PORT* bit_of(DDM_INSTANCE* inst, DDM_PORT_BUS* bus, int i) {
    DDM_PORT* p = (*bus)[i];
    if (!p) MSG_INTERNAL_ERROR::report("port", "NLUTIL", k_src, __LINE__);
    DDM_INST_PORT* ip = inst->get_inst_port_for_port(p);
    if (!ip) MSG_INTERNAL_ERROR::report("inst_port", "NLUTIL", k_src, __LINE__);
    return ip;
}

}  // namespace

// ---------------------------------------------------------------------------
// Adders and multipliers

bool NLUTIL_SWEEP::sweep_oper_add(DDM_INSTANCE* inst) {
    // An adder goes in two cases: both operands constant, where the sum is tied to the outputs, or
    // one operand 0 and no carry in, where the other operand is wired to the output. Every test
    // that can refuse comes before the first edit, so a false return leaves the instance as it
    // was.
    DDM_MODULE* m = inst->get_module();
    // A cell without a carry-in adds no carry; a carry-in that is
    // unconnected or driven by a signal keeps the adder.
    bool c = false;
    DDM_INST_PORT* cin = nullptr;
    if (m->has_property("GTN:LIB:cin_index")) {
        cin = nlutil_get_adder_cin(inst);
        // eff_const counts the pin's inversion, so c is the carry the adder really sees: an
        // inverted carry-in on the ground net gives c = 1.
        if (!eff_const(cin, &c)) return false;
    }
    DDM_INST_PORT* cout = m->has_property("GTN:LIB:cout_index") ? nlutil_get_adder_cout(inst) : nullptr;
    DDM_PORT_BUS* a = m->find_port_bus("a");
    DDM_PORT_BUS* b = m->find_port_bus("b");
    DDM_PORT_BUS* o = m->find_port_bus("o");
    int wo = width_of(o);
    bool is_signed = nlutil_is_signed(inst);
    // ov has one bit more than the output bus, to hold the carry out. With 4-bit unsigned operands
    // 15 and 1 it holds 10000: o gets 0000 and cout, read from ov[4], gets 1.
    NLUTIL_BITS av(static_cast<size_t>(width_of(a))), bv(static_cast<size_t>(width_of(b))),
        ov(static_cast<size_t>(wo) + 1);
    bool a_const = nlutil_get_const_port_bus_value(inst, a, av);
    bool b_const = nlutil_get_const_port_bus_value(inst, b, bv);
    auto tie_outputs = [&](const NLUTIL_BITS& v, const NLUTIL_IDS& ids) {
        for (int i = 0; i < wo; ++i) tie_output_net_to_constant(bit_of(inst, o, i), v[static_cast<size_t>(i)], ids, false);
    };
    if (a_const && b_const) {
        // Signed adders extend their operands with the sign bit.
        nlutil_add_bits(av, bv, c, ov, is_signed);
        // The related records of the inputs are gathered before any edit, because the new record
        // has to name them and the instance is gone at the end.
        NLUTIL_IDS l;
        if (cin) get_sweep_records(l, cin);
        get_port_bus_sweep_records(l, inst, a);
        get_port_bus_sweep_records(l, inst, b);
        // The recorded value is made from the whole of ov, so it includes the carry bit: 16 for 15
        // + 1 on 4 bits, not 0.
        int id = record_instance_stuck_at(inst, nlutil_int_from_bits(ov, false), nullptr, nullptr, l,
                                          "all inputs being stuck");
        tie_outputs(ov, ids_of(id));
        if (cout) tie_output_net_to_constant(cout, ov[static_cast<size_t>(wo)], ids_of(id), false);
        delete_instance(inst, ids_of(id));
        return true;
    }
    // At most one operand is constant from here on. With a carry of 1 the sum is x + 1 even if
    // that constant is 0, and no plain wire gives that.
    if (c) return false;
    DDM_PORT_BUS* zero = nullptr;
    DDM_PORT_BUS* x = nullptr;
    // The case of two constants has already returned, so a constant a means b is the signal, and
    // the other way round. A constant other than 0 leaves both pointers null and the adder is
    // kept.
    if (a_const) {
        if (all_zero(av)) zero = a, x = b;
    } else if (b_const) {
        if (all_zero(bv)) zero = b, x = a;
    }
    if (!zero || !x) return false;
    NLUTIL_IDS l;
    if (cin) get_sweep_records(l, cin);
    get_port_bus_sweep_records(l, inst, zero);
    int r = record_wired_through_bus_input(inst, x, l, zero->get_name() + " being stuck at 0");
    int wx = width_of(x);
    for (int i = 0; i < wo; ++i) {
        if (i < wx) wire_output_bit_through_input(bit_of(inst, x, i), bit_of(inst, o, i), r, true);
        else if (is_signed && wx > 0)
            wire_output_bit_through_input(bit_of(inst, x, wx - 1), bit_of(inst, o, i), r, false);
        else tie_output_net_to_constant(bit_of(inst, o, i), false, {r}, false);
    }
    if (cout) tie_output_net_to_constant(cout, false, {r}, false);
    delete_instance(inst, {r});
    return true;
}

// Tries the cases from strongest to weakest: two constants give a constant product, one factor of
// 0 gives 0 whatever the other is, and a factor whose bits read 1 passes the other through. As in
// the adder rule, nothing is edited before the last test that can return false.
bool NLUTIL_SWEEP::sweep_oper_mult(DDM_INSTANCE* inst) {
    DDM_MODULE* m = inst->get_module();
    DDM_PORT_BUS* a = m->find_port_bus("a");
    DDM_PORT_BUS* b = m->find_port_bus("b");
    DDM_PORT_BUS* o = m->find_port_bus("o");
    int wo = width_of(o);
    NLUTIL_BITS av(static_cast<size_t>(width_of(a))), bv(static_cast<size_t>(width_of(b))),
        ov(static_cast<size_t>(wo));
    bool a_const = nlutil_get_const_port_bus_value(inst, a, av);
    bool b_const = nlutil_get_const_port_bus_value(inst, b, bv);
    bool s = nlutil_is_signed(inst);
    auto tie_outputs = [&](const NLUTIL_IDS& ids) {
        for (int i = 0; i < wo; ++i) tie_output_net_to_constant(bit_of(inst, o, i), ov[static_cast<size_t>(i)], ids, false);
    };
    if (a_const && b_const) {
        // The call serves two uses: ov supplies the bits tied to the outputs, and the returned
        // integer is the value the record keeps.
        cpp_int product = nlutil_multiply_bits(av, bv, ov, s);
        NLUTIL_IDS l;
        get_port_bus_sweep_records(l, inst, a);
        get_port_bus_sweep_records(l, inst, b);
        int id = record_instance_stuck_at(inst, product, nullptr, nullptr, l, "all inputs being stuck");
        tie_outputs(ids_of(id));
        delete_instance(inst, ids_of(id));
        return true;
    }
    DDM_PORT_BUS* one = nullptr;
    DDM_PORT_BUS* x = nullptr;
    if (a_const || b_const) {
        // Exactly one operand is constant here, so k and kv name that one and the other is the
        // signal.
        DDM_PORT_BUS* k = a_const ? a : b;
        const NLUTIL_BITS& kv = a_const ? av : bv;
        if (all_zero(kv)) {
            NLUTIL_IDS l;
            get_port_bus_sweep_records(l, inst, k);
            int id = record_instance_stuck_at(inst, 0, nullptr, nullptr, l,
                                              a_const ? "input a being stuck at 0" : "input b being stuck at 0");
            // ov has not been written on this path, so the outputs are tied to the zero bits it
            // was created with.
            tie_outputs(ids_of(id));
            delete_instance(inst, ids_of(id));
            return true;
        }
        if (is_one(kv)) one = k, x = a_const ? b : a;
    }
    // Any other constant, such as 2 or 3, and two signal operands keep the multiplier.
    if (!one || !x) return false;
    NLUTIL_IDS l;
    get_port_bus_sweep_records(l, inst, one);
    int r = record_wired_through_bus_input(inst, x, l, one->get_name() + " being stuck at 1");
    int wx = width_of(x);
    // The output bits above x are served first, because the loop after this one disconnects the
    // bits of x and the sign bit must still be connected when it is copied. With a signed 4-bit x
    // and an 8-bit o, bits 4 to 7 take x[3]; unsigned, they are tied to 0.
    for (int i = wx; i < wo; ++i) {
        if (s && wx > 0) wire_output_bit_through_input(bit_of(inst, x, wx - 1), bit_of(inst, o, i), r, false);
        else tie_output_net_to_constant(bit_of(inst, o, i), false, {r}, false);
    }
    // When o is narrower than x the loop stops at o, and the upper bits of x are simply dropped
    // with the instance.
    for (int i = 0; i < wx && i < wo; ++i) wire_output_bit_through_input(bit_of(inst, x, i), bit_of(inst, o, i), r, true);
    delete_instance(inst, {r});
    return true;
}

// ---------------------------------------------------------------------------
// Selectors: output = OR of sel[i] AND data[i], selects one-hot.

bool NLUTIL_SWEEP::sweep_oper_select(DDM_INSTANCE* inst) {
    DDM_INST_PORT* out = nlutil_get_prim_oport(inst, 0);
    DDM_PORT_BUS* data = inst->get_module()->find_port_bus("data");
    DDM_PORT_BUS* sel = inst->get_module()->find_port_bus("sel");
    int width = sel ? sel->get_right_index() + 1 : 0;
    // One group id covers all edits of this visit. Every way out has to give it back through
    // release_group_id, saying whether it was used; remove_if does so for the removals and the end
    // of the method for the rest.
    NLUTIL_IDS gids{claim_group_id()};
    NLUTIL_IDS rel;
    std::string reason;
    bool modified = false;
    // A removal takes place only when the output was really stuck or wired;
    // a loop through the operator keeps it (its output would lose its driver).
    auto remove_if = [&](bool done) {
        // After a true answer inst is deleted and the group id released, so the caller has to
        // return at once and touch neither again.
        if (!done) return false;
        delete_instance(inst, gids);
        release_group_id(true);
        return true;
    };
    int live = 0;
    for (int i = 0; i < width; ++i) {
        DDM_INST_PORT* s = bit_of(inst, sel, i);
        DDM_INST_PORT* d = bit_of(inst, data, i);
        bool v = false;
        if (!eff_const(s, &v)) {
            ++live;
        } else if (v) {
            NLUTIL_IDS fresh;
            if (remove_if(wire_output_through_input(d, out, false, s, fresh, "").first || !out->get_net())) return true;
        } else {
            get_sweep_records(rel, s);
            // Data behind a select at 0 cannot reach the output, so its pin is moved off its
            // signal to the constant 0. A pin already on the module's own 0 net without inversion
            // is left alone, which saves a needless edit.
            if (!(d->get_net() && sweep_net_is_const(d->get_net(), nullptr) && !gtn_iport_is_inverted(d) &&
                  d->get_net() == get_constant_net(inst->get_parent(), false)))
                connect_inst_port_to_constant(d, false, gids);
            modified = true;
        }
    }
    if (live == 0) {
        nlutil_debug_msg(2, "Selector %s's selects are all GND. Consider GND", inst->name_cstr());
        stick_output_to_constant(out, false, nullptr, nullptr, rel, "all selects are GND", false);
        return remove_if(true);
    }
    if (live < width) {
        narrow_selector(inst, data, sel, live, gids);
        reason = "selects stuck at 0";
        // The buses, the output pin and the width found earlier belong to the wider selector, so
        // all of them are looked up again. With selects 1 and 3 of four stuck at 0, the width is
        // now 2.
        data = inst->get_module()->find_port_bus("data");
        sel = inst->get_module()->find_port_bus("sel");
        out = nlutil_get_prim_oport(inst, 0);
        width = sel->get_right_index() + 1;
        SWEEP_CHECK(width == live);
    }
    // Exactly one select is 1, so if all data pins have the same source the output equals it
    // whichever select that is. A selector narrowed to width 1 passes without a comparison, since
    // its one select must be the active one.
    bool uniform = true;
    DDM_INST_PORT* d0 = bit_of(inst, data, 0);
    for (int i = 1; i < width && uniform; ++i) uniform = nlutil_same_source(d0, bit_of(inst, data, i));
    if (uniform) {
        for (int i = 1; i < width; ++i) get_sweep_records(rel, bit_of(inst, data, i));
        if (remove_if(wire_output_through_input(d0, out, false, nullptr, rel, "uniform data").first)) return true;
    } else if (width == 2) {
        DDM_INST_PORT* sa = bit_of(inst, sel, 0);
        DDM_INST_PORT* sb = bit_of(inst, sel, 1);
        static const bool opt = cfg_is_on("nlutil_sweep_2to1_sel_opt", false);
        // Of two one-hot selects each is the inverse of the other, so one net can serve both pins.
        // The net with more connections is relieved: with 5 on sa and 2 on sb, sa is reconnected
        // to the source of sb and inverted. Once both pins share a net this test fails, so the
        // step does not repeat.
        if (opt && sa->get_net() != sb->get_net()) {
            unsigned na = nlutil_get_number_of_connections(sa->get_net());
            unsigned nb = nlutil_get_number_of_connections(sb->get_net());
            DDM_INST_PORT* redo = na >= nb ? sa : sb;
            DDM_INST_PORT* keep = na >= nb ? sb : sa;
            disconnect_inst_port(redo, gids);
            nlutil_copy_fanin(keep, redo);
            gtn_invert_iport(redo);
            if (reason.empty()) reason = "modified select lines";
            modified = true;
        }
        bool c0 = false, c1 = false;
        DDM_INST_PORT* da = bit_of(inst, data, 0);
        DDM_INST_PORT* db = bit_of(inst, data, 1);
        // With data 1 and 0 the output equals sa, with 0 and 1 it equals sb. This needs the
        // selects to be provably opposite; the select that is not wired through still contributes
        // its related records as a cause.
        if (nlutil_opposite_source(sa, sb) && eff_const(da, &c0) && eff_const(db, &c1) && c0 != c1) {
            get_sweep_records(rel, da);
            get_sweep_records(rel, db);
            get_sweep_records(rel, c0 ? sb : sa);
            if (remove_if(wire_output_through_input(c0 ? sa : sb, out, false, nullptr, rel, "opposite constant data")
                              .first))
                return true;
        }
    }
    if (modified) record_instance_modified(inst, reason, rel);
    // Only an instance that survived gets here. Marking it stable spares further visits until an
    // edit near it clears the mark.
    mark_inst_stable(inst);
    release_group_id(modified);
    return modified;
}

// Drops each pair whose select is 0 and packs the others downwards in their old order. With
// selects 0 and 2 of four at 0, pair 1 moves to 0 and pair 3 to 1. new_width must equal the number
// of pairs kept, and the instance returned is the one passed in.
DDM_INSTANCE* NLUTIL_SWEEP::narrow_selector(DDM_INSTANCE* inst, DDM_PORT_BUS* data, DDM_PORT_BUS* sel, int new_width,
                                            const NLUTIL_IDS& ids) {
    int width = sel->get_right_index() + 1;
    SWEEP_CHECK(new_width < width);
    int k = 0;
    for (int i = 0; i < width; ++i) {
        DDM_INST_PORT* s = bit_of(inst, sel, i);
        DDM_INST_PORT* d = bit_of(inst, data, i);
        bool v = false;
        if (eff_const(s, &v) && !v) {
            for (DDM_INST_PORT* p : {s, d}) {
                // The pin's own records go, and a signal net that loses this load receives the
                // cause instead. That has to happen before the disconnect, while the pin still
                // knows its net.
                remove_sweep_records(p);
                if (p->get_net() && !sweep_net_is_const(p->get_net(), nullptr)) store_sweep_records(p->get_net(), ids);
                p->disconnect();
            }
            continue;
        }
        // k never passes i, so the target pair was already disconnected or moved away and no live
        // connection is overwritten.
        if (k < i) {
            move_inst_port(s, bit_of(inst, sel, k));
            move_inst_port(d, bit_of(inst, data, k));
        }
        ++k;
    }
    // The width changes only after the packing, since the loop above still reads pins at the old,
    // higher indices.
    nlutil_change_selector(inst, static_cast<unsigned>(new_width));
    return inst;
}

// ---------------------------------------------------------------------------
// Decoders: output d is 1 exactly when the address equals d.

bool NLUTIL_SWEEP::sweep_oper_decode(DDM_INSTANCE* inst) {
    // First clears inversions on the address pins by exchanging outputs, then handles constant
    // address bits: if all are constant the decoder is replaced by constants, if some are it is
    // narrowed.
    DDM_PORT_BUS* addr = inst->get_module()->find_port_bus("i");
    DDM_PORT_BUS* outs = inst->get_module()->find_port_bus("o");
    int aw = addr ? addr->get_right_index() + 1 : 0;
    int dw = outs ? outs->get_right_index() + 1 : 0;
    bool changed = false, all_const = true;
    int num_const = 0;
    uint64_t value = 0;
    NLUTIL_IDS rel;
    for (int a = 0; a < aw; ++a) {
        DDM_INST_PORT* ip = bit_of(inst, addr, a);
        bool v = false;
        if (eff_const(ip, &v)) {
            ++num_const;
            if (v) value |= uint64_t{1} << a;
            get_sweep_records(rel, ip);
            continue;
        }
        all_const = false;
        if (gtn_iport_is_inverted(ip)) {
            // Inverting address bit a exchanges each output whose index has that bit clear with
            // the one where it is set. On a 2-bit address with bit 0 inverted, outputs 0 and 1
            // change places, and so do 2 and 3.
            for (int d = 0; d < dw; ++d) {
                if (d & (1 << a)) continue;
                int e = d + (1 << a);
                if (e >= dw) continue;  // an output past the bus has nothing to exchange
                DDM_INST_PORT* x = bit_of(inst, outs, d);
                DDM_INST_PORT* y = bit_of(inst, outs, e);
                swap_sweep_records(x, y);
                DDM_NET* nx = x->get_net();
                DDM_NET* ny = y->get_net();
                // Both nets are remembered and both pins taken off before either is reconnected,
                // so neither net has two drivers in between. A null net leaves the other pin
                // unconnected.
                x->disconnect();
                y->disconnect();
                if (ny) x->connect(ny);
                if (nx) y->connect(nx);
            }
            gtn_set_iport_invert(ip, false);
            changed = true;
        }
    }
    if (all_const) {
        // An address past the outputs selects none of them.
        NLUTIL_IDS out_records;
        for (int d = 0; d < dw; ++d) {
            DDM_INST_PORT* ip = bit_of(inst, outs, d);
            // Outputs nobody reads need no constant. For the rest, address 2 of four outputs ties
            // output 2 to 1 and outputs 0, 1 and 3 to 0.
            if (!ip->get_net() || !sweep_net_has_load(ip->get_net())) continue;
            int id = stick_output_to_constant(ip, static_cast<uint64_t>(d) == value, nullptr, nullptr, rel,
                                              "all inputs being constant", false);
            if (id != -1) out_records.push_back(id);
        }
        record_instance_stuck_at(inst, static_cast<unsigned long long>(value), nullptr, nullptr, out_records, "");
        delete_instance(inst, {});
        return true;
    }
    if (num_const > 0) {
        changed = true;
        // A false answer means the decoder was deleted while narrowing, so the method returns
        // before mark_inst_stable could touch it.
        if (!narrow_decoder(inst, addr, outs, aw - num_const, rel)) return true;
    }
    mark_inst_stable(inst);
    return changed;
}

// Rebuilds the decoder on its n live address bits and answers whether it still exists. Example:
// with bit 1 of a 3-bit address stuck at 1, mask and val are both 010 and map is {0, 2}; outputs
// 2, 3, 6 and 7 stay possible and become outputs 0 to 3.
bool NLUTIL_SWEEP::narrow_decoder(DDM_INSTANCE* inst, DDM_PORT_BUS* addr, DDM_PORT_BUS* outs, int n,
                                  const NLUTIL_IDS& related) {
    int aw = addr->get_right_index() + 1;
    int dw = outs->get_right_index() + 1;
    SWEEP_CHECK(n < aw && n > 0);
    uint64_t mask = 0, val = 0;
    int stuck = 0, k = 0;
    std::vector<int> map;
    for (int a = 0; a < aw; ++a) {
        DDM_INST_PORT* ip = bit_of(inst, addr, a);
        bool v = false;
        if (eff_const(ip, &v)) {
            ++stuck;
            mask |= uint64_t{1} << a;
            if (v) val |= uint64_t{1} << a;
            ip->disconnect();
            remove_sweep_records(ip);
            continue;
        }
        // map[j] remembers which old address bit the new bit j came from; the renumbering of the
        // outputs below depends on it.
        map.push_back(a);
        if (k < a) move_inst_port(ip, bit_of(inst, addr, k));
        ++k;
    }
    SWEEP_CHECK(k == n);
    std::vector<DDM_NET*> nets(static_cast<size_t>(dw), nullptr);
    NLUTIL_IDS out_records;
    for (int d = 0; d < dw; ++d) {
        DDM_INST_PORT* ip = bit_of(inst, outs, d);
        // An output can still become 1 only if its index agrees with the stuck bits. Its net is
        // set aside and all pins are cleared before any is reconnected, because a new index may be
        // one whose old net has not been moved yet. The others are 0 for good.
        if ((static_cast<uint64_t>(d) & mask) == val) {
            nets[static_cast<size_t>(d)] = ip->get_net();
            ip->disconnect();
        } else {
            if (ip->get_net() && sweep_net_has_load(ip->get_net())) {
                int id = stick_output_to_constant(ip, false, nullptr, nullptr, related, "", false);
                if (id != -1) out_records.push_back(id);
            }
            ip->disconnect();
        }
        remove_sweep_records(ip);
    }
    bool any = false;
    for (int e = 0; e < (1 << n); ++e) {
        // Rebuilds the old index d from the new index e: the stuck bits come from val, and bit j
        // of e goes back to place map[j]. In the example above, e = 2 sets old bit 2 and gives d =
        // 6.
        uint64_t d = val;
        for (int j = 0; j < n; ++j)
            if (e & (1 << j)) d |= uint64_t{1} << map[static_cast<size_t>(j)];
        if (d >= static_cast<uint64_t>(dw)) continue;  // no such output on a bus narrower than the address
        DDM_NET* net = nets[static_cast<size_t>(d)];
        if (net) {
            bit_of(inst, outs, e)->connect(net);
            any = true;
        }
    }
    std::string reason = nlutil_safe_sprintf("%d stuck inputs", stuck);
    // If no dead output had a load there are no new records to refer to, so the causes of the
    // stuck inputs are named directly.
    if (out_records.empty()) out_records = related;
    // If no surviving output had a net, the decoder drives nothing any more and is deleted instead
    // of narrowed.
    if (any) {
        nlutil_change_decoder(inst, static_cast<unsigned>(n));
        record_instance_modified(inst, "stuck inputs", out_records);
        return true;
    }
    int id = record_instance_stuck_at(inst, static_cast<unsigned long long>(val), nullptr, nullptr, out_records, reason);
    delete_instance(inst, ids_of(id));
    return false;
}

// ---------------------------------------------------------------------------
// Wide multiplexers: output = data[s], bit j of s being select line j.

bool NLUTIL_SWEEP::sweep_oper_mux(DDM_INSTANCE* inst) {
    // Clears inversions on the select lines first, then uses up constant lines, and last looks for
    // data that makes the multiplexer a plain wire. As in the selector rule, each way out releases
    // the group id.
    DDM_INST_PORT* out = nlutil_get_prim_oport(inst, 0);
    DDM_PORT_BUS* data = inst->get_module()->find_port_bus("data");
    DDM_PORT_BUS* sel = inst->get_module()->find_port_bus("sel");
    int sw = sel ? sel->get_right_index() + 1 : 0;
    int dw = data ? data->get_right_index() + 1 : 0;
    NLUTIL_IDS gids{claim_group_id()};
    NLUTIL_IDS rel;
    bool modified = false, all_const = true;
    int num_const = 0;
    uint64_t value = 0;
    auto remove_if = [&](bool done) {
        if (!done) return false;
        delete_instance(inst, gids);
        release_group_id(true);
        return true;
    };
    for (int j = 0; j < sw; ++j) {
        DDM_INST_PORT* ip = bit_of(inst, sel, j);
        bool v = false;
        if (eff_const(ip, &v)) {
            ++num_const;
            if (v) value |= uint64_t{1} << j;
            get_sweep_records(rel, ip);
            continue;
        }
        all_const = false;
        if (gtn_iport_is_inverted(ip)) {
            for (int d = 0; d < dw; ++d) {
                if (d & (1 << j)) continue;
                int e = d + (1 << j);
                if (e >= dw) continue;
                DDM_INST_PORT* x = bit_of(inst, data, d);
                DDM_INST_PORT* y = bit_of(inst, data, e);
                swap_sweep_records(x, y);
                nlutil_swap_fanin(x, y);
            }
            gtn_set_iport_invert(ip, false);
            modified = true;
        }
    }
    if (all_const) {
        if (value >= static_cast<uint64_t>(dw)) {
            // A select past the data bus reads an unconnected input: 0.
            stick_output_to_constant(out, false, nullptr, nullptr, rel, "all select lines are constant", false);
            return remove_if(true);
        }
        if (remove_if(wire_output_through_input(bit_of(inst, data, static_cast<int>(value)), out, false, nullptr,
                                                rel, "all select lines are constant")
                          .first))
            return true;
        // The output could not be wired to the chosen data input, so the multiplexer stays. It is
        // marked stable to keep the same attempt from being made at each visit.
        mark_inst_stable(inst);
        release_group_id(false);
        return modified;
    }
    if (num_const > 0) {
        narrow_mux(inst, data, sel, sw - num_const, gids);
        int id = record_instance_modified(inst, nlutil_safe_sprintf("%d stuck select lines", num_const), rel);
        // A removal further down then names the narrowing as its cause, and that record in turn
        // holds the causes of the stuck lines. The narrowing's group is closed as used and a new
        // one claimed, so the two edits stay separate.
        rel = {id};
        modified = true;
        data = inst->get_module()->find_port_bus("data");
        sel = inst->get_module()->find_port_bus("sel");
        out = nlutil_get_prim_oport(inst, 0);
        dw = data->get_right_index() + 1;
        release_group_id(true);
        gids = {claim_group_id()};
    }
    bool uniform = true;
    for (int d = 1; d < dw && uniform; ++d) uniform = nlutil_same_source(bit_of(inst, data, 0), bit_of(inst, data, d));
    if (uniform) {
        for (int d = 0; d < dw; ++d) get_sweep_records(rel, bit_of(inst, data, d));
        if (remove_if(wire_output_through_input(bit_of(inst, data, 0), out, false, nullptr, rel, "uniform data").first))
            return true;
    } else if (dw == 2) {
        bool c0 = false, c1 = false;
        DDM_INST_PORT* da = bit_of(inst, data, 0);
        DDM_INST_PORT* db = bit_of(inst, data, 1);
        if (eff_const(da, &c0) && eff_const(db, &c1) && c0 != c1) {
            get_sweep_records(rel, da);
            get_sweep_records(rel, db);
            DDM_INST_PORT* s0 = bit_of(inst, sel, 0);
            // Data 0 and 1 make the output equal the select, data 1 and 0 make it the inverse. In
            // the second case the select pin is inverted before wiring, and c0 passes that on as
            // the inversion marker.
            if (c0) gtn_invert_iport(s0);
            if (remove_if(wire_output_through_input(s0, out, c0, nullptr, rel, "opposite constant data").first))
                return true;
            // The wiring failed and the multiplexer stays, so a second inversion puts the select
            // pin back; otherwise it would pick the wrong data input.
            if (c0) gtn_invert_iport(s0);
        }
    }
    mark_inst_stable(inst);
    release_group_id(false);
    return modified;
}

DDM_INSTANCE* NLUTIL_SWEEP::narrow_mux(DDM_INSTANCE* inst, DDM_PORT_BUS* data, DDM_PORT_BUS* sel, int n,
                                       const NLUTIL_IDS& ids) {
    int sw = sel->get_right_index() + 1;
    int dw = data->get_right_index() + 1;
    SWEEP_CHECK(n < sw && n > 0);
    uint64_t mask = 0, val = 0;
    std::vector<int> map;
    int k = 0;
    for (int j = 0; j < sw; ++j) {
        DDM_INST_PORT* ip = bit_of(inst, sel, j);
        bool v = false;
        if (eff_const(ip, &v)) {
            mask |= uint64_t{1} << j;
            if (v) val |= uint64_t{1} << j;
            remove_sweep_records(ip);
            if (ip->get_net() && !sweep_net_is_const(ip->get_net(), nullptr)) store_sweep_records(ip->get_net(), ids);
            ip->disconnect();
            continue;
        }
        map.push_back(j);
        if (k < j) move_inst_port(ip, bit_of(inst, sel, k));
        ++k;
    }
    SWEEP_CHECK(k == n);
    // A data pin's connection is its net together with its inversion; both are saved here because
    // the loop below clears every pin before any is refilled.
    struct CONN {
        DDM_NET* net = nullptr;
        bool inverted = false;
        bool selectable = false;
    };
    std::vector<CONN> conns(static_cast<size_t>(dw));
    for (int d = 0; d < dw; ++d) {
        DDM_INST_PORT* ip = bit_of(inst, data, d);
        if ((static_cast<uint64_t>(d) & mask) == val) {
            conns[static_cast<size_t>(d)] = {ip->get_net(), gtn_iport_is_inverted(ip), true};
        } else if (ip->get_net() && !sweep_net_is_const(ip->get_net(), nullptr)) {
            // This input can no longer be selected, so its signal net loses a load and is given
            // the cause of the narrowing.
            store_sweep_records(ip->get_net(), ids);
        }
        ip->disconnect();
        // The inversion is cleared along with the net, so one left from the old input cannot stick
        // to whatever is connected here next.
        gtn_set_iport_invert(ip, false);
        remove_sweep_records(ip);
    }
    for (int e = 0; e < (1 << n); ++e) {
        uint64_t d = val;
        for (int j = 0; j < n; ++j)
            if (e & (1 << j)) d |= uint64_t{1} << map[static_cast<size_t>(j)];
        DDM_INST_PORT* ip = bit_of(inst, data, e);
        // A data index past the bus reads an unconnected input (0).
        if (d >= static_cast<uint64_t>(dw)) continue;
        const CONN& c = conns[static_cast<size_t>(d)];
        if (c.net) ip->connect(c.net);
        gtn_set_iport_invert(ip, c.inverted);
    }
    // Comes last, when the live lines and data inputs already sit at the low indices the narrower
    // multiplexer keeps.
    nlutil_change_mux(inst, static_cast<unsigned>(n));
    return inst;
}
