// Clock-generation marking across partitions: from the clock inputs of the
// registers of every partition that stays, walk backwards through
// combinational logic and across partition boundaries; inside a partition to
// be emptied the walk also passes registers (a divided clock) and flags all
// it reaches, so that the emptying keeps it.
#include <algorithm>
#include <iterator>

#include "hdb/hdb.h"
#include "passes/vesk_sgate_empty.h"
#include "sgate/sgate.h"
#include "sgate/sgate_boundary.h"
#include "stage/vesk_utils.h"
#include "tarn/tarn.h"

namespace {

// Input port types of device cells that carry a clock.
constexpr uint16_t kClockPortTypes[] = {
    7,   28,  35,  36,  67,  68,  71,  84,  85,  96,  97,  182, 200, 201, 202, 203, 222, 229, 235, 238, 241, 296, 298,
    301, 311, 318, 359, 362, 381, 383, 384, 387, 404, 405, 406, 407, 436, 439, 440, 442, 443, 445, 446, 447, 448, 449,
    450, 451, 452, 453, 454, 455, 456, 457, 458, 459, 462, 463, 464, 465, 469, 470, 488, 489, 490, 491, 492, 499, 527,
    528, 532, 533, 560, 583, 584, 589, 590, 612, 688, 698, 699, 700, 701, 702, 703, 708, 709, 712, 715, 719, 724, 725,
    726, 727, 744, 772, 773, 774, 776, 779, 780, 786, 789, 794, 795, 796, 798, 799, 802, 806, 808, 809, 825, 826, 827,
    828, 829, 830, 849, 851, 852, 853, 862, 868, 869, 874, 878, 882, 891, 892, 902, 913, 921, 928, 971, 3024};
// The table is searched linearly by trace_wysiwyg_clock_inputs, so its order has no effect on the
// result. Adding or dropping an entry requires the same change to this count.
static_assert(std::size(kClockPortTypes) == 136);

// Device register modes in which the register is bypassed or is a latch.
constexpr int kModeBypassed = CDB_WYSIWYG_MODE_FF_BYPASSED;
// A device register in either mode ends the walk in trace_oterm: it keeps the flag just set, but
// its own clock is not followed.
constexpr int kModeLatch = CDB_WYSIWYG_MODE_FF_IS_LATCH;
// Preserve bits of a device register's flag byte.
constexpr uint8_t kWysiwygPreserveBits = 0x30;

// Accepts null and yields null for any node that is no device cell, so callers test the result
// once. The view is const, which is why trace_oterm casts it before writing the preserve bits.
const CDB_SGATE_WYSIWYG* as_wysiwyg(const CDB_SGATE_NODE* node) {
    return node && node->is_wysiwyg() ? dynamic_cast<const CDB_SGATE_WYSIWYG*>(node) : nullptr;
}

// Wider than the set of registers the walk may pass: state machines, latches and RAMs count as
// well, and trace_oterm sorts them out afterwards. The node must not be null.
bool is_sequential(const CDB_SGATE_NODE* node) {
    switch (node->get_sgate_type()) {
    case CDB_SGATE_DFF_ENUM:
    case CDB_SGATE_STATE_ENUM:
    case CDB_SGATE_LATCH_ENUM:
    case CDB_SGATE_RAM_ENUM:
    case CDB_SGATE_ASYNCHRONOUS_RAM_ENUM:
    case CDB_SGATE_SYNCHRONOUS_RAM_ENUM:
        return true;
    default:
        break;
    }
    const CDB_SGATE_WYSIWYG* w = as_wysiwyg(node);
    return w && (w->is_ff() || w->is_ram());
}

// Bit 5 gives 32, and a negative bit gives 0, which add_partition takes as "no flag available".
// The bit must be below 32.
uint32_t mask_of(int bit) { return bit < 0 ? 0 : 1u << bit; }

uint32_t named_flag(CDB_SGATE_NETLIST* netlist, const std::string& name) {
    return mask_of(netlist->get_flag_mgr()->get_named_flag(name));
}

// Component output terms that carry the output flag, per netlist: output
// terms have no free dynamic flag bits of their own in this library.
std::map<const CDB_SGATE_NETLIST*, std::map<std::string, std::set<const CDB_SGATE_OTERM*>>>& oterm_flags() {
    // The marks outlive the marker object, because they are read later through
    // vesk_oterm_has_clock_gen_flag. They stay until vesk_clear_clock_gen_flags erases the
    // netlist's entry; as the key is an address, that has to happen before the netlist goes away.
    static std::map<const CDB_SGATE_NETLIST*, std::map<std::string, std::set<const CDB_SGATE_OTERM*>>> flags;
    return flags;
}

std::string short_path(const TARN_PARTITION* p) {
    HDB_INSTANCE_NAME* iname = p->get_instance_name();
    return iname ? iname->get_short_hpath() : "|";
}

}  // namespace

