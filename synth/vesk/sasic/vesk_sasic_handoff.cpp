// The structured-ASIC hand-off: the core is merged into the periphery
// netlist of the periphery tool through the anchors, and the whole design is
// written as one Verilog netlist into the hand-off directory.
//
// The driver checks everything that comes from outside (the periphery
// models, the anchor mapping file) before it changes the design, so a
// hand-off that cannot be done leaves the design as it was; the periphery
// tool's files are removed only after a written hand-off.
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "acf/acf.h"
#include "cfg/cfg.h"
#include "dump/vesk_dump.h"
#include "fio/fio.h"
#include "fio/fio_atomic.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_model.h"
#include "hdb/hdb_model_linker.h"
#include "lomb/lomb.h"
#include "mirv/mirv.h"
#include "msg/msg.h"
#include "rdb/rdb.h"
#include "partition/vesk_partition_internal.h"
#include "partition/vesk_restore_hierarchies.h"
#include "partition/vesk_uniquify.h"
#include "sasic/sasic.h"
#include "sasic/vesk_sasic.h"
#include "sfv/sfv_files.h"
#include "sfv/sfv_hint_managers.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "stage/vesk_unbuilt_steps.h"
#include "stage/vesk_utils.h"
#include "tarn/tarn.h"
#include "vdump/vdump.h"
#include "vesk_exe_interface.h"

namespace {

// The top partition holds two netlists side by side during the hand-off: the core in the working
// state and the periphery in the partitioned state. The merge moves the periphery's models into
// the working state and then discards the partitioned one.
constexpr TARN_PARTITION::STATE_ENUM kWorkingState = TARN_PARTITION::s_unspecified;
constexpr TARN_PARTITION::STATE_ENUM kPeripheryState = TARN_SNAPSHOT_BASE::PARTITIONED;
// The periphery's names beside the core's in the working state after the
// merge (the core's nodes keep their own names).
constexpr const char* kPeripheryNamesModel = "periphery_names";

// Posting is all it does: the caller still has to return its own failure, false or a pair of null
// terminals.
void post_handoff_error(const std::string& text) {
    MSG_E msg;
    msg.fill("The structured-ASIC hand-off cannot be done: %1!s!/EVESK_SASIC_HANDOFF", text);
    msg.post();
}

// Null stands for a missing state, a missing model and a model of another kind alike. The state is
// tested first, so that get_state is asked for one the partition has. Callers decide what null
// means: the loops over partitions skip it, while the steps that need the top's netlist raise an
// internal error.
CDB_SGATE_HIERARCHY* hierarchy_of(TARN_PARTITION& partition, TARN_PARTITION::STATE_ENUM state = kWorkingState) {
    if (!partition.has_state(state)) return nullptr;
    auto* model = lomb_model_cast<CDB_SGATE_LOMB_MODEL>(partition.get_state(state).find("sgate_netlist"));
    return model ? model->get_sgate_hierarchy() : nullptr;
}

std::string leaf_path(const HDB_INSTANCE_NAME* name, int format) {
    return name ? name->get_short_hpath(format) : std::string();
}

// The top's own database path is cut back at the snapshot field and pointed at the model in the
// "partitioned" snapshot. The iteration is looked up for that finished path, so the fields have to
// be set before it; a negative answer such as -1 becomes 0.
LOMB_PATH vanu_model_path(TARN_PARTITION& top, LOMB_SERVICE& db, const std::string& model) {
    LOMB_PATH path = top.get_db_path();
    path.clear_fields_from(LOMB_PATH::SNAPSHOT);
    path.set_field(LOMB_PATH::SNAPSHOT, "partitioned");
    path.set_field(LOMB_PATH::MODEL, model);
    // No stored iteration is no periphery, not a broken database path.
    path.set_iteration(std::max(0, db.current_iteration(path)));
    return path;
}

}  // namespace

// ---- Naming and binding ----

void sasic_name_anonymous_nodes(CDB_SGATE_HIERARCHY* hierarchy) {
    // A node takes the name of its preferred output if that has one, else a made name directly
    // below the root of the namespace. Nodes that have a name are left alone, so a second run
    // changes nothing for them.
    if (hierarchy == nullptr || hierarchy->get_netlist() == nullptr || hierarchy->get_namespace() == nullptr) return;
    HDB_INSTANCE_NAME* root = hierarchy->get_namespace()->get_root();
    for (CDB_SGATE_NODE* node : hierarchy->get_netlist()->live_nodes()) {
        if (node->get_instance_name() != nullptr) continue;
        CDB_SGATE_OTERM* output = node->get_preferred_oterm();
        HDB_INSTANCE_NAME* name = output ? output->get_instance_name() : nullptr;
        if (name == nullptr) {
            // A node with debug number 42 becomes N42. If the root already has a local child N42,
            // a further name is synthesized from that child, since two nodes under one name could
            // not be told apart by path.
            const std::string anonymous = "N" + std::to_string(node->get_debug_number());
            HDB_INSTANCE_NAME* taken = root->find_in_children(anonymous, HDB_SCOPE_LOCAL);
            name = taken ? taken->create_synthesized_name("d", true, true) : root->create_child(anonymous);
        }
        vesk_debug_msg(2, "Naming an anonymous node with name %s in hierarchy %s",
                       name->get_hierarchy_path().c_str(),
                       hierarchy->get_instance_name() ? hierarchy->get_instance_name()->get_hierarchy_path().c_str()
                                                      : "");
        node->set_instance_name(name);
        // The output shares the node's made name, but a name it already had is kept.
        if (output && output->get_instance_name() == nullptr) output->set_instance_name(name);
    }
}

// A partition without a netlist gives a null hierarchy here, which the called function passes
// over.
void sasic_name_anonymous_nodes_in_tree(TARN_PARTITION& root) {
    for (TARN_PARTITION* p : root.sub_tree()) sasic_name_anonymous_nodes(hierarchy_of(*p));
}

