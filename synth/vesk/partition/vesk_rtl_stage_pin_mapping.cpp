// Stage operations that the elaborate command runs after a successful
// elaboration: the partition tree's consistency check, the flag that every
// IP hierarchy path has been collected, and the mapping of IP ports to
// top-level pins (vesk_partition_boundary.cpp).
#include "partition/vesk_partition_boundary.h"
#include "tarn/tarn.h"
#include "tarn/tarn_stage_support.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_utils.h"

void VESK_RTL_STAGE::check_partition_tree_consistency() const {
    TARN_PARTITION_CREATOR_POST_COND_CHECKER* checker = m_impl->get_post_cond_checker();
    // The tree is built by this library alone: a broken one is our fault.
    if (checker != nullptr && !checker->check_contract()) VESK_INTERNAL_ERROR("checker->check_contract()");
}

void VESK_RTL_STAGE::set_all_ip_hpaths_collected_flag(bool on) { m_impl->set_all_ip_hpaths_collected_flag(on); }

void VESK_RTL_STAGE::init_partition_boundary_map_with_port_connection(TARN_PARTITION& partition) {
    vesk_init_partition_boundary_map(*m_impl, partition);
}

void VESK_RTL_STAGE::populate_ip_port_to_top_level_pin_mappings(const TARN_PARTITION& partition) {
    vesk_populate_ip_port_to_top_level_pin_mappings(*m_impl, partition);
}

void VESK_RTL_STAGE::destroy_partition_boundary_map(TARN_PARTITION& partition) {
    vesk_destroy_partition_boundary_map(*m_impl, partition);
}
