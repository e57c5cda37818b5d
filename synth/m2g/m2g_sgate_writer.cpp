// The design-model-to-gate converter: its driver, the gate nodes of the
// instances, the module's pins, state machines and the finishing steps.
#include <algorithm>
#include <cstring>
#include <set>

#include "acf/acf.h"
#include "cfg/cfg.h"
#include "ddmx/ddmx_writer.h"
#include "gen/gen.h"
#include "gtn/gtn.h"
#include "gtn/gtn_fsm.h"
#include "hdb/hdb.h"
#include "m2g_msg.h"
#include "m2g_sgate_internal.h"
#include "m2g_utils.h"
#include "sutil/sutil_wysiwyg.h"
#include "synth_nlutil.h"

namespace {

// Turned on by any one of the four dump switches; it controls just the debug messages in
// netlist_conversion.
const CFG_CACHED<bool> s_dump([] {
    return cfg_is_on("vesk_mega_dump") || cfg_is_on("synth_dump_minimal") || cfg_is_on("rtl_mega_dump") ||
           cfg_is_on("dni_mega_dump");
});
// Chooses whether create_pins runs before or after create_sgate_nodes, and with that whether pins
// or instances are added to the netlist first.
const CFG_CACHED_SWITCH s_create_pins_first("m2g_create_pins_first", true);
// Chooses the order in which create_bus_pins visits a bus. Component ports do not consult it and
// go from the right index to the left.
const CFG_CACHED_SWITCH s_lsb_to_msb("m2g_visit_ports_lsb_to_msb", true);

// Port direction as the pin and component-port directions share it.
int port_direction(bool in, bool out, bool bidir, const char* error) {
    // The numbers are cast straight to CDB_IO_TYPE and to CDB_SGATE_COMPONENT::PORT_DIR, so input
    // 0, output 1 and bidirectional 2 must stay in step with both enums.
    if (in) return 0;
    if (out) return 1;
    if (bidir) return 2;
    M2G_INTERNAL_ERROR(error);
}

// An absent property reads as an empty string, which create_node takes as no mode given. The
// property must hold text: std::get throws on another type.
std::string instance_string(const DDM_INSTANCE* inst, const char* name) {
    const DDM_PROP_VALUE* v = inst->find_property_ptr(name);
    return v ? std::get<std::string>(*v) : std::string();
}

// Whether an input the gate node has no terminal for reads its inactive
// value: unconnected, or on a constant net at the cell's default.
bool input_never_acts(const DDM_INST_PORT* iport) {
    const DDM_NET* net = iport->get_net();
    if (!net) return true;
    bool v = false;
    if (!nlutil_is_const(iport, &v)) return false;
    // A negative default means that the library names none, so a constant cannot be shown to be
    // inactive and the answer is false. With default 1 a constant 1 passes and a constant 0 does
    // not.
    int def = dms_get_lib_manager()->get_port_default(iport->get_inst()->get_module(), iport->get_index());
    return def >= 0 && v == (def == 1);
}

}  // namespace

DDM_SGATE::DDM_SGATE(DDM_DB* db, HDB_NAMESPACE* ns, HDB_NAMESPACE* flat_ns, DTU::OBJECT_MAPPER& name_mapper,
                     DTU::OBJECT_MAPPER& object_mapper)
    : m_ddm_db(db), m_namespace(ns), m_flat_namespace(flat_ns), m_name_mapper(name_mapper),
      m_object_mapper(object_mapper) {
    m_bus_machines.reserve(8);
    m_net_connected.reserve(61);
}

DDM_SGATE::~DDM_SGATE() = default;

// Entry point of the conversion. The writer lives for this one call, so its caches and instance
// lists never carry over to another module. The caller owns the returned hierarchy; null means
// that the conversion failed and its failure was posted.
CDB_SGATE_HIERARCHY* m2g_write_sgate_netlist(DDM_MODULE* module, HDB_NAMESPACE* ns, HDB_NAMESPACE* flat_ns,
                                             DTU::OBJECT_MAPPER& name_mapper, DTU::OBJECT_MAPPER& object_mapper) {
    if (!module) M2G_INTERNAL_ERROR("module");
    DDM_SGATE writer(module->get_db(), ns, flat_ns, name_mapper, object_mapper);
    if (!writer.m_ddm_db) M2G_INTERNAL_ERROR("m_ddm_db");
    if (!writer.m_namespace) M2G_INTERNAL_ERROR("m_namespace");
    if (!writer.m_flat_namespace) M2G_INTERNAL_ERROR("m_flat_namespace");
    return writer.netlist_conversion(module);
}

// Runs the steps in a fixed order: nodes, connections, primitive parameters, then constants,
// power-up values and machine checks. Connections need both pins and nodes, and constant
// propagation needs finished connections. The hierarchy owns the state machines, while the netlist
// is held separately until the steps have succeeded.
CDB_SGATE_HIERARCHY* DDM_SGATE::netlist_conversion(DDM_MODULE* module) {
    const bool dump = s_dump;
    GEN_PROFILER profile("M2G", "DDM_SGATE::netlist_conversion", 0x7fffffff);
    m_ddm_module = module;
    if (dump) m2g_debug_msg(2, "ddm2sgate: module %s", module->get_name().c_str());
    MSG_REPORT* report = msg_get_default_report();
    if (!report) M2G_INTERNAL_ERROR("msg_report != nullptr");
    // Errors posted before the conversion are not the conversion's.
    const int errors_before = report->get_msg_count(0);

    // The netlist goes first on every way out: its nodes point at the hierarchy.
    auto hierarchy = std::make_unique<CDB_SGATE_HIERARCHY>();
    auto netlist = std::make_unique<CDB_SGATE_NETLIST>();
    m_sgate_netlist = netlist.get();
    m_sgate_hierarchy = hierarchy.get();
    m_machines = &hierarchy->get_machines();
    hierarchy->set_instance_name(m_namespace->get_root());
    hierarchy->set_namespace(m_namespace);
    hierarchy->set_ddm_module(module);
    netlist->set_hierarchy(m_sgate_hierarchy);

    const bool pins_first = s_create_pins_first;
    if (pins_first) create_pins();
    bool ok = create_sgate_nodes();
    if (ok) {
        // Pins must exist before create_sgate_connections in either setting, so this is the last
        // point at which they can be made.
        if (!pins_first) create_pins();
        ok = create_sgate_connections();
        if (ok) ok = finish_primitive_nodes();
    }
    if (ok) {
        propagate_constants();
        apply_power_up_and_lgcell_assignments();
        check_state_machines();
        // After release the local pointer is empty, so the netlist is reached through the
        // hierarchy from here on, and the netlist.reset() below has nothing left to free.
        hierarchy->set_netlist(netlist.release());
        m_sgate_netlist = hierarchy->get_netlist();
        m_sgate_hierarchy->set_hierarchy_pointers();
        if (dump) m2g_debug_msg(2, "ddm2sgate: %zu nodes", m_sgate_netlist->node_count());
    }
    // A step may post an error and still return true, so the count is compared as well. With 3
    // errors before the conversion and 4 now, the result is discarded although ok is true.
    if (!ok || report->get_msg_count(0) != errors_before) {
        // Nothing of the conversion survives, and the caller's mapper
        // keeps no pointer into it.
        forget_recorded_objects();
        // The netlist is destroyed ahead of the hierarchy that its nodes point at, the same order
        // in which the locals would be destroyed.
        netlist.reset();
        hierarchy.reset();
        m_sgate_netlist = nullptr;
        m_sgate_hierarchy = nullptr;
        m2g_post(M2G_MSG::EM2G_CONVERSION_FAILED(module->get_name()));
        return nullptr;
    }
    m_sgate_netlist = nullptr;
    return hierarchy.release();
}