// Ties the netlists of the tree together through instance names: a component whose name is that of
// a partition gets this partition's hierarchy as its child netlist, and the stage records the
// component as standing for the partition. The driver runs it first, before the paths are
// collected and partitions are flattened.
void vesk_sasic_bind_partition_components(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& root) {
    TARN_DESIGN* design = impl.get_current_design();
    for (TARN_PARTITION* p : root.sub_tree()) {
        CDB_SGATE_HIERARCHY* hierarchy = hierarchy_of(*p);
        if (hierarchy == nullptr || hierarchy->get_netlist() == nullptr) continue;
        for (CDB_SGATE_NODE* node : hierarchy->get_netlist()->live_nodes()) {
            // The back pointer is set for each live node, ahead of the filter below that lets just
            // named components through.
            node->set_hierarchy(hierarchy);
            if (node->get_sgate_type() != CDB_SGATE_COMPONENT_ENUM || node->get_instance_name() == nullptr) continue;
            TARN_PARTITION* child = design->get_partition_by_iname(node->get_instance_name());
            // A component that carries the name of the very partition it lies in must not be
            // bound, or the netlist would become its own child.
            CDB_SGATE_HIERARCHY* child_hierarchy = child && child != p ? hierarchy_of(*child) : nullptr;
            if (child_hierarchy == nullptr) continue;
            auto* component = static_cast<CDB_SGATE_COMPONENT*>(node);
            impl.set_sgate_component_for_partition(child, component);
            component->set_child_netlist(child_hierarchy);
        }
    }
}

// Works in two passes: the first gives each partition a prefix relative to the root, the second
// puts that prefix before the path of each named node. With partitions top, top|a and top|a|b, the
// prefixes are empty, "a" and "a/b", and a node r of the last one maps to "a/b/r". Keys are node
// pointers, so an entry is of use just as long as its node lives.
SASIC_NODE_PATH_MAP sasic_build_node_path_map(TARN_PARTITION& root) {
    std::vector<std::pair<TARN_PARTITION*, std::string>> listed{{&root, std::string()}};
    // The stack is used up by the walk, while the list keeps each partition for the second pass;
    // both start with the root and an empty prefix.
    std::vector<std::pair<TARN_PARTITION*, std::string>> stack = listed;
    while (!stack.empty()) {
        // The entry is copied, not referenced, because pop_back destroys it before its prefix is
        // used.
        auto [p, prefix] = stack.back();
        stack.pop_back();
        const std::string base = leaf_path(p->get_instance_name(), HDB_HPATH_FORMAT_NO_LEADING_BAR);
        for (TARN_PARTITION* child : p->children()) {
            std::string relative = leaf_path(child->get_instance_name(), HDB_HPATH_FORMAT_NO_LEADING_BAR);
            // The call strips the parent's path from the child's in place. A child whose path does
            // not lie below its parent's breaks the rule the whole map rests on, hence the
            // internal error.
            if (!vesk_remove_base_hpath(base, relative)) VESK_INTERNAL_ERROR("result");
            const std::string child_prefix = prefix.empty() ? relative : prefix + "/" + relative;
            stack.emplace_back(child, child_prefix);
            listed.emplace_back(child, child_prefix);
        }
    }
    SASIC_NODE_PATH_MAP map;
    for (const auto& [p, prefix] : listed) {
        CDB_SGATE_HIERARCHY* hierarchy = hierarchy_of(*p);
        if (hierarchy == nullptr || hierarchy->get_netlist() == nullptr) continue;
        const HDB_INSTANCE_NAME* root_name = hierarchy->get_instance_name();
        const std::string base = leaf_path(root_name, HDB_HPATH_FORMAT_NO_LEADING_BAR);
        for (CDB_SGATE_NODE* node : hierarchy->get_netlist()->live_nodes()) {
            // Nodes without a name get no entry, so users of the map have to cope with a node that
            // is not found.
            if (node->get_instance_name() == nullptr) continue;
            std::string relative = leaf_path(node->get_instance_name(), HDB_HPATH_FORMAT_NO_LEADING_BAR);
            if (!vesk_remove_base_hpath(base, relative)) VESK_INTERNAL_ERROR("result");
            // Slashes mark the partition borders; within one partition the name's own separators
            // stay.
            map[node] = prefix.empty() ? relative : prefix + "/" + relative;
        }
    }
    return map;
}

// ---- Periphery netlist ----

HDB_MODEL* sasic_get_names_model(TARN_PARTITION& partition, TARN_PARTITION::STATE_ENUM state) {
    if (!partition.has_state(state)) return nullptr;
    return lomb_model_cast<HDB_MODEL>(partition.get_state(state).find(TARN_PARTITION::NAMES_MODEL));
}

// Looks up both models without loading either. The netlist cannot be read without its names, so
// one of the two alone counts as no periphery.
bool vesk_sasic_periphery_available(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& top) {
    LOMB_SERVICE& db = *impl.get_lomb_service();
    return db.model_exists(vanu_model_path(top, db, "vanu_2_sgate")) &&
           db.model_exists(vanu_model_path(top, db, "vanu_2_names"));
}

namespace {

// The periphery's netlist refers to its names by number: the names are
// read first, and the netlist is read against them. False, nothing kept,
// when either is missing or of the wrong kind.
bool read_periphery_models(LOMB_SERVICE& db, const LOMB_PATH& names_path, const LOMB_PATH& netlist_path,
                           std::unique_ptr<LOMB_MODEL>& names, std::unique_ptr<LOMB_MODEL>& netlist,
                           std::string& error) {
    names = db.load_model(names_path, &error);
    // Once this cast has succeeded, the unchecked casts of the names model below and in the
    // callers are valid.
    if (lomb_model_cast<HDB_MODEL>(names.get()) == nullptr) return false;
    LOMB_LOAD_CONTEXT context;
    // The namespace goes along in the load context, so that the netlist's name numbers are
    // resolved in it; that is why the names have to be loaded first.
    context.ns = static_cast<HDB_MODEL*>(names.get())->get_namespace();
    netlist = db.load_model(netlist_path, &error, context);
    auto* sgate = lomb_model_cast<CDB_SGATE_LOMB_MODEL>(netlist.get());
    // A model that loads but holds no hierarchy or no netlist is refused too, so that the adoption
    // can use both without testing them.
    return sgate != nullptr && sgate->get_sgate_hierarchy() != nullptr && sgate->get_sgate_hierarchy()->get_netlist();
}

// Both models become those of the periphery state, under the names
// "names" and "sgate_netlist" at the netlist's database place; the
// periphery hierarchy lives in the names' namespace. The working state is
// left alone.
void adopt_periphery_models(TARN_PARTITION& top, TARN_PARTITION::STATE_ENUM state, std::unique_ptr<LOMB_MODEL> names,
                            std::unique_ptr<LOMB_MODEL> netlist) {
    // Expects models that read_periphery_models has accepted, since the casts are unchecked. The
    // plain pointers are taken before the moves below give both models to the state; the objects
    // stay where they are, so the hierarchy can still be used afterwards.
    auto* sgate = static_cast<CDB_SGATE_LOMB_MODEL*>(netlist.get());
    HDB_NAMESPACE* ns = static_cast<HDB_MODEL*>(names.get())->get_namespace();
    CDB_SGATE_HIERARCHY* hierarchy = sgate->get_sgate_hierarchy();
    hierarchy->set_namespace(ns);
    hierarchy->set_instance_name(ns->get_root());
    TARN_STATE& periphery = top.get_state(state);
    // One path serves both models: it is the netlist's, with just the model field changed, so
    // names and netlist stay in the same snapshot and iteration.
    LOMB_PATH path = sgate->get_path();
    path.set_field(LOMB_PATH::MODEL, "sgate_netlist");
    sgate->set_path(path);
    path.set_field(LOMB_PATH::MODEL, TARN_PARTITION::NAMES_MODEL);
    names->set_path(path);
    periphery.add(TARN_PARTITION::NAMES_MODEL, std::move(names));
    periphery.add("sgate_netlist", std::move(netlist));
    // The binding step at the start of the hand-off covers the working state alone, so the nodes
    // loaded now get their hierarchy here.
    for (CDB_SGATE_NODE* node : hierarchy->get_netlist()->live_nodes()) {
        node->set_hierarchy(hierarchy);
        node->update_debug_number();
    }
}

}  // namespace

