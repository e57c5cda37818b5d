// Flags of the names of an extracted netlist, occurrence names of
// components, and the checks run on named netlists.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "basex/basex.h"
#include "cfg/cfg.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdb/hdb_hpath.h"
#include "sgate/sgate.h"
#include "stage/vesk_msg_post.h"
#include "stage/vesk_msg.h"
#include "asgn/vesk_name_processor_impl.h"
#include "stage/vesk_utils.h"

namespace {

constexpr uint32_t PROFILE_MASK = 0x7ffffeff;

// Instance-name flag values.
constexpr uint32_t F_SOURCE = HDB_INSTANCE_NAME_FLAG_DISCOVERED;
// The three pin values never reach a name through set_flag directly: they go through set_pin,
// which drops the combinational flag first.
constexpr uint32_t F_INPUT_PIN = HDB_INSTANCE_NAME_FLAG_INPUT_PIN;
constexpr uint32_t F_OUTPUT_PIN = HDB_INSTANCE_NAME_FLAG_OUTPUT_PIN;
constexpr uint32_t F_BIDIR_PIN = HDB_INSTANCE_NAME_FLAG_BIDIR_PIN;
constexpr uint32_t F_REGISTERED = HDB_INSTANCE_NAME_FLAG_REGISTERED;
constexpr uint32_t F_COMBINATIONAL = HDB_INSTANCE_NAME_FLAG_COMBINATIONAL;
constexpr uint32_t F_KEEP = HDB_INSTANCE_NAME_FLAG_FROM_SOURCE;
constexpr uint32_t F_PRE_SYNTHESIS = HDB_INSTANCE_NAME_FLAG_PRE_SYNTHESIS;
// What a group receives from any member that passes its flags on, even if the member itself lacks
// these bits, as a node with a temporary name may.
constexpr uint32_t F_GROUP = HDB_INSTANCE_NAME_FLAG_PRE_SYNTHESIS | HDB_INSTANCE_NAME_FLAG_GROUP |
                             HDB_INSTANCE_NAME_FLAG_FROM_SOURCE | HDB_INSTANCE_NAME_FLAG_DISCOVERED;
constexpr uint32_t F_SYNTHESIZED = HDB_INSTANCE_NAME_FLAG_SYNTHESIZED;
constexpr uint32_t F_TAPPABLE = HDB_INSTANCE_NAME_FLAG_TAPPABLE;
// A node with this bit set does not get F_KEEP on its own name; the other flags are set as usual.
constexpr uint32_t NODE_FLAG_BIT_26 = 1u << 26;
// An output terminal of this port type has a registered name whatever the type of its node.
constexpr uint16_t REGISTERED_PORT_TYPE = 10;

// The flag object's setters: a pin is not combinational.
void set_registered(HDB_INSTANCE_NAME* n) { n->set_flag(F_REGISTERED); }
void set_combinational(HDB_INSTANCE_NAME* n, bool on) {
    if (on) n->set_flag(F_COMBINATIONAL);
    else n->clear_flag(F_COMBINATIONAL);
}
// Combinational goes first, because a group may already have taken it from an earlier member.
void set_pin(HDB_INSTANCE_NAME* n, uint32_t pin) {
    set_combinational(n, false);
    n->set_flag(pin);
}

// Registered, pin or combinational by the node's kind.
void set_kind_flags(HDB_INSTANCE_NAME* name, const CDB_SGATE_NODE* node, bool pin_flags) {
    const CDB_SGATE_TYPE type = node->get_sgate_type();
    // Returns before the combinational default at the end, so a register's name gets one kind only
    // from here.
    if (type == CDB_SGATE_DFF_ENUM || type == CDB_SGATE_LATCH_ENUM) {
        set_registered(name);
        return;
    }
    // With pin_flags off an I/O node falls through and is marked combinational like ordinary
    // logic.
    if (type == CDB_SGATE_IO_ENUM && pin_flags) {
        switch (node->get_sub_type()) {
        case CDB_IO_INPUT: set_pin(name, F_INPUT_PIN); return;
        case CDB_IO_OUTPUT: set_pin(name, F_OUTPUT_PIN); return;
        case CDB_IO_BIDIR: set_pin(name, F_BIDIR_PIN); return;
        default: VESK_INTERNAL_ERROR("Unexpected I/O Type");
        }
    }
    set_combinational(name, true);
}

// A member passes what it is to its group and the group's group, unless
// a synthesized name was made from it (it then stands for that name only).
void propagate_to_groups(HDB_INSTANCE_NAME* name) {
    HDB_INSTANCE_NAME* group = name->get_group();
    if (!group || name->is_synthesized_name_base()) return;
    // Read once from the member, so both group levels get the member's own kind and not what the
    // first group has gathered from others.
    const uint32_t flags = name->get_flags();
    for (HDB_INSTANCE_NAME* g : {group, group->get_group()}) {
        if (!g) break;
        g->set_flag(F_GROUP | (flags & F_SYNTHESIZED));
        // The order is a ranking, and one call passes on one kind: a member that is both
        // registered and combinational makes its group registered only.
        if (flags & F_REGISTERED) set_registered(g);
        else if (flags & F_INPUT_PIN) set_pin(g, F_INPUT_PIN);
        else if (flags & F_OUTPUT_PIN) set_pin(g, F_OUTPUT_PIN);
        else if (flags & F_BIDIR_PIN) set_pin(g, F_BIDIR_PIN);
        else if (flags & F_COMBINATIONAL) set_combinational(g, true);
    }
}

// Climbs the whole chain of groups, where propagate_to_groups stops after two.
void set_tappable(HDB_INSTANCE_NAME* name) {
    name->set_flag(F_TAPPABLE);
    for (HDB_INSTANCE_NAME* g = name->get_group(); g; g = g->get_group()) g->set_flag(F_TAPPABLE);
}

bool has_derived_name(const CDB_SGATE_OTERM* t) { return t->get_flags() & CDB_TERM_SHARED_NAME; }

// Lets a name the caller already holds serve where a provider is asked for. The name is only
// pointed to, not owned.
class PARENT_ROOT final : public VESK_PARENT_INAME_PROVIDER {
public:
    explicit PARENT_ROOT(HDB_INSTANCE_NAME* root) : m_root(root) {}
    HDB_INSTANCE_NAME* get_parent_instance_name() const override { return m_root; }

private:
    HDB_INSTANCE_NAME* m_root;
};

// One level of a format-2 path: "entity:instance" or "instance".
void split_level(const std::string& level, std::string& entity, std::string& instance) {
    size_t colon = level.find(':');
    // A leading backslash marks an escaped name whose colons belong to the name: "\a:b" gives no
    // entity and instance "\a:b", while "sub:u1" gives "sub" and "u1". Only the first colon
    // splits, so "e:i:j" gives "e" and "i:j".
    if (colon == std::string::npos || level.empty() || level[0] == '\\') {
        entity.clear();
        instance = level;
        return;
    }
    entity = level.substr(0, colon);
    instance = level.substr(colon + 1);
}

}  // namespace

