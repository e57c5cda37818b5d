// Emptying a partition: the entry, the periphery check, the keep rules, the
// deletion pass with its ground cell, the keep passes of the
// clock-preserving modes, dummy and state registers, and the dumps.
#include "passes/vesk_sgate_empty.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "acf/acf.h"
#include "cfg/cfg.h"
#include "fio/fio.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_msg_post.h"
#include "stage/vesk_utils.h"
#include "sutil/sutil_netlist.h"
#include "tarn/tarn.h"
#include "tst/tst.h"

namespace {

// Output port types that carry a clock out of a clock cell.
constexpr uint16_t kClockOutputPortTypes[] = {22, 37, 112, 113, 354, 4550};
// Input port types of a PLL: resets and reference clocks.
constexpr uint16_t kPllResetPortTypes[] = {3058, 3060};
constexpr uint16_t kPllRefClockPortTypes[] = {3164, 14261};
// Limits of the periphery errors posted per partition.
constexpr int kPeripheryErrorLimit = 5;
constexpr int kPeripheryErrorLimitIncreased = 100;
// Section of the protecting assignments of dummy registers.
constexpr int kDummyRegisterSection = 37;
constexpr int kNetlistOptNoRemove = 579;

// Null is accepted and gives null, so callers can pass raw list entries and term owners and test
// just the result. The flag test comes first, and the cast is tried on nodes that report
// themselves as wysiwyg.
const CDB_SGATE_WYSIWYG* as_wysiwyg(const CDB_SGATE_NODE* node) {
    return node && node->is_wysiwyg() ? dynamic_cast<const CDB_SGATE_WYSIWYG*>(node) : nullptr;
}

bool is_io_cell(const CDB_SGATE_NODE* node) {
    const CDB_SGATE_WYSIWYG* w = as_wysiwyg(node);
    return w && (w->is_io_ibuf() || w->is_io_obuf() || w->is_io_pad());
}

// The type test guards the static_cast, so the buffer type is read from real buffer nodes alone.
// The node itself must not be null.
bool is_buffer_of(const CDB_SGATE_NODE* node, CDB_BUFFER_TYPE type) {
    return node->get_sgate_type() == CDB_SGATE_BUFFER_ENUM &&
           static_cast<const CDB_SGATE_BUFFER*>(node)->get_buffer_type() == type;
}

// In simple mode this is the whole keep rule; in the other modes it is the first test of
// vesk_empty_must_keep_node. Components survive when they are user partitions, buffers when they
// are soft or direct. The node must not be null.
bool simple_keep(const CDB_SGATE_NODE* node) {
    switch (node->get_sgate_type()) {
    case CDB_SGATE_IO_ENUM:
    case CDB_SGATE_IO_BUF_ENUM:
    case CDB_SGATE_TRI_BUS_ENUM:
        return true;
    case CDB_SGATE_COMPONENT_ENUM:
        return vesk_empty_is_user_partition_component(node);
    case CDB_SGATE_BUFFER_ENUM:
        return is_buffer_of(node, CDB_BUFFER_SOFT) || is_buffer_of(node, CDB_BUFFER_DIRECT);
    default:
        return false;
    }
}

// These switches default to on and together choose the flow in vesk_sgate_empty. Smart off gives
// simple emptying whatever the second says; smart on with the second off gives vesk_empty_smart;
// both on gives clock_generation_empty. The third adds dummy registers after the deletion in the
// last two flows and has no effect in simple mode.
bool smart_switch() { return cfg_is_on("vesk_enable_smart_empty_partition", true); }
bool preserve_clk_gen_switch() { return cfg_is_on("vesk_enable_preserve_clk_gen_empty", true); }
bool preserve_all_clk_switch() { return cfg_is_on("vesk_preserve_all_clk_in_empty_partition", true); }

// A term is connected by its own source (or constant) or through the
// parent component's input it stands for.
bool is_connected(const CDB_SGATE_ITERM* t) {
    if (t->is_connected()) return true;
    const CDB_SGATE_ITERM* parent = t->get_parent_input();
    return parent != nullptr && cdb_is_parent_connected(t);
}

// The preferred output counts as a clock output whatever its port type; another output counts when
// its type is in the table. A non-preferred output of type 37 qualifies, one of type 38 does not,
// so loads on the latter are ignored by the fanout and boundary tests.
bool is_clock_output(const CDB_SGATE_NODE* node, const CDB_SGATE_OTERM* t) {
    if (t == node->get_preferred_oterm()) return true;
    return std::find(std::begin(kClockOutputPortTypes), std::end(kClockOutputPortTypes), t->get_port_type()) !=
           std::end(kClockOutputPortTypes);
}

// The namespace the emptying names its new nodes in, and the parent name.
HDB_NAMESPACE* names_of(const VESK_SGATE_EMPTY_CONTEXT& c) {
    if (HDB_NAMESPACE* ns = c.hierarchy->get_namespace()) return ns;
    if (HDB_INSTANCE_NAME* iname = c.hierarchy->get_instance_name()) return iname->get_namespace();
    // A hierarchy that does not say: the namespace its nodes are named in.
    for (CDB_SGATE_NODE* n : c.netlist->nodes())
        if (n != nullptr && n->get_instance_name() != nullptr) return n->get_instance_name()->get_namespace();
    return nullptr;
}

// Registers are named directly under the root of the namespace, whereas the ground cell goes under
// the hierarchy's own instance name when there is one. A missing namespace or a failed creation
// ends in an internal error, so callers get a usable name.
HDB_INSTANCE_NAME* create_register_name(const VESK_SGATE_EMPTY_CONTEXT& c, const std::string& name) {
    HDB_NAMESPACE* ns = names_of(c);
    HDB_INSTANCE_NAME* iname = ns ? ns->create_instance_name(ns->get_root(), name) : nullptr;
    if (iname == nullptr) VESK_INTERNAL_ERROR("iname");
    return iname;
}

// The node's input term at pos, made (owned by the node) when missing.
CDB_SGATE_ITERM* input_term_at(CDB_SGATE_NODE* node, size_t pos) {
    // Callers can tie the term to a constant or attach a source without first asking whether the
    // register was built with it.
    if (CDB_SGATE_ITERM* t = node->get_iterm(pos)) return t;
    CDB_SGATE_ITERM* t = CDB_SGATE_NODE::create_input_term(nullptr, node, CDB_ILLEGAL_PORT);
    node->set_input_term(pos, t);
    return t;
}

// The clock input of a register that is about to be deleted.
CDB_SGATE_ITERM* clock_input_of(const CDB_SGATE_NODE* node) {
    // A plain DFF has its clock at a fixed position, while a wysiwyg register is asked for its
    // first input of port type 7. Other nodes, such as latches, RAMs and state nodes, give null
    // and so leave no clock driver behind in record_clock_driver.
    if (node->get_sgate_type() == CDB_SGATE_DFF_ENUM) return node->get_iterm(CDB_DFF_CLK);
    const CDB_SGATE_WYSIWYG* w = as_wysiwyg(node);
    return w && w->is_ff() ? w->get_iterm_by_type(7, 0) : nullptr;
}

// Follows a clock back through plain buffers to its real driver; null when
// a buffer on the way has no single driven input.
CDB_SGATE_OTERM* clock_driver_behind_buffers(CDB_SGATE_OTERM* oterm) {
    // For a register clocked through PLL, buffer, buffer, the loop steps back over both buffers
    // and returns the PLL's output term. A buffer whose input has no source makes oterm null,
    // which ends the loop with null as well.
    while (oterm != nullptr) {
        CDB_SGATE_NODE* d = oterm->get_owner();
        if (d == nullptr || d->get_sgate_type() != CDB_SGATE_BUFFER_ENUM) return oterm;
        CDB_SGATE_ITERM* in = d->get_single_iterm();
        if (in == nullptr) return nullptr;
        oterm = in->get_source();
    }
    return nullptr;
}

// Notes where a doomed register got its clock, so that the dummy register passes can later give
// that driver a load again. It has to run while the register's clock input is still connected.
void record_clock_driver(VESK_SGATE_EMPTY_CONTEXT& c, const CDB_SGATE_NODE* node, bool preserve) {
    CDB_SGATE_ITERM* clk = clock_input_of(node);
    if (clk == nullptr || clk->get_source() == nullptr) return;
    CDB_SGATE_OTERM* driver = clock_driver_behind_buffers(clk->get_source());
    if (driver == nullptr) return;
    CDB_SGATE_NODE* d = driver->get_owner();
    // With preserve set, a driver that itself survives is noted whatever its type. A driver marked
    // for deletion falls through to the boundary test.
    if (preserve && !d->test_flags(CDB_SWEEP_DELETE)) {
        c.kept_clock_drivers.insert(driver);
        return;
    }
    // Ports and user partitions are kept by simple_keep in each mode, so finding one marked for
    // deletion here means that the keep pass did not do its work.
    if (d->get_sgate_type() == CDB_SGATE_IO_ENUM || vesk_empty_is_user_partition_component(d)) {
        if (d->test_flags(CDB_SWEEP_DELETE)) VESK_INTERNAL_ERROR("!fanin_node->test_flags(CDB_SWEEP_DELETE)");
        c.boundary_clock_drivers.insert(driver);
    }
}

// Cuts the connected inputs of a node about to be deleted. On a tri-bus the connected terms are
// deleted too, so with three connected inputs i stays at 0 for three rounds; on other nodes it
// runs 0, 1, 2. Unconnected and null positions are stepped over in both cases, which is what lets
// the loop end.
void disconnect_inputs(CDB_SGATE_NODE* node) {
    const bool tri_bus = node->get_sgate_type() == CDB_SGATE_TRI_BUS_ENUM;
    size_t i = 0;
    while (i < node->num_iterms()) {
        CDB_SGATE_ITERM* t = node->get_iterm(i);
        if (t == nullptr || !is_connected(t)) {
            ++i;
            continue;
        }
        t->disconnect_from_source(CDB_CONNECT_STATE_CLEAR_CONSTANT);
        if (tri_bus) t->delete_me();  // the next term moves into this position
        else ++i;
    }
}

// Builds the constant 0 that replaces deleted drivers: a logic cell buffer whose one input is tied
// to ground. The new node carries no delete mark, so the deletion pass that asked for it steps
// over it on reaching its position.
CDB_SGATE_OTERM* create_ground_cell(VESK_SGATE_EMPTY_CONTEXT& c) {
    auto* cell = new CDB_SGATE_BUFFER(nullptr, CDB_BUFFER_LGCELL);
    HDB_NAMESPACE* ns = names_of(c);
    HDB_INSTANCE_NAME* parent = c.hierarchy->get_instance_name();
    if (parent == nullptr && ns != nullptr) parent = ns->get_root();
    HDB_INSTANCE_NAME* iname = parent ? parent->create_name(VESK_EMPTY_GND_NODE_NAME) : nullptr;
    if (iname == nullptr) VESK_INTERNAL_ERROR("lc_buf");
    cell->set_instance_name(iname);
    cell->set_hierarchy(c.hierarchy);
    CDB_SGATE_ITERM* in = cell->get_iterm(0);
    if (in == nullptr) VESK_INTERNAL_ERROR("lc_buf_iterm != 0");
    in->set_gnd();
    c.netlist->add_node(cell, true);
    if (c.debug) vesk_debug_msg(2, "Created GND LGCell: %s", iname->get_short_hpath().c_str());
    return cell->get_preferred_oterm();
}

// Moves the readers of a doomed node to the shared ground cell, so that none is left pointing at a
// deleted term. The cell is made at the first deleted node that has output terms and then reused
// through the ground reference; a pass that deletes no such node adds no cell.
void hand_fanouts_to_ground(VESK_SGATE_EMPTY_CONTEXT& c, CDB_SGATE_NODE* node, CDB_SGATE_OTERM*& ground) {
    if (node->num_oterms() == 0) return;
    if (ground == nullptr) ground = create_ground_cell(c);
    for (CDB_SGATE_OTERM* o : node->oterms()) {
        if (o == nullptr || !o->has_fanout()) continue;
        // Inversion is dropped before the move, so that a reader which took the old signal
        // inverted sees 0 and not 1.
        for (CDB_SGATE_ITERM* f : o->fanouts()) f->clear_invert();
        ground->adopt_fanouts(o, false);
    }
}

// Node types named in the switch are counted there and skip the rest. What remains is sorted by
// the first matching test, so a clock cell that is also peripheral counts under CLK_SRC and not
// under PERIPHERY.
void print_statistics(CDB_SGATE_NETLIST* netlist) {
    if (!vesk_debug_msg_enabled(2)) return;
    int ff = 0, io_term = 0, io_pad = 0, state = 0, latch = 0, block = 0, ram = 0, clk = 0, periphery = 0,
        other = 0, total = 0;
    for (CDB_SGATE_NODE* n : netlist->nodes()) {
        if (n == nullptr) continue;
        ++total;
        const CDB_SGATE_WYSIWYG* w = as_wysiwyg(n);
        switch (n->get_sgate_type()) {
        case CDB_SGATE_DFF_ENUM: ++ff; continue;
        case CDB_SGATE_IO_ENUM: ++io_term; continue;
        case CDB_SGATE_IO_BUF_ENUM: ++io_pad; continue;
        case CDB_SGATE_STATE_ENUM: ++state; continue;
        case CDB_SGATE_LATCH_ENUM: ++latch; continue;
        case CDB_SGATE_COMPONENT_ENUM: ++block; continue;
        case CDB_SGATE_ASYNCHRONOUS_RAM_ENUM:
        case CDB_SGATE_SYNCHRONOUS_RAM_ENUM: ++ram; continue;
        default: break;
        }
        if (is_io_cell(n)) ++io_pad;
        else if (vesk_empty_is_clock_cell(n)) ++clk;
        else if (w && w->is_peripheral()) ++periphery;
        else ++other;
    }
    vesk_debug_msg(2,
                   "Netlist statistics: IO_TERM: %d, IO_PAD: %d, FF: %d, LATCH: %d, RAM: %d, STATE_M: %d, BLOCK: %d, "
                   "CLK_SRC: %d, PERIPHERY: %d, OTHER: %d, total : %d",
                   io_term, io_pad, ff, latch, ram, state, block, clk, periphery, other, total);
    // Both kinds of IO are taken off: with 120 nodes, 12 pads and 8 IO terminals this prints 100.
    vesk_debug_msg(2, "Total excluding IO: %d", total - io_pad - io_term);
}

void debug_dump_netlist(CDB_SGATE_NETLIST* netlist) {
    const bool terms = cfg_is_on("vesk_dump_terms_in_empty_partition", false);
    int k = 0;
    for (CDB_SGATE_NODE* n : netlist->nodes()) {
        if (n == nullptr) continue;
        vesk_debug_msg(2, "Node %d : %s : %s", ++k, n->get_string_type_name().c_str(), n->get_string_hpath().c_str());
        if (!terms) continue;
        // The printed numbers count the terms that exist, starting at 1. They are not positions:
        // with position 0 empty, the term at position 1 is printed as Iterm 1.
        int i = 0;
        for (CDB_SGATE_ITERM* t : n->iterms())
            if (t != nullptr)
                vesk_debug_msg(2, "    Iterm %d : %s %s", ++i, t->get_term_name().c_str(),
                               is_connected(t) ? "(Connect)" : "");
        int o = 0;
        for (CDB_SGATE_OTERM* t : n->oterms()) {
            if (t == nullptr) continue;
            ++o;
            const char* connect = t->has_fanout() ? "(Connect)" : "";
            if (t->get_instance_name() != nullptr)
                vesk_debug_msg(2, "    Oterm %d : %s %s", o, t->get_string_name().c_str(), connect);
            else
                vesk_debug_msg(2, "    Oterm %d : %s", o, connect);
        }
    }
}

void print_banner_once() {
    // The flag is static, so the banner appears once per process, however many partitions are
    // emptied.
    static bool said = false;
    if (said) return;
    said = true;
    for (const char* line : {"+--------------------------------------+", "|                                      |",
                             "|   Emptying partitions assigned EMPTY  |", "|   (clock generation logic is kept)   |",
                             "|                                      |", "+--------------------------------------+"})
        vesk_debug_msg(2, "%s", line);
}

// Everything is marked first and the survivors are then unmarked, so a node type that no rule
// mentions is deleted by default. The clock-preserving flows work the same way.
void simple_empty(VESK_SGATE_EMPTY_CONTEXT& c) {
    vesk_debug_msg(2, "%s", "EMPTY: Starting Simple empty");
    vesk_empty_mark_all_nodes(c.netlist);
    for (CDB_SGATE_NODE* n : c.netlist->nodes())
        if (n != nullptr && simple_keep(n)) n->clear_flags(CDB_SWEEP_DELETE);
    c.hierarchy->clear_machines();
    vesk_empty_delete_marked_nodes(c);
}

void clock_generation_empty(VESK_SGATE_EMPTY_CONTEXT& c) {
    vesk_debug_msg(2, "%s", "EMPTY: Starting Empty partition except clock generation logic");
    // With no nodes there is nothing to keep, delete or load with a dummy register, so the
    // machines are left alone too.
    if (c.netlist->node_count() == 0) return;
    vesk_empty_mark_all_nodes(c.netlist);
    vesk_empty_keep_clock_generation(c);
    // State nodes worth keeping have become registers by now. That conversion reads clock, enable
    // and reset from the state machine, so the machines may be cleared only after the keep pass.
    c.hierarchy->clear_machines();
    vesk_empty_delete_marked_nodes(c);
    // This has to follow the deletion, which fills kept_clock_drivers and takes the old loads off
    // the clock cells.
    if (preserve_all_clk_switch()) vesk_empty_add_dummy_registers(c);
}

void report_netlist(CDB_SGATE_NETLIST* netlist, bool before) {
    if (before) vesk_debug_msg(2, "Before emptying: %zu nodes", netlist->node_count());
    else vesk_debug_msg(2, "After emptying: %zu nodes", netlist->node_count());
    // The dumps before and after have separate switches, both off by default, so either can be had
    // alone. The statistics do not depend on them.
    const char* dump_switch = before ? "vesk_dump_before_empty_partition" : "vesk_dump_empty_partition";
    print_statistics(netlist);
    if (cfg_is_on(dump_switch, false)) debug_dump_netlist(netlist);
}

// The flag bit of a named dynamic flag as a mask (0 when it does not exist).
uint32_t flag_mask(CDB_SGATE_NETLIST* netlist, const char* name) {
    // Bit 5 gives 0x20. A missing flag gives 0, and users of the mask have to treat that as no
    // flag at all.
    const int bit = netlist->get_flag_mgr()->get_named_flag(name);
    return bit < 0 ? 0 : 1u << bit;
}

// A node is visited for a smart-mode flag when its first output term is;
// the mark is kept on the node itself.
bool first_oterm_has(const CDB_SGATE_NODE* node, uint32_t flag) {
    // A node without output terms never counts as visited, and set_first_oterm_flag leaves it
    // unmarked to match. The cone walk arrives at nodes through a source term, so the nodes it
    // reaches do have an output.
    for (CDB_SGATE_OTERM* o : node->oterms())
        if (o != nullptr) return flag != 0 && node->test_flags(flag);
    return false;
}

void set_first_oterm_flag(CDB_SGATE_NODE* node, uint32_t flag) {
    for (CDB_SGATE_OTERM* o : node->oterms())
        if (o != nullptr) {
            node->set_flags(flag);
            return;
        }
}

// Only the log is touched here. The register was added after the marking pass and so has no delete
// mark that would need clearing.
void keep_converted_state(VESK_SGATE_EMPTY_CONTEXT& c, CDB_SGATE_NODE* reg) {
    if (c.debug && reg->get_instance_name() != nullptr)
        vesk_debug_msg(2, "Preserve converted dff node %s (%s) and its fanins.",
                       reg->get_instance_name()->get_short_hpath().c_str(), reg->get_string_type_name().c_str());
}

// Judges a clock cell while its original connections are still in place. After the deletion, a
// cell that lost its loads looks the same as one that had none, so the verdict is stored in
// skipped_clock_sources for the dummy register passes. The say argument affects the message alone;
// the cell is recorded either way.
void note_unusable_clock_source(VESK_SGATE_EMPTY_CONTEXT& c, CDB_SGATE_NODE* n, bool say) {
    if (!vesk_empty_clock_source_has_fanout(n)) {
        c.skipped_clock_sources.insert(n);
        if (say) vesk_debug_msg(2, "Clock source node %s has no fanout. Skip adding dummy DFF.", n->get_string_hpath().c_str());
    } else if (!vesk_empty_pll_inputs_sourced(n)) {
        c.skipped_clock_sources.insert(n);
        if (say)
            vesk_debug_msg(2, "Clock source node %s is not properly sourced. Skip adding dummy DFF.",
                           n->get_string_hpath().c_str());
    }
}

// Unmarks what feeds the start node, directly or through other nodes, using an explicit stack in
// place of recursion. The start node's own delete mark is not touched; its caller or the later
// keep pass clears it.
void preserve_fanin_cone(VESK_SGATE_EMPTY_CONTEXT& c, CDB_SGATE_NODE* start) {
    if (start == nullptr) VESK_INTERNAL_ERROR("node");
    std::vector<CDB_SGATE_NODE*> stack{start};
    while (!stack.empty()) {
        CDB_SGATE_NODE* n = stack.back();
        stack.pop_back();
        // Nodes are marked when popped, not when pushed, so one feeding several inputs can be on
        // the stack more than once. The later copies are dropped here, which also makes the walk
        // end on loops.
        if (first_oterm_has(n, c.backward_flag)) continue;
        set_first_oterm_flag(n, c.backward_flag);
        if (n->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM) continue;
        std::vector<CDB_SGATE_NODE*> next;
        for (CDB_SGATE_ITERM* t : n->iterms()) {
            if (t == nullptr || !is_connected(t) || t->get_source() == nullptr) continue;
            CDB_SGATE_NODE* s = t->get_source()->get_owner();
            // The walk ends at a component and does not unmark it. A user partition is kept later
            // by vesk_empty_must_keep_node, while a component that matches no keep rule is still
            // deleted.
            if (s == nullptr || s->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM) continue;
            if (s->get_sgate_type() == CDB_SGATE_STATE_ENUM) {
                // The new register takes over the state node's readers, so a later visit by
                // another path finds the register and does not convert again. The old node keeps
                // its delete mark. Pushing the register makes the walk go on through its data,
                // clock, enable and reset sources.
                CDB_SGATE_NODE* reg = vesk_empty_convert_state_to_dff(c, s);
                keep_converted_state(c, reg);
                next.push_back(reg);
                continue;
            }
            s->clear_flags(CDB_SWEEP_DELETE);
            next.push_back(s);
        }
        // Depth first, inputs in order.
        stack.insert(stack.end(), next.rbegin(), next.rend());
    }
}

// Tells whether one of the cell's clock outputs directly drives a port or a user partition. Clock
// cells further down are searched on the way, and those that reach the boundary get their cones
// preserved here. For PLL, clock buffer, port, the PLL itself yields false, but it lies in the
// buffer's cone, so its own inputs are kept through that walk.
bool clock_reaches_boundary(VESK_SGATE_EMPTY_CONTEXT& c, CDB_SGATE_NODE* cell) {
    if (cell == nullptr || !vesk_empty_is_clock_cell(cell))
        VESK_INTERNAL_ERROR("clk_src && is_clock_related_node(clk_src)");
    // False here means already searched, not that the clock misses the boundary. Callers test the
    // flag first and so do not mistake one for the other.
    if (first_oterm_has(cell, c.forward_flag)) return false;
    set_first_oterm_flag(cell, c.forward_flag);
    for (CDB_SGATE_OTERM* t : cell->oterms()) {
        if (t == nullptr || !is_clock_output(cell, t) || !t->has_fanout()) continue;
        bool reached = false;
        for (CDB_SGATE_ITERM* f : t->fanouts()) {
            if (f == nullptr) VESK_INTERNAL_ERROR("fanout_iterm");
            CDB_SGATE_NODE* d = f->get_owner();
            if (d == nullptr) VESK_INTERNAL_ERROR("fanout_node");
            if (d->get_sgate_type() == CDB_SGATE_IO_ENUM || vesk_empty_is_user_partition_component(d)) reached = true;
            else if (vesk_empty_is_clock_cell(d) && !first_oterm_has(d, c.forward_flag) && clock_reaches_boundary(c, d))
                preserve_fanin_cone(c, d);
        }
        // The outputs after this one are not searched. Clock cells behind them still get their
        // turn, because mark_clock_sources goes over the whole netlist.
        if (reached) return true;
    }
    return false;
}

void mark_clock_sources(VESK_SGATE_EMPTY_CONTEXT& c) {
    for (CDB_SGATE_NODE* n : c.netlist->nodes()) {
        if (n == nullptr || !vesk_empty_is_clock_cell(n)) continue;
        // A clock cell is kept even when its clock does not reach the boundary; what depends on
        // the boundary is whether the logic feeding it is kept as well.
        note_unusable_clock_source(c, n, true);
        n->clear_flags(CDB_SWEEP_DELETE);
        if (first_oterm_has(n, c.forward_flag)) continue;
        if (clock_reaches_boundary(c, n)) preserve_fanin_cone(c, n);
    }
}

void skip_message(const CDB_SGATE_NODE* n) {
    vesk_debug_msg(2, "Clock source node %s either originally has no fanout or is not properly sourced. Skip adding dummy DFF.",
                   n->get_string_hpath().c_str());
}

// The counter is passed by reference and carries on from the caller, which keeps the register
// names distinct: after three registers for noted drivers, the first one made here is number 4.
// The registers added are not clock cells and so do not call for further ones.
void dummy_registers_on_clock_cells(VESK_SGATE_EMPTY_CONTEXT& c, int& n) {
    for (CDB_SGATE_NODE* cell : c.netlist->nodes()) {
        if (cell == nullptr || !vesk_empty_is_clock_cell(cell)) continue;
        if (c.skipped_clock_sources.count(cell)) {
            skip_message(cell);
            continue;
        }
        // A surviving load is enough, and so is a dummy register that the caller has just attached
        // to one of the cell's clock outputs.
        if (vesk_empty_clock_source_has_fanout(cell)) continue;
        CDB_SGATE_OTERM* o = cell->get_preferred_oterm();
        if (o == nullptr) continue;
        ++n;
        if (c.debug)
            vesk_debug_msg(2, "Creating a dummy register for clock driver %s of %s.", o->get_string_name().c_str(),
                           cell->get_string_hpath().c_str());
        vesk_empty_create_dummy_register(c, o, n);
    }
}

// The partition of the current design whose gate netlist the hierarchy is.
TARN_PARTITION* partition_of(const CDB_SGATE_HIERARCHY* hierarchy) {
    // The lookup by instance name is tried first. If it finds nothing, the partitions are searched
    // for the one whose stored gate netlist points at this very hierarchy. Without a design or a
    // match the result is null.
    TARN_DESIGN* design = TARN_ROOT::get().get_design();
    if (design == nullptr || hierarchy == nullptr) return nullptr;
    if (hierarchy->get_instance_name() != nullptr)
        if (TARN_PARTITION* p = design->get_partition_by_iname(hierarchy->get_instance_name())) return p;
    for (TARN_PARTITION* p : design->partitions()) {
        const auto* model = lomb_model_cast<CDB_SGATE_LOMB_MODEL>(p->get_state().find("sgate_netlist"));
        if (model != nullptr && model->get_sgate_hierarchy() == hierarchy) return p;
    }
    return nullptr;
}

}  // namespace

