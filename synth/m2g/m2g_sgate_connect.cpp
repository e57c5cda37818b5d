// The connection pass of the design-model-to-gate converter: every net
// becomes the fanout of one driving terminal (a new tri-state bus when it
// has several drivers or a bidirectional end), constant nets become
// constant inputs, and nets without a driver keep their loads open.
#include <span>
#include <unordered_map>
#include <vector>

#include "cfg/cfg.h"
#include "gtn/gtn.h"
#include "hdb/hdb.h"
#include "m2g_sgate_internal.h"
#include "m2g_utils.h"
#include "mem/mem_fetch.h"
#include "synth_nlutil.h"

namespace {

const CFG_CACHED_SWITCH s_reverse_fanout("m2g_reverse_fanout_order", true);
const CFG_CACHED_SWITCH s_connect_unconnected("m2g_connect_unconnected_iterms", false);
// The debug line about the fanout order is written once per process.
bool s_announce_fanout_order = true;

void set_inversion(CDB_SGATE_ITERM* t, bool inverted) {
    if (inverted) t->set_invert();
    else t->clear_invert();
}

// Ties a terminal to a constant (its inversion cleared: a constant is read
// with it).
void make_constant(CDB_SGATE_ITERM* t, bool value) {
    t->clear_invert();
    if (value) t->set_vcc();
    else t->set_gnd();
}

// Whether an output has a text name (get_string_name not empty), read
// without a copy.
bool has_text_name(const CDB_SGATE_OTERM* t) {
    const HDB_INSTANCE_NAME* n = t->get_instance_name();
    return n && !n->name().empty();
}

bool net_is_user_declared(const DDM_NET* net) {
    std::string_view name = net->name_cstr();
    return !name.empty() && name[0] != '$';
}

}  // namespace

std::string m2g_synthesized_name(const std::string& base, const char* suffix) {
    if (!suffix) return base;
    std::string s(suffix);
    if (s == "~" || s == " ") return base + "~ ";
    return base + "~" + s;
}

void m2g_set_node_name(CDB_SGATE_NODE* node, HDB_INSTANCE_NAME* iname) {
    if (iname->is_group()) M2G_INTERNAL_ERROR("!iname->is_group()");
    node->set_instance_name(iname);
    CDB_SGATE_OTERM* t = node->get_preferred_oterm();
    t->set_instance_name(iname);
    t->set_flag_bits(CDB_TERM_SHARED_NAME);
}

bool m2g_net_needs_tri_bus(const DDM_NET* net) {
    bool bidir = false;
    int drivers = 0;
    for (DDM_INST_PORT* p : net->inst_ports()) {
        bidir |= p->is_bidir();
        drivers += !p->is_input();
    }
    for (size_t k = 0; k < net->num_ports(); ++k) {
        DDM_PORT* p = net->port_at(k);
        bidir |= p->is_bidir();
        drivers += !p->is_output();
    }
    if (drivers == 0 && !gtn_is_const(net, nullptr))
        M2G_INTERNAL_ERROR("Net \"" + net->get_name() + "\" should have atleast one driver");
    return bidir || drivers > 1;
}

std::string DDM_SGATE::net_node_name(DDM_NET* net) const {
    std::string name = net->get_name();
    if (m_ddm_module->find_port(name) || m_ddm_module->find_instance(name)) return m2g_synthesized_name(name, "~");
    return name;
}

CDB_SGATE_TRI_BUS* DDM_SGATE::new_tri_bus() {
    auto* tri = new CDB_SGATE_TRI_BUS(nullptr);
    m_sgate_netlist->add_node(tri, true);
    tri->set_hierarchy(m_sgate_hierarchy);
    return tri;
}

// The instance name of a node made for an inst port: the inst port's, else
// its instance's.
void DDM_SGATE::name_from_mapper(CDB_SGATE_NODE* node, DDM_INST_PORT* iport) {
    HDB_INSTANCE_NAME* iname = m_name_mapper.find_iname(iport);
    if (!iname) iname = m_name_mapper.find_iname(iport->get_inst());
    if (!iname) M2G_INTERNAL_ERROR("iname");
    m2g_set_node_name(node, iname);
}

CDB_SGATE_ITERM* DDM_SGATE::get_fanin_iterm(DDM_INST_PORT* iport) {
    return get_fanin_iterm(iport, node_of(iport->get_inst()));
}