// Both models are read into local pointers and adopted at the very end. A failed read therefore
// returns false with the partition untouched, and the local pointers free whatever was loaded.
bool vesk_sasic_load_vanu_netlist(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& top, TARN_PARTITION::STATE_ENUM state) {
    vesk_debug_msg(2, "%s", "Deserialize VANU Sgate netlist ");
    LOMB_SERVICE& db = *impl.get_lomb_service();
    std::string error;
    std::unique_ptr<LOMB_MODEL> names, netlist;
    if (!read_periphery_models(db, vanu_model_path(top, db, "vanu_2_names"), vanu_model_path(top, db, "vanu_2_sgate"),
                               names, netlist, error)) {
        vesk_debug_msg(2, " Periphery snapshot LOMB model does not exit %s", error.c_str());
        return false;
    }
    // The periphery names get the core's chip.
    CDB_SGATE_HIERARCHY* core = hierarchy_of(top);
    // The working state must already hold the core: its chip is needed below, and a periphery
    // without a core has nothing to merge with.
    if (core == nullptr) VESK_INTERNAL_ERROR("sgates_core");
    HDB_NAMESPACE* ns = static_cast<HDB_MODEL*>(names.get())->get_namespace();
    HDB_CHIP* chip = core->get_namespace() ? core->get_namespace()->get_chip() : nullptr;
    // A chip the periphery names already have is kept. Otherwise a new chip is created in their
    // own namespace and given the core's device, so that the two namespaces do not share one chip
    // object.
    if (chip != nullptr && ns->get_chip() == nullptr) {
        HDB_CHIP* copy = ns->create_chip(HDB_CHIP_TYPE_DEVICE);
        copy->set_device(chip->get_device());
    }
    adopt_periphery_models(top, state, std::move(names), std::move(netlist));
    return true;
}

// The other way to get the periphery: from a whole snapshot of a separate database, whose models
// already have their usual names. It reads and adopts them just as the direct way does, but leaves
// the chip alone.
bool vesk_sasic_load_periphery_snapshot(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& top,
                                        const std::string& database_name, const std::string& snapshot,
                                        TARN_PARTITION::STATE_ENUM state) {
    LOMB_SERVICE& db = *impl.get_lomb_service();
    LOMB_PATH path = top.get_db_path();
    path.clear_fields_from(LOMB_PATH::SNAPSHOT);
    path.set_field(LOMB_PATH::LOCATION_1, database_name);
    path.set_field(LOMB_PATH::SNAPSHOT, snapshot);
    path.set_field(LOMB_PATH::MODEL, "sgate_netlist");
    const LOMB_PATH netlist_path = db.resolve_latest(path);
    // An empty snapshot field in the resolved path is how a failed lookup shows.
    if (netlist_path.get_field(LOMB_PATH::SNAPSHOT).empty()) {
        vesk_debug_msg(2, "Snapshot %s does not exist", path.get_field(LOMB_PATH::LOCATION_1).c_str());
        return false;
    }
    // The names path is made from the resolved netlist path, not looked up on its own, so both
    // models come from the same iteration and the name numbers fit.
    LOMB_PATH names_path = netlist_path;
    names_path.set_field(LOMB_PATH::MODEL, TARN_PARTITION::NAMES_MODEL);
    std::string error;
    std::unique_ptr<LOMB_MODEL> names, netlist;
    const bool ok = read_periphery_models(db, names_path, netlist_path, names, netlist, error);
    vesk_debug_msg(2, "load_state(%s): %s", snapshot.c_str(), ok ? "true" : "false");
    if (!ok) {
        vesk_debug_msg(2, "Could not load %s database %s", netlist_path.get_field(LOMB_PATH::LOCATION_1).c_str(),
                       error.c_str());
        top.discard_state(state);
        return false;
    }
    adopt_periphery_models(top, state, std::move(names), std::move(netlist));
    return true;
}

// ---- Merge ----

bool sasic_is_anchor_node(CDB_SGATE_NODE* node, bool& behind) {
    // The trait has a start value, so the answer is defined even if is_anchor does not set it. The
    // value of behind means something just when the function returns true.
    SYNTH::SASIC::ANCHOR_TRAIT trait = SYNTH::SASIC::ANCHOR_IN_FRONT;
    const bool anchor = SYNTH::SASIC::is_anchor(node, trait);
    behind = trait == SYNTH::SASIC::ANCHOR_BEHIND;
    return anchor;
}

// One node that is neither a port nor core logic makes the partition a periphery one. Ports are
// left out of the test, so a partition of 4 ports and 10 core nodes gives false, and one more node
// outside the core turns it to true. The hand-off flattens the partitions chosen this way, so that
// their periphery nodes reach the parent's netlist.
bool sasic_is_periphery_partition(TARN_PARTITION& partition) {
    CDB_SGATE_HIERARCHY* hierarchy = hierarchy_of(partition);
    if (hierarchy == nullptr || hierarchy->get_netlist() == nullptr) return false;
    for (CDB_SGATE_NODE* node : hierarchy->get_netlist()->nodes())
        if (node && node->get_sgate_type() != CDB_SGATE_IO_ENUM && !SYNTH::SASIC::is_core(node)) return true;
    return false;
}