// Clears the mapper in two passes: the separately recorded keys, then the instances and ports that
// have a node. The node tables are reset last, because node_of reads them to decide what has to be
// cleared. The nodes may already have been deleted, so their pointers are compared with null but
// not followed.
void DDM_SGATE::forget_recorded_objects() {
    for (const void* key : m_recorded) m_object_mapper.clear_gate_slots(key);
    m_recorded.clear();
    for (DDM_INSTANCE* inst : m_ddm_module->iter_instances())
        if (node_of(inst)) m_object_mapper.clear_gate_slots(inst);
    for (DDM_PORT* port : m_ddm_module->iter_ports())
        if (node_of(port)) m_object_mapper.clear_gate_slots(port);
    m_inst_nodes.reset();
    m_port_nodes.clear();
}

bool DDM_SGATE::module_is_primitive(const DDM_MODULE* m) {
    // Asked for every output of every instance, mostly of a few cells in a
    // row; cells do not change during the conversion.
    if (m != m_last_cell) {
        // The cache holds a single cell. It pays off when neighbouring instances share one, and it
        // needs no invalidation during a conversion.
        m_last_cell = m;
        m_last_cell_primitive = m2g_module_is_primitive(m);
    }
    return m_last_cell_primitive;
}

CDB_SGATE_NODE* DDM_SGATE::node_of(const DDM_INSTANCE* inst) const {
    // Instances of another module (none on this module's nets) are looked up.
    if (inst->get_parent() != m_ddm_module) return m_object_mapper.find_node(inst);
    // Slots index the table directly, which avoids a mapper lookup. A slot past the end belongs to
    // an instance that has no node recorded yet, so the answer is null.
    const uint32_t slot = inst->get_slot();
    return slot < m_inst_nodes.size() ? m_inst_nodes[slot].node : nullptr;
}

// Works like the instance overload, but indexed by port index; ports of another module go through
// the mapper.
CDB_SGATE_NODE* DDM_SGATE::node_of(const DDM_PORT* port) const {
    if (port->get_parent() != m_ddm_module) return m_object_mapper.find_node(port);
    const auto index = static_cast<size_t>(port->get_index());
    return index < m_port_nodes.size() ? m_port_nodes[index] : nullptr;
}

// Writes the node to both the mapper, which outlives this writer, and the local table that node_of
// reads. Setting one without the other would make the two lookups disagree.
void DDM_SGATE::record_node(DDM_INSTANCE* inst, CDB_SGATE_NODE* node) {
    m_object_mapper.set_node(inst, node);
    const uint32_t slot = inst->get_slot();
    if (slot >= m_inst_nodes.size()) {
        // The table starts with one entry per instance, but a slot number can exceed the instance
        // count. Growth at least doubles: size 100 and slot 120 give max(121, 200) = 200 entries.
        MEM_LARGE_ARRAY<INST_ENTRY> more(std::max<size_t>(slot + 1, 2 * m_inst_nodes.size()));
        if (!m_inst_nodes.empty()) std::memcpy(more.data(), m_inst_nodes.data(), m_inst_nodes.size() * sizeof(INST_ENTRY));
        m_inst_nodes = std::move(more);
    }
    // The cell's terminal layout is stored beside the node, so later steps can reach both with one
    // read of the table.
    m_inst_nodes[slot] = INST_ENTRY{node, node ? find_cell_terms(static_cast<int>(node->get_sgate_type()), inst->get_module()) : nullptr};
}

void DDM_SGATE::record_node(DDM_PORT* port, CDB_SGATE_NODE* node) {
    m_object_mapper.set_node(port, node);
    const auto index = static_cast<size_t>(port->get_index());
    // Starts empty and at least doubles, so ports may be recorded in any order without a resize
    // for each one. Index 0 on an empty table gives size 1.
    if (index >= m_port_nodes.size()) m_port_nodes.resize(std::max<size_t>(index + 1, 2 * m_port_nodes.size()));
    m_port_nodes[index] = node;
}

// Checks the finished machines before the hierarchy is handed out: the declared state count equals
// the list's length, a reset state is set and flagged, states point back to their machine, and no
// second state is flagged as reset. A violation is an internal error, not a posted message.
void DDM_SGATE::check_state_machines() {
    for (auto& machine : *m_machines) {
        if (!machine) M2G_INTERNAL_ERROR("machine != 0");
        if (machine->get_num_states() != static_cast<int>(machine->get_states().size()))
            M2G_INTERNAL_ERROR("machine->get_num_states() == machine->get_states().size()");
        if (!machine->get_reset_state()) M2G_INTERNAL_ERROR("machine->get_reset_state() != 0");
        if (!machine->get_reset_state()->is_reset_state())
            M2G_INTERNAL_ERROR("machine->get_reset_state()->is_reset_state()");
        for (CDB_SGATE_STATE* state : machine->get_states()) {
            if (state->get_machine() != machine.get()) M2G_INTERNAL_ERROR("state->get_machine() == machine");
            if (state->is_reset_state() && state != machine->get_reset_state())
                M2G_INTERNAL_ERROR("state == machine->get_reset_state()");
        }
    }
}

void DDM_SGATE::post_instance_error(DDM_INSTANCE* inst, const std::string& what) {
    m2g_post_conversion_error(inst->get_name(), inst->get_module()->get_name(), what);
}

// ---------------------------------------------------------------------------
// Nodes

