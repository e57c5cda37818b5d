// The auto-partition manager: cutting a partition's netlist into pieces,
// optimising them (in helper processes, vesk_parallel_helpers.cpp) and
// merging them back.
#include <algorithm>
#include <cctype>

#include "cfg/cfg.h"
#include "engines/engines.h"
#include "gen/gen.h"
#include "hdb/hdb_model.h"
#include "mem/mem.h"
#include "parallel/vesk_parallel_internal.h"
#include "sgate/sgate.h"
#include "stage/vesk_stage_services.h"
#include "stage/vesk_utils.h"
#include "sutil/sutil_compiler_state.h"
#include "sutil/sutil_parallel.h"
#include "tarn/tarn.h"
#include "vesk_exe_interface.h"

namespace SYNTH::VESK {

namespace {
constexpr uint32_t PROFILE_MASK = 0x7FFFFFFF;

// Piece size that orders the pieces, larger first.
size_t piece_size(const CDB_SGATE_NETLIST* netlist) { return netlist != nullptr ? netlist->node_count() : 0; }
}  // namespace

// Gives the lower-case name that stage_from_name reads back, so "mls" survives a round trip. A
// stage other than RTL or MLS gives an empty string, which stage_from_name in turn maps to
// INVALID.
std::string stage_name(OPTIMIZATION_STAGE stage) {
    switch (stage) {
    case OPTIMIZATION_STAGE::RTL: return "rtl";
    case OPTIMIZATION_STAGE::MLS: return "mls";
    default: return "";
    }
}

OPTIMIZATION_STAGE stage_from_name(const std::string& name) {
    std::string lower = name;
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char can hold. Case is ignored, so "MLS" and "Mls" both give MLS.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "rtl") return OPTIMIZATION_STAGE::RTL;
    if (lower == "mls") return OPTIMIZATION_STAGE::MLS;
    return OPTIMIZATION_STAGE::INVALID;
}

AUTO_PARTITION_MANAGER::AUTO_PARTITION_MANAGER(CDB_SGATE_HIERARCHY* hierarchy, CDB_SGATE_NETLIST* netlist,
                                               TARN_PARTITION* partition)
    : m_hierarchy(hierarchy), m_netlist(netlist), m_tarn_partition(partition) {
    // Has to come before the next line, which calls through the pointer to get the path.
    if (partition == nullptr) VESK_INTERNAL_ERROR("m_tarn_partition");
    m_base_path = partition->get_db_path();
    m_helper_do_no_optimization = cfg_is_on("parallel_synthesis_helper_do_no_optimization", false);
    m_delete_transient_models = !cfg_is_on("parallel_synthesis_keep_transient_models", false);
}

// Builds a manager from a partition's name alone. The hierarchy and netlist are not given here, so
// set_hierarchy and set_netlist must supply them before a step that uses them.
AUTO_PARTITION_MANAGER::AUTO_PARTITION_MANAGER(const std::string& partition_name) {
    m_base_path = vesk_parallel_partition_base_path(partition_name);
    m_helper_do_no_optimization = cfg_is_on("parallel_synthesis_helper_do_no_optimization", false);
    m_delete_transient_models = !cfg_is_on("parallel_synthesis_keep_transient_models", false);
}

// Closes only the pipes. The pieces are raw pointers that are not freed here, so
// dissolve_partitions or delete_partition has to have released them before.
AUTO_PARTITION_MANAGER::~AUTO_PARTITION_MANAGER() { destroy_pipes(); }

// The name is read out of the base path rather than kept separately, so it works the same after
// either constructor.
std::string AUTO_PARTITION_MANAGER::partition_name() const { return m_base_path.get_field(LOMB_PATH::LOCATION_2); }

