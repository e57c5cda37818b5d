/*
 * Pairs the pins of each partition with the terms of its component in the parent's netlist, then
 * climbs from the pins of IP partitions until a pin has no term above it. The map must be built
 * before a trace starts, and destroying it also undoes the bindings made for it. Input traces
 * follow sources and output traces follow fanouts, each carrying a trail of the names passed. At
 * the end of a climb the trail feeds a cache, which shortens later traces, and an assignment on
 * the pin reached.
 */
#include "partition/vesk_partition_boundary.h"

#include <string>

#include "acf/acf.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "sgate/sgate.h"
#include "sgate/sgate_boundary.h"
#include "sgate/sgate_model.h"
#include "sutil/sutil_netlist.h"
#include "tarn/tarn.h"
#include "stage/vesk_utils.h"

namespace {

constexpr const char* kNoModel = "The partition has no SGATE model attached to it.";
// Raised as an internal error, whereas a partition without a model is merely logged and skipped.
constexpr const char* kNoMap = "The partition boundary map needs to be initialized before calling this function.";
// Section kind of the assignments a source component holds itself ('%').
constexpr int kComponentSection = 37;

// A bidirectional pin passes this test and the next one, so traces in both directions can go
// through it.
bool is_input_side_pin(const CDB_SGATE_NODE* n) { return sutil_is_a_input_pin(n) || sutil_is_a_bidir_pin(n); }
bool is_output_side_pin(const CDB_SGATE_NODE* n) { return sutil_is_a_output_pin(n) || sutil_is_a_bidir_pin(n); }

// Every partition with a gate model, in tree order, with its model and the
// component that stands for it in its parent's netlist (null for the top).
template <typename VISIT>
void for_each_partition_model(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& top, VISIT visit) {
    for (TARN_PARTITION* p : top.sub_tree()) {
        CDB_SGATE_LOMB_MODEL* model = impl.get_sgate_model_for_partition(p);
        // Only this partition is passed over; those below it in the tree still get their visit.
        if (model == nullptr) {
            vesk_debug_msg(2, "%s", kNoModel);
            continue;
        }
        visit(*model, p->is_top() ? nullptr : impl.get_sgate_component_for_partition(p));
    }
}

CDB_SGATE_PARTITION_BOUNDARY_MAPPING& boundary_map(const VESK_RTL_STAGE::IMPL& impl) {
    CDB_SGATE_PARTITION_BOUNDARY_MAPPING* map = impl.get_partition_boundary_map();
    if (map == nullptr) VESK_INTERNAL_ERROR(kNoMap);
    return *map;
}

std::string trail_text(const VESK_PIN_TRAIL& trail) {
    std::string text;
    for (const HDB_INSTANCE_NAME* name : trail) {
        // The separator goes in front of each name but the first, so an empty trail gives an empty
        // text.
        if (!text.empty()) text += '$';
        text += name->get_hpath_to_root();
    }
    return text;
}

// The trail reaches the top-level pin: remember it and record it.
void reach_top_level_pin(VESK_RTL_STAGE::IMPL& impl, const VESK_PIN_TRAIL& trail, HDB_INSTANCE_NAME* pin,
                         int direction) {
    // With an empty trail neither call records anything, which is the case when the trace starts
    // at a pin that has no parent term.
    vesk_cache_the_port_to_pin_mapping(impl, trail, pin, direction);
    vesk_add_port_to_pin_assignment(impl, pin, trail);
}

// True when the pin's top-level pins are known already (and recorded for the trail).
bool reach_cached_pins(VESK_RTL_STAGE::IMPL& impl, const VESK_PIN_TRAIL& trail, HDB_INSTANCE_NAME* pin,
                       int direction) {
    auto& cache = impl.port_to_pin_cache();
    auto it = cache.find({pin, direction});
    if (it == cache.end()) return false;
    const std::vector<HDB_INSTANCE_NAME*> top_level_pins = it->second;  // the cache grows below
    // The names on the trail take over the known pins. If b is cached with x and y, a trail of c
    // that arrives at b caches x and y for c and records c on both.
    for (HDB_INSTANCE_NAME* q : top_level_pins) reach_top_level_pin(impl, trail, q, direction);
    return true;
}

}  // namespace