bool sasic_build_anchor_map(const std::string& file_name, SASIC_ANCHOR_MAP* anchors, CDB_SGATE_NETLIST* periphery) {
    // A filled map is taken as it is. The driver fills it before the design changes, and the
    // merge, which calls this again through its prepare step, then does not read the file a second
    // time.
    if (!anchors->empty()) return true;
    vesk_debug_msg(2, "Reading instance to top level anchor ports mapping file generated by VANU %s ",
                   file_name.c_str());
    // The map starts with the named live periphery nodes under their short paths, and the file
    // reader works on it. It is built aside and moved over at the end, so a failed read leaves the
    // caller's map empty.
    SASIC_ANCHOR_MAP by_path;
    for (CDB_SGATE_NODE* node : periphery->live_nodes())
        if (node->get_instance_name()) by_path[node->get_instance_name()->get_short_hpath(HDB_HPATH_FORMAT_SHORT)] = node;
    std::string error;
    if (!sasic_read_anchor_mapping_file(file_name, by_path, error)) {
        post_handoff_error("the anchor mapping file " + file_name + " of the periphery tool: " + error);
        return false;
    }
    *anchors = std::move(by_path);
    return true;
}

// Called by the merge for an anchor node, to find the port that takes its place in the periphery.
// A pair of nulls means there is none: an anchor missing from the map leaves just a debug message,
// while one mapped to something other than a port posts an error.
std::pair<CDB_SGATE_ITERM*, CDB_SGATE_OTERM*> sasic_find_periphery_terminals(const SASIC_ANCHOR_MAP* anchors,
                                                                             CDB_SGATE_NODE* node) {
    const std::string key = node->get_instance_name() ? node->get_instance_name()->get_short_hpath() : std::string();
    auto found = anchors->find(key);
    if (found == anchors->end()) {
        vesk_debug_msg(2, "WARNING: Cannot find anchor node %s", key.c_str());
        return {nullptr, nullptr};
    }
    if (found->second == nullptr || found->second->get_sgate_type() != CDB_SGATE_IO_ENUM) {
        // An anchor mapped to a periphery node that is no port: the file is wrong.
        post_handoff_error("the anchor " + key + " is mapped to a periphery node that is no port");
        return {nullptr, nullptr};
    }
    return SYNTH::SASIC::get_input_output(found->second);
}

// Flags components that have neither a driven input nor an output with fanout; the removal is left
// to vesk_delete_marked_nodes. One pass is enough, since taking away a component without
// connections cannot leave another one floating. The preserve option keeps a component whether it
// is set on its own name or on that of its preferred output.
void sasic_mark_floating_components(CDB_SGATE_NETLIST* netlist) {
    auto preserved = [](const HDB_INSTANCE_NAME* name) {
        return HDB_DERIVED_OPTION<1, 0>::get_single_option(name, ACF_VARIABLE_TYPE_PRESERVE_FANOUT).value_or(false);
    };
    for (CDB_SGATE_NODE* node : netlist->live_nodes()) {
        if (node->get_sgate_type() != CDB_SGATE_COMPONENT_ENUM || node->get_instance_name() == nullptr) continue;
        if (preserved(node->get_instance_name())) continue;
        CDB_SGATE_OTERM* output = node->get_preferred_oterm();
        // Without a named output the second option cannot be looked up, so such a component stays.
        if (output == nullptr || output->get_instance_name() == nullptr) continue;
        if (preserved(output->get_instance_name())) continue;
        // An input counts just when it has a source. A component with three open inputs and one
        // output that feeds something is therefore kept, and so is one with a single driven input
        // and no fanout.
        bool connected = false;
        for (CDB_SGATE_ITERM* input : node->iterms())
            connected = connected || (input->is_connected() && input->get_source() != nullptr);
        for (CDB_SGATE_OTERM* out : node->oterms()) connected = connected || out->has_fanout();
        if (!connected) node->set_flags(CDB_SWEEP_DELETE);
    }
}

// Moves the core into the periphery's netlist, not the other way round, and then makes that
// netlist the working one. Both states must hold a netlist. The models change owner just after the
// move has succeeded; on failure the error is posted here and the caller discards the periphery
// state.
bool vesk_sasic_merge_core_and_periphery(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& top, SASIC_ANCHOR_MAP& anchors,
                                         const SASIC_NODE_PATH_MAP& paths, const std::string& anchor_file, bool hints) {
    CDB_SGATE_HIERARCHY* core = hierarchy_of(top, kWorkingState);
    if (core == nullptr) VESK_INTERNAL_ERROR("core is missing an sgate model");
    CDB_SGATE_HIERARCHY* periphery = hierarchy_of(top, kPeripheryState);
    if (periphery == nullptr) VESK_INTERNAL_ERROR("periphery is missing an sgate model");
    auto prepare = [&](CDB_SGATE_NETLIST* netlist) { return sasic_build_anchor_map(anchor_file, &anchors, netlist); };
    auto terminals = [&](CDB_SGATE_NETLIST*, CDB_SGATE_NODE* node) {
        return sasic_find_periphery_terminals(&anchors, node);
    };
    // The hints are taken while core and periphery are still apart and the anchors still stand
    // between them, so this has to come before the move. The paths were collected before the
    // flattening, so hints can refer to the hierarchy as it was.
    if (hints)
        SYNTH::SASIC::extract_zek_hints(core->get_netlist(), periphery->get_netlist(), prepare, sasic_is_anchor_node,
                                        terminals, SYNTH::SASIC::ANCHOR_POINT_MANAGER::default_is_core, &paths);
    std::string error;
    if (!SYNTH::SASIC::move_core_netlist(core->get_netlist(), periphery->get_netlist(), prepare,
                                         sasic_is_anchor_node, terminals, &error)) {
        post_handoff_error(error);
        return false;
    }
    // Comes after the move, since until the core is connected a periphery component may look
    // unused.
    if (cfg_is_on("sasic_remove_floating_atoms", true)) sasic_mark_floating_components(periphery->get_netlist());
    vesk_delete_marked_nodes(periphery->get_netlist());
    // The merged models become the working ones.
    TARN_STATE& working = top.get_state(kWorkingState);
    // Releasing takes the models out of the periphery state, so that discarding the state further
    // down does not destroy them.
    std::unique_ptr<LOMB_MODEL> merged_names = top.get_state(kPeripheryState).release(TARN_PARTITION::NAMES_MODEL);
    std::unique_ptr<LOMB_MODEL> merged = top.get_state(kPeripheryState).release("sgate_netlist");
    // This pointer stays valid after the move into the working state and is what the stage gets
    // registered below.
    auto* merged_model = static_cast<CDB_SGATE_LOMB_MODEL*>(merged.get());
    // The core's names stay: its moved nodes keep them.
    std::unique_ptr<LOMB_MODEL> core_names = working.release(TARN_PARTITION::NAMES_MODEL);
    working.add("sgate_netlist", std::move(merged));
    working.add(TARN_PARTITION::NAMES_MODEL, std::move(core_names));
    // The periphery's nodes still use names of this namespace, so its model has to live on beside
    // the core's. Later vesk_sasic_link_periphery_names finds it under this key.
    working.add(kPeripheryNamesModel, std::move(merged_names));
    top.discard_state(kPeripheryState);
    // The stage has to be pointed at the merged model before the deletion below, which works
    // through the stage and the partition.
    impl.set_sgate_model_for_partition(&top, merged_model);
    vesk_delete_nodes_marked_for_deletion(impl, top);
    // The hierarchy is still the same object, now owned by the working state, so the pointer from
    // the start may be used.
    if (hints) SYNTH::SASIC::update_zek_hints(periphery->get_netlist());
    return true;
}

