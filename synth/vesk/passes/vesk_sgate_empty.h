// Emptying a partition's gate netlist: everything goes except what ties the
// partition to the rest of the design (pins, I/O buffers, tri-state buses,
// child-partition components, soft and direct buffers) and, in the
// clock-preserving modes, the logic that generates clocks for other
// partitions. Every signal a deleted node drove is handed to one ground
// cell ("VESK_EMPTY_GND_NODE"); clock drivers left without their registers
// get dummy registers ("VESK_EMPTY_DUMMY_REG_<n>") so later synthesis keeps
// them.
//
// Three modes, by the switches vesk_enable_smart_empty_partition and
// vesk_enable_preserve_clk_gen_empty (both on unless set):
//   simple (smart off): the simple keep rule alone;
//   clock generation (both on): what the clock-generation marker flagged
//     "preserve_in_empty", plus clock and I/O cells;
//   smart (smart on, clock generation off): every clock cell and the input
//     cone of every clock that leaves the partition.
//
// The clock-generation marker (VESK_CLK_GEN_MARKER) walks backwards from the
// clock inputs of registers in partitions that stay, across partition
// boundaries, into the partitions to be emptied and flags what it reaches.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

class CDB_SGATE_COMPONENT;
class CDB_SGATE_HIERARCHY;
class CDB_SGATE_ITERM;
class CDB_SGATE_NETLIST;
class CDB_SGATE_NODE;
class CDB_SGATE_OTERM;
class CDB_SGATE_PARTITION_BOUNDARY_MAPPING;
class TARN_PARTITION;

// Names of the nodes the emptying creates.
inline constexpr char VESK_EMPTY_GND_NODE_NAME[] = "VESK_EMPTY_GND_NODE";
inline constexpr char VESK_EMPTY_DUMMY_REG_PREFIX[] = "VESK_EMPTY_DUMMY_REG_";
inline constexpr char VESK_EMPTY_STATE_REG_PREFIX[] = "VESK_EMPTY_STATE_REG_";

// Dynamic flags of the marking (created in each marked netlist's flag manager).
inline constexpr char VESK_FLAG_PRESERVE_IN_EMPTY[] = "preserve_in_empty";
inline constexpr char VESK_FLAG_CLKGEN_BACKWARD_VISITED[] = "clkgen_backward_visited";
inline constexpr char VESK_FLAG_CLK_IPIN_IN_EMPTY[] = "clk_ipin_in_empty";
inline constexpr char VESK_FLAG_CLK_OTERM_IN_EMPTY[] = "clk_oterm_in_empty";
inline constexpr char VESK_FLAG_CLKGEN_IN_PARTITION[] = "clkgen_in_partition";

// Working object of one emptying run on one netlist.
struct VESK_SGATE_EMPTY_CONTEXT {
    VESK_SGATE_EMPTY_CONTEXT(CDB_SGATE_NETLIST* netlist, CDB_SGATE_HIERARCHY* hierarchy);

    CDB_SGATE_NETLIST* netlist;
    CDB_SGATE_HIERARCHY* hierarchy;
    uint32_t forward_flag = 0;   // smart mode only
    uint32_t backward_flag = 0;  // smart mode only
    int32_t state_register_counter = 0;
    // Ordered by identity; each element once.
    std::set<CDB_SGATE_NODE*> skipped_clock_sources;
    std::set<CDB_SGATE_OTERM*> boundary_clock_drivers;
    std::set<CDB_SGATE_OTERM*> kept_clock_drivers;
    bool debug;  // vesk_empty_debug_dump
};

// Empties the context's netlist; false (netlist unchanged) only when the
// periphery check refuses it.
bool vesk_sgate_empty(VESK_SGATE_EMPTY_CONTEXT& context);

// False (errors posted, at most 5, or 100 with
// vesk_increase_output_limit_for_illegal_periphery) when the netlist holds
// peripheral device cells that are neither clock nor I/O cells.
bool vesk_empty_check_periphery(CDB_SGATE_NETLIST* netlist);
void vesk_empty_mark_all_nodes(CDB_SGATE_NETLIST* netlist);
bool vesk_empty_is_user_partition_component(const CDB_SGATE_NODE* node);
bool vesk_empty_is_clock_cell(const CDB_SGATE_NODE* node);
bool vesk_empty_must_keep_node(const VESK_SGATE_EMPTY_CONTEXT& context, const CDB_SGATE_NODE* node);
// Deletes the marked nodes, hands their fanouts to the ground cell and
// records the clock drivers of the deleted registers.
void vesk_empty_delete_marked_nodes(VESK_SGATE_EMPTY_CONTEXT& context);

