// Names of extracted netlists: nodes, output terminals, state machines and
// the names of a stored partition netlist. Flags, occurrence names and the
// name checks are in vesk_name_flags.cpp.
#include "asgn/vesk_name_processor.h"

#include <new>
#include <string>
#include <unordered_map>

#include "atom/atom.h"
#include "cfg/cfg.h"
#include "hdb/hdb.h"
#include "hdb/hdb_hpath.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "sutil/sutil_names.h"
#include "tarn/tarn.h"
#include "asgn/vesk_name_processor_impl.h"
#include "stage/vesk_stage_services.h"
#include "stage/vesk_utils.h"
#include "wys/wys.h"

namespace {

// Works once: name_node reads the bit, clears it on the node and then treats the name as
// synthesized.
constexpr uint32_t NODE_FLAG_BIT_21 = 1u << 21;
constexpr uint32_t NAME_FLAG_SOURCE = HDB_INSTANCE_NAME_FLAG_DISCOVERED;
constexpr uint32_t NAME_FLAG_SYNTHESIZED = HDB_INSTANCE_NAME_FLAG_SYNTHESIZED;
// Given to groups that name_node makes ahead of their first member.
constexpr uint32_t GROUP_NAME_FLAGS = HDB_INSTANCE_NAME_FLAG_FROM_SOURCE;
constexpr uint32_t STATE_MACHINE_NAME_FLAGS = HDB_INSTANCE_NAME_FLAG_MACHINE | HDB_INSTANCE_NAME_FLAG_DISCOVERED;

// When on, name_oterms also names component outputs after their ports, and
// vesk_ok_to_create_synthesized_name no longer approves a component's non-preferred terminals.
bool all_component_oterms_switch() {
    static const CFG_CACHED_SWITCH on("vesk_create_names_for_all_component_oterms", false);
    return on;
}
// Matters only for operators of sub type 0 or 1: when on, their non-preferred terminals are no
// longer approved for synthesized names.
bool arith_op_oterms_switch() {
    static const CFG_CACHED_SWITCH on("vesk_create_names_for_arith_op_oterms", false);
    return on;
}
// The same choice for non-preferred terminals of WYSIWYG nodes; combinational logic cells are
// approved before it is asked.
bool wysiwyg_oterms_switch() {
    static const CFG_CACHED_SWITCH on("vesk_create_names_for_wysiwyg_oterms", false);
    return on;
}

// Once-per-process developer note: the first occasion sets the flag and
// prints the note only when debug level 2 is on at that moment.
void developer_note(bool& printed, int line) {
    if (printed) return;
    printed = true;
    if (!vesk_debug_msg_enabled(2)) return;
    vesk_debug_msg(2, "%s", "****** HACK WARNING ******");
    vesk_debug_msg(2, "%s",
                   vesk_safe_format("\t{}({}) contains a hack by {} and is tracked by case {}",
                                    "synth/vesk/vesk_name_processor", line, "torvane-synthesis", 335588)
                       .c_str());
    vesk_debug_msg(2, "%s",
                   vesk_safe_format("\tDescription: {}.",
                                    "Add node->cast_to_component()->get_library_name() as argument once we get "
                                    "that working.")
                       .c_str());
    vesk_debug_msg(2, "%s", "**** END HACK WARNING ****");
}
// One flag for each place that gives the note, so meeting a component and creating a missing one
// are each noted once.
bool g_component_note = false;
bool g_created_component_note = false;

// Splits at the first colon only: "ent:inst:sub" gives "ent" and "inst:sub". Without a colon the
// outputs stay untouched. Either part may come back empty, which the callers check where it
// matters.
bool split_at_colon(const std::string& text, std::string& before, std::string& after) {
    size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    before = text.substr(0, colon);
    after = text.substr(colon + 1);
    return true;
}

bool has_derived_name(const CDB_SGATE_OTERM* t) { return t && (t->get_flags() & CDB_TERM_SHARED_NAME); }

// The component a level's entity prefix names, made when missing.
HDB_SOURCE_COMPONENT* find_or_create_component(HDB_NAMESPACE* ns, const std::string& entity) {
    HDB_SOURCE_COMPONENT* c = ns->get_component(entity);
    return c ? c : ns->create_component(entity, "");
}

}  // namespace

