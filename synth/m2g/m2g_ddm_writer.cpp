// The gate-to-design-model converter: a gate-level hierarchy written into a
// design-model module (a new one, or the target rewritten), its nodes as
// primitive instances, its fanout as nets.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "cfg/cfg.h"
#include "ddmx/ddmx_writer.h"
#include "gen/gen.h"
#include "gtn/gtn.h"
#include "gtn/gtn_fsm.h"
#include "gtn/gtn_hier.h"
#include "hdb/hdb.h"
#include "m2g_name_set.h"
#include "m2g_sgate_internal.h"
#include "m2g_utils.h"
#include "mem/mem_fetch.h"
#include "synth_nlutil.h"
#include "wys/wys.h"

namespace {

const CFG_CACHED_SWITCH s_escape_names("dni_use_escape_names", true);

std::string unescaped(std::string s) {
    if (!s_escape_names && !s.empty() && s[0] == '\\') s.erase(0, 1);
    return s;
}

// The leaf text of an instance name: the unit it names in its parent.
std::string unit_name(const HDB_INSTANCE_NAME* n) { return n ? std::string(n->name()) : std::string(); }

// A big netlist's new memory made ready beside a walk that fills it
// (mem_large.h): once a sixteenth of the walk is done, the blocks the
// database took for it tell how many the rest will take (none where the
// database had room from earlier objects).
class MEMORY_AHEAD {
public:
    MEMORY_AHEAD(const DDM_DB* db, size_t total)
        : m_db(db), m_total(total), m_sample_at(total >= M2G_MEMORY_AHEAD_MIN ? total / 16 : SIZE_MAX),
          m_bytes_at_start(db->memory_bytes()) {}
    // The walk has done `done` of its steps.
    void at(size_t done) const {
        if (done != m_sample_at) return;
        const size_t now = m_db->memory_bytes();
        if (now > m_bytes_at_start) mem_prefault_large((now - m_bytes_at_start) / done * (m_total - done));
    }

private:
    const DDM_DB* m_db;
    size_t m_total, m_sample_at, m_bytes_at_start;
};

}  // namespace

class SGATE2DDM : public DDMX_WRITER {
public:
    explicit SGATE2DDM(DMS_DESIGN_HANDLE design) : DDMX_WRITER(design) {}
    DDM_MODULE* netlist_conversion(CDB_SGATE_HIERARCHY* h, DDM_MODULE* target);

private:
    DDM_MODULE* create_module(const char* name, const std::vector<CDB_SGATE_IO*>& pins);
    void create_state_machines();
    void create_instances();
    void create_ddm_connections();
    void create_state_machine_registers();
    // *own_text (when asked) tells whether the name is the node's own name
    // text unchanged, the text its nets are named from.
    std::string node_instance_name(const CDB_SGATE_NODE* node, bool* own_text = nullptr) const;
    // The instance name of a node that is its own leaf text unchanged (most
    // are), read in place; empty for every other node (node_instance_name
    // makes their names).
    std::string_view own_instance_name(const CDB_SGATE_NODE* node) const;
    std::string node_module_name(const CDB_SGATE_NODE* node) const;
    DDM_MODULE* find_node_module(const CDB_SGATE_NODE* node, DDM_PARAM_VALUES& values);
    // find_node_module for the kinds whose cell the kind, sub-type and
    // inputs decide, remembered per shape; null for other kinds.
    DDM_MODULE* cached_node_module(const CDB_SGATE_NODE* node);
    DDM_MODULE* create_component_module(const std::string& name, const CDB_SGATE_COMPONENT* c);
    DDM_INSTANCE* create_sync_ram_instance(const CDB_SGATE_NODE* node, DDM_MODULE* parent, const std::string& name);
    DDM_INSTANCE* create_wysiwyg_instance(const CDB_SGATE_WYSIWYG* node, const std::string& name);
    void map_sync_ram_terms(const CDB_SGATE_NODE* node, DDM_INSTANCE* inst);
    void map_wysiwyg_terms(const CDB_SGATE_WYSIWYG* node, DDM_INSTANCE* inst);
    void replace_encoded_registers(const CDB_STATE_MACHINE& machine, const std::vector<DDM_INSTANCE*>& states);
    // What the connection step needs of a node's instance: its inst ports
    // are reached from here without reading the instance itself (a load's
    // instance is mostly far from cache by then).
    struct NODE_REC {
        DDM_INSTANCE* inst;
        DDM_INST_PORT* ports;
        // With named_as_nets: the hash_of of that name (M2G_NAME_SET).
        uint64_t name_hash;
        uint32_t table;
        uint16_t num_ports;
        // The instance's name is the text the node's nets are named from.
        bool named_as_nets;
        // The live inst port at index, or null.
        DDM_INST_PORT* port(uint32_t index) const {
            return index < num_ports && ports[index].is_alive() ? &ports[index] : nullptr;
        }
    };
    // The inst port of an input terminal; *flipped (when asked) tells
    // whether the load acts at the other level (load_flipped).
    DDM_INST_PORT* get_iterm_inst_port(const CDB_SGATE_ITERM* t, bool* flipped = nullptr);
    // Inputs of the primitive kinds by gate position, per kind and cell:
    // the inst-port index (k_no_port: the input has no inst port, a state
    // register's control) and whether it acts at the other level. Filled
    // as positions are first asked for.
    struct INPUT_SLOT {
        int index = k_unknown;
        bool flipped = false;
    };
    static constexpr int k_unknown = -2, k_no_port = -1;
    struct INPUT_TABLE {
        int type = -1;
        const DDM_MODULE* cell = nullptr;
        std::vector<INPUT_SLOT> slots;
        // The inst-port index of each output by gate position (k_unknown
        // until asked for).
        std::vector<int> outputs;
    };
    // Kinds whose terminals map onto inst ports by position (through an
    // input table) rather than through the maps of terminals.
    static bool ports_by_position(int type) {
        return type != CDB_SGATE_COMPONENT_ENUM && type != CDB_SGATE_OPERATOR_ENUM && type != CDB_SGATE_WYSIWYG_ENUM &&
               type != CDB_SGATE_SYNCHRONOUS_RAM_ENUM && type != CDB_SGATE_IO_ENUM;
    }
    // The table of a primitive node's kind and cell, kept on its record.
    INPUT_TABLE& node_table(NODE_REC& rec, int type);
    std::vector<INPUT_TABLE> m_input_tables;
    size_t m_last_input_table = 0;
    INPUT_TABLE& input_table(int type, const DDM_MODULE* cell);
    // The inst-port index of the input at gate position pos (k_no_port for
    // a state register's controls); an internal error when there is none.
    int input_index(int type, DDM_MODULE* cell, uint16_t pos);
    DDM_INST_PORT* get_oterm_inst_port(const CDB_SGATE_OTERM* t);
    // The net of an output terminal, made when it has none yet with room
    // for `connections` inst ports (0: room as they come).
    DDM_NET* get_oterm_net(const CDB_SGATE_OTERM* t, uint32_t connections = 0);
    // A new net of the module named for node, its name not yet given to
    // another net of this conversion, with room for `connections` inst ports.
    DDM_NET* new_unique_net(const CDB_SGATE_NODE* node, uint32_t connections = 0);
    DDM_INSTANCE* instance_of(const CDB_SGATE_NODE* node) const;
    // The node at a position of the netlist's list (null for an empty slot).
    CDB_SGATE_NODE* node_at(size_t at) const { return *CDB_SGATE_NETLIST::ITERATOR(m_sgate_netlist, at); }
    // How far ahead the walks over all nodes fetch: a fetch from memory has
    // then arrived by the time its node is reached.
    static constexpr size_t k_ahead = 16;
    // The name the instance and net of the node at a position mostly get:
    // the leaf of its instance name, else its text name; empty past the end
    // and for an empty slot.
    std::string_view likely_name(size_t at) const {
        if (at >= m_sgate_netlist->size()) return {};
        const CDB_SGATE_NODE* n = node_at(at);
        if (!n) return {};
        const HDB_INSTANCE_NAME* iname = n->get_instance_name();
        return iname ? iname->name() : n->get_string_name_view();
    }
    // A node's block: the node, and its terminals after it.
    static void fetch_node(const CDB_SGATE_NODE* n) {
        if (!n) return;
        mem_fetch_line(n);
        mem_fetch_line(reinterpret_cast<const char*>(n) + 64);
    }
    // For the node whose name a walk reads at position at: its block some
    // steps before, its instance name a few steps later (the node is in
    // cache by then). The nodes of a big netlist lie where their blocks
    // fell, out of reach of the hardware's own fetching ahead.
    static constexpr size_t k_name_step = 8;
    void prefetch_node_names(size_t at) const {
        const size_t size = m_sgate_netlist->size();
        if (at + 2 * k_name_step < size) fetch_node(node_at(at + 2 * k_name_step));
        if (at + k_name_step < size)
            if (const CDB_SGATE_NODE* n = node_at(at + k_name_step))
                if (const HDB_INSTANCE_NAME* iname = n->get_instance_name()) mem_fetch_line(iname);
    }
    // A name a walk met k_ahead nodes early, with its hash in a name set
    // (the slot fetched then): the walk reuses the hash when it reaches the
    // node, by position.
    struct AHEAD {
        size_t at = SIZE_MAX;
        std::string_view name;
        uint64_t hash = 0;
    };
    // A big netlist's walks fetch the name sets' slots this many nodes at a
    // time: the look-ups of the addresses of far-apart slots then overlap
    // instead of each holding up the walk in turn.
    static constexpr size_t k_slot_batch = 8;  // a power of two
    static_assert((k_slot_batch & (k_slot_batch - 1)) == 0);
    static constexpr size_t k_ahead_ring = 32;  // a power of two above k_ahead + k_slot_batch
    static_assert(k_ahead_ring > k_ahead + k_slot_batch);
    AHEAD m_ahead[k_ahead_ring] = {};
    // Notes the name at a position (empty for none) and fetches its slot.
    void note_ahead(size_t at, std::string_view name, const M2G_NAME_SET& set) {
        AHEAD& a = m_ahead[at % k_ahead_ring];
        a.at = at;
        a.name = name;
        a.hash = name.empty() ? 0 : M2G_NAME_SET::hash_of(name);
        if (!name.empty()) set.prefetch_hash(a.hash);
    }
    // The hash of name at a position: the noted one when it is that very
    // text (the same bytes in place), else worked out now.
    uint64_t hash_at(size_t at, std::string_view name) const {
        const AHEAD& a = m_ahead[at % k_ahead_ring];
        if (a.at == at && a.name.data() == name.data() && a.name.size() == name.size()) return a.hash;
        return M2G_NAME_SET::hash_of(name);
    }
    // A pin's module port: the first port of the name node_instance_name
    // gives (as find_port), through an index of the ports by name made on
    // first use.
    DDM_PORT* pin_port(const CDB_SGATE_NODE* node);
    std::unordered_map<std::string_view, DDM_PORT*> m_ports_by_name;
    bool m_ports_indexed = false;
    // The loads of a big netlist's drivers lie anywhere in memory, and each
    // is a chain of reads: the terminal, its node, the node's record, the
    // instance's inst ports. The chains of a driver a few nodes ahead are
    // started (their first loads noted), and each step nearer the driver
    // comes fetches the next link, so that when its fanout is walked every
    // link is in cache. A few loads per driver are fetched so (the first of
    // each output, then the one after the first); the walk fetches each
    // further load while it wires the one before.
    // How many loads of a driver are counted to size its net's list.
    static constexpr uint32_t k_counted_loads = 16;
    static constexpr size_t k_chain_step = 4;
    static constexpr size_t k_chain_steps = 4;
    static constexpr size_t k_chain_loads = 4;
    struct CHAIN {
        const CDB_SGATE_ITERM* loads[k_chain_loads];
        uint32_t count;
    };
    static constexpr size_t k_chain_ring = 32;  // a power of two above k_chain_step * k_chain_steps
    static_assert(k_chain_ring > k_chain_step * k_chain_steps);
    CHAIN m_chains[k_chain_ring] = {};
    // Advances every chain one link for the walk at position at.
    void prefetch_fanout_chains(size_t at);
    // The loads of a long fanout (past the first ones fetched with their
    // driver, the clock's above all) come in turn: a walk ahead of the
    // wiring fetches, each stage k_scout_gap loads nearer, a load's
    // terminal, its node, its record, then its inst ports and instance.
    static constexpr uint32_t k_scout_gap = 3;
    static constexpr uint32_t k_scout_depth = 4 * k_scout_gap;
    static constexpr uint32_t k_scout_ring = 16;  // a power of two, not below k_scout_depth
    static_assert(k_scout_ring >= k_scout_depth);
    struct LOAD_SCOUT {
        const CDB_SGATE_ITERM* ring[k_scout_ring];
        uint32_t head = 0, count = 0;
        // The k-th load after the one being wired.
        const CDB_SGATE_ITERM* at(uint32_t k) const { return ring[(head + k) % k_scout_ring]; }
    };
    // Moves the scout on for the wiring of load `current`.
    void scout_loads(LOAD_SCOUT& s, const CDB_SGATE_ITERM* current) const;
    template <typename BUS>
    BUS* find_or_create_bus(const HDB_INSTANCE_NAME* n, std::string_view bit_name,
                            std::map<const HDB_INSTANCE_NAME*, BUS*>& buses, std::vector<int>* indices);
    // A load's flip: the design-model port acts at the other level.
    static bool load_flipped(const CDB_SGATE_ITERM* t, const DDM_INST_PORT* p);
    // The module's constant net of a value (get_vdd_net / get_gnd_net),
    // remembered until a merge takes it away.
    DDM_NET* constant(bool value) {
        DDM_NET*& net = m_constants[value ? 1 : 0];
        if (!net) net = value ? get_vdd_net() : get_gnd_net();
        return net;
    }
    void forget_constant(const DDM_NET* net) {
        for (DDM_NET*& c : m_constants)
            if (c == net) c = nullptr;
    }
    DDM_NET* m_constants[2] = {nullptr, nullptr};

