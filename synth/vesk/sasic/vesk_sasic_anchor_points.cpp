// Anchor points of the structured-ASIC core, and the flattening of chosen
// partitions into their parents that the anchor insertion and the hand-off
// use.
#include <string>
#include <vector>

#include "acf/acf.h"
#include "cfg/cfg.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "partition/vesk_partition_internal.h"
#include "partition/vesk_uniquify.h"
#include "sasic/sasic.h"
#include "sasic/vesk_sasic.h"
#include "sfv/sfv_files.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_unbuilt_steps.h"
#include "stage/vesk_utils.h"
#include "tarn/tarn.h"
#include "sgate/sgate.h"
#include "stage/vesk_legacy_compiler_interface.h"
#include "vdump/vdump.h"

namespace {

// The debug dumps of every partition of the tree under the tag.
void dump_tree(TARN_PARTITION& root, const std::string& tag) {
    for (TARN_PARTITION* p : root.sub_tree()) {
        LOMB_MODEL* stored = p->get_state().find("sgate_netlist");
        if (stored == nullptr) continue;
        CDB_SGATE_HIERARCHY* hierarchy = vesk_sasic_checked_hierarchy(stored);
        VESK_LEGACY_COMPILER_INTERFACE scope(hierarchy->get_namespace(), false);
        vdump_sgate_netlist(hierarchy, hierarchy->get_netlist(), tag, false);
    }
}

}  // namespace

bool vesk_insert_anchor_points_sasic(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& root) {
    SYNTH::SASIC::ANCHOR_POINT_MANAGER manager(false, SYNTH::SASIC::ANCHOR_POINT_MANAGER::default_is_core);
    const unsigned made = manager.build(root);
    vesk_debug_msg(2, "Inserted %u anchor points", made);
    // A core left standing beside a failed flattening would be handed off
    // without the logic the design forgot: the failure is the step's.
    if (cfg_is_on("sasic_flatten_core", false) &&
        !vesk_force_uniquify(impl, root, [](TARN_PARTITION&) { return true; }))
        return false;
    if (cfg_is_on("rtl_mega_dump", false)) dump_tree(root, "post_anchor_point_insertion");
    if (!vesk_is_formal_verification_zek_on(impl)) return true;
    // Files the formal tool cannot read fail the step (each error posted).
    bool written = true;
    for (TARN_PARTITION* p : root.sub_tree()) written = SYNTH::SFV::write_sasic_post_uniquify_hints(*p) && written;
    return vesk_dump_sasic_post_uniquify_fv_files(impl, root) && written;
}

bool vesk_replace_clock_anchor_points_sasic(VESK_RTL_STAGE::IMPL&, TARN_PARTITION& root) {
    if (!cfg_is_on("sasic_replace_clock_anchor_nodes", false)) return true;
    SYNTH::SASIC::ANCHOR_POINT_MANAGER manager(false, SYNTH::SASIC::ANCHOR_POINT_MANAGER::default_is_core);
    const unsigned converted = manager.convert_clock_anchors(root);
    vesk_debug_msg(2, "Converted %u clock anchor points", converted);
    if (cfg_is_on("rtl_mega_dump", false)) dump_tree(root, "post_replace_clock_anchor_point_insertion");
    return true;
}

bool vesk_sasic_dissolve_into_parent(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition) {
    HDB_INSTANCE_NAME* iname = partition.get_instance_name();
    vesk_debug_msg(2, "Flattening partition %s", iname ? iname->get_short_hpath().c_str() : "");
    HDB_OPTION* option =
        iname ? HDB_OPTION::get_option(iname, ACF_VARIABLE_TYPE_PARTITION, true, HDB_OPTION::LOOKUP_INHERIT) : nullptr;
    if (option == nullptr) VESK_INTERNAL_ERROR("partition_option");
    option->get_assignment()->set_flag(HDB_ASSIGNMENT::FLAG_SYSTEM_MADE);
    impl.set_partition_state(&partition, VESK_RTL_STAGE::PARTITION_STATE::SOURCE);
    if (vesk_uniquify_partition(impl, partition)) return true;
    vesk_debug_msg(2, "Flattening partition %s failed", iname->get_short_hpath().c_str());
    return false;
}

bool vesk_force_uniquify(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& root,
                         const std::function<bool(TARN_PARTITION&)>& accept) {
    std::vector<TARN_PARTITION*> chosen;
    for (TARN_PARTITION* p : root.sub_tree())
        if (!p->is_top() && accept(*p)) chosen.push_back(p);
    // A parent comes before its children: flattening it first takes the
    // children along into the grandparent.
    std::vector<uint32_t> flattened;
    for (TARN_PARTITION* p : chosen) {
        flattened.push_back(p->get_id());
        // A partition left standing would keep its logic out of the parent
        // while the design forgets it: stop here instead.
        if (!vesk_sasic_dissolve_into_parent(impl, *p)) return false;
    }
    for (uint32_t id : flattened) impl.get_current_design()->remove_partition(id);
    vesk_delete_nodes_marked_for_deletion(impl, root);
    return true;
}