VESK_SGATE_EMPTY_CONTEXT::VESK_SGATE_EMPTY_CONTEXT(CDB_SGATE_NETLIST* n, CDB_SGATE_HIERARCHY* h)
    : netlist(n), hierarchy(h), debug(cfg_is_on("vesk_empty_debug_dump", false)) {}

// A component counts as a user partition when its instance name carries a partition assignment
// that the system did not make itself. A component without an instance name is an internal error,
// not a plain no.
bool vesk_empty_is_user_partition_component(const CDB_SGATE_NODE* node) {
    if (node == nullptr || node->get_sgate_type() != CDB_SGATE_COMPONENT_ENUM) return false;
    const HDB_INSTANCE_NAME* iname = node->get_instance_name();
    if (iname == nullptr) VESK_INTERNAL_ERROR("iname");
    HDB_OPTION* option = HDB_OPTION::get_option(iname, ACF_VARIABLE_TYPE_PARTITION);
    HDB_ASSIGNMENT* assignment = option ? option->get_assignment() : nullptr;
    return assignment != nullptr && !assignment->test_flag(HDB_ASSIGNMENT::FLAG_SYSTEM_MADE);
}

// A null node gives false, because as_wysiwyg passes null through. vesk_empty_must_keep_node
// relies on this when it asks about the owner of a source term.
bool vesk_empty_is_clock_cell(const CDB_SGATE_NODE* node) {
    const CDB_SGATE_WYSIWYG* w = as_wysiwyg(node);
    return w && (w->is_pll() || w->is_iopll() || w->is_clkbuf() || w->is_clkselect() || w->is_clk_gate());
}