    CDB_SGATE_HIERARCHY* m_sgate_hierarchy = nullptr;
    CDB_SGATE_NETLIST* m_sgate_netlist = nullptr;
    int m_net_counter = 0;
    std::unordered_map<uint32_t, std::pair<std::string, const CDB_SGATE_NODE*>> m_component_modules;
    std::unordered_set<DDM_INSTANCE*> m_existing_instances;
    std::unordered_set<DDM_INSTANCE_BUS*> m_existing_instance_buses;
    std::unordered_map<const CDB_SGATE_ITERM*, DDM_INST_PORT*> m_iterm_ports;
    std::unordered_map<const CDB_SGATE_OTERM*, DDM_INST_PORT*> m_oterm_ports;
    std::unordered_map<const CDB_STATE_MACHINE*, DDM_INSTANCE_BUS*> m_fsm_buses;
    std::unordered_map<const CDB_SGATE_NODE*, int> m_state_indices;
    M2G_NAME_SET m_net_names;
    // Into a new module: the names of the instances made so far, which
    // stand in for the module's own look-up by name (no instance can be
    // reused there).
    bool m_new_module = false;
    M2G_NAME_SET m_instance_names;
    std::unordered_map<uint64_t, DDM_MODULE*> m_cells;
    bool m_last_cell_valid = false;
    uint64_t m_last_cell_key = 0;
    DDM_MODULE* m_last_cell = nullptr;
    // Instances by node position in the netlist, for the lookups of the
    // connection step (the module's lookup by name gives the same instance),
    // with the input table of a primitive instance's kind and cell once a
    // load has asked for it (1 + its place in m_input_tables, 0 = not yet).
    MEM_LARGE_ARRAY<NODE_REC> m_node_instances;
    void set_instance_of(const CDB_SGATE_NODE* node, DDM_INSTANCE* inst);
};

DDM_MODULE* m2g_write_ddm_netlist(CDB_SGATE_HIERARCHY* h, DDM_MODULE* target, DMS_DESIGN_HANDLE design) {
    SGATE2DDM writer(design);
    DDM_MODULE* made = writer.netlist_conversion(h, target);
    // A module made with an encrypted mark gives it to its hierarchical module.
    if (made && (made->is_encrypted() || made->has_property(GTN_ENCRYPTED_IP_PROPERTY)))
        gtn_mark_encrypted_hier_modules(made->get_db());
    return made;
}

DDM_MODULE* SGATE2DDM::netlist_conversion(CDB_SGATE_HIERARCHY* h, DDM_MODULE* target) {
    GEN_PROFILER profile("M2G", "SGATE2DDM::netlist_conversion", 0x7fffffff);
    if (!h) M2G_DDM_INTERNAL_ERROR("sgate_hierarchy");
    m_existing_instances.clear();
    m_iterm_ports.clear();
    m_oterm_ports.clear();
    m_fsm_buses.clear();
    m_sgate_hierarchy = h;
    m_sgate_netlist = h->get_netlist();
    m_current_module = target;
    if (!m_sgate_netlist) M2G_DDM_INTERNAL_ERROR("m_sgate_netlist");
    HDB_INSTANCE_NAME* root = h->get_instance_name();
    HDB_SOURCE_COMPONENT* comp = root ? root->get_source_component() : nullptr;
    // The entity: the root name's unit, else the module the netlist was made from.
    std::string mname = comp ? comp->get_name() : std::string();
    if (auto* from = static_cast<const DDM_MODULE*>(h->get_ddm_module()); mname.empty() && from)
        mname = from->get_entity_name();
    if (mname.empty()) mname = root && !root->is_root() ? unit_name(root) : "sgate2ddm";
    // The pins in netlist order, the module's ports: one walk over the nodes.
    std::vector<CDB_SGATE_IO*> pins;
    for (CDB_SGATE_NODE* n : m_sgate_netlist->nodes())
        if (n && n->get_sgate_type() == CDB_SGATE_IO_ENUM) pins.push_back(static_cast<CDB_SGATE_IO*>(n));
    const unsigned num_ports = static_cast<unsigned>(pins.size());
    if (target) {
        if (target->get_name() == mname && !target->is_top_module())
            M2G_DDM_INTERNAL_ERROR("m_current_module->get_name() != mname || m_current_module->is_top_module()");
        if (target->get_num_ports() != static_cast<int>(num_ports))
            M2G_DDM_INTERNAL_ERROR("m_current_module->get_num_ports() == num_ports");
        for (DDM_INSTANCE* i : target->iter_instances()) m_existing_instances.insert(i);
        for (DDM_INSTANCE_BUS* b : target->iter_instance_buses()) m_existing_instance_buses.insert(b);
        // The nets and net buses go; the instance buses stay until the
        // instances are placed (those not reused are deleted then).
        for (DDM_NET_BUS* b : target->iter_net_buses()) b->deallocate();
        for (DDM_NET* n : target->iter_nets()) n->deallocate();
    } else {
        m_current_module = create_module(mname.c_str(), pins);
        m_new_module = true;
        m_instance_names.reserve(m_sgate_netlist->node_count());
    }
    m_net_names.reserve(m_sgate_netlist->node_count() + 64);
    // About one instance and one net per node: the module's lists are made
    // big enough at once.
    m_current_module->reserve_more(m_sgate_netlist->node_count(), m_sgate_netlist->node_count());
    m_node_instances = MEM_LARGE_ARRAY<NODE_REC>(m_sgate_netlist->size());
    // Faulted in beside the walks, in the order they are needed: the name
    // sets are filled at random, so every page of the instance names' set is
    // touched from the first node on; the records are filled in order; the
    // net names' set is filled by the connection walk that comes next. A
    // table of a huge page or more is new memory on every conversion (a
    // smaller one mostly reuses the heap's).
    if (m_instance_names.bytes() >= MEM_LARGE_PAGE) m_instance_names.prefault();
    if (const size_t bytes = m_node_instances.size() * sizeof(NODE_REC); bytes >= MEM_LARGE_PAGE)
        mem_prefault_range(m_node_instances.data(), bytes);
    if (m_net_names.bytes() >= MEM_LARGE_PAGE) m_net_names.prefault();
    create_state_machines();
    create_instances();
    create_ddm_connections();
    create_state_machine_registers();
    return m_current_module;
}