void AUTO_PARTITION_MANAGER::set_hierarchy(CDB_SGATE_HIERARCHY* hierarchy) {
    // Existing pieces belong to the current hierarchy, so it cannot be swapped under them. Setting
    // the same pointer again is allowed, and dissolve_partitions empties the list, after which a
    // new one is accepted.
    if (hierarchy != m_hierarchy && !m_partitions.empty()) VESK_INTERNAL_ERROR("m_partitions.empty()");
    m_hierarchy = hierarchy;
}

void AUTO_PARTITION_MANAGER::set_netlist(CDB_SGATE_NETLIST* netlist) {
    if (netlist != m_netlist && !m_partitions.empty()) VESK_INTERNAL_ERROR("m_partitions.empty()");
    m_netlist = netlist;
}

CDB_SGATE_NETLIST* AUTO_PARTITION_MANAGER::get_partition(size_t index) const {
    if (index >= m_partitions.size()) VESK_INTERNAL_ERROR("index < m_partitions.size()");
    return m_partitions[index];
}

void AUTO_PARTITION_MANAGER::delete_partition(size_t index) {
    if (index >= m_partitions.size()) VESK_INTERNAL_ERROR("index < m_partitions.size()");
    // When nothing was cut, the single entry is m_netlist itself, which the list does not own and
    // must not delete. The slot is set to null rather than erased, so the other pieces keep their
    // indexes; dissolve_partitions reads a null slot as a missing piece.
    if (m_partitions[index] != m_netlist) delete m_partitions[index];
    m_partitions[index] = nullptr;
}

CDB_SGATE_HIERARCHY* AUTO_PARTITION_MANAGER::hierarchy_of_netlist(CDB_SGATE_NETLIST* netlist) {
    if (netlist == nullptr) VESK_INTERNAL_ERROR("netlist");
    if (netlist->get_hierarchy() != nullptr) return netlist->get_hierarchy();
    // Falls back to the first node that knows its hierarchy. A netlist without one of its own and
    // without such a node gives null, which callers must handle.
    for (CDB_SGATE_NODE* node : netlist->nodes())
        if (node != nullptr && node->get_hierarchy() != nullptr) return node->get_hierarchy();
    return nullptr;
}

bool AUTO_PARTITION_MANAGER::partition() {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "AUTO_PARTITION_MANAGER::partition", PROFILE_MASK);
    // Each call must be paired with dissolve_partitions, which clears both the pieces and the
    // boundaries, before the next one.
    if (!m_partitions.empty()) VESK_INTERNAL_ERROR("m_partitions.empty()");
    if (m_boundaries) VESK_INTERNAL_ERROR("m_boundaries.get() == nullptr");
    m_boundaries = std::make_unique<SUTIL_PARTITION_BOUNDARIES>();

    if (m_rapid_recompile_causes_disable) {
        sutil_disable_parallel_synthesis(SUTIL_SKIP_RAPID_RECOMPILE);
        m_partitioned = false;
    } else if (m_first_partitioning) {
        // The decision to cut is made on the first call only; later calls reuse m_partitioned as
        // it was left.
        m_partitioned = !sutil_is_parallel_synthesis_disabled() &&
                        opt_create_partitions_for_parallel(m_hierarchy, m_netlist, PARTITIONING_PARAMS{});
    }
    // On later calls this is the check that notices parallel synthesis having been disabled since
    // the first one.
    if (m_partitioned && sutil_is_parallel_synthesis_disabled()) m_partitioned = false;
    if (!m_partitioned) {
        // Uncut, the whole netlist stands as piece 0, so code that walks the pieces needs no
        // special case. The boundaries stay allocated because dissolve_partitions insists on them.
        m_partitions.assign(1, m_netlist);
        m_first_partitioning = false;
        return false;
    }

    VESK_EXE_INTERFACE* exe = vesk_get_exe_interface();
    if (exe == nullptr) VESK_INTERNAL_ERROR("exe_interface != nullptr");
    if (!sutil_get_partition_netlists(m_partitions, m_netlist, m_hierarchy, exe->get_compiler_facade(),
                                      m_boundaries.get(), !m_first_partitioning)) {
        // Replaces whatever the failed cut left in the list. With both flags now false, later
        // calls also take the uncut path.
        m_partitions.assign(1, m_netlist);
        m_partitioned = false;
        m_first_partitioning = false;
        return false;
    }
    // Larger pieces first, so that the longest work starts first; the cut's
    // boundaries follow the pieces.
    std::vector<size_t> order(m_partitions.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts indexes rather than pieces, so one order can be applied to two lists. Sizes 10, 40, 40
    // give the order 1, 2, 0: being stable, the sort leaves equal pieces in the order of the cut.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return piece_size(m_partitions[a]) > piece_size(m_partitions[b]);
    });
    std::vector<CDB_SGATE_NETLIST*> pieces;
    std::vector<std::vector<uint32_t>> positions;
    for (size_t i : order) {
        pieces.push_back(m_partitions[i]);
        // The move is sound because order holds each index exactly once. Boundary entry i must
        // still describe piece i when dissolve_partitions hands both lists to the merge.
        positions.push_back(std::move(m_boundaries->positions[i]));
    }
    m_partitions = std::move(pieces);
    m_boundaries->positions = std::move(positions);

    bool sane = true;
    for (size_t i = 0; i < m_partitions.size(); ++i) {
        CDB_SGATE_HIERARCHY* h = hierarchy_of_netlist(m_partitions[i]);
        // A piece takes its own hierarchy, else one of its nodes', else the manager's. The check
        // below runs over all pieces before the error is raised, so each bad one is logged.
        m_partitions[i]->set_hierarchy(h != nullptr ? h : m_hierarchy);
        if (hierarchy_of_netlist(m_partitions[i]) != nullptr) continue;
        vesk_debug_msg(2, "Auto partition sanity check failed for partition number %zu", i);
        sane = false;
    }
    if (!sane) VESK_INTERNAL_ERROR("success");
    m_first_partitioning = false;
    return true;
}

