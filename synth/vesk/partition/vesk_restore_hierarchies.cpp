// Hierarchy restoration of flat gate netlists: the levels named in the node
// names become components with child netlists and child partitions again.
#include "partition/vesk_restore_hierarchies.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "asgn/vesk_assignment_processor.h"
#include "cfg/cfg.h"
#include "hdb/hdb.h"
#include "hdb/hdb_hpath.h"
#include "hdb/hdb_model.h"
#include "lomb/lomb.h"
#include "partition/vesk_name_maintenance.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "stage/vesk_utils.h"
#include "sutil/sutil_netlist.h"
#include "tarn/tarn.h"

namespace {

using STATE = VESK_RTL_STAGE::PARTITION_STATE;
using PLACEMENTS = std::unordered_map<CDB_SGATE_NODE*, HDB_INSTANCE_NAME*>;

// One level of the hierarchy being rebuilt.
struct VESK_HIER_NODE {
    // A node made with a parent hands itself over to that parent's children list at once, so it
    // must be created with new and never deleted by the caller. Only a node without a parent, the
    // root, needs an owner of its own.
    VESK_HIER_NODE(VESK_HIER_NODE* p, std::string n) : name(std::move(n)), parent(p) {
        if (parent) parent->children.emplace_back(this);
    }
    std::string name;
    std::string entity;
    std::string library;
    // Plain back pointer, since ownership runs only downwards through children. Whoever moves a
    // node to another parent must set it again, because level creation reads the parent's
    // partition and gate_nodes through it.
    VESK_HIER_NODE* parent;
    // Set for the partition's own level before any level is made, and for each restored level once
    // its child partition exists. Levels above the partition keep null.
    TARN_PARTITION* partition = nullptr;
    // Filled in at the very end of create_level, so a non-null value marks a level that was really
    // made. The final port pass relies on this to skip the partition's own level and those above
    // it.
    CDB_SGATE_COMPONENT* component = nullptr;
    bool encrypted = false;
    bool encrypted_maker_ip = false;
    std::vector<CDB_SGATE_NODE*> gate_nodes;
    std::vector<std::unique_ptr<VESK_HIER_NODE>> children;