bool vesk_empty_must_keep_node(const VESK_SGATE_EMPTY_CONTEXT&, const CDB_SGATE_NODE* node) {
    if (simple_keep(node)) return true;
    if (!smart_switch()) return false;
    if (vesk_empty_is_clock_cell(node) || is_io_cell(node)) return true;
    // A logic cell buffer is kept when a clock cell feeds it directly. In the chain PLL, buffer,
    // buffer this rule keeps the first buffer and says nothing for the second.
    if (!is_buffer_of(node, CDB_BUFFER_LGCELL)) return false;
    const CDB_SGATE_ITERM* in = node->get_iterm(0);
    return in && in->get_source() && vesk_empty_is_clock_cell(in->get_source()->get_owner());
}

// Peripheral cells other than clock and IO cells rule the emptying out. The force switch skips the
// search altogether. Otherwise each offender is posted until the limit: with 8 of them, 5 messages
// appear by default and all 8 with the increased limit, and the result is false in both cases.
bool vesk_empty_check_periphery(CDB_SGATE_NETLIST* netlist) {
    if (cfg_is_on("vesk_force_empty_partition", false)) return true;
    const int limit = cfg_is_on("vesk_increase_output_limit_for_illegal_periphery", false) ? kPeripheryErrorLimitIncreased
                                                                                          : kPeripheryErrorLimit;
    bool result = true;
    int reported = 0;
    for (CDB_SGATE_NODE* n : netlist->nodes()) {
        const CDB_SGATE_WYSIWYG* w = as_wysiwyg(n);
        if (w == nullptr || !w->is_peripheral() || vesk_empty_is_clock_cell(n) || is_io_cell(n)) continue;
        HDB_INSTANCE_NAME* iname = n->get_instance_name();
        vesk_post_msg_at_iname(
            VESK_MSG::EVESK_ILLEGAL_PERIPHERY_IN_EMPTY_PARTITION(n->get_string_hpath(), n->get_string_type_name()),
            &iname, nullptr);
        result = false;
        if (++reported >= limit) break;
    }
    return result;
}