bool AUTO_PARTITION_MANAGER::optimize_partitions_in_parallel(OPTIMIZATION_STAGE stage, bool distributed) {
    if (distributed) VESK_INTERNAL_ERROR("Distributed compilation is not supported yet");
    return optimize_on_same_machine(stage);
}

// Helpers optimise and save the pieces, which are read back as they come,
// and then the registers each helper removed; the run succeeds only when
// every helper and every read did.
bool AUTO_PARTITION_MANAGER::optimize_on_same_machine(OPTIMIZATION_STAGE stage) {
    const bool ok = optimize_in_helper_proccesses(stage);
    if (m_delete_transient_models) delete_hdb_from_disk(stage);
    // Pieces are removed here only after a failure, while the line above clears its models
    // whatever the outcome.
    if (!ok && m_delete_transient_models) delete_pieces_from_disk(stage);
    // With this switch the pieces come back without the stage applied, so it is run on them here,
    // and that result becomes the stage's result.
    if (ok && m_helper_do_no_optimization) return optimize_in_main_process(stage);
    return ok;
}

bool AUTO_PARTITION_MANAGER::optimize_in_main_process(OPTIMIZATION_STAGE stage) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "AUTO_PARTITION_MANAGER::optimize_in_main_process", PROFILE_MASK);
    // Guards against running the stage a second time on pieces the helpers have already optimised.
    if (!m_helper_do_no_optimization) VESK_INTERNAL_ERROR("m_helper_do_no_optimization");
    PARTITION_OPTIMIZER optimizer(stage);
    bool ok = true;
    for (CDB_SGATE_NETLIST* piece : m_partitions) {
        if (piece == nullptr) VESK_INTERNAL_ERROR("netlist");
        CDB_SGATE_HIERARCHY* hierarchy = hierarchy_of_netlist(piece);
        if (hierarchy == nullptr) VESK_INTERNAL_ERROR("hierarchy");
        piece->prepare_for_use();
        // Every run's result counts: one failed piece fails the stage.
        ok = optimizer.run(hierarchy, piece) && ok;
    }
    return ok;
}