// Makes the name of a parsed path below parent: every level found or made,
// intermediate levels given the component their entity prefix names, the
// last level joined to its group and given flags. Null when the last level
// would be an existing group name taken as a plain name.
HDB_INSTANCE_NAME* vesk_make_name_from_path(HDB_INSTANCE_NAME* parent, const HDB_HPATH& path, uint32_t flags) {
    HDB_NAMESPACE* ns = parent->get_namespace();
    HDB_INSTANCE_NAME* n = parent;
    const auto& levels = path.levels();
    // A path without levels skips the loop, and the flags would land on parent itself, so callers
    // check that the path parsed first.
    for (size_t i = 0; i < levels.size(); ++i) {
        const HDB_HLEVEL& level = levels[i];
        // Kept because the group of the last level is its sibling and has to be looked up below
        // the same parent.
        HDB_INSTANCE_NAME* up = n;
        n = up->create_name(level.identifier);
        // Names made for the outer levels stay in place when a later level fails.
        if (!n) return nullptr;
        if (i + 1 < levels.size()) {
            if (!level.entity.empty() && !n->get_source_component())
                n->set_source_component(find_or_create_component(ns, level.entity));
            continue;
        }
        // With a group "a" present, the plain name "a" is refused while "a[3]" is accepted.
        if (n->is_group() && !level.is_vector()) return nullptr;
        // "a[3]" joins group "a" if that group already exists; it is not created here, which is
        // why name_node makes it first. Names with two dimensions are not joined here.
        if (level.get_dimensions() == 1) {
            HDB_INSTANCE_NAME* group = up->find_in_children(level.base, HDB_SCOPE_LOCAL);
            if (group && group->is_group()) ns->add_group_member(group, n);
        }
    }
    n->set_flag(flags);
    return n;
}

// Gives null instead of throwing when memory runs out. The caller owns the result.
VESK_NAME_PROCESSOR* VESK_NAME_PROCESSOR::create(VESK_RTL_STAGE* stage) {
    return new (std::nothrow) VESK_NAME_PROCESSOR_IMPL(stage);
}

// Runs after the derived destructor, which detaches as well, so the stage may see two detach calls
// for one processor.
VESK_NAME_PROCESSOR::~VESK_NAME_PROCESSOR() {
    if (VESK_RTL_STAGE* stage = get_stage()) stage->detach(this);
}

bool VESK_NAME_PROCESSOR::create_names(CDB_STATE_MACHINE* machine, CDB_SGATE_HIERARCHY* hierarchy) {
    // Without a hierarchy argument the machine keeps its own, and the overload called next
    // requires that there is one.
    if (machine && hierarchy) machine->set_hierarchy(hierarchy);
    return create_names(machine);
}

VESK_NAME_PROCESSOR_IMPL::~VESK_NAME_PROCESSOR_IMPL() {
    if (VESK_RTL_STAGE* stage = get_stage()) stage->detach(this);
}

// ---------------------------------------------------------------------------
// Nodes
// ---------------------------------------------------------------------------

