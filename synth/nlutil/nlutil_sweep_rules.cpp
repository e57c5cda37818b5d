// The sweep rules of each primitive kind: buffers and carry-sums, gates,
// latches, two-input multiplexers, registers, adders and multipliers.
#include <boost/container/small_vector.hpp>
#include <unordered_map>

#include "cfg/cfg.h"
#include "gtn/gtn.h"
#include "msg/msg.h"
#include "nlutil_sweep_internal.h"
#include "synth_nlutil_helper_sys.h"

namespace {

using nlutil_sweep_detail::eff_const;
constexpr const char* k_src = NLUTIL_SWEEP_SRC;

// A port object without a net counts as unconnected, so callers can pass a null port as well.
bool connected(const DDM_INST_PORT* ip) { return ip && ip->get_net(); }
bool is_vcc(DDM_INST_PORT* ip) {
    bool v = false;
    return eff_const(ip, &v) && v;
}
bool is_gnd(DDM_INST_PORT* ip) {
    bool v = true;
    return eff_const(ip, &v) && !v;
}
// False just when the port is known to be stuck at the opposite value. The latch rules use it to
// pass over an input that is already tied to the value at which it has no effect.
bool may_be(DDM_INST_PORT* ip, bool value) {
    bool v = false;
    return !eff_const(ip, &v) || v == value;
}
bool net_has_load(const DDM_INST_PORT* ip) { return ip && ip->get_net() && sweep_net_has_load(ip->get_net()); }

// A gate's inst ports by direction, in the cell's port order (the i-th
// input is the i-th input port of the cell), from the cell's layout.
struct GATE_PORTS {
    // The struct keeps only the instance pointer and a reference to the layout. For a hierarchical
    // cell that reference points at m_gate_uncached, so it must not be used after gate_layout is
    // called for another such cell.
    const DDM_INSTANCE* inst;
    const NLUTIL_SWEEP::GATE_LAYOUT& layout;
    // A negative index becomes a huge size_t and fails the same range test, so both kinds of bad
    // index give null.
    DDM_INST_PORT* input(int i) const {
        return static_cast<size_t>(i) < layout.inputs.size()
                   ? inst->get_inst_port_by_index(layout.inputs[static_cast<size_t>(i)])
                   : nullptr;
    }
    DDM_INST_PORT* output() const {
        return layout.output < 0 ? nullptr : inst->get_inst_port_by_index(static_cast<uint32_t>(layout.output));
    }
};

}  // namespace

// Looks in two most-recent slots first, then in the map. The slots hold raw pointers into
// m_gate_layouts, so that container must keep its elements in place while it grows.
const NLUTIL_SWEEP::GATE_LAYOUT& NLUTIL_SWEEP::gate_layout(const DDM_MODULE* cell) {
    if (cell == m_gate_cell) return *m_gate_cur;
    // Two cells at hand: designs mix gate kinds.
    if (cell == m_gate_cell2) {
        // The cell pointer and the layout pointer must be swapped together. Runs that alternate
        // between two kinds, such as A, B, A, B, then stay within the two slots and never reach
        // the map.
        std::swap(m_gate_cell, m_gate_cell2);
        std::swap(m_gate_cur, m_gate_cur2);
        return *m_gate_cur;
    }
    auto learn = [cell](GATE_LAYOUT& g) {
        // The target may be m_gate_uncached, which still holds the previous cell's ports, so it is
        // reset before inputs are appended.
        g = GATE_LAYOUT();
        g.num_inputs = nlutil_get_module_int_property(cell, k_nlutil_prop_num_inputs);
        for (const DDM_PORT* p : cell->iter_ports()) {
            // Element i of inputs becomes the port index of the i-th input, and only the first
            // output port is remembered. A negative output means none has been found yet.
            if (p->is_input()) g.inputs.push_back(static_cast<uint32_t>(p->get_index()));
            else if (p->is_output() && g.output < 0) g.output = p->get_index();
        }
    };
    // A user module may be edited or deleted while the sweep runs: its
    // layout is not kept.
    if (cell->is_hierarchy()) {
        // The single scratch layout is overwritten by the next hierarchical cell, so the returned
        // reference is short-lived here, and the two slots are left untouched.
        learn(m_gate_uncached);
        return m_gate_uncached;
    }
    auto [it, made] = m_gate_layouts.try_emplace(cell);
    if (made) learn(it->second);
    // The former front entry moves to the second slot before it is replaced. Reversing these steps
    // would leave the same cell in both slots.
    m_gate_cell2 = m_gate_cell;
    m_gate_cur2 = m_gate_cur;
    m_gate_cell = cell;
    m_gate_cur = &it->second;
    return it->second;
}

// ---------------------------------------------------------------------------
// Buffers and carry-sums