// Only nodes present now are marked. Those added later, such as converted registers and the ground
// cell, start without the mark and so outlive the deletion.
void vesk_empty_mark_all_nodes(CDB_SGATE_NETLIST* netlist) {
    for (CDB_SGATE_NODE* n : netlist->nodes())
        if (n != nullptr) n->set_flags(CDB_SWEEP_DELETE);
}

void vesk_empty_delete_marked_nodes(VESK_SGATE_EMPTY_CONTEXT& c) {
    const bool preserve = preserve_clk_gen_switch();
    CDB_SGATE_OTERM* ground = nullptr;
    // The list only grows by the ground cell, which is never marked.
    for (size_t pos = 0; pos < c.netlist->size(); ++pos) {
        // The position advances after each step, so the pass counts on delete_node leaving the
        // other nodes at their positions.
        CDB_SGATE_NODE* n = *CDB_SGATE_NETLIST::ITERATOR(c.netlist, pos);
        if (n == nullptr || !n->test_flags(CDB_SWEEP_DELETE)) continue;
        // The order of these four steps matters: the clock source is read before the inputs are
        // cut, and the readers are moved to ground before the node goes. A reader that is doomed
        // too is simply cut from the ground cell when its own turn comes.
        record_clock_driver(c, n, preserve);
        disconnect_inputs(n);
        hand_fanouts_to_ground(c, n, ground);
        c.netlist->delete_node(n);
    }
}