// Ends the round that partition() began: pieces go back into m_netlist, and the cleared state
// allows another partition() call. Returns false if a piece is missing, even though the rest are
// merged.
bool AUTO_PARTITION_MANAGER::dissolve_partitions() {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "AUTO_PARTITION_MANAGER::dissolve_partitions", PROFILE_MASK);
    if (m_partitions.empty()) VESK_INTERNAL_ERROR("!m_partitions.empty()");
    if (!m_boundaries) VESK_INTERNAL_ERROR("m_boundaries.get()");
    bool result = true;
    if (std::find(m_partitions.begin(), m_partitions.end(), nullptr) != m_partitions.end()) {
        vesk_debug_msg(2, "%s",
                       "AUTO_PARTITION_MANAGER::dissolve_partitions: Main torvane_syn process did not receive all "
                       "partitions for helper torvane_syn processes.");
        result = false;
    } else if (m_partitioned) {
        sutil_merge_netlists(m_partitions, m_netlist, m_hierarchy, m_boundaries.get());
        // Deletion must follow the merge, which still takes the pieces as input.
        for (CDB_SGATE_NETLIST* piece : m_partitions) delete piece;
    } else if (m_partitions.size() != 1 || m_partitions.front() != m_netlist) {
        // An uncut round must hold exactly the original netlist; it is neither merged nor deleted.
        VESK_INTERNAL_ERROR("m_netlist == get_partition(0)");
    }
    if (!result && m_partitioned) {
        // Whatever came back goes back into the netlist, so that no node is
        // lost; the phase has failed already.
        sutil_merge_netlists(m_partitions, m_netlist, m_hierarchy, m_boundaries.get());
        // Slots of missing pieces are null here, and deleting null does nothing.
        for (CDB_SGATE_NETLIST* piece : m_partitions) delete piece;
    }
    m_boundaries.reset();
    m_partitions.clear();
    // The pieces, their copies read back and what the exchange threads
    // held are freed now: their memory goes back, so that what the flow
    // does next does not peak higher than it would have in series.
    if (m_partitioned && cfg_is_on("vesk_release_free_memory", true)) MEM::MALLOC_EXTENSION::release_free_memory();
    return result;
}

// ---- the per-piece stage runner ----------------------------------------------

PARTITION_OPTIMIZER::PARTITION_OPTIMIZER(OPTIMIZATION_STAGE stage) : m_stage(stage) {
    VESK_EXE_INTERFACE* exe = vesk_get_exe_interface();
    m_facade = exe != nullptr ? exe->get_compiler_facade() : nullptr;
    if (m_facade == nullptr) VESK_INTERNAL_ERROR("m_facade");
}

bool PARTITION_OPTIMIZER::run(CDB_SGATE_HIERARCHY* hierarchy, CDB_SGATE_NETLIST* netlist) {
    if (hierarchy == nullptr) VESK_INTERNAL_ERROR("hierarchy");
    if (netlist == nullptr) VESK_INTERNAL_ERROR("netlist");
    // Called before the stage function, so the dump sees the assignments as they were handed in,
    // not as the stage leaves them.
    vesk_stage_service(&VESK_STAGE_SERVICES::dump_parallel_assignments_for_regtests,
                       "dump_parallel_assignments_for_regtests")(
        hierarchy, m_stage == OPTIMIZATION_STAGE::MLS ? "MLS" : "RTL", m_facade);
    switch (m_stage) {
    case OPTIMIZATION_STAGE::MLS: return mls_run_parallel_mls(m_facade, hierarchy, netlist);
    case OPTIMIZATION_STAGE::RTL: return opt_run_parallel_rtl(nullptr, hierarchy, netlist);
    default: VESK_INTERNAL_ERROR("(m_stage == OPTIMIZATION_STAGE::MLS)");
    }
}

}  // namespace SYNTH::VESK
