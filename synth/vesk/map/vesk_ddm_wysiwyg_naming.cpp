// Naming the outputs of device-cell instances after the module ports they
// drive (see the header). Decisions are only recorded while the instances
// are walked; nets are renamed afterwards, wires shorted last.
#include "map/vesk_ddm_wysiwyg_naming.h"

#include <string>

#include "cfg/cfg.h"
#include "ddm/ddm.h"
#include "gtn/gtn.h"
#include "sgate/sgate.h"
#include "synth_nlutil.h"
#include "stage/vesk_utils.h"

namespace {

// Two names meet here: the property on an instance port holds the net name wanted at gate level,
// and the boolean on a net tells the wire-shorting pass that its name must survive.
constexpr const char* k_use_net_name = "synth::use_net_name_on_iport";
constexpr const char* k_user_declared = "GTN:APP:is_user_declared";
// Levels of hierarchy the fanout search climbs.
constexpr int k_fanout_levels = 20;

void set_use_net_name(DDM_INST_PORT* ip, const std::string& name) {
    if (name.empty()) ip->remove_property(k_use_net_name);
    else ip->set_property(k_use_net_name, name);
}

// Returns an empty string for an unmarked port. set_use_net_name removes the property for an empty
// name, so empty reliably means that no name has been given yet.
std::string use_net_name(const DDM_INST_PORT* ip) {
    std::optional<DDM_PROP_VALUE> v = ip->find_property(k_use_net_name);
    return v ? std::get<std::string>(*v) : std::string();
}

bool net_is_user_declared(const DDM_NET* net) {
    const DDM_PROP_VALUE* v = net->find_property_ptr(k_user_declared);
    return v && std::get<bool>(*v);
}

// Verbose texts of the port choice and the fanout search.
template <typename... A>
void verbose_text(bool verbose, const char* format, const A&... args) {
    if (verbose && vesk_debug_msg_enabled(2)) vesk_debug_msg(2, "%s", vesk_safe_format(format, args...).c_str());
}

// With exactly two instance ports on the net this is the far end. With more it is merely the first
// one found, so callers check the size first.
DDM_INST_PORT* other_inst_port(const DDM_NET* net, const DDM_INST_PORT* ip) {
    for (DDM_INST_PORT* p : net->inst_ports())
        if (p != ip) return p;
    return nullptr;
}

}  // namespace

// The 0 for a missing property makes vesk_is_plain_wire reject the instance, because it asks for
// exactly one input.
int vesk_get_lib_num_inputs(const DDM_INSTANCE* inst) {
    const DDM_PROP_VALUE* v = inst->get_module()->find_property_ptr("GTN:LIB:num_inputs");
    return v ? std::get<int>(*v) : 0;
}

// The tests run from cheap to specific: gate kind and input count, then inversion of the gate, its
// function, and inversion at its input. Either inversion would change the signal, and a gate
// accepted here may later be deleted and its two nets merged.
bool vesk_is_plain_wire(const DDM_INSTANCE* inst) {
    const DDM_MODULE* m = inst->get_module();
    if (gtn_get_sgate_type(m) != CDB_SGATE_COMB_ENUM || vesk_get_lib_num_inputs(inst) != 1) return false;
    if (nlutil_comb_is_inverted(inst)) return false;
    const CDB_COMB_TYPE comb = nlutil_get_comb_type(m);
    if (comb != CDB_COMB_AND && comb != CDB_COMB_OR) return false;
    // The index is negative when the module has no such input. For a gate that just reported one
    // input that is an inconsistency, so it raises an internal error and does not answer false.
    const int at = gtn_get_prim_input_index(m, 0);
    const DDM_INST_PORT* in = at < 0 ? nullptr : inst->get_inst_port_by_index(static_cast<uint32_t>(at));
    if (!in) VESK_INTERNAL_ERROR("iport");
    return !gtn_iport_is_inverted(in);
}