// Unlike the smart flow, this pass walks no fanin cones. It relies on nodes having been flagged
// beforehand and uses vesk_empty_must_keep_node to catch those the flagging missed. The loop goes
// by position because a conversion appends registers to the list being read.
void vesk_empty_keep_clock_generation(VESK_SGATE_EMPTY_CONTEXT& c) {
    const uint32_t preserve = flag_mask(c.netlist, VESK_FLAG_PRESERVE_IN_EMPTY);
    for (size_t pos = 0; pos < c.netlist->size(); ++pos) {
        CDB_SGATE_NODE* n = *CDB_SGATE_NETLIST::ITERATOR(c.netlist, pos);
        if (n == nullptr || !n->test_flags(CDB_SWEEP_DELETE)) continue;  // registers made here are kept already
        // A mask of 0 means that the named flag does not exist; the keep rules then decide alone.
        if (preserve != 0 && n->test_flags(preserve)) {
            n->clear_flags(CDB_SWEEP_DELETE);
            if (c.debug)
                vesk_debug_msg(2, "Node %s of type %s is marked as clock generation or timing crust for preservation.",
                               n->get_string_hpath().c_str(), n->get_string_type_name().c_str());
        } else if (vesk_empty_must_keep_node(c, n)) {
            n->clear_flags(CDB_SWEEP_DELETE);
            if (c.debug)
                vesk_debug_msg(2,
                               "Node %s of type %s is missing from clock generation or timing crust marking, but need "
                               "preservation.",
                               n->get_string_hpath().c_str(), n->get_string_type_name().c_str());
        } else {
            continue;
        }
        if (vesk_empty_is_clock_cell(n)) note_unusable_clock_source(c, n, c.debug);
        // A kept state node is replaced rather than left in place. Its register takes over the
        // readers, and the delete mark goes back on so that the deletion pass removes the old
        // node.
        if (n->get_sgate_type() == CDB_SGATE_STATE_ENUM) {
            keep_converted_state(c, vesk_empty_convert_state_to_dff(c, n));
            n->set_flags(CDB_SWEEP_DELETE);
        }
    }
}