bool VESK_NAME_PROCESSOR_IMPL::create_node_names(CDB_SGATE_NODE* node, bool* clash) {
    // Resolves the component, names the node if it has no name yet, ties the name to the component
    // and then names the output terminals. A false result can still leave names behind, such as
    // the node's own name when a terminal fails. The node needs a hierarchy that has an instance
    // name. clash is only ever set to true here, so the caller must start it at false.
    VESK_ASSERT(node != nullptr);
    CDB_SGATE_HIERARCHY* hierarchy = node->get_hierarchy();
    if (!hierarchy) VESK_INTERNAL_ERROR("hierarchy != nullptr");
    HDB_INSTANCE_NAME* root = hierarchy->get_instance_name();
    if (!root) VESK_INTERNAL_ERROR("root != nullptr");
    HDB_NAMESPACE* ns = root->get_namespace();
    const bool is_component = node->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM;
    const std::string str_name = node->get_string_name();

    // Resolved before naming, because name_node hands it to a new group and a component without an
    // entity must fail before a name is made.
    HDB_SOURCE_COMPONENT* component = nullptr;
    if (is_component) {
        if (str_name.empty()) VESK_INTERNAL_ERROR("!gen_is_empty_string(str_name)");
        developer_note(g_component_note, 657);
        std::string entity;
        if (!component_entity(node, str_name, entity)) return false;
        component = ns->get_component(entity);
        if (!component) {
            developer_note(g_created_component_note, 663);
            component = ns->create_component(entity, "");
        }
    }

    // A node that arrives with a name keeps it, but still goes through the component and terminal
    // steps below.
    if (!node->get_instance_name()) {
        switch (name_node(node, root, component, str_name)) {
        case NAMING::MULTI_LEVEL: return false;
        case NAMING::NOT_MADE:
            // The terminals have string names of their own that may be valid, so they are tried
            // even though the node failed. The result stays false either way.
            name_oterms(node, root);
            return false;
        case NAMING::MADE: break;
        }
    }

    if (component) {
        HDB_INSTANCE_NAME* name = node->get_instance_name();
        // Such a name cannot take the component: either flag 16 is set, or flag 32 is set and
        // nothing lies below the name. The node keeps the name, but its source component is not
        // changed and its terminals are not named.
        if (name->get_schema_flag(HDB_SCHEMA_FLAG_16) ||
            (name->get_schema_flag(HDB_SCHEMA_FLAG_32) && name->num_children() == 0)) {
            if (clash) *clash = true;
            return false;
        }
        name->set_source_component(component);
        name->clear_schema_flag(HDB_SCHEMA_FLAG_4);
        name->set_schema_flag(HDB_SCHEMA_FLAG_8);
        // Instance arrays: their groups stand for the same entity.
        for (HDB_INSTANCE_NAME* group = name->get_group(); group; group = group->get_group()) {
            // The first group that already has this component ends the climb, since the groups
            // above it were reached when an earlier array element was named.
            if (group->get_source_component() == component) break;
            group->set_source_component(component);
        }
    }
    return name_oterms(node, root);
}

// The entity of a component: the text before the first ':' of its string
// name; a name without ':' (the front end's instance paths) takes the
// source component its instance name already has.
bool VESK_NAME_PROCESSOR_IMPL::component_entity(CDB_SGATE_NODE* node, const std::string& str_name,
                                                std::string& entity) {
    std::string instance;
    if (split_at_colon(str_name, entity, instance)) {
        // ":u1" has a colon but no entity. It fails here and does not fall back to the component
        // of the instance name.
        if (!entity.empty()) return true;
        vesk_debug_msg(2, "Component %s has no entity name", str_name.c_str());
        return false;
    }
    // A node without a colon in its string name therefore needs an instance name before
    // create_node_names is called.
    HDB_INSTANCE_NAME* name = node->get_instance_name();
    HDB_SOURCE_COMPONENT* c = name ? name->get_source_component() : nullptr;
    if (!c || c->get_name().empty()) {
        vesk_debug_msg(2, "Component %s names no entity", str_name.c_str());
        return false;
    }
    entity = c->get_name();
    return true;
}