CDB_SGATE_ITERM* DDM_SGATE::get_fanin_iterm(DDM_INST_PORT* iport, CDB_SGATE_NODE* node) {
    CDB_SGATE_ITERM* t = m2g_get_iterm_of_node(iport, node, m_object_mapper);
    if (t) {
        if (t->is_connected() && t->get_source()) M2G_INTERNAL_ERROR("Port iterm already connected");
        return t;
    }
    if (!node) M2G_INTERNAL_ERROR("sgate_node != nullptr");
    // Inputs without a terminal of their own: a state register's controls
    // (they feed its machine), the flip-flop and latch inputs the gate
    // node lacks, which node creation has checked never act, and the
    // members of a device cell's input bus its port definitions leave out.
    const auto type = node->get_sgate_type();
    if (type != CDB_SGATE_STATE_ENUM && type != CDB_SGATE_LATCH_ENUM && type != CDB_SGATE_SYNCHRONOUS_RAM_ENUM &&
        type != CDB_SGATE_DFF_ENUM && !node->is_wysiwyg())
        M2G_INTERNAL_ERROR("sgate_node->get_sgate_type() == CDB_SGATE_STATE_ENUM || sgate_node->get_sgate_type() == "
                           "CDB_SGATE_LATCH_ENUM || sgate_node->get_sgate_type() == CDB_SGATE_SYNCHRONOUS_RAM_ENUM");
    return nullptr;
}

DDM_SGATE::CELL_TERMS* DDM_SGATE::find_cell_terms(int type, const DDM_MODULE* cell) {
    switch (type) {
    case CDB_SGATE_COMB_ENUM:
    case CDB_SGATE_DFF_ENUM:
    case CDB_SGATE_BUFFER_ENUM:
    case CDB_SGATE_IO_BUF_ENUM:
    case CDB_SGATE_MUX_ENUM:
    case CDB_SGATE_CARRY_SUM_ENUM:
    case CDB_SGATE_LATCH_ENUM: break;
    default: return nullptr;
    }
    if (cell->is_atom()) return nullptr;
    const size_t h = ((reinterpret_cast<uintptr_t>(cell) >> 4) ^ static_cast<size_t>(type) * 0x9e3779b9u) & 63;
    CELL_TERMS* terms = m_cell_terms_hashed[h];
    if (!terms || terms->type != type || terms->cell != cell) {
        // Few cells per module: a short list behind the hashed entries.
        terms = nullptr;
        for (const auto& t : m_cell_terms)
            if (t->type == type && t->cell == cell) terms = t.get();
        if (!terms) {
            m_cell_terms.push_back(std::make_unique<CELL_TERMS>(CELL_TERMS{type, cell, {}}));
            terms = m_cell_terms.back().get();
            terms->slots.resize(static_cast<size_t>(std::max(cell->get_num_ports(), 0)));
        }
        m_cell_terms_hashed[h] = terms;
    }
    return terms;
}

DDM_SGATE::CELL_TERMS::SLOT* DDM_SGATE::cell_slot(const CDB_SGATE_NODE* node, const DDM_INST_PORT* iport) {
    if (!node) return nullptr;
    const DDM_INSTANCE* inst = iport->get_inst();
    CELL_TERMS* terms = nullptr;
    const uint32_t at = inst->get_slot();
    if (inst->get_parent() == m_ddm_module && at < m_inst_nodes.size() && m_inst_nodes[at].node == node)
        terms = m_inst_nodes[at].terms;
    else
        terms = find_cell_terms(static_cast<int>(node->get_sgate_type()), inst->get_module());
    if (!terms) return nullptr;
    const uint32_t index = iport->get_index();
    if (index >= terms->slots.size()) terms->slots.resize(index + 1);
    return &terms->slots[index];
}

CDB_SGATE_ITERM* DDM_SGATE::load_iterm(DDM_INST_PORT* iport, CDB_SGATE_NODE* node, bool* flipped) {
    CELL_TERMS::SLOT* slot = cell_slot(node, iport);
    if (!slot) {
        CDB_SGATE_ITERM* t = get_fanin_iterm(iport, node);
        *flipped = m2g_input_level_flipped(iport);
        return t;
    }
    if (slot->flipped < 0) slot->flipped = m2g_input_level_flipped(iport) ? 1 : 0;
    *flipped = slot->flipped == 1;
    if (slot->in >= 0 && static_cast<uint32_t>(slot->in) < node->num_iterms()) {
        CDB_SGATE_ITERM* t = node->get_iterm(static_cast<size_t>(slot->in));
        if (t->is_connected() && t->get_source()) M2G_INTERNAL_ERROR("Port iterm already connected");
        return t;
    }
    // A flip-flop's or latch's input without a terminal has none on every
    // node of the cell (the gate node's inputs are fixed).
    if (slot->in == -3) return nullptr;
    CDB_SGATE_ITERM* t = get_fanin_iterm(iport, node);
    if (slot->in == -2) slot->in = learnt_input(node, t);
    return t;
}