// Follows a strictly linear path. Each step needs a net with two instance ports and no module
// port, then crosses the wire to its output. An output tied directly to a port returns null here,
// since its net has one instance port; vesk_name_wysiwyg_outputs handles that case itself.
DDM_PORT* vesk_find_port_through_wires(DDM_INST_PORT* output) {
    DDM_INST_PORT* ip = output;
    for (;;) {
        const DDM_NET* net = ip->get_net();
        if (!net || net->inst_ports().size() != 2 || net->num_ports() != 0) return nullptr;
        DDM_INST_PORT* q = other_inst_port(net, ip);
        // The other end must be the input of a plain wire; a second output on the net, or a real
        // load, ends the search without a port.
        if (!q || q->is_output() || !vesk_is_plain_wire(q->get_inst())) return nullptr;
        ip = nlutil_get_single_oport(q->get_inst());
        if (!ip) VESK_INTERNAL_ERROR("wire_output");
        const DDM_NET* next = ip->get_net();
        // The chain ends when the wire's output net holds just that output and one module port.
        // Otherwise the loop tests this net as the next link, so a net that also has other loads
        // yields null.
        if (next && next->inst_ports().size() == 1 && next->num_ports() == 1) return next->port_at(0);
    }
}

// Climbs from a port to the instances of its module, and from their nets through the ports of the
// parent modules. One use with a load is enough for true, even if other instances leave the port
// open.
bool vesk_port_has_fanout(const DDM_PORT* port, VESK_PORT_FANOUT_MEMO& memo, int levels, bool verbose) {
    // The memo ignores levels: an answer reached close to the limit is reused for a later query
    // with more levels left. Share a memo only between searches that start with the same limit.
    if (auto it = memo.find(port); it != memo.end()) return it->second;
    const DDM_MODULE* m = port->get_parent();
    auto record = [&](bool value) { return memo[port] = value; };
    if (levels <= 0) {
        verbose_text(verbose, " - Reached max level - assume fanout on port {} module {}", port->get_name(),
                     m->get_name());
        return record(true);
    }
    if (m->get_db() && m->get_db()->get_top_module() == m) {
        verbose_text(verbose, " - Reached top level port {} of module {} in db {}  - has fanout ", port->get_name(),
                     m->get_name(), m->get_db()->get_name());
        return record(true);
    }
    for (DDM_INSTANCE* inst : m->iter_instances_of()) {
        const DDM_INST_PORT* ip = inst->get_inst_port_for_port(port);
        const DDM_NET* net = ip ? ip->get_net() : nullptr;
        if (!net) continue;
        // One of the instance ports is the port being followed, so a size above 1 means something
        // else in the parent is attached.
        if (net->inst_ports().size() > 1) {
            verbose_text(verbose, " Good news - port {} in module {} has fanout to inst ports in inst {} module {}",
                         port->get_name(), m->get_name(), inst->get_name(), inst->get_parent()->get_name());
            return record(true);
        }
        // Nothing but ports of the parent module remain on this net, so the answer depends on the
        // levels above.
        for (DDM_PORT* r : net->iter_ports())
            if (vesk_port_has_fanout(r, memo, levels - 1, verbose)) {
                verbose_text(verbose,
                             " Good news - port {} in module {} has fanout to instance {} port {} in module {} with "
                             "fanout",
                             port->get_name(), m->get_name(), inst->get_name(), r->get_name(),
                             r->get_parent()->get_name());
                return record(true);
            }
    }
    verbose_text(verbose, " Bad news - port {} in module {} does not have fanout", port->get_name(), m->get_name());
    return record(false);
}