bool DDM_SGATE::create_sgate_nodes() {
    // Machines come before the nodes, because create_node attaches each state flip-flop to a
    // machine that must already be in m_bus_machines.
    create_state_machines();
    const size_t count = m_ddm_module->num_instances();
    m_inst_nodes = MEM_LARGE_ARRAY<INST_ENTRY>(count);
    // The current count is added because pins may already be in the netlist.
    m_sgate_netlist->reserve_nodes(m_sgate_netlist->node_count() + count);
    // A big module's new memory is made ready beside the walk (mem_large.h):
    // the node entries now; the pool's and the mapper's blocks once the first
    // instances show how much each takes. The lists noted for the finishing
    // steps get room for every instance at once (untouched until filled).
    const bool big = count >= M2G_MEMORY_AHEAD_MIN;
    constexpr size_t k_sampled = 4096;
    // Taken before the loop, so that pool memory used by pins and state machines is not counted as
    // instance memory.
    const size_t pool_at_start = cdb_pool_bytes_in_use();
    if (big) {
        mem_prefault_range(m_inst_nodes.data(), count * sizeof(INST_ENTRY));
        for (std::vector<DDM_INSTANCE*>* list : {&m_dff_instances, &m_lgcell_instances, &m_wysiwyg_instances}) {
            list->reserve(count);
            mem_advise_huge_pages(list->data(), count * sizeof(DDM_INSTANCE*));
        }
        for (std::vector<CDB_SGATE_NODE*>* list : {&m_buffer_nodes, &m_io_buf_nodes}) {
            list->reserve(count);
            mem_advise_huge_pages(list->data(), count * sizeof(CDB_SGATE_NODE*));
        }
    }
    size_t made = 0;
    bool ok = true;
    // Four walks run ahead of this one and fetch into cache, in stages,
    // what an instance's turn reads at random places of a big model: the
    // instance; its inst ports (where the instance says they are); then the
    // mapper buckets of its name, of its first output's name and of its
    // node; then those name entries.
    // A small module is fetched too: on a loaded machine it does not stay
    // in cache.
    const auto walk = m_ddm_module->iter_instances();
    const auto end = walk.end();
    auto far = walk.begin(), mid = far, near = far;
    // Finds the first inst port that is not an input, the one whose name entry is worth fetching
    // early. It reads the inst ports themselves, so it should run after fetch_iports has asked for
    // them.
    auto first_output = [](const DDM_INSTANCE* inst) -> const DDM_INST_PORT* {
        for (uint32_t k = 0; k < inst->num_inst_ports(); ++k)
            if (const DDM_INST_PORT* p = inst->get_inst_port_by_index(k); p && !p->is_input()) return p;
        return nullptr;
    };
    auto fetch_instance = [](const DDM_INSTANCE* inst) { __builtin_prefetch(inst); };
    auto fetch_iports = [](const DDM_INSTANCE* inst) { __builtin_prefetch(inst->inst_port_memory()); };
    auto fetch_buckets = [&](const DDM_INSTANCE* inst) {
        m_name_mapper.prefetch_bucket(inst);
        m_object_mapper.prefetch_bucket(inst);
        if (const DDM_INST_PORT* out = first_output(inst)) m_name_mapper.prefetch_bucket(out);
    };
    auto fetch_entries = [&](const DDM_INSTANCE* inst) {
        m_name_mapper.prefetch_entry(inst);
        if (const DDM_INST_PORT* out = first_output(inst)) m_name_mapper.prefetch_entry(out);
    };
    // The distances shrink from stage to stage, because each stage reads what an earlier one
    // fetched. While instance 0 is handled, instance 16 is fetched, then the inst ports of 8, the
    // buckets of 4 and the name entries of 2.
    constexpr int k_farthest = 16, k_far = 8, k_mid = 4, k_near = 2;
    auto farthest = far;
    // These loops prime the walks for the first instances. The end tests keep a module with fewer
    // instances than a walk's distance from running past its end.
    for (int k = 0; k < k_farthest && farthest != end; ++k, ++farthest) fetch_instance(*farthest);
    for (int k = 0; k < k_far && far != end; ++k, ++far) fetch_iports(*far);
    for (int k = 0; k < k_mid && mid != end; ++k, ++mid) fetch_buckets(*mid);
    for (int k = 0; k < k_near && near != end; ++k, ++near) fetch_entries(*near);
    for (auto at = walk.begin(); at != end; ++at) {
        DDM_INSTANCE* inst = *at;
        if (farthest != end) fetch_instance(*farthest), ++farthest;
        if (far != end) fetch_iports(*far), ++far;
        if (mid != end) fetch_buckets(*mid), ++mid;
        if (near != end) fetch_entries(*near), ++near;
        if (big && ++made == k_sampled) {
            // Cannot wrap below zero: the counter reaches k_sampled only if the module has at
            // least that many instances.
            const size_t rest = count - k_sampled;
            const size_t pool_now = cdb_pool_bytes_in_use();
            // The sample gives an average per instance, scaled to those that remain. If 4096
            // instances used 8,192,000 bytes, that is 2000 each, and 10,000 remaining ones call
            // for 20,000,000. A pool that did not grow gives 0 instead of a wrapped difference.
            const size_t pool = pool_now > pool_at_start ? (pool_now - pool_at_start) / k_sampled * rest : 0;
            mem_prefault_large(cdb_pool_fresh_bytes(pool) + rest * sizeof(DTU::OBJECT_MAPPER::ENTRY));
        }
        const int type = gtn_get_sgate_type(inst);
        CDB_SGATE_NODE* node = create_node(inst, type);
        if (!node) {
            // The walk goes on after a failure, so that one run reports the problems of later
            // instances too. The nodes made are deleted after the loop.
            ok = false;
            continue;
        }
        DDMX_WRITER::restore_sgate_node_data(inst, node);
        if (gtn_get_is_from_user(inst)) {
            // The bit is added to whatever the byte already holds. propagate_constants later reads
            // it and leaves such buffers alone.
            node->set_flag_byte(node->get_flag_byte() | CDB_NODE_BYTE_FROM_USER);
            if (node->is_wysiwyg()) static_cast<CDB_SGATE_WYSIWYG*>(node)->set_mode(119);
        }
        record_node(inst, node);
        note_for_finishing(inst, type, node);
        m_sgate_netlist->add_node(node, true);
        node->set_string_name(inst->name_cstr());
        node->set_hierarchy(m_sgate_hierarchy);
        HDB_INSTANCE_NAME* iname = m_name_mapper.find_iname(inst);
        if (!iname) M2G_INTERNAL_ERROR("iname");
        // An instance may carry a group name just when that name has a group object and no
        // members; other group names are refused.
        if (iname->is_group() && !(iname->get_group() && iname->get_members().empty()))
            M2G_INTERNAL_ERROR("!iname->is_group() || (iname->is_group() && iname->get_group() && !iname->get_members(&membs))");
        node->set_instance_name(iname);
        // Atoms get their terminals mapped individually, because later lookups find them in the
        // mapper. Components create their ports by name, and the remaining types need just names
        // for output terminals that already exist.
        if (inst->get_module()->is_atom()) {
            if (node->get_sgate_type() == CDB_SGATE_DYNAMIC_ATOM_ENUM)
                map_dynamic_atom_terms(static_cast<CDB_SGATE_DYNAMIC_ATOM*>(node), inst);
            else if (node->get_sgate_type() == CDB_SGATE_LUT_ENUM) map_lut_terms(node, inst);
            else map_wysiwyg_terms(static_cast<CDB_SGATE_WYSIWYG*>(node), inst);
        } else if (node->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM) {
            create_component_ports(static_cast<CDB_SGATE_COMPONENT*>(node), inst);
        } else {
            name_node_oterms(inst, node, iname);
        }
        apply_input_defaults(inst, node);
    }
    // Runs after the loop because a machine's state list needs the nodes of its whole bus,
    // whatever order the instances came in.
    if (!m_machines->empty()) complete_state_machines();
    if (ok) return true;
    // This covers every live node in the netlist, including pins if they were made first. The
    // mapper still holds their addresses until netlist_conversion calls forget_recorded_objects.
    for (CDB_SGATE_NODE* node : m_sgate_netlist->live_nodes()) m_sgate_netlist->delete_node(node);
    return false;
}

