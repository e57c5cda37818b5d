/*
 * Inserts chains of flip-flops on the inputs or outputs of a node, and holds helpers for clock
 * sources, clear removal and node-name lookup. The inserting functions check the node kind, take a
 * clock from the node or a neighbour, and splice in one register at a time: new_register creates
 * it, then it takes over one side of the connection and is linked to the other. The before and
 * after functions route synchronous RAMs to pipeline_ram. Returned registers are in creation
 * order, which within one chain is also signal order.
 */
#include "sutil/sutil_pipeline.h"

#include "hdb/hdb.h"
#include "sgate/sgate.h"
#include "sutil/sutil_netlist.h"

namespace {

bool is_flip_flop(const CDB_SGATE_NODE* node) { return node && node->get_sgate_type() == CDB_SGATE_DFF_ENUM; }

// to takes the same connection as from (source with inversion, or constant).
void copy_connection(const CDB_SGATE_ITERM* from, CDB_SGATE_ITERM* to) {
    // No input to copy from means constant high, which is how a missing enable becomes one that is
    // always on.
    if (from == nullptr) {
        to->set_vcc();
        return;
    }
    // The inversion goes along with the source, so a register copied from an inverted clock acts
    // on the same edge. An input with neither a source nor GND ends up at VCC.
    if (CDB_SGATE_OTERM* s = from->get_source()) s->insert_fanout(to, from->is_inverted());
    else if (from->is_gnd()) to->set_gnd();
    else to->set_vcc();
}

// A register named after node ("<node>~RTM_<k>"), clocked from clk and
// enabled from ena (always enabled without), without clear or preset.
CDB_SGATE_DFF* new_register(CDB_SGATE_NETLIST* netlist, const CDB_SGATE_NODE* node, const CDB_SGATE_ITERM* clk,
                            const CDB_SGATE_ITERM* ena, int k) {
    // A node without an instance name still gets its register, which then has no name either.
    HDB_INSTANCE_NAME* base = node->get_instance_name();
    HDB_INSTANCE_NAME* name = base ? base->create_synthesized_name("RTM_" + std::to_string(k), false, true) : nullptr;
    auto* reg = new CDB_SGATE_DFF(name, true);
    reg->set_hierarchy(node->get_hierarchy());
    netlist->add_node(reg, true);
    copy_connection(clk, reg->get_iterm(CDB_DFF_CLK));
    copy_connection(ena, reg->get_iterm(CDB_DFF_ENA));
    // Clear and preset act on a low level, so VCC keeps both inactive.
    reg->get_iterm(CDB_DFF_CLRN)->set_vcc();
    reg->get_iterm(CDB_DFF_PRN)->set_vcc();
    if (name) reg->get_preferred_oterm()->set_instance_name(name);
    return reg;
}

// A register clocked and enabled like the flip-flop node.
CDB_SGATE_DFF* new_register_like(CDB_SGATE_NETLIST* netlist, const CDB_SGATE_NODE* node, int k) {
    return new_register(netlist, node, node->get_iterm(CDB_DFF_CLK), node->get_iterm(CDB_DFF_ENA), k);
}

// count registers between term and its driver; k numbers them on node.
void pipeline_input(CDB_SGATE_NETLIST* netlist, const CDB_SGATE_NODE* node, CDB_SGATE_ITERM* term,
                    const CDB_SGATE_ITERM* clk, int count, int& k, std::vector<CDB_SGATE_DFF*>& regs) {
    // Each register goes directly in front of term, behind those made before it: count 2 gives
    // driver, first register, second register, term. An inversion on term moves to the first
    // register's data input, so it is applied only once.
    for (int i = 0; i < count; ++i) {
        CDB_SGATE_DFF* reg = new_register(netlist, node, clk, nullptr, ++k);
        sutil_move_fanin(term, reg->get_iterm(CDB_DFF_D));
        reg->get_preferred_oterm()->insert_fanout(term);
        regs.push_back(reg);
    }
}

// count registers between term and its loads.
void pipeline_output(CDB_SGATE_NETLIST* netlist, const CDB_SGATE_NODE* node, CDB_SGATE_OTERM* term,
                     const CDB_SGATE_ITERM* clk, int count, int& k, std::vector<CDB_SGATE_DFF*>& regs) {
    CDB_SGATE_OTERM* end = term;
    for (int i = 0; i < count; ++i) {
        CDB_SGATE_DFF* reg = new_register(netlist, node, clk, nullptr, ++k);
        // The loads must move before the register is attached to end. In the other order the
        // register's own data input would be among the adopted fanouts and it would feed itself.
        reg->get_preferred_oterm()->adopt_fanouts(end, false);
        end->insert_fanout(reg->get_iterm(CDB_DFF_D));
        end = reg->get_preferred_oterm();
        regs.push_back(reg);
    }
}

// The clock input of the first flip-flop next to node: among the loads of
// its outputs, else among the drivers of its inputs; null without one.
const CDB_SGATE_ITERM* neighbouring_clock(const CDB_SGATE_NODE* node) {
    // The search stops at the first flip-flop even if its clock has no source, so the caller still
    // has to check the result with driven_clock.
    for (uint32_t i = 0; i < node->num_oterms(); ++i)
        if (const CDB_SGATE_OTERM* o = node->get_oterm(i))
            for (const CDB_SGATE_ITERM* load : o->fanouts())
                if (is_flip_flop(load->get_owner())) return load->get_owner()->get_iterm(CDB_DFF_CLK);
    for (uint32_t i = 0; i < node->num_iterms(); ++i)
        if (const CDB_SGATE_ITERM* t = node->get_iterm(i))
            if (const CDB_SGATE_NODE* d = t->get_source() ? t->get_source_node() : nullptr)
                if (is_flip_flop(d)) return d->get_iterm(CDB_DFF_CLK);
    return nullptr;
}

// A clock that is open or tied to a constant does not count; registers on it would never load.
bool driven_clock(const CDB_SGATE_ITERM* clk) { return clk && clk->get_source(); }

// Declared ahead because the before and after functions call it and its definition follows them.
std::vector<CDB_SGATE_DFF*> pipeline_ram(CDB_SGATE_NETLIST* netlist, CDB_SGATE_NODE* node, int count, bool in);

}  // namespace