int16_t DDM_SGATE::learnt_input(const CDB_SGATE_NODE* node, const CDB_SGATE_ITERM* t) {
    if (!t) {
        const auto type = node->get_sgate_type();
        return type == CDB_SGATE_DFF_ENUM || type == CDB_SGATE_LATCH_ENUM ? -3 : -1;
    }
    const uint16_t pos = node->get_input_port_number(t);
    return pos == CDB_ILLEGAL_PORT ? -1 : static_cast<int16_t>(pos);
}

CDB_SGATE_OTERM* DDM_SGATE::driver_oterm(DDM_INST_PORT* iport, CDB_SGATE_NODE* node) {
    CELL_TERMS::SLOT* slot = cell_slot(node, iport);
    if (slot && slot->out >= 0 && static_cast<uint32_t>(slot->out) < node->num_oterms())
        return node->get_oterm(static_cast<size_t>(slot->out));
    CDB_SGATE_OTERM* t = m2g_get_oterm_of_node(iport, node, m_object_mapper);
    if (slot && slot->out == -2) {
        const uint16_t pos = t ? node->get_output_port_number(t) : CDB_ILLEGAL_PORT;
        slot->out = pos == CDB_ILLEGAL_PORT ? -1 : static_cast<int16_t>(pos);
    }
    return t;
}

CDB_SGATE_OTERM* DDM_SGATE::get_net_driver(DDM_NET* net) {
    DDM_PORT* bidir_port = nullptr;
    for (size_t k = 0; k < net->num_ports(); ++k) {
        DDM_PORT* p = net->port_at(k);
        if (p->is_input()) return get_pin_oterm(p);
        if (p->is_bidir() && !bidir_port) bidir_port = p;
    }
    if (bidir_port) return get_pin_oterm(bidir_port);
    auto driver_of = [&](DDM_INST_PORT* p) {
        CDB_SGATE_OTERM* t = m2g_get_oterm_of_node(p, node_of(p->get_inst()), m_object_mapper);
        if (t && t->has_fanout()) M2G_INTERNAL_ERROR("Driver oterm already connected");
        return t;
    };
    DDM_INST_PORT* bidir = nullptr;
    for (DDM_INST_PORT* p : net->inst_ports()) {
        if (p->is_bidir() && !bidir) bidir = p;
        if (!p->is_output()) continue;
        if (CDB_SGATE_OTERM* t = driver_of(p)) return t;
        break;
    }
    return bidir ? driver_of(bidir) : nullptr;
}

CDB_SGATE_OTERM* DDM_SGATE::create_net_tri_bus(DDM_NET* net) {
    CDB_SGATE_TRI_BUS* tri = new_tri_bus();
    bool named = false;
    for (size_t k = 0; k < net->num_ports(); ++k) {
        DDM_PORT* p = net->port_at(k);
        if (p->is_output()) continue;
        get_pin_oterm(p)->insert_fanout(tri->add_input_term(CDB_GATE_DATA_INPUT_PORT, static_cast<uint16_t>(tri->num_iterms())));
        if (named) continue;
        HDB_INSTANCE_NAME* iname = m_name_mapper.find_iname(p);
        if (!iname) M2G_INTERNAL_ERROR("iname");
        m2g_set_node_name(tri, iname);
        named = true;
    }
    for (DDM_INST_PORT* p : net->inst_ports()) {
        if (p->is_input()) continue;
        CDB_SGATE_OTERM* t = m2g_get_oterm_of_node(p, node_of(p->get_inst()), m_object_mapper);
        // Every generic node has its outputs; an instance without one on a
        // driven net is a broken model.
        if (!t) M2G_INTERNAL_ERROR("oterm != nullptr");
        if (t->has_fanout()) M2G_INTERNAL_ERROR("Driver oterm already connected");
        t->insert_fanout(tri->add_input_term(CDB_GATE_DATA_INPUT_PORT, static_cast<uint16_t>(tri->num_iterms())));
        if (!named) {
            name_from_mapper(tri, p);
            named = true;
        }
    }
    return tri->get_oterm(0);
}