    // A level counts as encrypted as soon as one name given to it is; names from plain files never
    // clear the mark. The first encrypted name also fixes encrypted_maker_ip, and a later
    // encrypted name that disagrees with it is an internal error, so one level cannot mix the two
    // kinds.
    void update_encryption(const HDB_INSTANCE_NAME* iname) {
        if (!iname->is_from_encrypted_file()) return;
        if (!encrypted) {
            encrypted = true;
            encrypted_maker_ip = iname->is_from_encrypted_brennic_ip();
            return;
        }
        if (encrypted_maker_ip != iname->is_from_encrypted_brennic_ip())
            VESK_INTERNAL_ERROR("hnode->is_encrypted_brennic_ip() == iname->is_from_encrypted_brennic_ip()");
    }
};

std::string short_path(const HDB_INSTANCE_NAME* iname) {
    return iname ? iname->get_short_hpath(HDB_HPATH_FORMAT_NO_LEADING_BAR) : std::string();
}

// An empty path gives no levels at all, which is how the root of the tree is addressed; "a|b|r"
// gives the three identifiers a, b and r.
std::vector<std::string> levels_of(const std::string& path) {
    std::vector<std::string> out;
    if (path.empty()) return out;
    HDB_HPATH parsed(path);
    for (const HDB_HLEVEL& level : parsed.levels()) out.push_back(level.identifier);
    return out;
}

// The separator is added only when there is something in front, so paths below the root do not
// start with a bar: "" and "u1" give "u1", "u1" and "a" give "u1|a".
std::string join(const std::string& a, const std::string& b) { return a.empty() ? b : a + "|" + b; }

CDB_SGATE_HIERARCHY* hierarchy_of(TARN_PARTITION& partition) {
    CDB_SGATE_LOMB_MODEL* model = vesk_current_sgate_model(partition);
    return model ? model->get_sgate_hierarchy() : nullptr;
}

// The deepest name that is an ancestor of every name's parent; null when
// the names share none (or there are none).
HDB_INSTANCE_NAME* find_common_base_name(const std::vector<HDB_INSTANCE_NAME*>& names) {
    // Starts at the first name's parent and climbs only as far as each further parent demands.
    // With a|b|x and a|c|y the parents are a|b and a|c; the base starts as a|b, is neither a|c nor
    // above it, and climbs to a.
    HDB_INSTANCE_NAME* base = nullptr;
    for (size_t i = 0; i < names.size(); ++i) {
        HDB_INSTANCE_NAME* parent = names[i]->get_parent();
        // A name without a parent has nothing above it, so no common base can exist whatever the
        // other names are.
        if (parent == nullptr) return nullptr;
        if (i == 0) {
            base = parent;
            continue;
        }
        while (base != nullptr && base != parent && !base->is_ancestor_of(parent)) base = base->get_parent();
        if (base == nullptr) return nullptr;
    }
    return base;
}

// ---- Placements ----

void map_tri_buses_to_bidir_pins(CDB_SGATE_NETLIST* netlist, PLACEMENTS& placements) {
    // A tri-state bus whose first output feeds a bidirectional pin is placed by that pin's name,
    // so that it ends up at the pin's level. The first such pin among the fanouts decides, and the
    // placement counts even when the bus has a name of its own.
    for (CDB_SGATE_NODE* node : netlist->nodes()) {
        if (node == nullptr || node->get_sgate_type() != CDB_SGATE_TRI_BUS_ENUM || placements.count(node)) continue;
        if (node->num_oterms() == 0) continue;
        for (CDB_SGATE_ITERM* fanout : node->get_oterm(0)->fanouts()) {
            CDB_SGATE_NODE* pin = fanout->get_owner();
            if (pin->get_sgate_type() != CDB_SGATE_IO_ENUM || !sutil_is_a_bidir_pin(pin)) continue;
            placements[node] = pin->get_instance_name();
            break;
        }
    }
}

// Places nameless nodes by their surroundings: the names of the nodes driving them and of the
// nodes they drive are collected, and the deepest level containing them all is chosen. Nameless
// neighbours are ignored. A node without a usable base gets no entry and later stays in the
// partition's own netlist.
void map_unnamed_nodes_to_common_base(CDB_SGATE_NETLIST* netlist, PLACEMENTS& placements) {
    for (CDB_SGATE_NODE* node : netlist->nodes()) {
        if (node == nullptr || node->get_instance_name() != nullptr || placements.count(node)) continue;
        std::vector<HDB_INSTANCE_NAME*> neighbours;
        for (CDB_SGATE_ITERM* in : node->iterms())
            if (CDB_SGATE_OTERM* source = in->get_source())
                if (HDB_INSTANCE_NAME* name = source->get_owner()->get_instance_name()) neighbours.push_back(name);
        for (CDB_SGATE_OTERM* out : node->oterms())
            for (CDB_SGATE_ITERM* fanout : out->fanouts())
                if (HDB_INSTANCE_NAME* name = fanout->get_owner()->get_instance_name()) neighbours.push_back(name);
        HDB_INSTANCE_NAME* base = find_common_base_name(neighbours);
        // A placement is read like a node name, whose last level is dropped to find the level
        // holding it. For base a|b the base itself would therefore lead to a, while a child such
        // as a|b|x leads to a|b; which child it is makes no difference.
        HDB_INSTANCE_NAME* first_child = base ? base->begin_child() : nullptr;
        if (first_child != nullptr) placements[node] = first_child;
    }
}

// ---- The tree ----

VESK_HIER_NODE* find_or_create_hier_node(VESK_HIER_NODE* start, const std::string& path, size_t skip_last) {
    std::vector<std::string> levels = levels_of(path);
    // Checked before the subtraction below, which would wrap around for an unsigned size.
    if (levels.size() < skip_last) return start;
    levels.resize(levels.size() - skip_last);
    VESK_HIER_NODE* node = start;
    for (const std::string& level : levels) {
        VESK_HIER_NODE* next = nullptr;
        for (auto& child : node->children)
            if (child->name == level) {
                next = child.get();
                break;
            }
        // The new node is not leaked: its constructor stores it in the children of the node passed
        // as parent.
        node = next ? next : new VESK_HIER_NODE(node, level);
    }
    return node;
}

// Lookup only: a path with a missing level gives null and leaves the tree unchanged, unlike
// find_or_create_hier_node. An empty path gives the root.
VESK_HIER_NODE* find_level(VESK_HIER_NODE* root, const std::string& path) {
    VESK_HIER_NODE* node = root;
    for (const std::string& level : levels_of(path)) {
        VESK_HIER_NODE* next = nullptr;
        for (auto& child : node->children)
            if (child->name == level) {
                next = child.get();
                break;
            }
        if (next == nullptr) return nullptr;
        node = next;
    }
    return node;
}

// The partition's own level: its path is created first, so it is reached
// through the first child at each level.
VESK_HIER_NODE* find_partition_hier_node(VESK_HIER_NODE* root, TARN_PARTITION& partition) {
    VESK_HIER_NODE* node = root;
    // Only the number of levels is used, not their names. This stays valid after dissolving,
    // because that step reorders and removes children only from the partition's own level
    // downwards.
    for (size_t k = levels_of(partition.get_instance_name()->get_hierarchy_path()).size(); k > 0; --k)
        node = node->children.front().get();
    return node;
}

// Full path of a node name: names of a partition's own namespace are below
// the partition's instance.
std::string full_path(const HDB_INSTANCE_NAME* name, TARN_PARTITION& partition) {
    const HDB_INSTANCE_NAME* partition_name = partition.get_instance_name();
    // Names sharing the namespace of the partition's instance name already carry the whole path.
    // Otherwise the partition's path goes in front: partition u1 and name a|r give u1|a|r.
    if (name->get_namespace() == partition_name->get_namespace()) return name->get_hierarchy_path();
    return join(partition_name->get_hierarchy_path(), name->get_hierarchy_path());
}

std::string partition_design_path(TARN_PARTITION& partition);

// The design path of the root of the namespace that holds the partition's
// instance name: a parent whose instance name lies in another namespace
// owns it.
std::string namespace_design_path(TARN_PARTITION& partition) {
    const HDB_INSTANCE_NAME* name = partition.get_instance_name();
    TARN_PARTITION* parent = partition.get_parent();
    // Ends the recursion: the top of the partition tree has nothing above it, and a partition
    // without an instance name contributes no path.
    if (parent == nullptr || name == nullptr) return std::string();
    const HDB_INSTANCE_NAME* parent_name = parent->get_instance_name();
    if (parent_name != nullptr && parent_name->get_namespace() != name->get_namespace())
        return partition_design_path(*parent);
    // Parent and child are named in the same namespace, so the parent's path is already contained
    // in the child's and must not be added again; only what lies above that namespace is still
    // wanted.
    return namespace_design_path(*parent);
}

// Works in turns with namespace_design_path, adding one piece per namespace crossed. If u1 is
// named in the top's namespace and its child partition b in u1's own one, b gets "u1" from above
// and becomes "u1|b".
std::string partition_design_path(TARN_PARTITION& partition) {
    const HDB_INSTANCE_NAME* name = partition.get_instance_name();
    const std::string above = namespace_design_path(partition);
    return name ? join(above, name->get_hierarchy_path()) : above;
}

// The tree of one partition as debug text: per level its path, entity,
// library and counts, then at most ten of its child paths and ten of its
// gate nodes. All levels are walked.
void dump_hierarchy_tree(VESK_HIER_NODE* root, TARN_PARTITION& partition) {
    if (!vesk_debug_msg_enabled(2)) return;
    constexpr size_t kShown = 10;
    const std::string own_path = partition.get_instance_name()->get_hierarchy_path();
    if (partition.is_top())
        vesk_debug_msg(2, "%s", "Dumping hierarchy tree of top partition");
    else
        vesk_debug_msg(2, "Dumping hierarchy tree of partition %s", own_path.c_str());
    std::deque<std::pair<VESK_HIER_NODE*, std::string>> queue;
    queue.emplace_back(find_partition_hier_node(root, partition), own_path);
    size_t count = 0;
    while (!queue.empty()) {
        // The entry is copied out, not referenced, because pop_front destroys it.
        auto [x, path] = queue.front();
        queue.pop_front();
        ++count;
        if (x == root)
            vesk_debug_msg(2, "The top netlist has %zu hier nodes and %zu sgates", x->children.size(),
                           x->gate_nodes.size());
        else
            vesk_debug_msg(2, "Instance %s with module %s library %s has %zu hier nodes and %zu sgates", path.c_str(),
                           x->entity.c_str(), x->library.c_str(), x->children.size(), x->gate_nodes.size());
        for (size_t k = 0; k < x->children.size(); ++k) {
            // Below the root the bare child name is used, since a join with the bar there would
            // start the path with a separator.
            const std::string child_path = x == root ? x->children[k]->name : path + "|" + x->children[k]->name;
            queue.emplace_back(x->children[k].get(), child_path);
            if (k < kShown) vesk_debug_msg(2, "  hier node: %s", child_path.c_str());
        }
        if (x->gate_nodes.size() > kShown) vesk_debug_msg(2, "  Printing %zu sgates ", kShown);
        for (size_t k = 0; k < x->gate_nodes.size() && k < kShown; ++k) {
            const HDB_INSTANCE_NAME* name = x->gate_nodes[k]->get_instance_name();
            if (name != nullptr)
                vesk_debug_msg(2, "  sgate: %s", name->get_hierarchy_path().c_str());
            else
                vesk_debug_msg(2, "  sgate: <ANONYMOUS> debug id %u",
                               static_cast<unsigned>(x->gate_nodes[k]->get_debug_number()));
        }
    }
    if (partition.is_top())
        vesk_debug_msg(2, "Total number of hierarchies in top partition is %zu", count);
    else
        vesk_debug_msg(2, "Total number of hierarchies in partition %s is %zu", own_path.c_str(), count);
}

// Sorts the flat netlist's nodes into levels by their names in a first pass, then in a second
// gives the levels found their design unit and library from the instance names. The netlist itself
// is not changed here; the caller owns the returned root, and with it the whole tree.
std::unique_ptr<VESK_HIER_NODE> build_hierarchy_tree(CDB_SGATE_HIERARCHY* hierarchy, TARN_PARTITION& partition,
                                                     const PLACEMENTS& placements) {
    auto root = std::make_unique<VESK_HIER_NODE>(nullptr, "");
    // Must come before any node is placed. It makes the partition's path the first child at each
    // level, which is what find_partition_hier_node follows.
    VESK_HIER_NODE* own = find_or_create_hier_node(root.get(), partition.get_instance_name()->get_hierarchy_path(), 0);
    std::vector<CDB_SGATE_NODE*> unplaced;
    for (CDB_SGATE_NODE* node : hierarchy->get_netlist()->nodes()) {
        // I/O nodes enter no level, so they are never moved and remain in the partition's own
        // netlist.
        if (node == nullptr || node->get_sgate_type() == CDB_SGATE_IO_ENUM) continue;
        auto placed = placements.find(node);
        // A placement wins over the node's own name.
        HDB_INSTANCE_NAME* name = placed != placements.end() ? placed->second : node->get_instance_name();
        if (name == nullptr) {
            unplaced.push_back(node);
            continue;
        }
        VESK_HIER_NODE* level = find_or_create_hier_node(root.get(), full_path(name, partition), 1);
        level->gate_nodes.push_back(node);
        // Component nodes are left out, so the name of an instance does not mark the level that
        // contains it as encrypted.
        if (node->get_sgate_type() != CDB_SGATE_COMPONENT_ENUM) level->update_encryption(name);
    }
    HDB_INSTANCE_NAME* top_name = hierarchy->get_instance_name();
    for (HDB_INSTANCE_NAME* descendant : top_name ? top_name->descendants() : std::vector<HDB_INSTANCE_NAME*>{}) {
        VESK_HIER_NODE* level = find_level(root.get(), full_path(descendant, partition));
        // Names of registers and other gates are descendants too, but they match no level and are
        // passed over, as is any instance under which no node was placed. The root stands for no
        // instance and gets no design unit.
        if (level == nullptr || level == root.get()) continue;
        HDB_SOURCE_COMPONENT* source = descendant->get_source_component();
        // Without a source component the entity stays empty, and that is the mark by which
        // dissolve_unknown_hierarchies removes the level.
        level->entity = source ? source->get_name() : std::string();
        level->library = descendant->get_namespace()->get_iname_library(descendant);
        level->update_encryption(descendant);
    }
    // Nodes without any place go to the partition's own level, for which no component is made, so
    // they stay in the netlist they are in.
    own->gate_nodes.insert(own->gate_nodes.end(), unplaced.begin(), unplaced.end());
    if (cfg_is_on("rtl_mega_dump", false)) dump_hierarchy_tree(root.get(), partition);
    return root;
}

// Levels whose design unit is unknown are dissolved into their parents.
void dissolve_unknown_hierarchies(VESK_HIER_NODE* root, TARN_PARTITION& partition) {
    std::deque<std::pair<VESK_HIER_NODE*, std::string>> queue;
    queue.emplace_back(find_partition_hier_node(root, partition), partition.get_instance_name()->get_hierarchy_path());
    while (!queue.empty()) {
        auto [x, path] = queue.front();
        queue.pop_front();
        // The size is read again on each round because grandchildren are appended to this same
        // list and must be examined too. With unknown a and b above known c, the list gains "a|b",
        // then "a|b|c", which is kept.
        for (size_t k = 0; k < x->children.size(); ++k) {
            // The pointer outlives a reallocation of the list, because the list holds owning
            // pointers and not the nodes themselves.
            VESK_HIER_NODE* c = x->children[k].get();
            const std::string child_path = join(path, c->name);
            if (!c->entity.empty()) {
                queue.emplace_back(c, child_path);
                continue;
            }
            vesk_debug_msg(2, "Cannot reconstruct hierarchy %s due to unknown entity.", child_path.c_str());
            for (auto& g : c->children) {
                // The dissolved level's name moves into the child's, so the full path is unchanged
                // and a single tree level may now stand for several path levels.
                g->name = c->name + "|" + g->name;
                g->parent = x;
                x->children.push_back(std::move(g));
            }
            // Only moved-from pointers are left here. The children live on below x and are not
            // destroyed when the empty level is dropped.
            c->children.clear();
            x->gate_nodes.insert(x->gate_nodes.end(), c->gate_nodes.begin(), c->gate_nodes.end());
            c->gate_nodes.clear();
        }
        // Entity-less entries leave: the first one from the front changes
        // place with the last entity-bearing one from the back.
        auto& kids = x->children;
        // After the loop the first j entries are those to keep. For known, unknown, known the swap
        // makes known, known, unknown, and j ends at 2. The order of children may change, but the
        // queue holds node pointers and is not affected.
        size_t i = 0, j = kids.size();
        while (true) {
            while (i < j && !kids[i]->entity.empty()) ++i;
            while (j > i && kids[j - 1]->entity.empty()) --j;
            if (i + 1 >= j) break;
            std::swap(kids[i], kids[j - 1]);
        }
        // Destroys the dissolved levels, whose children and gate nodes were handed to x above.
        kids.resize(j);
    }
}

// ---- Renames before a level is made ----

void fix_bad_oterm_names(VESK_HIER_NODE* x) {
    for (CDB_SGATE_NODE* node : x->gate_nodes) {
        HDB_INSTANCE_NAME* name = node->get_instance_name();
        if (name == nullptr) continue;
        const std::vector<std::string> node_levels = levels_of(short_path(name));
        if (node_levels.empty()) continue;
        int renamed = 0;
        for (CDB_SGATE_OTERM* out : node->oterms()) {
            HDB_INSTANCE_NAME* out_name = out->get_instance_name();
            if (out_name == nullptr) continue;
            const std::vector<std::string> out_levels = levels_of(short_path(out_name));
            if (out_levels.size() == node_levels.size() &&
                std::equal(node_levels.begin(), node_levels.end() - 1, out_levels.begin()))
                continue;
            // The first misplaced output takes the node's own name; further ones get names
            // synthesized from it so that they stay distinct.
            HDB_INSTANCE_NAME* fresh = renamed == 0 ? name : name->create_synthesized_name("d", false, true);
            ++renamed;
            vesk_debug_msg(2, "Renaming oterm on node %s with bad hierachical name %s to %s",
                           name->get_hierarchy_path().c_str(), out_name->get_hierarchy_path().c_str(),
                           fresh->get_hierarchy_path().c_str());
            out->set_instance_name(fresh);
        }
    }
}

// Hands back the same object when there is no clash, so callers compare pointers to see whether a
// rename is due. The name must be at or below path, anything else being an internal error. With
// path u1|a, the name u1|a|b becomes "b" and clashes with a child level b.
HDB_INSTANCE_NAME* rename_if_conflicting(const std::set<std::string>& child_names, const std::string& path,
                                         HDB_INSTANCE_NAME* name) {
    std::string relative = short_path(name);
    if (!vesk_remove_base_hpath(path, relative)) VESK_INTERNAL_ERROR("result");
    if (child_names.count(relative) == 0) return name;
    return name->create_synthesized_name("d", false, true);
}

// Each child level will become a component carrying its name in this level's netlist, so nodes and
// outputs using that name have to give way. This has to run before the children's components join
// gate_nodes, as those would clash with their own levels.
void rename_conflicting_nodes(VESK_HIER_NODE* x, const std::string& path) {
    if (x->children.empty()) return;
    std::set<std::string> child_names;
    for (auto& child : x->children) child_names.insert(child->name);
    for (CDB_SGATE_NODE* node : x->gate_nodes) {
        if (HDB_INSTANCE_NAME* name = node->get_instance_name()) {
            HDB_INSTANCE_NAME* fresh = rename_if_conflicting(child_names, path, name);
            if (fresh != name) {
                vesk_debug_msg(2, "Renaming a node with name %s to %s to avoid a conflict with a hierarchical node",
                               name->get_hierarchy_path().c_str(), fresh->get_hierarchy_path().c_str());
                node->set_instance_name(fresh);
            }
        }
        for (CDB_SGATE_OTERM* out : node->oterms()) {
            HDB_INSTANCE_NAME* name = out->get_instance_name();
            if (name == nullptr) continue;
            HDB_INSTANCE_NAME* fresh = rename_if_conflicting(child_names, path, name);
            if (fresh == name) continue;
            const HDB_INSTANCE_NAME* owner = node->get_instance_name();
            vesk_debug_msg(2, "Renaming oterm %s on node %s to %s to avoid a conflict witho a hierarchical node",
                           name->get_hierarchy_path().c_str(),
                           owner ? owner->get_hierarchy_path().c_str() : "<ANONYMOUS>",
                           fresh->get_hierarchy_path().c_str());
            out->set_instance_name(fresh);
        }
    }
}

// ---- Making the levels ----

// The level's path is made relative to its parent level's path, which is
// the parent partition's place in the design (the partition's own names
// may live in a namespace of its own).
void create_level(VESK_RTL_STAGE::IMPL& impl, VESK_HIER_NODE* x, const std::string& path,
                  const std::string& parent_path, std::vector<TARN_PARTITION*>& created) {
    TARN_PARTITION* parent_partition = x->parent->partition;
    std::string relative = path;
    // Normally leaves the level's own name: u1|a|b below u1|a gives "b". Where a was dissolved,
    // the parent path is u1 and the result is "a|b".
    if (!vesk_remove_base_hpath(parent_path, relative)) VESK_INTERNAL_ERROR("result");
    CDB_SGATE_HIERARCHY* parent_hierarchy = hierarchy_of(*parent_partition);
    HDB_NAMESPACE* parent_ns = parent_hierarchy->get_namespace();
    HDB_NAMESPACE* ns = HDB_NAMESPACE::create();
    CDB_SGATE_HIERARCHY* hierarchy = vesk_create_sgate_hierarchy(
        impl.get_current_design(), ns, parent_hierarchy->get_instance_name(), relative, x->entity);
    // The same relative path is used twice: for the hierarchy made above and here for the
    // component, whose name belongs to the parent's namespace.
    HDB_INSTANCE_NAME* component_name = vesk_find_or_create_instance_name(relative, x->entity, parent_ns->get_root());
    parent_ns->set_iname_library(component_name, x->library);
    auto* component = new CDB_SGATE_COMPONENT(component_name, true);
    component->set_string_name(x->entity + ":" + relative);
    component->set_hierarchy(parent_hierarchy);
    parent_hierarchy->get_netlist()->add_node(component, true);
    component->set_port_prototype_known(true);
    component->set_child_netlist(hierarchy, true);
    x->parent->gate_nodes.push_back(component);
    if (x->encrypted) {
        // An encrypted level gets flag 256, and with encrypted_maker_ip also 4096, together 4352.
        // The same value goes on the hierarchy's name, the component's name and the partition's
        // name, so a change here has to be repeated at the partition below.
        const uint32_t flags = x->encrypted_maker_ip ? 256u | 4096u : 256u;
        hierarchy->get_instance_name()->set_schema_flag(flags);
        component_name->set_schema_flag(flags);
    }
    TARN_PARTITION* partition = vesk_create_child_partition(impl, *parent_partition, component);
    vesk_debug_msg(2, " Created component %s in hierarchy %s", component_name->get_hierarchy_path().c_str(),
                   parent_hierarchy->get_instance_name()
                       ? parent_hierarchy->get_instance_name()->get_hierarchy_path().c_str()
                       : "");
    created.push_back(partition);
    x->partition = partition;
    if (x->encrypted) partition->get_instance_name()->set_schema_flag(x->encrypted_maker_ip ? 256u | 4096u : 256u);
    // A copy is handed over, so the tree's own list does not depend on what the move does to its
    // argument.
    std::vector<CDB_SGATE_NODE*> nodes = x->gate_nodes;
    vesk_move_nodes_to_hierarchy(nodes, hierarchy->get_netlist(), path);
    x->component = component;
}

std::vector<TARN_PARTITION*> create_restored_hierarchies(VESK_RTL_STAGE::IMPL& impl, VESK_HIER_NODE* root,
                                                         TARN_PARTITION& partition) {
    std::vector<TARN_PARTITION*> created;
    VESK_HIER_NODE* own = find_partition_hier_node(root, partition);
    // The partition's own level already exists as a netlist. Giving it the partition lets its
    // children find their parent, and create_level is skipped for it.
    own->partition = &partition;
    struct ITEM {
        VESK_HIER_NODE* node;
        std::string path;
        std::string parent_path;
    };
    std::deque<ITEM> queue;
    // Breadth first, so each parent level has its partition before a child asks for it. The empty
    // parent path is never read, as only create_level uses it.
    queue.push_back({own, partition.get_instance_name()->get_hierarchy_path(), std::string()});
    while (!queue.empty()) {
        ITEM item = queue.front();
        queue.pop_front();
        VESK_HIER_NODE* x = item.node;
        for (auto& child : x->children) queue.push_back({child.get(), join(item.path, child->name), item.path});
        // Both renames work on the names as they are before the gates move. Outputs are first
        // brought to their node's level; only then does the clash check find them below the path
        // it strips.
        fix_bad_oterm_names(x);
        rename_conflicting_nodes(x, item.path);
        if (x != own) create_level(impl, x, item.path, item.parent_path, created);
    }
    // Deeper levels first: a parent level then cuts its children's port
    // terms like any other connection.
    std::vector<VESK_HIER_NODE*> levels;
    std::deque<VESK_HIER_NODE*> walk = {root};
    while (!walk.empty()) {
        VESK_HIER_NODE* x = walk.front();
        walk.pop_front();
        if (x != root) levels.push_back(x);
        for (auto& child : x->children) walk.push_back(child.get());
    }
    for (auto it = levels.rbegin(); it != levels.rend(); ++it)
        if ((*it)->component) vesk_create_component_ports((*it)->component);
    return created;
}

}  // namespace