// Tracks the highest index and the only port with fanout in one pass. For example, with output
// ports of index 2 and 5: no fanout on either gives 5, fanout on 5 alone gives 5, and fanout on 2
// alone or on both gives null.
DDM_PORT* vesk_choose_port_for_wysiwyg_output(const DDM_NET* net, VESK_PORT_FANOUT_MEMO& memo, bool verbose) {
    DDM_PORT* fanout_port = nullptr;
    DDM_PORT* highest = nullptr;
    unsigned highest_index = 0;
    for (DDM_PORT* q : net->iter_ports()) {
        if (!q->is_output()) continue;
        const auto i = static_cast<unsigned>(q->get_index());
        // Updated before the fanout test, so ports without fanout also compete for the highest
        // index. On equal indices the first one stays.
        if (!highest || i > highest_index) {
            highest = q;
            highest_index = i;
        }
        if (!vesk_port_has_fanout(q, memo, k_fanout_levels, verbose)) {
            verbose_text(verbose, " - port {} index {} doesn't have fanout", q->get_name(), i);
            continue;
        }
        if (fanout_port) {
            verbose_text(verbose, " - port {} index {} has fanout but is not the first one. Found too many",
                         q->get_name(), i);
            return nullptr;
        }
        verbose_text(verbose, " - port {} index {} is the first one with fanout", q->get_name(), i);
        fanout_port = q;
    }
    // Here highest is still null if the net had no output port at all; the caller then leaves the
    // output unnamed.
    if (!fanout_port) {
        if (highest)
            verbose_text(verbose, " - - found no ports with fanout - use the port {}  with highest index {}",
                         highest->get_name(), highest_index);
        return highest;
    }
    if (fanout_port == highest) {
        verbose_text(verbose, " - - port with highest index is only one with fanout  - use it {} index {}",
                     highest->get_name(), highest_index);
        return highest;
    }
    verbose_text(verbose, " - - found one port {} index {} with fanout but its not the highest index {} - don't use it",
                 fanout_port->get_name(), fanout_port->get_index(), highest_index);
    return nullptr;
}

// Tries the path through wires first, then a port directly on the output's net. Nothing is renamed
// here: a net that already has the port's name gets its mark at once, the others are queued so
// that the walk sees the names as they were.
void vesk_name_wysiwyg_outputs(DDM_INSTANCE* inst, VESK_WYS_NET_RENAME_LIST& renames) {
    static const CFG_CACHED_SWITCH verbose_switch("vesk_verbose_wys_port_naming", false);
    static const CFG_CACHED_SWITCH check_conflicts("vesk_wys_renaming_check_for_non_conflicting_port", true);
    const bool verbose = verbose_switch;
    DDM_MODULE* parent = inst->get_parent();
    // Shared by the outputs of this one instance, which often lead to the same parent ports, and
    // dropped afterwards.
    VESK_PORT_FANOUT_MEMO memo;
    memo.reserve(61);
    for (DDM_INST_PORT* ip : inst->iter_inst_ports()) {
        DDM_NET* net = ip->get_net();
        if (ip->is_input() || !net) continue;
        DDM_PORT* port = vesk_find_port_through_wires(ip);
        if (!port) {
            // The direct case needs a net without other instance ports. An output that also feeds
            // logic inside the module keeps its net name.
            if (net->num_ports() == 0 || net->inst_ports().size() != 1) continue;
            if (net->num_ports() == 1) {
                port = net->port_at(0);
            } else {
                verbose_text(verbose, "Found more than one port connection to wysiwyg output {} in module {}",
                             ip->get_name(), parent->get_name());
                if (check_conflicts) port = vesk_choose_port_for_wysiwyg_output(net, memo, verbose);
            }
            if (!port) continue;
        }
        // An inverted port carries the opposite value of the net, so its name would be misleading
        // on the output.
        if (!port->is_output() || gtn_port_is_inverted(port)) continue;
        verbose_text(verbose, "Annotating port name {} on wysiwyg {} port {} in module {}", port->get_name(),
                     inst->get_name(), ip->get_name(), parent->get_name());
        if (net->get_name() == port->get_name()) {
            set_use_net_name(ip, net->get_name());
            continue;
        }
        // Net names must not collide within the module. If another net already has the name,
        // nothing is queued; when that net lies behind a plain wire,
        // vesk_short_comb_wires_for_wysiwyg_naming can still give the name to the driver.
        if (!parent->find_net(port->get_name())) renames.emplace_back(ip, port);
    }
}

