// The "Report Parameters" and "Report Assignments" reports: for the
// partitions and instances that the options "partition" and "instance" name
// (names or wildcard patterns), the parameter values and the other source
// assignments of the instances, appended to the reporter's current table.
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "acf/acf.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_asgn_support.h"
#include "rdb/rdb.h"
#include "stage/vesk_report_paths.h"
#include "rusk/rusk.h"
#include "tarn/tarn.h"
#include "vesk_reporter.h"

namespace {

using STATE = VESK_RTL_STAGE::PARTITION_STATE;

// An instance pattern: a name compared whole, or a wildcard pattern.
class INSTANCE_FILTER {
public:
    explicit INSTANCE_FILTER(const std::string& pattern)
        : m_pattern(pattern), m_wildcard(gen_has_wildcard_chars(pattern)),
          m_expression(m_wildcard ? gen_wildcard_to_reg_expr(pattern) : pattern, true) {}
    bool passes(const std::string& path) const {
        return m_wildcard ? m_expression.match_exists(path) : path == m_pattern;
    }

private:
    std::string m_pattern;
    bool m_wildcard;
    RUSK_REGEXP m_expression;
};

std::string option_value(const VESK_REPORTER::OPTIONS& options, const std::string& key, const char* otherwise) {
    const std::string* value = options.find_value(key);
    return value ? *value : std::string(otherwise);
}

// A partition's instance: its root instance name, for the top the root of
// its names.
const HDB_INSTANCE_NAME* partition_iname(const TARN_PARTITION& partition) {
    if (const HDB_INSTANCE_NAME* iname = partition.get_instance_name()) return iname;
    const HDB_NAMESPACE* names = partition.get_hdb();
    return names ? names->get_root() : nullptr;
}

// The partitions a pattern names: the one of that name, or every partition
// whose instance path matches, in tree order.
std::vector<TARN_PARTITION*> partitions_named(TARN_DESIGN& design, const std::string& pattern) {
    std::vector<TARN_PARTITION*> list;
    if (!gen_has_wildcard_chars(pattern)) {
        if (TARN_PARTITION* p = design.get_partition(pattern)) list.push_back(p);
        return list;
    }
    TARN_PARTITION* top = design.get_top_partition();
    if (top == nullptr) return list;
    const RUSK_REGEXP expression(gen_wildcard_to_reg_expr(pattern), true);
    for (TARN_PARTITION* p : top->sub_tree()) {
        const HDB_INSTANCE_NAME* iname = partition_iname(*p);
        if (iname && expression.match_exists(iname->get_short_hpath(HDB_HPATH_FORMAT_SHORT))) list.push_back(p);
    }
    return list;
}

// What the rows of one partition need: the instance filter and the path of
// the partition in the design, which its own names are relative to.
struct PARTITION_SCOPE {
    const INSTANCE_FILTER& filter;
    std::string prefix;

