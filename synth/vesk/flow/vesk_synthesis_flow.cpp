// The flow object, the run of one partition and the phase loop.
#include "flow/vesk_synthesis_flow.h"

#include <string>
#include <unordered_set>

#include "cfg/cfg.h"
#include "dev/dev.h"
#include "engines/engines_cell_hook.h"
#include "engines/engines_ram_hook.h"
#include "fio/fio_beside.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdb/hdb_model.h"
#include "mirv/mirv.h"
#include "msg/msg.h"
#include "partition/vesk_partition_internal.h"
#include "rdb/rdb.h"
#include "rr/rr.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_legacy_compiler_interface.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_utils.h"
#include "nlutil_atom_param.h"
#include "sutil/sutil_compiler_state.h"
#include "sutil/sutil_flow_support.h"
#include "synth_ramcell.h"
#include "tarn/tarn.h"
#include "tarn/tarn_checks.h"
#include "engines/engines.h"
#include "nmgr/nmgr.h"
#include "vesk_reporter.h"
#include "vesk_exe_interface.h"
#include "vdump/vdump.h"

namespace {

constexpr uint32_t PROFILE_MASK = 0x7FFFFFFF;
// Bits that reset_node_flags leaves standing; the others are cleared before each phase. The two
// masks share 0x0E400000, and differ in the low bits: a node with flags 0x0E400050 keeps
// 0x0E400010 if it is a component and 0x0E400040 if it is anything else.
constexpr uint32_t COMPONENT_FLAGS_KEPT = 0x0E400010;
constexpr uint32_t NODE_FLAGS_KEPT = 0x0E484040;

struct PHASE_ROW {
    const char* name;
    const char* label;
};
// phase_name indexes this table directly with the PHASE value, so the rows must stay in the order
// of the enumeration. A phase added or moved there needs the same change here; DONE has no row.
constexpr PHASE_ROW PHASES[] = {
    {"high_level_synthesis", "High-Level Synthesis"},
    {"post_rtl_processing", "Post-RTL Processing"},
    {"mls", "MLS"},
    {"ftm_tech_mapping", "FTM TECH MAPPING"},
    {"dissolve_mapped_partitions", "DISSOLVE MAPPED PARTITIONS"},
    {"ftm_atom_building", "FTM ATOM BUILDING"},
    {"post_map_processing", "Post-MAP Processing"},
};

bool on(const char* name) { return cfg_is_on(name); }

}  // namespace

// ---- engine table ------------------------------------------------------------

namespace {

// The initialiser is positional, so the entries must follow the order of the fields in
// VESK_FLOW_ENGINES. The two lambdas turn member functions of RTL_ROOT and LPMS_ROOT into plain
// calls that take the root object as first argument; the other entries are free functions used as
// they are.
VESK_FLOW_ENGINES default_engines() {
    return VESK_FLOW_ENGINES{
        [](RTL_ROOT& root, CMP_FACADE* f, CDB_SGATE_HIERARCHY* h, BASEX_ELABORATE_INFO* i, RTL_PASS_ENUM p) {
            return root.process_sgate_netlist(f, h, i, p);
        },
        opt_run_pre_parallel_rtl,
        opt_run_parallel_rtl,
        opt_run_post_parallel_rtl,
        [](LPMS_ROOT& root, CMP_FACADE* f, CDB_SGATE_HIERARCHY* h, BASEX_ELABORATE_INFO* i) {
            return root.process_sgate_operators(f, h, i);
        },
        scl_post_rtl_processing,
        mls_run_pre_parallel_mls,
        mls_run_parallel_mls,
        mls_run_post_parallel_mls,
        scl_run_ftm_tech_map,
        scl_run_ftm_atom_build,
        scl_post_map_processing,
    };
}

}  // namespace

// One table serves every flow object in the process, built on first use. It is returned by mutable
// reference, so an entry replaced by a caller stays replaced for later runs until
// vesk_flow_reset_engines is called.
VESK_FLOW_ENGINES& vesk_flow_engines() {
    static VESK_FLOW_ENGINES engines = default_engines();
    return engines;
}

// Assigns into the existing table instead of making a new one, so references obtained earlier stay
// valid and see the default engines again.
void vesk_flow_reset_engines() { vesk_flow_engines() = default_engines(); }

// ---- the object --------------------------------------------------------------

