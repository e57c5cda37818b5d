// Preparing a partition and the seven phases of its synthesis.
#include <memory>
#include <string>
#include <vector>

#include "acf/acf.h"
#include "analysis/vesk_analysis_internal.h"
#include "atom/atom.h"
#include "basex/basex_elab_info.h"
#include "cfg/cfg.h"
#include "dcl/dcl.h"
#include "engines/engines.h"
#include "elab/vesk_elab_internal.h"
#include "flow/vesk_synthesis_flow.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_model.h"
#include "hdl/vrfx2.h"
#include "mem/mem.h"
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
#include "stage/vesk_instance_manager.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_startup.h"
#include "stage/vesk_utils.h"
#include "sutil/sutil_compiler_state.h"
#include "sutil/sutil_flow_support.h"
#include "sutil/sutil_netlist.h"
#include "sutil/sutil_plexun.h"
#include "tarn/tarn.h"
#include "tarn/tarn_checks.h"
#include "vdump/vdump.h"
#include "sfv/sfv_files.h"
#include "dump/vesk_dump.h"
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

constexpr const char* PRESERVE_FOR_DEBUG_FOLDER = "Preserve for Debug";
constexpr const char* PRESERVE_FOR_DEBUG_ACTIVE_FOOTER =
    "Notes: Table created because there is an active PRESERVE_FOR_DEBUG_ENABLE in the project, even though there "
    "are no tagged names within the partition.";
constexpr const char* PRESERVE_FOR_DEBUG_TAGGED_FOOTER = "Notes: [1] - created a synthesized name for the marked node";

// The option of var that the name itself carries (not one it inherits or
// one of the whole project).
const HDB_OPTION* own_option(const HDB_INSTANCE_NAME* iname, int var) {
    const HDB_OPTION* option = iname ? HDB_OPTION::get_option(iname, var, true, 0) : nullptr;
    return option && option->cast_target_to_iname() == iname ? option : nullptr;
}

// Preserve-for-debug is active for the partition when its own instance
// name carries an enable option (whatever its value), else when some enable
// option of its namespace is on.
bool preserve_for_debug_active(const TARN_PARTITION& partition) {
    if (own_option(partition.get_instance_name(), ACF_VARIABLE_TYPE_PRESERVE_FOR_DEBUG_ENABLE)) return true;
    for (const HDB_OPTION* o :
         partition.get_hdb()->get_all_generated_options(ACF_VARIABLE_TYPE_PRESERVE_FOR_DEBUG_ENABLE, false))
        if (o->get_bool_value()) return true;
    return false;
}

// A node that optimisation made inside a hierarchy flattened into this
// block carries that hierarchy in its text ("u_cpu|Sub0~g3"). The naming
// call names single levels only; such a node is named as the front end names
// the nodes of flattened hierarchies: a synthesized name below the names of
// its levels. False for a node whose text is a single level.
bool name_in_flattened_hierarchy(HDB_INSTANCE_NAME* block_root, CDB_SGATE_NODE* node) {
    const std::vector<std::string> levels = hdb_split_path(node->get_string_name());
    if (levels.size() < 2 || block_root == nullptr) return false;
    HDB_INSTANCE_NAME* parent = block_root;
    for (size_t i = 0; i + 1 < levels.size(); ++i) parent = parent->create_name(levels[i]);
    HDB_INSTANCE_NAME* name = parent->create_name(levels.back());
    name->set_flag(HDB_INSTANCE_NAME_FLAG_SYNTHESIZED);
    node->set_instance_name(name);
    if (CDB_SGATE_OTERM* out = node->get_preferred_oterm()) out->set_instance_name(name);
    return true;
}

// Empties the stage's cache of elaborated template netlists (the HDL
// parser of this platform keeps no extraction cache of its own).
void clear_netlist_cache(VESK_RTL_STAGE::IMPL& impl) { impl.get_instance_manager().reset(); }

}  // namespace

// ---- preparing a partition ---------------------------------------------------