DDM_MODULE* SGATE2DDM::create_module(const char* name, const std::vector<CDB_SGATE_IO*>& pins) {
    DDM_MODULE* m = DDM_MODULE::allocate(get_db(), unique_module_name(name), 0, DDM_MODULE::USER);
    HDB_INSTANCE_NAME* root = m_sgate_hierarchy->get_instance_name();
    m->set_is_encrypted(root && root->is_from_encrypted_file());
    if (root && root->is_from_encrypted_brennic_ip()) m->set_property(GTN_ENCRYPTED_IP_PROPERTY, true);
    else m->remove_property(GTN_ENCRYPTED_IP_PROPERTY);
    const HDB_INSTANCE_NAME* group = nullptr;
    HDB_RANGE range;
    int group_idx = 0;
    DDM_PORT_BUS* bus = nullptr;
    unsigned i = 0;
    auto check_complete = [&] {
        if (group && group_idx != range.left) M2G_DDM_INTERNAL_ERROR("curr_group == nullptr || group_idx == group_range.m_left");
    };
    for (CDB_SGATE_IO* pin : pins) {
        HDB_INSTANCE_NAME* iname = pin->get_instance_name();
        std::string port_name = iname ? unescaped(unit_name(iname)) : pin->get_string_name();
        DDM_PORT* port = DDM_PORT::allocate(m, port_name, static_cast<int>(i), nullptr, DDM_PORT::UNSET);
        const HDB_INSTANCE_NAME* g = iname ? iname->get_group() : nullptr;
        if (g && g == group) {
            group_idx += range.right > range.left ? -1 : 1;
            bus->set_port(group_idx, port);
        } else {
            check_complete();
            group = g;
            if (g) {
                range = g->get_range();
                std::string bus_name;
                g->get_hierarchy_path(root, bus_name, false, 0);
                bus = DDM_PORT_BUS::allocate(m, unescaped(bus_name), range.left, range.right);
                group_idx = range.right;
                bus->set_port(group_idx, port);
            }
        }
        if (pin->is_bidir()) port->set_bidir();
        else if (pin->is_input()) port->set_input();
        else port->set_output();
        ++i;
    }
    // A bus at the end of the pins must be whole too.
    check_complete();
    gtn_set_entity_name(m, name);
    return m;
}

std::string_view SGATE2DDM::own_instance_name(const CDB_SGATE_NODE* node) const {
    const HDB_INSTANCE_NAME* iname = node->get_instance_name();
    if (!iname) return {};
    const HDB_INSTANCE_NAME* root = m_sgate_hierarchy->get_instance_name();
    if (iname == root || iname->is_root() || iname->get_parent() != root) return {};
    if (node->has_temporary_name()) return {};
    if (node->get_sgate_type() == CDB_SGATE_TRI_BUS_ENUM) {
        const CDB_SGATE_OTERM* out = node->get_preferred_oterm();
        if (out && out->test_flags(CDB_TERM_SHARED_NAME)) return {};
    }
    const std::string_view name = iname->name();
    if (!s_escape_names && !name.empty() && name[0] == '\\') return {};
    return name;
}

std::string SGATE2DDM::node_instance_name(const CDB_SGATE_NODE* node, bool* own_text) const {
    if (const std::string_view own = own_instance_name(node); !own.empty()) {
        if (own_text) *own_text = true;
        return std::string(own);
    }
    std::string name;
    bool own = true;
    if (HDB_INSTANCE_NAME* iname = node->get_instance_name()) {
        const HDB_INSTANCE_NAME* root = m_sgate_hierarchy->get_instance_name();
        // A name right below the root is its own path (most are).
        if (iname != root && !iname->is_root() && iname->get_parent() == root) {
            name.assign(iname->name());
        } else {
            iname->get_hierarchy_path(root, name, false, 0);
            own = false;
        }
        if (!s_escape_names && !name.empty() && name[0] == '\\') {
            name.erase(0, 1);
            own = false;
        }
    } else {
        name = node->get_string_name();
        if (name.empty()) name = "noname";
    }
    // A tri-state bus carries the name of one of its drivers (shared-name
    // flag on its output): like a temporary name it is made unique, or the
    // two nodes would claim one instance.
    const CDB_SGATE_OTERM* out = node->get_preferred_oterm();
    const bool shared = node->get_sgate_type() == CDB_SGATE_TRI_BUS_ENUM && out && out->test_flags(CDB_TERM_SHARED_NAME);
    if (node->has_temporary_name() || shared) {
        name += "__" + std::to_string(node->get_position());
        own = false;
    }
    if (own_text) *own_text = own;
    return name;
}

std::string SGATE2DDM::node_module_name(const CDB_SGATE_NODE* node) const {
    std::string s = node->get_string_name();
    if (node->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM) {
        std::string n = node_instance_name(node);
        if (s.size() > n.size() && s[s.size() - n.size() - 1] == ':') return s.substr(0, s.size() - n.size() - 1);
        size_t colon = s.rfind(':');
        return colon == std::string::npos ? s : s.substr(0, colon);
    }
    std::string t = node->get_string_type_name();
    if (size_t p = t.find(" ("); p != std::string::npos) t.replace(p, 2, "_");
    if (size_t p = t.find(')'); p != std::string::npos) t.erase(p, 1);
    return t + "_" + std::to_string(node->num_iterms()) + "_" + std::to_string(node->num_oterms());
}

DDM_MODULE* SGATE2DDM::find_node_module(const CDB_SGATE_NODE* node, DDM_PARAM_VALUES& values) {
    const int type = static_cast<int>(node->get_sgate_type());
    const unsigned inputs = node->num_iterms();
    switch (type) {
    case CDB_SGATE_BUFFER_ENUM:
    case CDB_SGATE_IO_BUF_ENUM:
        values.set("sgate_subtype", static_cast<unsigned>(node->get_sub_type()));
        break;
    case CDB_SGATE_COMB_ENUM:
        values.set("sgate_subtype", static_cast<unsigned>(node->get_sub_type()));
        values.set("num_inputs", inputs);
        break;
    case CDB_SGATE_TRI_BUS_ENUM: values.set("num_inputs", inputs); break;
    case CDB_SGATE_STATE_ENUM: return find_primitive_module(CDB_SGATE_DFF_ENUM, 0);
    case CDB_SGATE_COMPONENT_ENUM: M2G_DDM_INTERNAL_ERROR("node->get_sgate_type() != CDB_SGATE_COMPONENT_ENUM");
    case CDB_SGATE_OPERATOR_ENUM: {
        // Every operator kind keeps its kind: the cell is made per kind.
        auto* op = static_cast<const CDB_SGATE_OPERATOR*>(node);
        uint32_t w[3] = {0, 0, 0};
        for (const CDB_SGATE_OPER_PORT_ENTRY& e : op->port_entries()) {
            if (e.is_output) w[2] += e.width;
            else if (e.type == CDB_OPER_PORT_DATA_A || e.type == CDB_OPER_PORT_IN) w[0] += e.width;
            else if (e.type == CDB_OPER_PORT_DATA_B) w[1] += e.width;
        }
        values.set("sgate_subtype", static_cast<unsigned>(op->get_oper_type()));
        values.set("num_inputs", w[0]);
        values.set("num_inputs2", w[1]);
        values.set("num_outputs", w[2]);
        values.set("is_signed", static_cast<unsigned>(op->is_signed()));
        break;
    }
    case CDB_SGATE_DFF_ENUM:
    case CDB_SGATE_MUX_ENUM:
    case CDB_SGATE_CARRY_SUM_ENUM:
    case CDB_SGATE_LATCH_ENUM: break;
    default:
        m2g_debug_msg(2, "VRFX_SGDDM: Didn't find module for sgate type %s in primitive library",
                      node->get_string_type_name().c_str());
        return get_db()->find_local_module(node_module_name(node));
    }
    std::string cell = ddmx_primitive_cell_name(type);
    return get_lib_manager()->get_cell(DDM_LIBRARY_MANAGER::PRIMITIVE_LIBRARY, cell, values);
}

