// The structured-ASIC preparation after uniquify: each partition of the
// tree is checked against the structured-ASIC rules and cleaned up; when all
// passed, the top-level EIO ports get their buffers and the components'
// memory-initialisation files go to the hand-off directory.
#include <string>

#include "basex/basex_elab_info.h"
#include "cfg/cfg.h"
#include "engines/engines.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "lomb/lomb.h"
#include "partition/vesk_partition_internal.h"
#include "passes/vesk_sgate_processing.h"
#include "sasic/sasic.h"
#include "sasic/vesk_sasic.h"
#include "sfv/sfv_hint_managers.h"
#include "sfv/sfv_tamsel.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "sgate/sgate_removed_regs.h"
#include "stage/vesk_legacy_compiler_interface.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_msg_post.h"
#include "stage/vesk_utils.h"
#include "sutil/sutil_plexun.h"
#include "tarn/tarn.h"
#include "vdump/vdump.h"

namespace {

constexpr uint32_t kDefaultValuesEntityKind = 4;

// Off by default; it governs the dumps both before and after the processing.
bool mega_dump_on() { return cfg_is_on("rtl_mega_dump", false); }

// Returns a hierarchy whose netlist and namespace are known to be present, so the callers use both
// without tests of their own.
CDB_SGATE_HIERARCHY* stored_hierarchy(TARN_PARTITION& partition) {
    LOMB_MODEL* stored = partition.get_state().find("sgate_netlist");
    if (stored == nullptr) VESK_INTERNAL_ERROR("netlist_model != nullptr");
    return vesk_sasic_checked_hierarchy(stored);
}

// The gate-netlist clean-up passes, in the order the flow needs them.
void run_clean_up_passes(CDB_SGATE_HIERARCHY* hierarchy) {
    VESK_SGATE_NETLIST_PROCESSOR processor(hierarchy);
    processor.short_comb_wires();
    processor.tri_bus_merge();
    processor.remove_unconnected_tri_bus_inputs();
    processor.short_tri_bus_wires();
    VESK_SGATE_NODE_SET no_collection;
    no_collection.reserve(60);
    processor.set_default_values(kDefaultValuesEntityKind, &no_collection);
    processor.garbage_collect();
}

// One partition's checks and processing; false when it failed.
bool process_partition(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition) {
    // The core rule checks and the check for unsupported functions run before anything is changed.
    // A later failure returns with the netlist partly processed, so a false result means that the
    // partition must not be used further.
    CDB_SGATE_HIERARCHY* hierarchy = stored_hierarchy(partition);
    CDB_SGATE_NETLIST* netlist = hierarchy->get_netlist();
    // The object has to stay alive for the whole function, as the passes below run under this
    // namespace; it must not become an unnamed temporary.
    VESK_LEGACY_COMPILER_INTERFACE scope(hierarchy->get_namespace(), false);
    if (!SYNTH::SASIC::do_asic_drc_checks_of_core(netlist, true)) return false;
    if (!sasic_check_unsupported_plexuns(netlist)) return false;

    // Makes a database of this partition's own the current one, for example "partition_top_reg_db"
    // for a partition "top". It is not switched back here: vesk_post_uniquify_sasic does that once
    // for the whole tree.
    CDB_SGATE_REMOVED_REGISTERS_MANAGER::get_instance()->set_current_removed_reg_db(
        vesk_safe_sprintf("partition_%s_reg_db", partition.get_name().c_str()));
    BASEX_ELAB_INFO_CORE elab_info(hierarchy->get_namespace(), impl.get_string_table(),
                                   impl.get_stage()->get_compiler_facade());
    // Its destructor writes the summary block, so a block also appears when one of the returns
    // below leaves early. Being declared last of the three helpers, it is destroyed first.
    SASIC_RAM_COUNT_SUMMARY summary(hierarchy);
    if (mega_dump_on()) vdump_sgate_netlist(hierarchy, netlist, "pre_post_uniquify", false);
    // The counts before have to be taken ahead of the passes that change the RAMs. They are
    // skipped when no summary was asked for, which saves the walks over the netlist.
    if (summary.m_enabled) {
        summary.m_syncram_components_before = sasic_count_brennic_syncram_components(netlist);
        summary.m_synchronous_rams_before = sasic_count_synchronous_rams(netlist);
    }
    if (!opt_run_post_uniquify_sasic(&elab_info, hierarchy, netlist)) return false;
    SYNTH::SASIC::optimize_rams_for_sasic(netlist);
    // Checked after the optimisation, so that the rules are applied to the RAMs as they will be
    // handed on.
    if (!SYNTH::SASIC::do_asic_drc_checks_of_rams(netlist, true)) return false;
    SYNTH::SASIC::fix_ram_bidir_ports(netlist);
    run_clean_up_passes(hierarchy);
    netlist->garbage_collect(false, true);
    if (summary.m_enabled) {
        // Taken after both collections, so that RAMs removed as unused no longer count.
        summary.m_syncram_components_after = sasic_count_brennic_syncram_components(netlist);
        summary.m_synchronous_rams_after = sasic_count_synchronous_rams(netlist);
    }
    return true;
}

// Every partition of the tree in pre-order; stops at the first failure.
bool process_tree(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& root) {
    // Partitions handled before the failing one keep their changes.
    for (TARN_PARTITION* partition : root.sub_tree())
        if (!process_partition(impl, *partition)) return false;
    return true;
}

void copy_init_files_and_dump(TARN_PARTITION& root) {
    const std::string directory = gen_get_sasic_handoff_directory().to_string();
    bool first = true;
    for (TARN_PARTITION* partition : root.sub_tree()) {
        SYNTH::SASIC::copy_component_init_files(*partition, directory, first);
        first = false;
        // Skips just the dump; the init files have been copied by then for this partition as well.
        if (!mega_dump_on()) continue;
        CDB_SGATE_HIERARCHY* hierarchy = stored_hierarchy(*partition);
        VESK_LEGACY_COMPILER_INTERFACE scope(hierarchy->get_namespace(), false);
        vdump_sgate_netlist(hierarchy, hierarchy->get_netlist(), "post_post_uniquify", false);
    }
}

}  // namespace