// Sorts the instance into the lists that the finishing steps walk, so those steps need not visit
// the whole module again. Buffers and IO buffers are chosen by the node that was made, the other
// lists by the design model's type.
void DDM_SGATE::note_for_finishing(DDM_INSTANCE* inst, int type, CDB_SGATE_NODE* node) {
    switch (node->get_sgate_type()) {
    case CDB_SGATE_BUFFER_ENUM: m_buffer_nodes.push_back(node); break;
    case CDB_SGATE_IO_BUF_ENUM: m_io_buf_nodes.push_back(node); break;
    default: break;
    }
    // State flip-flops land here too, since the design type is the same;
    // apply_power_up_and_lgcell_assignments skips them by node type.
    if (type == CDB_SGATE_DFF_ENUM) m_dff_instances.push_back(inst);
    else if (type == CDB_SGATE_WYSIWYG_ENUM) m_wysiwyg_instances.push_back(inst);
    else if (type == CDB_SGATE_BUFFER_ENUM && nlutil_get_buffer_type(inst->get_module()) == CDB_BUFFER_LGCELL)
        m_lgcell_instances.push_back(inst);
}

// Makes the bare gate node for an instance; the caller records it, adds it to the netlist and
// names it. Null means that an error was posted for this instance, while a type that should not
// occur is an internal error.
CDB_SGATE_NODE* DDM_SGATE::create_node(DDM_INSTANCE* inst, int type) {
    DDM_MODULE* module = inst->get_module();
    switch (type) {
    case CDB_SGATE_BUFFER_ENUM: return new CDB_SGATE_BUFFER(nullptr, nlutil_get_buffer_type(module));
    case CDB_SGATE_COMB_ENUM: {
        // Gates of one cell come in runs: its kind and width are read once a run.
        if (module != m_comb_cell) {
            m_comb_cell = module;
            m_comb_type = nlutil_get_comb_type(module);
            m_comb_inputs = static_cast<int>(gtn_get_prim_num_inputs(module));
        }
        // The node is allocated with room for its inputs and one output, so the room given here
        // must agree with the input count passed to the constructor.
        auto* comb = new (CDB_SGATE_NODE_ROOM{static_cast<uint32_t>(m_comb_inputs), 1})
            CDB_SGATE_COMB(nullptr, static_cast<CDB_COMB_TYPE>(m_comb_type), m_comb_inputs);
        // The flag is toggled, not set, so an inversion already present on the output and one from
        // the instance cancel out.
        if (nlutil_comb_is_inverted(inst)) comb->get_oterm(0)->set_flags(comb->get_oterm(0)->get_flags() ^ CDB_TERM_INVERTED);
        return comb;
    }
    case CDB_SGATE_DFF_ENUM:
    case CDB_SGATE_LATCH_ENUM: {
        // Inputs the gate node has no terminal for must never act. An open
        // input never does; the net of a connected one is read only when it
        // has no terminal (one with a terminal may carry anything).
        for (uint32_t index = 0; index < inst->num_inst_ports(); ++index) {
            DDM_INST_PORT* p = inst->get_inst_port_by_index(index);
            if (!p || !p->is_input() || !p->get_net()) continue;
            const int k = m2g_input_number(p);
            // A flip-flop input has a terminal if the gate flip-flop knows its role; a latch input
            // has one if its table slot is filled. For a latch, inputs 0 and 1 pass, and input 2
            // must be shown to be inactive.
            bool has_term = k >= 0 && (type == CDB_SGATE_DFF_ENUM
                                           ? k < M2G_DFF_INPUTS && m2g_gate_dff_has_role(m2g_dff_input(k).role)
                                           : k < 9 && m2g_prim_kind(type)->inputs[k] != M2G_NO_TERM);
            // Refusing here is what allows node_iterm to return null for such an input later: the
            // lost connection cannot change the circuit's behaviour.
            if (!has_term && !input_never_acts(p)) {
                post_instance_error(inst, "its input " + p->get_name() + " has no form in the gate netlist");
                return nullptr;
            }
        }
        if (type == CDB_SGATE_LATCH_ENUM) {
            auto* latch = new CDB_SGATE_LATCH(nullptr);
            // An absent property leaves the latch's emulation as constructed. A value other than
            // the two known modes is an internal error.
            std::string mode = instance_string(inst, "GTN:APP:EMULATION_MODE");
            if (mode == "RDB") latch->set_emulation(1);
            else if (mode == "RWB") latch->set_emulation(3);
            else if (!mode.empty()) {
                // Nothing else owns the latch yet, so it is freed before the error is raised.
                delete latch;
                M2G_INTERNAL_ERROR("value == \"\"");
            }
            return latch;
        }
        CDB_SGATE_DFF* ff = nullptr;
        if (gtn_get_is_state_ff(inst)) {
            auto* state = new CDB_SGATE_STATE(nullptr);
            // Attaching happens at creation, so the machine's reset state is known as soon as its
            // flip-flop has a node.
            attach_state_node(inst, state);
            ff = state;
        } else {
            ff = new CDB_SGATE_DFF(nullptr);
        }
        return ff;
    }
    case CDB_SGATE_IO_BUF_ENUM: return new CDB_SGATE_IO_BUF(nullptr, nlutil_get_io_buf_type(module));
    case CDB_SGATE_STATE_ENUM: M2G_INTERNAL_ERROR("DDM_SGATE: Unexpected sgate type CDB_SGATE_STATE_ENUM");
    case CDB_SGATE_MUX_ENUM: return new CDB_SGATE_MUX(nullptr);
    case CDB_SGATE_CARRY_SUM_ENUM: return new CDB_SGATE_CARRY_SUM(nullptr);
    case CDB_SGATE_TRI_BUS_ENUM: return new CDB_SGATE_TRI_BUS(nullptr);
    case CDB_SGATE_OPERATOR_ENUM: {
        auto* op = new CDB_SGATE_OPERATOR(nullptr, nlutil_get_oper_type(module));
        if (nlutil_is_signed(inst)) op->set_signed(true);
        if (op->get_oper_type() == CDB_OPER_MULTIPLY) op->set_dedicated_hardware(nlutil_get_dedicated_hardware_type(inst));
        // The operand ports in the gate operator's order; both data ports
        // always, as the operator expansion reads them.
        size_t count = 0;
        const M2G_OPER_PORT* ports = m2g_oper_ports(&count);
        for (size_t k = 0; k < count; ++k) {
            const M2G_OPER_PORT& p = ports[k];
            DDM_PORT_BUS* bus = module->find_port_bus(p.name);
            // A port found as a bus gives its size, a single port gives 1, and a missing one gives
            // 0.
            uint32_t width = bus ? static_cast<uint32_t>(bus->get_size()) : module->find_port(p.name) ? 1 : 0;
            bool data = p.type == CDB_OPER_PORT_DATA_A || p.type == CDB_OPER_PORT_DATA_B;
            // The two data ports are added even with width 0, while other missing ports are left
            // out.
            if (width || data) op->add_port(p.type, p.is_output, width);
        }
        return op;
    }
    case CDB_SGATE_COMPONENT_ENUM:
        if (module->is_atom()) return create_primitive_node(inst);
        return create_component_node(inst);
    case CDB_SGATE_ASYNCHRONOUS_RAM_ENUM:
        post_instance_error(inst, "asynchronous RAMs have no gate form");
        return nullptr;
    case CDB_SGATE_WYSIWYG_ENUM:
        if (module->is_atom()) return create_primitive_node(inst);
        return create_component_node(inst);
    case CDB_SGATE_SYNCHRONOUS_RAM_ENUM: return create_sync_ram_node(inst);
    default:
        report_translation_problem(inst->get_name(), nlutil_get_string_type_name(inst));
    }
}

