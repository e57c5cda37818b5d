// The periphery partitions around the hand-off: before the merge each is
// flattened into its parent with a boundary node at every pin and anchor;
// after it each is rebuilt from what lies between its boundary nodes, as a
// component "<instance>:<entity>" with its own netlist, names and models.
#include <algorithm>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "acf/acf.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_model.h"
#include "lomb/lomb.h"
#include "partition/vesk_partition_internal.h"
#include "partition/vesk_restore_hierarchies.h"
#include "partition/vesk_uniquify.h"
#include "sasic/sasic.h"
#include "sasic/vesk_sasic.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "stage/vesk_utils.h"
#include "sutil/sutil_netlist.h"
#include "tarn/tarn.h"

namespace {

using STATE = VESK_RTL_STAGE::PARTITION_STATE;

// The result can be null, so each caller in this file tests it before use.
CDB_SGATE_LOMB_MODEL* sgate_model_of(TARN_PARTITION& partition) {
    return lomb_model_cast<CDB_SGATE_LOMB_MODEL>(partition.get_state().find("sgate_netlist"));
}

std::string leaf_of(const CDB_SGATE_NODE* node) {
    return node->get_instance_name() ? node->get_instance_name()->get_instance_name() : std::string();
}

// The boundary node beside a pin or anchor, named after it.
CDB_SGATE_BOUNDARY* new_boundary(CDB_SGATE_NODE* beside, CDB_SGATE_HIERARCHY* hierarchy) {
    // A node without a name gets a boundary without one: the null is passed on both to the
    // boundary node and to its output terminal.
    HDB_INSTANCE_NAME* name = beside->get_instance_name();
    HDB_INSTANCE_NAME* boundary_name = name ? name->create_synthesized_name("boundary", false, true) : nullptr;
    auto* boundary = new CDB_SGATE_BOUNDARY(boundary_name, CDB_BOUNDARY_DEFAULT, true);
    boundary->set_hierarchy(hierarchy);
    boundary->get_oterm(0)->set_instance_name(boundary_name);
    hierarchy->get_netlist()->add_node(boundary, true);
    return boundary;
}

}  // namespace

// Tries prefix plus counter until a name is not in used. The counter is advanced through the
// reference, so the next call goes on behind the last number tried: with prefix "P", counter 0 and
// used holding "P0", the result is "P1" and the counter ends at 2. The name is not entered into
// used; that is left to the caller.
std::string sasic_make_unique_port_name(const std::string& prefix, uint32_t& counter,
                                        const std::set<std::string>& used) {
    for (uint32_t tries = 0; tries < 100000; ++tries) {
        std::string name = prefix + std::to_string(counter++);
        if (used.count(name) == 0) return name;
    }
    VESK_INTERNAL_ERROR("Could not generate a unique name in 100000 tries");
    return prefix;
}

// The nodes of the whole tree are named here whether or not hierarchies are restored. This has to
// come before flatten_partitions, because port names and boundary names are taken from the node
// names.
SASIC_HIER_MANAGER::SASIC_HIER_MANAGER(bool restore, VESK_RTL_STAGE::IMPL& impl, ANCHOR_TEST is_anchor,
                                       PARTITION_TEST is_periphery_partition)
    : m_restore_hierarchy(restore),
      m_impl(impl),
      m_is_anchor(std::move(is_anchor)),
      m_is_periphery_partition(std::move(is_periphery_partition)),
      m_design(impl.get_current_design()),
      m_top(m_design->get_top_partition()) {
    if (m_restore_hierarchy) vesk_debug_msg(2, "%s", "Using SASIC HIER_MANAGER to reconstruct hierarchy");
    sasic_name_anonymous_nodes_in_tree(*m_top);
}