void vesk_init_partition_boundary_map(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& top) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "vesk_init_partition_boundary_map_with_port_connection", 0);
    if (!top.is_top()) return;
    vesk_debug_msg(2, "%s", "Initializing the partition boundary map in vesk.");
    // Frees the map of an earlier call; with none, deleting null does nothing.
    delete impl.get_partition_boundary_map();
    auto* map = new CDB_SGATE_PARTITION_BOUNDARY_MAPPING();
    impl.set_partition_boundary_map(map);
    for_each_partition_model(impl, top, [&](CDB_SGATE_LOMB_MODEL& model, CDB_SGATE_COMPONENT* component) {
        CDB_SGATE_HIERARCHY* hierarchy = model.get_sgate_hierarchy();
        // Done before the test for a component, so the nodes of the top partition get their
        // hierarchy too.
        if (CDB_SGATE_NETLIST* netlist = model.get_sgate_netlist())
            for (CDB_SGATE_NODE* node : netlist->nodes())
                if (node != nullptr) node->set_hierarchy(hierarchy);
        if (component == nullptr) return;
        // Elaboration leaves most components bound already; those stay bound.
        if (component->get_child_netlist() == nullptr) {
            // Bound before the mapping call below, which is handed only the component. The list
            // remembers what was bound here, so that destroying the map leaves the other bindings
            // as they were.
            component->set_child_netlist(hierarchy, false);
            impl.boundary_bound_components().push_back(component);
        }
        map->init_boundary_mapping(component);
    });
}

void vesk_destroy_partition_boundary_map(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& top) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "vesk_destroy_partition_boundary_map", 0);
    if (!top.is_top()) return;
    delete impl.get_partition_boundary_map();
    impl.set_partition_boundary_map(nullptr);
    // The list is emptied afterwards, so a second call does not unbind components that have since
    // been bound by someone else.
    for (CDB_SGATE_COMPONENT* component : impl.boundary_bound_components()) component->set_child_netlist(nullptr, false);
    impl.boundary_bound_components().clear();
}

void vesk_populate_ip_port_to_top_level_pin_mappings(VESK_RTL_STAGE::IMPL& impl, const TARN_PARTITION& top) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "vesk_populate_ip_port_to_top_level_pin_mappings", 0);
    if (!top.is_top()) {
        vesk_debug_msg(2, "%s", "The method should only be called on the top partition.");
        return;
    }
    vesk_debug_msg(2, "%s", "Populating the top level pin to IP port mappings in vesk.");
    vesk_debug_msg(2, "%s", "Synthesis adding IP port to top-level pin mapping assignments to the design");
    const std::unordered_set<std::string> ip_hpaths = impl.get_all_ip_hpaths();
    TARN_DESIGN* design = impl.get_current_design();
    // Ids of partitions already traced. An IP inside another IP lies in both subtrees, and tracing
    // it twice would append its trails twice.
    std::unordered_set<uint32_t> handled;
    // The IP partitions in tree order, so that the trails on a pin come in a
    // fixed order.
    for (TARN_PARTITION* p : design ? design->partitions() : std::vector<TARN_PARTITION*>{}) {
        if (p->get_instance_name() == nullptr || ip_hpaths.count(VESK_RTL_STAGE::IMPL::partition_text_key(p)) == 0)
            continue;
        for (TARN_PARTITION* below : p->sub_tree())
            if (handled.insert(below->get_id()).second) vesk_map_partition_pins_to_top_level_pins(impl, below);
    }
    vesk_debug_msg(2, "Generated %d top-level port to pin assignments.",
                   static_cast<int>(impl.ip_pin_assignment_count()));
}