VESK_NAME_PROCESSOR_IMPL::NAMING VESK_NAME_PROCESSOR_IMPL::name_node(CDB_SGATE_NODE* node, HDB_INSTANCE_NAME* root,
                                                                     HDB_SOURCE_COMPONENT* component,
                                                                     const std::string& str_name) {
    // Works on the text in stages: strip the synthesized mark or the suffix, escape colons, parse,
    // create a missing array group, make the base name and, where needed, derive the node's name
    // from it. Failures up to the parse create no names.
    HDB_NAMESPACE* ns = root->get_namespace();
    const CDB_SGATE_TYPE type = node->get_sgate_type();
    const bool is_component = type == CDB_SGATE_COMPONENT_ENUM;
    // A node without a string name is handled as a synthesized name with the base "rtl".
    std::string text = str_name.empty() ? std::string("rtl~ ") : str_name;
    bool synthesized = false;
    bool suffixed = false;
    std::string suffix;
    // Components and I/O pins skip this step, so a tilde or trailing blank stays part of their
    // name.
    if (!is_component && type != CDB_SGATE_IO_ENUM) {
        if (text.back() == ' ') {
            // "<name>~ " marks a name the front end synthesized. Anything
            // else ending in a blank came from the design: an illegal name.
            if (text.size() <= 2 || text[text.size() - 2] != '~') {
                vesk_debug_msg(2, "%s is not a valid node name", text.c_str());
                return NAMING::NOT_MADE;
            }
            // "add~ " becomes "add". The size test above rejects a bare "~ ", which would leave an
            // empty base.
            text.resize(text.size() - 2);
            synthesized = true;
        } else if (size_t tilde = text.rfind('~'); tilde != std::string::npos) {
            // The last tilde splits: "sum~3" gives base "sum" and suffix "3", and "a~b~2" gives
            // "a~b" and "2".
            suffix = text.substr(tilde + 1);
            text.resize(tilde);
            suffixed = true;
        }
    }
    const bool bit_21 = node->get_flags() & NODE_FLAG_BIT_21;
    // Cleared once read, so that a later naming of the same node is not affected by it.
    node->clear_flags(NODE_FLAG_BIT_21);
    // The flag goes on the base name made from the path. Only text without a mark or suffix, on a
    // node without bit 21, counts as a discovered name.
    const uint32_t flags = !synthesized && !suffixed && !bit_21 ? NAME_FLAG_SOURCE : NAME_FLAG_SYNTHESIZED;

    if (!escape_text(text, is_component)) return NAMING::NOT_MADE;
    HDB_HPATH path(text);
    if (!path.is_valid()) {
        std::string before, after;
        if (split_at_colon(text, before, after)) {
            if (before.empty() || after.empty()) return NAMING::NOT_MADE;
            // Drops the entity prefix and escapes only the instance: "ent:x" is tried again as
            // "\x". For a component the entity is not lost, because the caller has already
            // resolved it.
            text = "\\" + after;
        } else {
            text = "\\" + text;
        }
        // Text the design gave that no escape makes a name: an illegal name.
        if (!path.parse(text)) {
            vesk_debug_msg(2, "%s is not a valid node name", text.c_str());
            return NAMING::NOT_MADE;
        }
    }
    if (path.get_num_levels() > 1) {
        vesk_debug_msg(2, "%s has more than one hierarchy level", text.c_str());
        // Reached before any name is created. The caller gives up on this node without trying its
        // terminals.
        return NAMING::MULTI_LEVEL;
    }
    if (node->is_hier_flattened()) {
        if (size_t slash = text.find('/'); slash != std::string::npos) {
            // Turns the first slash into a level separator: "u1/r" becomes "u1|r", and "a/b/c"
            // becomes "a|b/c". It comes after the test for several levels on purpose, as that test
            // would refuse the result.
            text[slash] = '|';
            if (!path.parse(text)) return NAMING::NOT_MADE;
        }
    }
    const HDB_HLEVEL* level = path.get_last_level();
    if (!level) VESK_INTERNAL_ERROR("level != nullptr");
    // vesk_make_name_from_path joins a member only to a group that exists, so the group has to be
    // there before the member is made.
    if (level->is_vector() && (level->get_dimensions() == 1 || level->get_dimensions() == 2)) {
        // The group lives where the member will: below the name's parent.
        HDB_INSTANCE_NAME* parent = root;
        for (size_t i = 0; i + 1 < path.levels().size(); ++i) parent = parent->create_name(path.levels()[i].identifier);
        // Any child with the base name stops the creation, whether or not it is a group. If it is
        // a plain name, the member is made without joining it.
        if (!parent->find_in_children(level->base, HDB_SCOPE_LOCAL)) {
            HDB_SOURCE_COMPONENT* c = component ? component : ns->get_component("");
            ns->create_group_instance_name(parent, level->base, c, static_cast<int>(level->get_dimensions()),
                                           GROUP_NAME_FLAGS);
        }
    }
    HDB_INSTANCE_NAME* made = vesk_make_name_from_path(root, path, flags);
    if (!made) return NAMING::NOT_MADE;
    if (synthesized) {
        std::string empty;
        // Without a terminal only the node's type decides: a LUT goes to
        // sutil_create_synthesized_name, while a register gets its name directly from the base.
        if (vesk_ok_to_create_synthesized_name(node, nullptr, true)) sutil_create_synthesized_name(node, made, empty);
        else node->set_instance_name(made->create_synthesized_name("", true, false));
    } else if (suffixed) {
        // For "sum~3" the base name "sum" was made above and the node gets the name derived from
        // it with suffix "3".
        node->set_instance_name(made->create_synthesized_name(suffix, false, true));
    } else {
        node->set_instance_name(made);
    }
    // sutil_create_synthesized_name sets the name on the node itself and its result is not looked
    // at, so the node's name is what tells success.
    return node->get_instance_name() ? NAMING::MADE : NAMING::NOT_MADE;
}