VESK_SYNTHESIS_FLOW::VESK_SYNTHESIS_FLOW(VESK_RTL_STAGE::IMPL* stage) : m_stage_impl(stage) {
    if (m_stage_impl == nullptr) VESK_INTERNAL_ERROR("m_stage_impl");
    // A missing executable interface is tolerated here, but not later: both run functions take
    // their report from the facade and raise an internal error when there is none.
    if (VESK_EXE_INTERFACE* exe = SYNTH::VESK::vesk_get_exe_interface()) m_facade = exe->get_compiler_facade();
    m_lpms_root = std::make_unique<LPMS_ROOT>();
    m_rtl_root = std::make_unique<RTL_ROOT>();
    // The RAM atoms the mapper makes get the family's RAM parameters and
    // pass its RAM legality.
    engines_set_ram_hook(ramcell_process_engine_ram_atom);
    // So do its LUT and register atoms, as the family's logic cell and flip-flop.
    engines_set_cell_hook(nlutil_process_engine_cell_atom);
}

VESK_SYNTHESIS_FLOW::~VESK_SYNTHESIS_FLOW() = default;

const char* VESK_SYNTHESIS_FLOW::phase_name(PHASE phase) {
    // DONE is the end marker, one past the last row, so it is refused along with anything below
    // the first phase; indexing with it would read beyond the table.
    if (phase < HIGH_LEVEL_SYNTHESIS || phase >= DONE) VESK_INTERNAL_ERROR("Unexpected synthesis phase");
    return PHASES[phase].name;
}

const char* VESK_SYNTHESIS_FLOW::get_phase_name() const { return phase_name(m_phase); }

// run_phase calls this before each phase, so marks left by one phase do not reach the next unless
// a mask keeps them. A null netlist is a normal case: after atom building the run has no sgate
// netlist, yet post-map processing still passes through here.
void VESK_SYNTHESIS_FLOW::reset_node_flags(CDB_SGATE_NETLIST* netlist) {
    if (netlist == nullptr) return;
    for (CDB_SGATE_NODE* node : netlist->nodes()) {
        if (node == nullptr) continue;
        const bool component = node->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM;
        node->assign_flags(node->get_flags() & (component ? COMPONENT_FLAGS_KEPT : NODE_FLAGS_KEPT));
    }
}

// Searches the partitions in order and returns the first whose text key equals hpath. Those
// without an instance name are passed over before a key is asked for. No current design and no
// match both give null, which the run functions treat as an internal error.
TARN_PARTITION* VESK_SYNTHESIS_FLOW::find_partition(VESK_RTL_STAGE::IMPL& impl, const std::string& hpath) {
    TARN_DESIGN* design = impl.get_current_design();
    if (design == nullptr) return nullptr;
    for (TARN_PARTITION* p : design->partitions())
        if (p->get_instance_name() != nullptr && VESK_RTL_STAGE::IMPL::partition_text_key(p) == hpath) return p;
    return nullptr;
}

// ---- the run -----------------------------------------------------------------