// Walk state of one partition. The three queues hold work still to be done and are all empty once
// the walk has converged; the kept lists remember what passed through the queues of a candidate,
// for apply_final_flags.
struct VESK_CLK_GEN_MARKER::RECORD {
    TARN_PARTITION* partition = nullptr;
    CDB_SGATE_COMPONENT* component = nullptr;
    CDB_SGATE_NETLIST* netlist = nullptr;
    bool candidate = false;
    bool clock_only = false;
    bool use_preserve_flag = true;
    uint32_t traversal_flag = 0;
    std::set<const CDB_SGATE_OTERM*> visited;  // the "clkgen_backward_visited" marks
    // Combinational nodes whose inputs are still to be followed. A node is flagged before it is
    // queued, so it enters once.
    std::deque<CDB_SGATE_NODE*> pending;
    std::deque<CDB_SGATE_NODE*> reached_pins;
    std::deque<CDB_SGATE_OTERM*> reached_outputs;
    std::vector<CDB_SGATE_NODE*> kept_pins;
    std::vector<CDB_SGATE_OTERM*> kept_outputs;
    // Null for the top partition or one added without a component. The walk then cannot leave
    // upwards, and entering such a partition from its parent is an internal error.
    std::unique_ptr<CDB_SGATE_PARTITION_BOUNDARY_MAPPING> mapping;
};

VESK_CLK_GEN_MARKER::VESK_CLK_GEN_MARKER(bool debug) : m_debug(debug) {}
VESK_CLK_GEN_MARKER::~VESK_CLK_GEN_MARKER() = default;

// Returns false and records nothing when the netlist yields no bit for the working flag. Add each
// netlist once: m_records holds one record per netlist, while m_order would gain a second entry.
bool VESK_CLK_GEN_MARKER::add_partition(TARN_PARTITION* partition, CDB_SGATE_COMPONENT* component,
                                        CDB_SGATE_NETLIST* netlist, bool candidate, bool clock_only,
                                        bool use_preserve_flag) {
    auto r = std::make_unique<RECORD>();
    r->partition = partition;
    r->component = component;
    r->netlist = netlist;
    r->candidate = candidate;
    r->clock_only = clock_only;
    r->use_preserve_flag = use_preserve_flag;
    // With use_preserve_flag the walk marks nodes directly with the final flag, so nothing needs
    // copying later. Otherwise it uses a separate flag that apply_final_flags translates and
    // clean_up removes.
    r->traversal_flag =
        named_flag(netlist, use_preserve_flag ? VESK_FLAG_PRESERVE_IN_EMPTY : VESK_FLAG_CLKGEN_IN_PARTITION);
    if (r->traversal_flag == 0) {
        vesk_debug_msg(2, "%s", "Out of memory!");
        return false;
    }
    if (!partition->is_top() && component != nullptr)
        r->mapping = std::make_unique<CDB_SGATE_PARTITION_BOUNDARY_MAPPING>(component);
    m_order.push_back(netlist);
    m_records[netlist] = std::move(r);
    return true;
}

VESK_CLK_GEN_MARKER::RECORD* VESK_CLK_GEN_MARKER::record_of(const CDB_SGATE_NETLIST* netlist) const {
    auto it = m_records.find(netlist);
    return it == m_records.end() ? nullptr : it->second.get();
}

// A missing port or an unconnected input ends the walk quietly, so callers may pass whatever a
// port lookup returns.
void VESK_CLK_GEN_MARKER::trace_iterm(RECORD& r, CDB_SGATE_ITERM* t) {
    if (t != nullptr && t->get_source() != nullptr) trace_oterm(r, t->get_source());
}