bool vesk_empty_smart(VESK_SGATE_EMPTY_CONTEXT& c) {
    vesk_debug_msg(2, "%s", "EMPTY: Starting Smart empty");
    vesk_empty_mark_all_nodes(c.netlist);
    GEN_DYN_FLAG_MANAGER* flags = c.netlist->get_flag_mgr();
    // The two searches need separate flags, since a clock cell can be visited forward as a driver
    // and backward as part of another cell's cone.
    const int forward = flags->create_flag("forward_visited_clkgen");
    const int backward = flags->create_flag("backward_visited_clkgen");
    if (forward < 0 || backward < 0) VESK_INTERNAL_ERROR("no free dynamic flag for the smart emptying");
    c.forward_flag = 1u << forward;
    c.backward_flag = 1u << backward;
    mark_clock_sources(c);
    // The bits are wiped from the nodes before the flags are given back, so that whoever is handed
    // the same bit next does not find stale marks.
    for (CDB_SGATE_NODE* n : c.netlist->nodes())
        if (n != nullptr) n->clear_flags(c.forward_flag | c.backward_flag);
    flags->destroy_flag(forward);
    flags->destroy_flag(backward);
    c.forward_flag = c.backward_flag = 0;
    // The cone walk covers just the logic behind clocks that reach the boundary. This second pass
    // adds ports, IO cells, user partitions and the other nodes that the keep rules name.
    for (CDB_SGATE_NODE* n : c.netlist->nodes())
        if (n != nullptr && vesk_empty_must_keep_node(c, n)) n->clear_flags(CDB_SWEEP_DELETE);
    c.hierarchy->clear_machines();
    vesk_empty_delete_marked_nodes(c);
    if (preserve_all_clk_switch()) vesk_empty_add_dummy_registers_smart(c);
    return true;
}