// A fresh sub-netlist manager for the partition, set up under the
// partition's names; where rapid recompile is supported, the low-level
// synthesis library readies the partition: its pre-synthesis step, or (in
// the atom-based form) the partition's low-level synthesis object, whose
// initialisation may take components out of the stored netlist; the stage
// then forgets the partitions that pointed at those components.
void VESK_SYNTHESIS_FLOW::setup_rapid_recompile() {
    SUTIL_FIB_MANAGER::create_new_instance(1);
    HDB_NAMESPACE* names = m_current_names_model ? m_current_names_model->get_namespace() : nullptr;
    if (names == nullptr) VESK_INTERNAL_ERROR("m_current_names_model");
    // Lives until the function returns, by whichever path, so the manager's set-up and the library
    // calls below all happen while it exists.
    VESK_LEGACY_COMPILER_INTERFACE legacy(names, false);
    {
        std::shared_ptr<SUTIL_FIB_MANAGER> manager = SUTIL_FIB_MANAGER::get_instance();
        // The bit is added to the flags already set, so none of them is lost: 3 would become 11.
        manager->set_flags(manager->get_flags() | 8);
    }
    // Lack of support is no failure. The function just returns, m_error stays false and the phases
    // run as usual.
    if (!NIBB_RR_STATE_MANAGER::is_rapid_recompile_supported()) {
        vesk_debug_msg(2, "%s", "Torvane version or device does not support Rapid Recompile.");
        return;
    }
    if (!SUTIL_FIB_MANAGER::use_atom_based_llis()) {
        SYNTH::LLIS::LLIS_PRE_SYN_STATE state;
        SYNTH::LLIS::run_pre_syn_rapid_recompile_on_partition(m_stage_impl->get_lomb_service(), *m_partition,
                                                              m_recompile, state);
        return;
    }
    CDB_SGATE_LOMB_MODEL* model = lomb_model_cast<CDB_SGATE_LOMB_MODEL>(
        m_partition->get_state(TARN_PARTITION::s_unspecified).find("sgate_netlist"));
    if (model == nullptr) VESK_INTERNAL_ERROR("failed to get sgate netlist model from lomb");
    CDB_SGATE_NETLIST* netlist = model->get_sgate_netlist();
    if (netlist == nullptr) VESK_INTERNAL_ERROR("netlist");
    const bool prune = m_recompile && m_stage_impl->has_sgate_components();
    // Filled with every component before initialisation, then reduced by those still present
    // afterwards, so what remains is what was taken out. With A, B and C before and A and C after,
    // only B is left, and the stage's table entries pointing at B are erased.
    std::unordered_set<const CDB_SGATE_COMPONENT*> gone;
    if (prune)
        for (CDB_SGATE_NODE* node : netlist->nodes())
            if (node && node->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM)
                gone.insert(static_cast<const CDB_SGATE_COMPONENT*>(node));
    m_llis = std::make_shared<SYNTH::LLIS::LLIS_TARN>(*m_partition, m_recompile);
    m_llis->initialize();
    if (!prune) return;
    // Only the pointer values are compared: the components initialisation
    // took out are gone and never read.
    for (CDB_SGATE_NODE* node : netlist->nodes())
        if (node && node->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM)
            gone.erase(static_cast<const CDB_SGATE_COMPONENT*>(node));
    if (!gone.empty()) m_stage_impl->erase_sgate_components_in(gone);
}

// Runs a range of phases on one partition. False has two meanings: the partition was not in a
// state to be synthesised, so no phase ran, or a phase failed, in which case a message is posted
// and the partition's state becomes NONE.
bool VESK_SYNTHESIS_FLOW::run_full_flow(const std::string& hpath, bool recompile, bool techmap_only, FLOW flow) {
    TARN_PARTITION* partition = find_partition(*m_stage_impl, hpath);
    if (partition == nullptr) VESK_INTERNAL_ERROR("design.is_partition(hpath)");
    // The partition is named where a failure (running out of memory) says where it happened.
    const std::string object = "partition \"" + partition->get_name() + "\"";
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "run_full_flow", PROFILE_MASK, "Full Synthesize Flow", object.c_str());
    static const CFG_CACHED_SWITCH split_msg_panels("enable_synth_split_msg_panels", false);
    if (m_facade) m_facade->set_vesk_current_partition(partition->get_name());

    using STATE = VESK_RTL_STAGE::PARTITION_STATE;
    const STATE state = m_stage_impl->get_partition_state(partition);
    if (state != STATE::UNIQUIFIED && state != STATE::MAPPED) return false;
    if (partition->is_top() && on("vesk_dump_hdb")) vesk_dump_hdb(*m_stage_impl, "pre_syn");

    RDB_REPORT* report = m_facade ? m_facade->get_report() : nullptr;
    if (report == nullptr) VESK_INTERNAL_ERROR("report");
    RDB_FOLDER_OBJECT* saved_folder = mirv_get_current_synthesis_sub_folder();
    if (saved_folder == nullptr) VESK_INTERNAL_ERROR("saved_current_folder");
    if (split_msg_panels) mirv_create_syn_split_msg_rpt(RDB_LOG_SYN);

    // Must come before the lines below, which use m_current_netlist and m_current_hierarchy at
    // once; clear_run set both to null at the end of the previous run.
    prepare_for_synthesis(partition, true);
    m_error = false;
    m_recompile = recompile;
    m_current_netlist->prepare_for_use();
    m_current_hierarchy->set_namespace(partition->get_hdb());
    m_techmap_only = techmap_only;
    if (on("vesk_dump_before_synthesis") || on("vesk_mega_dump"))
        vdump_sgate_netlist(m_current_hierarchy, m_current_netlist, "before_synthesis");
    if (sutil_is_dump_constraints_ini_on()) dump_constraints(*partition, "%s_pre_syn", true);

    // Reads m_recompile, so it has to follow that assignment, and it precedes the loop because it
    // may still take components out of the stored netlist.
    setup_rapid_recompile();

    // The end phase is exclusive. HLS runs high-level synthesis and post-RTL processing and stops
    // before MLS; POST_HLS starts at MLS and goes on to DONE; any other value runs the whole
    // range.
    const PHASE end = flow == FLOW::HLS ? MLS : DONE;
    m_phase = flow == FLOW::POST_HLS ? MLS : HIGH_LEVEL_SYNTHESIS;
    while (m_phase != end && !m_error) {
        run_phase();
        if (m_error) break;  // the failing phase stays in m_phase
        // A technology-mapping-only run jumps from FTM_TECH_MAPPING straight to DONE, leaving out
        // the dissolving of mapped partitions, atom building and post-map processing. An HLS run
        // ends before this can matter.
        m_phase = m_techmap_only && m_phase == FTM_TECH_MAPPING ? DONE : static_cast<PHASE>(m_phase + 1);
    }
    // Posted before clear_run, while the run's partition is still set, and with m_phase still at
    // the phase that failed.
    if (m_error) post_phase_failure();
    // The files the steps before synthesis left to be synced beside it are
    // on disk (or said not to be) before the run goes on.
    fio_finish_commits_beside();

    if (m_facade) m_facade->set_vesk_current_partition("");
    // The hierarchy list outlives the run only when all phases up to DONE were completed. An HLS
    // run ends with m_phase at MLS, a failed one at the failing phase, and a mapping-only run is
    // excluded by its flag; in these cases the list is emptied, before the interface that gives
    // access to it is reset.
    const bool keep_hierarchy_list = m_phase == DONE && !m_techmap_only;
    if (m_legacy_api && !keep_hierarchy_list) m_legacy_api->get_sgate_hierarchy_list().clear();
    m_legacy_api.reset();
    clear_run(saved_folder);
    // Uses the local pointer, since clear_run has already nulled m_partition. With state NONE,
    // another run_full_flow on this partition returns false at its state check until the state is
    // set anew.
    if (m_error) m_stage_impl->set_partition_state(partition, STATE::NONE);
    if (sutil_is_dump_constraints_ini_on()) dump_constraints(*partition, "%s_post_syn", false);
    return !m_error;
}

