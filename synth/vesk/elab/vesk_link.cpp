// Link: a partition's saved snapshot (its "names" and "sgate_netlist"
// models) is read back from the design database into the partition, every
// component of the netlist becomes a child partition (which the recursive
// link agent then links), and the partition takes the state its snapshot
// stands for. A synthesized snapshot holds the atom netlist ("netlist") in
// place of the gate netlist: its hierarchy black boxes are the components.
#include <string>
#include <string_view>

#include "acf/acf.h"
#include "atom/atom.h"
#include "atom/atom_kinds.h"
#include "elab/vesk_elab_internal.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_model.h"
#include "hdb/hdb_model_linker.h"
#include "msg/msg.h"
#include "partition/vesk_partition_internal.h"
#include "partition/vesk_save.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_utils.h"
#include "tarn/tarn.h"
#include "tarn/tarn_partition_snapshot.h"

using STATE = VESK_RTL_STAGE::PARTITION_STATE;

namespace {

bool load_snapshot(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition, const std::string& snapshot) {
    std::optional<TARN_SNAPSHOT_BASE::TYPE> id;
    for (int i = 0; i < TARN_SNAPSHOT_BASE::COUNT && !id; ++i)
        if (snapshot == TARN_SNAPSHOT_BASE::NAMES[i]) id = static_cast<TARN_SNAPSHOT_BASE::TYPE>(i);
    std::string error = "\"" + snapshot + "\" is not a snapshot name";
    if (id && tarn_load_partition_state(*impl.get_lomb_service(), partition, *id, &error)) return true;
    MSG_E msg;
    msg.fill("Cannot link partition \"%1!s!\": %2!s!/EVESK_LINK", partition.get_name(), error);
    msg.post();
    return false;
}

// The instance name below the partition's own that stands for the
// component N, whose names hang below root R.
HDB_INSTANCE_NAME* name_below_partition(TARN_PARTITION& partition, HDB_INSTANCE_NAME* n, HDB_INSTANCE_NAME* r) {
    HDB_INSTANCE_NAME* m = partition.get_instance_name();
    HDB_NAMESPACE* ns = m->get_namespace();
    std::string path = n->get_hierarchy_path(r, false, HDB_HPATH_FORMAT_NO_LEADING_BAR);
    for (size_t at = 0; at <= path.size();) {
        size_t bar = path.find('|', at);
        if (bar == std::string::npos) bar = path.size();
        m = ns->create_instance_name(m, std::string_view(path).substr(at, bar - at));
        at = bar + 1;
    }
    HDB_SOURCE_COMPONENT* from = n->get_source_component();
    if (from != nullptr && m->get_source_component() == nullptr) {
        HDB_SOURCE_COMPONENT* to = ns->get_component(from->get_name());
        if (to == nullptr) to = ns->create_component(from->get_name(), from->get_library());
        to->set_is_case_sensitive(from->get_is_case_sensitive());
        m->set_source_component(to);
    }
    return m;
}

// Child partitions of a synthesized snapshot: the atom netlist's hierarchy
// black boxes stand for the components the gate netlist had.
void create_child_partitions_of_atoms(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition,
                                      const CDB_ATOM_NETLIST& atoms, HDB_INSTANCE_NAME* root) {
    TARN_DESIGN* design = impl.get_current_design();
    for (const CDB_ATOM_NODE* node : atoms.raw_nodes()) {
        if (node->as_blackbox() == nullptr || node->get_atom_type() != CDB_ATOM_HIERARCHY) continue;
        HDB_INSTANCE_NAME* n = node->get_instance_name();
        if (n == nullptr) VESK_INTERNAL_ERROR("child_iname");
        HDB_INSTANCE_NAME* m = name_below_partition(partition, n, root);
        if (design->get_partition_by_iname(m) != nullptr) continue;
        HDB_OPTION* own = HDB_OPTION::get_option(n, ACF_VARIABLE_TYPE_PARTITION);
        const bool user_made = own != nullptr && !own->get_assignment()->test_flag(HDB_ASSIGNMENT::FLAG_SYSTEM_MADE);
        vesk_create_partition_on_instance(impl, m, n, user_made);
    }
}

void create_child_partitions(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition, CDB_SGATE_NETLIST* netlist,
                             HDB_INSTANCE_NAME* root) {
    TARN_DESIGN* design = impl.get_current_design();
    for (CDB_SGATE_NODE* node : netlist->nodes()) {
        if (node->get_sgate_type() != CDB_SGATE_COMPONENT_ENUM) continue;
        HDB_INSTANCE_NAME* n = node->get_instance_name();
        if (n == nullptr) VESK_INTERNAL_ERROR("child_iname");
        HDB_INSTANCE_NAME* m = name_below_partition(partition, n, root);
        if (design->get_partition_by_iname(m) != nullptr) continue;
        vesk_create_partition_on_component(impl, m, node);
        if (TARN_PARTITION* child = design->get_partition_by_iname(m))
            impl.set_sgate_component_for_partition(child, static_cast<CDB_SGATE_COMPONENT*>(node));
    }
}

// Steps once the snapshot is in the partition; false when its models are missing.
bool attach_snapshot(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition, const std::string& snapshot,
                     CDB_SGATE_COMPONENT* component) {
    TARN_STATE& state = partition.get_state();
    auto* names = lomb_model_cast<HDB_MODEL>(state.find(TARN_PARTITION::NAMES_MODEL));
    auto* sgates = lomb_model_cast<CDB_SGATE_LOMB_MODEL>(state.find("sgate_netlist"));
    auto* atoms = lomb_model_cast<CDB_ATOM_LOMB_MODEL>(state.find("netlist"));
    const bool has_gates = sgates != nullptr && sgates->get_sgate_netlist() != nullptr;
    const bool has_atoms = atoms != nullptr && atoms->get_atom_netlist() != nullptr;
    if (names == nullptr || (!has_gates && !has_atoms)) {
        MSG_E msg;
        msg.fill("Cannot link partition \"%1!s!\": snapshot \"%2!s!\" has no names or no netlist/EVESK_LINK",
                 partition.get_name(), snapshot);
        msg.post();
        return false;
    }
    HDB_INSTANCE_NAME* root = names->get_namespace()->get_root();
    if (has_gates) {
        impl.set_sgate_model_for_partition(&partition, sgates);
        sgates->get_sgate_hierarchy()->set_namespace(names->get_namespace());
        create_child_partitions(impl, partition, sgates->get_sgate_netlist(), root);
    } else {
        create_child_partitions_of_atoms(impl, partition, *atoms->get_atom_netlist(), root);
    }

    const STATE linked = vesk_state_for_snapshot(snapshot);
    if (snapshot != "source" && snapshot != "elaborated") {
        if (HDB_MODEL_LINKER* linker = impl.get_model_linker())
            linker->link(partition.get_name(), partition.get_instance_name()->get_short_hpath(), names);
        if (component != nullptr && has_gates) component->set_child_netlist(sgates->get_sgate_hierarchy());
    }
    impl.set_partition_state(&partition, linked);
    return true;
}

}  // namespace

bool vesk_link(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition, std::string& snapshot) {
    impl.notify_before_link(partition, snapshot);
    const std::string at_start = snapshot;
    bool result = false;
    if (impl.get_partition_state(&partition) == STATE::NONE) {
        CDB_SGATE_COMPONENT* component = impl.get_sgate_component_for_partition(&partition);
        impl.set_sgate_model_for_partition(&partition, nullptr);
        if (load_snapshot(impl, partition, snapshot)) result = attach_snapshot(impl, partition, snapshot, component);
    } else {
        vesk_debug_msg(2, "Partition %s already has a state: not linked", partition.get_name().c_str());
    }
    impl.notify_after_link(partition, at_start, snapshot);
    return result;
}

bool VESK_RTL_STAGE::link(TARN_PARTITION& partition, std::string& snapshot) {
    return vesk_link(*m_impl, partition, snapshot);
}
