// Merging a child namespace's names into another namespace below one name.
#include <vector>

#include "hdb/hdb.h"
#include "hdb/hdb_name_mgr.h"

namespace {

// The component of the same name in the target namespace, made when missing.
HDB_SOURCE_COMPONENT* component_in(HDB_NAMESPACE* ns, const HDB_SOURCE_COMPONENT* c) {
    // A null component stays null, so names without one merge without one.
    if (c == nullptr) return nullptr;
    // A component the target already has is used unchanged; type and case sensitivity are set on
    // one made here only.
    HDB_SOURCE_COMPONENT* found = ns->get_component(c->get_name());
    if (found != nullptr) return found;
    HDB_SOURCE_COMPONENT* made = ns->create_component(c->get_name(), c->get_library());
    made->set_type(c->get_type());
    made->set_is_case_sensitive(c->get_is_case_sensitive());
    return made;
}

}  // namespace

// Works in two passes over the child's names: the first finds or makes each name's counterpart,
// the second sets up bus groups, since a group's members may come later in the list than the
// group.
bool HDB_NAME_MGR::merge_child_cap(HDB_INSTANCE_NAME* at, HDB_NAMESPACE* child,
                                   std::unordered_map<uint32_t, uint32_t>* new_ids, const std::string&, bool, bool,
                                   bool, bool, int) {
    if (at == nullptr || child == nullptr || new_ids == nullptr || at->get_namespace() == child) return false;
    HDB_NAMESPACE* target = at->get_namespace();
    std::unordered_map<const HDB_INSTANCE_NAME*, HDB_INSTANCE_NAME*> copy_of;
    HDB_INSTANCE_NAME* root = child->get_root();
    copy_of[root] = at;
    (*new_ids)[root->get_id()] = at->get_id();
    // The order matters: copy_of.at throws unless a name's parent was handled before it. The root
    // is seeded with at, so its children land directly below at.
    const std::vector<HDB_INSTANCE_NAME*> names = root->descendants();
    for (HDB_INSTANCE_NAME* n : names) {
        HDB_INSTANCE_NAME* parent = copy_of.at(n->get_parent());
        HDB_SOURCE_COMPONENT* c = component_in(target, n->get_source_component());
        HDB_INSTANCE_NAME* made = n->is_group() && !parent->find_in_children(n->name(), HDB_SCOPE_LOCAL)
                                      ? target->create_group_instance_name(parent, n->name(), c,
                                                                           n->get_group_dimensions(), 0)
                                      : target->create_instance_name(parent, n->name());
        // The two group flags are left out because group creation and add_group_member establish
        // them. A copied member flag would make the second pass take the name for a member already
        // and skip it.
        made->set_flag(n->get_flags() & ~(HDB_INSTANCE_NAME_FLAG_GROUP_MEMBER | HDB_INSTANCE_NAME_FLAG_GROUP));
        if (c) made->set_source_component(c);
        if (n->has_location()) made->set_location(n->get_location_file(), n->get_location_line());
        copy_of[n] = made;
        (*new_ids)[n->get_id()] = made->get_id();
    }
    // Bus groups once every name exists.
    for (HDB_INSTANCE_NAME* n : names) {
        if (!n->is_group()) continue;
        HDB_INSTANCE_NAME* group = copy_of.at(n);
        for (HDB_INSTANCE_NAME* member : n->get_members())
            if (member != nullptr && !copy_of.at(member)->is_group_member()) target->add_group_member(group, copy_of.at(member));
        // Only a group with an array type hands its range on.
        if (n->has_array_type()) target->set_group_range(group, n->get_range());
    }
    return true;
}