DDM_MODULE* SGATE2DDM::cached_node_module(const CDB_SGATE_NODE* node) {
    // The cell of these kinds follows from the kind, sub-type and number of
    // inputs alone.
    const int type = static_cast<int>(node->get_sgate_type());
    switch (type) {
    case CDB_SGATE_BUFFER_ENUM:
    case CDB_SGATE_IO_BUF_ENUM:
    case CDB_SGATE_COMB_ENUM:
    case CDB_SGATE_TRI_BUS_ENUM:
    case CDB_SGATE_STATE_ENUM:
    case CDB_SGATE_DFF_ENUM:
    case CDB_SGATE_MUX_ENUM:
    case CDB_SGATE_CARRY_SUM_ENUM:
    case CDB_SGATE_LATCH_ENUM: break;
    default: return nullptr;
    }
    const uint64_t key = (static_cast<uint64_t>(static_cast<uint16_t>(type)) << 48) |
                         (static_cast<uint64_t>(static_cast<uint32_t>(node->get_sub_type()) & 0xffffu) << 32) |
                         node->num_iterms();
    // Nodes of one shape mostly come in runs: the last shape is kept apart.
    if (m_last_cell_valid && key == m_last_cell_key) return m_last_cell;
    auto [it, fresh] = m_cells.try_emplace(key, nullptr);
    if (fresh) {
        DDM_PARAM_VALUES values;
        it->second = find_node_module(node, values);
        if (it->second) it->second->reserve_more(0, 0, m_sgate_netlist->node_count());
    }
    m_last_cell_valid = true;
    m_last_cell_key = key;
    m_last_cell = it->second;
    return it->second;
}

DDM_MODULE* SGATE2DDM::create_component_module(const std::string& name, const CDB_SGATE_COMPONENT* c) {
    DDM_MODULE* m = DDM_MODULE::allocate(get_db(), unique_module_name(name.c_str()), 0, DDM_MODULE::USER);
    int i = 0;
    for (const CDB_SGATE_COMP_PORT_ENTRY& e : c->port_entries()) {
        DDM_PORT* p = DDM_PORT::allocate(m, e.get_name(), i++, nullptr, DDM_PORT::UNSET);
        if (e.input_port && e.output_port) p->set_bidir();
        else if (e.input_port) p->set_input();
        else if (e.output_port) p->set_output();
        else M2G_DDM_INTERNAL_ERROR("(*piter)->output_port");
    }
    for (const CDB_SGATE_COMP_PARAM_ENTRY& p : c->parameters()) gtn_set_parameter(m, p.name, 531, p.value);
    gtn_set_entity_name(m, name);
    return m;
}

template <typename BUS>
BUS* SGATE2DDM::find_or_create_bus(const HDB_INSTANCE_NAME* n, std::string_view bit_name,
                                   std::map<const HDB_INSTANCE_NAME*, BUS*>& buses, std::vector<int>* indices) {
    // Every name in a group carries the member flag: others need no look-up.
    if (!n || !n->is_group_member() || !n->get_group() || unescaped(std::string(n->name())) != bit_name)
        return nullptr;
    const HDB_INSTANCE_NAME* g = n;
    while (g->get_group()) g = g->get_group();
    std::vector<DDM_BUS_DIMENSION> dims;
    const HDB_INSTANCE_NAME* cur = n;
    while (cur->get_group()) {
        indices->push_back(cur->get_dimension());
        cur = cur->get_group();
        HDB_RANGE r = cur->get_range();
        dims.push_back({r.left, r.right});
    }
    if (cur != g) M2G_DDM_INTERNAL_ERROR("name_to_check == bus_iname");
    std::reverse(indices->begin(), indices->end());
    std::reverse(dims.begin(), dims.end());
    auto it = buses.find(g);
    if (it != buses.end()) return it->second;
    BUS* bus = BUS::allocate(m_current_module, unescaped(std::string(g->name())), dims, false);
    buses[g] = bus;
    return bus;
}

DDM_INSTANCE* SGATE2DDM::create_sync_ram_instance(const CDB_SGATE_NODE* node, DDM_MODULE* parent,
                                                  const std::string& name) {
    auto* ram = static_cast<const CDB_SGATE_SYNCHRONOUS_RAM*>(node);
    // A RAM made from widths alone has the settings its widths imply.
    CDB_SGATE_RAM_SETTINGS s;
    if (ram->get_settings()) {
        s = *ram->get_settings();
    } else {
        s.rd_data_a = s.wr_data_a = ram->get_width(CDB_SGATE_RAM_BASE::DATA_WIDTH_A);
        s.rd_addr_a = s.wr_addr_a = ram->get_width(CDB_SGATE_RAM_BASE::ADDR_WIDTH_A);
        s.rd_data_b = s.wr_data_b = ram->get_width(CDB_SGATE_RAM_BASE::DATA_WIDTH_B);
        s.rd_addr_b = s.wr_addr_b = ram->get_width(CDB_SGATE_RAM_BASE::ADDR_WIDTH_B);
        s.byte_ena_a = ram->get_width(CDB_SGATE_RAM_BASE::BYTE_ENA_WIDTH_A);
        s.byte_ena_b = ram->get_width(CDB_SGATE_RAM_BASE::BYTE_ENA_WIDTH_B);
        s.depth_read_a = s.depth_write_a = ram->get_width(CDB_SGATE_RAM_BASE::DEPTH);
    }
    DDM_PARAM_VALUES v;
    v.set("width_rd_addr", s.rd_addr_a);
    v.set("width_wr_addr", s.wr_addr_a);
    v.set("width_rd_data", s.rd_data_a);
    v.set("width_wr_data", s.wr_data_a);
    v.set("width_rd_addr_b", s.rd_addr_b);
    v.set("width_wr_addr_b", s.wr_addr_b);
    v.set("width_rd_data_b", s.rd_data_b);
    v.set("width_wr_data_b", s.wr_data_b);
    v.set("width_en_mask_a", s.byte_ena_a);
    v.set("width_en_mask_b", s.byte_ena_b);
    v.set("is_dual", s.true_dual_port);
    v.set("block_type", int{s.block_type});
    v.set("max_depth", s.max_depth);
    v.set("no_rw_check", s.no_rw_check);
    v.set("force_zero", s.force_to_zero);
    v.set("depth_read", s.depth_read_a);
    v.set("depth_write", s.depth_write_a);
    v.set("depth_read_b", s.depth_read_b);
    v.set("depth_write_b", s.depth_write_b);
    v.set("rd_a_during_wr_a", int{s.rd_a_during_wr_a});
    v.set("rd_b_during_wr_b", int{s.rd_b_during_wr_b});
    v.set("rd_a_during_wr_b", int{s.rd_a_during_wr_b});
    v.set("rd_b_during_wr_a", int{s.rd_b_during_wr_a});
    v.set("mif", ram->get_mif_file());
    if (!ram->get_init().empty()) v.set("init", ram->get_init());
    if (int first = ram->get_width(CDB_SGATE_RAM_BASE::FIRST_ADDRESS); first != 0) v.set("first_address", first);
    std::string error;
    DDM_INSTANCE* inst = get_lib_manager()->create_prim_instance(DDM_LIBRARY_MANAGER::PRIMITIVE_LIBRARY, parent, name,
                                                                 "SYNC_RAM", v, false, 0, &error);
    if (!inst) M2G_DDM_INTERNAL_ERROR("SYNC_RAM: " + error);
    return inst;
}

void SGATE2DDM::map_sync_ram_terms(const CDB_SGATE_NODE* node, DDM_INSTANCE* inst) {
    for (DDM_INST_PORT* p : inst->iter_inst_ports()) {
        uint16_t type = 0;
        unsigned index = 0;
        if (!m2g_syncram_port_type(p->get_port()->get_name(), p->is_output(), &type, &index)) continue;
        if (p->is_output()) {
            if (CDB_SGATE_OTERM* t = node->get_oterm_by_type(type, static_cast<uint16_t>(index))) m_oterm_ports[t] = p;
        } else if (CDB_SGATE_ITERM* t = node->get_iterm_by_type(type, static_cast<uint16_t>(index))) {
            m_iterm_ports[t] = p;
        }
    }
}

DDM_INSTANCE* SGATE2DDM::create_wysiwyg_instance(const CDB_SGATE_WYSIWYG* node, const std::string& name) {
    const std::string cell = WYS_INFO::get_string_name(node->get_wysiwyg_type(), 1);
    DDM_LIBRARY_MANAGER* lib = get_lib_manager();
    // The device description defines its cells under their names in lower case.
    DDM_MODULE* module = lib->find_prim_cell(DDM_LIBRARY_MANAGER::ATOM_LIBRARY, cell);
    if (!module) module = lib->find_prim_cell(DDM_LIBRARY_MANAGER::ATOM_LIBRARY, gen_tolower(cell));
    if (!module) {
        m2g_debug_msg(2, "VRFX_SGDDM: Didn't find module for sgate type %s in primitive library",
                      node->get_string_type_name().c_str());
        return nullptr;
    }
    DDM_INSTANCE* inst = lib->create_prim_instance(DDM_LIBRARY_MANAGER::ATOM_LIBRARY, m_current_module, name,
                                                   module->get_name(), DDM_PARAM_VALUES(), false, 0);
    if (!inst) M2G_DDM_INTERNAL_ERROR("instance");
    return inst;
}

