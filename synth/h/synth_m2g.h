// synth_m2g: the converter between the design data model and the gate
// netlist, both ways.
//
//   m2g_write_sgate_netlist  one design-model module -> a new gate-level
//                            hierarchy with its netlist; the caller's object
//                            mapper learns which gate object stands for
//                            which design-model object
//   m2g_write_ddm_netlist    a gate-level hierarchy -> a design-model module
//                            (a new one, or the target module rewritten)
//   m2g_build_partition_netlist  the first direction for a partition after
//                            design-model elaboration: names made, the
//                            conversion run, and the result handed over
//                            ready for synthesis
//
// Conversions never run concurrently (the memory-initialisation counter and
// one debug flag are process-wide).
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "ddm/ddm.h"
#include "dms/dms.h"
#include "mem/mem_large.h"
#include "sgate/sgate.h"
#include "vesk_export.h"

class HDB_NAMESPACE;
class HDB_INSTANCE_NAME;

namespace DTU {

// Relates design-model objects (any kind, by address) to the gate objects
// made for them and to the instance names those are to carry. A chained
// hash table of the container library's prime sizes; a key has four
// independent slots, each held by an entry of its own when set (most keys
// set one). Not locked: one conversion at a time.
class M2G_EXPORT OBJECT_MAPPER {
public:
    // One slot of a key: the value, and the next entry of the bucket with
    // the slot's kind in the link's low bits (entries are 8-byte aligned).
    struct ENTRY {
        const void* key;
        void* value;
        uintptr_t link;
    };

    // bucket_count must be a prime of the container library's sequence.
    explicit OBJECT_MAPPER(uint32_t bucket_count = 61);
    ~OBJECT_MAPPER();
    OBJECT_MAPPER(const OBJECT_MAPPER&) = delete;
    OBJECT_MAPPER& operator=(const OBJECT_MAPPER&) = delete;

    // Counts the key (its slots empty) when it is not yet there.
    void find_or_insert(const void* key);
    // Records a gate object in a slot; a slot holding another object is an
    // internal error ("is_same_value").
    void set_oterm(const void* key, CDB_SGATE_OTERM* oterm);
    void set_iterm(const void* key, CDB_SGATE_ITERM* iterm);
    void set_node(const void* key, CDB_SGATE_NODE* node);
    void set_iname(const void* key, HDB_INSTANCE_NAME* iname);
    // The slot's value, or null; a lookup never inserts.
    CDB_SGATE_OTERM* find_oterm(const void* key) const;
    CDB_SGATE_ITERM* find_iterm(const void* key) const;
    CDB_SGATE_NODE* find_node(const void* key) const;
    HDB_INSTANCE_NAME* find_iname(const void* key) const;
    // Empties the node and terminal slots of a key (its name stays): a
    // failed conversion takes back what it recorded.
    void clear_gate_slots(const void* key);

    // Keys held.
    uint32_t size() const { return m_count; }
    uint32_t bucket_count() const { return m_bucket_count; }
    // Bucket array 50 % larger (next prime of the sequence), entries moved.
    void grow();
    // Cache hints for a walk that knows its next keys: the bucket a key
    // falls in, and (reading that bucket) its first entry. Asked some keys
    // ahead of the look-ups; they change nothing.
    void prefetch_bucket(const void* key) const;
    void prefetch_entry(const void* key) const;

private:
    enum KIND : uintptr_t { OTERM = 0, ITERM = 1, NODE = 2, INAME = 3 };
    static constexpr uintptr_t KIND_MASK = 3;
    static ENTRY* next_of(const ENTRY* e) { return reinterpret_cast<ENTRY*>(e->link & ~KIND_MASK); }
    static KIND kind_of(const ENTRY* e) { return static_cast<KIND>(e->link & KIND_MASK); }
    void* find(const void* key, KIND kind) const;
    void set(const void* key, KIND kind, void* value);
    uint32_t bucket_of(const void* key) const;
    ENTRY* new_entry();

    uint32_t m_count = 0;
    uint32_t m_bucket_count;
    uint32_t m_grow_limit;
    // 2^64 / m_bucket_count rounded up: the bucket by multiplication
    // instead of a division (the same remainder).
    uint64_t m_bucket_magic = 0;
    void set_bucket_count(uint32_t n);
    ENTRY** m_buckets = nullptr;
    // Entries are carved from blocks that double in size up to a huge page.
    std::vector<void*> m_blocks;
    size_t m_block_bytes = 0;  // the newest block's size
    ENTRY* m_block_next = nullptr;
    ENTRY* m_block_end = nullptr;
};

}  // namespace DTU

class CDB_SGATE_OPERATOR;

