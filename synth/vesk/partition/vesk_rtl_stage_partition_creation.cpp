// Partitions made from partition assignments: an instance is a partition
// when it carries an assignment of variable 1922 whose value is the
// partition's name; the system-made flag (5) on that assignment marks a
// temporary partition, which uniquify dissolves into its parent.
#include <string>

#include "acf/acf.h"
#include "cfg/cfg.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_asgn_support.h"
#include "tarn/tarn.h"
#include "tarn/tarn_stage_support.h"
#include "partition/vesk_partition_internal.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_utils.h"

namespace {

// Shared by creation and by vesk_is_user_partition, so that both judge an instance by the same
// option.
HDB_OPTION* partition_option(const HDB_INSTANCE_NAME* iname) {
    return HDB_OPTION::get_option(iname, ACF_VARIABLE_TYPE_PARTITION, true, HDB_OPTION::LOOKUP_INHERIT);
}

// The partition the design holds for the instance, else a new one.
TARN_PARTITION* find_or_create_partition(VESK_RTL_STAGE::IMPL& impl, HDB_INSTANCE_NAME* iname,
                                         const LOMB_VLNV& identity) {
    static const CFG_CACHED_SWITCH fast_creation("tarn_vesk_enable_fast_partition_creation", true);
    TARN_DESIGN& design = *impl.get_current_design();
    // An existing partition is returned as it is: the identity passed in is not compared with it
    // or applied to it.
    if (TARN_PARTITION* existing = design.get_partition_by_iname(iname)) return existing;
    TARN_PARTITION_CREATOR_POST_COND_CHECKER* checker = impl.get_post_cond_checker();
    // The checker creates the partition only when the switch is on and the stage has one;
    // otherwise the design does.
    if (fast_creation && checker != nullptr) return checker->create_partition(iname, identity);
    return design.create_partition(iname, identity);
}

}  // namespace

TARN_PARTITION* vesk_create_partition_from_options(VESK_RTL_STAGE::IMPL& impl, HDB_INSTANCE_NAME* iname) {
    // A null instance and one without a partition assignment both end in nullptr, which means no
    // partition here, not a failure.
    HDB_OPTION* option = iname ? partition_option(iname) : nullptr;
    if (option == nullptr) return nullptr;
    TARN_DESIGN* design = impl.get_current_design();
    TARN_PARTITION* top = design ? design->get_top_partition() : nullptr;
    VESK_ASSERT(top != nullptr);
    // The identity is the top partition's with only the name replaced, so vendor, library and
    // version agree across the design's partitions made this way.
    LOMB_VLNV identity = top->get_vlnv();
    identity.name = option->get_value_str();
    TARN_PARTITION* partition = find_or_create_partition(impl, iname, identity);
    // The notice goes out for a partition that was found as well as for a new one, so agents may
    // hear of the same partition twice.
    if (partition != nullptr) impl.notify_after_create_partition(*partition);
    return partition;
}

void vesk_add_partition_assignments(HDB_INSTANCE_NAME* iname, const std::string& partition_name) {
    VESK_ASSERT(iname != nullptr);
    // The assignment is kept on the source component of the namespace's root, with the path from
    // that root as its target.
    HDB_INSTANCE_NAME* root = iname->get_namespace()->get_root();
    HDB_CREATE_ASGN_INFO info;
    info.section_kind = ACF_SECTION_TYPE_COMPONENT;
    info.variable = ACF_VARIABLE_TYPE_PARTITION;
    info.value = partition_name;
    iname->get_hierarchy_path(root, info.target, false, HDB_HPATH_FORMAT_NO_LEADING_BAR);
    HDB_ASSIGNMENT* assignment = hdb_component_create_assignment_in_subsection(root->get_source_component(), info);
    if (assignment == nullptr) VESK_INTERNAL_ERROR("assignment != 0");
    // An instance that the assignment already targets needs no second option, so a repeated call
    // stops here.
    if (hdb_is_target_of(iname, assignment)) return;
    if (assignment->create_option(nullptr, iname) == nullptr) VESK_INTERNAL_ERROR("option != 0");
}

bool vesk_is_user_partition(const HDB_INSTANCE_NAME* iname) {
    // The instance must carry a partition option; asking about any other is an internal error, not
    // a plain false.
    HDB_OPTION* option = partition_option(iname);
    if (option == nullptr) VESK_INTERNAL_ERROR("partition_option");
    // vesk_create_child_partition sets this flag on assignments it makes itself, unless the
    // component is marked as the user's.
    return !option->get_assignment()->test_flag(HDB_ASSIGNMENT::FLAG_SYSTEM_MADE);
}

TARN_PARTITION* VESK_RTL_STAGE::create_partition_from_options(HDB_INSTANCE_NAME* iname) {
    return vesk_create_partition_from_options(*m_impl, iname);
}

// The body needs the leading "::" to reach the free function; without it the member would call
// itself without end.
void VESK_RTL_STAGE::vesk_add_partition_assignments(HDB_INSTANCE_NAME* iname, const std::string& partition_name) {
    ::vesk_add_partition_assignments(iname, partition_name);
}
