// I/O settings written as parameters of an I/O primitive: each names an
// assignment variable; the variables a direction takes are checked and
// recorded as assignments on the primitive's instance (the caller hands
// them to the source-level assignment processing), the others reported.
#include <string>
#include <vector>

#include "acf/acf.h"
#include "dev/dev.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "sgate/sgate.h"
#include "map/vesk_lmf_mapper.h"
#include "map/vesk_primitive_mapper_internal.h"
#include "stage/vesk_utils.h"

namespace {

// Turns the parameters of one I/O primitive into assignments or error reports.
// vesk_check_io_parameters works out the direction and the target path, maps each parameter name
// to a variable, turns away those the direction does not take, and passes the rest through
// PARAMETER_CHECK to vesk_judge_io_parameter. The judge gets no flow and just returns a verdict;
// PARAMETER_CHECK acts on it by appending to the flow's assignment list or calling a reporter.
// Direction values double as bit positions in the masks of accepted_directions, so renumbering
// them changes which settings are accepted.
enum DIRECTION : int { DIR_INPUT = 0, DIR_OUTPUT = 1, DIR_BIDIR = 2 };

// Assignment variables of I/O settings.
enum : int {
    VAR_LOCATION = 208, VAR_CURRENT_STRENGTH = 932, VAR_TERMINATION = 934, VAR_LEGACY = 955, VAR_IO_STANDARD = 957,
    VAR_INPUT_TERMINATION_SETTING = 963, VAR_ON_OFF = 966, VAR_INPUT_TERMINATION = 1107, VAR_OUTPUT_TERMINATION = 1108,
    VAR_PIN_NUMBER = 1110,
};

// Which directions take a variable: bit 0 input, bit 1 output, bit 2 bidirectional.
int accepted_directions(int variable) {
    // With mask 6 (binary 110), output gives 6 & 2 = 2 and bidirectional 6 & 4 = 4, so both are
    // accepted, while input gives 6 & 1 = 0. An unlisted variable gets 0, which no direction
    // passes.
    switch (variable) {
    case VAR_LOCATION:
    case VAR_TERMINATION:
    case VAR_IO_STANDARD:
    case VAR_INPUT_TERMINATION_SETTING:
    case VAR_ON_OFF: return 7;
    case VAR_CURRENT_STRENGTH:
    case VAR_LEGACY:
    case VAR_PIN_NUMBER: return 6;
    case VAR_INPUT_TERMINATION:
    case VAR_OUTPUT_TERMINATION: return 4;
    default: return 0;
    }
}

// A type not listed here falls through to bidirectional without an error, so callers must pass I/O
// primitive types.
int direction_of(int type) {
    if (type == 78 || type == 83) return DIR_INPUT;
    if (type == 79 || type == 80 || type == 84) return DIR_OUTPUT;
    return DIR_BIDIR;
}

bool is_none(const std::string& value) { return gen_stricmp(value.c_str(), "none") == 0; }

// The instance a component stands for, as a path below the block: the
// entity part ("entity:") of each level dropped. Elaboration names a
// component by its instance path, with or without entity parts; a setting
// recorded for the last level alone would miss an instance that sits in a
// hierarchy below the block.
std::string instance_path(const std::string& component_name) {
    std::string path;
    // Levels "buf:a" and "b" give "a|b". The cut is at the first colon, so "x:y:z" keeps "y:z".
    for (const std::string& level : hdb_split_path(component_name)) {
        if (level.empty()) continue;
        const size_t colon = level.find(':');
        if (!path.empty()) path += '|';
        path += colon == std::string::npos ? level : level.substr(colon + 1);
    }
    return path;
}

// Context for checking one component. It refers to the flow and the component without owning them,
// so it must not outlive either. vesk_check_io_parameters brace-initialises it in field order.
struct PARAMETER_CHECK {
    VESK_PRIMITIVE_MAPPER_STATE& flow;
    const CDB_SGATE_COMPONENT* comp;
    int direction;
    std::string target;

    void record(int variable, const std::string& value) {
        if (variable == ACF_VARIABLE_TYPE_NONE) VESK_INTERNAL_ERROR("acf_type != ACF_VARIABLE_TYPE_NONE");
        // A setting that names no instance would land on the whole block.
        if (target.empty()) return;
        flow.m_assignment_list->push_back(VESK_PRIMITIVE_ASSIGNMENT{target, variable, value});
    }

    void check(int variable, const std::string& name, const std::string& value) {
        VESK_IO_PARAMETER_VERDICT verdict = vesk_judge_io_parameter(variable, value, direction);
        switch (verdict.kind) {
        case VESK_IO_PARAMETER_VERDICT::IGNORED: return;
        case VESK_IO_PARAMETER_VERDICT::RECORD:
            // A generic termination on a bidirectional primitive yields variables 1107 and 1108,
            // hence two assignments with the same value.
            for (int v : verdict.variables) record(v, value);
            return;
        case VESK_IO_PARAMETER_VERDICT::BAD_VALUE: return vesk_report_bad_param_value(flow, comp, value, name);
        case VESK_IO_PARAMETER_VERDICT::EXACT_PIN: return vesk_report_exact_pin_location(flow, comp);
        case VESK_IO_PARAMETER_VERDICT::NOT_SUPPORTED: return vesk_report_param_not_supported(flow, comp, name);
        }
    }
};

}  // namespace