void VESK_SYNTHESIS_FLOW::prepare_for_synthesis(TARN_PARTITION* partition, bool create_report_folder) {
    vesk_debug_msg(2, "%s", "prepare_for_synthesis");
    RDB_REPORT* report = m_facade ? m_facade->get_report() : nullptr;
    if (report == nullptr) VESK_INTERNAL_ERROR("report");
    if (vesk_get_enable_synth_split_folders_for_flow())
        report->set_current_folder(rdb_get_folder_by_name(mirv_get_synthesis_folder(), RDB_LS_RPT_NAME, true));
    RDB_FOLDER_OBJECT* sub_folder = mirv_get_current_synthesis_sub_folder();
    if (sub_folder == nullptr) VESK_INTERNAL_ERROR("saved_current_folder");
    if (create_report_folder) {
        const std::string folder = "Partition \"" + display_name_of(partition) + "\"";
        vesk_debug_msg(2, "Creating report folder %s", folder.c_str());
        // The current sub folder is the partition's own once the partition
        // is current: its panels go there, not into a second of that name.
        report->set_current_folder(sub_folder->get_name() == folder ? sub_folder
                                                                    : rdb_get_folder_by_name(sub_folder, folder, true));
        create_preserve_for_debug_table(partition);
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

void VESK_SYNTHESIS_FLOW::create_preserve_for_debug_table(TARN_PARTITION* partition) {
    HDB_NAMESPACE* ns = partition->get_hdb();
    if (ns == nullptr) return;
    const std::vector<HDB_OPTION*> tags = ns->get_all_generated_options(ACF_VARIABLE_TYPE_PRESERVE_FOR_DEBUG_TAG, false);
    if (tags.empty() && !preserve_for_debug_active(*partition)) return;

    const std::string name = "Preserve for Debug Assignments for Partition \"" + partition->get_name() + "\"";
    RDB_FOLDER_OBJECT* folder =
        rdb_get_folder_by_name(mirv_get_current_synthesis_sub_folder(), PRESERVE_FOR_DEBUG_FOLDER, true);
    RDB_TABLE_OBJECT* table = mirv_get_table_object(folder, name, {"Name", "Status", "Notes"});
    for (const HDB_OPTION* tag : tags) {
        HDB_INSTANCE_NAME* node = tag->cast_target_to_iname();
        // A tag that names nothing in the partition has no row to show.
        if (!tag->get_bool_value() || node == nullptr) continue;
        const HDB_OPTION* enable = own_option(node, ACF_VARIABLE_TYPE_PRESERVE_FOR_DEBUG_ENABLE);
        RDB_ROW row;
        row.push_back(rdb_create_table_element_from_iname(node));
        row.push_back(std::make_unique<RDB_TABLE_STRING_ELEMENT>(enable && enable->get_bool_value() ? "enabled"
                                                                                                    : "disabled"));
        row.push_back(std::make_unique<RDB_TABLE_STRING_ELEMENT>(node->is_synthesized() ? "[1]" : ""));
        table->add_row(std::move(row));
    }
    table->set_footer(tags.empty() ? PRESERVE_FOR_DEBUG_ACTIVE_FOOTER : PRESERVE_FOR_DEBUG_TAGGED_FOOTER);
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
        HDB_NAMESPACE* names = m_current_names_model->get_namespace();
        VESK_LEGACY_COMPILER_INTERFACE legacy(names, false);
        BASEX_ELAB_INFO_CORE elab_info(names, m_stage_impl->get_string_table(), m_facade);
        BASEX_ELAB_INFO_CORE* info = &elab_info;
        if (!cfg_is_on("vesk_new_hls_flow", true)) {
            ok = engines.rtl_process(*m_rtl_root, m_facade, m_current_hierarchy, info, RTL_PASS_HIGH_LEVEL_SYNTHESIS);
        } else {
            bool no_parallel_step = false;
            ok = engines.rtl_pre_parallel(info, m_current_hierarchy, m_current_netlist, &no_parallel_step);
            if (ok && !no_parallel_step) {
                {
                    GEN_PROFILER parallel(VESK_COMPONENT_TAG, "parallel_rtl", PROFILE_MASK, "Parallel RTL");
                    check_parallel_synthesis_allowed("RTL");
                    ok = SYNTH::VESK::auto_parallel_supported()
                             ? run_parallel_rtl_in_helper_processes(info)
                             : engines.rtl_parallel(info, m_current_hierarchy, m_current_netlist);
                }
                ok = ok && engines.rtl_post_parallel(info, m_current_hierarchy, m_current_netlist);
            }
        }
        if (ok) ok = engines.lpms_operators(*m_lpms_root, m_facade, m_current_hierarchy, info);
    }
    if (!ok) {
        m_error = true;
        return;
    }
    process_new_components();
    if (m_error) return;
    VESK_SGATE_NETLIST_PROCESSOR(m_current_hierarchy).top_bidir_processing();
}

void VESK_SYNTHESIS_FLOW::process_new_components() {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "process_new_components", PROFILE_MASK, "Process New Components");
    name_new_nodes();

    static const CFG_CACHED_SWITCH cleanup("vesk_cleanup_vrfx_static_data", true);
    static const CFG_CACHED_SWITCH cleanup_between("vesk_cleanup_vrfx_static_data_between_new_comps", false);
    m_stage_impl->begin_new_component_processing();
    std::vector<TARN_PARTITION*> fresh;
    for (TARN_PARTITION* c : partitions_below(m_partition))
        if (m_stage_impl->get_partition_state(c) == STATE::NONE) fresh.push_back(c);
    if (cleanup && !fresh.empty()) vesk_create_vrfx_analyzer(*m_stage_impl);
    for (TARN_PARTITION* c : fresh) {
        if (cleanup_between) clear_netlist_cache(*m_stage_impl);
        if (m_stage_impl->get_stage()->elaborate(*c)) continue;
        m_error = true;
        break;
    }
    clear_netlist_cache(*m_stage_impl);
    if (cleanup) vesk_destroy_vrfx_analyzer(*m_stage_impl);
    if (DCL_ENV::is_dni_mode()) vrfx_ddm_clear_cache();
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
    vesk_delete_nodes_marked_for_deletion(*m_stage_impl, *m_partition);
}