void SGATE2DDM::map_wysiwyg_terms(const CDB_SGATE_WYSIWYG* node, DDM_INSTANCE* inst) {
    const CDB_WYSIWYG_TYPE type = node->get_wysiwyg_type();
    const DDM_MODULE* cell = inst->get_module();
    auto port_named = [&](const std::string& name, int bit) -> DDM_INST_PORT* {
        if (DDM_PORT_BUS* bus = cell->find_port_bus(name)) {
            DDM_PORT* port = (*bus)[bus->is_upwards() ? bus->get_left_index() + bit : bus->get_right_index() + bit];
            return port ? inst->get_inst_port_for_port(port) : nullptr;
        }
        if (bit != 0) return nullptr;
        for (DDM_PORT* port : cell->iter_ports())
            if (!port->get_bus() && gen_stricmp(port->get_name().c_str(), name.c_str()) == 0)
                return inst->get_inst_port_for_port(port);
        return nullptr;
    };
    for (CDB_SGATE_ITERM* t : node->iterms()) {
        if (!t) continue;
        const std::string name = WYS_INFO::get_input_port_name(type, t->get_port_type());
        DDM_INST_PORT* p = port_named(name, WYS_INFO::is_variable_width_input(type, t->get_port_type())
                                                ? t->get_port_index() : 0);
        if (!p) M2G_DDM_INTERNAL_ERROR("iport");
        m_iterm_ports[t] = p;
    }
    const std::vector<WYS_OUTPUT_PORT>& outputs = WYS_INFO::get_output_port_map(type);
    for (CDB_SGATE_OTERM* t : node->oterms()) {
        if (!t) continue;
        for (const WYS_OUTPUT_PORT& out : outputs) {
            if (out.port_type != t->get_port_type()) continue;
            DDM_INST_PORT* p = port_named(out.name, t->get_port_index());
            if (!p) M2G_DDM_INTERNAL_ERROR("iport");
            m_oterm_ports[t] = p;
            break;
        }
    }
}

void SGATE2DDM::create_state_machines() {
    for (auto& machine : m_sgate_hierarchy->get_machines()) {
        if (!machine) M2G_DDM_INTERNAL_ERROR("machine != nullptr");
        DDM_INSTANCE_BUS* bus = DDM_INSTANCE_BUS::allocate(m_current_module, machine->get_string_name(), 0,
                                                           machine->get_num_states() - 1, false);
        gtn_set_is_fsm(bus, true);
        gtn_set_fsm_num_states(bus, machine->get_num_states());
        m_fsm_buses[machine.get()] = bus;
        int k = 0;
        for (CDB_SGATE_STATE* s : machine->get_states()) m_state_indices[s] = k++;
    }
}

void SGATE2DDM::create_instances() {
    std::map<const HDB_INSTANCE_NAME*, DDM_INSTANCE_BUS*> buses;
    const MEMORY_AHEAD memory(m_current_module->get_db(), m_sgate_netlist->size());
    std::string made_name;
    const bool fetch_ahead = m_sgate_netlist->size() >= M2G_FETCH_AHEAD_MIN;
    const size_t slot_batch = fetch_ahead ? k_slot_batch : 1;
    for (size_t at = 0; at < m_sgate_netlist->size(); ++at) {
        memory.at(at);
        if (fetch_ahead) prefetch_node_names(at + k_ahead);
        // The name set of a big netlist is far bigger than the cache: the
        // slot of a name a little ahead is fetched while this node is made.
        if (m_new_module && (at & (slot_batch - 1)) == 0) {
            for (size_t k = at + k_ahead; k < at + k_ahead + slot_batch; ++k) {
                std::string_view ahead = likely_name(k);
                if (!s_escape_names && !ahead.empty() && ahead[0] == '\\') ahead.remove_prefix(1);
                note_ahead(k, ahead, m_instance_names);
            }
        }
        CDB_SGATE_NODE* node = node_at(at);
        if (!node || node->get_sgate_type() == CDB_SGATE_IO_ENUM) continue;
        const int type = static_cast<int>(node->get_sgate_type());
        // Mostly the node's own leaf text, read in place; else made.
        bool own_text = true;
        std::string_view name = own_instance_name(node);
        if (name.empty()) {
            made_name = node_instance_name(node, &own_text);
            name = made_name;
        }
        // A new module holds only what this loop made: its index by name is
        // built only when a name comes twice (then an internal error below).
        const uint64_t name_hash = hash_at(at, name);
        M2G_NAME_SET::PROBE name_slot{0, 0, false};
        if (m_new_module) name_slot = m_instance_names.probe(name, name_hash);
        DDM_INSTANCE* inst =
            !m_new_module || name_slot.found ? m_current_module->find_instance(std::string(name)) : nullptr;
        DDM_MODULE* module = nullptr;
        if (inst) {
            int inst_type = gtn_get_sgate_type(inst);
            if (inst_type != type && !(type == CDB_SGATE_STATE_ENUM && inst_type == CDB_SGATE_DFF_ENUM))
                M2G_DDM_INTERNAL_ERROR("node->get_sgate_type() == nlutil_get_sgate_type(instance)");
            if (m_existing_instances.erase(inst) != 1) M2G_DDM_INTERNAL_ERROR("m_existing_instances.erase(instance) == 1");
            module = inst->get_module();
            // The gate's output inversion goes onto the loads: the reused
            // gate must not invert a second time.
            if (type == CDB_SGATE_COMB_ENUM) nlutil_set_comb_is_inverted(inst, false);
        } else if (type == CDB_SGATE_COMPONENT_ENUM) {
            auto* c = static_cast<const CDB_SGATE_COMPONENT*>(node);
            auto rec = m_component_modules.find(node->get_debug_number());
            module = rec == m_component_modules.end() ? nullptr : get_db()->find_local_module(rec->second.first);
            if (!module) module = create_component_module(node_module_name(node), c);
            inst = DDM_INSTANCE::allocate(m_current_module, module, std::string(name));
            m_component_modules[node->get_debug_number()] = {module->get_name(), node};
        } else if (type == CDB_SGATE_SYNCHRONOUS_RAM_ENUM) {
            inst = create_sync_ram_instance(node, m_current_module, std::string(name));
        } else if (type == CDB_SGATE_WYSIWYG_ENUM) {
            inst = create_wysiwyg_instance(static_cast<const CDB_SGATE_WYSIWYG*>(node), std::string(name));
            if (!inst) continue;
        } else {
            // A primitive cell is one module per shape: made once, each
            // instance placed on it directly.
            module = cached_node_module(node);
            if (module && get_lib_manager()->is_lib_cell(module)) {
                inst = DDM_INSTANCE::allocate(m_current_module, module, std::string(name));
            } else {
                DDM_PARAM_VALUES values;
                module = find_node_module(node, values);
                if (!module) continue;
                inst = get_lib_manager()->create_prim_instance(DDM_LIBRARY_MANAGER::PRIMITIVE_LIBRARY,
                                                               m_current_module, std::string(name),
                                                               get_lib_manager()->get_basic_type(module), values,
                                                               false, 0);
            }
            if (!inst) M2G_DDM_INTERNAL_ERROR("instance");
            if (type == CDB_SGATE_DFF_ENUM) {
                // A given power-up value, low as well as high, is the
                // register's initial value.
                auto* ff = static_cast<const CDB_SGATE_DFF*>(node);
                if (ff->is_power_up_given() || ff->is_power_up_high())
                    gtn_set_initial_value(inst, ff->is_power_up_high());
            }
        }
        set_instance_of(node, inst);
        const bool named = name == std::string_view(inst->name_cstr());
        // The nets the node drives mostly take the instance's name: they
        // share its text then.
        if (const uint32_t k = node->get_position(); named && own_text && k < m_node_instances.size()) {
            m_node_instances[k].named_as_nets = true;
            m_node_instances[k].name_hash = name_hash;
        }
        if (m_new_module) {
            // The slot found for the name, unless the instance took another.
            if (!name_slot.found && named) m_instance_names.place(name_slot, inst->name_cstr());
            else m_instance_names.insert(inst->name_cstr());
        }
        save_sgate_node_data(inst, node);
        std::vector<int> indices;
        if (type != CDB_SGATE_STATE_ENUM) {
            if (DDM_INSTANCE_BUS* bus = find_or_create_bus(node->get_instance_name(), name, buses, &indices)) {
                bus->set_instance(indices, inst);
                m_existing_instance_buses.erase(bus);
            }
        }
        switch (type) {
        case CDB_SGATE_STATE_ENUM: {
            auto* state = static_cast<const CDB_SGATE_STATE*>(node);
            DDM_INSTANCE_BUS* bus = m_fsm_buses[state->get_machine()];
            int idx = m_state_indices[node];
            if (DDM_INSTANCE_BUS* old = inst->get_bus()) old->remove_instance(inst);
            if ((*bus)[idx]) M2G_DDM_INTERNAL_ERROR("(*fsm)[idx] == nullptr");
            bus->set_instance(idx, inst);
            gtn_set_is_state_ff(inst, true);
            if (state->is_reset_state()) {
                gtn_set_fsm_is_reset_state(inst, true);
                gtn_set_fsm_reset_state_name(bus, inst->get_name());
            }
            std::string code;
            for (int v : state->get_user_code()) code += v == 0 ? "0" : v == 1 ? "1" : "X";
            if (!code.empty()) gtn_set_fsm_user_encoding(inst, code);
            break;
        }
        case CDB_SGATE_SYNCHRONOUS_RAM_ENUM: map_sync_ram_terms(node, inst); break;
        case CDB_SGATE_WYSIWYG_ENUM: map_wysiwyg_terms(static_cast<const CDB_SGATE_WYSIWYG*>(node), inst); break;
        case CDB_SGATE_COMPONENT_ENUM: {
            auto* c = static_cast<const CDB_SGATE_COMPONENT*>(node);
            std::vector<DDM_INST_PORT*> ports = inst->iter_inst_ports();
            size_t k = 0;
            for (const CDB_SGATE_COMP_PORT_ENTRY& e : c->port_entries()) {
                if (k >= ports.size()) break;
                if (e.input_port) m_iterm_ports[e.input_port] = ports[k];
                if (e.output_port) m_oterm_ports[e.output_port] = ports[k];
                ++k;
            }
            break;
        }
        case CDB_SGATE_OPERATOR_ENUM: {
            // The operator's ports by kind map onto the cell's buses by name.
            auto* op = static_cast<const CDB_SGATE_OPERATOR*>(node);
            DDM_MODULE* cell = inst->get_module();
            size_t count = 0;
            const M2G_OPER_PORT* table = m2g_oper_ports(&count);
            for (const CDB_SGATE_OPER_PORT_ENTRY& e : op->port_entries()) {
                for (size_t t = 0; t < count; ++t) {
                    const M2G_OPER_PORT& p = table[t];
                    if (p.type != e.type || p.is_output != e.is_output) continue;
                    DDM_PORT_BUS* bus = cell->find_port_bus(p.name);
                    DDM_PORT* single = cell->find_port(p.name);
                    if (!bus && !single) continue;
                    for (uint32_t b = 0; b < e.width; ++b) {
                        DDM_PORT* port = bus ? (*bus)[static_cast<int>(b)] : single;
                        DDM_INST_PORT* ip = port ? inst->get_inst_port_for_port(port) : nullptr;
                        if (!ip) M2G_DDM_INTERNAL_ERROR("inst_port");
                        if (e.is_output) m_oterm_ports[e.get_oterm(b)] = ip;
                        else m_iterm_ports[e.get_iterm(b)] = ip;
                    }
                    break;
                }
            }
            break;
        }
        default: break;
        }
    }
    for (DDM_INSTANCE_BUS* bus : m_existing_instance_buses) bus->deallocate();
    m_existing_instance_buses.clear();
    for (DDM_INSTANCE* inst : m_existing_instances) {
        DDM_MODULE* module = inst->get_module();
        inst->deallocate();
        if (!module->is_leaf() && module->num_instances_of() == 0) module->deallocate();
    }
    m_existing_instances.clear();
}

