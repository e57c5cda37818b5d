// Dissolving a partition: its gate netlist, names and state machines join
// the nearest partition above it that is not dissolved; the component that
// stood for it is marked for deletion, its partition assignments destroyed,
// and its state becomes DISSOLVED.
#include <memory>
#include <string>

#include "acf/acf.h"
#include "cfg/cfg.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_model.h"
#include "hdb/hdb_name_mgr.h"
#include "sgate/sgate_model.h"
#include "tarn/tarn.h"
#include "vdump/vdump.h"
#include "dump/vesk_dump.h"
#include "partition/vesk_partition_internal.h"
#include "partition/vesk_uniquify.h"
#include "stage/vesk_utils.h"

namespace {

using PARTITION_STATE = VESK_RTL_STAGE::PARTITION_STATE;

// Either of the two settings turns the dump on, and both are off by default. The static object is
// built with its lambda on the first call and serves the later ones.
bool dump_after_merge() {
    static const CFG_CACHED<bool> on(
        [] { return cfg_is_on("vesk_dump_dissolve_partition", false) || cfg_is_on("vesk_mega_dump", false); });
    return on;
}

// Attaches the child namespace's names below the component's instance name.
bool merge_hdb(HDB_NAMESPACE* child, HDB_NAMESPACE* parent, const std::string& name, CDB_SGATE_COMPONENT* component,
               VESK_NAME_ID_MAP* new_ids) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "merge_hdb", 0);
    // A name manager that is already running is used as it stands. Only one started here, on the
    // parent namespace, is shut down again at the end, so a caller's manager survives the call.
    const bool own_manager = !HDB_NAME_MGR::is_initialized();
    if (own_manager) HDB_NAME_MGR::init(parent);
    HDB_NAME_MGR* mgr = hdb_get_current_name_mgr();
    // The parent stays open from here until close_cap_inst below. The result is kept in a variable
    // rather than returned directly so that the closing and the shutdown also happen when the
    // merge fails.
    mgr->open_cap_inst(parent);
    mgr->enable_asgn_cache();
    const int mode = cfg_is_on("vesk_merge_child_cap_with_merge_mode", false) ? 1 : 0;
    const bool merged =
        mgr->merge_child_cap(component->get_instance_name(), child, new_ids, name, true, false, false, true, mode);
    mgr->close_cap_inst(parent);
    if (own_manager) HDB_NAME_MGR::uninit();
    return merged;
}

// Hands every state machine of one hierarchy to the other. With translate_names each machine's
// name is exchanged for its counterpart in the target namespace, found through the id map that
// merge_hdb filled. Without it both hierarchies share one namespace, the names stay valid and the
// map is not read.
void merge_state_machines(CDB_SGATE_HIERARCHY* from, CDB_SGATE_HIERARCHY* to, const VESK_NAME_ID_MAP& new_ids,
                          bool translate_names) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "merge_state_machines", 0);
    HDB_NAMESPACE* names = to->get_namespace();
    for (auto& machine : from->get_machines()) {
        CDB_STATE_MACHINE* m = machine.get();
        m->set_hierarchy(to);
        if (translate_names) {
            HDB_INSTANCE_NAME* from_name = m->get_instance_name();
            // The child's name is taken off first, so an unnamed machine simply stays unnamed. For
            // a named one, if the child's id 7 was mapped to 42, the machine gets the target's
            // instance name 42. An id missing from the map, or one the target cannot resolve, is
            // an internal error.
            m->set_instance_name(nullptr);
            if (from_name != nullptr) {
                auto it = new_ids.find(from_name->get_id());
                if (it == new_ids.end()) VESK_INTERNAL_ERROR("new_ids.exists(from_name->get_name_id())");
                HDB_INSTANCE_NAME* to_name = names ? names->get_instance_name(it->second) : nullptr;
                if (to_name == nullptr) VESK_INTERNAL_ERROR("to_name != nullptr");
                m->set_instance_name(to_name);
            }
        }
        // Moving leaves an emptied entry behind in the source list, which is why that list is
        // cleared only after the loop and not changed while it is being walked.
        to->get_machines().push_back(std::move(machine));
    }
    from->clear_machines();
}

