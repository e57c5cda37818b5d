// The partition assignment checks after uniquify: every partition
// assignment must have become a partition, every partition must have a name
// of its own, and no partition may come from a module named like a
// primitive. One call reports every problem it finds.
#include <map>
#include <set>
#include <string>
#include <unordered_map>

#include "acf/acf.h"
#include "analysis/vesk_analysis_internal.h"
#include "stage/vesk_msg_post.h"
#include "asgn/vesk_assignment_processor.h"
#include "asgn/vesk_assignment_utils.h"
#include "basex/basex.h"
#include "cfg/cfg.h"
#include "dbs/dbs_primitive_names.h"
#include "hdb/hdb.h"
#include "presyn/vesk_post_uniquify.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_utils.h"
#include "tarn/tarn.h"
#include "tarn/tarn_checks.h"

namespace {

constexpr int FROM_NETLIST_FLAG = 5;

struct CHECK {
    VESK_RTL_STAGE::IMPL& impl;
    bool verbose;
    bool result = true;

    void debug(const std::string& text) const {
        if (verbose) vesk_debug_msg(2, "%s", text.c_str());
    }
};

// Full hierarchy paths of the instances that carry a partition assignment
// (assignments taken from a netlist are not checked).
std::set<std::string> collect_partition_assignments(const CHECK& c, HDB_NAMESPACE* ns) {
    std::set<std::string> pending;
    c.debug("Storing all partition assignments after uniquify");
    if (!ns) return pending;
    for (HDB_OPTION* option : ns->get_all_generated_options(ACF_VARIABLE_TYPE_PARTITION, false)) {
        HDB_ASSIGNMENT* assignment = option->get_assignment();
        VESK_ASSERT(assignment);
        c.debug("Found assignment " + vesk_assignment_to_string(assignment));
        if (assignment->test_flag(FROM_NETLIST_FLAG)) {
            c.debug("Skipping - from netlist");
            continue;
        }
        HDB_INSTANCE_NAME* iname = option->cast_target_to_iname();
        if (!iname) {
            c.debug("Skipping - iname is null");
            continue;
        }
        std::string path = iname->get_hierarchy_path();
        c.debug("Iname = " + path);
        if (pending.count(path)) {
            c.debug("Skipping - already found");
            continue;
        }
        c.debug("Storing this one");
        pending.insert(path);
    }
    return pending;
}

// The name of a partition in the design database (its path's name field).
std::string database_name(const TARN_PARTITION& partition) { return partition.get_vlnv().name; }

void check_unique_name(CHECK& c, TARN_PARTITION& partition, std::unordered_map<std::string, std::string>& first_by_name) {
    HDB_INSTANCE_NAME* iname = partition.get_instance_name();
    std::string short_path = iname ? iname->get_short_hpath(HDB_HPATH_FORMAT_SHORT) : std::string();
    auto [it, inserted] = first_by_name.emplace(database_name(partition), short_path);
    if (inserted) return;
    vesk_post(VESK_MSG::EVESK_DUPLICATED_PARTITION_NAME_FOR_HIERARCHICAL_PARTITION(it->first, it->second, short_path));
    c.result = false;
}

// A module may not be named like a primitive (names of Verilog units are
// compared with their letter case, others without).
void check_module_name(CHECK& c, TARN_PARTITION& partition) {
    HDB_INSTANCE_NAME* iname = partition.get_instance_name();
    if (!iname || !iname->get_source_component()) return;  // no unit to look up
    BASEX_ENTITY* entity = vesk_get_entity(c.impl, iname, c.impl.get_sgate_component_for_partition(&partition));
    if (!entity) return;
    int table_kind = entity->get_type() == BASEX_DESIGN_UNIT_VERILOG ? DB_PRIMITIVE_TABLE_CASE_SENSITIVE : 1;
    if (db_get_primitive_type_by_name(entity->get_name(), table_kind) == DB_UNDEFINED) return;
    HDB_ENTITY* unit = entity->get_hdb_entity();
    vesk_post_msg_at_design_unit(VESK_MSG::EVESK_MODULE_USE_PRIMITIVE_NAME_ERROR(entity->get_name()), &unit, nullptr);
    c.result = false;
}

}  // namespace

bool vesk_check_partition_assignments_after_uniquify(VESK_RTL_STAGE::IMPL& impl) {
    CHECK c{impl, cfg_is_on("vesk_partition_assignment_check_verbose", false)};
    std::set<std::string> pending = collect_partition_assignments(c, vesk_asgn_get_flat_namespace(*impl.get_current_design()));
    TARN_DESIGN* design = impl.get_current_design();
    std::unordered_map<std::string, std::string> first_by_name;
    for (TARN_PARTITION* partition : design->partitions()) {
        if (HDB_INSTANCE_NAME* iname = partition->get_instance_name()) pending.erase(iname->get_hierarchy_path());
        check_unique_name(c, *partition, first_by_name);
        if (!TARN_DATABASE_UTILS::valid_partition_name(*partition, false)) c.result = false;
        check_module_name(c, *partition);
        if (!TARN_CHECK_DESIGN::has_valid_partition_options_for_pr(*partition, impl.get_family(), false))
            c.result = false;
    }
    if (!TARN_CHECK_DESIGN::check_root_partition_is_not_pr(*design)) c.result = false;
    for (const std::string& path : pending) {
        vesk_post(VESK_MSG::EVESK_NO_MATCH_PARTITION_ASSIGNMENT(path));
        c.result = false;
    }
    return c.result;
}