// Strips whole levels only: with base a|b, "a|b|c" becomes "c" and "a|b" becomes empty, while
// "a|bc" is refused because no bar follows the base. On false the path is unchanged; an empty base
// always succeeds.
bool vesk_remove_base_hpath(const std::string& base, std::string& path) {
    if (base.empty()) return true;
    if (path == base) {
        path.clear();
        return true;
    }
    if (path.size() <= base.size() || path.compare(0, base.size(), base) != 0 || path[base.size()] != '|') return false;
    path.erase(0, base.size() + 1);
    return true;
}

// Gives a path from the top of the design whichever namespace the name lives in. A gate a|r in the
// flat top netlist and the gate r in the restored partition a both yield "a|r", which lets names
// be matched across the restoration.
std::string vesk_design_hpath(const HDB_INSTANCE_NAME* name, TARN_PARTITION& partition) {
    const HDB_INSTANCE_NAME* partition_name = partition.get_instance_name();
    if (partition_name == nullptr || name->get_namespace() == partition_name->get_namespace())
        return join(namespace_design_path(partition), name->get_hierarchy_path());
    return join(partition_design_path(partition), name->get_hierarchy_path());
}

void vesk_record_hpath_names(TARN_PARTITION& partition, VESK_HPATH_NAMES& names) {
    CDB_SGATE_HIERARCHY* hierarchy = hierarchy_of(partition);
    if (hierarchy == nullptr || hierarchy->get_netlist() == nullptr) return;
    // When several nodes share a path, the last one visited is kept.
    for (CDB_SGATE_NODE* node : hierarchy->get_netlist()->live_nodes())
        if (HDB_INSTANCE_NAME* name = node->get_instance_name()) names[vesk_design_hpath(name, partition)] = name;
}