// The converter from a design-model module to a gate netlist: the state of
// one conversion. Built and run by m2g_write_sgate_netlist.
class DDM_SGATE {
public:
    DDM_SGATE(DDM_DB* db, HDB_NAMESPACE* ns, HDB_NAMESPACE* flat_ns, DTU::OBJECT_MAPPER& name_mapper,
              DTU::OBJECT_MAPPER& object_mapper);
    ~DDM_SGATE();
    DDM_SGATE(const DDM_SGATE&) = delete;
    DDM_SGATE& operator=(const DDM_SGATE&) = delete;

    // The whole conversion; null when it failed (nothing of it is left).
    CDB_SGATE_HIERARCHY* netlist_conversion(DDM_MODULE* module);

    // The gate terminal that stands for a design-model inst port, through a
    // mapper filled by a conversion. get_oterm: null when the instance has
    // no node. get_iterm: made on first demand for generic nodes; null for
    // inputs that have no terminal of their own (state-machine controls, a
    // component without that port).
    M2G_EXPORT static CDB_SGATE_OTERM* get_oterm(DDM_INST_PORT* iport, DTU::OBJECT_MAPPER& mapper);
    M2G_EXPORT static CDB_SGATE_ITERM* get_iterm(DDM_INST_PORT* iport, DTU::OBJECT_MAPPER& mapper);

    // Steps (m2g_sgate_*.cpp).
    bool create_sgate_nodes();
    CDB_SGATE_NODE* create_node(DDM_INSTANCE* inst, int gate_type);
    [[noreturn]] void report_translation_problem(const std::string& instance_name, const std::string& type_name);
    void name_node_oterms(DDM_INSTANCE* inst, CDB_SGATE_NODE* node, HDB_INSTANCE_NAME* iname);
    void name_oterm(CDB_SGATE_OTERM* oterm, DDM_INST_PORT* iport, HDB_INSTANCE_NAME* node_iname, bool is_component);
    HDB_INSTANCE_NAME* find_or_create_child_name(HDB_INSTANCE_NAME* parent, const std::string& text,
                                                 bool synthesized);
    void create_pins();
    void create_bus_pins(DDM_PORT_BUS* bus);
    void create_pin(DDM_PORT* port);
    void create_component_ports(CDB_SGATE_COMPONENT* component, DDM_INSTANCE* inst);
    void create_component_port(CDB_SGATE_COMPONENT* component, DDM_INST_PORT* iport);
    void create_state_machines();
    void attach_state_node(DDM_INSTANCE* inst, CDB_SGATE_STATE* node);
    void complete_state_machines();
    CDB_SGATE_NODE* create_component_node(DDM_INSTANCE* inst);
    bool create_sgate_connections();
    CDB_SGATE_OTERM* get_net_driver(DDM_NET* net);
    CDB_SGATE_OTERM* create_net_tri_bus(DDM_NET* net);
    CDB_SGATE_ITERM* get_fanin_iterm(DDM_INST_PORT* iport);
    CDB_SGATE_ITERM* get_fanin_iterm(DDM_INST_PORT* iport, CDB_SGATE_NODE* node);
    std::string net_node_name(DDM_NET* net) const;
    void record_machine_signal(DDM_INST_PORT* iport, CDB_SGATE_OTERM* driver, bool inverted, bool constant,
                               bool value);
    // Ties the loads of a constant net to its value (false when one has no node).
    bool connect_constant_net(DDM_NET* net);
    // Ties the constant nets the connection walk has not reached yet, once,
    // before it makes a node of its own.
    void tie_constants_ahead();
    void connect_undriven_net(DDM_NET* net);
    void propagate_constants();
    // Notes an instance and its new node for the finishing steps.
    void note_for_finishing(DDM_INSTANCE* inst, int type, CDB_SGATE_NODE* node);
    void apply_power_up_and_lgcell_assignments();
    // Ties the inputs of inst's node that are on no net to the cell's
    // defaults (called once its terminals are made).
    void apply_input_defaults(DDM_INSTANCE* inst, CDB_SGATE_NODE* node);
    CDB_SGATE_OTERM* get_pin_oterm(DDM_PORT* port);
    CDB_SGATE_ITERM* get_pin_iterm(DDM_PORT* port);
    CDB_SGATE_TRI_BUS* new_tri_bus();
    void check_state_machines();
    void name_from_mapper(CDB_SGATE_NODE* node, DDM_INST_PORT* iport);
    void forget_recorded_objects();
    void post_instance_error(DDM_INSTANCE* inst, const std::string& what);
    // Synchronous RAMs and device primitives (m2g_sgate_ram.cpp, m2g_sgate_wysiwyg.cpp).
    CDB_SGATE_NODE* create_sync_ram_node(DDM_INSTANCE* inst);
    CDB_SGATE_NODE* create_primitive_node(DDM_INSTANCE* inst);
    void apply_dont_touch_mode(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node);
    void apply_io_primitive_modes(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node);
    void map_wysiwyg_terms(CDB_SGATE_WYSIWYG* node, DDM_INSTANCE* inst);
    void map_dynamic_atom_terms(CDB_SGATE_DYNAMIC_ATOM* node, DDM_INSTANCE* inst);
    // The terminals of a look-up table made for a mapped logic cell.
    void map_lut_terms(CDB_SGATE_NODE* node, DDM_INSTANCE* inst);
    bool net_is_connected(DDM_NET* net);
    bool process_wysiwyg_params(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node);
    void record_iterm(DDM_INST_PORT* iport, CDB_SGATE_ITERM* t);
    void record_oterm(DDM_INST_PORT* iport, CDB_SGATE_OTERM* t);
    bool finish_primitive_nodes();