bool NLUTIL_SWEEP::sweep_buffer(DDM_INSTANCE* inst) {
    // Without a load there is nothing to replace, so the buffer is skipped and not marked stable.
    if (!nlutil_sweep_detail::drives_load(inst)) return false;
    int sub = gtn_get_sgate_sub_type(inst->get_module());
    // The first group of kinds may be replaced by a constant. The second group must survive even
    // with a stuck input, so those are marked stable at once; an unlisted kind is an internal
    // error.
    switch (sub) {
    case CDB_BUFFER_CASC: case CDB_BUFFER_CAR: case CDB_BUFFER_EXP: case CDB_BUFFER_SOFT: case CDB_BUFFER_GLOB:
    case CDB_BUFFER_ROW_GLOB: case CDB_BUFFER_NAME: case CDB_BUFFER_SOFT_LGCELL: break;
    case CDB_BUFFER_LGCELL: case CDB_BUFFER_AMBREL: case CDB_BUFFER_PROTECT: case CDB_BUFFER_DC: case CDB_BUFFER_LUT_IN:
    case CDB_BUFFER_LUT_OUT: case CDB_BUFFER_DIRECT: case CDB_BUFFER_OBSERVER: case CDB_BUFFER_PRIM_FORCE:
    case CDB_BUFFER_SILLY:
        mark_inst_stable(inst);
        return false;
    default: MSG_INTERNAL_ERROR::report("Buffer type not supported", "NLUTIL", k_src, __LINE__);
    }
    DDM_INST_PORT* in = nlutil_get_prim_iport(inst, 0);
    SWEEP_CHECK(in);
    bool value = false;
    if (!eff_const(in, &value)) {
        mark_inst_stable(inst);
        return false;
    }
    // The assignments are loaded before the two properties are read, and only for a buffer that
    // could really be removed.
    load_inst_assignments_once(inst);
    if (nlutil_get_bool_property(inst, nlutil_sweep_detail::k_prop_preserve) || nlutil_get_bool_property(inst, nlutil_sweep_detail::k_prop_dont_sweep)) {
        mark_inst_stable(inst);
        return false;
    }
    // This kind inverts: an input stuck at VCC sticks the output at GND.
    if (sub == CDB_BUFFER_EXP) value = !value;
    if (sub == CDB_BUFFER_NAME)
        nlutil_debug_msg(2, "Name buffer %s module %s is swept because it's stuck to %s.", inst->name_cstr(),
                         inst->get_parent()->get_name().c_str(), value ? "VCC" : "GND");
    // The output is stuck first and the buffer deleted after, because the call still needs the
    // ports of the instance.
    stick_output_to_constant(nlutil_get_prim_oport(inst, 0), value, in, nullptr, {}, "", false);
    delete_instance(inst, {});
    return true;
}

// Treats the cell as two independent wires, sin to sout and cin to cout. A half with a constant
// input is replaced on its own, and the instance is deleted once neither output is still needed.
// The result can be true although the cell stays.
bool NLUTIL_SWEEP::sweep_carry_sum(DDM_INSTANCE* inst) {
    if (!nlutil_sweep_detail::drives_load(inst)) return false;
    DDM_INST_PORT* sout = inst->get_inst_port_by_index(0);
    DDM_INST_PORT* cout = inst->get_inst_port_by_index(1);
    DDM_INST_PORT* sin = inst->get_inst_port_by_index(2);
    DDM_INST_PORT* cin = inst->get_inst_port_by_index(3);
    SWEEP_CHECK(connected(cin) && connected(sin));
    bool c = false, s = false;
    bool cc = eff_const(cin, &c), sc = eff_const(sin, &s);
    if (cc && sc) {
        // Gathers the record ids of the outputs that had loads, so that the record for the whole
        // instance can refer to them.
        NLUTIL_IDS l;
        if (net_has_load(cout)) l.push_back(stick_output_to_constant(cout, c, cin, nullptr, {}, "", false));
        if (net_has_load(sout)) l.push_back(stick_output_to_constant(sout, s, sin, nullptr, {}, "", false));
        // The stuck value packs the outputs as two bits, sum above carry: s = 1 and c = 0 gives 2,
        // both set gives 3.
        record_instance_stuck_at(inst, 2 * s + c, cin, nullptr, l, "");
        delete_instance(inst, {});
        return true;
    }
    bool changed = false;
    // From here at most one of the two inputs is constant, since the case of both has returned.
    if (cc && net_has_load(cout)) {
        int id = stick_output_to_constant(cout, c, cin, nullptr, {}, "", false);
        changed = true;
        // The sum half has no reader, so the cell has no work left and goes. Otherwise it stays to
        // carry the sum, with changed already set.
        if (!net_has_load(sout)) {
            int id2 = record_instance_stuck_at(inst, c, cin, nullptr, ids_of(id), "");
            delete_instance(inst, {id2});
            return true;
        }
    }
    if (sc && net_has_load(sout)) {
        int id = stick_output_to_constant(sout, s, sin, nullptr, {}, "", false);
        changed = true;
        if (!net_has_load(cout)) {
            int id2 = record_instance_stuck_at(inst, 2 * s, sin, nullptr, ids_of(id), "");
            delete_instance(inst, {id2});
            return true;
        }
    }
    mark_inst_stable(inst);
    return changed;
}

// ---------------------------------------------------------------------------
// Combinational gates

