// The registers of the partition being compiled whose power-up value is set
// explicitly: one row per register, or per bus of registers (two levels of
// bus grouping), up to a row limit, and warnings that such values were
// found. Registers are the flip-flops of the gate netlist and flip-flop
// device cells; one whose power-up value is to be ignored is left out.
// The report is made for the partial-reconfiguration (and reserved-core)
// partitions of a design that has them, and for every partition when the
// project turns register power-up initialization off (the no-initialization
// flow).
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "acf/acf.h"
#include "cfg/cfg.h"
#include "cut/cut_da_util.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "mirv/mirv.h"
#include "msg/msg.h"
#include "rdb/rdb.h"
#include "stage/vesk_report_paths.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_utils.h"
#include "sutil/sutil_netlist.h"
#include "tarn/tarn.h"
#include "tarn/tarn_utils.h"
#include "vesk_reporter.h"

namespace {

constexpr long long DEFAULT_ROW_LIMIT = 100;
constexpr uint32_t MIXED = 2;

struct POWER_UP_REGISTER {
    uint32_t iname_id;
    uint32_t derived;
    uint32_t high;
};

// A register's place in its bus: levels 0 (no bus), 1 (bus member) or 2
// (member of a bus that is a member of a bus).
struct BUS_NAME {
    int ordinal;
    uint32_t base_id;
    int levels;
    int idx1;
    int idx2;
    uint32_t derived;
    uint32_t power_up;
};

struct GROUPED_BUS_NAME {
    int ordinal;
    uint32_t base_id;
    int levels;
    std::vector<int> inner;
    int idx2;
    uint32_t derived;
    uint32_t power_up;
};

struct DBL_GROUPED_BUS_NAME {
    int ordinal;
    uint32_t base_id;
    int levels;
    std::vector<int> inner;
    std::vector<int> outer;
    uint32_t derived;
    uint32_t power_up;
};

struct POWER_UP_ROW {
    uint32_t base_id;
    std::string inner_suffix;
    std::string outer_suffix;
    uint32_t derived;
    uint32_t power_up;
};

void merge(uint32_t& into, uint32_t value) {
    if (into != value) into = MIXED;
}

// A flip-flop of the gate netlist, or a device cell that is a flip-flop
// (not bypassed, not a latch).
bool is_register(const CDB_SGATE_NODE& node) {
    if (node.get_sgate_type() == CDB_SGATE_DFF_ENUM) return true;
    if (!node.is_wysiwyg()) return false;
    const auto& cell = static_cast<const CDB_SGATE_WYSIWYG&>(node);
    return cell.is_ff() && !cell.mode_is_set(CDB_WYSIWYG_MODE_FF_BYPASSED) &&
           !cell.mode_is_set(CDB_WYSIWYG_MODE_FF_IS_LATCH);
}

// Registers of the netlist with a power-up value that is not don't-care
// and not to be ignored, whose names come from the design source; with
// skip_ip, none inside an IP core of the maker.
void collect_power_up_registers(const CDB_SGATE_NETLIST& netlist, std::vector<POWER_UP_REGISTER>& out, bool skip_ip) {
    const CUT_DA_IP_UTIL ip_util;
    for (CDB_SGATE_NODE* node : netlist.nodes()) {
        if (node == nullptr || !is_register(*node) || sutil_dff_power_up_dc(node)) continue;
        const HDB_INSTANCE_NAME* iname = node->get_instance_name();
        if (CUT_DA_UTIL::has_ignore_power_up_assignment(iname)) continue;
        if (iname == nullptr || !iname->test_flag(HDB_INSTANCE_NAME_FLAG_FROM_SOURCE)) continue;
        if (skip_ip && ip_util.is_corvant_ip_name(iname, false)) continue;
        const bool derived = HDB_OPTION::get_option(iname, ACF_VARIABLE_TYPE_DERIVED_REGISTER, false,
                                                    HDB_OPTION::LOOKUP_INHERIT) != nullptr;
        out.push_back({node->get_instance_name_id(), derived ? 1u : 0u, sutil_dff_powers_up_high(node) ? 1u : 0u});
    }
}

std::vector<BUS_NAME> bus_names_of(const std::vector<POWER_UP_REGISTER>& registers, const HDB_NAMESPACE& ns) {
    std::vector<BUS_NAME> names;
    std::map<uint32_t, int> ordinals;
    for (const POWER_UP_REGISTER& reg : registers) {
        BUS_NAME bus{0, reg.iname_id, 0, 0, 0, reg.derived, reg.high};
        const HDB_INSTANCE_NAME* name = ns.get_instance_name(reg.iname_id);
        if (name == nullptr) continue;
        if (const HDB_INSTANCE_NAME* group = name->get_group()) {
            bus.levels = 1;
            bus.idx1 = name->get_dimension();
            name = group;
            if (const HDB_INSTANCE_NAME* outer = name->get_group()) {
                bus.levels = 2;
                bus.idx2 = name->get_dimension();
                name = outer;
            }
        }
        bus.base_id = name->get_id();
        bus.ordinal = ordinals.emplace(bus.base_id, static_cast<int>(ordinals.size())).first->second;
        names.push_back(bus);
    }
    return names;
}

// Members of one bus with the same outer index become one group of inner
// indices; groups of one bus with the same inner indices become one row.
std::vector<POWER_UP_ROW> group_power_up_bus_names(const std::vector<POWER_UP_REGISTER>& registers,
                                                   const HDB_NAMESPACE& ns) {
    std::vector<BUS_NAME> names = bus_names_of(registers, ns);
    std::sort(names.begin(), names.end(), [](const BUS_NAME& a, const BUS_NAME& b) {
        return std::tie(a.ordinal, a.idx2, a.idx1) < std::tie(b.ordinal, b.idx2, b.idx1);
    });
    std::vector<GROUPED_BUS_NAME> groups;
    const BUS_NAME* first = nullptr;
    for (const BUS_NAME& name : names) {
        if (first != nullptr && name.levels != 0 && name.base_id == first->base_id && name.idx2 == first->idx2) {
            if (name.idx1 == first->idx1) VESK_INTERNAL_ERROR("prev_bus_name->m_idx1 != bus_name->m_idx1");
            GROUPED_BUS_NAME& group = groups.back();
            group.inner.push_back(name.idx1);
            merge(group.derived, name.derived);
            merge(group.power_up, name.power_up);
            continue;
        }
        groups.push_back({name.ordinal, name.base_id, name.levels, {name.idx1}, name.idx2, name.derived, name.power_up});
        first = &name;
    }
    std::sort(groups.begin(), groups.end(), [](const GROUPED_BUS_NAME& a, const GROUPED_BUS_NAME& b) {
        return std::tie(a.ordinal, a.inner, a.idx2) < std::tie(b.ordinal, b.inner, b.idx2);
    });
    std::vector<DBL_GROUPED_BUS_NAME> doubles;
    const GROUPED_BUS_NAME* lead = nullptr;
    for (const GROUPED_BUS_NAME& group : groups) {
        if (lead != nullptr && lead->levels != 0 && group.base_id == lead->base_id && group.inner == lead->inner) {
            if (group.idx2 == lead->idx2)
                VESK_INTERNAL_ERROR("prev_grouped_bus_name->m_idx2 != grouped_bus_name->m_idx2");
            DBL_GROUPED_BUS_NAME& dbl = doubles.back();
            dbl.outer.push_back(group.idx2);
            merge(dbl.derived, group.derived);
            merge(dbl.power_up, group.power_up);
            continue;
        }
        doubles.push_back(
            {group.ordinal, group.base_id, group.levels, group.inner, {group.idx2}, group.derived, group.power_up});
        lead = &group;
    }
    std::vector<POWER_UP_ROW> rows;
    rows.reserve(doubles.size());
    for (const DBL_GROUPED_BUS_NAME& dbl : doubles) {
        POWER_UP_ROW row{dbl.base_id, {}, {}, dbl.derived, dbl.power_up};
        if (dbl.levels == 2) row.outer_suffix = cdb_sgate_get_bus_index_string(dbl.outer);
        if (dbl.levels >= 1) row.inner_suffix = cdb_sgate_get_bus_index_string(dbl.inner);
        rows.push_back(std::move(row));
    }
    return rows;
}

const char* derived_text(uint32_t value) {
    static const char* const texts[] = {"No", "Yes", "Mixed"};
    return texts[std::min<uint32_t>(value, MIXED)];
}

const char* power_up_text(uint32_t value) {
    static const char* const texts[] = {"Low", "High", "Mixed"};
    return texts[std::min<uint32_t>(value, MIXED)];
}

void post_to_default_report(MSG_POST* message, bool as_error) {
    if (message == nullptr) return;
    if (as_error) message->set_type(MSG_POST_TYPE_ERROR);
    message->set_report(nullptr);
    message->post();
    delete message;
}

struct TABLE_SETTINGS {
    const HDB_NAMESPACE* project;  // the project settings
    bool pr_partition;
    bool no_initialization;
    std::string partition_kind;
    std::string partition_name;
    std::string path_prefix;  // the partition's path in the design when its names are its own
};

void print_power_up_table(RDB_TABLE_OBJECT& table, const std::vector<POWER_UP_ROW>& rows, const HDB_NAMESPACE& ns,
                          const TABLE_SETTINGS& settings) {
    const long long limit =
        HDB_DERIVED_OPTION<4, 0>::get_single_option(nullptr, ACF_VARIABLE_TYPE_REPORT_ROW_LIMIT, settings.project)
            .value_or(DEFAULT_ROW_LIMIT);
    const HDB_INSTANCE_NAME* root = ns.get_root();
    long long written = 0;
    for (const POWER_UP_ROW& row : rows) {
        if (written >= limit) break;
        const HDB_INSTANCE_NAME* base = ns.get_instance_name(row.base_id);
        if (base == nullptr) continue;
        std::string path;
        base->get_hierarchy_path(root, path, false, 0);
        path = vesk_prefixed_hpath(settings.path_prefix, "|" + path, HDB_HPATH_FORMAT_NO_LEADING_BAR);
        std::vector<std::string> cells{path, path + row.outer_suffix + row.inner_suffix, power_up_text(row.power_up),
                                       derived_text(row.derived)};
        if (settings.no_initialization) cells.push_back(settings.pr_partition ? "Yes" : "No");
        table.add_row(cells);
        ++written;
    }
    if (written == 0) return;
    const bool as_error = HDB_DERIVED_OPTION<1, 0>::get_single_option(
                              nullptr, ACF_VARIABLE_TYPE_INITIAL_VALUE_WARNING_AS_ERROR, settings.project)
                              .value_or(false);
    if (settings.no_initialization)
        post_to_default_report(
            VESK_MSG::WVESK_NO_HIPI_INITIALIZATION_FLOW_NOT_RESPECT_POWERUP_STATES(root, settings.partition_name), false);
    post_to_default_report(VESK_MSG::WVESK_FOUND_INITIAL_CONDITIONS_IN_PR_PARTITION(root, settings.partition_name),
                           as_error);
}

// The title names the partition, and its kind outside the no-initialization
// flow, where only the kinds are reported.
std::string table_title(const TABLE_SETTINGS& settings) {
    const std::string quoted = "\"" + settings.partition_name + "\"";
    if (settings.no_initialization) return "Registers with Explicit Power-Up Settings for Partition " + quoted;
    return "Registers with Explicit Power-Up Settings for " + settings.partition_kind + " Partition " + quoted;
}

// The namespace of the partition's names: that of its first named node.
const HDB_NAMESPACE* names_of(const CDB_SGATE_NETLIST& netlist) {
    for (CDB_SGATE_NODE* node : netlist.nodes())
        if (node != nullptr && node->get_instance_name() != nullptr) return node->get_instance_name()->get_namespace();
    return nullptr;
}

}  // namespace