bool DDM_SGATE::create_sgate_connections() {
    // Constant nets are tied as the walk meets them, until it is about to
    // make its first node (tie_constants_ahead): the tri-state buses of
    // constant nets come before the walk's own.
    m_constants_ok = true;
    // The direction of each inst port of the net, read once: it is asked
    // for the driver count, the driver and every load.
    std::vector<int> dirs;
    // Walks ahead of this one fetch into cache, in stages, what a net's
    // turn reads at random places of a big model: the net; its list of
    // inst ports; the inst ports; their instances; the instances' node
    // entries; the nodes, whose input terminals the loads' connections
    // write. Only the first loads of a net are fetched. A small module is
    // fetched too: on a loaded machine it does not stay in cache.
    constexpr size_t k_fetched_loads = 8;
    auto fetch_net = [](const DDM_NET* net) { __builtin_prefetch(net); };
    auto fetch_list = [](const DDM_NET* net) { __builtin_prefetch(net->inst_ports().data()); };
    auto fetch_iports = [&](const DDM_NET* net) {
        const auto loads = net->inst_ports();
        for (size_t k = 0; k < loads.size() && k < k_fetched_loads; ++k) __builtin_prefetch(loads[k]);
    };
    auto fetch_instances = [&](const DDM_NET* net) {
        const auto loads = net->inst_ports();
        for (size_t k = 0; k < loads.size() && k < k_fetched_loads; ++k) __builtin_prefetch(loads[k]->get_inst());
    };
    auto fetch_entries = [&](const DDM_NET* net) {
        const auto loads = net->inst_ports();
        for (size_t k = 0; k < loads.size() && k < k_fetched_loads; ++k) {
            const DDM_INSTANCE* inst = loads[k]->get_inst();
            if (inst->get_parent() == m_ddm_module && inst->get_slot() < m_inst_nodes.size())
                mem_fetch_line(&m_inst_nodes[inst->get_slot()]);
        }
    };
    auto fetch_nodes = [&](const DDM_NET* net) {
        const auto loads = net->inst_ports();
        for (size_t k = 0; k < loads.size() && k < k_fetched_loads; ++k) {
            const DDM_INSTANCE* inst = loads[k]->get_inst();
            if (inst->get_parent() == m_ddm_module && inst->get_slot() < m_inst_nodes.size())
                if (const CDB_SGATE_NODE* node = m_inst_nodes[inst->get_slot()].node) {
                    mem_fetch_line(node);
                    mem_fetch_line(reinterpret_cast<const char*>(node) + 64);
                }
        }
    };
    const auto walk = m_ddm_module->iter_nets();
    const auto end = walk.end();
    // How many nets ahead each stage runs.
    constexpr int k_net = 20, k_list = 12, k_iports = 8, k_instances = 4, k_entries = 2, k_nodes = 1;
    auto net_at = walk.begin(), list_at = net_at, iports_at = net_at, instances_at = net_at, entries_at = net_at,
         nodes_at = net_at;
    for (int k = 0; k < k_net && net_at != end; ++k, ++net_at) fetch_net(*net_at);
    for (int k = 0; k < k_list && list_at != end; ++k, ++list_at) fetch_list(*list_at);
    for (int k = 0; k < k_iports && iports_at != end; ++k, ++iports_at) fetch_iports(*iports_at);
    for (int k = 0; k < k_instances && instances_at != end; ++k, ++instances_at) fetch_instances(*instances_at);
    for (int k = 0; k < k_entries && entries_at != end; ++k, ++entries_at) fetch_entries(*entries_at);
    for (int k = 0; k < k_nodes && nodes_at != end; ++k, ++nodes_at) fetch_nodes(*nodes_at);
    auto at = walk.begin();
    m_constants_tied = false;
    m_walk_at = &at;
    struct WALK_DONE {
        DDM_SGATE* self;
        ~WALK_DONE() { self->m_walk_at = nullptr; }
    } walk_done{this};
    for (; at != end; ++at) {
        DDM_NET* net = *at;
        if (net_at != end) fetch_net(*net_at), ++net_at;
        if (list_at != end) fetch_list(*list_at), ++list_at;
        if (iports_at != end) fetch_iports(*iports_at), ++iports_at;
        if (instances_at != end) fetch_instances(*instances_at), ++instances_at;
        if (entries_at != end) fetch_entries(*entries_at), ++entries_at;
        if (nodes_at != end) fetch_nodes(*nodes_at), ++nodes_at;
        if (net->is_power() || net->is_ground()) {
            if (!m_constants_tied) m_constants_ok = connect_constant_net(net) && m_constants_ok;
            continue;
        }
        const std::span<DDM_INST_PORT* const> loads = net->inst_ports();
        const size_t num_loads = loads.size(), num_ports = net->num_ports();
        // Drivers: inst ports that are not inputs, ports that are not
        // outputs; a bidirectional end or a second driver needs a tri-state bus.
        int drivers = 0;
        bool bidir = false;
        dirs.resize(num_loads);
        for (size_t k = 0; k < num_loads; ++k) {
            const int dir = loads[k]->get_dir();
            dirs[k] = dir;
            bidir |= dir == DDM_PORT::BIDIR;
            drivers += dir != DDM_PORT::INPUT;
        }
        DDM_PORT* input_port = nullptr;
        for (size_t k = 0; k < num_ports; ++k) {
            DDM_PORT* p = net->port_at(k);
            bidir |= p->is_bidir();
            drivers += !p->is_output();
            if (p->is_input() && !input_port) input_port = p;
        }
        if (num_ports + num_loads < 2 || drivers == 0) {
            connect_undriven_net(net);
            continue;
        }
        const bool tri = bidir || drivers > 1;
        CDB_SGATE_OTERM* driver = nullptr;
        if (tri) {
            tie_constants_ahead();
            driver = create_net_tri_bus(net);
        } else if (input_port) {
            driver = get_pin_oterm(input_port);
        } else {
            // The one driver is an output inst port.
            for (size_t k = 0; k < num_loads && !driver; ++k) {
                if (dirs[k] != DDM_PORT::OUTPUT) continue;
                driver = driver_oterm(loads[k], node_of(loads[k]->get_inst()));
                if (driver && driver->has_fanout()) M2G_INTERNAL_ERROR("Driver oterm already connected");
                break;
            }
        }
        if (!driver) {
            // The net's loads would be left open without a word.
            m2g_post_conversion_error(net->get_name(), m_ddm_module->get_name(), "the net's driver has no gate terminal");
            return false;
        }
        // The loads in the net's order, or reversed; read in place.
        const bool reverse = s_reverse_fanout;
        if (s_announce_fanout_order) {
            s_announce_fanout_order = false;
            if (m2g_debug_msg_enabled(2))
                m2g_debug_msg(2, "%s", m2g_safe_format("m2g: reverse fanout order is {}", reverse).c_str());
        }
        for (size_t k = 0; k < num_loads; ++k) {
            const size_t at = reverse ? num_loads - 1 - k : k;
            if (dirs[at] == DDM_PORT::OUTPUT) continue;
            DDM_INST_PORT* p = loads[at];
            DDM_INSTANCE* inst = p->get_inst();
            // One look-up of the load's node; a state node stands for a
            // state register (node creation made it for one).
            CDB_SGATE_NODE* load = node_of(inst);
            const bool state = load ? load->get_sgate_type() == CDB_SGATE_STATE_ENUM : gtn_get_is_state_ff(inst);
            if (state && !m2g_iport_is_prim_input(p, 0)) {
                record_machine_signal(p, driver, gtn_iport_is_inverted(p), false, false);
                continue;
            }
            if (!load) return false;
            bool flipped = false;
            CDB_SGATE_ITERM* t = load_iterm(p, load, &flipped);
            if (!t) continue;
            if (t->is_connected()) M2G_INTERNAL_ERROR("iterm == NULL || !iterm->is_connected()");
            driver->insert_fanout(t);
            // The inst port's own inversion, flipped where the gate terminal
            // acts at the other level.
            set_inversion(t, gtn_iport_is_inverted(p) != flipped);
        }
        for (size_t k = 0; k < num_ports; ++k) {
            DDM_PORT* p = net->port_at(reverse ? num_ports - 1 - k : k);
            if (p->is_input()) continue;
            CDB_SGATE_ITERM* t = get_pin_iterm(p);
            driver->insert_fanout(t);
            set_inversion(t, gtn_port_is_inverted(p));
        }
        CDB_SGATE_NODE* node = driver->get_owner();
        if (tri) {
            if (node->get_sgate_type() != CDB_SGATE_TRI_BUS_ENUM) M2G_INTERNAL_ERROR("Node should be a tri_bus");
            if (node->has_string_name()) M2G_INTERNAL_ERROR("Tri-bus already has a name!");
            node->set_string_name(net_node_name(net));
        } else if (net_is_user_declared(net) && !has_text_name(driver)) {
            driver->set_string_name(net->get_name());
            if (driver == node->get_preferred_oterm() && !node->has_string_name()) {
                if (node->get_sgate_type() == CDB_SGATE_IO_ENUM)
                    M2G_INTERNAL_ERROR("sgate->get_sgate_type() != CDB_SGATE_IO_ENUM");
                node->set_string_name(net->get_name());
            }
        }
    }
    return m_constants_ok;
}