bool NLUTIL_SWEEP::sweep_comb(DDM_INSTANCE* inst) {
    if (!nlutil_sweep_detail::drives_load(inst)) return false;
    DDM_MODULE* m = inst->get_module();
    if (gtn_get_sgate_type(m) != CDB_SGATE_COMB_ENUM)
        MSG_INTERNAL_ERROR::report("nlutil_get_sgate_type(module) == CDB_SGATE_COMB_ENUM", "NLUTIL", "nlutil_helper",
                                   __LINE__);
    int type = gtn_get_sgate_sub_type(m);
    // These gates are left alone without being marked stable.
    if (type == CDB_COMB_NAME_KEEPER || is_special_wire(inst)) return false;
    const GATE_PORTS ports{inst, gate_layout(m)};
    const int n = ports.layout.num_inputs;
    DDM_INST_PORT* out = ports.output();
    bool out_inverted = nlutil_comb_is_inverted(inst);
    // A NOT whose output is also inverted acts as a plain wire, because the two inversions cancel.
    // That is why a constant input passes unchanged when out_inverted is set and is flipped
    // otherwise.
    if (type == CDB_COMB_NOT) {
        SWEEP_CHECK(n == 1);
        DDM_INST_PORT* in = ports.input(0);
        bool v = false;
        if (eff_const(in, &v)) {
            stick_output_to_constant(out, out_inverted ? v : !v, in, nullptr, {}, "", false);
            delete_instance(inst, {});
            return true;
        }
        // The inversion has to move to the loads before they are joined to the input net, or they
        // would see the wrong polarity.
        if (!out_inverted && out->get_net()) invert_output_loads(out);
        wire_output_through_input(in, out, !out_inverted, nullptr, {}, "inverter");
        delete_instance(inst, {});
        return true;
    }
    // Most gates have neither a constant nor a repeated input nor an
    // inversion to move: nothing changes (the full walk below finds the
    // same), and the gate is stable.
    if (!out_inverted && n >= 2 && n <= 16) {
        bool plain = true;
        for (int i = 0; i < n && plain; ++i) {
            const DDM_INST_PORT* ip = ports.input(i);
            const DDM_NET* net = ip ? ip->get_net() : nullptr;
            // A missing net also clears plain, so that the full walk below reaches its check and
            // reports the unconnected input.
            plain = net && !sweep_net_is_const(net, nullptr);
            for (int j = 0; plain && j < i; ++j) plain = ports.input(j)->get_net() != net;
        }
        if (plain) {
            mark_inst_stable(inst);
            return false;
        }
    }
    bool moved_inversion = false;
    // Once the inversion sits on the loads, the rules below can treat the gate as plain AND, OR or
    // XOR. The flag counts as a change by itself, even if every input stays.
    if (out_inverted) {
        if (out->get_net()) invert_output_loads(out);
        nlutil_set_comb_is_inverted(inst, false);
        moved_inversion = true;
    }
    // One row per input, in input order. Duplicates are folded into the row of the first input on
    // the same net.
    struct INPUT {
        DDM_INST_PORT* ip;
        // Null for a constant input, which keeps constants out of the duplicate search.
        DDM_NET* net;
        int first;
        // A two-bit truth table over the net: bit 0 is the input's value when the net is 0, bit 1
        // when it is 1. So 2 is the plain net, 1 the inverted net, 0 constant GND and 3 constant
        // VCC, and combining two inputs on one net is a single bitwise operation.
        int code;
        bool removed;
    };
    // Gates are narrow: the inputs' table stays on the stack.
    boost::container::small_vector<INPUT, 8> in(static_cast<size_t>(n));
    // list_a collects the records of the inputs that drop out, list_b those that explain a forced
    // AND or OR output.
    NLUTIL_IDS list_a, list_b;
    DDM_INST_PORT* forcing = nullptr;
    bool saw_const = false, saw_dup = false, polarity = false;
    int net_inputs = 0;
    bool forced = false, forced_value = false;
    const char* reason = "";
    for (int i = 0; i < n; ++i) {
        DDM_INST_PORT* ip = ports.input(i);
        if (!(ip && ip->get_net())) MSG_INTERNAL_ERROR::report("nlutil_is_connected(iport)", "NLUTIL", k_src, __LINE__);
        INPUT& x = in[static_cast<size_t>(i)];
        // Each input starts as its own first occurrence, which is what first == i means later.
        x = {ip, nullptr, i, 2, false};
        bool v = false;
        if (eff_const(ip, &v)) {
            x.code = v ? 3 : 0;
            x.removed = true;
            saw_const = true;
            get_sweep_records(list_a, ip);
            // A controlling value, 0 for AND or 1 for OR, decides the output alone. The first such
            // input is kept as the cause to report.
            if ((type == CDB_COMB_AND && !v) || (type == CDB_COMB_OR && v)) {
                get_sweep_records(list_b, ip);
                if (!forcing) forcing = ip;
            }
        } else {
            x.net = ip->get_net();
            x.code = ip->is_inverted() ? 1 : 2;
            ++net_inputs;
        }
    }
    // With no controlling input and no net left, the AND has nothing but ones and the OR nothing
    // but zeros, so the output is the neutral value. XOR is not settled here because its result
    // depends on parity.
    if (type == CDB_COMB_AND) {
        if (forcing) forced = true, forced_value = false, reason = "input stuck at GND";
        else if (net_inputs == 0) forced = true, forced_value = true, reason = "all inputs stuck at VCC", list_b = list_a;
    } else if (type == CDB_COMB_OR) {
        if (forcing) forced = true, forced_value = true, reason = "input stuck at VCC";
        else if (net_inputs == 0) forced = true, forced_value = false, reason = "all inputs stuck at GND", list_b = list_a;
    }
    if (!forced) {
        // The first input on each net: a scan for small gates, a hash map
        // keyed by the net for wide ones (linear either way).
        if (n <= 16) {
            for (int i = 0; i < n; ++i) {
                INPUT& x = in[static_cast<size_t>(i)];
                for (int j = 0; x.net && j < i; ++j)
                    if (in[static_cast<size_t>(j)].net == x.net) {
                        x.first = j;
                        break;
                    }
            }
        } else {
            std::unordered_map<DDM_NET*, int> first;
            for (int i = 0; i < n; ++i) {
                INPUT& x = in[static_cast<size_t>(i)];
                // emplace does not replace an existing key, so the result is the lowest input
                // index on that net, the same answer as the scan gives.
                if (x.net) x.first = first.emplace(x.net, i).first->second;
            }
        }
        for (int i = 0; i < n && !forced; ++i) {
            INPUT& x = in[static_cast<size_t>(i)];
            if (!x.net || x.removed || x.first == i) continue;
            // The first occurrence accumulates the combined code, so three or more inputs on a net
            // fold correctly one after another.
            INPUT& y = in[static_cast<size_t>(x.first)];
            // With a and its inverse, AND gives 2 & 1 = 0 and OR gives 2 | 1 = 3, both of which
            // force the output. For XOR, a with a gives 2 ^ 2 = 0 and a with its inverse gives 2 ^
            // 1 = 3.
            if (type == CDB_COMB_AND) y.code &= x.code;
            else if (type == CDB_COMB_OR) y.code |= x.code;
            else y.code ^= x.code;
            x.removed = true;
            saw_dup = true;
            if ((type == CDB_COMB_AND && y.code == 0) || (type == CDB_COMB_OR && y.code == 3)) {
                get_sweep_records(list_b, x.ip);
                get_sweep_records(list_b, y.ip);
                forced = true;
                forced_value = type == CDB_COMB_OR;
                reason = "duplicate inverted inputs";
                forcing = nullptr;
            } else {
                get_sweep_records(list_a, x.ip);
                get_sweep_records(list_a, y.ip);
                reason = "duplicate inputs";
            }
        }
    }
    if (!forced && type == CDB_COMB_XOR) {
        for (int i = 0; i < n; ++i) {
            INPUT& x = in[static_cast<size_t>(i)];
            // Parity counts each constant VCC, whose net is null, and each surviving row that
            // folded to 3. For inputs VCC, a, inverted a, b, the constant sets polarity and the
            // folded pair clears it again, which leaves just b.
            if (x.code == 3 && (x.net == nullptr || !x.removed)) polarity = !polarity;
            // A row folded to 0 or 3 no longer depends on its net, so the first occurrence is
            // dropped too.
            if (!x.removed && (x.code == 0 || x.code == 3)) {
                x.removed = true;
                get_sweep_records(list_a, x.ip);
            }
        }
    }
    if (!forced) {
        int kept = 0;
        DDM_INST_PORT* first_kept = nullptr;
        for (INPUT& x : in)
            if (!x.removed) {
                // The folded code is written back to the port because it can differ from the
                // original. XOR of a, inverted a, a folds to 2 ^ 1 ^ 2 = 1, so the surviving plain
                // input becomes inverted.
                x.ip->set_inverted(x.code == 1);
                if (!first_kept) first_kept = x.ip;
                ++kept;
            }
        // An odd number of ones inverts the XOR, and inverting any one input has the same effect:
        // XOR of VCC, a, b becomes XOR of inverted a and b.
        if (polarity && first_kept) gtn_invert_iport(first_kept);
        if (kept == 0) {
            // An unforced AND or OR keeps at least one net input, so only XOR can run empty. Its
            // value is then the parity: VCC, a, a gives 1.
            SWEEP_CHECK(type == CDB_COMB_XOR);
            forced = true;
            forced_value = polarity;
            list_b = list_a;
        } else if (kept == 1) {
            // With one input left the gate is just a wire. If the wiring is refused, control goes
            // on and the gate is kept with that single input.
            auto [done, id] = wire_output_through_input(first_kept, out, polarity, nullptr, list_a, reason);
            if (done) {
                delete_instance(inst, ids_of(id));
                return true;
            }
        }
        if (!forced) {
            // With every input kept there was no constant or duplicate, so polarity is false too
            // and nothing has changed.
            if (kept == n && !moved_inversion) {
                mark_inst_stable(inst);
                return false;
            }
            std::string why;
            if (kept < n) {
                SWEEP_CHECK(saw_const || saw_dup);
                why = "removed " + std::to_string(n - kept) +
                      (saw_const && saw_dup ? " stuck and duplicate inputs" : saw_dup ? " duplicate inputs" : " stuck inputs");
            }
            if (moved_inversion) why += (why.empty() ? "" : ", ") + std::string("propagated output invert");
            int id = record_instance_modified(inst, why, list_a);
            int left = nlutil_get_input_left_index(inst);
            // Packs the kept inputs into consecutive ports from left on, as the narrower cell
            // needs. With left = 1 and four inputs of which the middle two go, the first stays at
            // port 1, the last moves to port 2, and next ends at 3 = left + kept.
            int next = left;
            for (int i = 0; i < n; ++i) {
                INPUT& x = in[static_cast<size_t>(i)];
                if (x.removed) {
                    // The net must be read before the disconnect. The record is left on a signal
                    // net, which loses a load here, but not on a constant one.
                    DDM_NET* net = x.ip->get_net();
                    if (net && !sweep_net_is_const(net, nullptr)) store_sweep_records(net, ids_of(id));
                    x.ip->disconnect();
                    remove_sweep_records(x.ip);
                    continue;
                }
                DDM_INST_PORT* to = inst->get_inst_port_by_index(static_cast<uint32_t>(next));
                if (to != x.ip) move_inst_port(x.ip, to);
                ++next;
            }
            SWEEP_CHECK(next == left + kept);
            // The cell is narrowed after the moves, when the ports beyond the kept ones are
            // already empty.
            if (kept < n) nlutil_change_comb(inst, static_cast<CDB_COMB_TYPE>(type), static_cast<unsigned>(kept));
            mark_inst_stable(inst);
            return true;
        }
    }
    // forcing is null when duplicates or parity decided the value, so the reason text and the
    // record list carry the explanation.
    int id = stick_output_to_constant(out, forced_value, forcing, nullptr, type == CDB_COMB_XOR ? list_a : list_b,
                                      reason, false);
    delete_instance(inst, ids_of(id));
    return true;
}