DDM_INSTANCE* SGATE2DDM::instance_of(const CDB_SGATE_NODE* node) const {
    const uint32_t k = node->get_position();
    return k < m_node_instances.size() ? m_node_instances[k].inst : nullptr;
}

void SGATE2DDM::set_instance_of(const CDB_SGATE_NODE* node, DDM_INSTANCE* inst) {
    const uint32_t k = node->get_position();
    if (k == UINT32_MAX) return;  // not in the netlist: found by name instead
    if (k >= m_node_instances.size()) {
        MEM_LARGE_ARRAY<NODE_REC> more(std::max<size_t>(k + 1, m_node_instances.size() * 2));
        if (!m_node_instances.empty())
            std::memcpy(more.data(), m_node_instances.data(), m_node_instances.size() * sizeof(NODE_REC));
        m_node_instances = std::move(more);
    }
    NODE_REC rec{inst, nullptr, 0, 0, 0, false};
    if (inst) {
        // The connection step wires the instance's inst ports without
        // reading the instance (connect_in_module): it must lie here.
        if (inst->get_parent() != m_current_module) M2G_DDM_INTERNAL_ERROR("instance->get_parent() == module");
        // The array from any live port of it (the first mostly is).
        for (uint32_t i = 0; i < inst->num_inst_ports() && !rec.ports; ++i)
            if (DDM_INST_PORT* p = inst->get_inst_port_by_index(i)) rec.ports = p - i;
        if (rec.ports) rec.num_ports = static_cast<uint16_t>(inst->num_inst_ports());
        // The kinds whose terminals map by position: their table is found
        // now, while the instance is at hand.
        const int type = static_cast<int>(node->get_sgate_type());
        if (ports_by_position(type)) node_table(rec, type);
    }
    m_node_instances[k] = rec;
}

bool SGATE2DDM::load_flipped(const CDB_SGATE_ITERM* t, const DDM_INST_PORT* p) {
    return p && t->get_owner()->get_sgate_type() != CDB_SGATE_IO_ENUM && m2g_input_level_flipped(p);
}

SGATE2DDM::INPUT_TABLE& SGATE2DDM::node_table(NODE_REC& rec, int type) {
    // A node's terminals are asked for one after another: its table is
    // kept on the node's record after the first.
    if (!rec.table) {
        input_table(type, rec.inst->get_module());
        rec.table = static_cast<uint32_t>(m_last_input_table) + 1;
    }
    return m_input_tables[rec.table - 1];
}

SGATE2DDM::INPUT_TABLE& SGATE2DDM::input_table(int type, const DDM_MODULE* cell) {
    if (m_last_input_table < m_input_tables.size()) {
        INPUT_TABLE& last = m_input_tables[m_last_input_table];
        if (last.type == type && last.cell == cell) return last;
    }
    // Few cells and kinds per netlist: a short list.
    for (size_t k = 0; k < m_input_tables.size(); ++k) {
        if (m_input_tables[k].type != type || m_input_tables[k].cell != cell) continue;
        m_last_input_table = k;
        return m_input_tables[k];
    }
    m_input_tables.push_back(INPUT_TABLE{type, cell, {}, {}});
    m_last_input_table = m_input_tables.size() - 1;
    return m_input_tables.back();
}

DDM_INST_PORT* SGATE2DDM::get_iterm_inst_port(const CDB_SGATE_ITERM* t, bool* flipped) {
    const CDB_SGATE_NODE* node = t->get_owner();
    const int type = static_cast<int>(node->get_sgate_type());
    if (type == CDB_SGATE_COMPONENT_ENUM || type == CDB_SGATE_OPERATOR_ENUM || type == CDB_SGATE_WYSIWYG_ENUM ||
        type == CDB_SGATE_SYNCHRONOUS_RAM_ENUM) {
        auto it = m_iterm_ports.find(t);
        DDM_INST_PORT* p = it == m_iterm_ports.end() ? nullptr : it->second;
        if (flipped) *flipped = load_flipped(t, p);
        return p;
    }
    const uint32_t k = node->get_position();
    NODE_REC* rec = k < m_node_instances.size() ? &m_node_instances[k] : nullptr;
    DDM_INSTANCE* inst = rec ? rec->inst : nullptr;
    if (!inst) M2G_DDM_INTERNAL_ERROR("instance");
    const uint16_t pos = node->get_input_port_number(t);
    INPUT_TABLE& table = node_table(*rec, type);
    if (pos >= table.slots.size()) table.slots.resize(static_cast<size_t>(pos) + 1);
    INPUT_SLOT& slot = table.slots[pos];
    if (slot.index == k_unknown) {
        const int index = input_index(type, inst->get_module(), pos);
        // The level flip is the cell's, by the port's position.
        DDM_INST_PORT* p = index < 0 ? nullptr : inst->get_inst_port_by_index(static_cast<uint32_t>(index));
        slot.flipped = p && m2g_input_level_flipped(p);
        slot.index = index;
    }
    if (slot.index == k_no_port) return nullptr;
    DDM_INST_PORT* p = rec->port(static_cast<uint32_t>(slot.index));
    if (!p || !p->is_input()) M2G_DDM_INTERNAL_ERROR("inst_port->is_input()");
    // Pins never reach here: their loads are ports.
    if (flipped) *flipped = slot.flipped;
    return p;
}

int SGATE2DDM::input_index(int type, DDM_MODULE* cell, uint16_t pos) {
    int number = pos;
    if (type == CDB_SGATE_STATE_ENUM || type == CDB_SGATE_DFF_ENUM) {
        if (gtn_get_sgate_type(cell) != CDB_SGATE_DFF_ENUM)
            M2G_DDM_INTERNAL_ERROR("nlutil_get_sgate_type(instance) == CDB_SGATE_DFF_ENUM");
        int role = pos == CDB_ILLEGAL_PORT ? -1 : m2g_gate_dff_role_at(pos);
        number = role < 0 ? -1 : m2g_dff_input_of_role(static_cast<SGATE_REGISTER_ROLE>(role));
        if (type == CDB_SGATE_STATE_ENUM && number != 0) return k_no_port;
    } else if (const M2G_PRIM_KIND* kind = m2g_prim_kind(type); kind && kind->inputs[0] != M2G_NO_TERM) {
        number = -1;
        for (int k = 0; k < 9; ++k)
            if (kind->inputs[k] == pos) number = k;
    }
    int index = number < 0 ? -1 : gtn_get_prim_input_index(cell, static_cast<unsigned>(number));
    if (index < 0) M2G_DDM_INTERNAL_ERROR("inst_port->is_input()");
    return index;
}

DDM_INST_PORT* SGATE2DDM::get_oterm_inst_port(const CDB_SGATE_OTERM* t) {
    const CDB_SGATE_NODE* node = t->get_owner();
    const int type = static_cast<int>(node->get_sgate_type());
    if (type == CDB_SGATE_COMPONENT_ENUM || type == CDB_SGATE_OPERATOR_ENUM || type == CDB_SGATE_WYSIWYG_ENUM ||
        type == CDB_SGATE_SYNCHRONOUS_RAM_ENUM) {
        auto it = m_oterm_ports.find(t);
        return it == m_oterm_ports.end() ? nullptr : it->second;
    }
    const uint32_t k = node->get_position();
    NODE_REC* rec = k < m_node_instances.size() ? &m_node_instances[k] : nullptr;
    DDM_INSTANCE* inst = rec ? rec->inst : nullptr;
    if (!inst) M2G_DDM_INTERNAL_ERROR("instance");
    if (type == CDB_SGATE_STATE_ENUM) return nlutil_get_dff_oport(inst);
    const uint16_t pos = node->get_output_port_number(t);
    if (pos == CDB_ILLEGAL_PORT) M2G_DDM_INTERNAL_ERROR("inst_port->is_output()");
    INPUT_TABLE& table = node_table(*rec, type);
    if (pos >= table.outputs.size()) table.outputs.resize(static_cast<size_t>(pos) + 1, k_unknown);
    int& slot = table.outputs[pos];
    if (slot == k_unknown) slot = gtn_get_prim_output_index(inst->get_module(), pos);
    const int index = slot;
    DDM_INST_PORT* p = index < 0 ? nullptr : rec->port(static_cast<uint32_t>(index));
    if (!p || !p->is_output()) M2G_DDM_INTERNAL_ERROR("inst_port->is_output()");
    return p;
}

