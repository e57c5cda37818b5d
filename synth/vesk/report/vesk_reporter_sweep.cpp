// The table "Hierarchies Optimized Away During Sweep": one row per module
// instance that the quick sweep removed whole (or per group of identical
// instances of one entity), the maker's IP cores and what lies below them
// left out, the number of rows limited by a project setting.
#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "acf/acf.h"
#include "cfg/cfg.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "ipman/ipman.h"
#include "mirv/mirv.h"
#include "passes/vesk_quick_sweep.h"
#include "rdb/rdb.h"
#include "stage/vesk_report_paths.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_utils.h"
#include "tarn/tarn.h"
#include "vesk_reporter.h"

namespace {

using RECORD = VESK_SYNTHESIZED_AWAY_MODULE_INFO;
// Hierarchy path to 1 when it is an IP core of the maker or lies below one.
using IP_MAP = std::unordered_map<std::string, int>;

const char* const kTableName = "Hierarchies Optimized Away During Sweep";
// Used when the project does not set them.
constexpr long long kDefaultMaxRows = 5000;
constexpr bool kDefaultGrouping = false;

bool report_maker_ips() {
    static const CFG_CACHED_SWITCH on("vesk_enable_report_Brennic_IPs", false);
    return on;
}

std::vector<std::string> header_of(bool grouping) {
    std::vector<std::string> counts = {"Number of Gates before Sweep", "Number of Combinational Logic Gates",
                                       "Number of Registers",          "Number of RAMs",
                                       "Number of Multipliers",        "Number of Other Logic Gates"};
    std::vector<std::string> header = grouping ? std::vector<std::string>{"Entity Name", "Number of Instances"}
                                               : std::vector<std::string>{"Hierarchy Name", "Entity Name"};
    header.insert(header.end(), counts.begin(), counts.end());
    if (grouping) header.push_back("Sample Hierarchy Name");
    return header;
}

// The design's hierarchy: the namespace of its top partition.
HDB_NAMESPACE* design_namespace() {
    TARN_DESIGN* design = TARN_ROOT::get().get_design();
    TARN_PARTITION* top = design ? design->get_top_partition() : nullptr;
    return top ? top->get_hdb() : nullptr;
}

// Every path of the maker's IP records gets the value 1 (each path its own
// key, set rather than counted, so shared and multi-instance IP are hidden).
void collect_ip_cores(IP_MAP& ips) {
    HDB_NAMESPACE* ns = design_namespace();
    IPMAN_IP_INFO_MANAGER* manager = IPMAN_IP_INFO_MANAGER::get_ip_info_manager();
    if (manager == nullptr) VESK_INTERNAL_ERROR("ip_info_mgr != nullptr");
    if (ns == nullptr || ns->get_root() == nullptr) return;
    for (const IPMAN_IP_INFO& info : manager->get_ip_info_under_instance(ns, ns->get_root())) {
        std::string vendor = info.vendor_name();
        if (vendor.find(IPMAN_BRENNIC_STR) != std::string::npos) vendor = IPMAN_CORVANT_STR;
        if (vendor != IPMAN_BRENNIC_STR && vendor != IPMAN_CORVANT_STR) continue;
        for (const std::string& path : info.hpaths()) ips[path] = 1;
    }
}

// Marks every record's path, and the paths between it and an IP core above
// it, as the maker's IP. Sorts the records by path, descending.
void mark_below_ip_cores(std::vector<RECORD>& records, IP_MAP& ips, const VESK_DESIGN_PATHS& paths) {
    if (ips.empty()) return;
    std::sort(records.begin(), records.end(),
              [](const RECORD& a, const RECORD& b) { return a.hierarchy_name > b.hierarchy_name; });
    for (const RECORD& record : records) {
        std::vector<std::string> visited;
        bool below_ip = false;
        for (const HDB_INSTANCE_NAME* n = record.instance; n != nullptr && !below_ip; n = n->get_parent()) {
            const std::string path = paths.short_hpath(n, HDB_HPATH_FORMAT_SHORT);
            below_ip = ips[path] == 1;
            if (!below_ip) visited.push_back(path);
        }
        if (below_ip)
            for (const std::string& path : visited) ips[path] = 1;
    }
}

bool is_maker_ip(const RECORD& record, IP_MAP& ips, const VESK_DESIGN_PATHS& paths) {
    if (record.instance != nullptr) return ips[paths.short_hpath(record.instance, HDB_HPATH_FORMAT_SHORT)] == 1;
    return ips[record.hierarchy_name] == 1;
}

bool same_counts(const VESK_GATE_COUNTS& a, const VESK_GATE_COUNTS& b) {
    return a.registers == b.registers && a.rams == b.rams && a.multipliers == b.multipliers &&
           a.other_logic_gates == b.other_logic_gates && a.combinational_logic_gates == b.combinational_logic_gates;
}

// One record per group of instances of one entity with equal counts; the
// first member gives the sample hierarchy name and the gate total.
std::vector<RECORD> group_identical(const std::vector<RECORD>& records) {
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "grouping_identical_hierarchies");
    std::map<std::string, std::vector<RECORD>> groups;
    for (const RECORD& record : records) {
        std::vector<RECORD>& list = groups[record.entity_name];
        auto it = std::find_if(list.begin(), list.end(), [&](const RECORD& g) { return same_counts(g, record); });
        if (it != list.end()) {
            ++it->number_of_instances;
            continue;
        }
        RECORD group = record;
        group.instance = nullptr;
        group.number_of_instances = 1;
        list.push_back(group);
    }
    std::vector<RECORD> out;
    for (auto& [entity, list] : groups) out.insert(out.end(), list.begin(), list.end());
    return out;
}