// Unpacks a stored model step by step and raises an internal error at the first part that is
// absent. A model of another type fails the cast and is caught by the first test.
CDB_SGATE_HIERARCHY* vesk_sasic_checked_hierarchy(LOMB_MODEL* stored) {
    auto* model = lomb_model_cast<CDB_SGATE_LOMB_MODEL>(stored);
    if (model == nullptr) VESK_INTERNAL_ERROR("sgates != nullptr");
    CDB_SGATE_HIERARCHY* hierarchy = model->get_sgate_hierarchy();
    if (hierarchy == nullptr) VESK_INTERNAL_ERROR("hierarchy != nullptr");
    if (hierarchy->get_netlist() == nullptr) VESK_INTERNAL_ERROR("netlist != nullptr");
    if (hierarchy->get_namespace() == nullptr) VESK_INTERNAL_ERROR("hier_namespace != nullptr");
    return hierarchy;
}

// Looks through all components instead of stopping at the first hit, so that one run reports each
// unsupported function. When the setting is off, nothing is examined and the netlist passes.
bool sasic_check_unsupported_plexuns(CDB_SGATE_NETLIST* netlist) {
    if (!cfg_is_on("sasic_error_on_unsupported_plexuns", true)) return true;
    bool supported = true;
    for (CDB_SGATE_NODE* node : netlist->nodes()) {
        // The node list can contain empty slots, hence the null test.
        if (node == nullptr || node->get_sgate_type() != CDB_SGATE_COMPONENT_ENUM) continue;
        if (!sutil_skip_plexun(node, false, false)) continue;
        HDB_INSTANCE_NAME* iname = node->get_instance_name();
        // The message needs a name for its text and its location, so a component without one is an
        // internal error.
        if (iname == nullptr) VESK_INTERNAL_ERROR("iname != nullptr");
        supported = false;
        HDB_SOURCE_COMPONENT* source = iname->get_source_component();
        vesk_post_msg_at_iname(
            VESK_MSG::EVESK_SASIC_UNSUPPORTED_FUNCTION(iname->get_short_hpath(HDB_HPATH_FORMAT_NO_LEADING_BAR),
                                                       source ? source->get_name() : std::string()),
            &iname, nullptr);
    }
    return supported;
}

// Runs the tree first and the steps for the whole design afterwards: a failed partition means no
// EIO buffers, and a failure at either stage means no init files are copied.
bool vesk_post_uniquify_sasic(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition) {
    CDB_SGATE_REMOVED_REGISTERS_MANAGER* registers = CDB_SGATE_REMOVED_REGISTERS_MANAGER::get_instance();
    const CDB_SGATE_REMOVED_REGISTERS_DB* current = registers->get_current_removed_reg_db();
    // The name is copied before process_partition makes other databases current, one for each
    // partition.
    const std::string remembered = current ? current->get_name() : std::string();
    if (vesk_is_formal_verification_zek_on(impl)) {
        SYNTH::SFV::reset_all_hint_managers(true);
        SYNTH::SFV::TAMSEL_HINT_MANAGER::get_instance()->set_flag(!SYNTH::SFV::is_ocp_ip_design());
    }

    const bool passed = process_tree(impl, partition);
    // Placed ahead of the test of passed, so the earlier database is selected again after a
    // failure too.
    registers->set_current_removed_reg_db(remembered);
    if (!passed) return false;

    if (!vesk_insert_eio_buffers(impl, partition, stored_hierarchy(partition))) return false;
    copy_init_files_and_dump(partition);
    return true;
}
