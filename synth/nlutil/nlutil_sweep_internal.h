// The sweep object shared by the sweep's source files: one object per call
// of nlutil_sweep, holding the mode, options, caches and counters.
#pragma once

#include <boost/unordered/unordered_flat_set.hpp>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ddmt/ddmt.h"
#include "gtn/gtn.h"
#include "gtn/gtn_constraints.h"
#include "msg/msg.h"
#include "nlutil_sweep.h"
#include "nlutil_swept_rec.h"

inline constexpr char NLUTIL_SWEEP_SRC[] = "nlutil_sweep";
// A broken invariant of the sweep: an internal error that does not return.
#define SWEEP_CHECK(cond)                                                                      \
    do {                                                                                       \
        if (!(cond)) MSG_INTERNAL_ERROR::report(#cond, "NLUTIL", NLUTIL_SWEEP_SRC, __LINE__); \
    } while (0)

// The model's connection tests, inline: the sweep asks them for every
// connection it visits. They answer as gtn_is_const and nlutil_has_fanout.
inline bool sweep_net_is_const(const DDM_NET* net, bool* value) {
    if (!net || !(net->is_power() || net->is_ground())) return false;
    if (value) *value = net->is_power();
    return true;
}
// Whether something reads the net (driver false) or drives it (driver
// true): an instance port on that side, or a module port on the other.
inline bool sweep_net_has_end(const DDM_NET* net, bool driver) {
    for (const DDM_INST_PORT* p : net->inst_ports())
        if (p->is_bidir() || (driver ? p->is_output() : p->is_input())) return true;
    for (size_t i = 0, n = net->num_ports(); i < n; ++i) {
        const DDM_PORT* p = net->port_at(i);
        if (p->is_bidir() || (driver ? p->is_input() : p->is_output())) return true;
    }
    return false;
}
inline bool sweep_net_has_load(const DDM_NET* net) { return sweep_net_has_end(net, false); }
// Whether the net has a driver (as nlutil_get_driver finding one).
inline bool sweep_net_has_driver(const DDM_NET* net) {
    return !net->is_power() && !net->is_ground() && sweep_net_has_end(net, true);
}

namespace nlutil_sweep_detail {
// The sweep's keep properties, as strings made once (a lookup by a text
// literal would build a string on every call).
inline const std::string k_prop_loaded{"synth::assignments_loaded"};
inline const std::string k_prop_preserve{"synth::preserve"};
inline const std::string k_prop_preserve_fanout_free{"synth::preserve_fanout_free"};
inline const std::string k_prop_dont_sweep{"synth::dont_sweep"};
// Whether an output of the instance drives a load (walks the inst ports in
// place: no list is made).
inline bool drives_load(const DDM_INSTANCE* inst) {
    for (uint32_t k = 0, n = inst->num_inst_ports(); k < n; ++k) {
        const DDM_INST_PORT* p = inst->get_inst_port_by_index(k);
        if (p && p->get_net() && p->is_output() && sweep_net_has_load(p->get_net())) return true;
    }
    return false;
}
// The effective value of an input on a constant net (the net's constant,
// complemented when the inst port is inverted); false when not constant.
inline bool eff_const(const DDM_INST_PORT* ip, bool* value = nullptr) {
    if (!ip || !ip->get_net()) return false;
    bool v = false;
    if (!sweep_net_is_const(ip->get_net(), &v)) return false;
    if (value) *value = v != ip->is_inverted();
    return true;
}
}  // namespace nlutil_sweep_detail

using NLUTIL_IDS = NLUTIL_GROUP_IDS;
inline std::string nlutil_format_int_array(const NLUTIL_IDS& ids) { return nlutil_format_ids(ids); }
inline std::string nlutil_format_string_id_array(const NLUTIL_NAME_MANAGER& names, const NLUTIL_IDS& ids) {
    return nlutil_format_name_ids(names, ids);
}
inline NLUTIL_ID_NAME_PAIRS nlutil_pair_related_records(const NLUTIL_IDS& related, const NLUTIL_IDS& insts) {
    return nlutil_pair_related_ids(related, insts);
}

// Fetches a module's objects into cache while the module before it is
// swept: every instance with its inst-port array and name, every net with
// its connection list and name. On a design larger than the cache the
// sweep of a module then starts on objects in cache instead of waiting on
// memory at each one. Each walk fetches an object first and reads its
// pointer fields k_lag objects later, when it has arrived, so many fetches
// are in flight and no read waits on memory. Only the module's lists are
// read; the walk holds them open (no compaction) until stop or the next
// start, and must not outlive the module.
class NLUTIL_SWEEP_WARMER {
public:
    void start(const DDM_MODULE* module) {
        stop();
        m_insts.emplace(module->iter_instances());
        m_nets.emplace(module->iter_nets());
    }
    void stop() {
        m_insts.reset();
        m_nets.reset();
    }
    // Moves each walk one object on.
    void step() {
        if (!m_insts) return;
        bool more = m_insts->step([](const DDM_INSTANCE* inst) {
            const char* block = static_cast<const char*>(inst->inst_port_memory());
            __builtin_prefetch(block);
            __builtin_prefetch(block + 63);
            __builtin_prefetch(inst->name_cstr());
        });
        more |= m_nets->step([](const DDM_NET* net) {
            __builtin_prefetch(net->inst_ports().data());
            __builtin_prefetch(net->name_cstr());
        });
        if (!more) stop();
    }

private:
    static constexpr unsigned k_lag = 16;
    template <typename T>
    struct WALK {
        explicit WALK(typename DDM_LIST<T>::range r) : list(r), far(list.begin()), near(list.begin()) {}
        // Fetches the object k_lag ahead and the fields of the one at hand;
        // false once both ends are reached.
        template <typename F>
        bool step(F fields) {
            const auto end = list.end();
            bool more = false;
            if (far != end) {
                __builtin_prefetch(*far);
                ++far;
                more = true;
            }
            if (near != end && (far == end || ++gap > k_lag)) {
                fields(*near);
                ++near;
                more = true;
            }
            return more;
        }
        typename DDM_LIST<T>::range list;
        typename DDM_LIST<T>::iterator far, near;
        unsigned gap = 0;
    };
    std::optional<WALK<DDM_INSTANCE>> m_insts;
    std::optional<WALK<DDM_NET>> m_nets;
};

struct NLUTIL_SWEEP_DESIGN_STATS {
    uint32_t modules = 0, module_instances = 0, ports = 0, nets = 0, prim_instances = 0, inst_ports = 0;
};
NLUTIL_SWEEP_DESIGN_STATS nlutil_design_stats(const std::vector<DDM_MODULE*>& queue);

class NLUTIL_SWEEP {
public:
    NLUTIL_SWEEP(NLUTIL_SWEEP_MODE mode, DDM_DB* db, bool record, DMS_DESIGN_HANDLE handle);
    ~NLUTIL_SWEEP();
    NLUTIL_SWEEP(const NLUTIL_SWEEP&) = delete;
    NLUTIL_SWEEP& operator=(const NLUTIL_SWEEP&) = delete;

    bool sweep_db(DDM_DB* db, std::vector<DDM_MODULE*>& module_queue);
    bool sweep_module(DDM_MODULE* module, std::vector<DDM_MODULE*>& new_modules);
    NLUTIL_SWEEP_MODE mode() const { return m_mode; }

    // --- dangling nets and fanout-free logic
    int sweep_dangling_nets(DDM_MODULE* module);
    // The model's instance walks stay valid when the instance they stand on
    // is deleted, so no walking position is passed.
    bool recurse_delete_fanout_free(DDM_INSTANCE* inst);

    // --- edits with cache upkeep
    void delete_net(DDM_NET* net);
    void delete_instance(DDM_INSTANCE* inst, const NLUTIL_IDS& ids);
    void disconnect_instance(DDM_INSTANCE* inst, const NLUTIL_IDS& ids);
    void net_changed(DDM_NET* net, const NLUTIL_IDS& ids);
    void mark_inst_stable(DDM_INSTANCE* inst);
    void unmark_inst_stable(DDM_INSTANCE* inst);
    void mark_default_value_loads(DDM_NET* net);

    // --- assignments and keep properties
    void load_inst_assignments_once(DDM_INSTANCE* inst);
    void load_port_assignments_once(DDM_PORT* port);
    void load_net_assignments_once(DDM_NET* net, bool insert_buffers);
    bool load_net_assignments(DDM_MODULE* module, DDM_NET* net, bool insert_buffers, unsigned* preserve,
                              unsigned* fanout_free, unsigned* buffers);
    void load_inst_assignments(DDM_MODULE* module, DDM_INSTANCE* inst, unsigned* preserve, unsigned* fanout_free,
                               unsigned* buffers);
    void load_port_assignments(DDM_MODULE* module, DDM_PORT* port, unsigned* preserve, unsigned* fanout_free);
    void load_preserve_assignments(const std::vector<DDM_MODULE*>& modules);
    bool may_remove_fanout_free(DDM_INSTANCE* inst);
    bool may_sweep(DDM_INSTANCE* inst);
    // The assignment query (objects constraint statements target): made on
    // first need, dropped before a module the sweep made is swept.
    void init_assignment_queries();
    void reset_assignment_queries() { m_asgn_query.reset(); }
    bool is_assignment_constrained(const void* object) const;

    // --- boundaries and replication
    int propagate_ports(DDM_MODULE* module);
    int propagate_inst_ports(DDM_MODULE* module);
    void mark_boundaries_changed(DDM_MODULE* module);
    bool replicate_module(DDM_MODULE* module, std::vector<DDM_MODULE*>& new_modules);
    void transfer_clone_state(DDM_MODULE* module, DDM_MODULE* clone);

    // --- dispatch and common rewrites
    bool sweep_inst(DDM_INSTANCE* inst);
    DDM_NET* get_constant_net(DDM_MODULE* module, bool value);
    void disconnect_inst_port(DDM_INST_PORT* iport, const NLUTIL_IDS& ids);
    void disconnect_inst_port_if_stuck_at(DDM_INST_PORT* iport, bool value);
    void connect_inst_port_to_constant(DDM_INST_PORT* iport, bool value, const NLUTIL_IDS& ids);
    void merge_net_into_constant(DDM_NET* net, bool value, const NLUTIL_IDS& ids);
    void drive_net_from_constant(DDM_NET* net, bool value, const std::string& name, const NLUTIL_IDS& ids);
    void tie_output_net_to_constant(DDM_INST_PORT* oport, bool value, const NLUTIL_IDS& ids,
                                    bool not_really_connected);
    int stick_output_to_constant(DDM_INST_PORT* oport, bool value, DDM_INST_PORT* cause, DDM_INST_PORT* cause2,
                                 const NLUTIL_IDS& related, const std::string& reason, bool not_really_connected);
    void tie_input_port_net_to_constant(DDM_PORT* port, bool value, int group_id);
    std::pair<bool, int> wire_output_through_input(DDM_INST_PORT* iport, DDM_INST_PORT* oport, bool inverted_marker,
                                                   DDM_INST_PORT* cause, const NLUTIL_IDS& related,
                                                   const std::string& reason);
    void wire_output_bit_through_input(DDM_INST_PORT* iport, DDM_INST_PORT* oport, int group_id,
                                       bool disconnect_input);
    void move_inst_port(DDM_INST_PORT* from, DDM_INST_PORT* to);
    void get_port_bus_sweep_records(NLUTIL_IDS& list, DDM_INSTANCE* inst, DDM_PORT_BUS* bus);
    void delete_uninstantiated_modules(DDM_DB* db);
    void invert_output_loads(DDM_INST_PORT* oport);

    // --- rules
    // A gate cell's inputs and first output as indices into an instance's
    // inst ports (the cell's port order), with the cell's input count.
    struct GATE_LAYOUT {
        int num_inputs = 0;
        std::vector<uint32_t> inputs;
        int output = -1;
    };
    // Learnt once per library cell (a cell does not change while the sweep
    // runs); a user module's is worked out at each call.
    const GATE_LAYOUT& gate_layout(const DDM_MODULE* cell);
    bool sweep_buffer(DDM_INSTANCE* inst);
    bool sweep_carry_sum(DDM_INSTANCE* inst);
    bool sweep_comb(DDM_INSTANCE* inst);
    bool sweep_useless_comb(DDM_INSTANCE* inst);
    bool sweep_latch(DDM_INSTANCE* inst);
    bool sweep_mux(DDM_INSTANCE* inst);
    bool sweep_oper_select(DDM_INSTANCE* inst);
    DDM_INSTANCE* narrow_selector(DDM_INSTANCE* inst, DDM_PORT_BUS* data, DDM_PORT_BUS* sel, int new_width,
                                  const NLUTIL_IDS& ids);
    bool sweep_oper_decode(DDM_INSTANCE* inst);
    bool narrow_decoder(DDM_INSTANCE* inst, DDM_PORT_BUS* addr, DDM_PORT_BUS* out, int new_width,
                        const NLUTIL_IDS& related);
    bool sweep_oper_mux(DDM_INSTANCE* inst);
    DDM_INSTANCE* narrow_mux(DDM_INSTANCE* inst, DDM_PORT_BUS* data, DDM_PORT_BUS* sel, int new_width,
                             const NLUTIL_IDS& ids);
    bool sweep_dff(DDM_INSTANCE* inst);
    bool sweep_oper_add(DDM_INSTANCE* inst);
    bool sweep_oper_mult(DDM_INSTANCE* inst);

    // --- records side (nlutil_swept_rec_sweep.cpp): every cause operation
    // answers -1 when the sweep keeps no records.
    int claim_group_id();
    void release_group_id(bool used);
    bool records_on() const { return m_record; }
    // The list of one cause's id. Without records every cause answers -1
    // and nothing reads the list, so none is made.
    NLUTIL_IDS ids_of(int id) const { return m_record ? NLUTIL_IDS{id} : NLUTIL_IDS{}; }
    int record_driverless_net(DDM_NET* net, bool value, bool user_specified);
    int record_instance_lost_fanout(DDM_INSTANCE* inst, const NLUTIL_IDS& related);
    int record_instance_stuck_at(DDM_INSTANCE* inst, const boost::multiprecision::cpp_int& value,
                                 DDM_INST_PORT* cause, DDM_INST_PORT* cause2, const NLUTIL_IDS& related,
                                 const std::string& detail);
    int record_inst_port_stuck_at(DDM_INST_PORT* oport, bool value, DDM_INST_PORT* cause, DDM_INST_PORT* cause2,
                                  const NLUTIL_IDS& related, const std::string& detail);
    int record_instance_modified(DDM_INSTANCE* inst, const std::string& detail, const NLUTIL_IDS& related);
    int record_wired_through_input(DDM_INSTANCE* inst, DDM_INST_PORT* input, bool inverted, DDM_INST_PORT* cause,
                                   const NLUTIL_IDS& related, const std::string& detail);
    int record_wired_through_bus_input(DDM_INSTANCE* inst, DDM_PORT_BUS* bus, const NLUTIL_IDS& related,
                                       const std::string& detail);
    int record_port_stuck_in_instance(DDM_PORT* port, bool value, const NLUTIL_IDS& related,
                                      NLUTIL_IDS instance_names = {});
    int record_output_port_disconnected(DDM_PORT* port, const NLUTIL_IDS& related, const std::string& detail,
                                        NLUTIL_IDS instance_names = {});
    int record_input_port_no_fanout(DDM_PORT* port);
    int record_inst_port_disconnected(DDM_INST_PORT* iport, const NLUTIL_IDS& related, const std::string& detail);
    int record_output_port_stuck_at(DDM_PORT* port, bool has_default, bool value);
    int record_input_inst_port_stuck_at(DDM_INST_PORT* iport, bool has_default, bool value);
    int record_output_inst_port_lost_fanout(DDM_INST_PORT* oport);
    int record_top_level_port(DDM_PORT* port, const NLUTIL_IDS& related);
    void collect_port_related_records(DDM_PORT* port, NLUTIL_IDS& related, NLUTIL_IDS& instance_names);
    void add_swept_records(DDM_NET* net, NLUTIL_SWEPT_RECORD& r, const NLUTIL_IDS& related, const NLUTIL_IDS& insts);
    void add_swept_records(DDM_INSTANCE* inst, NLUTIL_SWEPT_RECORD& r, DDM_INST_PORT* iport,
                           const NLUTIL_IDS& related, const NLUTIL_IDS& insts);
    void add_swept_records(DDM_PORT* port, NLUTIL_SWEPT_RECORD& r, const NLUTIL_IDS& related,
                           const NLUTIL_IDS& insts, bool check_only_module_for_port);
    void queue_swept_record(NLUTIL_SWEPT_RECORD& r, const NLUTIL_ID_NAME_PAIRS& pairs);
    // Hands the pending records to the database (queued for the writer
    // thread, which the sweep never waits for).
    void write_swept_records();
    bool records_over_threshold() const;
    int record_unused_top_level_ports(DDM_MODULE* top);
    void init_sweep_records_db();
    void finalize_swept_records();
    void compute_hierarchy_sizes(DDM_MODULE* top, bool before_sweep);
    std::unordered_map<std::string, std::string> get_hpath_source_locations(const std::vector<std::string>& paths);
    void sanity_check_related_sweep_records(const std::vector<DDM_MODULE*>& modules);
    void set_check_related();
    // Room for about n records in the per-record lists.
    void reserve_records(size_t n);
    // No batch comes after this: the writer thread, if any, may finish the
    // file (stop_records_writer() then only waits for it).
    void end_records_writing();
    void stop_records_writer();
    void setup_records(bool want_record);
    void teardown_records();
    NLUTIL_NAME_MANAGER* name_manager();

    // Related records of design objects (no effect with related records off).
    // more: about how many ids the object's list is still to receive after
    // these (0: not known).
    void rel_store(const void* obj, const NLUTIL_IDS& ids, const std::string* name, size_t more = 0);
    void rel_get(NLUTIL_IDS& list, const void* obj, const std::string* name);
    NLUTIL_IDS rel_find(const void* obj) const;
    void rel_copy(const void* from, const void* to);
    void rel_move(const void* from, const void* to);
    void rel_swap(const void* a, const void* b);
    void rel_remove(const void* obj);
    bool related_on() const { return m_related; }
    bool related_verbose() const { return m_related_verbose; }
    template <typename T>
    static std::string rel_name(const T* o) {
        return o ? o->get_name() : std::string();
    }
    template <typename T>
    void get_sweep_records(NLUTIL_IDS& list, const T* o) {
        if (!m_related) return;
        if (m_related_verbose) {
            std::string n = rel_name(o);
            rel_get(list, o, &n);
        } else {
            rel_get(list, o, nullptr);
        }
    }
    template <typename T>
    void store_sweep_records(const T* o, const NLUTIL_IDS& ids) {
        if (!m_related || ids.empty()) return;
        if (m_related_verbose) {
            std::string n = rel_name(o);
            rel_store(o, ids, &n);
        } else {
            rel_store(o, ids, nullptr);
        }
    }
    // The same for a net one of whose loads goes: the net's other loads
    // may follow, each with as many ids, and its list takes room for them
    // once instead of growing step by step.
    void store_sweep_records_of_load(const DDM_NET* net, const NLUTIL_IDS& ids) {
        if (!m_related || ids.empty()) return;
        // Mostly one cause onto a net whose list was asked for lately and
        // has room for it (the removed gate's neighbours feed the same nets).
        if (ids.size() == 1 && !m_related_verbose) {
            NLUTIL_GROUP_IDS* list = m_rs->related.recent(net);
            if (list && list->size() < list->capacity()) {
                list->push_back(ids.front());
                return;
            }
        }
        const size_t more = (net->inst_ports().size() - 1) * ids.size();
        if (m_related_verbose) {
            std::string n = rel_name(net);
            rel_store(net, ids, &n, more);
        } else {
            rel_store(net, ids, nullptr, more);
        }
    }
    template <typename T>
    NLUTIL_IDS find_sweep_records(const T* o) const {
        return rel_find(o);
    }
    template <typename T>
    void remove_sweep_records(const T* o) {
        if (m_related) rel_remove(o);
    }
    template <typename T>
    void move_sweep_records(const T* from, const T* to) {
        if (m_related) rel_move(from, to);
    }
    template <typename T>
    void copy_sweep_records(const T* from, const T* to) {
        if (m_related) rel_copy(from, to);
    }
    template <typename T>
    void swap_sweep_records(const T* a, const T* b) {
        if (m_related) rel_swap(a, b);
    }

    // --- state read by the steps
    struct STAMPS {
        unsigned started = 0, changed = 0, touched = 0;
    };
    STAMPS& stamps(DDM_MODULE* m) { return m_stamps[m]; }
    bool verbose() const { return m_verbose; }
    bool smart_sweep() const { return m_smart_sweep; }
    bool is_special_wire(DDM_INSTANCE* i) const { return !m_special_wires.empty() && m_special_wires.count(i) != 0; }

    struct COUNTERS {
        uint32_t inst_visited = 0, inst_swept = 0, net_visited = 0, net_swept = 0, port_visited = 0,
                 port_swept = 0, iport_visited = 0, iport_swept = 0, module_visited = 0, module_swept = 0,
                 iterations = 0, module_iterations = 0, modules_replicated = 0;
    } m_stats;

private:
    void tie_net_to_constant(DDM_NET* net, bool value, const NLUTIL_IDS& ids, const std::string& wire_name,
                             bool not_really_connected);
    void print_stats(const NLUTIL_SWEEP_DESIGN_STATS& before, const NLUTIL_SWEEP_DESIGN_STATS& after);

    NLUTIL_SWEEP_MODE m_mode;
    DDM_DB* m_db;
    DMS_DESIGN_HANDLE m_handle;
    DDM_HOLM_HIER m_hier;
    bool m_verbose = false;
    bool m_caching = true;
    bool m_check_assignments = true;
    bool m_record = false;
    // Records side: related records, their switches and the record state.
    bool m_related = false, m_related_verbose = false;
    std::unique_ptr<struct NLUTIL_SWEEP_RECORDS> m_rs;
    bool m_smart_sweep = false;
    unsigned m_module_sweep_count = 0;
    unsigned m_inst_loads = 0, m_port_loads = 0, m_net_loads = 0;
    std::unique_ptr<GTN_CONSTRAINED_OBJECT_FOLDED_QUERY> m_asgn_query;
    std::unordered_map<DDM_MODULE*, std::pair<DDM_NET*, DDM_NET*>> m_const_nets;
    std::unordered_set<DDM_INSTANCE*> m_special_wires;
    // Instances a rule found nothing to do on, a small set per parent
    // module: an instance and the loads its edits unmark share the module,
    // so the set in use stays in cache (open addressing: one probe, no node
    // per entry). The map's nodes do not move, so the set last used is kept.
    // A module's set is made at the size of the module (no growth while it
    // fills); a sweep that visits each module once hands the set of a
    // finished module on to the next one (release_stable_set).
    using INST_SET = boost::unordered_flat_set<DDM_INSTANCE*>;
    INST_SET& stable_set(const DDM_MODULE* parent) {
        if (parent != m_stable_module) {
            auto [it, made] = m_stable.try_emplace(parent);
            if (made) {
                it->second = std::move(m_stable_spare);
                m_stable_spare = INST_SET();
                it->second.reserve(parent->num_instances());
            }
            m_stable_cur = &it->second;
            m_stable_module = parent;
        }
        return *m_stable_cur;
    }
    void release_stable_set(const DDM_MODULE* module) {
        auto it = m_stable.find(module);
        if (it == m_stable.end()) return;
        it->second.clear();
        m_stable_spare = std::move(it->second);
        m_stable.erase(it);
        m_stable_module = nullptr;
        m_stable_cur = nullptr;
    }
    // The module's set when it has one (looking makes none).
    INST_SET* find_stable_set(const DDM_MODULE* parent) {
        if (parent != m_stable_module) {
            auto it = m_stable.find(parent);
            if (it == m_stable.end()) return nullptr;
            m_stable_cur = &it->second;
            m_stable_module = parent;
        }
        return m_stable_cur;
    }
    bool is_stable(DDM_INSTANCE* inst) {
        if (inst->get_parent() == m_bits_module) {
            const uint32_t slot = inst->get_slot();
            return slot / 64 < m_stable_bits.size() && (m_stable_bits[slot / 64] >> (slot % 64) & 1);
        }
        INST_SET* set = find_stable_set(inst->get_parent());
        return set && set->contains(inst);
    }
    void stable_erase(DDM_INSTANCE* inst) {
        if (inst->get_parent() == m_bits_module) {
            const uint32_t slot = inst->get_slot();
            if (slot / 64 < m_stable_bits.size()) m_stable_bits[slot / 64] &= ~(uint64_t{1} << (slot % 64));
            return;
        }
        if (INST_SET* set = find_stable_set(inst->get_parent())) set->erase(inst);
    }
    // A module swept once (no mode that crosses module boundaries) keeps
    // its stable instances as bits by slot in its instance list while it is
    // swept: the walk held here keeps the slots from moving. Instances of
    // other modules use the sets above.
    void start_stable_bits(const DDM_MODULE* module) {
        m_bits_hold.emplace(module->iter_instances());
        m_bits_module = module;
        m_stable_bits.clear();
    }
    void stop_stable_bits() {
        m_bits_module = nullptr;
        m_bits_hold.reset();
    }
    void mark_stable_bit(const DDM_INSTANCE* inst) {
        const uint32_t slot = inst->get_slot();
        if (slot / 64 >= m_stable_bits.size()) m_stable_bits.resize(slot / 64 + 1 + m_stable_bits.size() / 2, 0);
        m_stable_bits[slot / 64] |= uint64_t{1} << (slot % 64);
    }
    const DDM_MODULE* m_bits_module = nullptr;
    std::vector<uint64_t> m_stable_bits;
    std::optional<DDM_LIST<DDM_INSTANCE>::range> m_bits_hold;
    std::unordered_map<const DDM_MODULE*, INST_SET> m_stable;
    const DDM_MODULE* m_stable_module = nullptr;
    INST_SET* m_stable_cur = nullptr;
    INST_SET m_stable_spare;
    // The fanout-free walk's queue (a vector read from m_ff_head) and its
    // members, kept between walks so a walk allocates nothing.
    std::vector<DDM_INSTANCE*> m_ff_queue;
    size_t m_ff_head = 0;
    INST_SET m_ff_waiting;
    // The next module's objects, fetched while this one is swept (only
    // where sweeping a module edits no other: see sweep_db).
    NLUTIL_SWEEP_WARMER m_warm;
    std::unordered_map<DDM_MODULE*, STAMPS> m_stamps;
    std::unordered_map<const DDM_MODULE*, GATE_LAYOUT> m_gate_layouts;
    const DDM_MODULE* m_gate_cell = nullptr;
    const GATE_LAYOUT* m_gate_cur = nullptr;
    const DDM_MODULE* m_gate_cell2 = nullptr;
    const GATE_LAYOUT* m_gate_cur2 = nullptr;
    GATE_LAYOUT m_gate_uncached;
};

// Keep assignments and properties.
// A bool property by its name string; absent or not a bool reads false.
bool nlutil_get_bool_property(const DDM_INSTANCE* inst, const std::string& name);
bool nlutil_get_bool_property(const DDM_PORT* port, const std::string& name);
bool nlutil_get_bool_property(const DDM_NET* net, const std::string& name);
// Whether a constraint of the assignment variable targets the object with the value true.
bool nlutil_has_true_assignment(const DDM_INSTANCE* inst, int variable);
bool nlutil_has_true_assignment(const DDM_PORT* port, int variable);
bool nlutil_has_true_assignment(const DDM_NET* net, int variable);
// Instances of atoms whose basic type the sweep never removes when fanout-free.
bool nlutil_is_preserved_atom_type(const DDM_INSTANCE* inst);
// Set the property true unless it is already; count and (verbose) post only then.
void nlutil_set_preserve(DDM_INSTANCE* inst, DDM_MODULE* module, unsigned* count, bool verbose);
void nlutil_set_preserve(DDM_PORT* port, DDM_MODULE* module, unsigned* count, bool verbose);
void nlutil_set_preserve_fanout_free(DDM_INSTANCE* inst, DDM_MODULE* module, unsigned* count, bool verbose);
void nlutil_set_preserve_fanout_free(DDM_PORT* port, DDM_MODULE* module, unsigned* count, bool verbose);
void nlutil_set_preserve_fanout_free(DDM_NET* net, DDM_MODULE* module, unsigned* count, bool verbose);
void nlutil_set_dont_sweep(DDM_INSTANCE* inst, DDM_MODULE* module, bool verbose);
// The net's same-named module port and driver instance; answers whether the
// net has a bidirectional connection.
bool nlutil_find_named_net_driver(DDM_NET* net, DDM_PORT** port, DDM_INSTANCE** inst);

// Reads a switch once per process (thread-safe static initialisation).
long long nlutil_sweep_stop_limit();

namespace nlutil_sweep_detail {
// Whether the object's assignments were loaded (k_prop_loaded), and marking
// them loaded: the property is one of the model's bit properties, read and
// set without a lookup by name (a value of another type under its name is
// read by name, as any property).
template <typename T>
bool assignments_loaded(const T* o) {
    const int bit = o->bit_property(DDM_OBJECT::BIT_ASSIGNMENTS_LOADED);
    return bit >= 0 ? bit == 1 : nlutil_get_bool_property(o, k_prop_loaded);
}
template <typename T>
void set_assignments_loaded(T* o) {
    o->set_bit_property(DDM_OBJECT::BIT_ASSIGNMENTS_LOADED, true);
}
}  // namespace nlutil_sweep_detail