// Nodes that optimisation left without a name get one, and so does every
// component but those high-level synthesis marked as skipped that already
// have one (naming a component also gives it its occurrence name and, for a
// partition instance, its new child partition).
void VESK_SYNTHESIS_FLOW::name_new_nodes() {
    HDB_INSTANCE_NAME* partition_root = m_partition->get_instance_name();
    HDB_INSTANCE_NAME* block_root = m_current_hierarchy->get_instance_name();
    for (CDB_SGATE_NODE* node : m_current_netlist->nodes()) {
        if (node == nullptr) continue;
        if (node->get_hierarchy() == nullptr) node->set_hierarchy(m_current_hierarchy);
        const bool unnamed = node->get_instance_name() == nullptr;
        const bool skipped = (node->get_flags() & SKIPPED_COMPONENT_FLAG) != 0;
        if (!unnamed && !(is_component(node) && !skipped)) continue;
        if (unnamed && name_in_flattened_hierarchy(block_root, node)) continue;
        bool failed = false;
        vesk_create_instance_name_for_node(*m_stage_impl, partition_root, block_root, node, failed);
        m_error = m_error || failed;
    }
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
    sutil_clear_disable_flag(SUTIL_SKIP_RAPID_RECOMPILE);
    sutil_clear_disable_flag(SUTIL_SKIP_NOT_TOP);
    if (m_partition_manager) {
        m_partition_manager->set_netlist(m_current_netlist);
        m_partition_manager->set_hierarchy(m_current_hierarchy);
    }
    if (!m_partition->is_top()) {
        sutil_disable_parallel_synthesis(SUTIL_SKIP_NOT_TOP);
        vesk_debug_msg(2, "Disabling auto-parallel MLS for partition %s",
                       VESK_RTL_STAGE::IMPL::partition_text_key(m_partition).c_str());
    }
    VESK_FLOW_ENGINES& engines = vesk_flow_engines();
    bool no_parallel_step = false;
    bool ok = engines.mls_pre_parallel(m_facade, m_current_hierarchy, m_current_netlist, &no_parallel_step);
    if (ok && !no_parallel_step) {
        {
            GEN_PROFILER parallel(VESK_COMPONENT_TAG, "parallel_mls", PROFILE_MASK, "Parallel MLS");
            ok = SYNTH::VESK::auto_parallel_supported()
                     ? run_parallel_mls_in_helper_processes()
                     : engines.mls_parallel(m_facade, m_current_hierarchy, m_current_netlist);
        }
        ok = ok && engines.mls_post_parallel(m_facade, m_current_hierarchy, m_current_netlist);
    }
    m_partition_manager.reset();
    if (!ok) m_error = true;
}