void DDM_SGATE::report_translation_problem(const std::string& instance_name, const std::string& type_name) {
    M2G_INTERNAL_ERROR(m2g_safe_sprintf("Unexpected DDM_SGATE translation problem for instance %s of type %s",
                                        instance_name.c_str(), type_name.c_str()));
}

// Builds a component node that carries the module's library name and parameters. Its ports are not
// made here: create_component_ports adds them after the node has its instance name, which port
// naming needs.
CDB_SGATE_NODE* DDM_SGATE::create_component_node(DDM_INSTANCE* inst) {
    DDM_MODULE* module = inst->get_module();
    auto* c = new CDB_SGATE_COMPONENT(nullptr, true);
    // The primitive flag is cleared first, so its final value depends on this module alone and not
    // on the constructor's default.
    uint8_t flags = c->get_component_flags() & ~CDB_SGATE_COMPONENT::FLAG_PRIMITIVE;
    if (module->get_type() == DDM_MODULE::BLACKBOX || nlutil_represents_wys_or_prim(inst))
        flags |= CDB_SGATE_COMPONENT::FLAG_PRIMITIVE;
    if (gtn_get_has_ordered_ports(module)) flags |= CDB_SGATE_COMPONENT::FLAG_ORDERED_PORTS;
    c->set_component_flags(flags);
    if (std::string lib = gtn_get_library_name(module); !lib.empty()) c->set_library_name(lib);
    // Module parameters "GTN:PARAM:<name>" become the component's.
    for (const auto& [name, value] : module->iter_properties()) {
        // The prefix is 10 characters long, and the length test also drops a property with nothing
        // after it. "GTN:PARAM:WIDTH" becomes the parameter "WIDTH".
        if (name.size() <= 10 || name.compare(0, 10, "GTN:PARAM:") != 0) continue;
        const std::string* text = std::get_if<std::string>(&value);
        if (!text) M2G_INTERNAL_ERROR("opt");
        c->set_parameter(name.substr(10), *text, gtn_get_parameter_kind(module, name.substr(10)));
    }
    return c;
}

// Names the outputs of nodes that are neither atoms nor components. It must run before connections
// are made, since an output that already has fanout is an internal error.
void DDM_SGATE::name_node_oterms(DDM_INSTANCE* inst, CDB_SGATE_NODE* node, HDB_INSTANCE_NAME* iname) {
    const int type = static_cast<int>(node->get_sgate_type());
    // An operator's outputs are named last first.
    const bool reverse = type == CDB_SGATE_OPERATOR_ENUM;
    // State nodes have no row of their own in the primitive table and borrow the flip-flop's, so
    // they are named by the same rule.
    const M2G_PRIM_KIND* kind = m2g_prim_kind(type == CDB_SGATE_STATE_ENUM ? static_cast<int>(CDB_SGATE_DFF_ENUM) : type);
    const uint32_t n = inst->num_inst_ports();
    for (uint32_t k = 0; k < n; ++k) {
        DDM_INST_PORT* p = inst->get_inst_port_by_index(reverse ? n - 1 - k : k);
        if (!p || p->is_input()) continue;
        CDB_SGATE_OTERM* t = driver_oterm(p, node);
        if (!t) M2G_INTERNAL_ERROR("oterm");
        if (t->has_fanout()) M2G_INTERNAL_ERROR("Driver oterm already connected");
        // For kinds marked named_by_instance, the preferred output takes the instance's own name
        // without a lookup. Other outputs go through name_oterm.
        if (t == node->get_preferred_oterm() && kind && kind->named_by_instance) t->set_instance_name(iname);
        else name_oterm(t, p, iname, false);
    }
}

// Picks an output's name from one of three sources: the net name requested on a primitive's port,
// the component rules, or the name mapper. If the chosen source yields nothing, the terminal falls
// back to the node's name. n is the node's instance name, and child names are made under its
// parent.
void DDM_SGATE::name_oterm(CDB_SGATE_OTERM* t, DDM_INST_PORT* p, HDB_INSTANCE_NAME* n, bool is_component) {
    HDB_INSTANCE_NAME* r = nullptr;
    std::string primitive_net_name;
    // A primitive takes this branch even when it requests no name, or when the module is the top
    // one. The name then stays null and the fallback below applies.
    if (module_is_primitive(p->get_inst()->get_module()) && m2g_get_primitive_net_name(p, &primitive_net_name)) {
        // A device primitive's output may take the net name its inst port
        // asks for, except directly in the top module.
        if (!primitive_net_name.empty() && !m_ddm_module->is_top_module())
            r = find_or_create_child_name(n->get_parent(), primitive_net_name, false);
    } else if (is_component) {
        const DDM_PROP_VALUE* v = p->get_inst()->find_property_ptr("synth::use_net_name_on_iport");
        // For a component, a requested net name wins. Otherwise the preferred output takes the
        // node's name, an output with fanout gets a synthesized name based on the port, and an
        // unused one gets a synthesized name made from the node's name.
        std::optional<DDM_PROP_VALUE> own = p->find_property("synth::use_net_name_on_iport");
        std::string s = own ? std::get<std::string>(*own) : std::string();
        (void)v;
        if (!s.empty()) r = find_or_create_child_name(n->get_parent(), s, false);
        else if (t == t->get_owner()->get_preferred_oterm()) r = n;
        else if (nlutil_has_fanout(p)) r = find_or_create_child_name(n->get_parent(), p->get_port()->get_name(), true);
        else r = n->create_synthesized_name(p->get_port()->get_name(), false, true);
    } else {
        r = m_name_mapper.find_iname(p);
    }
    if (!r) {
        t->set_instance_name(n);
        // The flag records that a secondary output has borrowed the node's name.
        // m2g_fix_preferred_oterm_name relies on it to tell borrowed names from own ones.
        if (t != t->get_owner()->get_preferred_oterm()) t->set_flag_bits(CDB_TERM_SHARED_NAME);
        return;
    }
    if (r->is_group() && !(r->get_group() && r->get_members().empty()))
        M2G_INTERNAL_ERROR(m2g_safe_format("Can't set group name {} on oterm of sgate {} {}", r->get_short_hpath(),
                                           t->get_owner()->get_string_type_name(), t->get_owner()->get_debug_name()));
    t->set_instance_name(r);
}