// Splices a boundary node into the connection at each pin and anchor and records its port name and
// direction. The records are what collect_partition_nodes and rebuild_partition later work from,
// once the partition's own netlist is gone. The candidates are gathered first because the splicing
// adds nodes to the netlist that this loop walks.
void SASIC_HIER_MANAGER::insert_partition_boundaries(TARN_PARTITION& partition) {
    CDB_SGATE_LOMB_MODEL* model = sgate_model_of(partition);
    if (model == nullptr || model->get_sgate_hierarchy() == nullptr) VESK_INTERNAL_ERROR("sgate_model");
    CDB_SGATE_HIERARCHY* hierarchy = model->get_sgate_hierarchy();
    std::vector<CDB_SGATE_NODE*> candidates;
    for (CDB_SGATE_NODE* node : hierarchy->get_netlist()->live_nodes()) {
        // Which side of the anchor the boundary belongs on does not matter yet; the value is asked
        // for again when the anchor is spliced.
        bool behind = false;
        if (node->get_sgate_type() == CDB_SGATE_IO_ENUM || m_is_anchor(node, behind)) candidates.push_back(node);
    }
    // Pins before anchors, by exchange (anchor numbering follows this order).
    if (candidates.size() > 1) {
        // Two indices close in from the ends and swap an anchor on the left with a pin on the
        // right. The order within each group is not kept: anchor A1, pin X, anchor A2, pin Y
        // becomes Y, X, A2, A1, so A2 is numbered P0 and A1 P1. Replacing this by a stable
        // partition would change the port names.
        size_t i = 0, j = candidates.size() - 1;
        auto is_pin = [&](size_t k) { return candidates[k]->get_sgate_type() == CDB_SGATE_IO_ENUM; };
        while (i < j) {
            if (!is_pin(i) && is_pin(j)) std::swap(candidates[i++], candidates[j--]);
            else {
                if (is_pin(i)) ++i;
                if (!is_pin(j)) --j;
            }
        }
    }
    // As pins come first, this set holds all pin names before the first anchor name is generated.
    // A pin called "P0" therefore pushes the first anchor on to "P1"; in the other order the pin
    // would run into the duplicate check.
    std::set<std::string> used;
    uint32_t counter = 0;
    std::vector<SASIC_BOUNDARY_RECORD>& records = m_boundaries_by_partition[&partition];
    for (CDB_SGATE_NODE* x : candidates) {
        CDB_SGATE_BOUNDARY* b = new_boundary(x, hierarchy);
        SASIC_BOUNDARY_RECORD record{0, std::string(), b};
        if (x->get_sgate_type() == CDB_SGATE_IO_ENUM) {
            auto* pin = static_cast<CDB_SGATE_IO*>(x);
            record.port_name = leaf_of(pin);
            if (!used.insert(record.port_name).second) VESK_INTERNAL_ERROR("portname_set.count(name) == 0");
            record.kind = static_cast<uint32_t>(pin->get_io_type());
            CDB_SGATE_ITERM* input = pin->num_iterms() > 0 ? pin->get_iterm(0) : nullptr;
            // An output pin: the driver's connection moves to the boundary, which then drives the
            // pin, giving driver, boundary, pin. The pin's input has to be freed before the
            // boundary is connected to it.
            if (input && input->get_source()) {
                sutil_move_fanin(input, b->get_iterm(0));
                b->get_oterm(0)->insert_fanout(input);
            }
            CDB_SGATE_OTERM* output = pin->num_oterms() > 0 ? pin->get_oterm(0) : nullptr;
            // An input pin: the boundary takes over the readers and becomes the pin's reader
            // itself. Connecting it first would put its own input among the fanouts being moved,
            // and the boundary would end up driving itself.
            if (output && output->has_fanout()) {
                sasic_move_fanouts(output, b->get_oterm(0));
                output->insert_fanout(b->get_iterm(0));
            }
            if (record.kind == CDB_IO_OUTPUT) b->set_output_boundary(true);
        } else {
            record.port_name = sasic_make_unique_port_name("P", counter, used);
            used.insert(record.port_name);
            bool behind = false;
            // Asked again for the side alone; that x is an anchor was settled when the candidates
            // were collected.
            m_is_anchor(x, behind);
            // The anchor's data input and output, as the periphery library
            // defines them for its kind of anchor.
            const auto [data_input, data_output] = SYNTH::SASIC::get_input_output(x);
            if (data_input == nullptr || data_output == nullptr) VESK_INTERNAL_ERROR("anchor_terms");
            // The boundary is placed so that the anchor stays outside the rebuilt partition.
            // Behind the anchor it is an INPUT, where the backward walk stops before reaching the
            // anchor; in front of it, it is an OUTPUT, where the walk starts and moves away from
            // the anchor.
            if (behind) {
                record.kind = CDB_IO_INPUT;
                sasic_move_fanouts(data_output, b->get_oterm(0));
                data_output->insert_fanout(b->get_iterm(0));
            } else {
                record.kind = CDB_IO_OUTPUT;
                sutil_move_fanin(data_input, b->get_iterm(0));
                b->get_oterm(0)->insert_fanout(data_input);
                // Nothing reads this anchor, so rebuild_partition makes no port for its boundary.
                // The boundary is still recorded, as the logic that feeds it is found by walking
                // back from it.
                if (!x->has_fanout()) m_boundaries_without_fanout.insert(b);
                b->set_output_boundary(true);
            }
        }
        records.push_back(record);
    }
}