// Sorts one reached output into the queue that continues from it, or stops there. The visited set
// works per output and the flag per node, and both are needed: two outputs of one component lead
// to different child pins and are both queued, whereas a combinational node with two outputs is
// queued only once, since all its inputs are followed together.
void VESK_CLK_GEN_MARKER::trace_oterm(RECORD& r, CDB_SGATE_OTERM* o) {
    if (o == nullptr || o->get_owner() == nullptr || !r.visited.insert(o).second) return;
    CDB_SGATE_NODE* n = o->get_owner();
    if (n->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM) {
        n->set_flags(r.traversal_flag);
        r.reached_outputs.push_back(o);
        return;
    }
    if (n->test_flags(r.traversal_flag)) return;
    n->set_flags(r.traversal_flag);
    if (n->get_sgate_type() == CDB_SGATE_IO_ENUM) {
        r.reached_pins.push_back(n);
        return;
    }
    if (!is_sequential(n)) {
        r.pending.push_back(n);
        return;
    }
    // In a partition that stays, the register's own clock needs no following from here, because
    // identify_clocks starts from every register of such a partition anyway.
    if (!r.candidate) {
        if (m_debug)
            vesk_debug_msg(2, "Clock generation traversing stops at (%s) %s.", n->get_string_type_name().c_str(),
                           n->get_string_hpath().c_str());
        return;
    }
    // Inside a partition to be emptied only plain registers pass the clock on.
    if (n->get_sgate_type() == CDB_SGATE_DFF_ENUM) {
        static_cast<CDB_SGATE_DFF*>(n)->set_preserve(true);
    } else {
        // RAMs, state machines, generic latches and registers in bypass or latch mode leave here.
        // They stay flagged, but nothing behind them is reached through them.
        auto* w = const_cast<CDB_SGATE_WYSIWYG*>(as_wysiwyg(n));
        if (w == nullptr || !w->is_ff() || w->mode_is_set(kModeBypassed) || w->mode_is_set(kModeLatch)) return;
        w->set_flag_byte(w->get_flag_byte() | kWysiwygPreserveBits);
    }
    if (m_debug)
        vesk_debug_msg(2, "Clock generation traversing going through DFF at (%s) %s.", n->get_string_type_name().c_str(),
                       n->get_string_hpath().c_str());
    // Recursion follows a ripple divider: if register C is clocked by B and B by A, reaching C
    // flags B and then A. Combinational logic between registers goes to the pending queue instead
    // and ends the recursion. The visited set stops loops.
    trace_clock_inputs(r, n);
}