void vesk_map_hpaths_to_instance_names(VESK_RTL_STAGE::IMPL& impl, const std::vector<TARN_PARTITION*>& partitions,
                                       VESK_HPATH_NAMES& names) {
    std::unique_ptr<VESK_ASSIGNMENT_PROCESSOR> processor(
        VESK_ASSIGNMENT_PROCESSOR::create(*impl.get_current_design()));
    for (TARN_PARTITION* partition : partitions) {
        CDB_SGATE_HIERARCHY* hierarchy = hierarchy_of(*partition);
        if (hierarchy == nullptr || hierarchy->get_netlist() == nullptr) continue;
        for (CDB_SGATE_NODE* node : hierarchy->get_netlist()->live_nodes()) {
            HDB_INSTANCE_NAME* name = node->get_instance_name();
            if (name == nullptr) continue;
            // A path not recorded earlier gets a null entry here and is then skipped, so gates
            // that were renamed meanwhile import nothing. The old entry is only read, not replaced
            // by the new name.
            HDB_INSTANCE_NAME*& old_name = names[vesk_design_hpath(name, *partition)];
            // Assignments are carried over only when the gate now has a different name object for
            // the same design path.
            if (old_name != nullptr && old_name != name)
                processor->import_assignments_from_name(*partition, name, old_name, name);
        }
    }
}