// Escapes ':' so that it is not read as an entity separator: "a:b" becomes
// "\a:b"; a component "ent:inst:sub" becomes "ent:\inst:sub".
bool VESK_NAME_PROCESSOR_IMPL::escape_text(std::string& text, bool is_component) {
    if (!is_component) {
        // Text that is already escaped is left as it is, since a second backslash would change the
        // name. The first character is read only once a colon was found, so empty text is fine.
        if (text.find(':') != std::string::npos && text[0] != '\\') text = "\\" + text;
        return true;
    }
    std::string entity, instance;
    if (!split_at_colon(text, entity, instance)) return true;  // an instance path without entity
    // Both "ent:" and ":inst" are refused, because a component needs both parts.
    if (entity.empty() || instance.empty()) {
        vesk_debug_msg(2, "%s is not a valid component name", text.c_str());
        return false;
    }
    // Only a further colon calls for the escape, so "ent:inst" stays unchanged.
    if (instance.find(':') != std::string::npos && instance[0] != '\\') instance = "\\" + instance;
    text = entity + ":" + instance;
    return true;
}

bool VESK_NAME_PROCESSOR_IMPL::name_oterms(CDB_SGATE_NODE* node, HDB_INSTANCE_NAME* root) {
    // Names from the terminals' own strings come first; the generator below then fills in
    // terminals that are still without one.
    vesk_create_oterm_names(node, root, root->get_namespace(), all_component_oterms_switch());
    // Generated terminal names are derived from the node's name, so without it the work ends here.
    if (!node->get_instance_name()) return false;
    return vesk_auto_generate_oterm_names(node, all_component_oterms_switch());
}

// ---------------------------------------------------------------------------
// Output terminals
// ---------------------------------------------------------------------------

bool vesk_ok_to_create_synthesized_name(const CDB_SGATE_NODE* node, const CDB_SGATE_OTERM* term,
                                        bool all_component_oterms) {
    // Decides whether callers may use sutil_create_synthesized_name. On false they derive a name
    // themselves or, for some terminals, share the node's. A null term stands for the node itself
    // and never counts as another terminal, which leaves the decision to the node's kind.
    const bool other_terminal = term && term != node->get_preferred_oterm();
    const CDB_SGATE_TYPE type = node->get_sgate_type();
    if (node->is_wysiwyg()) {
        const auto* wys = dynamic_cast<const CDB_SGATE_WYSIWYG*>(node);
        if (wys && wys->is_lgcell_comb()) return true;
        // WYSIWYG nodes are judged only in this branch; their gate type is not consulted.
        if (!wysiwyg_oterms_switch() && other_terminal) return true;
    } else {
        switch (type) {
        case CDB_SGATE_BUFFER_ENUM:
        case CDB_SGATE_COMB_ENUM:
        case CDB_SGATE_IO_BUF_ENUM:
        case CDB_SGATE_LUT_ENUM:
        case CDB_SGATE_RAM_ENUM:
        case CDB_SGATE_STATE_ENUM:
        case CDB_SGATE_MUX_ENUM:
        case CDB_SGATE_CARRY_SUM_ENUM:
        case CDB_SGATE_TRI_BUS_ENUM:
        case CDB_SGATE_ASYNCHRONOUS_RAM_ENUM: return true;
        case CDB_SGATE_COMPONENT_ENUM:
            if (!all_component_oterms && other_terminal) return true;
            break;
        case CDB_SGATE_OPERATOR_ENUM:
            // Higher sub types are approved for every terminal. Sub types 0 and 1 are approved
            // only for a non-preferred terminal, and only while the switch is off.
            if (node->get_sub_type() > 1) return true;
            if (!arith_op_oterms_switch() && other_terminal) return true;
            break;
        // Registers, latches and I/O pins end up here and are refused.
        default: break;
        }
    }
    if (vesk_debug_msg_enabled(3))
        vesk_debug_msg(3, "Not okay to create synthesized name for %s %s", node->get_string_type_name().c_str(),
                       node->get_debug_name().c_str());
    return false;
}

