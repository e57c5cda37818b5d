// The sweep across module boundaries: constants and unused ports carried
// into and out of modules, and modules replicated when their instances see
// different constants.
#include <map>

#include "gtn/gtn.h"
#include "msg/msg.h"
#include "nlutil_sweep_internal.h"
#include "synth_nlutil_helper_sys.h"

namespace {

using nlutil_sweep_detail::eff_const;
constexpr const char* k_src = NLUTIL_SWEEP_SRC;


// Accepts only instances the sweep may treat as hierarchy: component-type modules that are not
// atoms, carry neither of the two primitive flags, and live in the same database as the parent.
bool is_hierarchy_child(const DDM_INSTANCE* inst) {
    const DDM_MODULE* c = inst->get_module();
    return gtn_get_sgate_type(c) == CDB_SGATE_COMPONENT_ENUM && !c->is_atom() &&
           !nlutil_get_module_bool_property(c, "GTN:APP:is_wysiwyg") &&
           !nlutil_get_module_bool_property(c, "GTN:APP:is_brennic_primitive") &&
           c->get_db() == inst->get_parent()->get_db();
}

// An output with no net, or one already driven by a constant, gives false. A constant output is
// therefore not judged on lost fanout in propagate_ports; propagate_inst_ports carries its value
// out to the parents instead.
bool oport_real_source(const DDM_PORT* p) {
    DDM_NET* n = p->get_net();
    if (!n || sweep_net_is_const(n, nullptr)) return false;
    return nlutil_has_real_source(n);
}

}  // namespace

// Carries facts inward. The first pass gathers what all instances agree on, the second edits the
// shared module once, so an input is tied only if every instance supplies the same constant and an
// output is cut only if no instance has a load on it. Returns the number of ports changed.
int NLUTIL_SWEEP::propagate_ports(DDM_MODULE* module) {
    DDM_INSTANCE* first = module->first_instance_of();
    if (!first || first->get_db() != module->get_db()) return 0;
    size_t np = static_cast<size_t>(module->get_num_ports());
    // The flags are indexed by port index and start optimistic; each instance can only rule things
    // out. Inputs seeing 1, 1 keep all_one, while 1, 0 clears both.
    std::vector<bool> all_one(np, true), all_zero(np, true), used(np, false);
    for (DDM_INSTANCE* pi : module->iter_instances_of()) {
        SWEEP_CHECK(pi->get_db() == module->get_db());
        for (DDM_PORT* p : module->iter_ports()) {
            size_t k = static_cast<size_t>(p->get_index());
            ++m_stats.port_visited;
            // Once instances disagree on an input, the remaining ones are not examined. Inputs
            // with no load inside the module are skipped here; propagate_inst_ports detaches those
            // from the outside.
            if (p->is_input() && (all_one[k] || all_zero[k]) && p->get_net() && sweep_net_has_load(p->get_net())) {
                DDM_INST_PORT* ip = pi->get_inst_port_for_port(p);
                // An unconnected input counts as constant 0. It is tied to ground in the parent
                // before eff_const looks at it, so the netlist and the value assumed inside the
                // module agree.
                if (!ip->get_net()) {
                    nlutil_debug_msg(2, "Connecting unconnected iport %s on instance %s of %s in netlist %s to GND",
                                     ip->get_name().c_str(), pi->name_cstr(), module->get_name().c_str(),
                                     pi->get_parent()->get_name().c_str());
                    ip->connect(get_constant_net(pi->get_parent(), false));
                }
                bool v = false;
                if (eff_const(ip, &v)) {
                    if (v) all_zero[k] = false;
                    else all_one[k] = false;
                } else {
                    all_zero[k] = all_one[k] = false;
                }
            } else if (p->is_output() && !used[k] && oport_real_source(p)) {
                DDM_INST_PORT* ip = pi->get_inst_port_for_port(p);
                DDM_NET* n = ip->get_net();
                // One loaded instance is enough to keep the output. Until one is found, nets on
                // this output that nothing reads are removed from the parent.
                if (n && sweep_net_has_load(n)) used[k] = true;
                else if (n) delete_net(n);
            }
        }
    }
    int count = 0;
    for (DDM_PORT* p : module->iter_ports()) {
        size_t k = static_cast<size_t>(p->get_index());
        // The load test is repeated because inputs skipped in the first pass still have both flags
        // set.
        if (p->is_input() && p->get_net() && sweep_net_has_load(p->get_net()) && (all_one[k] || all_zero[k])) {
            load_port_assignments_once(p);
            if (nlutil_get_bool_property(p, nlutil_sweep_detail::k_prop_preserve) || nlutil_get_bool_property(p, nlutil_sweep_detail::k_prop_dont_sweep))
                continue;
            // At least one instance was visited, and each visit clears at least one flag, so
            // exactly one is set here and all_one alone gives the value.
            bool value = all_one[k];
            NLUTIL_IDS related, names;
            collect_port_related_records(p, related, names);
            int id = record_port_stuck_in_instance(p, value, related, names);
            tie_input_port_net_to_constant(p, value, id);
            ++count;
        } else if (p->is_output() && !used[k] && p->get_net() && nlutil_has_real_source(p->get_net()) &&
                   !sweep_net_is_const(p->get_net(), nullptr)) {
            load_port_assignments_once(p);
            if (nlutil_get_bool_property(p, nlutil_sweep_detail::k_prop_preserve_fanout_free)) continue;
            NLUTIL_IDS related, names;
            collect_port_related_records(p, related, names);
            int id = record_output_port_disconnected(p, related, "because instance port lost fanout", names);
            DDM_NET* n = p->get_net();
            // The record goes on the old net while it is still at hand, and net_changed is called
            // after the port has left it, so the net is seen without this fanout.
            store_sweep_records(n, ids_of(id));
            p->disconnect();
            net_changed(n, {});
            // Tying the port to ground also makes its net constant, so a later pass fails the test
            // above and does not count the port again.
            p->connect(get_constant_net(module, false));
            // With the inversion left set, propagate_inst_ports would read the grounded port as 1
            // instead of 0.
            gtn_set_port_invert(p, false);
            ++count;
        }
    }
    m_stats.port_swept += static_cast<uint32_t>(count);
    return count;
}