void vesk_map_partition_pins_to_top_level_pins(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION* partition) {
    // Called only for its check: a missing map raises the error here, before the early returns.
    boundary_map(impl);
    if (partition->is_top()) return;
    CDB_SGATE_LOMB_MODEL* model = impl.get_sgate_model_for_partition(partition);
    if (model == nullptr) return;
    CDB_SGATE_NETLIST* netlist = model->get_sgate_netlist();
    if (netlist == nullptr) VESK_INTERNAL_ERROR("netlist");
    for (CDB_SGATE_IO* pin : netlist->inputs()) {
        if (!is_input_side_pin(pin)) continue;
        // Each pin starts with a fresh set, so a pin of the parent passed by one trace does not
        // end the trace of another.
        VESK_VISITED_PINS visited;
        vesk_trace_input_pin_to_top_level(impl, pin, {}, visited);
    }
    for (CDB_SGATE_IO* pin : netlist->outputs()) {
        if (!is_output_side_pin(pin)) continue;
        VESK_PIN_TRAIL trail;
        VESK_VISITED_PINS visited;
        vesk_trace_output_pin_to_top_level(impl, pin, trail, visited);
    }
}

// The trail comes by value, so each branch at a tri-state bus extends its own copy and nothing has
// to be popped. The visited set is shared, so a pin that two branches reach is followed once.
void vesk_trace_input_pin_to_top_level(VESK_RTL_STAGE::IMPL& impl, CDB_SGATE_NODE* pin, VESK_PIN_TRAIL trail,
                                       VESK_VISITED_PINS& visited) {
    if (pin == nullptr) VESK_INTERNAL_ERROR("input_node");
    const CDB_SGATE_PARTITION_BOUNDARY_MAPPING& map = boundary_map(impl);
    // A pin driven straight by a pin of the parent continues there.
    while (pin != nullptr && visited.count(pin) == 0) {
        HDB_INSTANCE_NAME* name = pin->get_instance_name();
        if (reach_cached_pins(impl, trail, name, VESK_PIN_DIRECTION_INPUT)) return;
        CDB_SGATE_ITERM* parent_term = map.find_iterm_on_parent_netlist(pin);
        // No term above means the climb is over. If a is driven by d in the parent, and d by the
        // top pin clk, the trail grows to a, d and clk gets "|a$|d".
        if (parent_term == nullptr) {
            reach_top_level_pin(impl, trail, name, VESK_PIN_DIRECTION_INPUT);
            return;
        }
        trail.push_back(name);
        visited.insert(pin);
        CDB_SGATE_NODE* driver = parent_term->get_source_node();
        // An undriven term ends the trace with nothing recorded.
        if (driver == nullptr) return;
        if (driver->get_sgate_type() == CDB_SGATE_TRI_BUS_ENUM) {
            // Each pin feeding the bus is followed on its own; sources that are not input-side
            // pins are ignored.
            for (CDB_SGATE_ITERM* in : driver->iterms()) {
                CDB_SGATE_NODE* source = in->get_source_node();
                if (source != nullptr && is_input_side_pin(source))
                    vesk_trace_input_pin_to_top_level(impl, source, trail, visited);
            }
            return;
        }
        // Any other driver, such as logic, sets the pin to null and ends the loop without a
        // record.
        pin = is_input_side_pin(driver) ? driver : nullptr;
    }
}