    std::string path_of(const HDB_INSTANCE_NAME* iname) const {
        return vesk_prefixed_hpath(prefix, iname->get_short_hpath(HDB_HPATH_FORMAT_SHORT), HDB_HPATH_FORMAT_SHORT);
    }
    bool lists(const HDB_INSTANCE_NAME* iname) const {
        return iname != nullptr && !iname->is_from_encrypted_file() && !iname->is_from_encrypted_brennic_ip() &&
               filter.passes(path_of(iname));
    }
};

// Where an assignment applies: the targets (and sources) of its generated
// options; an assignment whose options were never generated applies to its
// target text below each instance of the component (the instance itself
// without target text).
std::vector<std::pair<const HDB_INSTANCE_NAME*, const HDB_INSTANCE_NAME*>> applications(
    const HDB_SOURCE_COMPONENT& component, const HDB_ASSIGNMENT& assignment) {
    std::vector<std::pair<const HDB_INSTANCE_NAME*, const HDB_INSTANCE_NAME*>> found;
    for (auto option = assignment.begin_generated_option(); option != assignment.end_generated_option(); ++option)
        found.emplace_back((*option)->cast_target_to_iname(), (*option)->cast_source_to_iname());
    const HDB_INSTANCE_NAME* root = component.get_namespace()->get_root();
    if (!found.empty() || root == nullptr) return found;
    std::vector<HDB_INSTANCE_NAME*> names = root->descendants();
    names.insert(names.begin(), const_cast<HDB_INSTANCE_NAME*>(root));
    const std::string& target = assignment.get_target_str();
    const std::string& source = assignment.get_source_str();
    for (const HDB_INSTANCE_NAME* instance : names) {
        if (instance->get_source_component() != &component) continue;
        const HDB_INSTANCE_NAME* to = target.empty() ? instance : instance->find_in_descendants(target);
        if (to != nullptr) found.emplace_back(to, source.empty() ? nullptr : instance->find_in_descendants(source));
    }
    return found;
}

// The rows of one source component; the first cell ("Partition") is given.
using ROW_ADDER = void (*)(const HDB_SOURCE_COMPONENT&, const PARTITION_SCOPE&, std::vector<std::string> row,
                           RDB_TABLE_OBJECT&);

void add_section_parameter_rows(const HDB_SECTION& parameters, const PARTITION_SCOPE& scope,
                                const std::vector<std::string>& row_start, RDB_TABLE_OBJECT& table) {
    std::vector<std::string> row = row_start;
    for (const auto& assignment : parameters.all_assignments()) {
        if (!assignment->is_parameter()) continue;
        for (const auto& option : assignment->options()) {
            const HDB_INSTANCE_NAME* target = option->cast_target_to_iname();
            if (!scope.lists(target)) continue;
            row[1] = scope.path_of(target);
            row[2] = assignment->get_name();
            row[3] = assignment->get_value_str();
            row[4] = acf_variable_type_to_string(assignment->get_type());
            table.add_row(row);
        }
    }
}

// The sections holding a component's parameter assignments: the parameter
// sub-section of its own section, and the entity section of its name that
// the component makes when it creates an assignment itself (the parameters
// elaboration registers on instances).
std::vector<const HDB_SECTION*> parameter_sections(const HDB_SOURCE_COMPONENT& component) {
    std::vector<const HDB_SECTION*> sections;
    const HDB_SECTION* own = hdb_find_component_section(&component);
    if (const HDB_SECTION* sub = own ? own->find_section(ACF_SECTION_TYPE_ENTITY, "") : nullptr) sections.push_back(sub);
    if (const HDB_SECTION* made = component.get_namespace()->find_section(ACF_SECTION_TYPE_ENTITY, component.get_name()))
        sections.push_back(made);
    return sections;
}

void add_parameter_rows(const HDB_SOURCE_COMPONENT& component, const PARTITION_SCOPE& scope,
                        std::vector<std::string> row, RDB_TABLE_OBJECT& table) {
    for (const HDB_SECTION* parameters : parameter_sections(component))
        add_section_parameter_rows(*parameters, scope, row, table);
}

void add_assignment_rows(const HDB_SOURCE_COMPONENT& component, const PARTITION_SCOPE& scope,
                         std::vector<std::string> row, RDB_TABLE_OBJECT& table) {
    const HDB_SECTION* own = hdb_find_component_section(&component);
    if (own == nullptr) return;
    for (HDB_SUBSECTION_ITERATOR it(own, 0); !it.done(); ++it)
        for (const auto& assignment : (*it)->all_assignments()) {
            if (!assignment->test_flag(HDB_ASSIGNMENT::FLAG_SYSTEM_MADE) || assignment->is_parameter()) continue;
            for (const auto& [target, source] : applications(component, *assignment)) {
                if (!scope.lists(target)) continue;
                row[1] = scope.path_of(target);
                row[2] = assignment->get_name();
                row[3] = assignment->get_value_str();
                row[4] = source ? scope.path_of(source) : "-";
                row[5] = assignment->get_target_str().empty() ? "-" : assignment->get_target_str();
                table.add_row(row);
            }
        }
}

// The part both reports share: header, filters, partitions, components.
bool fill_assignment_table(VESK_RTL_STAGE* stage, RDB_TABLE_OBJECT* table, const VESK_REPORTER::OPTIONS& options,
                           const std::vector<std::string>& header, ROW_ADDER add_rows) {
    if (stage == nullptr || table == nullptr) return false;
    table->set_columns(header);
    const INSTANCE_FILTER filter(option_value(options, "instance", "*"));
    const std::string* pattern = options.find_value("partition");
    TARN_DESIGN* design = stage->get_current_design();
    if (pattern == nullptr || design == nullptr) return true;
    for (TARN_PARTITION* partition : partitions_named(*design, *pattern)) {
        if (stage->get_partition_state(*partition) == STATE::DISSOLVED) continue;
        std::vector<std::string> row(header.size());
        const HDB_INSTANCE_NAME* iname = partition_iname(*partition);
        row[0] = iname ? iname->get_short_hpath(HDB_HPATH_FORMAT_SHORT) : std::string();
        const HDB_NAMESPACE* names = partition->get_hdb();
        if (names == nullptr) continue;
        const PARTITION_SCOPE scope{filter, vesk_partition_path_prefix(*partition)};
        for (const HDB_SOURCE_COMPONENT* component : names->get_components())
            if (component != nullptr) add_rows(*component, scope, row, *table);
    }
    return true;
}

}  // namespace

bool VESK_REPORTER::report_parameters(const OPTIONS& options) {
    return fill_assignment_table(m_stage, get_current_table(), options,
                                 {"Partition", "Instance", "Parameter", "Value", "Type"}, add_parameter_rows);
}

bool VESK_REPORTER::report_source_assignments(const OPTIONS& options) {
    return fill_assignment_table(m_stage, get_current_table(), options,
                                 {"Partition", "Instance", "Assignment", "Value", "From", "To"}, add_assignment_rows);
}