void vesk_create_oterm_names(CDB_SGATE_NODE* node, HDB_INSTANCE_NAME* parent, HDB_NAMESPACE* ns,
                             bool all_component_oterms) {
    (void)ns;
    // Names each output terminal that has none yet from its own string name. A terminal whose text
    // is empty or unusable is skipped and not reported to the caller, so a later generator can
    // still name it.
    const CDB_SGATE_TYPE type = node->get_sgate_type();
    for (uint32_t k = 0, n = node->num_oterms(); k < n; ++k) {
        CDB_SGATE_OTERM* t = node->get_oterm(k);
        if (t->get_instance_name()) continue;
        // For these types the node and its outputs are one object to the user, so all terminals
        // share the node's name and their string names are ignored. If naming the node failed,
        // this passes on null.
        if (type == CDB_SGATE_DFF_ENUM || type == CDB_SGATE_IO_ENUM || type == CDB_SGATE_STATE_ENUM ||
            type == CDB_SGATE_LATCH_ENUM) {
            t->set_instance_name(node->get_instance_name());
            continue;
        }
        std::string text = t->get_string_name();
        if (text.empty()) continue;
        bool synthesized = false;
        if (text.back() == ' ') {
            // The same rule as in name_node: a trailing blank is valid only as part of "~ " after
            // a non-empty base.
            if (text.size() <= 2 || text[text.size() - 2] != '~') {
                vesk_debug_msg(2, "Failed to create oterm name %s", text.c_str());
                continue;
            }
            text.resize(text.size() - 2);
            synthesized = true;
        }
        if (text.find(':') != std::string::npos && text[0] != '\\') text = "\\" + text;
        HDB_HPATH path(text);
        // No flags are given here. update_name_flags_post_extraction later flags terminal names
        // that differ from the node's name and have a fanout.
        HDB_INSTANCE_NAME* made = path.is_valid() ? vesk_make_name_from_path(parent, path, 0) : nullptr;
        if (!made) {
            vesk_debug_msg(2, "Failed to create oterm name %s", text.c_str());
            continue;
        }
        if (!synthesized) {
            t->set_instance_name(made);
        } else if (t == node->get_preferred_oterm()) {
            // The preferred terminal stands for the node, so a synthesized text gives it the
            // node's name and not a second derived one.
            t->set_instance_name(node->get_instance_name());
        } else if (vesk_ok_to_create_synthesized_name(node, t, all_component_oterms)) {
            std::string empty;
            sutil_create_synthesized_name(t, made, empty);
        } else {
            // The base made from the text stays as it is, and the terminal gets a new name derived
            // from it.
            t->set_instance_name(made->create_synthesized_name("", true, false));
        }
    }
}