// ---- Black-box interfaces ----

void vesk_sasic_create_bbox_interface(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& top) {
    // Gives each named periphery black box of the top a child netlist made of ports alone, and a
    // partition for it, so that the box can be written as a module with an interface. It relies on
    // the black-box flags that the driver sets before the merge.
    CDB_SGATE_HIERARCHY* top_hierarchy = hierarchy_of(top);
    if (top_hierarchy == nullptr || top_hierarchy->get_netlist() == nullptr)
        VESK_INTERNAL_ERROR("There is no netlist in the top level partition");
    // The first group is greedy, so just the last index is split off: "a[1][2]" gives the base
    // "a[1]" and the index 2.
    static const std::regex bus_bit("(.*)\\[([0-9]*)\\]$");
    for (CDB_SGATE_NODE* node : top_hierarchy->get_netlist()->live_nodes()) {
        if (node->get_sgate_type() != CDB_SGATE_COMPONENT_ENUM) continue;
        auto* box = static_cast<CDB_SGATE_COMPONENT*>(node);
        if (!box->is_yova_periphery_blackbox() || box->get_instance_name() == nullptr) continue;
        HDB_INSTANCE_NAME* iname = box->get_instance_name();
        const std::string entity = iname->get_unit_name();
        // Each box has its own namespace, so equal port names of two boxes do not meet.
        HDB_NAMESPACE* ns = HDB_NAMESPACE::create();
        CDB_SGATE_HIERARCHY* hierarchy =
            vesk_create_sgate_hierarchy(impl.get_current_design(), ns, top_hierarchy->get_instance_name(),
                                        iname->get_short_hpath(HDB_HPATH_FORMAT_NO_LEADING_BAR), entity);
        box->set_child_netlist(hierarchy, true);
        // Ports "d[i]" group into the bus d (a port whose index cannot be
        // read, and an escaped name, stay single ports); groups keep the
        // order in which they were first met.
        std::vector<std::string> order;
        std::unordered_map<std::string, std::vector<const CDB_SGATE_COMP_PORT_ENTRY*>> groups;
        for (const CDB_SGATE_COMP_PORT_ENTRY& entry : box->port_entries()) {
            // An entry with neither terminal is no port of the cell and would give a pin without
            // meaning.
            if (entry.input_port == nullptr && entry.output_port == nullptr) continue;
            std::smatch match;
            size_t index = 0;
            bool bit = false;
            if (!entry.name.empty() && entry.name[0] != '\\' && std::regex_match(entry.name, match, bus_bit)) {
                const std::string digits = match[2].str();
                // The pattern also accepts "d[]", and a long number may not fit: both fail here
                // and the port stays single. The limit of 1048576 keeps one large index from
                // blowing up the vector that is sized by it.
                const auto read = std::from_chars(digits.data(), digits.data() + digits.size(), index);
                bit = !digits.empty() && read.ec == std::errc() && read.ptr == digits.data() + digits.size() &&
                      index < 1u << 20;
            }
            if (bit) {
                std::vector<const CDB_SGATE_COMP_PORT_ENTRY*>& bits = groups[match[1].str()];
                // The vector grows to the highest index met. If d[2] comes first, it gets 3 slots
                // and d enters the order; d[0] then fills slot 0, and slot 1 stays null if no d[1]
                // follows.
                if (bits.size() <= index) {
                    if (bits.empty()) order.push_back(match[1].str());
                    bits.resize(index + 1, nullptr);
                }
                bits[index] = &entry;
            } else {
                std::vector<const CDB_SGATE_COMP_PORT_ENTRY*>& single = groups[entry.name];
                if (single.empty()) order.push_back(entry.name);
                single.push_back(&entry);
            }
        }
        auto add_pin = [&](HDB_INSTANCE_NAME* name, CDB_IO_TYPE direction) {
            auto* pin = new CDB_SGATE_IO(name, direction);
            hierarchy->get_netlist()->add_node(pin, true);
            pin->set_hierarchy(hierarchy);
            if (pin->num_oterms() > 0) pin->get_oterm(0)->set_instance_name(name);
            // The interface drives nothing of its own.
            if (direction != CDB_IO_INPUT && pin->num_iterms() > 0) pin->get_iterm(0)->set_gnd();
        };
        for (const std::string& group : order) {
            const std::vector<const CDB_SGATE_COMP_PORT_ENTRY*>& bits = groups[group];
            // The first slot in use sets the direction of the whole bus. There is one, because a
            // group enters the order just when an entry is stored in it.
            const CDB_SGATE_COMP_PORT_ENTRY* first = nullptr;
            for (const CDB_SGATE_COMP_PORT_ENTRY* e : bits)
                if (first == nullptr) first = e;
            const CDB_IO_TYPE direction = first->get_io_type();
            // One slot means a single port or a bus that has just the bit 0; the pin then keeps
            // the port's full name, such as "d[0]".
            if (bits.size() == 1) {
                add_pin(ns->get_root()->create_name(first->name), direction);
                continue;
            }
            // Three slots give the range 2 down to 0, including indexes without a port; those get
            // a place in the range but no pin.
            HDB_INSTANCE_NAME* bus = ns->create_group_instance_name(
                ns->get_root(), group, HDB_RANGE(static_cast<int>(bits.size()) - 1, 0));
            switch (direction) {
            case CDB_IO_INPUT: bus->set_flag(HDB_INSTANCE_NAME_FLAG_INPUT_PIN); break;
            case CDB_IO_OUTPUT: bus->set_flag(HDB_INSTANCE_NAME_FLAG_OUTPUT_PIN); break;
            case CDB_IO_BIDIR: bus->set_flag(HDB_INSTANCE_NAME_FLAG_BIDIR_PIN); break;
            default: VESK_INTERNAL_ERROR("Unknown port direction");
            }
            for (size_t i = 0; i < bits.size(); ++i) {
                if (bits[i] == nullptr) continue;
                // The bits are looked up beside the bus, under its parent, by their full name, and
                // must have come into being with the group.
                HDB_INSTANCE_NAME* member = bus->get_parent()->find_in_children(group + "[" + std::to_string(i) + "]");
                if (member == nullptr) VESK_INTERNAL_ERROR("member");
                add_pin(member, direction);
            }
        }
        // Comes last, when the child netlist has its ports.
        vesk_create_child_partition(impl, top, box);
    }
}