// A state register's clock, enable or reset feeds its machine: set once,
// the same terminal and inversion from every later register. A constant
// has no terminal; it is recorded inverted exactly when it is 0.
void DDM_SGATE::record_machine_signal(DDM_INST_PORT* p, CDB_SGATE_OTERM* driver, bool inverted, bool constant,
                                      bool value) {
    CDB_SGATE_NODE* node = node_of(p->get_inst());
    if (!node || node->get_sgate_type() != CDB_SGATE_STATE_ENUM)
        M2G_INTERNAL_ERROR("sgate_state->get_sgate_type() == CDB_SGATE_STATE_ENUM");
    auto* state = static_cast<CDB_SGATE_STATE*>(node);
    CDB_STATE_MACHINE* m = state->get_machine();
    if (!m) M2G_INTERNAL_ERROR("my_cdb_fsm != 0");
    if (constant) driver = nullptr, inverted = !value;
    auto must_be_zero = [&](const char* text) {
        bool v = true;
        if (!(constant ? !value : (nlutil_is_const(p, &v) && !v))) M2G_INTERNAL_ERROR(text);
    };
    // Set on first sight; afterwards the same signal is required.
    auto set_or_match = [&](CDB_SGATE_OTERM* held, bool held_inv, bool is_set, auto set, const char* text) {
        if (!is_set) set(driver, inverted);
        else if (held != driver || held_inv != inverted) M2G_INTERNAL_ERROR(text);
    };
    auto set_reset = [&] {
        set_or_match(m->get_reset(), m->reset_is_inverted(), m->get_reset() != nullptr || m_reset_seen.count(m),
                     [&](CDB_SGATE_OTERM* t, bool inv) { m->set_reset(t, inv); m_reset_seen.insert(m); },
                     "(my_cdb_fsm->get_reset() == oterm) && (my_cdb_fsm->reset_is_inverted() == inverted)");
    };
    if (m2g_iport_is_prim_input(p, 1)) {
        set_or_match(m->get_clk(), m->clk_is_inverted(), m->get_clk() != nullptr || m_clk_seen.count(m),
                     [&](CDB_SGATE_OTERM* t, bool inv) { m->set_clk(t, inv); m_clk_seen.insert(m); },
                     "(oterm == clk) && (my_cdb_fsm->clk_is_inverted() == inverted)");
    } else if (m2g_iport_is_prim_input(p, 3)) {
        if (state->is_reset_state()) set_reset();
        else must_be_zero("Bad FSM - expecting a trivial set signal");
    } else if (m2g_iport_is_prim_input(p, 2)) {
        if (state->is_reset_state()) must_be_zero("Bad FSM - expecting a trivial reset signal");
        else set_reset();
    } else if (m2g_iport_is_prim_input(p, 6)) {
        must_be_zero("nlutil_is_const(iport,&const_value) && !const_value");
    } else if (m2g_iport_is_prim_input(p, 5)) {
        // asynchronous load data: read only with the load, which is 0
    } else if (m2g_iport_is_prim_input(p, 4)) {
        set_or_match(m->get_clk_en(), m->clk_en_is_inverted(), m->get_clk_en() != nullptr || m_ena_seen.count(m),
                     [&](CDB_SGATE_OTERM* t, bool inv) { m->set_clk_en(t, inv); m_ena_seen.insert(m); },
                     "(my_cdb_fsm->get_clk_en() == oterm) && (my_cdb_fsm->clk_en_is_inverted() == inverted)");
    } else {
        M2G_INTERNAL_ERROR("Can't process unknown port on state register");
    }
}

