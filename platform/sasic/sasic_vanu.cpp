// The periphery tool's part of the structured-ASIC hand-off: from the
// anchored core it builds the device periphery (device pins, pad buffers
// and the ports the core's anchors meet), stores it in the design database
// and writes the anchor mapping file beside it (see sasic.h).
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fio/fio_atomic.h"
#include "hdb/hdb.h"
#include "hdb/hdb_model.h"
#include "lomb/lomb.h"
#include "sasic/sasic.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "tarn/tarn.h"

namespace SYNTH::SASIC {
namespace {

// Ties an anchor to the core pin beside it; behind is true when the pin drives the anchor, that
// is, for a design input.
struct ANCHORED_PIN {
    CDB_SGATE_NODE* anchor;
    CDB_SGATE_IO* pin;
    bool behind;
};

// Keeps just the anchors that stand beside a named I/O pin, since the periphery takes its names
// from that pin. Other anchors are left out of the result without a message.
std::vector<ANCHORED_PIN> anchored_pins(CDB_SGATE_NETLIST* core) {
    std::vector<ANCHORED_PIN> out;
    for (CDB_SGATE_NODE* node : core->live_nodes()) {
        ANCHOR_TRAIT trait = ANCHOR_IN_FRONT;
        if (!is_anchor(node, trait)) continue;
        const bool behind = trait == ANCHOR_BEHIND;
        CDB_SGATE_NODE* pin = nullptr;
        if (behind) {
            CDB_SGATE_OTERM* source = node->get_iterm(0)->get_source();
            pin = source ? source->get_owner() : nullptr;
        } else {
            // With several I/O fanouts the last one is kept.
            for (CDB_SGATE_ITERM* fanout : node->get_oterm(0)->fanouts())
                if (fanout->get_owner()->get_sgate_type() == CDB_SGATE_IO_ENUM) pin = fanout->get_owner();
        }
        if (pin && pin->get_sgate_type() == CDB_SGATE_IO_ENUM && pin->get_instance_name())
            out.push_back({node, static_cast<CDB_SGATE_IO*>(pin), behind});
    }
    return out;
}

// The hierarchy must already have its netlist, as the new node is entered there before it is told
// its hierarchy.
template <typename NODE, typename... A>
NODE* add(CDB_SGATE_HIERARCHY* hierarchy, A&&... args) {
    auto* node = new NODE(std::forward<A>(args)...);
    hierarchy->get_netlist()->add_node(node, true);
    node->set_hierarchy(hierarchy);
    return node;
}

// The device pin's name: the core pin's leaf, a member of a bus of the
// same name and range when the core pin is one, so the device keeps the
// design's ports.
HDB_INSTANCE_NAME* device_pin_name(HDB_NAMESPACE* ns, const HDB_INSTANCE_NAME* core_pin) {
    HDB_INSTANCE_NAME* root = ns->get_root();
    const std::string leaf = core_pin->get_instance_name();
    const HDB_INSTANCE_NAME* core_group = core_pin->is_group_member() ? core_pin->get_group() : nullptr;
    // A pin outside any bus needs no group: its leaf becomes a direct child of the root.
    if (core_group == nullptr) return root->create_child(leaf);
    // The first pin of a bus creates the group and later ones find it. For a four-bit bus "d" the
    // group is made once and then reused three times.
    HDB_INSTANCE_NAME* group = root->find_in_children(core_group->get_instance_name(), HDB_SCOPE_LOCAL);
    if (group == nullptr)
        group = ns->create_group_instance_name(root, core_group->get_instance_name(), core_group->get_range());
    // A member that already exists under the root is reused; a name is created only when the
    // search finds none.
    HDB_INSTANCE_NAME* member = root->find_in_children(leaf, HDB_SCOPE_MEMBERS);
    return member ? member : root->create_child(leaf);
}

}  // namespace

// Builds one device pin, pad buffer and core port for each anchored pin, stores netlist and names
// under two database paths, then writes the mapping and port files. It stops at the first failure
// with the reason in *error, so what was stored before that stays stored.
bool vanu_write_periphery(TARN_PARTITION& top, LOMB_SERVICE& db, std::string* error) {
    auto* core_model = lomb_model_cast<CDB_SGATE_LOMB_MODEL>(top.get_state().find("sgate_netlist"));
    CDB_SGATE_HIERARCHY* core_hierarchy = core_model ? core_model->get_sgate_hierarchy() : nullptr;
    if (core_hierarchy == nullptr || core_hierarchy->get_netlist() == nullptr) {
        *error = "the top partition has no netlist";
        return false;
    }
    const std::vector<ANCHORED_PIN> pins = anchored_pins(core_hierarchy->get_netlist());
    if (pins.empty()) {
        *error = "the core has no anchors (insert the anchor points first)";
        return false;
    }
    auto names = std::make_unique<HDB_MODEL>(HDB_NAMESPACE::create(), true);
    HDB_NAMESPACE* ns = names->get_namespace();
    HDB_INSTANCE_NAME* root = ns->get_root();
    auto* hierarchy = new CDB_SGATE_HIERARCHY();
    hierarchy->set_namespace(ns);
    hierarchy->set_instance_name(root);
    // The netlist has to be in place before the loop, because add reaches it through the
    // hierarchy.
    hierarchy->set_netlist(new CDB_SGATE_NETLIST());
    CDB_SGATE_LOMB_MODEL netlist_model(hierarchy);

    std::ostringstream anchors;
    std::ostringstream verilog;
    anchors << "# core anchor -> periphery port\n";
    for (const ANCHORED_PIN& anchored : pins) {
        const std::string leaf = anchored.pin->get_instance_name()->get_instance_name();
        auto* device = add<CDB_SGATE_IO>(hierarchy, device_pin_name(ns, anchored.pin->get_instance_name()),
                                         anchored.pin->get_io_type());
        device->set_io_flags(anchored.pin->get_io_flags());
        // Core pin "a" yields the device pin "a", the pad "a~pad" and the port "core_a". The
        // port's direction is the opposite of the pin's: a design input leaves the periphery
        // towards the core.
        auto* pad = add<CDB_SGATE_BUFFER>(hierarchy, root->create_child(leaf + "~pad"));
        auto* port = add<CDB_SGATE_IO>(hierarchy, root->create_child("core_" + leaf),
                                       anchored.behind ? CDB_IO_OUTPUT : CDB_IO_INPUT);
        // An input runs device, pad, port, and an output runs port, pad, device. The merge relies
        // on this: an input anchor is later fed by the pad that drives the port, and an output
        // anchor takes over the pad input that the port drove.
        if (anchored.behind) {
            device->get_oterm(0)->insert_fanout(pad->get_iterm(0));
            pad->get_oterm(0)->insert_fanout(port->get_single_iterm());
        } else {
            port->get_oterm(0)->insert_fanout(pad->get_iterm(0));
            pad->get_oterm(0)->insert_fanout(device->get_single_iterm());
        }
        // One line per anchor: its path in the core, a space, and the path of the port it is to
        // meet.
        anchors << anchored.anchor->get_instance_name()->get_short_hpath(HDB_HPATH_FORMAT_SHORT) << ' '
                << port->get_instance_name()->get_short_hpath(HDB_HPATH_FORMAT_SHORT) << '\n';
        verilog << "// " << (anchored.behind ? "input " : "output ") << leaf << " <-> core_" << leaf << "\n";
    }

    LOMB_PATH path = top.get_db_path();
    path.clear_fields_from(LOMB_PATH::SNAPSHOT);
    path.set_field(LOMB_PATH::SNAPSHOT, "partitioned");
    path.set_field(LOMB_PATH::MODEL, "vanu_2_sgate");
    // The next iteration is worked out once, before anything is stored, and used for both models
    // so that they stay a pair: if 2 is current, both get 3.
    const int iteration = db.current_iteration(path) + 1;
    path.set_iteration(iteration);
    netlist_model.set_path(path);
    path.set_field(LOMB_PATH::MODEL, "vanu_2_names");
    names->set_path(path);
    LOMB_STORE_CONTEXT context;
    context.ns = ns;
    // The names go in first, and the netlist is stored with their namespace in the context. The
    // second store is not tried when the first fails.
    if (!db.store_model(*names, error) || !db.store_model(netlist_model, error, context)) return false;

    // The same periphery as the tool's own partitioned snapshot, under the
    // database name "<name>_vanu_sasic": models "sgate_netlist" and "names".
    const std::string base = top.get_db_path().get_field(LOMB_PATH::LOCATION_1) + "_vanu_sasic";
    LOMB_PATH snapshot = top.get_db_path();
    snapshot.clear_fields_from(LOMB_PATH::SNAPSHOT);
    snapshot.set_field(LOMB_PATH::LOCATION_1, base);
    snapshot.set_field(LOMB_PATH::SNAPSHOT, "partitioned");
    snapshot.set_field(LOMB_PATH::MODEL, "sgate_netlist");
    snapshot.set_iteration(db.current_iteration(snapshot) + 1);
    // The same two model objects are stored again; only their paths change, which is why both must
    // have been stored under the first path by now.
    netlist_model.set_path(snapshot);
    snapshot.set_field(LOMB_PATH::MODEL, "names");
    names->set_path(snapshot);
    if (!db.store_model(*names, error) || !db.store_model(netlist_model, error, context)) return false;

    // The port list is written only after the mapping file has succeeded, and both names derive
    // from the database name used for the snapshot.
    return fio_write_file_atomically(base + ".anchors.txt", anchors.str(), error) &&
           fio_write_file_atomically(base + ".v", "// Periphery ports of the structured-ASIC device\n" + verilog.str(),
                                     error);
}

}  // namespace SYNTH::SASIC
