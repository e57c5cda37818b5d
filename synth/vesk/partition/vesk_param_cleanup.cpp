// Clean-ups of the names a snapshot saves: parameter assignments that came
// from the HDL source are dropped (the snapshot does not need them), and a
// partition's names are renumbered densely, every reference by name id in
// the partition following the new numbers.
#include <vector>

#include "acf/acf.h"
#include "cfg/cfg.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "partition/vesk_save.h"
#include "partition/vesk_uniquify.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_utils.h"
#include "tarn/tarn.h"

using STATE = VESK_RTL_STAGE::PARTITION_STATE;

namespace {

// Parameter assignments of one component taken from the HDL; returns how many went.
int delete_hdl_parameters(HDB_NAMESPACE* ns, const HDB_SOURCE_COMPONENT* component) {
    HDB_SECTION* section = ns->find_section(ACF_SECTION_TYPE_ENTITY, component->get_name());
    if (section == nullptr) return 0;
    std::vector<HDB_ASSIGNMENT*> doomed;
    for (auto it = section->begin_assignment(); it != section->end_assignment(); ++it)
        if ((*it)->test_flag(HDB_ASSIGNMENT::FLAG_18)) doomed.push_back(&**it);
    for (HDB_ASSIGNMENT* a : doomed) section->destroy_assignment(a);
    return static_cast<int>(doomed.size());
}

}  // namespace

void vesk_clean_up_params_from_hdl(VESK_RTL_STAGE::IMPL& impl) {
    int partitions = 0, components = 0, parameters = 0;
    for (TARN_PARTITION* p : impl.get_current_design()->user_partitions()) {
        if (impl.get_partition_state(p) == STATE::DISSOLVED || !p->has_hdb()) continue;
        ++partitions;
        HDB_NAMESPACE* ns = p->get_hdb();
        for (HDB_SOURCE_COMPONENT* c : ns->get_components()) {
            ++components;
            parameters += delete_hdl_parameters(ns, c);
        }
    }
    vesk_debug_msg(2, "Deleted %d HDL-parameters from %d source components in %d user partitions", parameters,
                   components, partitions);
}

void vesk_compact_names(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition) {
    if (!cfg_is_on("vesk_compact_name_vector", true)) return;
    HDB_NAMESPACE* ns = partition.get_hdb();
    if (ns == nullptr) return;
    VESK_NAME_ID_MAP compaction;
    ns->compact_name_vector(&compaction);
    CDB_SGATE_LOMB_MODEL* model = impl.get_sgate_model_for_partition(&partition);
    if (model == nullptr) VESK_INTERNAL_ERROR("sgate_model != nullptr");
    CDB_SGATE_HIERARCHY* hierarchy = model->get_sgate_hierarchy();
    if (hierarchy == nullptr) VESK_INTERNAL_ERROR("sgate_hier != nullptr");
    // Nodes, output terms and state machines hold the name objects, whose ids
    // the compaction renewed in place: translating them again would give
    // them the names of other ids. What holds bare ids follows the map.
    CDB_SGATE_NETLIST* netlist = hierarchy->get_netlist();
    if (netlist == nullptr) return;
    vesk_rename_ram_logical_names(netlist, compaction);
    netlist->rename_max_fanout_map(compaction);
}