// Reuses a child of that name if the parent has one and creates it otherwise, so repeated requests
// for the same text lead to the same child. With synthesized set, the result is a new name below
// that child, not the child itself.
HDB_INSTANCE_NAME* DDM_SGATE::find_or_create_child_name(HDB_INSTANCE_NAME* parent, const std::string& text,
                                                        bool synthesized) {
    HDB_INSTANCE_NAME* i = parent->find_in_children(text, 1);
    if (!i) {
        i = m_namespace->create_instance_name(parent, text);
        if (!i) M2G_INTERNAL_ERROR("iname");
        i->set_flag(0x1102);
    }
    // A group name cannot stand for one terminal. Null sends name_oterm to its fallback, the
    // node's own name.
    if (i->is_group()) {
        if (m2g_debug_msg_enabled(2))
            m2g_debug_msg(2, "%s", m2g_safe_format("Trying to use group name {} as an oterm name but that's bad",
                                                   i->get_short_hpath()).c_str());
        return nullptr;
    }
    if (!synthesized) return i;
    i->set_flag(0x1102 | 0x4000);
    return i->create_synthesized_name("", true, false);
}

// ---------------------------------------------------------------------------
// Pins and component ports

void DDM_SGATE::create_pins() {
    // Buses are handled whole when their first port turns up, and the set keeps the bus's other
    // ports from creating their pins again.
    std::set<const DDM_PORT_BUS*> done;
    for (DDM_PORT* port : m_ddm_module->iter_ports()) {
        DDM_PORT_BUS* bus = port->get_bus();
        if (!bus) create_pin(port);
        else if (done.insert(bus).second) create_bus_pins(bus);
    }
}

void DDM_SGATE::create_bus_pins(DDM_PORT_BUS* bus) {
    if (!s_lsb_to_msb) {
        for (DDM_PORT* port : bus->iter_ports()) create_pin(port);
        return;
    }
    const int left = bus->get_left_index(), right = bus->get_right_index();
    // The walk starts at the right index and ends at the left one, whichever is larger: [7:0]
    // gives 0 up to 7, and [0:7] gives 7 down to 0. The exit test stands after the body, so a
    // one-bit bus is visited once.
    const int step = left > right ? 1 : -1;
    for (int i = right;; i += step) {
        // An index without a port is skipped, so a bus with gaps is accepted.
        if (DDM_PORT* port = bus->get_port(i)) create_pin(port);
        if (i == left) break;
    }
}

// Makes the pin node with the port's name and records it, so that get_pin_oterm and get_pin_iterm
// can find it. The port needs an entry in the name mapper, and that entry must not be a group.
void DDM_SGATE::create_pin(DDM_PORT* port) {
    int dir = port_direction(port->is_input(), port->is_output(), port->is_bidir(), "Unknown port type during extraction");
    auto* pin = new CDB_SGATE_IO(uint32_t{0}, static_cast<CDB_IO_TYPE>(dir));
    pin->set_string_name(port->get_name());
    pin->set_hierarchy(m_sgate_hierarchy);
    HDB_INSTANCE_NAME* iname = m_name_mapper.find_iname(port);
    if (!iname) M2G_INTERNAL_ERROR("iname");
    if (iname->is_group()) M2G_INTERNAL_ERROR("!iname->is_group()");
    pin->set_instance_name(iname);
    if (CDB_SGATE_OTERM* t = pin->get_oterm(0)) t->set_instance_name(iname);
    bool initial = false;
    // Only input pins take a power-up level, and only when the port has an initial value;
    // otherwise the pin keeps the level it was constructed with.
    if (dir == 0 && gtn_has_initial_value(port, &initial))
        pin->set_power_up(initial ? CDB_SGATE_IO::PIN_POWER_UP_HIGH : CDB_SGATE_IO::PIN_POWER_UP_LOW);
    m_sgate_netlist->add_node(pin, true);
    record_node(port, pin);
}

// Creates the component's ports from the instance's inst ports, a bus at a time from right index
// to left. The instance name must already be set on the node, because the output names are derived
// from it.
void DDM_SGATE::create_component_ports(CDB_SGATE_COMPONENT* c, DDM_INSTANCE* inst) {
    if (!c->is_port_prototype_known()) M2G_INTERNAL_ERROR("sgate_component->is_port_prototype_known()");
    std::set<const DDM_PORT_BUS*> done;
    for (DDM_INST_PORT* p : inst->iter_inst_ports()) {
        DDM_PORT_BUS* bus = p->get_port()->get_bus();
        if (!bus) {
            create_component_port(c, p);
            continue;
        }
        if (!done.insert(bus).second) continue;
        const int left = bus->get_left_index(), right = bus->get_right_index();
        const int step = left > right ? 1 : -1;
        for (int i = right;; i += step) {
            if (DDM_PORT* port = bus->get_port(i)) create_component_port(c, inst->get_inst_port_for_port(port));
            if (i == left) break;
        }
    }
}

// Asking for the port by name supplies its terminals. A plain input has no output terminal to
// name, so naming is skipped when o stays null.
void DDM_SGATE::create_component_port(CDB_SGATE_COMPONENT* c, DDM_INST_PORT* p) {
    int dir = port_direction(p->is_input(), p->is_output(), p->is_bidir(), "Can't determine direction of port");
    CDB_SGATE_ITERM* i = nullptr;
    CDB_SGATE_OTERM* o = nullptr;
    c->retrieve_known_port(p->get_port()->get_name(), static_cast<CDB_SGATE_COMPONENT::PORT_DIR>(dir), &i, &o, true);
    if (o) name_oterm(o, p, c->get_instance_name(), true);
}

// ---------------------------------------------------------------------------
// State machines

