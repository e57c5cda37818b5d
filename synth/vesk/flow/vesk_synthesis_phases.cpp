// Preparing a partition and the seven phases of its synthesis.
#include <memory>
#include <string>
#include <vector>

#include "atom/atom.h"
#include "cfg/cfg.h"
#include "flow/vesk_synthesis_flow.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdb/hdb_model.h"
#include "mirv/mirv.h"
#include "msg/msg.h"
#include "nmgr/nmgr.h"
#include "passes/vesk_removed_registers.h"
#include "passes/vesk_sgate_processing.h"
#include "partition/vesk_uniquify.h"
#include "rdb/rdb.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "sgate/sgate_removed_regs.h"
#include "stage/vesk_legacy_compiler_interface.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_utils.h"
#include "sutil/sutil_compiler_state.h"
#include "sutil/sutil_netlist.h"
#include "sutil/sutil_plexun.h"
#include "tarn/tarn.h"
#include "vdump/vdump.h"
#include "vesk_reporter.h"

namespace {

constexpr uint32_t PROFILE_MASK = 0x7FFFFFFF;
constexpr uint32_t SKIPPED_COMPONENT_FLAG = 0x10;
using STATE = VESK_RTL_STAGE::PARTITION_STATE;

bool is_component(const CDB_SGATE_NODE* node) {
    return node != nullptr && node->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM;
}

// The partitions strictly below p, in pre-order.
std::vector<TARN_PARTITION*> partitions_below(TARN_PARTITION* p) {
    std::vector<TARN_PARTITION*> out;
    for (TARN_PARTITION* c : p->sub_tree())
        if (c != p) out.push_back(c);
    return out;
}

// The partition a component stands for: the one the stage records it for
// (its instance name is the master name in this netlist, not the
// partition's own root), else the one rooted at its instance name.
TARN_PARTITION* partition_of_component(VESK_RTL_STAGE::IMPL& impl, const CDB_SGATE_NODE* node) {
    TARN_DESIGN* design = impl.get_current_design();
    if (design == nullptr) return nullptr;
    for (TARN_PARTITION* p : design->partitions())
        if (impl.get_sgate_component_for_partition(p) == node) return p;
    return node->get_instance_name() ? design->get_partition_by_iname(node->get_instance_name()) : nullptr;
}

// This netlist goes away once the partition is mapped: no partition may
// keep its component node as the one that stands for it (a child whose
// instance name is not found above keeps it otherwise).
void forget_component_everywhere(VESK_RTL_STAGE::IMPL& impl, const CDB_SGATE_NODE* node) {
    TARN_DESIGN* design = impl.get_current_design();
    if (design == nullptr) return;
    for (TARN_PARTITION* p : design->partitions())
        if (impl.get_sgate_component_for_partition(p) == node) impl.set_sgate_component_for_partition(p, nullptr);
}

}  // namespace

// ---- preparing a partition ---------------------------------------------------

void VESK_SYNTHESIS_FLOW::prepare_for_synthesis(TARN_PARTITION* partition, bool create_report_folder) {
    vesk_debug_msg(2, "%s", "prepare_for_synthesis");
    RDB_REPORT* report = m_facade ? m_facade->get_report() : nullptr;
    if (report == nullptr) VESK_INTERNAL_ERROR("report");
    RDB_FOLDER_OBJECT* sub_folder = mirv_get_current_synthesis_sub_folder();
    if (sub_folder == nullptr) VESK_INTERNAL_ERROR("saved_current_folder");
    if (create_report_folder) {
        const std::string folder = "Partition \"" + display_name_of(partition) + "\"";
        vesk_debug_msg(2, "Creating report folder %s", folder.c_str());
        report->set_current_folder(rdb_get_folder_by_name(sub_folder, folder, true));
    }

    const std::string db_name = vesk_safe_sprintf("partition_%s_reg_db", partition->get_name().c_str());
    CDB_SGATE_REMOVED_REGISTERS_MANAGER* registers = CDB_SGATE_REMOVED_REGISTERS_MANAGER::get_instance();
    if (registers->get_removed_reg_db(db_name) == nullptr) {
        vesk_debug_msg(2, "%s", "Creating removed registers database in prepare for synthesis.");
        vesk_create_removed_registers_db(*m_stage_impl, *partition);
    }
    registers->set_current_removed_reg_db(db_name);

    m_error = false;
    m_partition = partition;
    TARN_STATE& state = partition->get_state(TARN_PARTITION::s_unspecified);
    m_current_sgate_model = lomb_model_cast<CDB_SGATE_LOMB_MODEL>(state.find("sgate_netlist"));
    if (m_current_sgate_model == nullptr || m_current_sgate_model->get_sgate_hierarchy() == nullptr)
        VESK_INTERNAL_ERROR("m_current_sgate_model");
    m_current_hierarchy = m_current_sgate_model->get_sgate_hierarchy();
    m_current_netlist = m_current_sgate_model->get_sgate_netlist();
    m_current_names_model = lomb_model_cast<HDB_MODEL>(state.find(TARN_PARTITION::NAMES_MODEL));
    if (m_current_names_model == nullptr) VESK_INTERNAL_ERROR("m_current_names_model");
}

