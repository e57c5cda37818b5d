// The gate-netlist processor: a small working object on one gate-level
// hierarchy (or one design-model module) whose member operations are the
// clean-up passes run between elaboration and synthesis. Passes never delete
// a node while walking: they rewire around it and mark it; garbage_collect
// removes the marked nodes in one place, where deletions are also logged.
#pragma once

#include <cstdint>
#include <unordered_set>

#include "dev/dev.h"

class CDB_SGATE_HIERARCHY;
class CDB_SGATE_NETLIST;
class CDB_SGATE_NODE;
class DDM_MODULE;

// Undriven output pins found by set_default_values.
using VESK_SGATE_NODE_SET = std::unordered_set<CDB_SGATE_NODE*>;

// Entity kinds (design-unit types) as the passes read them: 1 and 4 tie
// unconnected data inputs to ground, 2 and 3 leave them.
enum : uint32_t {
    VESK_ENTITY_KIND_VHDL = 1,
    VESK_ENTITY_KIND_BLOCK_DIAGRAM = 2,
    VESK_ENTITY_KIND_TDF = 3,
    VESK_ENTITY_KIND_VERILOG = 4,
    VESK_ENTITY_KIND_LOMB = 5,
};

class VESK_SGATE_NETLIST_PROCESSOR {
public:
    explicit VESK_SGATE_NETLIST_PROCESSOR(CDB_SGATE_HIERARCHY* hierarchy);
    explicit VESK_SGATE_NETLIST_PROCESSOR(DDM_MODULE* module);

    CDB_SGATE_NETLIST* get_netlist() const { return m_netlist; }

    // Marks the node (and its names) for removal by garbage_collect; in debug
    // mode logs one line with the reason.
    void mark_node_for_deletion(CDB_SGATE_NODE* node, const char* reason);
    // Removes and destroys every marked node.
    void garbage_collect();

    // Tri-state bus and buffer clean-ups (each one walk of the node list).
    void remove_redundant_buffers_connecting_tribus();
    void tri_bus_merge();
    void remove_unconnected_tri_bus_inputs();
    void remove_dup_tri_bus_vcc_gnd_connections();
    void disconnect_force_tri_bus_wires();
    void remove_tri_bus_driven_by_always_disabled_opndrn();
    void short_tri_bus_wires();
    void remove_global_buffer_feeding_global_buffer();
    void short_comb_wires();

    // Ties unconnected primitive inputs to their defaults for the entity
    // kind; with a collector, gathers the output pins left undriven.
    void set_default_values(uint32_t entity_kind, VESK_SGATE_NODE_SET* collector = nullptr);

    // Fix-ups of particular cells.
    bool check_wysiwyg_parameters(DEV_FAMILY_ENUM family);
    bool check_wysiwyg_family_legality(DEV_FAMILY_ENUM family, bool new_components);
    void protect_dont_touch_cells();
    void hack_generic_pll_names();
    void top_bidir_processing();

private:
    void process_top_bidir_pin(CDB_SGATE_NODE* pin);
    void set_default_values_sgate(uint32_t entity_kind, VESK_SGATE_NODE_SET* collector);
    void set_default_values_ddm(uint32_t entity_kind);

    CDB_SGATE_HIERARCHY* m_hierarchy = nullptr;
    CDB_SGATE_NETLIST* m_netlist = nullptr;
    DDM_MODULE* m_module = nullptr;
    bool m_debug = false;
};

// The fixed pass sequences of the processor's callers.
enum class VESK_SGATE_SEQUENCE {
    TRI_STATE_PROCESSING,       // synthesis flow, dissolving mapped partitions
    PRE_SYNTHESIS,              // pre-synthesis processing of a partition
    INITIAL_SCRUB,              // elaborated entity / converted netlist / hand-off
    IMPORTED_PARTITION_TECHMAP, // technology mapping of an imported partition
};

// What the sequences' parameterised steps need.
struct VESK_SGATE_SEQUENCE_ARGS {
    uint32_t entity_kind = VESK_ENTITY_KIND_VERILOG;
    VESK_SGATE_NODE_SET* collector = nullptr;
    DEV_FAMILY_ENUM family = 0;
    bool check_wysiwyg_parameters = true;  // pre-synthesis: unless deferred after the quick sweep
};

// Runs the sequence's passes in order on the processor; false when a
// checking step of the sequence fails (the later steps still run).
bool vesk_run_sgate_sequence(VESK_SGATE_NETLIST_PROCESSOR& processor, VESK_SGATE_SEQUENCE sequence,
                             const VESK_SGATE_SEQUENCE_ARGS& args = {});