void DDM_SGATE::create_state_machines() {
    // Creates a machine for each instance bus that is marked as one, before any state node exists.
    // Only the declared state count and the names are filled in; states and the reset state follow
    // from attach_state_node and complete_state_machines.
    for (DDM_INSTANCE_BUS* bus : m_ddm_module->iter_instance_buses()) {
        if (!gtn_get_is_fsm(bus)) continue;
        int n = gtn_get_fsm_num_states(bus);
        if (n <= 0) M2G_INTERNAL_ERROR("num_states > 0");
        auto machine = std::make_unique<CDB_STATE_MACHINE>();
        machine->set_string_name(bus->get_name());
        HDB_INSTANCE_NAME* iname = m_name_mapper.find_iname(bus);
        if (!iname) M2G_INTERNAL_ERROR("iname");
        machine->set_instance_name(iname);
        machine->set_hierarchy(m_sgate_hierarchy);
        machine->set_num_user_bits(0);
        machine->set_num_states(n);
        machine->set_clk(nullptr, true);
        machine->set_clk_en(nullptr, false);
        machine->set_reset(nullptr, true);
        // The map keeps a plain pointer, and ownership moves to the hierarchy's list on the next
        // line. The machine object itself does not move, so the pointer stays valid.
        m_bus_machines[bus] = machine.get();
        m_machines->push_back(std::move(machine));
        DDM_INSTANCE* reset_ff = nullptr;
        for (DDM_INSTANCE* inst : bus->iter_instances())
            if (inst && gtn_get_fsm_is_reset_state(inst)) {
                reset_ff = inst;
                break;
            }
        if (!reset_ff) M2G_INTERNAL_ERROR("reset_ff");
        // The reset state's flip-flop is the reference that the bus's other flip-flops are
        // compared with.
        DDM_INST_PORT* reset_clk = nlutil_get_dff_clk(reset_ff);
        DDM_INST_PORT* reset_pre = nlutil_get_dff_pre(reset_ff);
        DDM_INST_PORT* reset_ena = nlutil_get_dff_ena(reset_ff);
        for (DDM_INSTANCE* inst : bus->iter_instances()) {
            if (!inst) continue;
            if (!gtn_get_is_state_ff(inst)) M2G_INTERNAL_ERROR("gtn_get_is_state_ff(inst)");
            if (inst == reset_ff) continue;
            if (!nlutil_same_source(reset_clk, nlutil_get_dff_clk(inst)))
                M2G_INTERNAL_ERROR("nlutil_same_source(reset_clk_iport,clk_iport)");
            // Preset is compared with clear on purpose: one reset signal sets the reset state's
            // flip-flop and clears the others. Clock and enable are compared like with like.
            if (!nlutil_same_source(reset_pre, nlutil_get_dff_clr(inst)))
                M2G_INTERNAL_ERROR("nlutil_same_source(reset_rst_iport, rst_iport)");
            if (!nlutil_same_source(reset_ena, nlutil_get_dff_ena(inst)))
                M2G_INTERNAL_ERROR("nlutil_same_source(reset_clk_en_iport, clk_en_iport)");
        }
    }
}

// Links a new state node to the machine of its bus. The bus must have been entered in
// m_bus_machines by create_state_machines, otherwise this is an internal error.
void DDM_SGATE::attach_state_node(DDM_INSTANCE* inst, CDB_SGATE_STATE* node) {
    DDM_INSTANCE_BUS* bus = inst->get_bus();
    if (!gtn_get_is_state_ff(inst) || !bus) M2G_INTERNAL_ERROR("my_fsm != 0");
    auto it = m_bus_machines.find(bus);
    CDB_STATE_MACHINE* machine = it == m_bus_machines.end() ? nullptr : it->second;
    if (!machine) M2G_INTERNAL_ERROR("cdb_fsm != 0");
    node->set_machine(machine);
    node->set_machine_name(bus->get_name());
    if (gtn_get_fsm_is_reset_state(inst)) machine->set_reset_state(node);
}

void DDM_SGATE::complete_state_machines() {
    for (DDM_INSTANCE_BUS* bus : m_ddm_module->iter_instance_buses()) {
        if (!gtn_get_is_fsm(bus)) continue;
        auto it = m_bus_machines.find(bus);
        CDB_STATE_MACHINE* machine = it == m_bus_machines.end() ? nullptr : it->second;
        if (!machine) M2G_INTERNAL_ERROR("cdb_fsm");
        // State positions below are plain offsets from 0, so the bus must count upwards from index
        // 0 for them to equal the bus indexes.
        if (!bus->is_upwards() || bus->get_left_index() != 0)
            M2G_INTERNAL_ERROR("inst_bus->is_upwards() && inst_bus->get_left_index() == 0");
        std::vector<CDB_SGATE_STATE*> states;
        auto state_of = [&](DDM_INSTANCE* inst) {
            auto* s = static_cast<CDB_SGATE_STATE*>(node_of(inst));
            if (!s) M2G_INTERNAL_ERROR("sgate_state != 0");
            return s;
        };
        // The reset state goes first in the list, whatever its place on the bus, and its original
        // place is kept separately. With four states and the reset at index 2, the order becomes
        // 2, 0, 1, 3 and the stored position is 2.
        for (int i = 0; i < bus->get_size(); ++i) {
            DDM_INSTANCE* inst = (*bus)[i];
            if (!inst || !gtn_get_fsm_is_reset_state(inst)) continue;
            CDB_SGATE_STATE* s = state_of(inst);
            machine->set_reset_state(s);
            machine->set_orig_reset_position_in_seq_encoding(i);
            states.push_back(s);
            break;
        }
        // Guards against a bus without a reset state; the loop above stops after the first one it
        // finds.
        if (states.size() != 1) M2G_INTERNAL_ERROR("states.size() == 1");
        for (int i = 0; i < bus->get_size(); ++i) {
            DDM_INSTANCE* inst = (*bus)[i];
            if (inst && !gtn_get_fsm_is_reset_state(inst)) states.push_back(state_of(inst));
        }
        // Saved ahead of set_states, which overwrites the count. Without restoring it,
        // check_state_machines would compare the list's length with itself and could not notice a
        // missing state.
        int num_states = machine->get_num_states();
        machine->set_states(std::move(states));
        // set_states counts the list; the machine's declared count is what
        // the checks after the conversion compare with.
        machine->set_num_states(num_states);
    }
}

// ---------------------------------------------------------------------------
// Finishing

void DDM_SGATE::propagate_constants() {
    // A terminal counts as settled if it is connected itself or, for one that has a parent input,
    // if that parent is connected. An input left open is not settled and must not be read as a
    // constant.
    auto settled = [](const CDB_SGATE_ITERM* t) {
        return t && (t->is_connected() || (t->get_parent_input() && cdb_is_parent_connected(t)));
    };
    // Constant means settled, without a driving source, and tied to a fixed level.
    auto constant = [&](const CDB_SGATE_ITERM* t) { return settled(t) && !t->get_source() && t->is_vcc_or_gnd(); };
    for (CDB_SGATE_NODE* node : m_buffer_nodes) {
        auto bt = static_cast<CDB_SGATE_BUFFER*>(node)->get_buffer_type();
        CDB_SGATE_ITERM* in = node->get_single_iterm();
        // Soft and direct buffers are simple enough to pass a constant on; the other buffer types
        // keep their output as a signal.
        if ((bt != CDB_BUFFER_SOFT && bt != CDB_BUFFER_DIRECT) || !constant(in)) continue;
        if (node->get_flag_byte() & CDB_NODE_BYTE_FROM_USER) continue;
        // The input's inversion is folded into the value: vcc gives 1, inverted vcc gives 0, and
        // inverted gnd gives 1.
        node->get_oterm(0)->set_all_fanouts_constant(in->is_vcc() != in->is_inverted() ? 1 : 0);
    }
    for (CDB_SGATE_NODE* node : m_io_buf_nodes) {
        CDB_SGATE_ITERM* data = node->get_iterm(0);
        CDB_SGATE_ITERM* oe = node->get_iterm(1);
        if (!constant(data) || !constant(oe) || !oe->is_vcc()) continue;
        node->get_oterm(0)->set_all_fanouts_constant(data->is_vcc() != data->is_inverted() ? 1 : 0);
    }
}