bool vesk_auto_generate_oterm_names(CDB_SGATE_NODE* node, bool all_component_oterms) {
    // Gives a name to the terminals that vesk_create_oterm_names left without one. The node must
    // have an instance name unless its type is settled in the first branches or it has no outputs.
    const CDB_SGATE_TYPE type = node->get_sgate_type();
    // Operator outputs are named from their string names alone; nothing is generated for them.
    if (type == CDB_SGATE_OPERATOR_ENUM) return true;
    if (type == CDB_SGATE_DYNAMIC_ATOM_ENUM) return sutil_auto_generate_dynamic_atom_oterm_names(node);
    if (type == CDB_SGATE_COMPONENT_ENUM) {
        if (all_component_oterms) vesk_create_component_oterm_names(node);
        return true;
    }
    if (node->num_oterms() == 0) return true;
    HDB_INSTANCE_NAME* name = node->get_instance_name();
    if (!name) VESK_INTERNAL_ERROR("Can't auto-generate output names for node with no instance name");
    // A single output shares the node's name. A WYSIWYG node goes through the loop even with one
    // output, which may not be the preferred one.
    if (!node->is_wysiwyg() && node->num_oterms() == 1) {
        if (!node->get_oterm(0)->get_instance_name()) node->get_oterm(0)->set_instance_name(name);
        return true;
    }
    const std::vector<CDB_SGATE_OTERM*> terms = node->oterms();
    CDB_SGATE_OTERM* preferred = node->get_preferred_oterm();
    // Terminals from this position on are numbered per run of one port type.
    const size_t declared_outputs = 0;
    std::string suffix;  // handed on unchanged where synthesized names are OK
    int previous_type = -1;
    int run = 0;
    for (size_t i = 0; i < terms.size(); ++i) {
        CDB_SGATE_OTERM* t = terms[i];
        int port_type = t->get_port_type();
        if (port_type == CDB_ILLEGAL_PORT) port_type = static_cast<int>(i);
        // Counts neighbours with the same port type: types 5, 5, 7 give 0, 1, 0. It is updated
        // before named terminals are skipped, so a terminal's number depends on its position and
        // not on which others already had names.
        run = port_type == previous_type ? run + 1 : 0;
        previous_type = port_type;
        if (t->get_instance_name()) continue;
        if (t == preferred) {
            t->set_instance_name(name);
            continue;
        }
        if (vesk_ok_to_create_synthesized_name(node, t, all_component_oterms)) {
            sutil_create_synthesized_name(t, node, suffix);
            continue;
        }
        suffix = WYS_INFO::get_port_type_debug_string(port_type);
        // With declared_outputs at 0 the number is added to each generated suffix, the first one
        // included: a port type printed as "p" gives "p0" and then "p1".
        if (i >= declared_outputs) suffix = vesk_safe_sprintf("%s%d", suffix.c_str(), run);
        // A preferred terminal whose name is marked as shared sends the others through
        // sutil_create_synthesized_name too, with the suffix just built.
        if (!preferred || !has_derived_name(preferred)) t->set_instance_name(name->create_synthesized_name(suffix, false, true));
        else sutil_create_synthesized_name(t, node, suffix);
    }
    return true;
}

void vesk_create_component_oterm_names(CDB_SGATE_NODE* node) {
    if (!node) VESK_INTERNAL_ERROR("node != nullptr");
    if (node->get_sgate_type() != CDB_SGATE_COMPONENT_ENUM) return;
    auto* component = static_cast<CDB_SGATE_COMPONENT*>(node);
    HDB_INSTANCE_NAME* name = node->get_instance_name();
    // Port names are suffixes on the component's own name, so without that name there is nothing
    // to build on.
    if (!name) return;
    std::unordered_map<std::string, int> uses;
    for (const CDB_SGATE_COMP_PORT_ENTRY& e : component->port_entries()) {
        CDB_SGATE_OTERM* t = e.get_oterm();
        if (!t || e.get_name().empty()) continue;
        // Counted even when the terminal already has a name, so the numbers follow port order:
        // three ports called "q" give "q", "q1" and "q2", whichever of them was named before.
        int n = uses[e.get_name()]++;
        std::string suffix = n == 0 ? e.get_name() : vesk_safe_sprintf("%s%d", e.get_name().c_str(), n);
        if (!t->get_instance_name()) t->set_instance_name(name->create_synthesized_name(suffix, false, true));
    }
}

bool VESK_NAME_PROCESSOR_IMPL::create_real_component_oterm_names(CDB_SGATE_NODE* node) {
    // Replaces shared terminal names with individual ones, passing true for all component
    // terminals whatever the switch says. Names without the shared mark are kept.
    VESK_ASSERT(node->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM);
    HDB_INSTANCE_NAME* name = node->get_instance_name();
    vesk_debug_msg(2, "Creating real names for oterms on component %s",
                   name ? name->get_short_hpath().c_str() : node->get_string_name().c_str());
    for (CDB_SGATE_OTERM* t : node->oterms()) {
        if (!t->get_instance_name() || !has_derived_name(t)) continue;
        // Both have to go: the functions below skip a terminal that still has a name, and the flag
        // pass skips one that still has the mark.
        t->set_instance_name(nullptr);
        t->clear_flag_bits(CDB_TERM_SHARED_NAME);
    }
    CDB_SGATE_HIERARCHY* hierarchy = node->get_hierarchy();
    HDB_INSTANCE_NAME* parent = hierarchy ? hierarchy->get_instance_name() : nullptr;
    // String names win, and the port names that follow fill only what is left. Without a parent
    // name the port names are the only source.
    if (parent) vesk_create_oterm_names(node, parent, parent->get_namespace(), true);
    vesk_create_component_oterm_names(node);
    return true;
}

