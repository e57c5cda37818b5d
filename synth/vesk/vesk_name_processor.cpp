/*
 * Creates and flags instance names for an extracted gate netlist. State machine names and
 * occurrence names are created level by level below an existing name, while the post-extraction
 * pass creates nothing and only adds flags to the names the netlist's nodes already carry. The
 * methods share no state of their own: results live in the names, the state machine and the
 * namespace's components.
 */
#include "vesk_name_processor.h"

#include <string>
#include <vector>

#include "hdb/hdb.h"
#include "sgate/sgate.h"
#include "vesk_utils.h"

namespace {

constexpr uint32_t STATE_MACHINE_NAME_FLAGS = 0x402;

// Flags a name passes to the groups above it.
void propagate_to_groups(HDB_INSTANCE_NAME* name) {
    // Only the register and port bits depend on the name; every group reached is marked kept and
    // captured regardless.
    uint32_t pass = name->get_flags() & (HDB_INSTANCE_NAME_FLAG_REGISTER | HDB_INSTANCE_NAME_FLAG_PORT);
    for (HDB_INSTANCE_NAME* g = name->get_group(); g; g = g->get_group()) {
        g->set_flag(HDB_INSTANCE_NAME_FLAG_KEEP | HDB_INSTANCE_NAME_FLAG_CAPTURED | pass);
        // A group that is its own group ends the chain, which would otherwise loop forever; its
        // flags are already set by then.
        if (g == g->get_group()) break;
    }
}

}  // namespace

VESK_NAME_PROCESSOR* VESK_NAME_PROCESSOR::create(VESK_RTL_STAGE* stage) { return new VESK_NAME_PROCESSOR(stage); }

VESK_NAME_PROCESSOR::~VESK_NAME_PROCESSOR() = default;

bool VESK_NAME_PROCESSOR::create_names(CDB_STATE_MACHINE* machine, CDB_SGATE_HIERARCHY* hierarchy) {
    VESK_ASSERT(machine != nullptr);
    if (!hierarchy) VESK_INTERNAL_ERROR("hierarchy != nullptr");
    const std::string& text = machine->get_string_name();
    if (text.empty()) VESK_INTERNAL_ERROR("!::gen_is_empty_string(str_name)");
    HDB_INSTANCE_NAME* root = hierarchy->get_instance_name();
    if (!root) VESK_INTERNAL_ERROR("root != nullptr");
    HDB_INSTANCE_NAME* made = root->create_name(text);
    if (!made) {
        vesk_debug_msg(4, "failed to create state machine name: %s", text.c_str());
        std::string escaped = "\\" + text;
        vesk_debug_msg(4, "attempting to create state machine with escaped name: %s", escaped.c_str());
        made = root->create_name(escaped);
    }
    if (made) made->set_flag(STATE_MACHINE_NAME_FLAGS);
    // Also runs when both attempts failed, so the machine then holds a null name and the caller
    // gets false.
    machine->set_instance_name(made);
    return made != nullptr;
}

void VESK_NAME_PROCESSOR::update_name_flags_post_extraction(CDB_SGATE_HIERARCHY* hierarchy, bool pin_flags) {
    VESK_ASSERT(hierarchy != nullptr && hierarchy->get_netlist() != nullptr);
    for (CDB_SGATE_NODE* node : hierarchy->get_netlist()->nodes()) {
        if (!node) continue;
        HDB_INSTANCE_NAME* name = node->get_instance_name();
        if (!name) VESK_INTERNAL_ERROR("name");
        if (!node->has_temporary_name()) {
            name->set_flag(HDB_INSTANCE_NAME_FLAG_CAPTURED | HDB_INSTANCE_NAME_FLAG_SYNTHESIZED);
            // A node with bit 26 set does not get the keep flag on its own name, though its groups
            // still do.
            if (!(node->get_flags() & (1u << 26))) name->set_flag(HDB_INSTANCE_NAME_FLAG_KEEP);
            CDB_SGATE_TYPE t = node->get_sgate_type();
            if (t == CDB_SGATE_DFF_ENUM || t == CDB_SGATE_LATCH_ENUM) name->set_flag(HDB_INSTANCE_NAME_FLAG_REGISTER);
            else if (t == CDB_SGATE_IO_ENUM && pin_flags) name->set_flag(HDB_INSTANCE_NAME_FLAG_PORT);
        }
        // Must follow the flag settings above, since the register and port bits are read back from
        // the name. Temporary names get no flags here but still mark their groups.
        if (name->get_group()) propagate_to_groups(name);
    }
}

HDB_INSTANCE_NAME* VESK_NAME_PROCESSOR::create_occurrence_name(HDB_INSTANCE_NAME* parent, HDB_INSTANCE_NAME* base,
                                                               HDB_INSTANCE_NAME* master) {
    VESK_ASSERT(parent != nullptr && master != nullptr);
    std::string relative = master->get_hierarchy_path(base, false, HDB_HPATH_FORMAT_NO_LEADING_BAR);
    std::vector<std::string> levels = hdb_split_path(relative);
    if (levels.empty()) return nullptr;
    HDB_NAMESPACE* ns = parent->get_namespace();
    HDB_INSTANCE_NAME* n = parent;
    // With a relative path of u1|u2, this makes u1 under parent, then u2 under u1, and n ends at
    // u2.
    for (const std::string& level : levels) n = n->create_name(level);
    // If n were master itself, the changes below would alter the master's own name.
    if (n == master) VESK_INTERNAL_ERROR("occurence_iname != master_iname");
    if (HDB_SOURCE_COMPONENT* mc = master->get_source_component()) {
        // Looked up by name first, so occurrences of one entity in this namespace share a
        // component.
        HDB_SOURCE_COMPONENT* c = ns->get_component(mc->get_name());
        if (!c) c = ns->create_component(mc->get_name());
        c->set_is_case_sensitive(mc->get_is_case_sensitive());
        n->set_source_component(c);
    }
    n->set_flag(HDB_INSTANCE_NAME_FLAG_SYNTHESIZED);
    n->clear_schema_flag(HDB_SCHEMA_FLAG_4);
    n->set_schema_flag(HDB_SCHEMA_FLAG_8);
    return n;
}