// Lists the periphery partitions first and dissolves them afterwards, so the walk over the tree
// and the names it reads are not disturbed by the dissolving. With restoring switched off there is
// nothing to do, which counts as success.
bool SASIC_HIER_MANAGER::flatten_partitions() {
    if (!m_restore_hierarchy) return true;
    std::unordered_set<TARN_PARTITION*> periphery;
    for (TARN_PARTITION* p : m_top->sub_tree())
        if (!p->is_top() && m_is_periphery_partition(*p)) periphery.insert(p);
    // Post-order: children before their parent.
    std::deque<TARN_PARTITION*> work{m_top};
    // The deque serves as a stack. A partition stays at the front until a look at its children
    // pushes nothing new, and visited makes the second look do so. For a top with children A and
    // B, where A has a child C, the order is B, C, A, top. The top is never in periphery and so is
    // never recorded.
    std::unordered_set<TARN_PARTITION*> visited;
    while (!work.empty()) {
        TARN_PARTITION* front = work.front();
        bool pushed = false;
        for (TARN_PARTITION* child : front->children())
            if (visited.insert(child).second) {
                work.push_front(child);
                pushed = true;
            }
        if (pushed) continue;
        if (periphery.count(front)) {
            // The names are read now, before the dissolving, and are kept for naming the new
            // component. Without a component the partition's own instance name serves; without
            // either, both strings stay empty.
            CDB_SGATE_COMPONENT* component = m_impl.get_sgate_component_for_partition(front);
            HDB_INSTANCE_NAME* iname = component ? component->get_instance_name() : front->get_instance_name();
            m_flattened_partitions.push_back(
                {iname ? iname->get_unit_name() : std::string(), iname ? iname->get_instance_name() : std::string(),
                 front});
        }
        work.pop_front();
    }
    for (SASIC_FLATTENED_PARTITION& record : m_flattened_partitions) {
        TARN_PARTITION* p = record.partition;
        // Kept so that rebuild_partition can give p back the state it had before being flattened.
        record.state = m_impl.get_partition_state(p);
        // While p dissolves its parent counts as not yet elaborated, so that
        // an elaborated-only parent does not hold the dissolving back.
        TARN_PARTITION* parent = p->get_parent();
        const STATE parent_state = parent ? m_impl.get_partition_state(parent) : STATE::NONE;
        if (parent != nullptr) m_impl.set_partition_state(parent, STATE::NONE);
        m_impl.set_partition_state(p, STATE::SOURCE);
        // The boundaries have to go in while p still has its own netlist and pins, as those decide
        // where they are placed.
        insert_partition_boundaries(*p);
        // The entity section of p's names keeps the assignments that come
        // along into the parent.
        HDB_MODEL* names = sasic_get_names_model(*p, TARN_PARTITION::s_unspecified);
        if (names != nullptr && names->get_namespace() != nullptr &&
            names->get_namespace()->find_section(ACF_SECTION_TYPE_ENTITY, "") == nullptr)
            names->get_namespace()->create_section(ACF_SECTION_TYPE_ENTITY, "");
        // A partition that did not dissolve would keep its logic out of the
        // netlist that is handed off: the hand-off stops there.
        const bool dissolved = vesk_sasic_dissolve_into_parent(m_impl, *p);
        // p itself keeps the dissolved state until it is rebuilt: its models
        // no longer hold a netlist. The parent is what it was.
        if (parent != nullptr) m_impl.set_partition_state(parent, parent_state);
        // The parent has its state back by now, but partitions dissolved in earlier rounds are not
        // put back.
        if (!dissolved) return false;
        // Dissolving already took the gate model away with the netlist's
        // remains; one still held gives up its netlist, now the parent's.
        if (CDB_SGATE_LOMB_MODEL* model = sgate_model_of(*p)) model->orphan_payload();
        if (HDB_MODEL* kept = sasic_get_names_model(*p, TARN_PARTITION::s_unspecified)) kept->orphan_payload();
    }
    return true;
}