// Follows the clock of a sequential node and, unless the partition is clock_only, the further
// control inputs in the second list. Generic nodes are addressed by input position, device cells
// by port type. It serves both as the starting point in identify_clocks and as the step through a
// register in trace_oterm.
void VESK_CLK_GEN_MARKER::trace_clock_inputs(RECORD& r, CDB_SGATE_NODE* n) {
    auto positions = [&](std::initializer_list<size_t> always, std::initializer_list<size_t> unless_clock_only) {
        for (size_t p : always) trace_iterm(r, n->get_iterm(p));
        if (!r.clock_only)
            for (size_t p : unless_clock_only) trace_iterm(r, n->get_iterm(p));
    };
    auto types = [&](std::initializer_list<uint16_t> always, std::initializer_list<uint16_t> unless_clock_only) {
        for (uint16_t t : always) trace_iterm(r, n->get_iterm_by_type(t, 0));
        if (!r.clock_only)
            for (uint16_t t : unless_clock_only) trace_iterm(r, n->get_iterm_by_type(t, 0));
    };
    // Device cells are settled before the switch on the node type. Combinational logic cells start
    // nothing, and cells that are neither register nor RAM go through the port type table, where
    // clock_only makes no difference.
    if (const CDB_SGATE_WYSIWYG* w = as_wysiwyg(n)) {
        if (w->is_ff()) types({7}, {8, 6});
        else if (w->is_ram()) types({35, 36}, {39, 40, 41, 42, 43, 44});
        else if (!w->is_lgcell_comb()) trace_wysiwyg_clock_inputs(r, n);
        return;
    }
    switch (n->get_sgate_type()) {
    case CDB_SGATE_DFF_ENUM:
        positions({1}, {4, 2, 3, 6});
        return;
    case CDB_SGATE_STATE_ENUM: {
        CDB_STATE_MACHINE* m = static_cast<CDB_SGATE_STATE*>(n)->get_machine();
        if (m == nullptr) VESK_INTERNAL_ERROR("state_machine");
        // The state machine hands out the driving output terms themselves, so the walk enters at
        // trace_oterm without an input in between.
        trace_oterm(r, m->get_clk());
        if (!r.clock_only) {
            trace_oterm(r, m->get_clk_en());
            trace_oterm(r, m->get_reset());
        }
        return;
    }
    case CDB_SGATE_LATCH_ENUM:
        positions({1}, {2, 3});
        return;
    case CDB_SGATE_ASYNCHRONOUS_RAM_ENUM:
    case CDB_SGATE_SYNCHRONOUS_RAM_ENUM:
        // Each pair is a clock port type and the port type that goes with it. When the clock is
        // absent, unconnected or tied to ground, the companion is skipped too, so an unused RAM
        // port marks no logic.
        for (auto [clock, companion] : {std::pair<uint16_t, uint16_t>{36, 42}, {97, 101}}) {
            CDB_SGATE_ITERM* t = n->get_iterm_by_type(clock, 0);
            if (t == nullptr || t->get_source() == nullptr || t->is_gnd()) continue;
            trace_iterm(r, t);
            if (!r.clock_only) trace_iterm(r, n->get_iterm_by_type(companion, 0));
        }
        return;
    default:
        return;
    }
}

// Tests each input on its own, so several inputs carrying the same port type are all followed,
// unlike a lookup by type and index 0.
void VESK_CLK_GEN_MARKER::trace_wysiwyg_clock_inputs(RECORD& r, CDB_SGATE_NODE* n) {
    for (CDB_SGATE_ITERM* t : n->iterms()) {
        if (t == nullptr) continue;
        if (std::find(std::begin(kClockPortTypes), std::end(kClockPortTypes), t->get_port_type()) !=
            std::end(kClockPortTypes))
            trace_iterm(r, t);
    }
}

// Follows all inputs, since a clock may pass through any input of a gate. Also used on a child's
// output pin to continue with whatever drives it.
void VESK_CLK_GEN_MARKER::trace_node_inputs(RECORD& r, CDB_SGATE_NODE* n) {
    for (CDB_SGATE_ITERM* t : n->iterms()) trace_iterm(r, t);
}

void VESK_CLK_GEN_MARKER::identify_clocks() {
    for (CDB_SGATE_NETLIST* netlist : m_order) {
        RECORD& r = *record_of(netlist);
        // Registers of a candidate are no starting points: they would keep their own clock logic
        // although nothing that stays needs it. A candidate is entered only across its boundary.
        if (r.candidate) {
            vesk_debug_msg(2, "Skip identify_clocks for empty partition candidate %s.\n", short_path(r.partition).c_str());
            continue;
        }
        vesk_debug_msg(2, "Run identify_clocks for non-empty partition %s.\n", short_path(r.partition).c_str());
        int walked = 0;
        for (size_t pos = 0; pos < netlist->size(); ++pos) {
            CDB_SGATE_NODE* n = *CDB_SGATE_NETLIST::ITERATOR(netlist, pos);
            if (n == nullptr) continue;
            ++walked;
            if (n->get_sgate_type() == CDB_SGATE_IO_ENUM || n->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM) continue;
            trace_clock_inputs(r, n);
        }
        vesk_debug_msg(2, "Process %d nodes in partition.", walked);
    }
}

// Stays within each partition. Tracing may append to the queue being drained, so the loop runs
// until no combinational node is left; pins and component outputs found on the way wait for
// cross_partition_boundaries.
void VESK_CLK_GEN_MARKER::expand_pending_nodes() {
    for (CDB_SGATE_NETLIST* netlist : m_order) {
        RECORD& r = *record_of(netlist);
        while (!r.pending.empty()) {
            CDB_SGATE_NODE* n = r.pending.front();
            r.pending.pop_front();
            trace_node_inputs(r, n);
        }
    }
}