std::vector<CDB_SGATE_DFF*> sutil_add_pipeline_registers_before_node(CDB_SGATE_NETLIST* netlist, CDB_SGATE_NODE* node,
                                                                     int count) {
    if (node && node->get_sgate_type() == CDB_SGATE_SYNCHRONOUS_RAM_ENUM) return pipeline_ram(netlist, node, count, true);
    std::vector<CDB_SGATE_DFF*> regs;
    if (!is_flip_flop(node) || count <= 0) return regs;
    CDB_SGATE_ITERM* d = node->get_iterm(CDB_DFF_D);
    // Every pass works on d itself, so with count 2 the signal runs from the old driver through
    // RTM_1 and RTM_2 into d.
    for (int k = 1; k <= count; ++k) {
        CDB_SGATE_DFF* reg = new_register_like(netlist, node, k);
        // The data input's driver now feeds the new register, which feeds the data input.
        sutil_move_fanin(d, reg->get_iterm(CDB_DFF_D));
        reg->get_preferred_oterm()->insert_fanout(d);
        regs.push_back(reg);
    }
    return regs;
}

std::vector<CDB_SGATE_DFF*> sutil_add_pipeline_registers_after_node(CDB_SGATE_NETLIST* netlist, CDB_SGATE_NODE* node,
                                                                    int count) {
    if (node && node->get_sgate_type() == CDB_SGATE_SYNCHRONOUS_RAM_ENUM) return pipeline_ram(netlist, node, count, false);
    std::vector<CDB_SGATE_DFF*> regs;
    if (!is_flip_flop(node) || count <= 0) return regs;
    CDB_SGATE_OTERM* q = node->get_preferred_oterm();
    // The chain grows away from q: if q feeds a and b, count 2 gives q, RTM_1, RTM_2, and then a
    // and b as the loads of RTM_2.
    for (int k = 1; k <= count; ++k) {
        CDB_SGATE_DFF* reg = new_register_like(netlist, node, k);
        CDB_SGATE_OTERM* out = reg->get_preferred_oterm();
        // The new register takes the loads of the chain's end and is fed by it.
        CDB_SGATE_OTERM* end = regs.empty() ? q : regs.back()->get_preferred_oterm();
        out->adopt_fanouts(end, false);
        end->insert_fanout(reg->get_iterm(CDB_DFF_D));
        regs.push_back(reg);
    }
    return regs;
}