// Carries facts outward, the reverse of propagate_ports: here the argument is the parent, and each
// non-leaf child is inspected for constant outputs and unread inputs. Returns the number of
// instance ports changed.
int NLUTIL_SWEEP::propagate_inst_ports(DDM_MODULE* module) {
    int count = 0;
    for (DDM_INSTANCE* inst : module->iter_instances()) {
        if (!is_hierarchy_child(inst) || inst->get_module()->is_leaf()) continue;
        DDM_MODULE* child = inst->get_module();
        for (DDM_PORT* p : child->iter_ports()) {
            ++m_stats.iport_visited;
            if (p->is_bidir()) continue;
            DDM_INST_PORT* ip = inst->get_inst_port_for_port(p);
            if (p->is_output()) {
                bool v = false;
                if (!p->get_net() || !sweep_net_is_const(p->get_net(), &v)) continue;
                // The parent sees the value after the port's inversion: a net at 0 behind an
                // inverted port is propagated as 1.
                if (gtn_port_is_inverted(p)) v = !v;
                if (!ip || !ip->get_net() || !sweep_net_has_load(ip->get_net())) continue;
                load_port_assignments_once(p);
                if (nlutil_get_bool_property(p, nlutil_sweep_detail::k_prop_preserve) || nlutil_get_bool_property(p, nlutil_sweep_detail::k_prop_dont_sweep))
                    continue;
                // The property changes only the reported reason and the final argument; the
                // constant driven into the parent is the same.
                bool def = nlutil_get_bool_property(p, "GTN:APP:PORT_HAS_DEFAULT_VALUE");
                stick_output_to_constant(ip, v, nullptr, nullptr, find_sweep_records(p),
                                         def ? "due to master output port being unconnected"
                                             : "due to master output port being stuck",
                                         def);
                ++count;
            } else {
                if (p->get_net() && sweep_net_has_load(p->get_net())) continue;
                // Connections already constant are skipped, which also stops the ground tie made
                // below from being counted again on the next pass.
                if (!ip || !ip->get_net() || sweep_net_is_const(ip->get_net(), nullptr)) continue;
                load_port_assignments_once(p);
                if (nlutil_get_bool_property(p, nlutil_sweep_detail::k_prop_preserve_fanout_free)) continue;
                // This net belongs to the child, so it is shared by all its instances. Later
                // instances find the port without a net, which the load test above accepts.
                if (p->get_net()) delete_net(p->get_net());
                int id = record_inst_port_disconnected(ip, find_sweep_records(p), "because master input port has no fanout");
                // Must come before the reconnection, since afterwards the instance port's net is
                // the constant one and the record would land there.
                store_sweep_records(ip->get_net(), ids_of(id));
                connect_inst_port_to_constant(ip, false, {});
                ++count;
            }
        }
    }
    m_stats.iport_swept += static_cast<uint32_t>(count);
    return count;
}