DDM_NET* SGATE2DDM::new_unique_net(const CDB_SGATE_NODE* node, uint32_t connections) {
    // The name is the node's own text: where its instance is named with
    // that text, the database's copy of it is read (and shared) instead.
    const uint32_t k = node->get_position();
    const NODE_REC* rec = k < m_node_instances.size() ? &m_node_instances[k] : nullptr;
    const char* stored = rec && rec->inst && rec->named_as_nets ? rec->inst->name_cstr() : nullptr;
    std::string name;
    if (!stored) {
        name = node->get_instance_name() ? std::string(node->get_instance_name()->name()) : node->get_string_name();
        if (name.empty()) name = "noname";
    }
    // Counted on until the name is free: a suffixed name may be taken too.
    M2G_NAME_SET::PROBE free =
        stored ? m_net_names.probe(stored, rec->name_hash) : m_net_names.probe(name);
    if (free.found) {
        const std::string base = stored ? std::string(stored) : name;
        stored = nullptr;
        do {
            name = base + "_" + std::to_string(m_net_counter++);
            free = m_net_names.probe(name);
        } while (free.found);
    }
    DDM_NET* net = stored ? DDM_NET::allocate_with_stored_name(m_current_module, stored)
                          : DDM_NET::allocate(m_current_module, name, false);
    if (connections) net->reserve_inst_ports(connections);
    // The set holds the net's own text, which the database keeps.
    m_net_names.place(free, net->name_cstr());
    return net;
}

DDM_PORT* SGATE2DDM::pin_port(const CDB_SGATE_NODE* node) {
    if (!m_ports_indexed) {
        // The first of a name, as find_port finds it.
        m_ports_by_name.reserve(m_current_module->iter_ports().size());
        for (DDM_PORT* p : m_current_module->iter_ports()) m_ports_by_name.emplace(p->get_name(), p);
        m_ports_indexed = true;
    }
    auto it = m_ports_by_name.find(node_instance_name(node));
    return it == m_ports_by_name.end() ? nullptr : it->second;
}

DDM_NET* SGATE2DDM::get_oterm_net(const CDB_SGATE_OTERM* t, uint32_t connections) {
    if (!t) return nullptr;
    const CDB_SGATE_NODE* node = t->get_owner();
    if (node->get_sgate_type() == CDB_SGATE_IO_ENUM) {
        DDM_PORT* port = pin_port(node);
        if (!port) M2G_DDM_INTERNAL_ERROR("port");
        if (!port->get_net()) port->connect(new_unique_net(node, connections));
        return port->get_net();
    }
    DDM_INST_PORT* p = get_oterm_inst_port(t);
    if (!p) M2G_DDM_INTERNAL_ERROR("net");
    if (!p->get_net()) p->connect_in_module(new_unique_net(node, connections));
    return p->get_net();
}

void SGATE2DDM::prefetch_fanout_chains(size_t at) {
    const size_t size = m_sgate_netlist->size();
    // The driver a step before it comes into reach: its block.
    if (const size_t far = at + k_chain_step * (k_chain_steps + 1); far < size) fetch_node(node_at(far));
    // The driver that comes into reach: its first loads.
    if (const size_t far = at + k_chain_step * k_chain_steps; far < size) {
        CHAIN& c = m_chains[far % k_chain_ring];
        c.count = 0;
        if (const CDB_SGATE_NODE* node = node_at(far)) {
            // Its name is asked whether it belongs to a group.
            if (const HDB_INSTANCE_NAME* iname = node->get_instance_name()) mem_fetch_line(iname);
            for (uint32_t o = 0, n = node->num_oterms(); o < n && c.count < k_chain_loads; ++o) {
                const CDB_SGATE_OTERM* out = node->get_oterm(o);
                if (const CDB_SGATE_ITERM* f = out ? out->get_first_fanout() : nullptr) {
                    __builtin_prefetch(f);
                    c.loads[c.count++] = f;
                }
            }
        }
    }
    // The terminals fetched a step ago: their nodes (and the load after the first).
    if (const size_t p = at + k_chain_step * 3; p < size) {
        CHAIN& c = m_chains[p % k_chain_ring];
        for (uint32_t k = 0, n = c.count; k < n; ++k) {
            __builtin_prefetch(c.loads[k]->get_owner());
            if (c.count < k_chain_loads)
                if (const CDB_SGATE_ITERM* next = c.loads[k]->get_next_fanout()) {
                    __builtin_prefetch(next);
                    c.loads[c.count++] = next;
                }
        }
    }
    // The nodes: their records.
    if (const size_t p = at + k_chain_step * 2; p < size) {
        const CHAIN& c = m_chains[p % k_chain_ring];
        for (uint32_t k = 0; k < c.count; ++k)
            if (const uint32_t pos = c.loads[k]->get_owner()->get_position(); pos < m_node_instances.size())
                __builtin_prefetch(&m_node_instances[pos]);
    }
    // The records: the inst ports and their instance.
    if (const size_t p = at + k_chain_step; p < size) {
        const CHAIN& c = m_chains[p % k_chain_ring];
        for (uint32_t k = 0; k < c.count; ++k)
            if (const uint32_t pos = c.loads[k]->get_owner()->get_position(); pos < m_node_instances.size()) {
                const NODE_REC& rec = m_node_instances[pos];
                if (rec.ports) {
                    __builtin_prefetch(rec.ports, 1);
                    __builtin_prefetch(rec.ports + rec.num_ports - 1, 1);
                }
            }
    }
}

void SGATE2DDM::scout_loads(LOAD_SCOUT& s, const CDB_SGATE_ITERM* current) const {
    if (s.count && s.at(0) == current) {
        s.head = (s.head + 1) % k_scout_ring;
        --s.count;
    }
    // One load further each step; two while the walk is not yet that far ahead.
    for (int more = s.count + 1 < k_scout_depth ? 2 : 1; more > 0 && s.count < k_scout_depth; --more) {
        const CDB_SGATE_ITERM* tail = s.count ? s.at(s.count - 1) : current;
        const CDB_SGATE_ITERM* next = tail->get_next_fanout();
        if (!next) break;
        mem_fetch_line(next);
        s.ring[(s.head + s.count++) % k_scout_ring] = next;
    }
    if (s.count >= 3 * k_scout_gap) fetch_node(s.at(3 * k_scout_gap - 1)->get_owner());
    if (s.count >= 2 * k_scout_gap)
        if (const uint32_t pos = s.at(2 * k_scout_gap - 1)->get_owner()->get_position(); pos < m_node_instances.size())
            mem_fetch_line(&m_node_instances[pos]);
    if (s.count >= k_scout_gap)
        if (const uint32_t pos = s.at(k_scout_gap - 1)->get_owner()->get_position(); pos < m_node_instances.size()) {
            const NODE_REC& rec = m_node_instances[pos];
            if (rec.ports) {
                mem_fetch_line(rec.ports);
                mem_fetch_line(rec.ports + rec.num_ports - 1);
            }
        }
}