VESK_IO_PARAMETER_VERDICT vesk_judge_io_parameter(int variable, const std::string& value, int direction) {
    using V = VESK_IO_PARAMETER_VERDICT;
    auto record = [&](int v) { return V{V::RECORD, {v}}; };
    const V bad{V::BAD_VALUE, {}};
    // For the two exceptions "none" goes on to their own cases: a pin number then fails the digit
    // test and is a bad value, and the legacy setting is still answered as not supported.
    const bool ignored = is_none(value) && variable != VAR_PIN_NUMBER && variable != VAR_LEGACY;
    if (ignored) return V{V::IGNORED, {}};
    switch (variable) {
    case VAR_INPUT_TERMINATION_SETTING:
    case VAR_ON_OFF:
        if (!gen_stricmp(value.c_str(), "on") || !gen_stricmp(value.c_str(), "off")) return record(variable);
        return bad;
    case VAR_INPUT_TERMINATION:
    case VAR_OUTPUT_TERMINATION: return vesk_is_legal_termination_value(value) ? record(variable) : bad;
    case VAR_PIN_NUMBER: return vesk_is_decimal_digits(value) ? record(variable) : bad;
    case VAR_IO_STANDARD: return dstr_exists_dev_io_standard_enum_by_string(value) ? record(variable) : bad;
    case VAR_CURRENT_STRENGTH: return dstr_exists_dev_current_strength_enum_by_string(value) ? record(variable) : bad;
    case VAR_LOCATION:
        // rfind from position 0 tests the start of the value alone, so "PIN_7" is an exact pin
        // while a location with "PIN_" further in is recorded.
        if (value.rfind("PIN_", 0) == 0) return V{V::EXACT_PIN, {}};
        return record(variable);
    case VAR_TERMINATION: {
        V verdict{V::RECORD, {}};
        // The generic termination is recorded under the variables of the direction, not under 934
        // itself. An unexpected direction raises the internal error even when the value is bad, as
        // this runs before the value test.
        vesk_io_direction_variables(direction, verdict.variables);
        if (!vesk_is_legal_termination_value(value)) return bad;
        return verdict;
    }
    case VAR_LEGACY: return V{V::NOT_SUPPORTED, {}};
    // Each variable listed in accepted_directions has a case above. One added there without a case
    // here would pass the filter in vesk_check_io_parameters and end in this error.
    default: VESK_INTERNAL_ERROR("Unexpected parameter name!");
    }
}

// The direction is a shift count and must be 0 to 2. Variable 1107 has mask 4, so direction 2
// gives true and 0 or 1 give false.
bool vesk_io_direction_takes(int variable, int direction) { return accepted_directions(variable) & (1 << direction); }

bool vesk_is_legal_termination_value(const std::string& value) {
    // This test guards just the search through the three lists; a value that fails it, or matches
    // no entry, can still be legal through the impedance lookup below.
    if (acf_user_string_to_enum_type_enum(value) > 0)
        for (int variable : {934, 935, 936})
            for (const std::string& legal : acf_get_variable_enum_value_types(variable, false, DEV_FAMILY_GENERIC))
                if (!gen_stricmp(legal.c_str(), value.c_str())) return true;
    return dstr_exists_dev_oct_impedance_matching_enum_by_string(value);
}

// Appends without clearing, so the caller supplies an empty vector if it wants these variables
// alone.
void vesk_io_direction_variables(int direction, std::vector<int>& variables) {
    switch (direction) {
    case DIR_INPUT: variables.push_back(VAR_INPUT_TERMINATION); return;
    case DIR_OUTPUT: variables.push_back(VAR_OUTPUT_TERMINATION); return;
    case DIR_BIDIR:
        variables.push_back(VAR_INPUT_TERMINATION);
        variables.push_back(VAR_OUTPUT_TERMINATION);
        return;
    default: VESK_INTERNAL_ERROR("Unexpected primitive direction!");
    }
}

void vesk_check_io_parameters(VESK_PRIMITIVE_MAPPER_STATE& flow, const CDB_SGATE_COMPONENT* comp, int type) {
    PARAMETER_CHECK check{flow, comp, direction_of(type), instance_path(flow.m_component_name)};
    const bool bidir = check.direction == DIR_BIDIR;
    bool generic_termination = false, individual_termination = false;
    for (const CDB_SGATE_COMP_PARAM_ENTRY& p : comp->parameters()) {
        if (p.name.empty() || p.name[0] == ' ') continue;
        const int variable = acf_user_name_to_variable_type_enum(p.name);
        // This filter comes before the judge, so a setting the direction does not take is reported
        // by name and its value is not looked at. "lpm_type" is skipped silently.
        if (!(accepted_directions(variable) & (1 << check.direction))) {
            if (gen_stricmp(p.name.c_str(), "lpm_type") != 0) vesk_report_bad_parameter(flow, comp, p.name);
            continue;
        }
        check.check(variable, p.name, p.value);
        // Only bidirectional primitives take variables 1107 and 1108, so a clash with the generic
        // termination can arise only there. A value of "none" sets nothing and does not count.
        if (bidir && !is_none(p.value)) {
            generic_termination = generic_termination || variable == VAR_TERMINATION;
            individual_termination = individual_termination || variable == VAR_INPUT_TERMINATION ||
                                     variable == VAR_OUTPUT_TERMINATION;
        }
    }
    // Tested after the loop so that the order of the parameters does not matter and the clash is
    // reported once per component. The generic setting already covers both individual variables,
    // so the two forms would give one variable two assignments.
    if (generic_termination && individual_termination) vesk_report_multiple_terminations(flow, comp);
}
