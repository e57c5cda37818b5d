// The sweep object shared by the sweep's source files: one object per call
// of nlutil_sweep, holding the mode, options, caches and counters.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ddmt/ddmt.h"
#include "gtn/gtn.h"
#include "msg/msg.h"
#include "nlutil_sweep.h"

inline constexpr char NLUTIL_SWEEP_SRC[] = "nlutil_sweep";
// A broken invariant of the sweep: an internal error that does not return.
#define SWEEP_CHECK(cond)                                                                      \
    do {                                                                                       \
        if (!(cond)) MSG_INTERNAL_ERROR::report(#cond, "NLUTIL", NLUTIL_SWEEP_SRC, __LINE__); \
    } while (0)

namespace nlutil_sweep_detail {
// The effective value of an input on a constant net (the net's constant,
// complemented when the inst port is inverted); false when not constant.
inline bool eff_const(const DDM_INST_PORT* ip, bool* value = nullptr) {
    if (!ip || !ip->get_net()) return false;
    bool v = false;
    if (!gtn_is_const(ip->get_net(), &v)) return false;
    if (value) *value = v != gtn_iport_is_inverted(ip);
    return true;
}
}  // namespace nlutil_sweep_detail

using NLUTIL_IDS = std::vector<int>;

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

    // --- records side, records off in this build: every cause operation
    // answers -1 and the related-record lists stay empty.
    int claim_group_id() { return -1; }
    void release_group_id(bool) {}
    int record_driverless_net(DDM_NET*, bool, bool) { return -1; }
    int record_instance_lost_fanout(DDM_INSTANCE*, const NLUTIL_IDS&) { return -1; }
    int record_instance_stuck_at(DDM_INSTANCE*, const boost::multiprecision::cpp_int&, DDM_INST_PORT*,
                                 DDM_INST_PORT*, const NLUTIL_IDS&, const std::string&) {
        return -1;
    }
    int record_inst_port_stuck_at(DDM_INST_PORT*, bool, DDM_INST_PORT*, DDM_INST_PORT*, const NLUTIL_IDS&,
                                  const std::string&) {
        return -1;
    }
    int record_instance_modified(DDM_INSTANCE*, const std::string&, const NLUTIL_IDS&) { return -1; }
    int record_wired_through_input(DDM_INSTANCE*, DDM_INST_PORT*, bool, DDM_INST_PORT*, const NLUTIL_IDS&,
                                   const std::string&) {
        return -1;
    }
    int record_wired_through_bus_input(DDM_INSTANCE*, DDM_PORT_BUS*, const NLUTIL_IDS&, const std::string&) {
        return -1;
    }
    int record_port_stuck_in_instance(DDM_PORT*, bool, const NLUTIL_IDS&) { return -1; }
    int record_output_port_disconnected(DDM_PORT*, const NLUTIL_IDS&, const std::string&) { return -1; }
    int record_input_port_no_fanout(DDM_PORT*) { return -1; }
    int record_inst_port_disconnected(DDM_INST_PORT*, const NLUTIL_IDS&, const std::string&) { return -1; }
    int record_output_port_stuck_at(DDM_PORT*, bool, bool) { return -1; }
    template <typename T>
    void get_sweep_records(NLUTIL_IDS&, const T*) {}
    template <typename T>
    void store_sweep_records(const T*, const NLUTIL_IDS&) {}
    template <typename T>
    void remove_sweep_records(const T*) {}
    template <typename T>
    void move_sweep_records(const T*, const T*) {}
    template <typename T>
    void swap_sweep_records(const T*, const T*) {}

    // --- state read by the steps
    struct STAMPS {
        unsigned started = 0, changed = 0, touched = 0;
    };
    STAMPS& stamps(DDM_MODULE* m) { return m_stamps[m]; }
    bool verbose() const { return m_verbose; }
    bool smart_sweep() const { return m_smart_sweep; }
    bool is_special_wire(DDM_INSTANCE* i) const { return m_special_wires.count(i) != 0; }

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
    bool m_smart_sweep = false;
    unsigned m_module_sweep_count = 0;
    unsigned m_inst_loads = 0, m_port_loads = 0, m_net_loads = 0;
    std::unordered_map<DDM_MODULE*, std::pair<DDM_NET*, DDM_NET*>> m_const_nets;
    std::unordered_set<DDM_INSTANCE*> m_special_wires;
    std::unordered_set<DDM_INSTANCE*> m_stable;
    std::unordered_map<DDM_MODULE*, STAMPS> m_stamps;
};

// Reads a switch once per process (thread-safe static initialisation).
long long nlutil_sweep_stop_limit();
