// The synthesize step of a partition and the entry of a parallel-synthesis
// helper process.
#include <string>

#include "cfg/cfg.h"
#include "flow/vesk_synthesis_flow.h"
#include "gen/gen.h"
#include "partition/vesk_partition_internal.h"
#include "sfv/sfv_hint_managers.h"
#include "sutil/sutil_compiler_state.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "vesk_parallel_helper_export.h"
#include "stage/vesk_utils.h"
#include "tarn/tarn.h"
#include "tarn/tarn_checks.h"

namespace {

constexpr uint32_t PROFILE_MASK = 0x7FFFFFFF;
using STATE = VESK_RTL_STAGE::PARTITION_STATE;

bool synthesize_precompiled(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition, bool recompile,
                            VESK_RTL_STAGE::FLOW flow) {
    vesk_debug_msg(2, "Partition %s is a pre-compiled partition, skip synthesizing it.", partition.get_name().c_str());
    if (flow == VESK_RTL_STAGE::FLOW::HLS) return true;
    VESK_SYNTHESIS_FLOW run(&impl);
    if (cfg_is_on("vesk_skip_precompiled_partition_synth_flow", false)) return true;
    return run.run_precompiled_flow(VESK_RTL_STAGE::IMPL::partition_text_key(&partition), recompile);
}

// The flow's switches that live in other libraries: the formal-
// verification hints start from none, parallel synthesis is kept off when
// the executable cannot run helpers, and synthesized nodes may be named by
// their synthesis id.
void prepare_flow_switches(VESK_RTL_STAGE::IMPL& impl) {
    if (vesk_is_formal_verification_zek_on(impl)) SYNTH::SFV::reset_all_hint_managers(true);
    sutil_clear_disable_flag(SUTIL_SKIP_RAPID_RECOMPILE);
    if (!SYNTH::VESK::auto_parallel_supported()) {
        sutil_disable_parallel_synthesis(SUTIL_SKIP_NO_AUTO_PARALLEL);
        vesk_debug_msg(2, "%s", "Turning off new parallel synthesis as we are using the torvane_syn executable.");
    }
    if (cfg_is_on("sgn_use_syn_id_names", true)) sutil_set_syn_id_sgate_naming_function();
}

// A fully synthesized partition gets its dynamic-reconfiguration model.
bool make_dynamic_reconfig_model(TARN_PARTITION& partition) {
    return TARN_DATABASE_UTILS::create_dynamic_reconfig_model_for_partition(partition) &&
           TARN_DATABASE_UTILS::populate_dynamic_reconfig_model_for_partition(partition);
}

}  // namespace

bool SYNTH::VESK::auto_parallel_supported() { return cfg_is_on("vesk_supports_auto_parallel", true); }

bool vesk_synthesize_partition(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition, bool recompile, bool techmap,
                               VESK_RTL_STAGE::FLOW flow) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "synthesize_partition", PROFILE_MASK, "Synthesize");
    if (impl.get_partition_state(&partition) == STATE::PRECOMPILED)
        return synthesize_precompiled(impl, partition, recompile, flow);

    prepare_flow_switches(impl);
    {
        GEN_PROFILER agents(VESK_COMPONENT_TAG, "agents_before_synthesis", PROFILE_MASK);
        impl.notify_before_synthesis(partition);
    }
    const STATE state = impl.get_partition_state(&partition);
    if (state != STATE::UNIQUIFIED && state != STATE::MAPPED) return false;

    // Only the top partition is cut into pieces for helper processes: their
    // start-up overlaps the flow's steps before its parallel stages, and
    // those the stages did not take are told to finish with the flow.
    const std::string name = partition.get_db_path().get_field(LOMB_PATH::LOCATION_2);
    if (partition.is_top()) SYNTH::VESK::start_parallel_helpers_ahead(name);
    bool result = false;
    {
        VESK_SYNTHESIS_FLOW run(&impl);
        result = run.run_full_flow(VESK_RTL_STAGE::IMPL::partition_text_key(&partition), recompile, techmap, flow);
    }
    if (partition.is_top()) SYNTH::VESK::finish_parallel_helpers_started_ahead();
    {
        GEN_PROFILER agents(VESK_COMPONENT_TAG, "agents_after_synthesis", PROFILE_MASK);
        impl.notify_after_synthesis(partition);
    }
    if (!techmap && flow != VESK_RTL_STAGE::FLOW::HLS) result = result && make_dynamic_reconfig_model(partition);
    return result;
}

bool VESK_RTL_STAGE::synthesize(TARN_PARTITION& partition, bool recompile, bool techmap, FLOW flow) {
    return vesk_synthesize_partition(*m_impl, partition, recompile, techmap, flow);
}

// The work of a parallel-synthesis helper process: the pipes the host
// opened are already installed (PARALLEL_HELPER::set_named_pipes).
bool VESK_RTL_STAGE::synthesize_parallel(const std::string& partition, int process_id, const std::string& down_link_pipe,
                                         const std::string& up_link_pipe, const std::string& stage_name) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "synthesize_parallel", PROFILE_MASK);
    SYNTH::VESK::PARALLEL_HELPER helper(partition, process_id, down_link_pipe, up_link_pipe, stage_name);
    return helper.work();
}