// Applies the gate rules to a narrow set: generated one-input ANDs that only supply a constant,
// and inverters with a signal input whose names need not be kept. Other gates may still have their
// output inversion moved to the fanouts, which the return value does not show.
bool NLUTIL_SWEEP::sweep_useless_comb(DDM_INSTANCE* inst) {
    DDM_MODULE* m = inst->get_module();
    if (gtn_get_sgate_type(m) != CDB_SGATE_COMB_ENUM) return false;
    DDM_INST_PORT* out = nlutil_get_prim_oport(inst, 0);
    DDM_NET* out_net = out ? out->get_net() : nullptr;
    // With a second driver, inverting the fanouts would also flip what they receive from that
    // driver, so the net must have just one.
    if (nlutil_comb_is_inverted(inst) && out_net && !nlutil_has_at_least_n_drivers(out_net, 2)) {
        nlutil_invert_all_fanouts(out_net);
        nlutil_set_comb_is_inverted(inst, false);
    }
    int type = gtn_get_sgate_sub_type(m);
    // Keeps the visit and sweep counters right for gates that reach sweep_comb by this route.
    auto run_comb = [&] {
        ++m_stats.inst_visited;
        bool r = sweep_comb(inst);
        if (r) ++m_stats.inst_swept;
        return r;
    };
    if (type == CDB_COMB_AND) {
        std::string name = inst->get_name();
        // The name tests accept a trailing '~' or the prefix "rtl~"; an empty name does not
        // qualify.
        bool synthesized = !name.empty() && (name.back() == '~' || name.rfind("rtl~", 0) == 0);
        DDM_INST_PORT* in0 = nlutil_get_prim_iport(inst, 0);
        if (nlutil_is_user_declared(inst) || !synthesized || nlutil_get_num_inputs(inst) > 1 || !in0 ||
            !eff_const(in0))
            return false;
        if (!out_net) {
            delete_instance(inst, {});
            return true;
        }
        // A user-declared net is kept unless a port of the same name preserves the name, and a net
        // with several drivers is not ours to settle.
        if ((nlutil_is_user_declared(out_net) && !nlutil_net_has_port_of_same_name(out_net)) ||
            nlutil_has_at_least_n_drivers(out_net, 2))
            return false;
        if (sweep_net_has_load(out_net)) return run_comb();
        // Nothing reads the net, so both the net and its gate can go.
        out_net->deallocate();
        delete_instance(inst, {});
        return true;
    }
    if (type == CDB_COMB_NOT) {
        DDM_INST_PORT* in0 = nlutil_get_prim_iport(inst, 0);
        if (eff_const(in0) || !out_net || !sweep_net_has_load(out_net)) return false;
        bool plain = !nlutil_is_user_declared(out_net) && !nlutil_is_user_declared(inst);
        // Even a declared inverter may go when it shares its name with the output net and a port
        // carries that name as well.
        bool named = inst->get_name() == out_net->get_name() && nlutil_net_has_port_of_same_name(out_net);
        if ((plain || named) && !nlutil_has_at_least_n_drivers(out_net, 2)) return run_comb();
    }
    return false;
}