std::string VESK_SYNTHESIS_FLOW::display_name_of(const TARN_PARTITION* partition) {
    return partition == nullptr ? std::string() : partition->get_name();
}

// ---- phase 0: high-level synthesis -------------------------------------------

void VESK_SYNTHESIS_FLOW::high_level_synthesis() {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "high_level_synthesis", PROFILE_MASK, "High-Level Synthesis");
    if (m_phase != HIGH_LEVEL_SYNTHESIS) VESK_INTERNAL_ERROR("m_phase == HIGH_LEVEL_SYNTHESIS");
    for (CDB_SGATE_NODE* node : m_current_netlist->nodes())
        if (is_component(node) && sutil_skip_plexun(node, false, true)) node->set_flags(SKIPPED_COMPONENT_FLAG);
    VESK_FLOW_ENGINES& engines = vesk_flow_engines();
    bool ok = false;
    {
        VESK_LEGACY_COMPILER_INTERFACE legacy(m_current_names_model->get_namespace(), false);
        BASEX_ELABORATE_INFO* info = nullptr;  // the engines read nothing from it
        if (!cfg_is_on("vesk_new_hls_flow", true)) {
            ok = engines.rtl_process(*m_rtl_root, m_facade, m_current_hierarchy, info, RTL_PASS_HIGH_LEVEL_SYNTHESIS);
        } else {
            bool no_parallel_step = false;
            ok = engines.rtl_pre_parallel(info, m_current_hierarchy, m_current_netlist, &no_parallel_step);
            if (ok && !no_parallel_step) {
                // Parallel synthesis is not available: the middle step runs here.
                GEN_PROFILER parallel(VESK_COMPONENT_TAG, "parallel_rtl", PROFILE_MASK, "Parallel RTL");
                ok = engines.rtl_parallel(info, m_current_hierarchy, m_current_netlist) &&
                     engines.rtl_post_parallel(info, m_current_hierarchy, m_current_netlist);
            }
        }
        if (ok) ok = engines.lpms_operators(*m_lpms_root, m_facade, m_current_hierarchy, info);
    }
    if (!ok) {
        m_error = true;
        return;
    }
    process_new_components();
}

void VESK_SYNTHESIS_FLOW::process_new_components() {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "process_new_components", PROFILE_MASK, "Process New Components");
    for (CDB_SGATE_NODE* node : m_current_netlist->nodes())
        if (node != nullptr && node->get_hierarchy() == nullptr) node->set_hierarchy(m_current_hierarchy);

    m_stage_impl->begin_new_component_processing();
    std::vector<TARN_PARTITION*> fresh;
    for (TARN_PARTITION* c : partitions_below(m_partition))
        if (m_stage_impl->get_partition_state(c) == STATE::NONE) fresh.push_back(c);
    for (TARN_PARTITION* c : fresh) {
        if (m_stage_impl->get_stage()->elaborate(*c)) continue;
        m_error = true;
        break;
    }
    m_stage_impl->end_new_component_processing();

    std::vector<uint32_t> removals;
    for (TARN_PARTITION* c : partitions_below(m_partition)) {
        const STATE state = m_stage_impl->get_partition_state(c);
        if (state == STATE::NONE) {
            m_error = true;
            removals.push_back(c->get_id());
            vesk_debug_msg(2, "There was an error with partition %s, you should have gotten an error message already.",
                           VESK_RTL_STAGE::IMPL::partition_text_key(c).c_str());
        } else if (state == STATE::SOURCE) {
            vesk_uniquify_partition(*m_stage_impl, *c);
            if (m_stage_impl->get_partition_state(c) == STATE::DISSOLVED) removals.push_back(c->get_id());
        }
    }
    if (cfg_is_on("report_pr_initial_conditions", true))
        m_stage_impl->get_reporter()->run("PR Initial Conditions Report", VESK_REPORTER::OPTIONS(61));
    for (auto it = removals.rbegin(); it != removals.rend(); ++it) m_stage_impl->get_current_design()->remove_partition(*it);
}