    DDM_DB* m_ddm_db = nullptr;
    DDM_MODULE* m_ddm_module = nullptr;
    HDB_NAMESPACE* m_namespace = nullptr;
    HDB_NAMESPACE* m_flat_namespace = nullptr;
    CDB_SGATE_NETLIST* m_sgate_netlist = nullptr;
    CDB_SGATE_HIERARCHY* m_sgate_hierarchy = nullptr;
    std::vector<std::unique_ptr<CDB_STATE_MACHINE>>* m_machines = nullptr;
    DTU::OBJECT_MAPPER& m_name_mapper;
    DTU::OBJECT_MAPPER& m_object_mapper;
    std::unordered_map<const DDM_INSTANCE_BUS*, CDB_STATE_MACHINE*> m_bus_machines;
    std::unordered_map<const DDM_NET*, bool> m_net_connected;
    // Machines whose clock, enable or reset is set (a constant one has no terminal).
    std::set<const CDB_STATE_MACHINE*> m_clk_seen, m_ena_seen, m_reset_seen;
    // Inst-port keys whose terminals this conversion recorded in the object
    // mapper (taken back on failure, with the nodes below).
    std::vector<const void*> m_recorded;
    // What the finishing steps work on, noted while the nodes are made (in
    // the order they are made), so that they need not walk every instance
    // and node again: buffer and I/O-buffer nodes (constants through them),
    // flip-flops (power-up values), LGCELL buffers (debug keeps) and device
    // cells (their parameters).
    std::vector<CDB_SGATE_NODE*> m_buffer_nodes, m_io_buf_nodes;
    std::vector<DDM_INSTANCE*> m_dff_instances, m_lgcell_instances, m_wysiwyg_instances;
    // The nodes this conversion made, by the instance's slot in the module
    // and by the port's index: what the object mapper holds for them, read
    // without a hash look-up.
    struct CELL_TERMS;
    struct INST_ENTRY {
        CDB_SGATE_NODE* node;
        CELL_TERMS* terms;  // the learnt terminals of the node's kind and cell; null for the long way
    };
    MEM_LARGE_ARRAY<INST_ENTRY> m_inst_nodes;
    std::vector<CDB_SGATE_NODE*> m_port_nodes;
    // The terminals of generic primitive nodes by inst-port index, learnt
    // per node kind and cell from the first look-up (the same port of the
    // same cell always maps to the same terminal position), and whether the
    // input acts at the other level. Device cells, components, operators,
    // RAMs, state registers and tri-state buses go the long way each time.
    struct CELL_TERMS {
        int type = -1;
        const DDM_MODULE* cell = nullptr;
        struct SLOT {
            int16_t in = -2;   // input position; -2 not yet known, -1 the long way, -3 none
            int16_t out = -2;  // output position, the same way
            int8_t flipped = -1;
        };
        std::vector<SLOT> slots;
    };
    std::vector<std::unique_ptr<CELL_TERMS>> m_cell_terms;
    // The tables by a hash of kind and cell (checked on use).
    CELL_TERMS* m_cell_terms_hashed[64] = {};
    // The table of a node kind and cell; null for the kinds and cells that
    // go the long way.
    CELL_TERMS* find_cell_terms(int type, const DDM_MODULE* cell);
    // The slot of an inst port of the node made for its instance: through
    // the instance's entry (the table found once, when the node was made).
    CELL_TERMS::SLOT* cell_slot(const CDB_SGATE_NODE* node, const DDM_INST_PORT* iport);
    // What a slot learns from the first look-up of an input: its position,
    // -3 when a flip-flop or latch has no terminal for it, else -1.
    static int16_t learnt_input(const CDB_SGATE_NODE* node, const CDB_SGATE_ITERM* t);
    // get_fanin_iterm with *flipped set as m2g_input_level_flipped, and
    // m2g_get_oterm_of_node, through the learnt positions.
    CDB_SGATE_ITERM* load_iterm(DDM_INST_PORT* iport, CDB_SGATE_NODE* node, bool* flipped);
    CDB_SGATE_OTERM* driver_oterm(DDM_INST_PORT* iport, CDB_SGATE_NODE* node);
    // Whether instances of a cell are device primitives (the last cell
    // asked about is remembered).
    bool module_is_primitive(const DDM_MODULE* module);
    const DDM_MODULE* m_last_cell = nullptr;
    bool m_last_cell_primitive = false;
    // The connection walk's place (null outside it), whether the constant
    // nets ahead of it are tied, and whether every constant net tied so far
    // found its loads' nodes.
    DDM_LIST<DDM_NET>::iterator* m_walk_at = nullptr;
    bool m_constants_tied = false;
    bool m_constants_ok = true;
    // The inputs with a default value, per cell (found on its first
    // instance), and those of the cell last asked about.
    struct DEFAULT_INPUT {
        uint32_t index;
        bool value;
    };
    std::unordered_map<const DDM_MODULE*, std::vector<DEFAULT_INPUT>> m_cell_defaults;
    const DDM_MODULE* m_default_cell = nullptr;
    const std::vector<DEFAULT_INPUT>* m_default_inputs = nullptr;
    // The comb cell last made a node for: its gate kind and input count.
    const DDM_MODULE* m_comb_cell = nullptr;
    int m_comb_type = 0;
    int m_comb_inputs = 0;
    CDB_SGATE_NODE* node_of(const DDM_INSTANCE* inst) const;
    CDB_SGATE_NODE* node_of(const DDM_PORT* port) const;
    void record_node(DDM_INSTANCE* inst, CDB_SGATE_NODE* node);
    void record_node(DDM_PORT* port, CDB_SGATE_NODE* node);
};