void VESK_SYNTHESIS_FLOW::ftm_tech_mapping() {
    GEN_PROFILER scope(VESK_COMPONENT_TAG, "ftm_tech_mapping", PROFILE_MASK, "FTM TECH MAPPING");
    if (!vesk_flow_engines().tech_map(m_facade, nullptr, m_current_hierarchy, m_current_netlist)) {
        m_error = true;
        return;
    }
    // With parallel synthesis, technology mapping read the LUTs the helpers
    // mapped in many small blocks; their memory goes back now, so that
    // saving the design does not peak above a serial run.
    if (engines_parallel_synthesis_on() && cfg_is_on("vesk_release_free_memory", true))
        MEM::MALLOC_EXTENSION::release_free_memory();
    m_stage_impl->set_partition_state(m_partition, STATE::MAPPED);
    if (!m_techmap_only) return;
    if (!m_partition->is_top())
        m_stage_impl->get_reporter()->run("Pre-compiled Component Synthesis Report", VESK_REPORTER::OPTIONS(61));
    else {
        m_stage_impl->get_stage()->dump_and_verify_post_techmap(*m_partition);
        if (vesk_is_formal_verification_zek_on(*m_stage_impl)) SYNTH::SFV::write_post_techmap_hints(*m_partition);
    }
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
    if (!ok) m_error = true;
    TARN_DATABASE_UTILS::set_partition_successfully_compiled(*m_partition, ok);
    if (!ok) {
        // The atom netlist, if any, goes with the run's hierarchy.
        chip->set_atom_netlist(nullptr);
        return;
    }
    set_up_short_names();
    if (cfg_is_on("vesk_print_reports", true)) {
        VESK_REPORTER::OPTIONS options(61);
        options["compilation"] = "successful";
        m_stage_impl->get_reporter()->run("Synthesis Report", options);
    }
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
    write_post_synthesis_hints(atoms);
}

// The formal tool's hints for the synthesized partition; a pre-compiled-kind
// partition whose parent is not elaborated gets none, and the structured-ASIC
// flow writes none.
void VESK_SYNTHESIS_FLOW::write_post_synthesis_hints(const CDB_ATOM_NETLIST* atoms) {
    if (!vesk_is_formal_verification_zek_on(*m_stage_impl) || vesk_in_structured_asic_flow()) return;
    bool write = true;
    if (m_partition->is_pcc_auto_partition() && m_partition->get_parent())
        write = m_stage_impl->get_partition_state(m_partition->get_parent()) != STATE::NONE;
    if (write) SYNTH::SFV::write_post_synthesis_hints(*m_partition, atoms);
}

// The chip of the names keeps one short-name database for the whole
// compilation: the first synthesis sets it up, later ones find it.
void VESK_SYNTHESIS_FLOW::set_up_short_names() {
    HDB_NAMESPACE* names = m_current_names_model->get_namespace();
    HDB_CHIP* chip = names->get_chip();
    if (chip == nullptr) VESK_INTERNAL_ERROR("hdb_chip != nullptr");
    if (chip->get_short_name_db() != nullptr) return;
    HDB_SHORT_NAME_DB* short_names = names->get_short_name_db();
    short_names->initialize(names);
    chip->set_short_name_db(short_names);
}
