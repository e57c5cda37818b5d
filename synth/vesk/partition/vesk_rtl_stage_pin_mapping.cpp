// Stage operations that the elaborate command runs after a successful
// elaboration: the partition tree's consistency check, the flag that every
// IP hierarchy path has been collected, and the mapping of IP ports to
// top-level pins.
//
// The port-to-pin mapping traces pins across partition boundaries through
// the gate netlist library's partition boundary map. That map is not part
// of this build's gate netlist library, so no trace is made: the three
// operations walk the design, say on the debug channel what they would
// have mapped, and create no assignment (the count stays as it was).
#include <string>
#include <unordered_set>

#include "tarn/tarn.h"
#include "tarn/tarn_stage_support.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_utils.h"

namespace {

constexpr const char* kNoModel = "The partition has no SGATE model attached to it.";

}  // namespace

void VESK_RTL_STAGE::check_partition_tree_consistency() const {
    TARN_PARTITION_CREATOR_POST_COND_CHECKER* checker = m_impl->get_post_cond_checker();
    // The tree is built by this library alone: a broken one is our fault.
    if (checker != nullptr && !checker->check_contract()) VESK_INTERNAL_ERROR("checker->check_contract()");
}

void VESK_RTL_STAGE::set_all_ip_hpaths_collected_flag(bool on) { m_impl->set_all_ip_hpaths_collected_flag(on); }

void VESK_RTL_STAGE::init_partition_boundary_map_with_port_connection(TARN_PARTITION& partition) {
    if (!partition.is_top()) return;
    vesk_debug_msg(2, "%s", "Initializing the partition boundary map in vesk.");
    for (TARN_PARTITION* p : partition.sub_tree())
        if (m_impl->get_sgate_model_for_partition(p) == nullptr) vesk_debug_msg(2, "%s", kNoModel);
}

void VESK_RTL_STAGE::populate_ip_port_to_top_level_pin_mappings(const TARN_PARTITION& partition) {
    if (!partition.is_top()) {
        vesk_debug_msg(2, "%s", "The method should only be called on the top partition.");
        return;
    }
    vesk_debug_msg(2, "%s", "Populating the top level pin to IP port mappings in vesk.");
    vesk_debug_msg(2, "%s", "Synthesis adding IP port to top-level pin mapping assignments to the design");
    const std::unordered_set<std::string> ip_hpaths = m_impl->get_all_ip_hpaths();
    TARN_DESIGN* design = partition.get_design();
    std::unordered_set<uint32_t> handled;
    for (TARN_PARTITION* p : design ? design->partitions() : std::vector<TARN_PARTITION*>{}) {
        if (p->is_top() || ip_hpaths.count(IMPL::partition_text_key(p)) == 0) continue;
        for (TARN_PARTITION* below : p->sub_tree())
            if (handled.insert(below->get_id()).second)
                vesk_debug_msg(2, "IP partition \"%s\": its pins are not traced to top-level pins in this build",
                               below->get_name().c_str());
    }
    vesk_debug_msg(2, "Generated %d top-level port to pin assignments.",
                   static_cast<int>(m_impl->ip_pin_assignment_count()));
}

void VESK_RTL_STAGE::destroy_partition_boundary_map(TARN_PARTITION& partition) {
    if (!partition.is_top()) return;
    for (TARN_PARTITION* p : partition.sub_tree())
        if (m_impl->get_sgate_model_for_partition(p) == nullptr) vesk_debug_msg(2, "%s", kNoModel);
}