void VESK_REPORTER::vesk_create_pr_initial_conditions_report(const OPTIONS&) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "vesk_create_pr_initial_conditions_report");
    CMP_FACADE* facade = m_stage ? m_stage->get_compiler_facade() : nullptr;
    TARN_DESIGN* design = m_stage ? m_stage->get_current_design() : nullptr;
    if (facade == nullptr || design == nullptr) return;
    const HDB_NAMESPACE* project = facade->get_global_namespace();
    const bool no_initialization =
        HDB_DERIVED_OPTION<1, 0>::get_single_option(nullptr, ACF_VARIABLE_TYPE_NO_INITIALIZATION_FLOW, project)
            .value_or(false);
    // Outside the no-initialization flow only a design with
    // partial-reconfiguration partitions has anything to report.
    if (!no_initialization && TARN_DESIGN_UTILS::get_pr_partitions(*design).empty()) return;
    const std::string block = facade->get_vesk_current_partition();
    TARN_PARTITION* partition = design->get_partition(block);
    if (partition == nullptr)
        VESK_INTERNAL_ERROR(vesk_safe_sprintf("Couldn't find partition with block name \"%s\".", block.c_str()));
    const bool pr_partition = partition->is_pr_partition();
    if (!pr_partition && !no_initialization) return;
    // Only partitions that are not PR partitions leave out the maker's IP.
    const bool skip_ip = !pr_partition && cfg_is_on("vesk_skip_ip_when_reporting_power_up_cares");
    RDB_FOLDER_OBJECT* folder = mirv_get_current_synthesis_sub_folder();
    if (folder == nullptr) VESK_INTERNAL_ERROR("report_folder != nullptr");

    const TABLE_SETTINGS settings{project,
                                  pr_partition,
                                  no_initialization,
                                  partition->is_reserved_core_partition() ? "Reserved Core" : "PR",
                                  partition->get_name(),
                                  vesk_partition_path_prefix(*partition)};
    const std::string title = table_title(settings);
    CDB_SGATE_LOMB_MODEL* model = m_stage->get_sgate_model_for_partition(*partition);
    const CDB_SGATE_NETLIST* netlist = model ? model->get_sgate_netlist() : nullptr;
    if (netlist == nullptr || netlist->node_count() == 0) return;
    const HDB_NAMESPACE* ns = names_of(*netlist);
    if (ns == nullptr) return;

    std::vector<POWER_UP_REGISTER> registers;
    collect_power_up_registers(*netlist, registers, skip_ip);
    const std::vector<POWER_UP_ROW> rows = group_power_up_bus_names(registers, *ns);
    if (rows.empty()) return;
    folder->remove_object(title);
    std::vector<std::string> header{"Entity", "Register Name", "Power-Up Setting", "Derived from Assignment"};
    if (no_initialization) header.push_back("Is in a " + settings.partition_kind + " Partition");
    RDB_TABLE_OBJECT* table = rdb_create_table(folder, title, header);
    vesk_debug_msg(2, "%s",
                   no_initialization ? "Looking for registers with power-up" : "Looking for PR registers with power-up");
    print_power_up_table(*table, rows, *ns, settings);
}