// ---------------------------------------------------------------------------
// State machines and partitions
// ---------------------------------------------------------------------------

bool VESK_NAME_PROCESSOR_IMPL::create_names(CDB_STATE_MACHINE* machine) {
    VESK_ASSERT(machine != nullptr);
    CDB_SGATE_HIERARCHY* hierarchy = machine->get_hierarchy();
    if (!hierarchy) VESK_INTERNAL_ERROR("hierarchy != nullptr");
    const std::string& text = machine->get_string_name();
    if (text.empty()) VESK_INTERNAL_ERROR("!::gen_is_empty_string(str_name)");
    HDB_INSTANCE_NAME* root = hierarchy->get_instance_name();
    if (!root) VESK_INTERNAL_ERROR("root != nullptr");
    HDB_HPATH path(text);
    HDB_INSTANCE_NAME* made = path.is_valid() ? vesk_make_name_from_path(root, path, STATE_MACHINE_NAME_FLAGS) : nullptr;
    // Reached when the text does not parse and also when the name could not be made, for instance
    // because it is that of an existing group. The second try takes the whole text as one escaped
    // name.
    if (!made) {
        vesk_debug_msg(4, "failed to create state machine name: %s", text.c_str());
        std::string escaped = "\\" + text;
        vesk_debug_msg(4, "attempting to create state machine with escaped name: %s", escaped.c_str());
        made = path.parse(escaped) ? vesk_make_name_from_path(root, path, STATE_MACHINE_NAME_FLAGS) : nullptr;
    }
    // Also stores null after two failures, so a machine does not keep a name from an earlier run.
    machine->set_instance_name(made);
    return made != nullptr;
}

bool VESK_NAME_PROCESSOR_IMPL::create_partition_names(TARN_PARTITION* partition) {
    VESK_RTL_STAGE* stage = get_stage();
    if (!stage || !partition) return false;
    TARN_DESIGN* design = stage->get_current_design();
    // The partition must be the very object the current design holds under its id; one left over
    // from another design is refused.
    if (!design || design->get_partition_by_id(partition->get_id()) != partition) return false;
    TARN_STATE& state = partition->get_state();
    // A partition stored as an atom netlist is not named here, and the caller is told so with
    // false.
    if (auto* atoms = dynamic_cast<CDB_ATOM_LOMB_MODEL*>(state.find("netlist"))) {
        (void)atoms->get_atom_netlist();
        return false;
    }
    auto* model = dynamic_cast<CDB_SGATE_LOMB_MODEL*>(state.find("sgate_netlist"));
    // No gate netlist means there is nothing to name, which counts as success.
    if (!model || !model->get_sgate_netlist()) return true;
    CDB_SGATE_HIERARCHY* hierarchy = model->get_sgate_hierarchy();
    bool ok = true;
    for (CDB_SGATE_NODE* node : hierarchy->get_netlist()->nodes()) {
        if (!node) continue;
        // create_node_names raises an internal error for a node without a hierarchy, so stored
        // nodes that lack one get it first.
        if (!node->get_hierarchy()) node->set_hierarchy(hierarchy);
        // Nothing here reports a clash: it only fails this node's naming.
        bool clash = false;
        // The call stands left of "&& ok" so that it runs for every node even after a failure. The
        // other way round, the first failure would leave the remaining nodes unnamed.
        ok = create_node_names(node, &clash) && ok;
    }
    for (auto& machine : hierarchy->get_machines()) {
        // The same precondition holds for machines, and here too one failure does not stop the
        // rest.
        if (!machine->get_hierarchy()) machine->set_hierarchy(hierarchy);
        ok = create_names(machine.get()) && ok;
    }
    return ok;
}

namespace {
// Every stage creates its name processor through this.
[[maybe_unused]] const bool s_stage_service_registered = [] {
    // This assignment is a side effect of initialising the constant above, so it takes effect only
    // if this object file is linked into the program.
    vesk_stage_services().create_name_processor = [](VESK_RTL_STAGE* stage) {
        // The shared pointer takes over the object from create. If create ran out of memory, the
        // stage gets an empty pointer.
        return std::shared_ptr<VESK_NAME_PROCESSOR>(VESK_NAME_PROCESSOR::create(stage));
    };
    return true;
}();
}  // namespace