// Runs no phases: the partition brings its own atom netlist, so this only records whether that
// netlist is there and reports on it. The result is false for a partition in another state or
// without the netlist.
bool VESK_SYNTHESIS_FLOW::run_precompiled_flow(const std::string& hpath, bool) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "run_precompiled_flow", PROFILE_MASK, "Pre-compiled Synthesize Flow");
    TARN_PARTITION* partition = find_partition(*m_stage_impl, hpath);
    if (partition == nullptr) VESK_INTERNAL_ERROR("design.is_partition(hpath)");
    if (m_stage_impl->get_partition_state(partition) != VESK_RTL_STAGE::PARTITION_STATE::PRECOMPILED) return false;
    if (m_facade) m_facade->set_vesk_current_partition(partition->get_name());
    RDB_REPORT* report = m_facade ? m_facade->get_report() : nullptr;
    if (report == nullptr) VESK_INTERNAL_ERROR("report");
    RDB_FOLDER_OBJECT* saved_folder = mirv_get_current_synthesis_sub_folder();
    if (saved_folder == nullptr) VESK_INTERNAL_ERROR("saved_current_folder");
    const std::string folder = "Partition \"" + display_name_of(partition) + "\"";
    vesk_debug_msg(2, "Creating report folder %s", folder.c_str());
    // The partition's folder is created under the saved one and made current, so the report below
    // lands in it; clear_run switches back to the saved folder.
    report->set_current_folder(rdb_get_folder_by_name(saved_folder, folder, true));

    CDB_ATOM_NETLIST* atoms = TARN_DATABASE_UTILS::get_atom_netlist(*partition);
    m_error = atoms == nullptr;
    m_partition = partition;
    // Recorded in both cases, so a missing netlist marks the partition as not successfully
    // compiled.
    TARN_DATABASE_UTILS::set_partition_successfully_compiled(*partition, !m_error);
    if (atoms != nullptr) {
        m_legacy_api = std::make_unique<VESK_LEGACY_COMPILER_INTERFACE>(partition->get_hdb(), false);
        // The chip entry holds the imported netlist only while the report is made.
        CDB_CHIP_DB_ENTRY* chip = engines_chip_db_entry(partition->get_hdb());
        if (chip == nullptr) VESK_INTERNAL_ERROR("chip_entry != nullptr");
        chip->set_atom_netlist(atoms);
        if (cfg_is_on("vesk_print_reports", true)) {
            VESK_REPORTER::OPTIONS options(61);
            options["compilation"] = "successful";
            m_stage_impl->get_reporter()->run("Synthesis Pre-compiled Partition Report", options);
        }
        chip->set_atom_netlist(nullptr);
    }
    m_legacy_api.reset();
    if (m_facade) m_facade->set_vesk_current_partition("");
    clear_run(saved_folder);
    return !m_error;
}