void DDM_SGATE::tie_constants_ahead() {
    if (m_constants_tied || !m_walk_at) return;
    m_constants_tied = true;
    auto it = *m_walk_at;
    const auto end = m_ddm_module->iter_nets().end();
    for (++it; it != end; ++it)
        if ((*it)->is_power() || (*it)->is_ground()) m_constants_ok = connect_constant_net(*it) && m_constants_ok;
}

bool DDM_SGATE::connect_constant_net(DDM_NET* net) {
    bool result = true;
    for (DDM_INST_PORT* p : net->iter_inst_ports()) {
        DDM_INSTANCE* inst = p->get_inst();
        if (p->is_output()) {
            m2g_debug_msg(2, "Ignoring output inst port %s.%s driving constant net %s", inst->name_cstr(),
                          p->get_name().c_str(), net->name_cstr());
            continue;
        }
        bool v = false;
        if (!nlutil_is_const(p, &v))
            M2G_INTERNAL_ERROR(m2g_safe_sprintf("Net %s is constant but iport %s connected to it is not?",
                                                net->name_cstr(), p->get_name().c_str()));
        if (p->is_bidir()) {
            CDB_SGATE_TRI_BUS* tri = new_tri_bus();
            tri->set_string_name(net_node_name(net));
            name_from_mapper(tri, p);
            CDB_SGATE_OTERM* out = m2g_get_oterm_of_node(p, node_of(inst), m_object_mapper);
            if (!out) M2G_INTERNAL_ERROR("oterm != nullptr");
            if (out->has_fanout()) M2G_INTERNAL_ERROR("Driver oterm already connected");
            out->insert_fanout(tri->add_input_term(CDB_GATE_DATA_INPUT_PORT, 0));
            if (!node_of(inst)) {
                result = false;
                continue;
            }
            CDB_SGATE_ITERM* t = get_fanin_iterm(p);
            if (!t) continue;
            if (t->is_connected()) M2G_INTERNAL_ERROR("!constant_iterm->is_connected()");
            make_constant(t, v != m2g_input_level_flipped(p));
            continue;
        }
        if (!node_of(inst)) {
            result = false;
            continue;
        }
        CDB_SGATE_ITERM* t = get_fanin_iterm(p);
        if (t) {
            const bool gate_value = v != m2g_input_level_flipped(p);
            if (!gate_value && t->is_connected() && !t->is_gnd())
                M2G_INTERNAL_ERROR("!iterm->is_connected() || iterm->is_gnd()");
            if (gate_value && t->is_connected() && !t->is_vcc())
                M2G_INTERNAL_ERROR("!iterm->is_connected() || iterm->is_vcc()");
            make_constant(t, gate_value);
        } else if (gtn_get_is_state_ff(inst)) {
            if (m2g_iport_is_prim_input(p, 0)) M2G_INTERNAL_ERROR("!iport_is_dff_data_in(iport)");
            // The same set-or-match rule as for a driven signal.
            record_machine_signal(p, nullptr, false, true, v);
        }
    }
    for (DDM_PORT* p : net->iter_ports()) {
        if (p->is_input()) {
            m2g_debug_msg(2, "Ignoring input port %s driving constant net %s", p->get_name().c_str(), net->name_cstr());
            continue;
        }
        bool v = false;
        if (!nlutil_is_const(p, &v))
            M2G_INTERNAL_ERROR(m2g_safe_sprintf("Net %s is constant but port %s connected to it is not?",
                                                net->name_cstr(), p->get_name().c_str()));
        if (p->is_bidir()) {
            CDB_SGATE_TRI_BUS* tri = new_tri_bus();
            tri->set_string_name(net_node_name(net));
            HDB_INSTANCE_NAME* iname = m_name_mapper.find_iname(p);
            if (!iname) M2G_INTERNAL_ERROR("iname");
            m2g_set_node_name(tri, iname);
            get_pin_oterm(p)->insert_fanout(tri->add_input_term(CDB_GATE_DATA_INPUT_PORT, 0));
        }
        CDB_SGATE_ITERM* t = get_pin_iterm(p);
        make_constant(t, v);
    }
    return result;
}