// ---------------------------------------------------------------------------
// Latches

bool NLUTIL_SWEEP::sweep_latch(DDM_INSTANCE* inst) {
    // The rules below rest on a fixed priority: clr beats pre, and both beat the data path, which
    // is open while e and e2 are both 1. Redundant inputs are tied first, because the removal
    // tests look for constants.
    DDM_INST_PORT* q = inst->get_inst_port_by_index(0);
    DDM_INST_PORT* d = inst->get_inst_port_by_index(1);
    DDM_INST_PORT* e = inst->get_inst_port_by_index(2);
    DDM_INST_PORT* e2 = inst->get_inst_port_by_index(3);
    DDM_INST_PORT* clr = inst->get_inst_port_by_index(4);
    DDM_INST_PORT* pre = inst->get_inst_port_by_index(5);
    // The claimed id ties the edits of this latch together. Each way out has to release it,
    // telling whether anything was changed.
    NLUTIL_IDS gids{claim_group_id()};
    NLUTIL_IDS rel;
    bool changed = false;
    SWEEP_CHECK(d->get_net() && e->get_net() && clr->get_net() && pre->get_net());
    // An open e2 means always enabled, so it is tied to 1 and the tests below need no separate
    // unconnected case.
    if (!e2->get_net()) connect_inst_port_to_constant(e2, true, {});
    // Ties b to a constant when a and b come from the same source. The value is the one b has
    // whenever a still lets b matter, given for equal and for opposite polarity.
    auto redundant = [&](DDM_INST_PORT* a, DDM_INST_PORT* b, bool same_value, bool opposite_value) {
        bool opposite = false;
        if (!nlutil_same_or_opposite_source(a, b, &opposite)) return;
        get_sweep_records(rel, a);
        connect_inst_port_to_constant(b, opposite ? opposite_value : same_value, gids);
        changed = true;
    };
    // pre matters only while clr is 0. If both share a signal, pre is then 0 as well; if they are
    // opposite, it is 1.
    if (may_be(clr, true) && may_be(pre, true)) redundant(clr, pre, false, true);
    bool e_not_gnd = !is_gnd(e);
    // For equal signals e and e2 together reduce to e, so e2 becomes 1. For opposite signals the
    // latch can never open, so e2 becomes 0.
    if (e_not_gnd && may_be(e, false) && may_be(e2, false)) redundant(e, e2, true, false);
    if (e_not_gnd && may_be(clr, true) && may_be(e, false)) redundant(clr, e, false, true);
    if (e_not_gnd && may_be(pre, true) && may_be(e, false)) redundant(pre, e, false, true);
    // Data is ignored while clr is active, so d takes the value it has when clr is 0. The next
    // rule does the same for pre.
    if (may_be(clr, true) && may_be(d, true)) redundant(clr, d, false, true);
    if (may_be(pre, true) && may_be(d, true)) redundant(pre, d, false, true);
    // d matters only while e is 1, so an equal signal gives 1 and an opposite one 0. The state of
    // e is read again because the rules above may have tied it to GND.
    if (!is_gnd(e) && may_be(e, false) && may_be(d, true)) redundant(e, d, true, false);
    // A latch closed through e2 is rewritten as closed through e, so the removal rules need to
    // test only e for this case.
    if (is_gnd(e2)) {
        get_sweep_records(rel, e2);
        connect_inst_port_to_constant(e, false, gids);
        connect_inst_port_to_constant(e2, true, gids);
        changed = true;
    }
    // Removal: the latch goes only once its output was stuck or wired.
    bool removed = false;
    auto stick = [&](bool v, DDM_INST_PORT* cause) {
        stick_output_to_constant(q, v, cause, nullptr, rel, "", false);
        removed = true;
    };
    // Wiring can be refused, so removed takes its result and the latch then falls through to the
    // stable path.
    auto wire = [&](DDM_INST_PORT* w, bool marker, DDM_INST_PORT* cause) {
        removed = wire_output_through_input(w, q, marker, cause, rel, "").first;
        return removed;
    };
    bool decided = true;
    if (is_vcc(clr)) {
        stick(false, clr);
    } else if (is_vcc(pre) && is_gnd(clr)) {
        get_sweep_records(rel, clr);
        stick(true, pre);
    } else if (is_vcc(pre)) {
        // With pre stuck active the output is the inverse of clr, so the port is inverted before
        // it is wired to q.
        gtn_invert_iport(clr);
        if (!wire(clr, true, pre)) gtn_invert_iport(clr);  // a loop from Q to CLR: keep the latch as it was
    } else if (is_vcc(e) && is_vcc(e2) && is_gnd(clr) && is_gnd(pre) && q->get_net() != d->get_net()) {
        // The latch is permanently open and has no active override, so q is simply d. The
        // condition leaves out a latch whose output feeds its own data.
        get_sweep_records(rel, e2);
        get_sweep_records(rel, clr);
        get_sweep_records(rel, pre);
        wire(d, false, e);
    } else if (is_gnd(e) && is_gnd(clr)) {
        get_sweep_records(rel, clr);
        // A closed latch without clear can only be driven to 1 by pre. It is taken as 1 if pre may
        // become active and as 0 otherwise.
        stick(!is_gnd(pre), e);
    } else if (is_gnd(e) && is_gnd(pre)) {
        get_sweep_records(rel, pre);
        stick(false, e);
    } else {
        decided = false;
    }
    if (!decided) {
        // Here both clr and pre may still act, since the closed cases with either at GND were
        // decided above. Only the data input is useless, so it is tied off.
        if (is_gnd(e) && !is_gnd(d)) {
            get_sweep_records(rel, e);
            connect_inst_port_to_constant(d, false, gids);
            changed = true;
        }
        bool dv = false;
        if (eff_const(d, &dv)) {
            // Constant data decides the output if each override still possible drives the same
            // value: d = 1 agrees with pre, d = 0 agrees with clr.
            if (is_gnd(clr) && is_gnd(pre)) {
                get_sweep_records(rel, clr);
                get_sweep_records(rel, pre);
                stick(dv, d);
            } else if (is_gnd(clr) && !is_gnd(pre) && dv) {
                get_sweep_records(rel, clr);
                stick(true, d);
            } else if (!is_gnd(clr) && is_gnd(pre) && !dv) {
                get_sweep_records(rel, pre);
                stick(false, d);
            }
        }
    }
    if (removed) {
        delete_instance(inst, gids);
        release_group_id(true);
        return true;
    }
    mark_inst_stable(inst);
    if (changed) record_instance_modified(inst, "disconnected redundant input signals", rel);
    release_group_id(changed);
    return changed;
}