// The format takes the partition name as its one argument: "%s_pre_syn" gives "top_pre_syn" for a
// partition named top. A failed write is only a debug message and does not change the result of
// the run.
void VESK_SYNTHESIS_FLOW::dump_constraints(const TARN_PARTITION& partition, const char* format, bool before) {
    std::string error;
    if (!sutil_dump_constraints_to_file(vesk_safe_sprintf(format, partition.get_name().c_str()), before, &error))
        vesk_debug_msg(2, "Cannot write the constraints dump: %s", error.c_str());
}

// Drops what belongs to one run and restores the report folder. m_phase and m_error are left alone
// because run_full_flow and run_precompiled_flow still read m_error afterwards for their result.
void VESK_SYNTHESIS_FLOW::clear_run(RDB_FOLDER_OBJECT* saved_folder) {
    m_partition = nullptr;
    m_current_sgate_model = nullptr;
    m_current_names_model = nullptr;
    m_current_hierarchy = nullptr;
    m_current_netlist = nullptr;
    m_orphaned_hierarchy.reset();
    if (RDB_REPORT* report = m_facade ? m_facade->get_report() : nullptr) report->set_current_folder(saved_folder);
}

void VESK_SYNTHESIS_FLOW::run_phase() {
    reset_node_flags(m_current_netlist);
    if (vesk_debug_msg_enabled(3)) {
        HDB_INSTANCE_NAME* iname = m_partition->get_instance_name();
        vesk_debug_msg(3, "Start phase %s for partition %s", get_phase_name(),
                       iname ? iname->get_short_hpath(0).c_str() : "");
    }
    // Taken once before the phase, so the memory messages before and after it carry the same name
    // even if the phase changes the run's members.
    const std::string name = display_name();
    switch (m_phase) {
    case HIGH_LEVEL_SYNTHESIS:
        if (m_facade) DMGR_UTILITY::create_typical_device(m_facade->get_device_family());
        sutil_print_memory_message(vesk_safe_sprintf("before %s (%s)", get_phase_name(), name.c_str()));
        high_level_synthesis();
        break;
    case POST_RTL_PROCESSING:
        if (m_facade) DMGR_UTILITY::create_typical_device(m_facade->get_device_family());
        post_rtl_processing();
        break;
    case MLS:
        mls();
        break;
    case FTM_TECH_MAPPING:
        ftm_tech_mapping();
        break;
    case DISSOLVE_MAPPED_PARTITIONS:
        dissolve_mapped_partitions();
        break;
    case FTM_ATOM_BUILDING:
        ftm_atom_building();
        break;
    case POST_MAP_PROCESSING:
        post_map_processing();
        break;
    default:
        VESK_INTERNAL_ERROR("Unexpected synthesis phase");
    }
    // The null check is needed because atom building ends with m_current_netlist set to null, so
    // no sgate dump follows that phase.
    if (on("vesk_dump_verilog") && m_current_netlist != nullptr)
        vdump_sgate_netlist(m_current_hierarchy, m_current_netlist, get_phase_name());
    sutil_print_memory_message(vesk_safe_sprintf("after %s (%s)", get_phase_name(), name.c_str()));
}

void VESK_SYNTHESIS_FLOW::ftm_atom_building() {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "ftm_atom_building", PROFILE_MASK, "FTM ATOM BUILDING");
    if (m_error) return;
    // A failure only sets m_error; the loop in run_full_flow then stops without advancing, and the
    // posted message names ftm_atom_building.
    if (!vesk_flow_engines().atom_build(m_facade, nullptr, m_current_hierarchy, m_current_netlist)) m_error = true;
    // From here on the run works on the atom netlist of the chip entry.
    m_current_hierarchy = nullptr;
    m_current_netlist = nullptr;
}

// Relies on the loop leaving m_phase at the failing phase; had it moved on, the message would name
// the next phase, or phase_name would raise an internal error on DONE.
void VESK_SYNTHESIS_FLOW::post_phase_failure() const {
    vesk_post(VESK_MSG::EVESK_SYNTHESIS_PHASE_FAILED(display_name(), phase_name(m_phase)));
}