// Stamps the neighbours one level down and one level up with the current sweep count, as a change
// in this module can expose new constants or unused ports on either side.
void NLUTIL_SWEEP::mark_boundaries_changed(DDM_MODULE* module) {
    unsigned s = m_module_sweep_count;
    int marked = 0;
    auto touch = [&](DDM_MODULE* m) {
        STAMPS& st = stamps(m);
        // The stamp only moves forward, so a child instantiated several times is counted once per
        // sweep.
        if (st.touched < s) {
            st.touched = s;
            ++marked;
        }
    };
    for (DDM_INSTANCE* i : module->iter_instances())
        if (is_hierarchy_child(i)) touch(i->get_module());
    for (DDM_INSTANCE* i : module->iter_instances_of())
        if (i->get_parent()->get_db() == module->get_db()) touch(i->get_parent());
    if (marked >= 1)
        nlutil_debug_msg(2, "Marked %d boundary modules after sweeping module %s (iteration %d)", marked,
                         module->get_name().c_str(), static_cast<int>(s));
}

// Splits a module whose instances see different constants or unused outputs, so that within each
// resulting module the instances agree and propagate_ports can act. Returns false, changing
// nothing, when there is nothing to split; new_modules must arrive empty and receives the clones.
bool NLUTIL_SWEEP::replicate_module(DDM_MODULE* module, std::vector<DDM_MODULE*>& new_modules) {
    SWEEP_CHECK(new_modules.empty());
    DDM_INSTANCE* first = module->first_instance_of();
    // The instance count is tested first, which keeps first from being dereferenced when the
    // module has no instances.
    if (module->num_instances_of() < 2 || module->is_leaf() || first->get_db() != module->get_db()) return false;
    size_t np = static_cast<size_t>(module->get_num_ports());
    // Cache per port: -1 is not yet known, 0 and 1 are the answer, so properties are read at most
    // once per port however many instances there are.
    std::vector<int8_t> eligible(np, -1);
    auto is_eligible = [&](DDM_PORT* p) {
        int8_t& e = eligible[static_cast<size_t>(p->get_index())];
        if (e < 0) {
            load_port_assignments_once(p);
            if (p->is_input())
                e = !nlutil_get_bool_property(p, nlutil_sweep_detail::k_prop_preserve) && !nlutil_get_bool_property(p, nlutil_sweep_detail::k_prop_dont_sweep);
            else
                e = !nlutil_get_bool_property(p, nlutil_sweep_detail::k_prop_preserve_fanout_free);
        }
        return e == 1;
    };
    // Patterns in the order first met (a deterministic table order).
    std::map<std::vector<uint32_t>, size_t> index;
    std::vector<std::pair<std::vector<uint32_t>, std::vector<DDM_INSTANCE*>>> table;
    for (DDM_INSTANCE* inst : module->iter_instances_of()) {
        // Code 2 means nothing to exploit, and bidirectional ports always keep it. An instance
        // with a constant 1 input, a varying input and an unread output gives {0, 2, 3}.
        std::vector<uint32_t> pattern(np, 2);
        for (size_t k = 0; k < np; ++k) {
            DDM_PORT* p = module->get_port_by_index(static_cast<int>(k));
            DDM_INST_PORT* ip = inst->get_inst_port_by_index(static_cast<uint32_t>(k));
            if (p->is_input()) {
                bool v = false;
                // The codes are swapped relative to the value: 0 stands for constant 1 and 1 for
                // constant 0. They are only compared for equality. Protected ports stay at 2, so
                // they never cause a split that propagate_ports could not use.
                if (eff_const(ip, &v) && is_eligible(p)) pattern[k] = v ? 0 : 1;
            } else if (p->is_output()) {
                if (ip && ip->get_net() && sweep_net_has_load(ip->get_net())) continue;
                if (is_eligible(p)) pattern[k] = 3;
            }
        }
        // The map finds a known pattern; a new one gets the next table position, which matches the
        // entry pushed right after.
        auto [it, fresh] = index.emplace(pattern, table.size());
        if (fresh) table.push_back({pattern, {}});
        table[it->second].second.push_back(inst);
    }
    if (table.size() < 2) return false;
    nlutil_debug_msg(2, "Module %s DB %s with %lu instances has %u patterns", module->get_name().c_str(),
                     module->get_db()->get_name().c_str(), static_cast<unsigned long>(module->num_instances_of()),
                     static_cast<unsigned>(table.size()));
    // Group 0 keeps the original module. Instances with patterns A, B, A, C, B form three groups
    // and need two clones.
    for (size_t t = 1; t < table.size(); ++t) {
        DDM_MODULE* clone = m_hier.clone_module(module, true, "clone");
        new_modules.push_back(clone);
        // Walks the saved list rather than the module's own instance list, which change_module
        // alters.
        for (DDM_INSTANCE* inst : table[t].second) {
            if (m_verbose)
                nlutil_debug_msg(2, "Changing instance %s in module %s db %s to point to new module %s db %s",
                                 inst->name_cstr(), inst->get_parent()->get_name().c_str(),
                                 inst->get_parent()->get_db()->get_name().c_str(), clone->get_name().c_str(),
                                 clone->get_db()->get_name().c_str());
            inst->change_module(clone);
            SWEEP_CHECK(inst->get_module() == clone);
        }
        transfer_clone_state(module, clone);
        if (NLUTIL_NAME_MANAGER* names = name_manager()) names->update_module_hpath_ids(clone);
        ++m_stats.modules_replicated;
    }
    // The occurrences moved to the replicas keep their hierarchy paths.
    if (NLUTIL_NAME_MANAGER* names = name_manager()) names->update_module_hpath_ids(module);
    return true;
}