void vesk_restore_hierarchies(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition) {
    vesk_debug_msg(2, "%s", "Restoring hierarchies");
    std::vector<TARN_PARTITION*> tree;
    // The list is taken beforehand because the loop adds child partitions to this tree; the ones
    // it creates are not processed again.
    for (TARN_PARTITION* p : partition.sub_tree()) tree.push_back(p);
    for (TARN_PARTITION* q : tree) {
        CDB_SGATE_HIERARCHY* hierarchy = hierarchy_of(*q);
        if (hierarchy == nullptr || hierarchy->get_netlist() == nullptr) continue;
        VESK_HPATH_NAMES old_names;
        // Has to happen before the levels are made, while the gates still carry their flat names.
        vesk_record_hpath_names(*q, old_names);
        PLACEMENTS placements;
        // Tri-state buses go first: the second step skips nodes already placed, so a nameless bus
        // keeps the place of its pin.
        map_tri_buses_to_bidir_pins(hierarchy->get_netlist(), placements);
        map_unnamed_nodes_to_common_base(hierarchy->get_netlist(), placements);
        std::unique_ptr<VESK_HIER_NODE> root = build_hierarchy_tree(hierarchy, *q, placements);
        dissolve_unknown_hierarchies(root.get(), *q);
        const std::vector<TARN_PARTITION*> created = create_restored_hierarchies(impl, root.get(), *q);
        // Only the new partitions are searched, since a gate that stayed in the partition's own
        // netlist was not moved to another namespace.
        vesk_map_hpaths_to_instance_names(impl, created, old_names);
    }
    vesk_debug_msg(2, "%s", "Done restoring hierarchies");
}

void VESK_RTL_STAGE::restore_hierarchies(TARN_PARTITION& partition) { vesk_restore_hierarchies(*m_impl, partition); }