// Converts one module into a new gate-level hierarchy; null when the
// conversion failed (an error was posted; nothing of the netlist is left and
// the object mapper holds nothing of it). The name mapper must hold an
// instance name for every instance, module port and state-machine bus.
M2G_EXPORT CDB_SGATE_HIERARCHY* m2g_write_sgate_netlist(DDM_MODULE* module, HDB_NAMESPACE* ns,
                                                        HDB_NAMESPACE* flat_ns, DTU::OBJECT_MAPPER& name_mapper,
                                                        DTU::OBJECT_MAPPER& object_mapper);

// Writes the hierarchy into the design model: into target (its instances
// reused by name, its nets rebuilt) or, with a null target, into a new
// module whose ports are the hierarchy's pins. Returns the module.
M2G_EXPORT DDM_MODULE* m2g_write_ddm_netlist(CDB_SGATE_HIERARCHY* sgate_hierarchy, DDM_MODULE* target,
                                             DMS_DESIGN_HANDLE design);

// The partition's gate netlist from its elaborated design-model module, for
// the host after post_elab_ddm: instance names are made in ns below its
// root (bus members in groups), the module is converted, and the inversions
// the converter keeps on outputs are moved to their loads, where the
// synthesis passes read them. Null when the conversion failed: its errors
// are posted and *error names the module.
M2G_EXPORT std::unique_ptr<CDB_SGATE_HIERARCHY> m2g_build_partition_netlist(DDM_MODULE* module,
                                                                            HDB_NAMESPACE* ns,
                                                                            std::string* error);

// Names every design-model object the conversion names through its name
// mapper: instances, module ports (port buses as groups) and state-machine
// buses, below root.
M2G_EXPORT void m2g_make_instance_names(DDM_MODULE* module, HDB_NAMESPACE* ns, DTU::OBJECT_MAPPER& name_mapper);

// Text helpers of the terminal lookup.
// The port bus name of an inst port and its offset from the bus's element 0
// (its own name and 0 outside a bus).
void m2g_get_port_bus_name(const DDM_INST_PORT* iport, std::string* name, unsigned* offset);
// "q[12]" -> "q", 12; "q" -> "q", 0; a second bracket pair is an internal error.
void m2g_split_bit_name(const std::string& name, std::string* base, unsigned* index);
// base; base "~ " for suffix "~" or " "; else base "~" suffix.
std::string m2g_synthesized_name(const std::string& base, const char* suffix);
bool m2g_net_needs_tri_bus(const DDM_NET* net);