// Continues upwards from an input pin to its driver in the parent, and downwards from a component
// output to the child's output pin. The new work may belong to a netlist this loop has already
// passed, which is why mark_across_partitions needs further rounds.
void VESK_CLK_GEN_MARKER::cross_partition_boundaries() {
    for (CDB_SGATE_NETLIST* netlist : m_order) {
        RECORD& r = *record_of(netlist);
        while (!r.reached_pins.empty()) {
            CDB_SGATE_NODE* pin = r.reached_pins.front();
            r.reached_pins.pop_front();
            // Recorded before the crossing is tried, so a pin is kept even if nothing is connected
            // to it in the parent.
            if (r.candidate) r.kept_pins.push_back(pin);
            if (!r.mapping) continue;
            CDB_SGATE_ITERM* parent_in = r.mapping->find_iterm_on_parent_netlist(pin);
            if (parent_in == nullptr || parent_in->get_source() == nullptr) continue;
            CDB_SGATE_OTERM* source = parent_in->get_source();
            // A netlist the marker does not know is one the caller left out: nothing to continue in.
            if (RECORD* parent = record_of(source->get_owner()->get_netlist())) trace_oterm(*parent, source);
        }
        while (!r.reached_outputs.empty()) {
            CDB_SGATE_OTERM* o = r.reached_outputs.front();
            r.reached_outputs.pop_front();
            if (r.candidate) r.kept_outputs.push_back(o);
            // The cast holds because trace_oterm puts only outputs of components into this queue.
            auto* component = static_cast<CDB_SGATE_COMPONENT*>(o->get_owner());
            CDB_SGATE_HIERARCHY* child = component->get_child_netlist();
            if (child == nullptr || child->get_netlist() == nullptr) continue;
            RECORD* child_record = record_of(child->get_netlist());
            // Stricter than the way up: every child netlist that a reached component refers to
            // must have been added together with its component.
            if (child_record == nullptr || !child_record->mapping) {
                if (vesk_debug_msg_enabled(2))
                    vesk_debug_msg(2, "Couldn't find boundary port map for netlist %p for component %s %s of oterm %s",
                                   static_cast<void*>(child->get_netlist()), component->get_string_type_name().c_str(),
                                   component->get_string_hpath().c_str(), o->get_string_hpath().c_str());
                VESK_INTERNAL_ERROR("Couldn't find boundary map");
            }
            // The output pin itself is not flagged here; the walk goes straight on to its driver.
            if (CDB_SGATE_NODE* out_pin = child_record->mapping->find_output_port_on_child_netlist(o))
                trace_node_inputs(*child_record, out_pin);
        }
    }
}

bool VESK_CLK_GEN_MARKER::converged() const {
    for (const auto& [netlist, r] : m_records)
        if (!r->pending.empty() || !r->reached_pins.empty() || !r->reached_outputs.empty()) return false;
    return true;
}

// Turns the working marks of the candidates into the flags the caller asked for. Must run before
// clean_up, which clears the working flag and drops the kept lists. With use_preserve_flag,
// preserve_name is not consulted.
void VESK_CLK_GEN_MARKER::apply_final_flags(const std::string& preserve_name, const std::string& input_name,
                                            const std::string& output_name) {
    for (const auto& [netlist_key, r] : m_records) {
        if (!r->candidate) continue;
        CDB_SGATE_NETLIST* netlist = r->netlist;
        const uint32_t p = r->use_preserve_flag ? r->traversal_flag : named_flag(netlist, preserve_name);
        if (p != r->traversal_flag) {
            for (CDB_SGATE_NODE* n : netlist->nodes())
                if (n != nullptr && n->test_flags(r->traversal_flag)) n->set_flags(p);
        } else {
            vesk_debug_msg(2, "%s", "Same preserve flag as internally used during traverse. No need to mark again.");
        }
        const uint32_t in = named_flag(netlist, input_name);
        for (CDB_SGATE_NODE* pin : r->kept_pins) pin->set_flags(in);
        // Output marks go into the per-netlist registry, under the same name that
        // vesk_oterm_has_clock_gen_flag is later asked for.
        auto& outputs = oterm_flags()[netlist][output_name];
        for (CDB_SGATE_OTERM* o : r->kept_outputs) outputs.insert(o);
    }
}