// Flags the node's own name first, then its groups, then each output terminal's name and groups.
// That order matters because propagate_to_groups reads the flags just set on the name it is given.
// Each node must already have an instance name.
void VESK_NAME_PROCESSOR_IMPL::update_name_flags_post_extraction(CDB_SGATE_HIERARCHY* hierarchy, bool pin_flags) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "update_name_flags_post_extraction", PROFILE_MASK);
    VESK_ASSERT(hierarchy != nullptr && hierarchy->get_netlist() != nullptr);
    for (CDB_SGATE_NODE* node : hierarchy->get_netlist()->nodes()) {
        if (!node) continue;
        HDB_INSTANCE_NAME* name = node->get_instance_name();
        if (!name) VESK_INTERNAL_ERROR("name");
        // A temporary name gets no flags of its own, but its groups and the node's terminals are
        // still handled below.
        if (!node->has_temporary_name()) {
            name->set_flag(F_PRE_SYNTHESIS | F_SOURCE);
            if (!(node->get_flags() & NODE_FLAG_BIT_26)) name->set_flag(F_KEEP);
            set_kind_flags(name, node, pin_flags);
        }
        propagate_to_groups(name);
        const CDB_SGATE_TYPE type = node->get_sgate_type();
        const bool plain_buffer = type == CDB_SGATE_BUFFER_ENUM && node->get_sub_type() <= 1;
        // Registers and I/O pins may be tapped even when nothing reads the output; other nodes
        // need a fanout.
        const bool unloaded_ok = type == CDB_SGATE_DFF_ENUM || type == CDB_SGATE_IO_ENUM;
        for (uint32_t k = 0, n = node->num_oterms(); k < n; ++k) {
            CDB_SGATE_OTERM* t = node->get_oterm(k);
            HDB_INSTANCE_NAME* tname = t->get_instance_name();
            if (!tname || has_derived_name(t)) continue;
            // Stands before the next test because a terminal that shares the node's name must
            // still become tappable.
            if (!plain_buffer && node->is_tappable() && (t->has_fanout() || unloaded_ok)) set_tappable(tname);
            // A shared name already got its flags as the node's name, and a terminal nobody reads
            // gets none.
            if (!t->has_fanout() || tname == name) continue;
            tname->set_flag(F_KEEP | F_SOURCE | F_PRE_SYNTHESIS);
            // set_kind_flags may add combinational to this name as well; the ranking in
            // propagate_to_groups still makes the groups registered.
            if (t->get_port_type() == REGISTERED_PORT_TYPE) set_registered(tname);
            set_kind_flags(tname, node, pin_flags);
            propagate_to_groups(tname);
        }
    }
}