bool vesk_empty_clock_source_has_fanout(const CDB_SGATE_NODE* cell) {
    for (CDB_SGATE_OTERM* o : cell->oterms()) {
        if (o == nullptr || !is_clock_output(cell, o)) continue;
        // A cell's own inputs do not count as loads. A PLL whose clock output runs only to its own
        // feedback input is treated as having no fanout.
        for (CDB_SGATE_ITERM* f : o->fanouts())
            if (f->get_owner() != cell) return true;
    }
    return false;
}

// Cells that are not PLLs pass at once. Resets and reference clocks are judged as two groups, each
// needing one driven input: type 3164 driven and 14261 open still passes. A group with no input
// terms at all passes too. The reference clock is checked first, so a PLL failing both reports
// that one.
bool vesk_empty_pll_inputs_sourced(const CDB_SGATE_NODE* node) {
    const CDB_SGATE_WYSIWYG* w = as_wysiwyg(node);
    if (w == nullptr || !(w->is_pll() || w->is_iopll())) return true;
    auto is_one_of = [](uint16_t t, const auto& types) {
        return std::find(std::begin(types), std::end(types), t) != std::end(types);
    };
    bool has_reset = false, reset_driven = false, has_ref = false, ref_driven = false;
    for (CDB_SGATE_ITERM* t : node->iterms()) {
        if (t == nullptr) continue;
        const bool driven = t->get_source() != nullptr;
        if (is_one_of(t->get_port_type(), kPllResetPortTypes)) {
            has_reset = true;
            reset_driven = reset_driven || driven;
        } else if (is_one_of(t->get_port_type(), kPllRefClockPortTypes)) {
            has_ref = true;
            ref_driven = ref_driven || driven;
        }
    }
    if (has_ref && !ref_driven) {
        vesk_debug_msg(2, "Reference clock input of PLL %s is not properly sourced.", node->get_string_hpath().c_str());
        return false;
    }
    if (has_reset && !reset_driven) {
        vesk_debug_msg(2, "Reset input of PLL %s is not properly sourced.", node->get_string_hpath().c_str());
        return false;
    }
    return true;
}

// Gives a clock output a load in place of the registers that were deleted. The counter becomes
// part of the register's name, so callers have to pass a fresh value each time.
bool vesk_empty_create_dummy_register(VESK_SGATE_EMPTY_CONTEXT& c, CDB_SGATE_OTERM* driver, int counter) {
    const std::string name = VESK_EMPTY_DUMMY_REG_PREFIX + std::to_string(counter);
    auto* reg = new CDB_SGATE_DFF(nullptr, true);
    reg->set_string_name(name);
    c.netlist->add_node(reg, true);
    reg->set_hierarchy(c.hierarchy);
    // Clocked by the driver; constant data, always enabled, never cleared or preset.
    driver->insert_fanout(input_term_at(reg, CDB_DFF_CLK));
    input_term_at(reg, CDB_DFF_D)->set_gnd();
    input_term_at(reg, CDB_DFF_ENA)->set_vcc();
    input_term_at(reg, CDB_DFF_CLRN)->set_vcc();
    input_term_at(reg, CDB_DFF_PRN)->set_vcc();
    HDB_INSTANCE_NAME* iname = create_register_name(c, name);
    reg->set_instance_name(iname);
    HDB_INSTANCE_NAME* out_name = iname->create_synthesized_name("", true, true);
    if (out_name == nullptr) VESK_INTERNAL_ERROR("oterm_iname");
    reg->get_preferred_oterm()->set_instance_name(out_name);
    if (c.debug)
        vesk_debug_msg(2, "Setting netlist opt don't touch and no remove dummy register on %s %s.",
                       reg->get_string_type_name().c_str(), iname->get_short_hpath().c_str());
    // With constant data and no reader, the register has nothing but these assignments to ask for
    // its preservation. The preserve assignment is put on both the register's name and its
    // output's name, so it is found under either.
    sutil_attach_bool_assignment_to_iname(iname, ACF_VARIABLE_TYPE_PRESERVE_REGISTER, true, kDummyRegisterSection);
    sutil_attach_bool_assignment_to_iname(iname, kNetlistOptNoRemove, true, kDummyRegisterSection);
    sutil_attach_bool_assignment_to_iname(out_name, ACF_VARIABLE_TYPE_PRESERVE_REGISTER, true, kDummyRegisterSection);
    return true;
}

// Must run after vesk_empty_delete_marked_nodes, which collects kept_clock_drivers. A noted driver
// gets a register even if other loads survive, except when it belongs to a clock cell in
// skipped_clock_sources. The second step then covers clock cells still without a load.
void vesk_empty_add_dummy_registers(VESK_SGATE_EMPTY_CONTEXT& c) {
    int n = 0;
    for (CDB_SGATE_OTERM* o : c.kept_clock_drivers) {
        CDB_SGATE_NODE* d = o->get_owner();
        if (vesk_empty_is_clock_cell(d) && c.skipped_clock_sources.count(d)) {
            skip_message(d);
            continue;
        }
        ++n;
        if (c.debug)
            vesk_debug_msg(2, "Creating a dummy register for clock driver %s of %s.", o->get_string_name().c_str(),
                           d->get_string_hpath().c_str());
        vesk_empty_create_dummy_register(c, o, n);
    }
    dummy_registers_on_clock_cells(c, n);
}

void vesk_empty_add_dummy_registers_smart(VESK_SGATE_EMPTY_CONTEXT& c) {
    int n = 0;
    for (CDB_SGATE_OTERM* o : c.boundary_clock_drivers) {
        // In this flow a port or partition that still clocks something needs no dummy register, in
        // contrast to vesk_empty_add_dummy_registers, which does not look at remaining loads.
        if (o->has_fanout()) continue;
        ++n;
        if (c.debug)
            vesk_debug_msg(2, "Creating a dummy register for clock driver %s of %s.", o->get_string_name().c_str(),
                           o->get_owner()->get_string_hpath().c_str());
        vesk_empty_create_dummy_register(c, o, n);
    }
    dummy_registers_on_clock_cells(c, n);
}