// Walks backwards over the sources, from the boundaries that leave the partition to those that
// enter it. For driver, INPUT boundary, gate, OUTPUT boundary the result is OUTPUT boundary, gate,
// INPUT boundary; the driver stays with the parent. Logic that feeds none of the starting
// boundaries is not collected.
std::vector<CDB_SGATE_NODE*> SASIC_HIER_MANAGER::collect_partition_nodes(TARN_PARTITION& partition,
                                                                         CDB_SGATE_HIERARCHY* parent) {
    std::unordered_set<CDB_SGATE_NODE*> stop, visited;
    std::deque<CDB_SGATE_NODE*> queue;
    for (const SASIC_BOUNDARY_RECORD& record : m_boundaries_by_partition[&partition]) {
        // The records hold plain pointers that are followed here, so the boundary nodes must
        // survive the merge. For a nested partition, parent is the hierarchy its parent was just
        // rebuilt into, and boundaries that did not come along into it are passed over.
        if (parent != nullptr && record.boundary->get_hierarchy() != parent) continue;
        if (record.kind == CDB_IO_INPUT) stop.insert(record.boundary);
        else if (visited.insert(record.boundary).second) queue.push_back(record.boundary);
    }
    std::vector<CDB_SGATE_NODE*> result;
    while (!queue.empty()) {
        CDB_SGATE_NODE* node = queue.front();
        queue.pop_front();
        // The node is added before the stop test, so an INPUT boundary belongs to the result
        // although the walk does not go past it. Feedback loops end through visited.
        result.push_back(node);
        if (stop.count(node)) continue;
        for (CDB_SGATE_ITERM* input : node->iterms()) {
            CDB_SGATE_OTERM* source = input->get_source();
            if (source == nullptr) continue;
            if (visited.insert(source->get_owner()).second) queue.push_back(source->get_owner());
        }
    }
    return result;
}