HDB_INSTANCE_NAME* VESK_NAME_PROCESSOR::create_occurrence_instance_name(HDB_INSTANCE_NAME* parent_root,
                                                                        HDB_INSTANCE_NAME* block_root,
                                                                        HDB_INSTANCE_NAME* master) {
    // The temporary provider lives until the end of the full expression, so it outlasts the call
    // that uses it.
    return create_occurrence_name(PARENT_ROOT(parent_root), block_root, master);
}

// Rebuilds the part of master's path that lies below base under the provider's parent, level by
// level, and ties the last level to the component its entity prefix names. Returns null, with
// nothing created, when that last level lacks an entity or an instance.
HDB_INSTANCE_NAME* VESK_NAME_PROCESSOR_IMPL::create_occurrence_name(const VESK_PARENT_INAME_PROVIDER& provider,
                                                                    HDB_INSTANCE_NAME* base,
                                                                    HDB_INSTANCE_NAME* master) {
    HDB_INSTANCE_NAME* parent = provider.get_parent_instance_name();
    VESK_ASSERT(parent != nullptr && base != nullptr && master != nullptr);
    const std::string master_path = master->get_short_hpath(HDB_HPATH_FORMAT_WITH_ENTITY);
    const std::string base_path = base->get_short_hpath(HDB_HPATH_FORMAT_WITH_ENTITY);
    // The prefix is cut by length without comparing the text, so master must lie below base. A
    // master path that is no longer than base's leaves no text, hence no levels and a null result.
    const std::string text = base_path.size() < master_path.size() ? master_path.substr(base_path.size()) : "";
    std::vector<std::string> levels = hdb_split_path(text);
    // The entity is that of the last level: "sub:u1|bb:u_bb" stands for bb.
    std::string entity, instance;
    if (!levels.empty()) split_level(levels.back(), entity, instance);
    if (entity.empty() || instance.empty()) {
        vesk_debug_msg(2, "No occurrence of %s: \"%s\" names no entity", master_path.c_str(), text.c_str());
        return nullptr;
    }
    HDB_NAMESPACE* ns = parent->get_namespace();
    HDB_SOURCE_COMPONENT* component = ns->get_component(entity);
    if (!component) component = ns->create_component(entity, "");

    // The linker would tie the new name to stored netlists while it is made.
    HDB_MODEL_LINKER* linker = ns->get_model_linker();
    ns->set_model_linker(nullptr);
    HDB_INSTANCE_NAME* occurrence = parent;
    for (size_t i = 0; i < levels.size(); ++i) {
        std::string level_entity, level_instance;
        split_level(levels[i], level_entity, level_instance);
        occurrence = occurrence->create_name(level_instance);
        // Intermediate levels keep a component they already have. The last level is left out here,
        // as its component is set unconditionally further down: in "sub:u1|bb:u_bb", u1 gets sub
        // in this loop and u_bb gets bb later.
        if (i + 1 < levels.size() && !level_entity.empty() && !occurrence->get_source_component()) {
            HDB_SOURCE_COMPONENT* c = ns->get_component(level_entity);
            occurrence->set_source_component(c ? c : ns->create_component(level_entity, ""));
        }
    }
    occurrence->set_flag(F_SOURCE);
    // Nothing returns between the removal of the linker and this line. An early exit added to the
    // loop would have to restore the linker too.
    ns->set_model_linker(linker);

    // The copied path must not lead back to the master, or the changes below would be made to the
    // master itself.
    if (occurrence == master) VESK_INTERNAL_ERROR("occurence_iname != master_iname");
    HDB_SOURCE_COMPONENT* master_component = master->get_source_component();
    if (master_component && occurrence->get_source_component())
        occurrence->get_source_component()->set_is_case_sensitive(master_component->get_is_case_sensitive());
    if (occurrence->get_schema_flag(HDB_SCHEMA_FLAG_16 | HDB_SCHEMA_FLAG_32)) occurrence->set_identifier(instance);
    occurrence->set_source_component(component);
    // The same pair of flag changes that create_node_names makes when it ties a name to its
    // component.
    occurrence->clear_schema_flag(HDB_SCHEMA_FLAG_4);
    occurrence->set_schema_flag(HDB_SCHEMA_FLAG_8);
    return occurrence;
}

// ---------------------------------------------------------------------------
// Checks
// ---------------------------------------------------------------------------