// ---- phase 1: post-RTL processing --------------------------------------------

void VESK_SYNTHESIS_FLOW::post_rtl_processing() {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "post_rtl_processing", PROFILE_MASK, "Post-RTL Processing");
    if (CDB_SGATE_COMPONENT* own = m_stage_impl->get_sgate_component_for_partition(m_partition))
        own->set_child_netlist(nullptr);
    for (CDB_SGATE_NODE* node : m_current_netlist->nodes()) {
        if (!is_component(node)) continue;
        TARN_PARTITION* child = partition_of_component(*m_stage_impl, node);
        if (child != nullptr && m_stage_impl->get_partition_state(child) == STATE::MAPPED) continue;
        static_cast<CDB_SGATE_COMPONENT*>(node)->set_child_netlist(nullptr);
        if (child != nullptr) m_stage_impl->set_sgate_component_for_partition(child, nullptr);
        forget_component_everywhere(*m_stage_impl, node);
    }
    open_legacy_api();
    if (!vesk_flow_engines().post_rtl(m_facade, nullptr)) m_error = true;
}

void VESK_SYNTHESIS_FLOW::open_legacy_api() {
    m_legacy_api = std::make_unique<VESK_LEGACY_COMPILER_INTERFACE>(m_current_names_model->get_namespace(), false);
    m_legacy_api->get_sgate_hierarchy_list().push_back(m_current_hierarchy);
}

// ---- phases 2 and 3: multi-level synthesis and technology mapping ---------------

void VESK_SYNTHESIS_FLOW::mls() {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "mls", PROFILE_MASK, "MLS");
    if (!m_legacy_api) open_legacy_api();
    if (!m_partition->is_top())
        vesk_debug_msg(2, "Disabling auto-parallel MLS for partition %s",
                       VESK_RTL_STAGE::IMPL::partition_text_key(m_partition).c_str());
    VESK_FLOW_ENGINES& engines = vesk_flow_engines();
    bool no_parallel_step = false;
    bool ok = engines.mls_pre_parallel(m_facade, m_current_hierarchy, m_current_netlist, &no_parallel_step);
    if (ok && !no_parallel_step) {
        GEN_PROFILER parallel(VESK_COMPONENT_TAG, "parallel_mls", PROFILE_MASK, "Parallel MLS");
        ok = engines.mls_parallel(m_facade, m_current_hierarchy, m_current_netlist) &&
             engines.mls_post_parallel(m_facade, m_current_hierarchy, m_current_netlist);
    }
    if (!ok) m_error = true;
}

void VESK_SYNTHESIS_FLOW::ftm_tech_mapping() {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "ftm_tech_mapping", PROFILE_MASK, "FTM TECH MAPPING");
    if (!vesk_flow_engines().tech_map(m_facade, nullptr, m_current_hierarchy, m_current_netlist)) {
        m_error = true;
        return;
    }
    m_stage_impl->set_partition_state(m_partition, STATE::MAPPED);
    if (!m_techmap_only) return;
    if (!m_partition->is_top())
        m_stage_impl->get_reporter()->run("Pre-compiled Component Synthesis Report", VESK_REPORTER::OPTIONS(61));
    else
        m_stage_impl->get_stage()->dump_and_verify_post_techmap(*m_partition);
}

// ---- phase 4: dissolving mapped partitions -----------------------------------

namespace {

// Assignments from a source in one partition to a target in another lost
// their source when the partitions were elaborated apart; with the
// partitions merged, every partition's names take their sources from the
// top's names again.
void restore_point_to_point_assignments(TARN_DESIGN* design) {
    HDB_NAMESPACE* top_names = design->get_top_partition()->get_hdb();
    HDB_INSTANCE_NAME* top_root = top_names ? top_names->get_root() : nullptr;
    for (TARN_PARTITION* p : design->partitions()) {
        HDB_NAMESPACE* names = p->get_hdb();
        if (names == nullptr) continue;
        names->restore_p2p_source_link(top_root, false);
        names->remove_any_if_not_p2p_assignment();
    }
}

}  // namespace