std::vector<CDB_SGATE_DFF*> sutil_add_pipeline_registers_to_state(CDB_SGATE_NETLIST* netlist, CDB_SGATE_NODE* node,
                                                                  int count, bool in) {
    std::vector<CDB_SGATE_DFF*> regs;
    if (!node || node->get_sgate_type() != CDB_SGATE_STATE_ENUM || count <= 0) return regs;
    // A state register is read with the same pin indices as a flip-flop. Only its clock is passed
    // on; the new registers are always enabled.
    CDB_SGATE_ITERM* clk = node->get_iterm(CDB_DFF_CLK);
    if (!driven_clock(clk)) return regs;
    int k = 0;
    if (in) pipeline_input(netlist, node, node->get_iterm(CDB_DFF_D), clk, count, k, regs);
    else pipeline_output(netlist, node, node->get_preferred_oterm(), clk, count, k, regs);
    return regs;
}

std::vector<CDB_SGATE_DFF*> sutil_add_pipeline_registers_to_dsp(CDB_SGATE_NETLIST* netlist, CDB_SGATE_NODE* node,
                                                                int count, bool in) {
    std::vector<CDB_SGATE_DFF*> regs;
    if (!node || node->get_sgate_type() != CDB_SGATE_OPERATOR_ENUM || count <= 0) return regs;
    // One clock is chosen for the whole operator before any wiring changes, so all its terms are
    // delayed on the same clock.
    const CDB_SGATE_ITERM* clk = neighbouring_clock(node);
    if (!driven_clock(clk)) return regs;
    // The number runs on across terms to keep the names apart: two driven inputs with count 2 give
    // RTM_1 and RTM_2 on the first and RTM_3 and RTM_4 on the second.
    int k = 0;
    if (in) {
        for (uint32_t i = 0; i < node->num_iterms(); ++i) {
            CDB_SGATE_ITERM* t = node->get_iterm(i);
            // Constant and open inputs have no source and are passed over; a constant needs no
            // delay.
            if (t && t->get_source()) pipeline_input(netlist, node, t, clk, count, k, regs);
        }
    } else {
        for (uint32_t i = 0; i < node->num_oterms(); ++i) {
            CDB_SGATE_OTERM* o = node->get_oterm(i);
            if (o && o->has_fanout()) pipeline_output(netlist, node, o, clk, count, k, regs);
        }
    }
    return regs;
}

namespace {
std::vector<CDB_SGATE_DFF*> pipeline_ram(CDB_SGATE_NETLIST* netlist, CDB_SGATE_NODE* node, int count, bool in) {
    std::vector<CDB_SGATE_DFF*> regs;
    if (!node || node->get_sgate_type() != CDB_SGATE_SYNCHRONOUS_RAM_ENUM || count <= 0) return regs;
    auto* ram = static_cast<CDB_SGATE_RAM_BASE*>(node);
    // Looks up the clock input of a port of this RAM; the result may be null or undriven, so both
    // branches below test it with driven_clock.
    auto clock_of = [&](uint16_t port) {
        return ram->get_iterm_by_type(static_cast<CDB_RAM_PORT_ENUM>(port), CDB_SGATE_RAM_BASE::ROLE_CLK, 0);
    };
    int k = 0;
    if (in) {
        for (uint32_t i = 0; i < node->num_iterms(); ++i) {
            CDB_SGATE_ITERM* t = node->get_iterm(i);
            if (!t || !t->get_source()) continue;
            // The port type packs the port number and the role as port * 16 + role: 35 is port 2,
            // role 3.
            const uint16_t port = t->get_port_type() / 16, role = t->get_port_type() % 16;
            const CDB_SGATE_ITERM* clk = clock_of(port);
            // The clock itself and the inputs of a port without a clock stay as they are.
            if (role == CDB_SGATE_RAM_BASE::ROLE_CLK || !driven_clock(clk)) continue;
            pipeline_input(netlist, node, t, clk, count, k, regs);
        }
    } else {
        for (uint32_t i = 0; i < node->num_oterms(); ++i) {
            CDB_SGATE_OTERM* o = node->get_oterm(i);
            // Outputs need no role test, only the port number, since the clock is an input term.
            const CDB_SGATE_ITERM* clk = o ? clock_of(o->get_port_type() / 16) : nullptr;
            if (o && o->has_fanout() && driven_clock(clk)) pipeline_output(netlist, node, o, clk, count, k, regs);
        }
    }
    return regs;
}
}  // namespace