// Builds a register that behaves as one state bit and moves the state node's readers to it. The
// state node stays in the netlist with its inputs connected; removing it is left to the delete
// mark and the deletion pass. It must be called while the node still has its machine.
CDB_SGATE_NODE* vesk_empty_convert_state_to_dff(VESK_SGATE_EMPTY_CONTEXT& c, CDB_SGATE_NODE* node) {
    if (node == nullptr || node->get_sgate_type() != CDB_SGATE_STATE_ENUM)
        VESK_INTERNAL_ERROR("sutil_is_a_state_buffer(state)");
    auto* state = static_cast<CDB_SGATE_STATE*>(node);
    if (c.debug)
        vesk_debug_msg(2, "Converting the state buffer %s to a DFF for empty partition", state->get_string_hpath().c_str());
    CDB_STATE_MACHINE* machine = state->get_machine();
    if (machine == nullptr) VESK_INTERNAL_ERROR("machine");
    auto* reg = new CDB_SGATE_DFF(nullptr, true);
    // The counter lives in the context and is raised before use, so names start at 1 and stay
    // distinct across both keep passes.
    const std::string name = VESK_EMPTY_STATE_REG_PREFIX + std::to_string(++c.state_register_counter);
    reg->set_string_name(name);
    c.netlist->add_node(reg, true);
    reg->set_hierarchy(c.hierarchy);
    reg->set_instance_name(create_register_name(c, name));
    // The state node's data input; the machine's clock and enable.
    CDB_SGATE_ITERM* data = input_term_at(reg, CDB_DFF_D);
    if (CDB_SGATE_ITERM* in = state->get_iterm(CDB_DFF_D)) {
        // The inversion of the old input goes along with the source. An input that has no source
        // and is not tied to VCC becomes a constant 0.
        if (in->get_source()) in->get_source()->insert_fanout(data, in->is_inverted());
        else if (in->is_vcc()) data->set_vcc();
        else data->set_gnd();
    }
    if (CDB_SGATE_OTERM* clk = machine->get_clk()) clk->insert_fanout(input_term_at(reg, CDB_DFF_CLK), machine->clk_is_inverted());
    if (CDB_SGATE_OTERM* ena = machine->get_clk_en())
        ena->insert_fanout(input_term_at(reg, CDB_DFF_ENA), machine->clk_en_is_inverted());
    else
        input_term_at(reg, CDB_DFF_ENA)->set_vcc();
    // The machine's reset sets the reset state and clears the others; the
    // register's clear and preset are active low.
    CDB_SGATE_ITERM* clrn = input_term_at(reg, CDB_DFF_CLRN);
    CDB_SGATE_ITERM* prn = input_term_at(reg, CDB_DFF_PRN);
    clrn->set_vcc();
    prn->set_vcc();
    // The inversion turns the machine's reset into an active low one. A reset that is not inverted
    // is connected inverted, so at 1 it puts 0 on the pin and acts; an inverted reset is connected
    // straight. For the reset state the pin is the preset, and the bit goes to 1; for other states
    // it is the clear, and the bit goes to 0.
    if (CDB_SGATE_OTERM* reset = machine->get_reset())
        reset->insert_fanout(state->is_reset_state() ? prn : clrn, !machine->reset_is_inverted());
    CDB_SGATE_OTERM* out = reg->get_preferred_oterm();
    CDB_SGATE_OTERM* state_out = state->get_preferred_oterm();
    if (out == nullptr) VESK_INTERNAL_ERROR("state_reg_oterm");
    // If the state's output was flagged as inverted, its readers keep that inversion on the
    // register's output.
    if (state_out != nullptr) out->adopt_fanouts(state_out, state_out->get_flags() & CDB_TERM_INVERTED_OLD);
    return reg;
}

// Writes nothing unless regression mode is on, the test settings turn the dump on (in any letter
// case) and the hierarchy can be traced to a partition, whose name becomes the file name.
void vesk_empty_regtest_dump(CDB_SGATE_HIERARCHY* hierarchy, CDB_SGATE_NETLIST* netlist) {
    if (!tst_is_regtest_mode()) return;
    std::string value;
    if (!tst_get_value("General Section", "VESK_DUMP_NODES_IN_PARTITION", value) || gen_stricmp(value.c_str(), "ON") != 0)
        return;
    TARN_PARTITION* p = partition_of(hierarchy);
    if (p == nullptr) return;
    vesk_empty_write_node_dump(p->get_name() + ".empty_dump", netlist);
}

void vesk_empty_write_node_dump(const std::string& path, CDB_SGATE_NETLIST* netlist) {
    const std::string full = FIO_PATH(path).fullpath();
    // Binary mode keeps line ends as a bare newline on every platform, and an existing file is
    // overwritten. A file that cannot be opened is logged and otherwise ignored, so the emptying
    // itself does not fail over it.
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    if (!out) {
        vesk_debug_msg(2, "VESK_SGATE_NETLIST_PROCESSOR could not write to \"%s\".  Read-only?", full.c_str());
        return;
    }
    std::vector<std::string> entries;
    for (CDB_SGATE_NODE* n : netlist->nodes())
        if (n != nullptr) entries.push_back(n->get_string_type_name() + " : " + n->get_string_hpath());
    // Sorting makes the text independent of the order of nodes in the netlist, so dumps of equal
    // content compare equal. The numbers are given after sorting and start at 1.
    std::sort(entries.begin(), entries.end());
    out << "Number of Nodes : " << netlist->node_count() << '\n';
    for (size_t i = 0; i < entries.size(); ++i) out << "Node " << i + 1 << ": " << entries[i] << '\n';
}

bool vesk_sgate_empty(VESK_SGATE_EMPTY_CONTEXT& c) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "vesk_sgate_empty", 0x7FFFFFFF);
    print_banner_once();
    // The check comes before any change, so when it returns false the netlist is as it was and no
    // dump is written.
    if (!vesk_empty_check_periphery(c.netlist)) return false;
    report_netlist(c.netlist, true);
    bool result = true;
    if (!smart_switch()) simple_empty(c);
    else if (!preserve_clk_gen_switch()) result = vesk_empty_smart(c);
    else clock_generation_empty(c);
    // The dump follows the chosen flow, so it lists what survived together with the ground cell
    // and the registers added.
    vesk_empty_regtest_dump(c.hierarchy, c.netlist);
    report_netlist(c.netlist, false);
    return result;
}
