/*
 * Gathers an assignment's fields through ACF_MGR_INPUT_PARAMETERS into one HDB_CREATE_ASGN_INFO,
 * then hands that to the section that will hold the new assignment.
 */
#include "hdb/hdb_cap_assignment_maker.h"

#include "acf/acf.h"
#include "acf/acf_manager.h"
#include "hdb/hdb.h"

HDB_CAP_ASSIGNMENT_MAKER::RESULT HDB_CAP_ASSIGNMENT_MAKER::make(const ACF_ASSIGNMENT& assignment) const {
    if (m_ns == nullptr || acf_find_variable(assignment.get_type()) == nullptr) return {};
    ACF_MGR_INPUT_PARAMETERS input;
    assignment.fill_in_input_parameter(input);
    HDB_CREATE_ASGN_INFO info;
    info.variable = input.get_variable_type();
    info.value = input.get_value_string();
    info.entity = input.get_entity_name();
    for (const auto& [type, value] : input.get_arguments()) info.add_argument(type, value);
    // An entity for which no component comes back falls through to the global section; its name
    // still stays in info.entity.
    HDB_SOURCE_COMPONENT* component = info.entity.empty() ? nullptr : m_ns->get_component(info.entity, false);
    if (component != nullptr) {
        info.section_kind = ACF_SECTION_TYPE_ENTITY;
        return {component->create_assignment(info)};
    }
    return {m_ns->get_global_section()->create_assignment(info)};
}
