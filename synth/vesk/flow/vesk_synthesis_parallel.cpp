// The middle steps of RTL optimisation and multi-level synthesis, spread
// over helper processes of this executable.
#include "cfg/cfg.h"
#include "flow/vesk_synthesis_flow.h"
#include "gen/gen.h"
#include "mem/mem.h"
#include "sgate/sgate.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_utils.h"
#include "sutil/sutil_compiler_state.h"
#include "tarn/tarn.h"

using SYNTH::VESK::AUTO_PARTITION_MANAGER;
using SYNTH::VESK::OPTIMIZATION_STAGE;

namespace {
constexpr uint32_t PROFILE_MASK = 0x7FFFFFFF;
}  // namespace

// The verdict is not returned but left in sutil's disable flags, which are shared by the whole
// process. The not-top flag is therefore cleared first, or a child partition synthesized earlier
// would still block the top one.
void VESK_SYNTHESIS_FLOW::check_parallel_synthesis_allowed(const char* stage) {
    sutil_clear_disable_flag(SUTIL_SKIP_NOT_TOP);
    if (!m_partition->is_top()) {
        sutil_disable_parallel_synthesis(SUTIL_SKIP_NOT_TOP);
        vesk_debug_msg(2, "Disabling auto-parallel %s for partition %s", stage,
                       VESK_RTL_STAGE::IMPL::partition_text_key(m_partition).c_str());
        return;
    }
    if (!cfg_is_on("vesk_check_mem_for_parallel")) return;
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "parallel_mem_check", PROFILE_MASK);
    // Integer division drops the fraction: 50.9 billion bytes count as 50, and 50 < 50 is false,
    // so the default limit of 50 only trips from 51 billion bytes on.
    const unsigned long long used = mem_info_get_process_current_virtual_used() / 1000000000ULL;
    const auto limit = static_cast<unsigned long long>(cfg_get_int_value("vesk_parallel_syn_max_memory_gb", 50));
    if (limit < used) {
        vesk_debug_msg(2, "Current mem use %llu is higher than max allowed %llu for parallel synthesis. Disable", used,
                       limit);
        // Neither this function nor mls() clears the memory flag, while both clear the not-top
        // flag before setting it again.
        sutil_disable_parallel_synthesis(SUTIL_SKIP_MEMORY);
    } else {
        vesk_debug_msg(2, "Current mem use %llu is lower than max allowed %llu for parallel synthesis. Continue", used,
                       limit);
    }
}

bool VESK_SYNTHESIS_FLOW::run_parallel_rtl_in_helper_processes(BASEX_ELABORATE_INFO* elaborate_info) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "run_parallel_rtl_in_helper_processes", PROFILE_MASK);
    if (elaborate_info == nullptr) VESK_INTERNAL_ERROR("elaborate_info");
    if (m_current_hierarchy == nullptr) VESK_INTERNAL_ERROR("m_current_hierarchy");
    if (m_current_netlist == nullptr) VESK_INTERNAL_ERROR("m_current_netlist");
    // The manager made here outlives phase 0 and is reset at the end of mls(), so one that already
    // exists means phase 0 is entered twice in a run.
    if (m_partition_manager) VESK_INTERNAL_ERROR("m_partition_manager.get() == nullptr");
    m_partition_manager = std::make_unique<AUTO_PARTITION_MANAGER>(m_current_hierarchy, m_current_netlist, m_partition);
    bool step = false;
    // False means the netlist stayed in one piece, not that the step failed; the engine then works
    // on the whole netlist in this process.
    if (!m_partition_manager->partition()) {
        if (m_partition_manager->num_partitions() != 1) VESK_INTERNAL_ERROR("m_partition_manager->num_partitions() == 1");
        step = vesk_flow_engines().rtl_parallel(elaborate_info, m_current_hierarchy, m_current_netlist);
    } else {
        if (m_partition_manager->num_partitions() < 1) VESK_INTERNAL_ERROR("m_partition_manager->num_partitions() >= 1");
        step = m_partition_manager->optimize_partitions_in_parallel(OPTIMIZATION_STAGE::RTL, false);
    }
    // The merge has its own statement so that it runs even after a failed step; inside the &&
    // below it would be skipped.
    const bool merge = m_partition_manager->dissolve_partitions();
    return step && merge;
}

bool VESK_SYNTHESIS_FLOW::run_parallel_mls_in_helper_processes() {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "run_parallel_mls_in_helper_processes", PROFILE_MASK);
    if (m_current_hierarchy == nullptr) VESK_INTERNAL_ERROR("m_current_hierarchy");
    if (m_current_netlist == nullptr) VESK_INTERNAL_ERROR("m_current_netlist");
    // Phase 0 leaves a manager only if it took the helper path; a run that starts at phase 2, or
    // whose RTL step had nothing parallel, creates one here.
    if (m_partition_manager) {
        m_partition_manager->set_netlist(m_current_netlist);
        m_partition_manager->set_hierarchy(m_current_hierarchy);
    } else {
        m_partition_manager =
            std::make_unique<AUTO_PARTITION_MANAGER>(m_current_hierarchy, m_current_netlist, m_partition);
    }
    bool step = false;
    // The netlist is cut afresh, since phase 0 has already dissolved its own pieces.
    if (!m_partition_manager->partition()) {
        if (m_partition_manager->num_partitions() != 1) VESK_INTERNAL_ERROR("m_partition_manager->num_partitions() == 1");
        step = vesk_flow_engines().mls_parallel(m_facade, m_current_hierarchy, m_current_netlist);
    } else {
        step = m_partition_manager->optimize_partitions_in_parallel(OPTIMIZATION_STAGE::MLS, false);
    }
    // The pieces must be back in m_current_netlist before mls() hands it to mls_post_parallel.
    const bool merge = m_partition_manager->dissolve_partitions();
    return step && merge;
}