// ---- Formal-verification files of the hand-off ----

// The interface modules of the periphery black boxes, one module per black
// box named after its partition; false (an error posted, no file left)
// when the file cannot be written.
bool vesk_write_sasic_bcm_declarations(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& top, const std::string& file) {
    CDB_SGATE_HIERARCHY* top_hierarchy = hierarchy_of(top);
    if (top_hierarchy == nullptr || top_hierarchy->get_netlist() == nullptr)
        VESK_INTERNAL_ERROR("There is no netlist in the top level partition");
    // The text is collected in memory and written once all boxes have gone through, so a box that
    // fails leaves no half-written file behind.
    std::ostringstream text;
    for (CDB_SGATE_NODE* node : top_hierarchy->get_netlist()->live_nodes()) {
        if (node->get_sgate_type() != CDB_SGATE_COMPONENT_ENUM) continue;
        auto* box = static_cast<CDB_SGATE_COMPONENT*>(node);
        if (!box->is_yova_periphery_blackbox()) continue;
        // The child netlist is the interface made by vesk_sasic_create_bbox_interface, which
        // therefore has to run first.
        if (box->get_child_netlist() == nullptr) VESK_INTERNAL_ERROR("child_netlist != nullptr");
        TARN_PARTITION* partition = impl.get_current_design()->get_partition_by_iname(box->get_instance_name());
        const std::string module = partition ? vesk_get_partition_module_name(impl, *partition)
                                             : vdump_component_entity(box);
        std::string error;
        if (!vdump_write_sgate_verilog(*box->get_child_netlist(), module, text, &error)) {
            vesk_post_cannot_write_handoff_file(file, error);
            return false;
        }
    }
    std::error_code ec;
    // The error code is not looked at: if the folder cannot be made, the write below fails and
    // reports it.
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
    std::string error;
    if (fio_write_file_atomically(file, text.str(), &error)) return true;
    vesk_post_cannot_write_handoff_file(file, error);
    return false;
}

bool vesk_dump_sasic_handoff_fv_files(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& top) {
    const std::string module = vesk_get_partition_module_name(impl, top);
    const bool declarations = vesk_write_sasic_bcm_declarations(
        impl, top,
        SYNTH::SFV::get_verilog_file_name_for_module(SYNTH::SFV::VERIFICATION_STATE::SASIC_FV, "bcm_declarations",
                                                     false));
    // The script is written even if the declarations failed, so that one run reports both errors.
    return SYNTH::SFV::write_sasic_handoff_zek_tcl(module, top) && declarations;
}

// Remembers the schema flags of the partitions' names, for code that changes them for one dump.
// The guard keeps a reference to the root, which has to outlive it.
SASIC_SCHEMA_FLAG_GUARD::SASIC_SCHEMA_FLAG_GUARD(TARN_PARTITION& root) : m_root(root) {
    for (TARN_PARTITION* p : root.sub_tree())
        if (HDB_INSTANCE_NAME* name = p->get_instance_name()) m_saved.emplace(name, name->get_schema_flags());
}

// Walks the tree as it is now, so the name of a partition removed in the meantime is not touched.
SASIC_SCHEMA_FLAG_GUARD::~SASIC_SCHEMA_FLAG_GUARD() {
    for (TARN_PARTITION* p : m_root.sub_tree()) {
        HDB_INSTANCE_NAME* name = p->get_instance_name();
        if (name == nullptr) continue;
        auto found = m_saved.find(name);
        // A partition that came in after the guard was set up has no saved value and ends with no
        // flags.
        const uint32_t saved = found == m_saved.end() ? 0u : found->second;
        const uint32_t current = name->get_schema_flags();
        // Just the difference is changed. With 0x5 saved and 0x6 found, 0x2 was gained and is
        // cleared, 0x1 was lost and is set again, and 0x4 is left alone.
        if (const uint32_t gained = current & ~saved) name->clear_schema_flag(gained);
        if (const uint32_t lost = saved & ~current) name->set_schema_flag(lost);
    }
}

bool vesk_dump_sasic_post_uniquify_fv_files(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& root) {
    constexpr SYNTH::SFV::VERIFICATION_STATE kState = SYNTH::SFV::VERIFICATION_STATE::SASIC_HANDOFF;
    const std::string module = vesk_get_partition_module_name(impl, root);
    // Has to stand before the marking and the writing, so that flags they change go back to their
    // old values on return.
    SASIC_SCHEMA_FLAG_GUARD guard(root);
    impl.get_stage()->mark_encrypted_partition_components(root);
    VESK_COMPONENT_NETLIST_PAIRS pairs;
    vesk_collect_component_netlist_pairs(impl, root, pairs);
    const bool written = vesk_write_partition_hdl_files(
        impl, root, pairs, SYNTH::SFV::get_verilog_file_name_for_module(kState, module, false),
        SYNTH::SFV::get_encrypted_verilog_file_name_for_module(kState, module, false), kState,
        VDUMP_SGATE_DUMPER_ARGS(true));
    return SYNTH::SFV::write_sasic_post_uniquify_zek_tcl(module, root) && written;
}