void VESK_SYNTHESIS_FLOW::dissolve_mapped_partitions() {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "dissolve_mapped_partitions", PROFILE_MASK, "DISSOLVE MAPPED PARTITIONS");
    for (CDB_SGATE_NODE* node : m_current_netlist->nodes()) {
        if (!is_component(node)) continue;
        TARN_PARTITION* child = partition_of_component(*m_stage_impl, node);
        if (child != nullptr && m_stage_impl->get_partition_state(child) == STATE::MAPPED)
            m_stage_impl->set_sgate_component_for_partition(child, static_cast<CDB_SGATE_COMPONENT*>(node));
    }
    const std::string saved_partition_text = m_facade ? m_facade->get_vesk_current_partition() : std::string();
    bool klem_mapped = false;
    std::vector<TARN_PARTITION*> mapped;
    for (TARN_PARTITION* c : partitions_below(m_partition)) {
        if (m_stage_impl->get_partition_state(c) != STATE::MAPPED) continue;
        if (c->is_klem_partition()) {
            klem_partition_mapping(c);
            klem_mapped = true;
        }
        mapped.push_back(c);
    }
    if (klem_mapped && m_facade) m_facade->set_vesk_current_partition(saved_partition_text);

    // A mapped child whose own mapped children are listed after it still
    // has them when it is dissolved: it leaves the design after them.
    std::vector<uint32_t> deferred_removals;
    TARN_DESIGN* design = m_stage_impl->get_current_design();
    for (TARN_PARTITION* c : mapped) {
        const std::string path = VESK_RTL_STAGE::IMPL::partition_text_key(c);
        const uint32_t id = c->get_id();
        vesk_debug_msg(2, "Dissolving %s", path.c_str());
        if (!vesk_dissolve_partition(*m_stage_impl, path)) VESK_INTERNAL_ERROR("Could not dissolve mapped partition");
        if (!design->remove_partition(id)) deferred_removals.push_back(id);
        vesk_debug_msg(2, "Done Dissolving %s", path.c_str());
    }
    for (auto it = deferred_removals.rbegin(); it != deferred_removals.rend(); ++it) design->remove_partition(*it);

    vesk_delete_nodes_marked_for_deletion(*m_stage_impl, *m_partition);
    if (cfg_is_on("pcc_dump_netlist"))
        vdump_sgate_netlist(m_current_hierarchy, m_current_netlist, "after_dissolve_partitions");
    if (!mapped.empty()) {
        process_tristates();
        m_current_netlist->sweep();
        SUTIL_STATS().report_on_netlist(m_current_netlist, -1, "AFTER_DISSOLVE_PCC", false);
    }
    // The hierarchy lives on for atom building; the stored model lets go of it.
    m_orphaned_hierarchy.reset(m_current_sgate_model->orphan_payload());
    restore_point_to_point_assignments(design);
}

// The tri-state buses of the merged netlist, in a fixed order; no step's
// answer changes what runs next.
void VESK_SYNTHESIS_FLOW::process_tristates() {
    VESK_SGATE_NETLIST_PROCESSOR processor(m_current_hierarchy);
    vesk_run_sgate_sequence(processor, VESK_SGATE_SEQUENCE::TRI_STATE_PROCESSING);
    const bool dump = cfg_is_on("pcc_dump_netlist");
    if (dump) vdump_sgate_netlist(m_current_hierarchy, m_current_netlist, "after processing tribus");
    opt_early_convert_tristates_to_logic(m_current_netlist, false);
    if (dump) vdump_sgate_netlist(m_current_hierarchy, m_current_netlist, "after tribus convert");
    {
        MLS_INTERFACE mls;
        mls.get_ready(m_current_netlist, m_current_hierarchy, m_facade, mls.get_helpers());
        mls.call_named_function("process_tristates", "", "");
        opt_map_remaining_combs(m_current_netlist, m_current_hierarchy, m_facade);
    }
    if (dump) vdump_sgate_netlist(m_current_hierarchy, m_current_netlist, "after mls tribus processing");
}