bool check_and_correct_group_name_types(HDB_INSTANCE_NAME* block_root) {
    // Widens the range of each one-dimensional array group directly below the block so that it
    // covers the indexes its members really have. Returns whether a range was changed.
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "check_and_correct_group_name_types", PROFILE_MASK);
    if (cfg_is_on("vesk_skip_group_name_type_correction", false)) return false;
    if (!block_root) VESK_INTERNAL_ERROR("block_root");
    HDB_NAMESPACE* ns = block_root->get_namespace();
    bool widened_any = false;
    for (HDB_INSTANCE_NAME* iname : block_root->children()) {
        if (!iname) VESK_INTERNAL_ERROR("iname");
        if (!iname->is_group() || !iname->has_array_type() || iname->get_group_dimensions() != 1) continue;
        const std::vector<HDB_INSTANCE_NAME*>& members = iname->get_members();
        if (members.empty()) continue;
        const HDB_RANGE old = iname->get_range();
        // Ranges may run either way, so [7:0] and [0:7] both give lo 0 and hi 7.
        int lo = std::min(old.left, old.right);
        int hi = std::max(old.left, old.right);
        bool widened = false;
        for (HDB_INSTANCE_NAME* member : members) {
            HDB_HPATH path(member->name());
            const HDB_HLEVEL* level = path.get_last_level();
            // A member without exactly one index ends the scan of this group; widening found up to
            // then is still applied.
            if (!level || level->get_dimensions() != 1) break;
            int index = level->get_index(0);
            if (index < lo) lo = index, widened = true;
            if (index > hi) hi = index, widened = true;
        }
        if (!widened) continue;
        // Keeps the direction of the old range: with a member at index 5, [3:0] becomes [5:0] and
        // [0:3] becomes [0:5]. Equal bounds count as ascending, so [2:2] with index 4 becomes
        // [2:4].
        const HDB_RANGE range = old.right < old.left ? HDB_RANGE(hi, lo) : HDB_RANGE(lo, hi);
        ns->set_group_range(iname, range);
        widened_any = true;
        if (vesk_debug_msg_enabled(2))
            vesk_debug_msg(2, "%s",
                           vesk_safe_format("iname {} with range [{}:{}] has updated range [{}:{}]",
                                            iname->get_short_hpath(), old.left, old.right, range.left, range.right)
                               .c_str());
    }
    return widened_any;
}

bool check_instance_name_limits(CDB_SGATE_HIERARCHY* hierarchy) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "check_instance_name_limits", PROFILE_MASK);
    VESK_ASSERT(hierarchy != nullptr && hierarchy->get_netlist() != nullptr);
    const long long limit = cfg_get_int_value("vesk_iname_max_length", 10000);
    HDB_INSTANCE_NAME* block = hierarchy->get_instance_name();
    const std::string path = block ? block->get_short_hpath(HDB_HPATH_FORMAT_NO_LEADING_BAR) : std::string();
    // The limit covers the whole path, so the block's path and one separator come off first: with
    // a limit of 10000 and a path of 40 characters, 9959 remain for the identifier. At zero, when
    // the path uses up the limit, every non-empty identifier fails.
    const long long budget = std::max(0LL, limit - static_cast<long long>(path.size()) - 1);
    for (CDB_SGATE_NODE* node : hierarchy->get_netlist()->nodes()) {
        if (!node || node->has_temporary_name()) continue;
        HDB_INSTANCE_NAME* iname = node->get_instance_name();
        if (!iname) continue;
        const std::string identifier(iname->name());
        if (static_cast<long long>(identifier.size()) <= budget) continue;
        const std::string full = path.empty() ? identifier : path + "|" + identifier;
        vesk_post_msg_at_iname(VESK_MSG::EVESK_MAX_INSTANCE_NAME_LENGTH_EXCEEDED(static_cast<int>(limit), full), &iname,
                               nullptr);
        // The first name that is too long ends the check, so one call posts at most one message.
        return false;
    }
    return true;
}

MSG_LOCATION_SCHEMA* vesk_find_name_location(BASEX_STRING_TABLE* table, VESK_NAME_LOCATION_MAP& map,
                                             const std::string& name, bool take) {
    if (!table) return nullptr;
    // The map is searched with the pointer the string table holds for this text, not with the
    // caller's own buffer.
    const char* interned = table->find_string(name.c_str(), name.size());
    auto it = map.find(interned);
    if (it == map.end()) return nullptr;
    MSG_LOCATION_SCHEMA* location = it->second;
    // The location was read beforehand because erasing invalidates the iterator. After a take, a
    // second lookup of the same name finds nothing unless it is entered again.
    if (take) map.erase(it);
    return location;
}