void SGATE2DDM::create_ddm_connections() {
    std::map<const HDB_INSTANCE_NAME*, DDM_NET_BUS*> buses;
    const MEMORY_AHEAD memory(m_current_module->get_db(), m_sgate_netlist->size());
    // A small netlist stays in cache: its load chains are not fetched ahead.
    const bool fetch_ahead = m_sgate_netlist->size() >= M2G_FETCH_AHEAD_MIN;
    const size_t slot_batch = fetch_ahead ? k_slot_batch : 1;
    for (size_t at = 0; at < m_sgate_netlist->size(); ++at) {
        memory.at(at);
        if (fetch_ahead) prefetch_fanout_chains(at);
        // As for the instances: the net name set's slot for a driver a
        // little ahead (its net is named for it) is fetched now, by the
        // hash of its instance's name where the net takes that.
        if ((at & (slot_batch - 1)) == 0)
            for (size_t ahead = at + k_ahead; ahead < at + k_ahead + slot_batch; ++ahead) {
                if (ahead < m_node_instances.size() && m_node_instances[ahead].named_as_nets)
                    m_net_names.prefetch_hash(m_node_instances[ahead].name_hash);
                else if (std::string_view name = likely_name(ahead); !name.empty())
                    m_net_names.prefetch(name);
            }
        CDB_SGATE_NODE* node = node_at(at);
        if (!node) continue;
        const bool pin = node->get_sgate_type() == CDB_SGATE_IO_ENUM;
        for (uint32_t i = 0; i < node->num_iterms(); ++i) {
            CDB_SGATE_ITERM* t = node->get_iterm(i);
            if (!t || !t->is_vcc_or_gnd() || t->get_source()) continue;
            if (pin) {
                DDM_PORT* port = pin_port(node);
                if (!port || port->get_net()) M2G_DDM_INTERNAL_ERROR("port->get_net() == nullptr");
                port->connect(constant((t->is_vcc() != t->is_inverted())));
                gtn_set_port_invert(port, false);
                continue;
            }
            DDM_INST_PORT* p = get_iterm_inst_port(t);
            if (!p) {
                if (node->get_sgate_type() == CDB_SGATE_STATE_ENUM) continue;
                M2G_DDM_INTERNAL_ERROR("inst_port && inst_port->get_net() == nullptr");
            }
            if (p->get_net()) M2G_DDM_INTERNAL_ERROR("inst_port && inst_port->get_net() == nullptr");
            bool v = (t->is_vcc() != t->is_inverted()) != load_flipped(t, p);
            p->connect_in_module(constant(v));
            gtn_set_iport_invert(p, false);
        }
        for (uint32_t o = 0; o < node->num_oterms(); ++o) {
            CDB_SGATE_OTERM* out = node->get_oterm(o);
            if (!out || !out->has_fanout()) continue;
            const bool out_inv = out->is_inverted();
            // The driver and its loads: the net's list is made that big at
            // once (a big fanout, the clock's, still grows as it fills). In
            // a big netlist only the loads fetched with the driver are
            // counted: the walk further would wait for each one in turn.
            const uint32_t counted = fetch_ahead ? 2 : k_counted_loads;
            uint32_t connections = 1;
            const CDB_SGATE_ITERM* beyond = out->get_first_fanout();
            for (; beyond && connections <= counted; beyond = beyond->get_next_fanout()) ++connections;
            LOAD_SCOUT scout;
            const bool scouting = fetch_ahead && beyond;
            DDM_NET* net = get_oterm_net(out, connections);
            if (!net) M2G_DDM_INTERNAL_ERROR("net");
            if (const HDB_INSTANCE_NAME* iname = node->get_instance_name();
                !net->get_bus() && iname && iname->is_group_member()) {
                std::vector<int> indices;
                if (DDM_NET_BUS* bus = find_or_create_bus(node->get_instance_name(), net->get_name(), buses, &indices))
                    if (!bus->get_net(indices)) bus->set_net(indices, net);
            }
            // The loop changes the design model only: the fanout list is walked in place.
            for (CDB_SGATE_ITERM* f = out->get_first_fanout(); f; f = f->get_next_fanout()) {
                // The next load's terminal is on its way while this one is wired.
                if (scouting) scout_loads(scout, f);
                else __builtin_prefetch(f->get_next_fanout());
                const CDB_SGATE_NODE* load_node = f->get_owner();
                DDM_PORT* port = nullptr;
                DDM_INST_PORT* ip = nullptr;
                bool flipped = false;
                if (load_node->get_sgate_type() == CDB_SGATE_IO_ENUM) {
                    port = pin_port(load_node);
                    if (!port) M2G_DDM_INTERNAL_ERROR("port");
                } else {
                    ip = get_iterm_inst_port(f, &flipped);
                    if (!ip) {
                        // A state register's control feeds its machine, wired
                        // with the machine's registers.
                        if (load_node->get_sgate_type() == CDB_SGATE_STATE_ENUM) continue;
                        M2G_DDM_INTERNAL_ERROR("load without inst port");
                    }
                }
                DDM_NET* on = port ? port->get_net() : ip->get_net();
                if (on && on != net) {
                    forget_constant(net);
                    on->merge(net);
                    net = on;
                } else if (!on) {
                    if (port) port->connect(net);
                    else ip->connect_in_module(net);
                }
                bool inv = out_inv != f->is_inverted();
                if (ip) inv = inv != flipped;
                // Set either way: a reused target instance still carries the
                // marks of the nets it was on.
                if (port) gtn_set_port_invert(port, inv);
                else ip->set_inverted(inv);
            }
            if (!net->is_power() && !net->is_ground() && net->num_ports() + net->inst_ports().size() < 2)
                net->deallocate();
        }
    }
}

void SGATE2DDM::create_state_machine_registers() {
    for (auto& machine : m_sgate_hierarchy->get_machines()) {
        if (!machine) M2G_DDM_INTERNAL_ERROR("machine != nullptr");
        auto control = [&](CDB_SGATE_OTERM* t, bool inv, bool* inverted) {
            *inverted = inv != (t && t->is_inverted());
            return get_oterm_net(t);
        };
        bool clk_inv = false, ena_inv = false, rst_inv = false;
        DDM_NET* clk = control(machine->get_clk(), machine->clk_is_inverted(), &clk_inv);
        DDM_NET* ena = control(machine->get_clk_en(), machine->clk_en_is_inverted(), &ena_inv);
        DDM_NET* rst = control(machine->get_reset(), machine->reset_is_inverted(), &rst_inv);
        std::vector<DDM_INSTANCE*> states;
        for (CDB_SGATE_STATE* s : machine->get_states()) {
            DDM_INSTANCE* ff = instance_of(s);
            if (!ff) M2G_DDM_INTERNAL_ERROR("ff");
            states.push_back(ff);
            auto wire = [&](DDM_INST_PORT* p, DDM_NET* net, bool inv, const char* text) {
                if (!net) return;
                if (p->get_net()) M2G_DDM_INTERNAL_ERROR(text);
                p->connect(net);
                gtn_set_iport_invert(p, inv);
            };
            wire(nlutil_get_dff_clk(ff), clk, clk_inv, "clk_iport->get_net() == nullptr");
            wire(nlutil_get_dff_ena(ff), ena, ena_inv, "clk_en_iport->get_net() == nullptr");
            // The machine's reset is active low on the gate side when
            // recorded inverted; the design model's preset and clear act high.
            wire(s->is_reset_state() ? nlutil_get_dff_pre(ff) : nlutil_get_dff_clr(ff), rst, rst_inv,
                 "reset_iport->get_net() == nullptr");
        }
        replace_encoded_registers(*machine, states);
    }
}

void SGATE2DDM::replace_encoded_registers(const CDB_STATE_MACHINE& machine, const std::vector<DDM_INSTANCE*>& states) {
    const std::vector<CDB_SGATE_NODE*>& registers = machine.registers();
    for (size_t c = 0; c < registers.size(); ++c) {
        DDM_INSTANCE* reg = instance_of(registers[c]);
        if (!reg) reg = m_current_module->find_instance(node_instance_name(registers[c]));
        if (!reg) M2G_DDM_INTERNAL_ERROR("ddm_reg");
        // The states whose code has a 1 for this register.
        std::vector<DDM_INSTANCE*> selected;
        const std::vector<CDB_SGATE_STATE*>& nodes = machine.get_states();
        for (size_t k = 0; k < nodes.size(); ++k) {
            const std::vector<int>& code = nodes[k]->get_user_code();
            if (code.size() < registers.size())
                M2G_DDM_INTERNAL_ERROR("state->get_user_code().size() >= registers.size()");
            if (code[c] == 1) selected.push_back(states[k]);
        }
        const std::string reg_name = reg->get_name();
        DDM_INSTANCE* gate = nullptr;
        if (selected.empty()) {
            gate = nlutil_create_comb(m_current_module, CDB_COMB_OR, 1, reg_name + "~or", false);
            DDM_INST_PORT* in = gate->get_inst_port_by_index(
                static_cast<uint32_t>(gtn_get_prim_input_index(gate->get_module(), 0)));
            in->connect(nlutil_get_or_create_constant_net(m_current_module, false));
        } else {
            gate = nlutil_create_comb(m_current_module, CDB_COMB_OR, static_cast<unsigned>(selected.size()),
                                      reg_name + "~or", false);
            for (size_t i = 0; i < selected.size(); ++i) {
                DDM_INST_PORT* out = selected[i]->get_inst_port_by_index(
                    static_cast<uint32_t>(gtn_get_prim_output_index(selected[i]->get_module(), 0)));
                if (!out->get_net())
                    out->connect(DDM_NET::allocate(m_current_module, nlutil_create_name(selected[i]->get_name(), true),
                                                   false));
                DDM_INST_PORT* in = gate->get_inst_port_by_index(
                    static_cast<uint32_t>(gtn_get_prim_input_index(gate->get_module(), static_cast<unsigned>(i))));
                in->connect(out->get_net());
            }
        }
        DDM_INST_PORT* reg_out = reg->get_inst_port_by_index(
            static_cast<uint32_t>(gtn_get_prim_output_index(reg->get_module(), 0)));
        DDM_INST_PORT* gate_out = gate->get_inst_port_by_index(
            static_cast<uint32_t>(gtn_get_prim_output_index(gate->get_module(), 0)));
        if (DDM_NET* net = reg_out->get_net()) {
            reg_out->disconnect();
            if (DDM_NET* own = gate_out->get_net()) {
                forget_constant(net);
                own->merge(net);
            }
            else gate_out->connect(net);
        }
        if (DDM_INSTANCE_BUS* bus = reg->get_bus()) {
            for (int i = 0; i < bus->get_size(); ++i) {
                int index = bus->is_upwards() ? bus->get_left_index() + i : bus->get_left_index() - i;
                if ((*bus)[index] != reg) continue;
                bus->remove_instance(reg);
                bus->set_instance(index, gate);
                break;
            }
        }
        m2g_debug_msg(2, "Replaced DDM SM reg %s by comb or %s in module %s", reg_name.c_str(),
                      gate->get_name().c_str(), m_current_module->get_name().c_str());
        set_instance_of(registers[c], nullptr);
        for (DDM_INST_PORT* p : reg->iter_inst_ports())
            if (p->get_net()) p->disconnect();
        reg->deallocate();
        // The gate takes the register's name once the register is gone.
        gate->set_name(reg_name);
    }
}