// Largest gate total first, equal totals by entity; at most max_rows rows.
void print_rows(std::vector<RECORD>& rows, RDB_TABLE_OBJECT& table, size_t max_rows, bool grouping) {
    std::stable_sort(rows.begin(), rows.end(), [](const RECORD& a, const RECORD& b) {
        if (a.gates_before_sweep != b.gates_before_sweep) return a.gates_before_sweep > b.gates_before_sweep;
        return a.entity_name < b.entity_name;
    });
    if (rows.size() > max_rows) rows.resize(max_rows);
    for (const RECORD& r : rows) {
        std::vector<std::string> counts = {std::to_string(r.gates_before_sweep),
                                           std::to_string(r.combinational_logic_gates), std::to_string(r.registers),
                                           std::to_string(r.rams), std::to_string(r.multipliers),
                                           std::to_string(r.other_logic_gates)};
        std::vector<std::string> cells = grouping ? std::vector<std::string>{r.entity_name,
                                                                             std::to_string(r.number_of_instances)}
                                                  : std::vector<std::string>{r.hierarchy_name, r.entity_name};
        cells.insert(cells.end(), counts.begin(), counts.end());
        if (grouping) cells.push_back(r.hierarchy_name);
        table.add_row(cells);
    }
}

std::string footer_of(size_t rows, long long max_rows, bool grouping) {
    std::string footer;
    if (static_cast<long long>(rows) > max_rows)
        footer = "Displaying " + std::to_string(max_rows) + " of " + std::to_string(rows) +
                 " optimized away hierarchies. To change the number of hierarchies reported, set the \"Number of "
                 "Optimized Away Hierarchies Reported in Synthesis Report\" option.";
    if (grouping)
        footer += std::string(footer.empty() ? "" : "\n") +
                  "Identical instances of the same entity are grouped in one row. To show each instance separately, "
                  "set the \"Group Identical Hierarchies in Optimized Away Hierarchies Report\" option to Off.";
    return footer;
}

// A child partition's records name hierarchies relative to the partition:
// they get the partition's path in the design.
void name_in_design(std::vector<RECORD>& records, const VESK_DESIGN_PATHS& paths) {
    for (RECORD& record : records)
        if (record.instance != nullptr && !paths.prefix_of(record.instance->get_namespace()).empty())
            record.hierarchy_name = paths.short_hpath(record.instance, HDB_HPATH_FORMAT_NO_LEADING_BAR);
}

}  // namespace

void VESK_REPORTER::vesk_create_synthesized_away_modules_report(CMP_FACADE* facade, std::vector<RECORD>& records) {
    if (records.empty()) return;
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "vesk_create_synthesized_away_modules_report");
    // The two settings are project-wide assignments.
    const HDB_NAMESPACE* ns = facade ? facade->get_global_namespace() : nullptr;
    const long long max_rows =
        HDB_DERIVED_OPTION<4, 0>::get_single_option(nullptr, ACF_VARIABLE_TYPE_OPTIMIZED_AWAY_ROWS, ns)
            .value_or(kDefaultMaxRows);
    if (max_rows < 1) {
        vesk_debug_msg(2, "%s", "The report will not be generated for a value of zero or lower");
        return;
    }
    const bool grouping =
        HDB_DERIVED_OPTION<1, 0>::get_single_option(nullptr, ACF_VARIABLE_TYPE_GROUP_IDENTICAL_HIERARCHIES, ns)
            .value_or(kDefaultGrouping);
    RDB_FOLDER_OBJECT* synth_folder = mirv_get_synthesis_folder();
    if (synth_folder == nullptr) VESK_INTERNAL_ERROR("synth_folder");
    RDB_TABLE_OBJECT* table = rdb_create_table(synth_folder, kTableName, header_of(grouping));
    if (table == nullptr) VESK_INTERNAL_ERROR("entities_table");

    const VESK_DESIGN_PATHS paths(m_stage ? m_stage->get_current_design() : nullptr);
    name_in_design(records, paths);
    std::vector<RECORD> kept;
    if (report_maker_ips()) {
        kept = records;
    } else {
        IP_MAP ips;
        collect_ip_cores(ips);
        mark_below_ip_cores(records, ips, paths);
        for (const RECORD& record : records)
            if (!is_maker_ip(record, ips, paths)) kept.push_back(record);
        if (kept.empty()) return;
    }
    std::vector<RECORD> rows = grouping ? group_identical(kept) : kept;
    table->set_footer(footer_of(rows.size(), max_rows, grouping));
    print_rows(rows, *table, static_cast<size_t>(max_rows), grouping);
    vesk_post(VESK_MSG::WVESK_SYNTHESIS_HIERARCHIES_OPTIMIZED_AWAY_WARNING());
    records.clear();
}