size_t sutil_disconnect_aclrs_on_everything(CDB_SGATE_NETLIST* netlist, bool) {
    size_t removed = 0;
    for (CDB_SGATE_NODE* n : netlist->nodes()) {
        // Null entries of the node list are passed over here too, as is_flip_flop is false for
        // null.
        if (!is_flip_flop(n)) continue;
        CDB_SGATE_ITERM* clrn = n->get_iterm(CDB_DFF_CLRN);
        // Clears that are constant or open are left alone and not counted.
        if (clrn == nullptr || clrn->get_source() == nullptr) continue;
        clrn->disconnect_from_source(CDB_CONNECT_STATE_CLEAR_CONSTANT);
        // The inversion has to go before the tie to VCC: an inverted VCC acts as low and would
        // hold the register cleared.
        clrn->clear_invert();
        clrn->set_vcc();
        ++removed;
    }
    return removed;
}

const void* sutil_clock_source_of(const CDB_SGATE_NODE* node) {
    if (!is_flip_flop(node)) return nullptr;
    const CDB_SGATE_ITERM* clk = node->get_iterm(CDB_DFF_CLK);
    CDB_SGATE_OTERM* source = clk ? clk->get_source() : nullptr;
    // Walks back from the clock input through one-input buffers to the first other driver. Two
    // flip-flops behind different buffers of one clock thus give the same pointer and can be
    // compared by it. Inversions on the way do not show in the result.
    while (source != nullptr) {
        CDB_SGATE_NODE* d = source->get_owner();
        if (d == nullptr || d->get_sgate_type() != CDB_SGATE_BUFFER_ENUM || d->get_single_iterm() == nullptr) break;
        // A buffer whose input is not driven makes source null, which ends the walk and is
        // returned as no clock.
        source = d->get_single_iterm()->get_source();
    }
    return source;
}

// A colon at any level is enough: "top:u1|q" gives true, "u1|q" false.
bool sutil_name_shows_entity(const std::string& hpath) { return hpath.find(':') != std::string::npos; }

void sutil_generate_bart_node_candidates_with_wildcard(const std::string& name, std::vector<std::string>& candidates) {
    std::string wild;
    bool any = false;
    for (size_t i = 0; i < name.size();) {
        // An index is a bracket pair with at least one character inside, all of them digits.
        // "a|q[3][12]" becomes "a|q[*][*]", while "q[]", "q[x]" and an unclosed "q[3" are copied
        // character by character.
        const size_t close = name[i] == '[' ? name.find(']', i) : std::string::npos;
        const bool index = close != std::string::npos && close > i + 1 &&
                           name.find_first_not_of("0123456789", i + 1) == close;
        if (!index) {
            wild += name[i++];
            continue;
        }
        wild += "[*]";
        any = true;
        i = close + 1;
    }
    // The candidate is added to those already in the vector, and only if it differs from the name
    // by at least one replaced index.
    if (any) candidates.push_back(wild);
}

bool sutil_find_sgate_node_for_bart(const std::string& name, const SUTIL_BART_NODE_MAP& exact,
                                    const SUTIL_BART_NODE_MAP& wildcard, std::vector<CDB_SGATE_NODE*>& nodes) {
    const std::vector<CDB_SGATE_NODE*>* found = nullptr;
    // An exact entry takes precedence and the wildcard map is then not searched. The name is
    // looked up there as given, so it matches only if it already has the "[*]" form of the keys.
    if (auto e = exact.find(name); e != exact.end()) found = &e->second;
    else if (auto w = wildcard.find(name); w != wildcard.end()) found = &w->second;
    if (!found || found->empty()) return false;
    // The caller's vector is replaced only on success; a false return leaves it as it was.
    nodes = *found;
    return true;
}