// Runs once the instances are replaced. Every queued instance port must still exist and have a
// net, so no instance with a queued output may be deleted before this.
void vesk_rename_wysiwyg_output_nets(DDM_MODULE* module, const VESK_WYS_NET_RENAME_LIST& renames) {
    for (const auto& [ip, port] : renames) {
        DDM_NET* net = ip ? ip->get_net() : nullptr;
        if (!ip || !net || !port) VESK_INTERNAL_ERROR("iport && net && p");
        net->set_name(port->get_name());
        // Also lets the later shorting pass treat the net as one whose name is to be kept.
        net->set_property(k_user_declared, true);
        set_use_net_name(ip, net->get_name());
        const DDM_PORT_BUS* bus = port->get_bus();
        if (!bus) continue;
        DDM_NET_BUS* nb = module->find_net_bus(bus->get_name());
        // The net bus takes the name and dimensions of the port bus. It is created by the first
        // renamed member and found again by the following ones.
        if (!nb) {
            nb = DDM_NET_BUS::allocate(module, bus->get_name(), bus->get_dimensions(), false);
            nb->set_property(k_user_declared, true);
        }
        // The net leaves its former bus first, as it is to be a member of the new one alone.
        if (DDM_NET_BUS* former = net->get_bus()) former->remove_net(net);
        const int step = bus->is_upwards() ? 1 : -1;
        int index = bus->get_left_index();
        // Port members are walked from the left index in step with the bus direction. For a bus
        // [7:0] the step is -1, so the third member gets index 5; for [0:7] it gets index 2.
        for (const DDM_PORT* member : bus->iter_ports()) {
            if (member == port) nb->set_net(index, net);
            index += step;
        }
        if (net->get_bus() != nb) VESK_INTERNAL_ERROR("net->get_bus() == nb");
    }
}

// Runs after the renames, since it relies on the user-declared property and the marks they set.
void vesk_short_comb_wires_for_wysiwyg_naming(DDM_MODULE* module) {
    // Collected beforehand because the loop below deletes instances of the module it would
    // otherwise be iterating over.
    std::vector<DDM_INSTANCE*> wires;
    for (DDM_INSTANCE* inst : module->iter_instances())
        if (vesk_is_plain_wire(inst)) wires.push_back(inst);
    int count = 0;
    for (DDM_INSTANCE* w : wires) {
        const DDM_MODULE* m = w->get_module();
        const int out_at = gtn_get_prim_output_index(m, 0), in_at = gtn_get_prim_input_index(m, 0);
        DDM_INST_PORT* out = out_at < 0 ? nullptr : w->get_inst_port_by_index(static_cast<uint32_t>(out_at));
        DDM_INST_PORT* in = in_at < 0 ? nullptr : w->get_inst_port_by_index(static_cast<uint32_t>(in_at));
        DDM_NET* out_net = out ? out->get_net() : nullptr;
        DDM_NET* in_net = in ? in->get_net() : nullptr;
        if (!out_net || !in_net || !net_is_user_declared(out_net)) continue;
        DDM_INST_PORT* d = nullptr;
        DDM_PORT* driver_port = nullptr;
        nlutil_get_driver(in_net, &d, &driver_port);
        // A net driven by a module port has no instance port to mark, and a driver that already
        // has a name keeps it.
        if (!d || !use_net_name(d).empty()) continue;
        // The driver must be a cell of the library (a primitive or device
        // cell), whose output the gate level names.
        if (!d->get_inst()->get_module()->is_leaf()) continue;
        // The wire must be the driver's only load. Other loads would otherwise end up on the
        // user's net as well.
        if (nlutil_get_number_of_fanout(d) != 1) continue;
        // The mark goes on before the merge, while the wire still separates the two nets. The
        // wire's own ports are then disconnected so that the merged net does not hold both ends of
        // it.
        set_use_net_name(d, out_net->get_name());
        in->disconnect();
        out->disconnect();
        out_net->merge(in_net);
        w->deallocate();
        ++count;
    }
    if (count) vesk_debug_msg(2, "Shorted %d comb wires in module %s for wysiwyg naming", count, module->get_name().c_str());
}