// Sets the parameters and port defaults of the primitive cells noted earlier, then settles their
// output names. It runs after the connections have been made, and false makes the whole conversion
// fail.
bool DDM_SGATE::finish_primitive_nodes() {
    bool ok = true;
    for (DDM_INSTANCE* inst : m_wysiwyg_instances) {
        CDB_SGATE_NODE* node = node_of(inst);
        // Instances of this type whose module is not an atom became components in create_node, and
        // those have no primitive parameters to process.
        if (!node || node->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM) continue;
        if (node->is_wysiwyg()) {
            auto* cell = static_cast<CDB_SGATE_WYSIWYG*>(node);
            // The call stands left of && so that it still runs after an earlier failure, and each
            // cell's problems get reported.
            ok = process_wysiwyg_params(inst, cell) && ok;
            cdb_sgate_set_input_port_default_for_wysiwyg(cell);
        }
        m2g_fix_preferred_oterm_name(node);
    }
    return ok;
}

// Makes the preferred output the owner of the node's name. Other outputs that carry the same name
// are first marked as sharing it; then a preferred output that is itself marked gets the node's
// name, and its mark is cleared.
void m2g_fix_preferred_oterm_name(CDB_SGATE_NODE* node) {
    CDB_SGATE_OTERM* preferred = node->get_preferred_oterm();
    HDB_INSTANCE_NAME* iname = node->get_instance_name();
    for (CDB_SGATE_OTERM* t : node->oterms())
        if (t && t != preferred && !t->test_flags(CDB_TERM_SHARED_NAME) && t->get_instance_name() == iname)
            t->set_flag_bits(CDB_TERM_SHARED_NAME);
    // An unmarked preferred output already has a name of its own and keeps it.
    if (!preferred || !preferred->test_flags(CDB_TERM_SHARED_NAME)) return;
    if (m2g_debug_msg_enabled(3))
        m2g_debug_msg(3, "Changing preferred oterm name on %s %s from %s to %s",
                      node->get_string_type_name().c_str(), node->get_string_hpath().c_str(),
                      preferred->get_string_hpath().c_str(), iname ? iname->get_short_hpath().c_str() : "");
    if (iname && iname->is_group()) M2G_INTERNAL_ERROR("!iname->is_group()");
    preferred->set_instance_name(iname);
    preferred->clear_flag_bits(CDB_TERM_SHARED_NAME);
}

// Atoms qualify directly, other modules by a boolean property. A property of another type counts
// as false and raises no error.
bool m2g_module_is_primitive(const DDM_MODULE* m) {
    if (m->is_atom()) return true;
    static const std::string k_is_wysiwyg = "GTN:APP:is_wysiwyg";
    const DDM_PROP_VALUE* v = m->find_property_ptr(k_is_wysiwyg);
    return v && std::holds_alternative<bool>(*v) && std::get<bool>(*v);
}

// The return value tells whether the cell is a primitive, not whether a name was found: a
// primitive without the property returns true with empty text.
bool m2g_get_primitive_net_name(const DDM_INST_PORT* p, std::string* text) {
    text->clear();
    if (!m2g_module_is_primitive(p->get_inst()->get_module())) return false;
    if (std::optional<DDM_PROP_VALUE> v = p->find_property("synth::use_net_name_on_iport"))
        *text = std::get<std::string>(*v);
    return true;
}

// Copies initial values onto flip-flops and marks LGCELL buffers, using the lists noted while the
// nodes were made. The instances must still have their nodes, so a missing one is an internal
// error.
void DDM_SGATE::apply_power_up_and_lgcell_assignments() {
    for (DDM_INSTANCE* inst : m_dff_instances) {
        CDB_SGATE_NODE* node = node_of(inst);
        if (!node) M2G_INTERNAL_ERROR("sgate_node != nullptr");
        // State flip-flops are on the list because of their design type, but they take no power-up
        // value here.
        if (node->get_sgate_type() == CDB_SGATE_STATE_ENUM) continue;
        if (node->get_sgate_type() != CDB_SGATE_DFF_ENUM) M2G_INTERNAL_ERROR("sutil_is_a_state_buffer(sgate_node)");
        bool value = false;
        auto* ff = static_cast<CDB_SGATE_DFF*>(node);
        // Without an explicit initial value, the flip-flop may still be marked as don't-care;
        // failing that, it keeps its constructed setting.
        if (!gtn_has_register_initial_value(inst, &value)) {
            if (gtn_get_power_up_dont_care(inst)) ff->set_power_up_dc();
            continue;
        }
        // Compared before the new value is written, because afterwards the two would be equal and
        // the change could not be flagged.
        if (ff->is_power_up_high() != value) node->set_flag_byte(node->get_flag_byte() | CDB_NODE_BYTE_CHANGED);
        ff->set_power_up_high(value);
        // An explicit value overrides don't-care, so that mark is cleared and the value is
        // recorded as given.
        ff->set_power_up_dc(false);
        ff->set_power_up_given(true);
    }
    // LGCELL buffers that a debug-preservation assignment names keep their cell.
    for (DDM_INSTANCE* inst : m_lgcell_instances) {
        CDB_SGATE_NODE* node = node_of(inst);
        if (!node) M2G_INTERNAL_ERROR("sgate_node != nullptr");
        if (node->get_sgate_type() != CDB_SGATE_BUFFER_ENUM) continue;
        if (static_cast<CDB_SGATE_BUFFER*>(node)->get_buffer_type() != CDB_BUFFER_LGCELL)
            M2G_INTERNAL_ERROR("buf_type == CDB_BUFFER_LGCELL");
        // The lookup may inherit the assignment from further up, so it need not sit on the
        // buffer's own name.
        HDB_OPTION* option = HDB_OPTION::get_option(node->get_instance_name(), ACF_VARIABLE_TYPE_PRESERVE_FOR_DEBUG_TAG,
                                                    true, HDB_OPTION::LOOKUP_INHERIT);
        // An assignment without the system-made flag leaves the buffer unmarked, just as a missing
        // one does.
        if (!option || !option->get_assignment() || !option->get_assignment()->test_flag(HDB_ASSIGNMENT::FLAG_SYSTEM_MADE))
            continue;
        if (m2g_debug_msg_enabled(2))
            m2g_debug_msg(2, "Loading the %s assignment on node %s in the DDM to SGATE netlist conversion",
                          acf_variable_type_to_string(ACF_VARIABLE_TYPE_PRESERVE_FOR_DEBUG_TAG).c_str(),
                          inst->get_name().c_str());
        node->set_flag_byte(node->get_flag_byte() | CDB_NODE_BYTE_LGCELL);
    }
}