void DDM_SGATE::connect_undriven_net(DDM_NET* net) {
    for (DDM_INST_PORT* p : net->iter_inst_ports()) {
        DDM_INSTANCE* inst = p->get_inst();
        if (p->is_input()) {
            if (!node_of(inst)) continue;
            CDB_SGATE_ITERM* t = get_fanin_iterm(p);
            if (!t) continue;
            if (s_connect_unconnected) {
                tie_constants_ahead();
                auto* comb = new CDB_SGATE_COMB(nullptr, CDB_COMB_AND, 0);
                m_sgate_netlist->add_node(comb, true);
                comb->set_hierarchy(m_sgate_hierarchy);
                name_from_mapper(comb, p);
                comb->get_oterm(0)->insert_fanout(t);
                bool init = false;
                if (gtn_has_initial_value(net, &init) && init) t->invert();
                comb->add_input_term(CDB_GATE_DATA_INPUT_PORT, 0);
                comb->set_string_name(net->get_name());
                comb->get_oterm(0)->set_string_name(m2g_synthesized_name(net->get_name(), "~"));
            } else if (m2g_debug_msg_enabled(2)) {
                m2g_debug_msg(2, "Leaving iterm %d on sgate %s %s unconnected", t->get_port_index(),
                              t->get_owner()->get_string_type_name().c_str(), t->get_owner()->get_debug_name().c_str());
            }
        } else if (p->is_output()) {
            CDB_SGATE_OTERM* t = m2g_get_oterm_of_node(p, node_of(inst), m_object_mapper);
            if (!t) continue;
            if (t->has_fanout()) M2G_INTERNAL_ERROR("Driver oterm already connected");
            if (!has_text_name(t)) t->set_string_name(p->get_port()->get_name());
        } else {
            bool v = false;
            CDB_SGATE_OTERM* out = m2g_get_oterm_of_node(p, node_of(inst), m_object_mapper);
            if (!out) M2G_INTERNAL_ERROR("oterm != nullptr");
            if (out->has_fanout()) M2G_INTERNAL_ERROR("Driver oterm already connected");
            CDB_SGATE_ITERM* t = get_fanin_iterm(p);
            if (nlutil_is_const(p, &v)) {
                if (!t) M2G_INTERNAL_ERROR("iterm != nullptr");
                make_constant(t, v);
                continue;
            }
            tie_constants_ahead();
            CDB_SGATE_TRI_BUS* tri = new_tri_bus();
            out->insert_fanout(tri->add_input_term(CDB_GATE_DATA_INPUT_PORT, 0));
            if (t) tri->get_oterm(0)->insert_fanout(t);
            tri->set_string_name(net_node_name(net));
            name_from_mapper(tri, p);
        }
    }
    for (DDM_PORT* p : net->iter_ports()) {
        if (!p->is_input()) {
            CDB_SGATE_ITERM* t = get_pin_iterm(p);
            bool init = false;
            if (gtn_has_initial_value(net, &init)) make_constant(t, init);
        }
        if (!p->is_output()) {
            CDB_SGATE_OTERM* t = get_pin_oterm(p);
            if (t->has_fanout()) M2G_INTERNAL_ERROR("oterm != NULL && oterm->get_first_fanout() == NULL");
            t->set_string_name(p->get_name());
        }
    }
}