// Keep passes of the clock-preserving modes.
void vesk_empty_keep_clock_generation(VESK_SGATE_EMPTY_CONTEXT& context);
bool vesk_empty_smart(VESK_SGATE_EMPTY_CONTEXT& context);
bool vesk_empty_clock_source_has_fanout(const CDB_SGATE_NODE* clock_cell);
bool vesk_empty_pll_inputs_sourced(const CDB_SGATE_NODE* node);

// Dummy clock registers and converted state registers.
bool vesk_empty_create_dummy_register(VESK_SGATE_EMPTY_CONTEXT& context, CDB_SGATE_OTERM* driver, int counter);
void vesk_empty_add_dummy_registers(VESK_SGATE_EMPTY_CONTEXT& context);
void vesk_empty_add_dummy_registers_smart(VESK_SGATE_EMPTY_CONTEXT& context);
CDB_SGATE_NODE* vesk_empty_convert_state_to_dff(VESK_SGATE_EMPTY_CONTEXT& context, CDB_SGATE_NODE* state);

// In regression-test mode with "VESK_DUMP_NODES_IN_PARTITION" = ON: the
// sorted node list of the netlist as "<partition>.empty_dump".
void vesk_empty_regtest_dump(CDB_SGATE_HIERARCHY* hierarchy, CDB_SGATE_NETLIST* netlist);
void vesk_empty_write_node_dump(const std::string& path, CDB_SGATE_NETLIST* netlist);

// ---- Clock-generation marking across partitions ----

class VESK_CLK_GEN_MARKER {
public:
    explicit VESK_CLK_GEN_MARKER(bool debug);
    ~VESK_CLK_GEN_MARKER();
    VESK_CLK_GEN_MARKER(const VESK_CLK_GEN_MARKER&) = delete;
    VESK_CLK_GEN_MARKER& operator=(const VESK_CLK_GEN_MARKER&) = delete;

    // component is null for the top partition. traversal_flag is the
    // netlist's flag the walk marks nodes with.
    bool add_partition(TARN_PARTITION* partition, CDB_SGATE_COMPONENT* component, CDB_SGATE_NETLIST* netlist,
                       bool candidate, bool clock_only, bool use_preserve_flag);
    void set_iteration_limit(int limit) { m_limit = limit; }
    int get_iteration_limit() const { return m_limit; }
    // True when the walk converged within the limit; then candidates carry
    // the preserve flag, their traced input pins the input flag and their
    // traced child-component outputs the output flag.
    bool mark_across_partitions(const std::string& preserve_name, const std::string& input_name,
                                const std::string& output_name);

    struct RECORD;

private:
    RECORD* record_of(const CDB_SGATE_NETLIST* netlist) const;
    void trace_oterm(RECORD& r, CDB_SGATE_OTERM* oterm);
    void trace_iterm(RECORD& r, CDB_SGATE_ITERM* iterm);
    void trace_clock_inputs(RECORD& r, CDB_SGATE_NODE* node);
    void trace_wysiwyg_clock_inputs(RECORD& r, CDB_SGATE_NODE* node);
    void trace_node_inputs(RECORD& r, CDB_SGATE_NODE* node);
    void identify_clocks();
    void expand_pending_nodes();
    void cross_partition_boundaries();
    bool converged() const;
    void apply_final_flags(const std::string& preserve_name, const std::string& input_name,
                           const std::string& output_name);
    void clean_up();

    bool m_debug;
    int m_limit = 1000;
    std::vector<CDB_SGATE_NETLIST*> m_order;
    std::map<const CDB_SGATE_NETLIST*, std::unique_ptr<RECORD>> m_records;
};

// Removes the marking's flags from one netlist after its emptying.
void vesk_clear_clock_gen_flags(CDB_SGATE_NETLIST* netlist);
// Whether an output term carries the netlist's flag named name (component
// output terms traced into an emptied partition carry "clk_oterm_in_empty").
bool vesk_oterm_has_clock_gen_flag(const CDB_SGATE_NETLIST* netlist, const std::string& name,
                                   const CDB_SGATE_OTERM* oterm);
