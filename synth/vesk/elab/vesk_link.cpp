// Link: a partition's saved snapshot (its "names" and "sgate_netlist"
// models) is read back from the design database into the partition, every
// component of the netlist becomes a child partition (which the recursive
// link agent then links), and the partition takes the state its snapshot
// stands for. A synthesized snapshot holds the atom netlist ("netlist") in
// place of the gate netlist: its hierarchy black boxes are the components.
// A link is all or nothing: when any partition below fails, the design is
// put back as it was before the link and the link fails.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

bool load_snapshot(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition, const std::string& snapshot,
                   TARN_STATE* replaced) {
    std::optional<TARN_SNAPSHOT_BASE::TYPE> id;
    for (int i = 0; i < TARN_SNAPSHOT_BASE::COUNT && !id; ++i)
        if (snapshot == TARN_SNAPSHOT_BASE::NAMES[i]) id = static_cast<TARN_SNAPSHOT_BASE::TYPE>(i);
    std::string error = "\"" + snapshot + "\" is not a snapshot name";
    if (id && tarn_load_partition_state(*impl.get_lomb_service(), partition, *id, &error, replaced)) return true;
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

// What one link (the partition asked for and, through the recursive link
// agent, the partitions below it) changed, to be undone when any of it fails.
class LINK_UNDO {
public:
    explicit LINK_UNDO(VESK_RTL_STAGE::IMPL& impl) : m_impl(impl) {
        for (TARN_PARTITION* p : impl.get_current_design()->partitions()) m_existing.push_back(p);
    }
    // Notes a partition's bookkeeping before its link changes it; the models
    // its load replaces go to the returned state.
    TARN_STATE* note(TARN_PARTITION& partition) {
        auto before = std::make_unique<BEFORE>();
        before->partition = &partition;
        before->state = m_impl.get_partition_state(&partition);
        before->model = m_impl.get_sgate_model_for_partition(&partition);
        before->component = m_impl.get_sgate_component_for_partition(&partition);
        if (before->component != nullptr) before->child_netlist = before->component->get_child_netlist();
        m_noted.push_back(std::move(before));
        return &m_noted.back()->replaced;
    }
    void mark_loaded() { m_noted.back()->loaded = true; }
    void fail() { m_failed = true; }
    bool failed() const { return m_failed; }
    // Puts every noted partition back, children first, and removes the
    // partitions the link created.
    void restore() {
        for (auto it = m_noted.rbegin(); it != m_noted.rend(); ++it) restore(**it);
        TARN_DESIGN* design = m_impl.get_current_design();
        std::vector<TARN_PARTITION*> all = design->partitions();
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if (std::find(m_existing.begin(), m_existing.end(), *it) != m_existing.end()) continue;
            m_impl.set_sgate_model_for_partition(*it, nullptr);
            m_impl.set_sgate_component_for_partition(*it, nullptr);
            m_impl.set_partition_state(*it, STATE::NONE);
            drop_models((*it)->get_state());
            design->remove_partition((*it)->get_id());
        }
    }

private:
    struct BEFORE {
        TARN_PARTITION* partition = nullptr;
        STATE state = STATE::NONE;
        CDB_SGATE_LOMB_MODEL* model = nullptr;
        CDB_SGATE_COMPONENT* component = nullptr;
        CDB_SGATE_HIERARCHY* child_netlist = nullptr;
        TARN_STATE replaced;
        bool loaded = false;
    };
    // Netlists point into the names: they go first.
    static void drop_models(TARN_STATE& state) {
        for (const std::string& n : state.list())
            if (n != TARN_PARTITION::NAMES_MODEL) state.remove(n);
        state.remove_all();
    }
    void restore(BEFORE& b) {
        TARN_PARTITION& p = *b.partition;
        if (HDB_MODEL_LINKER* linker = m_impl.get_model_linker(); linker != nullptr && p.get_instance_name() != nullptr)
            linker->unlink(p.get_name(), p.get_instance_name()->get_short_hpath());
        // Only the first partition's component lies in a netlist that this
        // link did not load; the others go with their parents' netlists.
        if (b.component != nullptr && &b == m_noted.front().get()) b.component->set_child_netlist(b.child_netlist);
        m_impl.set_sgate_model_for_partition(&p, b.model);
        m_impl.set_sgate_component_for_partition(&p, b.component);
        if (m_impl.get_partition_state(&p) != b.state) m_impl.set_partition_state(&p, b.state);
        if (!b.loaded) return;
        TARN_STATE& state = p.get_state();
        const bool names_replaced = b.replaced.find(TARN_PARTITION::NAMES_MODEL) != nullptr;
        for (const std::string& n : state.list())
            if (n != TARN_PARTITION::NAMES_MODEL) state.remove(n);
        if (names_replaced) state.remove(TARN_PARTITION::NAMES_MODEL);
        if (names_replaced) state.add(TARN_PARTITION::NAMES_MODEL, b.replaced.release(TARN_PARTITION::NAMES_MODEL));
        for (const std::string& n : b.replaced.list()) state.add(n, b.replaced.release(n));
        state.set_emptied(b.replaced.is_emptied());
    }

    VESK_RTL_STAGE::IMPL& m_impl;
    std::vector<TARN_PARTITION*> m_existing;
    std::vector<std::unique_ptr<BEFORE>> m_noted;
    bool m_failed = false;
};

// The link under way in this thread; the recursive link agent's calls for
// the children join it.
thread_local LINK_UNDO* t_link = nullptr;

bool link_partition(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition, std::string& snapshot, LINK_UNDO& undo) {
    impl.notify_before_link(partition, snapshot);
    const std::string at_start = snapshot;
    bool result = false;
    if (impl.get_partition_state(&partition) == STATE::NONE) {
        TARN_STATE* replaced = undo.note(partition);
        CDB_SGATE_COMPONENT* component = impl.get_sgate_component_for_partition(&partition);
        impl.set_sgate_model_for_partition(&partition, nullptr);
        if (load_snapshot(impl, partition, snapshot, replaced)) {
            undo.mark_loaded();
            result = attach_snapshot(impl, partition, snapshot, component);
        }
        if (!result) undo.fail();
    } else {
        // Nothing of it changes: a child that keeps its state does not fail the link.
        vesk_debug_msg(2, "Partition %s already has a state: not linked", partition.get_name().c_str());
    }
    impl.notify_after_link(partition, at_start, snapshot);
    return result;
}

}  // namespace

bool vesk_link(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition, std::string& snapshot) {
    if (t_link != nullptr) return link_partition(impl, partition, snapshot, *t_link);
    LINK_UNDO undo(impl);
    t_link = &undo;
    bool result = false;
    try {
        result = link_partition(impl, partition, snapshot, undo);
    } catch (...) {
        t_link = nullptr;
        throw;
    }
    t_link = nullptr;
    if (result && !undo.failed()) return true;
    if (result) {
        MSG_E msg;
        msg.fill("Cannot link partition \"%1!s!\": a partition below it did not link; the design is as it was before "
                 "the link/EVESK_LINK",
                 partition.get_name());
        msg.post();
    }
    undo.restore();
    return false;
}

bool VESK_RTL_STAGE::link(TARN_PARTITION& partition, std::string& snapshot) {
    return vesk_link(*m_impl, partition, snapshot);
}