// ---- The driver ----

void vesk_sasic_link_periphery_names(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& top) {
    // Needs the periphery's names in the working state, so it may run just after a successful
    // merge; without them it raises an internal error.
    HDB_MODEL_LINKER* linker = impl.get_model_linker();
    if (linker == nullptr) VESK_INTERNAL_ERROR("m_model_linker");
    const HDB_INSTANCE_NAME* top_name = top.get_instance_name();
    if (top_name == nullptr || top_name->get_namespace() == nullptr) VESK_INTERNAL_ERROR("root_iname");
    auto* names = lomb_model_cast<HDB_MODEL>(top.get_state(kWorkingState).find(kPeripheryNamesModel));
    if (names == nullptr || names->get_namespace() == nullptr) VESK_INTERNAL_ERROR("periphery_names");
    linker->link(top.get_name(), top_name->get_namespace()->get_root()->get_short_hpath(HDB_HPATH_FORMAT_SHORT),
                 names);
}

// True when the directory is there at the end, whether it was found or made. Something else under
// that name is a failure.
bool sasic_prepare_handoff_directory(const SASIC_HANDOFF_FILE_NAMES& names) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path directory(names.directory);
    if (fs::is_directory(directory, ec)) return true;
    if (fs::exists(directory, ec)) return false;
    // Each leading part is tested before anything is created. For a/b/c with a file at a/b, the
    // loop stops there, and no part of the path is left behind.
    fs::path prefix;
    for (const fs::path& part : directory) {
        prefix /= part;
        if (fs::is_regular_file(prefix, ec)) return false;
    }
    fs::create_directories(directory, ec);
    // The directory itself is asked, since create_directories also returns false when there was
    // nothing to create.
    return fs::is_directory(directory, ec);
}

SASIC_HANDOFF_FILE_NAMES sasic_handoff_file_names(const std::string& module) {
    SASIC_HANDOFF_FILE_NAMES names;
    names.module = module;
    names.directory = gen_get_sasic_handoff_directory().fullpath();
    // A module cpu gives cpu.sv for the plain netlist and cpu_enc.sv for the encrypted part, both
    // in the hand-off directory.
    names.plain_file = (std::filesystem::path(names.directory) / (module + ".sv")).string();
    names.encrypted_file = (std::filesystem::path(names.directory) / (module + "_enc.sv")).string();
    return names;
}

SASIC_REPORT_FOLDER_SCOPE::SASIC_REPORT_FOLDER_SCOPE()
    : m_enabled(cfg_is_on("sasic_enable_netlist_merging_logfile", false)) {
    // When the setting is off, nothing else is fetched, and the destructor tests the same flag
    // before it uses those members.
    if (!m_enabled) return;
    VESK_EXE_INTERFACE* exe = SYNTH::VESK::vesk_get_exe_interface();
    CMP_FACADE* facade = exe ? exe->get_compiler_facade() : nullptr;
    m_report = facade ? facade->get_report() : nullptr;
    if (m_report == nullptr) VESK_INTERNAL_ERROR("m_report");
    m_framework = MIRV_FRAMEWORK::get_mirv_instance();
    m_saved_current_folder = mirv_get_current_synthesis_sub_folder();
    if (m_saved_current_folder == nullptr) VESK_INTERNAL_ERROR("m_saved_current_folder");
    m_synthesis_folder = mirv_get_synthesis_folder();
    if (m_synthesis_folder == nullptr) VESK_INTERNAL_ERROR("m_synthesis_folder");
    // Only what the hand-off posts goes to the folder at the end.
    m_framework->set_app_messages_added(msg_get_default_report()->records().size());
}

// The messages go into the synthesis folder first; then the report's current folder is put back to
// the one found at the start.
SASIC_REPORT_FOLDER_SCOPE::~SASIC_REPORT_FOLDER_SCOPE() {
    if (!m_enabled) return;
    mirv_add_app_messages(m_synthesis_folder, m_framework, false);
    m_report->set_current_folder(m_saved_current_folder);
}