// ---------------------------------------------------------------------------
// Two-input multiplexers

bool NLUTIL_SWEEP::sweep_mux(DDM_INSTANCE* inst) {
    if (!nlutil_sweep_detail::drives_load(inst)) return false;
    DDM_INST_PORT* out = inst->get_inst_port_by_index(0);
    DDM_INST_PORT* d0 = inst->get_inst_port_by_index(1);
    DDM_INST_PORT* d1 = inst->get_inst_port_by_index(2);
    DDM_INST_PORT* sel = inst->get_inst_port_by_index(3);
    SWEEP_CHECK(connected(d0) && connected(d1) && connected(sel) && out);
    NLUTIL_IDS gids{claim_group_id()};
    NLUTIL_IDS rel;
    bool changed = false;
    bool sv = false;
    bool sel_const = eff_const(sel, &sv);
    auto finish_removed = [&] {
        delete_instance(inst, gids);
        release_group_id(true);
        return true;
    };
    if (!sel_const) {
        // d0 is passed only while the select is 0, which fixes the value of the shared net. With
        // both ports plain, d0 is then 0; if just one of them is inverted, d0 is 1.
        if (sel->get_net() == d0->get_net()) {
            get_sweep_records(rel, d0);
            get_sweep_records(rel, sel);
            connect_inst_port_to_constant(d0, gtn_iport_is_inverted(d0) != gtn_iport_is_inverted(sel), gids);
            changed = true;
        }
        // The mirror case: d1 is passed while the select is 1, so equal polarity gives 1 and
        // different polarity 0.
        if (sel->get_net() == d1->get_net()) {
            get_sweep_records(rel, d1);
            get_sweep_records(rel, sel);
            connect_inst_port_to_constant(d1, gtn_iport_is_inverted(d1) == gtn_iport_is_inverted(sel), gids);
            changed = true;
        }
        // With equal data the select has no influence, so the output is wired to d0. If that is
        // refused, the remaining rules still get their turn.
        if (nlutil_same_source(d0, d1)) {
            get_sweep_records(rel, d0);
            get_sweep_records(rel, d1);
            if (wire_output_through_input(d0, out, false, d1, rel, "same data signals").first) return finish_removed();
        }
    }
    if (sel_const) {
        if (wire_output_through_input(sv ? d1 : d0, out, false, sel, rel, "").first) {
            changed = true;
            return finish_removed();
        }
    } else {
        bool c0 = false, c1 = false;
        if (eff_const(d0, &c0) && eff_const(d1, &c1)) {
            // Different constants make the output the select itself for d0 = 0, d1 = 1, or its
            // inverse for d0 = 1, d1 = 0. The ties above lead here too: a mux with the select on
            // both data inputs becomes 0 and 1, and so the select.
            SWEEP_CHECK(c0 != c1);
            get_sweep_records(rel, d0);
            get_sweep_records(rel, d1);
            if (c0) gtn_invert_iport(sel);
            if (wire_output_through_input(sel, out, c0, nullptr, rel, "").first) return finish_removed();
            if (c0) gtn_invert_iport(sel);  // not wired: the select keeps its polarity
        }
    }
    mark_inst_stable(inst);
    if (changed) record_instance_modified(inst, "replaced duplicate inputs by constants", rel);
    release_group_id(changed);
    return changed;
}

// ---------------------------------------------------------------------------
// Registers

