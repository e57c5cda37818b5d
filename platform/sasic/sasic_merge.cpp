// Anchors of the structured-ASIC core and the merge of the core into the
// periphery netlist (see sasic.h for the rules of this build).
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "hdb/hdb.h"
#include "lomb/lomb.h"
#include "sasic/sasic.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "tarn/tarn.h"

namespace SYNTH::SASIC {
namespace {

// Nothing on the node itself marks an anchor: is_anchor goes by the node being a buffer whose leaf
// name has one of these endings, so renaming such a buffer changes what it counts as.
constexpr std::string_view kInputAnchor = "~sasic_anchor_i";
constexpr std::string_view kOutputAnchor = "~sasic_anchor_o";
constexpr std::string_view kClockAnchor = "~sasic_clock_anchor";

bool ends_with(std::string_view text, std::string_view tail) {
    // The size test must come first, since the subtraction would wrap around for a text shorter
    // than the tail. With "a~sasic_anchor_i" (16 characters) and a tail of 15 the comparison
    // starts at index 1.
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// A null node or one without a name gives an empty string, which matches none of the anchor
// endings, so callers need no test of their own.
std::string leaf_of(const CDB_SGATE_NODE* node) {
    const HDB_INSTANCE_NAME* name = node ? node->get_instance_name() : nullptr;
    return name ? name->get_instance_name() : std::string();
}

// Unlike leaf_of this needs a non-null node; one without an instance name is still identifiable in
// messages by its debug name.
std::string path_of(const CDB_SGATE_NODE* node) {
    const HDB_INSTANCE_NAME* name = node->get_instance_name();
    return name ? name->get_short_hpath(HDB_HPATH_FORMAT_SHORT) : node->get_debug_name();
}

// The entity of a component: its instance's unit, else its text name up to ':'.
std::string component_entity(const CDB_SGATE_NODE* node) {
    const HDB_INSTANCE_NAME* name = node->get_instance_name();
    std::string entity = name ? name->get_unit_name() : std::string();
    if (entity.empty() && node->has_string_name()) {
        entity = node->get_string_name();
        // Without a ':' find returns npos and the whole text is kept; "abc:u1" becomes "abc".
        entity = entity.substr(0, entity.find(':'));
    }
    return entity;
}

// Null stands for any missing link of the chain (model, hierarchy or netlist), and callers treat
// it as nothing to do for that partition.
CDB_SGATE_NETLIST* top_netlist(TARN_PARTITION& partition) {
    auto* model = lomb_model_cast<CDB_SGATE_LOMB_MODEL>(partition.get_state().find("sgate_netlist"));
    CDB_SGATE_HIERARCHY* hierarchy = model ? model->get_sgate_hierarchy() : nullptr;
    return hierarchy ? hierarchy->get_netlist() : nullptr;
}

// The anchor becomes a sibling of its pin, in the same netlist and hierarchy: pin "clk" with the
// input ending gives "clk~sasic_anchor_i". The terminals are left unconnected; build wires them.
CDB_SGATE_BUFFER* new_anchor(CDB_SGATE_IO* pin, std::string_view suffix) {
    HDB_INSTANCE_NAME* pin_name = pin->get_instance_name();
    HDB_INSTANCE_NAME* parent = pin_name ? pin_name->get_parent() : nullptr;
    auto* anchor = new CDB_SGATE_BUFFER(parent ? parent->create_name(leaf_of(pin) + std::string(suffix)) : nullptr);
    pin->get_netlist()->add_node(anchor, true);
    anchor->set_hierarchy(pin->get_hierarchy());
    return anchor;
}

// Together with driven_by_anchor this lets build run again on the same netlist: a pin that already
// has its anchor is passed over.
bool drives_anchor(const CDB_SGATE_IO* pin) {
    ANCHOR_TRAIT trait;
    for (CDB_SGATE_ITERM* fanout : pin->get_oterm(0)->fanouts())
        if (is_anchor(fanout->get_owner(), trait)) return true;
    return false;
}

bool driven_by_anchor(const CDB_SGATE_IO* pin) {
    ANCHOR_TRAIT trait;
    CDB_SGATE_ITERM* input = pin->get_single_iterm();
    return input && input->get_source() && is_anchor(input->get_source()->get_owner(), trait);
}

// The pin that an anchor stands beside in the core: the one driving an
// input anchor, or the one an output anchor drives.
CDB_SGATE_IO* pin_of_anchor(CDB_SGATE_NODE* anchor, bool behind) {
    if (behind) {
        CDB_SGATE_ITERM* input = anchor->get_iterm(0);
        CDB_SGATE_NODE* source = input && input->get_source() ? input->get_source()->get_owner() : nullptr;
        return source && source->get_sgate_type() == CDB_SGATE_IO_ENUM ? static_cast<CDB_SGATE_IO*>(source) : nullptr;
    }
    // An output anchor may have several fanouts; the first that is an I/O node is taken, and null
    // means that it drives no pin.
    for (CDB_SGATE_ITERM* fanout : anchor->get_oterm(0)->fanouts())
        if (fanout->get_owner()->get_sgate_type() == CDB_SGATE_IO_ENUM)
            return static_cast<CDB_SGATE_IO*>(fanout->get_owner());
    return nullptr;
}

// These two lists outlive the merge so that the hint writer can read them later. Each new
// extraction or registration replaces its list, and reset_zek_hints empties both.
std::vector<std::string> g_hints;
std::vector<std::string> g_inverted_paths;

}  // namespace

// The trait is written only when the result is true, so a caller must not read it after false.
// Input and clock endings share ANCHOR_BEHIND; telling those two apart takes another look at the
// leaf name.
bool is_anchor(CDB_SGATE_NODE* node, ANCHOR_TRAIT& trait) {
    if (node == nullptr || node->get_sgate_type() != CDB_SGATE_BUFFER_ENUM) return false;
    const std::string leaf = leaf_of(node);
    if (ends_with(leaf, kInputAnchor) || ends_with(leaf, kClockAnchor)) {
        trait = ANCHOR_BEHIND;
        return true;
    }
    if (ends_with(leaf, kOutputAnchor)) {
        trait = ANCHOR_IN_FRONT;
        return true;
    }
    return false;
}

// Null and every node that is not a component count as core; a component is outside it only when
// its entity starts with "yova_". Passing 0 to rfind restricts the match to the very start of the
// name.
bool is_core(const CDB_SGATE_NODE* node) {
    if (node == nullptr || node->get_sgate_type() != CDB_SGATE_COMPONENT_ENUM) return true;
    return component_entity(node).rfind("yova_", 0) != 0;
}

std::pair<CDB_SGATE_ITERM*, CDB_SGATE_OTERM*> get_input_output(CDB_SGATE_NODE* node) {
    if (node == nullptr) return {nullptr, nullptr};
    CDB_SGATE_ITERM* input = node->num_iterms() > 0 ? node->get_iterm(0) : nullptr;
    CDB_SGATE_OTERM* output = node->num_oterms() > 0 ? node->get_oterm(0) : nullptr;
    return {input, output};
}

// Puts one buffer between each unanchored pin of the top partition and the logic it meets, and
// returns how many were added. Partitions other than the top, or a top without a netlist, give 0.
unsigned ANCHOR_POINT_MANAGER::build(TARN_PARTITION& partition) {
    if (!partition.is_top()) return 0;
    CDB_SGATE_NETLIST* netlist = top_netlist(partition);
    if (netlist == nullptr) return 0;
    unsigned made = 0;
    for (CDB_SGATE_NODE* node : netlist->live_nodes()) {
        if (node->get_sgate_type() != CDB_SGATE_IO_ENUM) continue;
        auto* pin = static_cast<CDB_SGATE_IO*>(node);
        if (pin->is_input() && !drives_anchor(pin)) {
            CDB_SGATE_BUFFER* anchor = new_anchor(pin, kInputAnchor);
            // The order matters: the anchor takes over the pin's loads before its own input is
            // hung on the pin. The other way round that input would be among the adopted fanouts
            // and the anchor would drive itself.
            anchor->get_oterm(0)->adopt_fanouts(pin->get_oterm(0));
            pin->get_oterm(0)->insert_fanout(anchor->get_iterm(0));
            ++made;
        } else if (pin->is_output() && !driven_by_anchor(pin)) {
            CDB_SGATE_BUFFER* anchor = new_anchor(pin, kOutputAnchor);
            CDB_SGATE_ITERM* input = pin->get_single_iterm();
            // What feeds the pin is read and copied to the anchor, be it a driver, VCC or GND,
            // before the pin's input is put behind the anchor. A pin with none of these leaves the
            // anchor's input unconnected.
            if (CDB_SGATE_OTERM* driver = input->get_source()) driver->insert_fanout(anchor->get_iterm(0));
            else if (input->is_vcc()) anchor->get_iterm(0)->set_vcc();
            else if (input->is_gnd()) anchor->get_iterm(0)->set_gnd();
            anchor->get_oterm(0)->insert_fanout(input);
            ++made;
        }
    }
    return made;
}

// Renames the input anchors that drive at least one flip-flop clock, through all partitions below
// the given one, and returns the number renamed. Those already bearing the clock ending are
// skipped, so a repeated call counts only new ones.
unsigned ANCHOR_POINT_MANAGER::convert_clock_anchors(TARN_PARTITION& partition) {
    unsigned converted = 0;
    for (TARN_PARTITION* p : partition.sub_tree()) {
        CDB_SGATE_NETLIST* netlist = top_netlist(*p);
        if (netlist == nullptr) continue;
        for (CDB_SGATE_NODE* node : netlist->live_nodes()) {
            ANCHOR_TRAIT trait;
            if (!is_anchor(node, trait) || trait != ANCHOR_BEHIND || ends_with(leaf_of(node), kClockAnchor)) continue;
            bool clocks = false;
            // Being a flip-flop is not enough: the fanout has to be that flip-flop's clock
            // terminal, so an anchor feeding just data inputs stays an input anchor.
            for (CDB_SGATE_ITERM* fanout : node->get_oterm(0)->fanouts())
                clocks = clocks || (fanout->get_owner()->get_sgate_type() == CDB_SGATE_DFF_ENUM &&
                                    fanout->get_owner()->get_iterm(CDB_DFF_CLK) == fanout);
            if (!clocks) continue;
            std::string leaf = leaf_of(node);
            // The tests above leave only names with the input ending, so the subtraction cannot
            // wrap. For "clk~sasic_anchor_i" 15 characters are replaced from index 3, giving
            // "clk~sasic_clock_anchor", which is_anchor still reports as ANCHOR_BEHIND.
            leaf.replace(leaf.size() - kInputAnchor.size(), kInputAnchor.size(), kClockAnchor);
            node->get_instance_name()->set_identifier(leaf);
            ++converted;
        }
    }
    return converted;
}

// Works in two phases: the first collects a JOIN for each anchor and can refuse with a message in
// *error, the second rewires, deletes the meeting pins on both sides and moves the remaining core
// nodes over. After success the core netlist has handed over its live nodes. The error pointer
// must not be null.
bool move_core_netlist(CDB_SGATE_NETLIST* core, CDB_SGATE_NETLIST* periphery, const PREPARE_CALLBACK& prepare,
                       const ANCHOR_TEST& anchor_test, const TERMINALS_CALLBACK& terminals, std::string* error) {
    if (!prepare(periphery)) {
        *error = "the periphery ports of the anchors are not known";
        return false;
    }
    // Check everything first, so that a refused merge changes nothing.
    struct JOIN {
        CDB_SGATE_NODE* anchor;
        bool behind;
        CDB_SGATE_IO* core_pin;
        CDB_SGATE_NODE* port;
    };
    std::vector<JOIN> joins;
    std::vector<CDB_SGATE_NODE*> anchored_pins;
    for (CDB_SGATE_NODE* node : core->live_nodes()) {
        bool behind = false;
        if (!anchor_test(node, behind)) continue;
        auto [input, output] = terminals(periphery, node);
        // The port is whichever node owns the terminals found; the output's owner wins when both
        // are given.
        CDB_SGATE_NODE* port = output ? output->get_owner() : input ? input->get_owner() : nullptr;
        if (port == nullptr) {
            *error = "the anchor " + path_of(node) + " has no periphery port in the anchor file";
            return false;
        }
        CDB_SGATE_IO* pin = pin_of_anchor(node, behind);
        joins.push_back({node, behind, pin, port});
        // An anchor with no pin beside it is still joined to its port; it merely adds nothing to
        // the list of core pins to delete.
        if (pin) anchored_pins.push_back(pin);
    }
    for (CDB_SGATE_NODE* node : core->live_nodes()) {
        if (node->get_sgate_type() != CDB_SGATE_IO_ENUM) continue;
        bool anchored = false;
        // Pointers are compared, not names, so a core pin passes only if the loop above reached it
        // through an anchor.
        for (CDB_SGATE_NODE* pin : anchored_pins) anchored = anchored || pin == node;
        if (!anchored) {
            *error = "the core pin " + path_of(node) + " has no anchor (insert the anchor points first)";
            return false;
        }
    }
    for (const JOIN& join : joins) {
        if (join.behind) {
            // The periphery port's driver now drives the anchor.
            CDB_SGATE_ITERM* anchor_input = join.anchor->get_iterm(0);
            // The tie to the core pin is cut first. If the port has no driver, the anchor's input
            // is then left without a source instead of hanging on a pin that is about to be
            // deleted.
            anchor_input->disconnect_from_source(CDB_CONNECT_STATE_CLEAR_CONSTANT);
            CDB_SGATE_ITERM* port_input = join.port->num_iterms() > 0 ? join.port->get_iterm(0) : nullptr;
            if (port_input && port_input->get_source()) port_input->get_source()->insert_fanout(anchor_input);
        } else {
            // The anchor now drives what the periphery port drove.
            CDB_SGATE_OTERM* anchor_output = join.anchor->get_oterm(0);
            // Emptying the list first drops the link to the core's output pin, so that afterwards
            // the anchor drives just the loads taken from the port.
            anchor_output->clear_fanouts();
            anchor_output->adopt_fanouts(join.port->get_oterm(0));
        }
        // Ports are only flagged here and removed in one sweep after the loop, which keeps the
        // node pointers held in joins usable until the last join is done.
        join.port->set_flags(CDB_SWEEP_DELETE);
    }
    periphery->delete_flagged_nodes(CDB_SWEEP_DELETE);
    // The core's own pins go before the move; otherwise they would arrive in the periphery netlist
    // beside the device pins.
    for (CDB_SGATE_NODE* pin : anchored_pins) pin->set_flags(CDB_SWEEP_DELETE);
    core->delete_flagged_nodes(CDB_SWEEP_DELETE);
    CDB_SGATE_HIERARCHY* hierarchy = periphery->get_hierarchy();
    for (CDB_SGATE_NODE* node : core->live_nodes()) {
        // Each node leaves the core netlist before it enters the periphery, and then gets the
        // periphery's hierarchy, so that its netlist and its hierarchy agree.
        core->detach_node(node);
        periphery->add_node(node, true);
        node->set_hierarchy(hierarchy);
    }
    core->garbage_collect();
    return true;
}

// Records one "anchor <core path> <port path>" line for each anchor whose port is found. It has to
// run before move_core_netlist, which deletes the ports and takes the anchors out of the core. The
// last two arguments are not used.
void extract_zek_hints(CDB_SGATE_NETLIST* core, CDB_SGATE_NETLIST* periphery, const PREPARE_CALLBACK& prepare,
                       const ANCHOR_TEST& anchor_test, const TERMINALS_CALLBACK& terminals, const CORE_TEST&,
                       const void*) {
    // Cleared before prepare is asked, so a failure there leaves an empty list and not the lines
    // of an earlier merge.
    g_hints.clear();
    if (!prepare(periphery)) return;
    for (CDB_SGATE_NODE* node : core->live_nodes()) {
        bool behind = false;
        if (!anchor_test(node, behind)) continue;
        auto [input, output] = terminals(periphery, node);
        CDB_SGATE_NODE* port = output ? output->get_owner() : input ? input->get_owner() : nullptr;
        if (port) g_hints.push_back("anchor " + path_of(node) + " " + path_of(port));
    }
}

void update_zek_hints(CDB_SGATE_NETLIST*) {}

const std::vector<std::string>& hints_of_last_merge() { return g_hints; }

// Takes each anchor out by giving its loads whatever fed its input: the same driver, the same
// constant, or no source at all. The node is deleted only after its loads have been moved.
void remove_anchor_buffers(TARN_PARTITION& top, const ANCHOR_TEST& anchor_test) {
    for (TARN_PARTITION* p : top.sub_tree()) {
        CDB_SGATE_NETLIST* netlist = top_netlist(*p);
        if (netlist == nullptr) continue;
        for (CDB_SGATE_NODE* node : netlist->live_nodes()) {
            bool behind = false;
            if (!anchor_test(node, behind)) continue;
            CDB_SGATE_ITERM* input = node->get_iterm(0);
            CDB_SGATE_OTERM* output = node->get_oterm(0);
            for (CDB_SGATE_ITERM* fanout : output->fanouts()) {
                if (input->get_source()) input->get_source()->insert_fanout(fanout);
                else if (input->is_vcc()) fanout->disconnect_from_source(), fanout->set_vcc();
                else if (input->is_gnd()) fanout->disconnect_from_source(), fanout->set_gnd();
                else fanout->disconnect_from_source();
            }
            netlist->delete_node(node);
        }
    }
}

// The map arrives untyped and must really be an unordered_map from CDB_SGATE_NODE* to std::string,
// because the cast cannot check it. Without a map each path comes from the node itself; with one,
// nodes that it lacks are left out.
void register_inverted_seq_instances(const std::vector<CDB_SGATE_NODE*>& nodes, const void* node_path_map) {
    using PATH_MAP = std::unordered_map<CDB_SGATE_NODE*, std::string>;
    const auto* paths = static_cast<const PATH_MAP*>(node_path_map);
    g_inverted_paths.clear();
    for (CDB_SGATE_NODE* node : nodes) {
        if (node == nullptr) continue;
        if (paths == nullptr) {
            g_inverted_paths.push_back(path_of(node));
            continue;
        }
        auto found = paths->find(node);
        if (found != paths->end()) g_inverted_paths.push_back(found->second);
    }
}

const std::vector<std::string>& registered_inverted_seq_instances() { return g_inverted_paths; }

void reset_zek_hints() {
    g_hints.clear();
    g_inverted_paths.clear();
}

}  // namespace SYNTH::SASIC