// The child's netlist into the parent's; false (nothing moved) when the
// names cannot be merged. *merge_ok is false when the merge reported an error.
bool merge_sgate_models(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition, CDB_SGATE_LOMB_MODEL* from_model,
                        CDB_SGATE_LOMB_MODEL* to_model, CDB_SGATE_COMPONENT* component, const std::string& name,
                        TARN_PARTITION* parent, bool* merge_ok) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "merge_sgate_models", 0);
    CDB_SGATE_HIERARCHY* from_hier = from_model->get_sgate_hierarchy();
    CDB_SGATE_HIERARCHY* to_hier = to_model->get_sgate_hierarchy();
    CDB_SGATE_NETLIST* from_netlist = from_model->get_sgate_netlist();
    CDB_SGATE_NETLIST* to_netlist = to_model->get_sgate_netlist();
    HDB_NAMESPACE* from_names = from_hier->get_namespace();
    HDB_NAMESPACE* to_names = to_hier->get_namespace();
    VESK_NAME_ID_MAP new_ids;
    VESK_NAME_ID_MAP old_ids;
    // With a shared namespace there is nothing to rename: the nodes are merged directly and
    // new_ids stays empty, which is fine because the machines are then moved without translation.
    if (from_names == to_names) {
        *merge_ok = vesk_merge_nodes(impl, from_netlist, to_netlist, to_hier, component, parent);
        merge_state_machines(from_hier, to_hier, new_ids, false);
    } else {
        // This is the one step that can make the function return false, and it comes before any
        // node or state machine is touched.
        if (!merge_hdb(from_names, to_names, name, component, &new_ids)) return false;
        // The nodes must carry the parent's name ids before they are merged, and the child
        // hierarchy is switched to the parent's namespace for that time so that ids and namespace
        // agree. old_ids goes from here to the restoring step.
        vesk_rename_nodes(from_netlist, new_ids, old_ids, to_names);
        from_hier->set_namespace(to_names);
        *merge_ok = vesk_merge_nodes(impl, from_netlist, to_netlist, to_hier, component, parent);
        // The ports that stay behind in the child's netlist get their own ids back, and the
        // hierarchy its own namespace, so the remainder is consistent again. The machines can
        // still be translated afterwards, as that needs only new_ids and the parent's namespace.
        vesk_restore_ori_name_ids_for_ports(from_netlist, old_ids, from_names);
        from_hier->set_namespace(from_names);
        merge_state_machines(from_hier, to_hier, new_ids, true);
    }
    // The child's model goes with what is left of its netlist (its pins);
    // the component no longer points at it.
    component->set_child_netlist(nullptr, false);
    // The model is unregistered in both places, the stage's record and the partition's state.
    // After this the caller works with to_model only.
    impl.set_sgate_model_for_partition(&partition, nullptr);
    partition.get_state().remove("sgate_netlist");
    // True means the child was moved, even if the node merge reported an error; that error travels
    // separately in merge_ok.
    return true;
}

void dump_parent_assignments(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& parent, CDB_SGATE_LOMB_MODEL* model) {
    if (!cfg_is_on("vesk_dump_assignments", false)) return;
    vesk_debug_msg(2, "%s", "Parent assignments after dissolve");
    vesk_dump_partition_assignments(impl, parent, *model);
}

}  // namespace

// Removes the partition options found on this instance name. An assignment may hold several
// options, so it is destroyed only once its last one is gone: with two options, the first pass
// leaves it in place and the second removes it from its section.
void vesk_remove_partition_assignments(HDB_INSTANCE_NAME* iname) {
    if (iname == nullptr) VESK_INTERNAL_ERROR("iname != nullptr");
    for (HDB_OPTION* o : HDB_OPTION::get_multi_options(iname, ACF_VARIABLE_TYPE_PARTITION, HDB_OPTION::LOOKUP_MULTI)) {
        HDB_ASSIGNMENT* a = o->get_assignment();
        if (a == nullptr) continue;
        a->destroy_option(o);
        if (a->options().empty() && a->get_section()) a->get_section()->destroy_assignment(a);
    }
}

// Accepts the partition's own name or its short hierarchy path. False without any merging is
// returned for an unknown name, the top, a missing model or component, or names that do not merge.
// False also comes back after a completed dissolve whose node merge reported an error, so it does
// not prove that nothing changed.
bool vesk_dissolve_partition(VESK_RTL_STAGE::IMPL& impl, const std::string& name) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "dissolve_partition", 0);
    TARN_DESIGN* design = impl.get_current_design();
    TARN_PARTITION* partition = design ? design->get_partition(name) : nullptr;
    if (partition == nullptr) {
        // Uniquify names partitions by their short hierarchy path.
        for (TARN_PARTITION* p : design ? design->partitions() : std::vector<TARN_PARTITION*>{})
            if (VESK_RTL_STAGE::IMPL::partition_text_key(p) == name) partition = p;
    }
    if (partition == nullptr || partition->is_top()) return false;
    impl.notify_before_dissolve_partition(*partition);
    // The top is never dissolved, so a partition below it always has one.
    TARN_PARTITION* parent = vesk_get_parent_partition(impl, *partition);
    // Both models and the component are looked up before anything is changed, because the merge
    // clears the child's entry. If several are missing, the message names only the first in the
    // order tested.
    CDB_SGATE_LOMB_MODEL* from_model = impl.get_sgate_model_for_partition(partition);
    CDB_SGATE_LOMB_MODEL* to_model = parent ? impl.get_sgate_model_for_partition(parent) : nullptr;
    CDB_SGATE_COMPONENT* component = impl.get_sgate_component_for_partition(partition);
    if (!from_model || !to_model || !component) {
        vesk_debug_msg(2, "Cannot dissolve %s: %s", name.c_str(),
                       !from_model ? "it has no gate netlist"
                       : !to_model ? "the partition above it has no gate netlist"
                                   : "no component stands for it");
        return false;
    }
    bool merge_ok = true;
    if (!merge_sgate_models(impl, *partition, from_model, to_model, component, name, parent, &merge_ok)) {
        vesk_debug_msg(2, "Cannot dissolve %s: its names do not merge into the partition above it", name.c_str());
        return false;
    }
    if (component->get_instance_name()) vesk_remove_partition_assignments(component->get_instance_name());
    impl.set_sgate_component_for_partition(partition, nullptr);
    component->set_flags(CDB_SWEEP_DELETE);
    if (dump_after_merge()) vdump_sgate_netlist(to_model->get_sgate_hierarchy(), to_model->get_sgate_netlist(), "after_merge");
    // The state is set even when merge_ok is false, since the child's contents have moved and its
    // model is unregistered by then. vesk_create_flattened_tdb_netlist relies on this state to
    // pass over the partition.
    impl.set_partition_state(partition, PARTITION_STATE::DISSOLVED);
    dump_parent_assignments(impl, *parent, to_model);
    return merge_ok;
}