// Here the trail is shared by reference: each call adds its name and removes it before returning,
// and the early returns come before the push. The caller thus gets its trail back unchanged.
void vesk_trace_output_pin_to_top_level(VESK_RTL_STAGE::IMPL& impl, CDB_SGATE_NODE* pin, VESK_PIN_TRAIL& trail,
                                        VESK_VISITED_PINS& visited) {
    if (pin == nullptr) VESK_INTERNAL_ERROR("output_node");
    if (visited.count(pin) != 0) return;
    HDB_INSTANCE_NAME* name = pin->get_instance_name();
    if (reach_cached_pins(impl, trail, name, VESK_PIN_DIRECTION_OUTPUT)) return;
    CDB_SGATE_OTERM* parent_term = boundary_map(impl).find_oterm_on_parent_netlist(pin);
    if (parent_term == nullptr) {
        reach_top_level_pin(impl, trail, name, VESK_PIN_DIRECTION_OUTPUT);
        return;
    }
    trail.push_back(name);
    visited.insert(pin);
    // One output can fan out to several pins, so a single trace may record the same trail start on
    // many top-level pins.
    for (CDB_SGATE_ITERM* fanout : parent_term->fanouts()) {
        CDB_SGATE_NODE* node = fanout->get_owner();
        // Looks through one bus only: what the bus drives must itself be an output-side pin to be
        // followed.
        if (node->get_sgate_type() == CDB_SGATE_TRI_BUS_ENUM)
            for (CDB_SGATE_OTERM* out : node->oterms())
                for (CDB_SGATE_ITERM* bus_fanout : out->fanouts())
                    if (is_output_side_pin(bus_fanout->get_owner()))
                        vesk_trace_output_pin_to_top_level(impl, bus_fanout->get_owner(), trail, visited);
        if (is_output_side_pin(node)) vesk_trace_output_pin_to_top_level(impl, node, trail, visited);
    }
    trail.pop_back();
}

void vesk_cache_the_port_to_pin_mapping(VESK_RTL_STAGE::IMPL& impl, const VESK_PIN_TRAIL& trail,
                                        HDB_INSTANCE_NAME* top_level_pin, int direction) {
    if (direction != VESK_PIN_DIRECTION_INPUT && direction != VESK_PIN_DIRECTION_OUTPUT) {
        vesk_debug_msg(2, "%s",
                       "The direction argument for cache_the_port_to_pin_mapping is incorrect. We accept either "
                       "\"input\" or \"output\"");
        return;
    }
    auto& cache = impl.port_to_pin_cache();
    // The direction is part of the key, so a bidirectional pin keeps separate lists for its two
    // directions.
    for (HDB_INSTANCE_NAME* name : trail) cache[{name, direction}].push_back(top_level_pin);
}

void vesk_add_port_to_pin_assignment(VESK_RTL_STAGE::IMPL& impl, HDB_INSTANCE_NAME* top_level_pin,
                                     const VESK_PIN_TRAIL& trail) {
    if (top_level_pin == nullptr) VESK_INTERNAL_ERROR("top_level_pin");
    // An empty trail means no lower pin leads here, so there is nothing to record.
    if (trail.empty()) return;
    HDB_NAMESPACE* names = top_level_pin->get_namespace();
    HDB_INSTANCE_NAME* root = names ? names->get_root() : nullptr;
    if (root == nullptr) VESK_INTERNAL_ERROR("root");
    HDB_SOURCE_COMPONENT* top = root->get_source_component();
    if (top == nullptr) VESK_INTERNAL_ERROR("top");
    const std::string text = trail_text(trail);
    // Only an option on the pin itself counts, not a design-wide one.
    HDB_OPTION* existing = HDB_OPTION::get_option(top_level_pin, ACF_VARIABLE_TYPE_PORT_TO_PIN, true, 0);
    if (existing != nullptr && existing->cast_target_to_iname() == top_level_pin) {
        HDB_ASSIGNMENT* a = existing->get_assignment();
        // The same "$" parts pins and trails: "|a$|d" followed by the trail "|b" becomes
        // "|a$|d$|b".
        a->set_value(a->get_value_str() + "$" + text);
        return;
    }
    HDB_CREATE_ASGN_INFO info;
    info.section_kind = kComponentSection;
    info.variable = ACF_VARIABLE_TYPE_PORT_TO_PIN;
    // A placeholder until the last line sets the real text, after the option has been attached.
    info.value = "NA";
    HDB_ASSIGNMENT* a = top->create_assignment(info);
    if (a == nullptr) VESK_INTERNAL_ERROR("assignment");
    // Counts assignments, not trails: a trail appended to an existing assignment has returned
    // above.
    impl.count_ip_pin_assignment();
    // The option ties the assignment to the pin, and it is what the lookup above finds when the
    // next trail arrives.
    if (a->create_option(nullptr, top_level_pin) == nullptr) VESK_INTERNAL_ERROR("option");
    a->set_value(text);
}