bool NLUTIL_SWEEP::sweep_dff(DDM_INSTANCE* inst) {
    DDM_INST_PORT* q = inst->get_inst_port_by_index(0);
    DDM_INST_PORT* d = inst->get_inst_port_by_index(1);
    DDM_INST_PORT* clk = inst->get_inst_port_by_index(2);
    DDM_INST_PORT* clr = inst->get_inst_port_by_index(3);
    DDM_INST_PORT* pre = inst->get_inst_port_by_index(4);
    DDM_INST_PORT* ena = inst->get_inst_port_by_index(5);
    DDM_INST_PORT* adat = inst->get_inst_port_by_index(6);
    DDM_INST_PORT* ald = inst->get_inst_port_by_index(7);
    DDM_INST_PORT* sclr = inst->get_inst_port_by_index(8);
    DDM_INST_PORT* sld = inst->get_inst_port_by_index(9);
    SWEEP_CHECK(connected(clk) && connected(d));
    std::string text = nlutil_get_instance_string(inst);
    // Controls stuck at their inactive value are disconnected first. From here on, a connected
    // control is one that may act, and the rules below depend on that reading.
    disconnect_inst_port_if_stuck_at(ena, true);
    for (DDM_INST_PORT* p : {clr, pre, ald, sld, sclr}) disconnect_inst_port_if_stuck_at(p, false);
    NLUTIL_IDS gids{claim_group_id()};
    NLUTIL_IDS r, c;
    bool changed = false, clock_stuck_by_enable = false;
    // adat is read only through ald or sld, so without both it has no use and is disconnected.
    if (!connected(ald) && !connected(sld)) {
        get_sweep_records(r, sld);
        get_sweep_records(r, ald);
        if (adat->get_net() && !sweep_net_is_const(adat->get_net(), nullptr)) {
            store_sweep_records(adat->get_net(), gids);
            changed = true;
        }
        adat->disconnect();
    }
    // A register that is never enabled behaves as if it had no clock. Tying the clock lets the
    // constant-clock rules handle it, and the flag remembers that the enable was the cause.
    if (is_gnd(ena)) {
        nlutil_debug_msg(2, "Clock enable is stuck on %s.  Sticking CLOCK", text.c_str());
        get_sweep_records(r, ena);
        connect_inst_port_to_constant(clk, false, gids);
        changed = clock_stuck_by_enable = true;
    }
    if (!sweep_net_is_const(clk->get_net(), nullptr) && clk->get_net() == clr->get_net()) {
        nlutil_debug_msg(2, "Clock and clear connected to the same net on DFF %s. Sticking CLOCK to GND", text.c_str());
        get_sweep_records(r, clr);
        get_sweep_records(r, clk);
        connect_inst_port_to_constant(clk, false, gids);
        changed = true;
    }
    if (connected(ena) && connected(clr) && !sweep_net_is_const(ena->get_net(), nullptr) &&
        !sweep_net_is_const(clr->get_net(), nullptr) && ena->get_net() == clr->get_net()) {
        // The enable matters only while clr is inactive. With opposite polarity it is then always
        // on and can be dropped; with equal polarity it is then always off, so the clock is tied
        // as well.
        bool opposite = gtn_iport_is_inverted(ena) != gtn_iport_is_inverted(clr);
        store_sweep_records(ena->get_net(), gids);
        ena->disconnect();
        get_sweep_records(r, clr);
        get_sweep_records(r, ena);
        if (opposite) {
            nlutil_debug_msg(2, "Clock enable and clear connected to opposite signals on %s. Sticking CLOCK_EN to VCC",
                             text.c_str());
        } else {
            nlutil_debug_msg(2, "Clock enable and clear connected to the same signal on %s. CLOCK_EN stuck to GND. Sticking CLOCK to GND.",
                             text.c_str());
            clock_stuck_by_enable = true;
            connect_inst_port_to_constant(clk, false, gids);
        }
        changed = true;
    }
    // Without clock edges the enable has no effect, including one that caused the clock to be tied
    // just above.
    if (sweep_net_is_const(clk->get_net(), nullptr) && connected(ena)) {
        get_sweep_records(r, clk);
        if (!sweep_net_is_const(ena->get_net(), nullptr)) store_sweep_records(ena->get_net(), gids);
        ena->disconnect();
        changed = true;
    }
    auto removed = [&] {
        delete_instance(inst, gids);
        release_group_id(true);
        return true;
    };
    // Output fixed by a permanently active asynchronous control.
    DDM_INST_PORT* cause = nullptr;
    DDM_INST_PORT* wire_ip = nullptr;
    // At most one of stuck and wire_ip is set: the output becomes either a constant or a copy of
    // an input port. applies tells that an asynchronous control settles it.
    bool stuck = false, stuck_value = false, marker = false, applies = false;
    // The branches follow the priority clr, pre, ald. may_sweep is asked only after a control is
    // found to be permanently active.
    if (is_vcc(clr) && may_sweep(inst)) {
        applies = stuck = true, stuck_value = false, cause = clr;
        get_sweep_records(c, clr);
    } else if (is_vcc(pre) && may_sweep(inst)) {
        applies = true, cause = pre;
        get_sweep_records(c, pre);
        get_sweep_records(c, clr);
        // With pre stuck active, q is 1 if there is no clear, otherwise the inverse of clr.
        if (!connected(clr)) stuck = true, stuck_value = true;
        else wire_ip = clr, marker = true;
    } else if (is_vcc(ald) && !connected(pre) && !connected(clr) && may_sweep(inst)) {
        applies = true, cause = ald;
        for (DDM_INST_PORT* p : {ald, pre, clr, adat}) get_sweep_records(c, p);
        bool av = false;
        if (eff_const(adat, &av)) stuck = true, stuck_value = av;
        else if (connected(adat)) wire_ip = adat;
        else stuck = true, stuck_value = false;  // an unconnected adat reads 0
    }
    if (applies) {
        SWEEP_CHECK(!(stuck && wire_ip));
        r.insert(r.end(), c.begin(), c.end());
        if (stuck) {
            stick_output_to_constant(q, stuck_value, cause, nullptr, r, "", false);
            return removed();
        }
        SWEEP_CHECK(nlutil_iport_has_non_const_net(wire_ip));
        bool toggled = false;
        if (wire_ip == clr) {
            // When q feeds its own clear, the port keeps its polarity; toggled records whether an
            // inversion has to be undone.
            if (clr->get_net() == q->get_net())
                nlutil_debug_msg(2, "Register %s preset is stuck but clear is fed by register, so don't invert clear iterm",
                                 text.c_str());
            else
                gtn_invert_iport(clr), toggled = true;
        }
        if (wire_output_through_input(wire_ip, q, marker, cause, r, "").first) return removed();
        // The wiring was refused, so the register stays and clr gets its former polarity back.
        if (toggled) gtn_invert_iport(clr);
        nlutil_debug_msg(2, "Register %s value is stuck to its own value%s", text.c_str(),
                         gtn_iport_is_inverted(wire_ip) ? " inverted" : "");
        mark_inst_stable(inst);
        if (changed) record_instance_modified(inst, "modified input connections", r);
        release_group_id(changed);
        return changed;
    }
    // A register that can never change.
    NLUTIL_IDS a, b;
    // True when no asynchronous control can pull the output down: there is no clear, and the
    // asynchronous load is absent or loads a 1. rise_async is the mirror, with preset and a loaded
    // 0.
    bool fall_async = !connected(clr) && (!connected(ald) || is_vcc(adat));
    if (fall_async) for (DDM_INST_PORT* p : {clr, ald, adat}) get_sweep_records(a, p);
    bool rise_async = !connected(pre) && (!connected(ald) || is_gnd(adat));
    if (rise_async) for (DDM_INST_PORT* p : {pre, ald, adat}) get_sweep_records(b, p);
    bool fall_sync = false, rise_sync = false;
    // A constant clock gives no edges, so nothing synchronous can change the output in either
    // direction.
    if (sweep_net_is_const(clk->get_net(), nullptr)) {
        fall_sync = rise_sync = true;
        get_sweep_records(a, clk);
        get_sweep_records(b, clk);
    } else {
        bool dv = false, fall_test = false, rise_test = false;
        // Constant data can move the output only towards its own value: d = 1 cannot make it fall
        // and d = 0 cannot make it rise.
        if (eff_const(d, &dv)) {
            fall_test = dv;
            rise_test = !dv;
        } else {
            // Data taken uninverted from q reloads the present value. The test below treats data
            // from a CDB_BUFFER_DC buffer that feeds nothing else as holding too.
            bool holds = !gtn_iport_is_inverted(d) && d->get_net() == q->get_net();
            if (!holds && nlutil_get_number_of_connections(d->get_net()) == 2) {
                DDM_INST_PORT* drv = nullptr;
                DDM_PORT* drv_p = nullptr;
                nlutil_get_driver(d->get_net(), &drv, &drv_p);
                holds = drv && gtn_get_sgate_type(drv->get_inst()) == CDB_SGATE_BUFFER_ENUM &&
                        nlutil_get_inst_buffer_type(drv->get_inst()) == CDB_BUFFER_DC;
            }
            fall_test = rise_test = holds;
        }
        // A synchronous clear can lower the output but not raise it, so sclr blocks only this
        // test. A synchronous load can do either and blocks both.
        if (fall_test && !connected(sclr) && !connected(sld)) {
            fall_sync = true;
            for (DDM_INST_PORT* p : {d, sclr, sld}) get_sweep_records(a, p);
        }
        if (rise_test && !connected(sld)) {
            rise_sync = true;
            for (DDM_INST_PORT* p : {d, sld}) get_sweep_records(b, p);
        }
    }
    bool cannot_fall = fall_async && fall_sync, cannot_rise = rise_async && rise_sync;
    bool p = false;
    if (!gtn_has_initial_value(inst, &p)) {
        // The power-up value may sit on the output net (the loader puts it there).
        bool v = false;
        // The value on the net is converted to the register's own sense: a net value of 1 behind
        // an inverted q means a power-up of 0. If neither place has a value, p stays false.
        if (q->get_net() && gtn_has_initial_value(q->get_net(), &v)) p = v != gtn_iport_is_inverted(q);
    }
    static const bool allow_dc = cfg_is_on("nlutil_dff_sweep_allow_power_up_dc", false);
    if (allow_dc) {
        // A register that can move in one direction only, and starts on the far side, becomes
        // constant if its power-up is flipped. When it can move in neither direction, no flip is
        // needed because it already holds p.
        if (cannot_rise && !cannot_fall && p && may_sweep(inst)) {
            p = false;
            nlutil_debug_msg(2, "Flipped power-up from high to low on DFF %s", text.c_str());
        } else if (cannot_fall && !cannot_rise && !p && may_sweep(inst)) {
            p = true;
            nlutil_debug_msg(2, "Flipped power-up from low to high on DFF %s", text.c_str());
        }
    }
    // The output is constant if it starts at 0 and cannot rise, or starts at 1 and cannot fall.
    // With d at VCC, no other controls and power-up 1, it stays 1; with power-up 0 the first clock
    // edge could raise it, so it is kept.
    if (((cannot_rise && !p) || (cannot_fall && p)) && may_sweep(inst)) {
        // Names the input reported as the cause: the enable if it led to the tied clock, else the
        // constant clock, else the data.
        DDM_INST_PORT* why = nlutil_is_const(clk, nullptr) ? (clock_stuck_by_enable ? ena : clk) : d;
        // Stuck at 1 is justified by the cannot-fall records, stuck at 0 by the cannot-rise ones.
        const NLUTIL_IDS& extra = p ? a : b;
        r.insert(r.end(), extra.begin(), extra.end());
        stick_output_to_constant(q, p, why, nullptr, r, "", false);
        return removed();
    }
    mark_inst_stable(inst);
    if (changed) record_instance_modified(inst, "modified input connections", r);
    release_group_id(changed);
    return changed;
}