// Copies the sweep's own bookkeeping to a fresh clone by pairing objects by position, so it relies
// on both modules iterating in the same order and must run before either is edited.
void NLUTIL_SWEEP::transfer_clone_state(DDM_MODULE* module, DDM_MODULE* clone) {
    std::vector<DDM_INSTANCE*> a, b;
    for (DDM_INSTANCE* i : module->iter_instances()) a.push_back(i);
    for (DDM_INSTANCE* i : clone->iter_instances()) b.push_back(i);
    SWEEP_CHECK(a.size() == b.size());
    for (size_t k = 0; k < a.size(); ++k) {
        // Guards the pairing, and shows that the clone is one level deep: both copies instantiate
        // the same child modules.
        SWEEP_CHECK(a[k]->get_module() == b[k]->get_module());
        // Stability is kept in a set per parent module, so the copy is entered under the clone.
        if (m_caching && is_stable(a[k])) stable_set(b[k]->get_parent()).insert(b[k]);
        if (is_special_wire(a[k])) m_special_wires.insert(b[k]);
        copy_sweep_records(a[k], b[k]);
        std::vector<DDM_INST_PORT*> pa = a[k]->iter_inst_ports(), pb = b[k]->iter_inst_ports();
        for (size_t j = 0; j < pa.size() && j < pb.size(); ++j) copy_sweep_records(pa[j], pb[j]);
    }
    SWEEP_CHECK(module->get_num_ports() == clone->get_num_ports());
    SWEEP_CHECK(module->num_nets() == clone->num_nets());
    for (int k = 0; k < module->get_num_ports(); ++k)
        copy_sweep_records(module->get_port_by_index(k), clone->get_port_by_index(k));
    // Net records are copied only when related_on() holds; those of instances and ports are copied
    // regardless.
    if (related_on()) {
        std::vector<DDM_NET*> na, nb;
        for (DDM_NET* n : module->iter_nets()) na.push_back(n);
        for (DDM_NET* n : clone->iter_nets()) nb.push_back(n);
        for (size_t k = 0; k < na.size() && k < nb.size(); ++k) copy_sweep_records(na[k], nb[k]);
    }
}