void SASIC_HIER_MANAGER::rebuild_partitions() {
    if (!m_restore_hierarchy) return;
    // The names the merged netlist gives its nodes: the rebuilt partitions'
    // nodes take over their assignments.
    VESK_HPATH_NAMES core_names_by_path;
    // Has to be taken before the first rebuild, which moves nodes out of the merged netlist and
    // renames them.
    vesk_record_hpath_names(*m_top, core_names_by_path);
    std::vector<TARN_PARTITION*> rebuilt;
    // Runs against the order of flattening, so a parent is rebuilt before the partitions nested in
    // it. These then find the parent's new hierarchy to be cut out of: B, C, A on the way in
    // becomes A, C, B here.
    for (auto record = m_flattened_partitions.rbegin(); record != m_flattened_partitions.rend(); ++record) {
        rebuild_partition(*record);
        rebuilt.push_back(record->partition);
    }
    vesk_map_hpaths_to_instance_names(m_impl, rebuilt, core_names_by_path);
    // The records point at boundary nodes that rebuild_partition has deleted, so they must not
    // outlive this call.
    m_boundaries_by_partition.clear();
}

void SASIC_HIER_MANAGER::rebuild_partition(const SASIC_FLATTENED_PARTITION& record) {
    TARN_PARTITION* p = record.partition;
    TARN_PARTITION* parent_partition = p->get_parent();
    CDB_SGATE_LOMB_MODEL* parent_model = parent_partition ? sgate_model_of(*parent_partition) : nullptr;
    if (parent_model == nullptr || parent_model->get_sgate_hierarchy() == nullptr)
        VESK_INTERNAL_ERROR("sgate model of parent does not exist");
    CDB_SGATE_HIERARCHY* parent = parent_model->get_sgate_hierarchy();
    std::vector<CDB_SGATE_NODE*> nodes = collect_partition_nodes(*p, parent);
    // With nothing collected, p gets no component and no models, and it keeps the state the
    // dissolving left it in.
    if (nodes.empty()) return;
    HDB_NAMESPACE* ns = HDB_NAMESPACE::create();
    CDB_SGATE_HIERARCHY* hierarchy = vesk_create_sgate_hierarchy(m_design, ns, parent->get_instance_name(),
                                                                 record.instance_name, record.entity_name);
    auto* component = new CDB_SGATE_COMPONENT(nullptr, true);
    component->set_string_name(record.instance_name + ":" + record.entity_name);
    component->set_hierarchy(parent);
    component->set_port_prototype_known(true);
    parent->get_netlist()->add_node(component, true);
    component->set_child_netlist(hierarchy, true);
    component->set_instance_name(vesk_find_or_create_instance_name(
        record.instance_name, record.entity_name, parent->get_namespace() ? parent->get_namespace()->get_root()
                                                                           : parent->get_instance_name()));
    auto* model = static_cast<CDB_SGATE_LOMB_MODEL*>(
        p->get_state().add("sgate_netlist", std::make_unique<CDB_SGATE_LOMB_MODEL>(hierarchy, false)));
    p->get_state().add(TARN_PARTITION::NAMES_MODEL, std::make_unique<HDB_MODEL>(ns, true));
    m_impl.set_sgate_model_for_partition(p, model);
    m_impl.set_sgate_component_for_partition(p, component);
    m_impl.set_partition_state(p, record.state);
    vesk_debug_msg(2, "Rebuilt partition %s as component %s", p->get_name().c_str(),
                   component->get_string_name().c_str());

    std::unordered_map<CDB_SGATE_NODE*, const SASIC_BOUNDARY_RECORD*> boundaries;
    for (const SASIC_BOUNDARY_RECORD& r : m_boundaries_by_partition[p]) boundaries[r.boundary] = &r;
    const std::string base = component->get_instance_name()->get_short_hpath(HDB_HPATH_FORMAT_NO_LEADING_BAR);
    // The user hierarchy below the instance comes along from the namespace
    // that names the partition's nodes: after the merge the parent's
    // netlist is the periphery's, whose namespace never held them.
    HDB_NAMESPACE* names_from = parent->get_namespace();
    for (CDB_SGATE_NODE* n : nodes)
        if (n->get_instance_name() != nullptr && boundaries.find(n) == boundaries.end()) {
            names_from = n->get_instance_name()->get_namespace();
            break;
        }
    if (names_from != nullptr) sasic_copy_instance_names(names_from, ns, base);
    // The move gets a copy of the list, because the loop below still needs the nodes whatever the
    // call does to its argument.
    std::vector<CDB_SGATE_NODE*> moving = nodes;
    vesk_move_nodes_to_hierarchy(moving, hierarchy->get_netlist(), base);
    for (CDB_SGATE_NODE* n : nodes) {
        auto found = boundaries.find(n);
        // Ordinary nodes need nothing more. The boundaries of a partition nested in p also leave
        // here, since the map holds p's records alone; they stay in the new netlist until that
        // partition's turn.
        if (found == boundaries.end()) continue;
        const SASIC_BOUNDARY_RECORD& r = *found->second;
        hierarchy->get_netlist()->detach_node(n);
        if (!m_boundaries_without_fanout.count(n)) {
            auto* io = new CDB_SGATE_IO(vesk_find_or_create_instance_name(r.port_name, "", ns->get_root()),
                                        static_cast<CDB_IO_TYPE>(r.kind));
            hierarchy->get_netlist()->add_node(io, true);
            io->set_hierarchy(hierarchy);
            CDB_SGATE_ITERM* port_in = nullptr;
            CDB_SGATE_OTERM* port_out = nullptr;
            // The boundary's two sides are split between the inner pin and the component's port.
            // For an output "P0", the inner driver goes to the pin and the outer readers go to the
            // port; for an input, the outer driver goes to the port and the inner readers go to
            // the pin.
            if (r.kind == CDB_IO_OUTPUT) {
                component->add_unique_known_port(r.port_name, CDB_SGATE_COMPONENT::PORT_OUTPUT, &port_in, &port_out);
                sutil_move_fanin(n->get_iterm(0), io->get_iterm(0));
                sasic_move_fanouts(n->get_oterm(0), port_out);
            } else if (r.kind == CDB_IO_INPUT) {
                component->add_unique_known_port(r.port_name, CDB_SGATE_COMPONENT::PORT_INPUT, &port_in, &port_out);
                sasic_move_fanouts(n->get_oterm(0), io->get_oterm(0));
                sutil_move_fanin(n->get_iterm(0), port_in);
            } else {
                VESK_INTERNAL_ERROR("false");
            }
        }
        // Taken out of every connection before it goes.
        n->disconnect_all();
        // From here on the pointer in p's record is no longer valid, so p's nodes cannot be
        // collected a second time.
        delete n;
    }
}