// Runs the hand-off in a fixed order: bind and collect paths, check directory, periphery and
// anchor file, flatten, merge, rebuild, make the black-box interfaces, write. The top's working
// state must hold the core. Each failure in the periphery branch discards the periphery state, so
// that a later run starts without it.
bool vesk_dump_sasic_handoff_files(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& top) {
    if (!top.is_top()) VESK_INTERNAL_ERROR("root.is_top()");
    // Lives until the function returns, so the messages of an early failure reach the report
    // folder as well.
    const SASIC_REPORT_FOLDER_SCOPE report_scope;
    vesk_sasic_bind_partition_components(impl, top);
    const bool fv = vesk_is_formal_verification_zek_on(impl);
    if (fv) {
        // Hints and inverted instances left from earlier work would otherwise end up in the files
        // of this hand-off.
        SYNTH::SFV::reset_all_hint_managers(true);
        SYNTH::SFV::reset_sasic_manager(true);
        vdump_clear_inverted_seq_instances();
    }
    // Taken before flattening, which changes the partitions that these paths are built from.
    const SASIC_NODE_PATH_MAP paths = sasic_build_node_path_map(top);
    // One name serves for the database, the anchor file and the Verilog file of the periphery
    // tool: the location chip gives chip_vanu_sasic and chip_vanu_sasic.anchors.txt. The files are
    // looked for relative to the current directory.
    const std::string periphery_name = top.get_db_path().get_field(LOMB_PATH::LOCATION_1) + "_vanu_sasic";
    const std::string anchor_file = periphery_name + ".anchors.txt";
    // The module is named by the top's entity, which the merge keeps; the
    // folder is made first, so that a folder that cannot be made fails the
    // hand-off before the design changes.
    const HDB_INSTANCE_NAME* top_name = top.get_instance_name();
    std::string module = top_name ? top_name->get_unit_name() : std::string();
    if (module.empty()) module = vesk_get_partition_module_name(impl, top);
    const SASIC_HANDOFF_FILE_NAMES names = sasic_handoff_file_names(module);
    if (!sasic_prepare_handoff_directory(names)) {
        post_handoff_error("the hand-off directory " + names.directory + " cannot be created");
        return false;
    }
    // With the merge off, the core is written alone, and by default its anchor buffers are taken
    // out, since no periphery will replace them.
    if (!cfg_is_on("sasic_load_periphery", true)) {
        vesk_debug_msg(2, "%s", "Merging core and periphery is disabled");
        if (cfg_is_on("sasic_remove_anchor_nodes", true))
            SYNTH::SASIC::remove_anchor_buffers(top, sasic_is_anchor_node);
    } else {
        // Everything the merge reads from outside is checked before the
        // design changes: the periphery models and the anchor file.
        vesk_debug_msg(2, "Merging periphery from snapshot %s with core", "partitioned");
        bool loaded = false;
        if (cfg_is_on("enable_vanu_sgate_direct", true)) {
            vesk_debug_msg(2, "%s", "Reading VANU SGate netlist");
            // The existence test comes first, so that a missing periphery is not even tried to
            // load.
            loaded = vesk_sasic_periphery_available(impl, top) && vesk_sasic_load_vanu_netlist(impl, top, kPeripheryState);
            if (!loaded) vesk_debug_msg(2, "%s", "Deserializing VANU SGate netlist failed");
        } else {
            vesk_debug_msg(2, "%s", "Reading VANU partitioned snapshot");
            loaded = vesk_sasic_load_periphery_snapshot(impl, top, periphery_name, "partitioned", kPeripheryState);
            if (!loaded) vesk_debug_msg(2, "Could not load periphery from snapshot %s", "partitioned");
        }
        if (!loaded) {
            post_handoff_error("the periphery tool's netlist is not in the design database (run the periphery tool "
                               "on the anchored core first)");
            top.discard_state(kPeripheryState);
            return false;
        }
        SASIC_ANCHOR_MAP anchors;
        // Fills the map now, so a bad file is found while the core is still whole; the merge then
        // uses this map.
        if (!sasic_build_anchor_map(anchor_file, &anchors, hierarchy_of(top, kPeripheryState)->get_netlist())) {
            top.discard_state(kPeripheryState);
            return false;
        }
        const bool restore = cfg_is_on("sasic_restore_hierarchy", true);
        SASIC_HIER_MANAGER manager(restore, impl, sasic_is_anchor_node, sasic_is_periphery_partition);
        // Both ways dissolve the periphery partitions into their parents; the manager's way goes
        // with rebuild_partitions after the merge. It has to be done before the merge, which works
        // on the top's netlist alone.
        const bool flattened =
            restore ? manager.flatten_partitions() : vesk_force_uniquify(impl, top, sasic_is_periphery_partition);
        if (!flattened) {
            top.discard_state(kPeripheryState);
            return false;
        }
        // A periphery component without a child netlist is a cell with no known content. It is
        // marked before the merge, while the periphery's nodes are still in a netlist of their
        // own; the interface and declaration steps go by this flag.
        for (CDB_SGATE_NODE* node : hierarchy_of(top, kPeripheryState)->get_netlist()->live_nodes())
            if (node->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM &&
                static_cast<CDB_SGATE_COMPONENT*>(node)->get_child_netlist() == nullptr)
                static_cast<CDB_SGATE_COMPONENT*>(node)->set_is_yova_periphery_blackbox(true);
        if (!vesk_sasic_merge_core_and_periphery(impl, top, anchors, paths, anchor_file, fv)) {
            top.discard_state(kPeripheryState);
            return false;
        }
        manager.rebuild_partitions();
        vesk_sasic_link_periphery_names(impl, top);
    }
    if (cfg_is_on("sasic_generic_restore_hierarchy", true)) vesk_restore_hierarchies(impl, top);
    // Done before the pairs are collected, so that the new partitions of the boxes are in the tree
    // by then.
    if (cfg_is_on("sasic_create_bbox_interface", true)) vesk_sasic_create_bbox_interface(impl, top);

    // State registers are named in the hand-off's hints as they are.
    const std::shared_ptr<SYNTH::SFV::FSM_ENCODING_FV_HINT_MANAGER> fsm =
        SYNTH::SFV::FSM_ENCODING_FV_HINT_MANAGER::get_instance();
    fsm->set_escape_state_verilog_names_if_needed(false);
    impl.get_stage()->mark_encrypted_partition_components(top);
    VESK_COMPONENT_NETLIST_PAIRS pairs;
    vesk_collect_component_netlist_pairs(impl, top, pairs);
    // The setting is shared with the rest of the program, so it is switched off for this one write
    // and put back just if it was on before.
    const bool defaults = cfg_is_on("vdump_dump_default_values", true);
    if (defaults) cfg_set_off("vdump_dump_default_values");
    bool result = vesk_write_partition_hdl_files(impl, top, pairs, names.plain_file, names.encrypted_file,
                                                 SYNTH::SFV::VERIFICATION_STATE::SASIC_FV, VDUMP_SGATE_DUMPER_ARGS(false));
    if (defaults) cfg_set_on("vdump_dump_default_values");
    if (fv) {
        // The first map no longer fits: nodes were moved, deleted and regrouped since, and its
        // keys are node pointers. The instances registered below need the paths as written.
        const SASIC_NODE_PATH_MAP written_paths = sasic_build_node_path_map(top);
        // Has to follow the netlist write, which is what collects the inverted instances; the list
        // is cleared afterwards so that it does not reach a later dump.
        SYNTH::SASIC::register_inverted_seq_instances(vdump_get_inverted_seq_instances(), &written_paths);
        vdump_clear_inverted_seq_instances();
        // Hints the formal tool cannot read make the hand-off incomplete.
        const bool hints = SYNTH::SFV::write_sasic_handoff_hints(top);
        // The calls stand before the flags, so the formal files are written and their errors
        // posted even when the netlist or the hints have failed.
        result = vesk_dump_sasic_handoff_fv_files(impl, top) && hints && result;
    }
    // The periphery tool's files are its output for this hand-off: kept
    // until the hand-off is written, so a failed one can be run again.
    if (result && !cfg_is_on("sasic_preserve_files", false)) {
        // The error code is ignored on purpose of the result: a file that is missing or cannot be
        // removed does not turn a written hand-off into a failed one.
        std::error_code ec;
        std::filesystem::remove(anchor_file, ec);
        std::filesystem::remove(periphery_name + ".v", ec);
    }
    return result;
}