void VESK_CLK_GEN_MARKER::clean_up() {
    for (auto& [netlist_key, r] : m_records) {
        // For a candidate walked with the preserve flag, the working flag is the result and must
        // survive. Everywhere else it is cleared, including in partitions that stay.
        const bool keep_traversal = r->candidate && r->use_preserve_flag;
        const uint32_t clear = keep_traversal ? 0 : r->traversal_flag;
        if (clear != 0)
            for (CDB_SGATE_NODE* n : r->netlist->nodes())
                if (n != nullptr) n->clear_flags(clear);
        r->visited.clear();
    }
    // The marker is empty afterwards, so another run needs its partitions added again.
    m_records.clear();
    m_order.clear();
}

// Alternates expansion and crossing until nothing is queued. Example with netlists added as
// parent, A, B, where a register in A is clocked by a gate in B: round 1 moves from A's pin to B's
// component output in the parent, round 2 enters B and queues the gate, round 3 expands it and, if
// a register of a staying B drives it, converges. On false, no final pin or output marks have been
// applied.
bool VESK_CLK_GEN_MARKER::mark_across_partitions(const std::string& preserve_name, const std::string& input_name,
                                                 const std::string& output_name) {
    identify_clocks();
    int iterations = 0;
    bool done = false;
    // Convergence in the very last permitted round still counts as success, as it is tested after
    // the round's work.
    while (iterations < m_limit) {
        ++iterations;
        expand_pending_nodes();
        cross_partition_boundaries();
        if ((done = converged())) break;
    }
    vesk_debug_msg(2, "Number of iterations traversing across partition boundaries : %d.", iterations);
    if (done) {
        apply_final_flags(preserve_name, input_name, output_name);
    } else {
        vesk_debug_msg(2, "Too many iterations %d for clock generation logic backward traversing. Something must be wrong!",
                       iterations);
    }
    vesk_debug_msg(2, "%s", "Done marking clock generation logic for all user partitions.");
    clean_up();
    return done;
}

// The order matters: the bits are looked up, cleared on the nodes, and only then given back,
// because a bit handed out again would otherwise still be set on old nodes. Bits 3 and 5 with a
// third name missing give the mask 8 + 32 = 40.
void vesk_clear_clock_gen_flags(CDB_SGATE_NETLIST* netlist) {
    if (netlist->node_count() == 0) return;
    GEN_DYN_FLAG_MANAGER* flags = netlist->get_flag_mgr();
    std::vector<int> bits;
    uint32_t node_mask = 0;
    for (const char* name : {VESK_FLAG_PRESERVE_IN_EMPTY, VESK_FLAG_CLK_IPIN_IN_EMPTY, VESK_FLAG_CLKGEN_IN_PARTITION}) {
        const int bit = flags->get_named_flag(name);
        node_mask |= mask_of(bit);
        if (bit >= 0) bits.push_back(bit);
    }
    // These two names stand for marks on output terms, which are held in sets rather than in node
    // flags, so their bits are released without clearing any node.
    for (const char* name : {VESK_FLAG_CLK_OTERM_IN_EMPTY, VESK_FLAG_CLKGEN_BACKWARD_VISITED})
        if (const int bit = flags->get_named_flag(name); bit >= 0) bits.push_back(bit);
    for (CDB_SGATE_NODE* n : netlist->nodes())
        if (n != nullptr) n->clear_flags(node_mask);
    oterm_flags().erase(netlist);
    for (int bit : bits) flags->destroy_flag(bit);
}

// Looks up with find at both levels, so asking about an unmarked netlist or name returns false and
// creates no entry.
bool vesk_oterm_has_clock_gen_flag(const CDB_SGATE_NETLIST* netlist, const std::string& name,
                                   const CDB_SGATE_OTERM* oterm) {
    auto it = oterm_flags().find(netlist);
    if (it == oterm_flags().end()) return false;
    auto named = it->second.find(name);
    return named != it->second.end() && named->second.count(oterm) != 0;
}