// Recreates in to_ns the names below base_path that have a named source component, with paths
// relative to that base: for base "u_io", "u_io|u_buf" becomes "u_buf". The base must exist in
// from_ns; otherwise this is an internal error.
void sasic_copy_instance_names(HDB_NAMESPACE* from_ns, HDB_NAMESPACE* to_ns, const std::string& base_path) {
    HDB_INSTANCE_NAME* from = from_ns->get_root()->find_in_descendants(base_path);
    if (from == nullptr) VESK_INTERNAL_ERROR("from_root");
    for (HDB_INSTANCE_NAME* d : from->descendants()) {
        HDB_SOURCE_COMPONENT* source = d->get_source_component();
        if (source == nullptr || source->get_name().empty()) continue;
        std::string path = d->get_short_hpath(HDB_HPATH_FORMAT_NO_LEADING_BAR);
        if (!vesk_remove_base_hpath(base_path, path)) VESK_INTERNAL_ERROR("result");
        HDB_INSTANCE_NAME* made = to_ns->create_instance_name_from_path(path);
        if (made == nullptr) VESK_INTERNAL_ERROR("new_iname != nullptr");
        // The component is looked up or made in to_ns, so that the copied name refers to an entry
        // of its own namespace and not to one of from_ns.
        made->set_source_component(vesk_find_or_create_component(to_ns, source->get_name(), source->get_library()));
        to_ns->set_iname_library(made, from_ns->get_iname_library(d));
    }
}