// Inputs of primitive cells that are on no net read the cell's default:
// their gate terminals are tied to it, where the gate node would otherwise
// read another value (an unconnected adder's add_sub adds; a flip-flop's
// clear and preset are active low on the gate node). Done as each node is
// made, while its instance is in cache: an input on no net has a terminal
// of its own that no connection reaches.
void DDM_SGATE::apply_input_defaults(DDM_INSTANCE* inst, CDB_SGATE_NODE* node) {
    // The inputs with a default, per cell: found once for each cell, then
    // only those inst ports are read (most cells have none).
    DDM_MODULE* cell = inst->get_module();
    if (cell != m_default_cell) {
        m_default_cell = cell;
        auto [it, fresh] = m_cell_defaults.try_emplace(cell);
        if (fresh) {
            DDM_LIBRARY_MANAGER* lib = dms_get_lib_manager();
            if (lib->is_lib_cell(cell) && !cell->is_atom()) {
                for (int k = 0; k < cell->get_num_ports(); ++k) {
                    const int def = lib->get_port_default(cell, k);
                    if (def >= 0) it->second.push_back(DEFAULT_INPUT{static_cast<uint32_t>(k), def == 1});
                }
            }
        }
        m_default_inputs = &it->second;
    }
    for (const DEFAULT_INPUT& in : *m_default_inputs) {
        DDM_INST_PORT* p = inst->get_inst_port_by_index(in.index);
        if (!p || !p->is_input() || p->get_net()) continue;
        // The learnt position and level of the cell's input, as for a load.
        CELL_TERMS::SLOT* slot = cell_slot(node, p);
        CDB_SGATE_ITERM* t = nullptr;
        if (slot && slot->in >= 0 && static_cast<uint32_t>(slot->in) < node->num_iterms()) {
            t = node->get_iterm(static_cast<size_t>(slot->in));
        } else {
            t = slot && slot->in == -3 ? nullptr : m2g_get_iterm_of_node(p, node, m_object_mapper);
            if (slot && slot->in == -2) slot->in = learnt_input(node, t);
        }
        if (!t || t->is_connected()) continue;
        bool flipped = false;
        if (slot) {
            if (slot->flipped < 0) slot->flipped = m2g_input_level_flipped(p) ? 1 : 0;
            flipped = slot->flipped == 1;
        } else {
            flipped = m2g_input_level_flipped(p);
        }
        make_constant(t, in.value != flipped);
    }
}