// A KLEM child is technology-mapped on its own (a flow object of its own,
// the child back in UNIQUIFIED) before it is dissolved like the others.
void VESK_SYNTHESIS_FLOW::klem_partition_mapping(TARN_PARTITION* child) {
    HDB_INSTANCE_NAME* root = child->get_instance_name();
    const std::string hpath = root ? root->get_short_hpath() : VESK_RTL_STAGE::IMPL::partition_text_key(child);
    VESK_SYNTHESIS_FLOW flow(m_stage_impl);
    m_stage_impl->set_partition_state(child, STATE::UNIQUIFIED);
    flow.klem_tech_mapping(hpath);
}

void VESK_SYNTHESIS_FLOW::klem_tech_mapping(const std::string& hpath) {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "klem_tech_mapping", PROFILE_MASK);
    TARN_PARTITION* partition = find_partition(*m_stage_impl, hpath);
    if (partition == nullptr) VESK_INTERNAL_ERROR("design.is_partition(hpath)");
    if (m_facade) m_facade->set_vesk_current_partition(partition->get_name());
    vesk_debug_msg(2, "Tech mapping of KLEM partition '%s", hpath.c_str());
    prepare_for_synthesis(partition, true);
    m_current_netlist->prepare_for_use();
    m_current_hierarchy->set_namespace(partition->get_hdb());
    SUTIL_FIB_MANAGER::get_instance()->set_tarn_partition_name(m_current_hierarchy, hpath);
    reset_node_flags(m_current_netlist);
    VESK_SGATE_NETLIST_PROCESSOR processor(m_current_hierarchy);
    vesk_run_sgate_sequence(processor, VESK_SGATE_SEQUENCE::IMPORTED_PARTITION_TECHMAP);
    const bool ok = vesk_flow_engines().tech_map(m_facade, nullptr, m_current_hierarchy, m_current_netlist);
    vesk_debug_msg(2, ok ? "KLEM partition '%s' tech mapping Successful" : "KLEM partition '%s' tech mapping Failed",
                   hpath.c_str());
}

// ---- phase 6: post-map processing --------------------------------------------

void VESK_SYNTHESIS_FLOW::post_map_processing() {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "post_map_processing", PROFILE_MASK, "Post-MAP Processing");
    bool ok = vesk_flow_engines().post_map(m_facade, nullptr);
    HDB_NAMESPACE* ns = m_partition->get_hdb();  // the namespace atom building worked in
    CDB_CHIP_DB_ENTRY* chip = engines_chip_db_entry(ns);
    if (chip == nullptr) VESK_INTERNAL_ERROR("chip");
    CDB_ATOM_NETLIST* atoms = nullptr;
    if (ok) {
        atoms = chip->get_atom_netlist();
        if (atoms == nullptr) VESK_INTERNAL_ERROR("atom_netlist != 0");
        if (m_llis) ok = m_llis->finalize(atoms);
    }
    if (!ok) {
        // The atom netlist, if any, goes with the run's hierarchy.
        chip->set_atom_netlist(nullptr);
        m_error = true;
        return;
    }
    if (cfg_is_on("vesk_print_reports", true))
        m_stage_impl->get_reporter()->run("Synthesis Report", VESK_REPORTER::OPTIONS(61));
    scl_set_post_synthesis_flag(atoms);
    chip->set_atom_netlist(nullptr);
    // The hierarchy atom building worked on holds the atom netlist.
    std::unique_ptr<CDB_ATOM_NETLIST> owned =
        m_orphaned_hierarchy ? m_orphaned_hierarchy->take_atom_netlist() : nullptr;
    if (owned.get() != atoms) VESK_INTERNAL_ERROR("atom_netlist owned by the hierarchy");
    if (m_legacy_api && !m_legacy_api->get_atom_hierarchy_list().empty())
        VESK_INTERNAL_ERROR("!m_legacy_api->get_atom_hierarchy_list()");
    m_partition->get_state(TARN_PARTITION::s_unspecified)
        .add("netlist", std::make_unique<CDB_ATOM_LOMB_MODEL>(owned.release()));
    m_current_sgate_model = nullptr;
    m_stage_impl->set_partition_state(m_partition, STATE::SYNTHESIZED);
}
