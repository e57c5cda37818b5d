// Reporters of the primitive mapper: every report of one situation names
// the same things in the same order, is posted at the component's source
// location, and counts one error in the flow.
#include <string>

#include "dev/dev.h"
#include "hdb/hdb.h"
#include "msg/msg.h"
#include "sgate/sgate.h"
#include "asgn/vesk_name_processor.h"
#include "map/vesk_lmf_mapper.h"
#include "map/vesk_primitive_mapper_internal.h"
#include "partition/vesk_partition_internal.h"
#include "stage/vesk_msg.h"

namespace {

// The instance name's location, else the one the stage recorded for the
// component's name.
void post_at_component(VESK_PRIMITIVE_MAPPER_STATE& flow, const CDB_SGATE_COMPONENT* comp, MSG_POST* msg) {
    // The reporters below each post through here exactly once, which keeps the count at one error
    // per report; a reporter that also counted would add two.
    ++flow.m_error_count;
    HDB_INSTANCE_NAME* iname = comp->get_instance_name();
    // Without a table of name locations the instance name is used even if it is null or has no
    // location. The test also guards the dereference of m_name_locations below.
    if ((iname && iname->has_location()) || !flow.m_name_locations) {
        vesk_post_at_iname(msg, iname);
        return;
    }
    const MSG_LOCATION_SCHEMA* where =
        vesk_find_name_location(flow.m_string_table, *flow.m_name_locations, comp->get_string_name(), false);
    vesk_post_msg_at_location(msg, where, nullptr);
}

// Both fields are plain strings, so swapping them in a message call still compiles. The order
// differs between messages: some take the entity first, others the instance.
struct NAMES {
    std::string entity;
    std::string instance;
};

// The callee fills both strings through its arguments, entity first and then instance.
NAMES names_of(const CDB_SGATE_COMPONENT* comp) {
    NAMES n;
    vesk_component_entity_and_instance(comp, n.entity, n.instance);
    return n;
}

}  // namespace

// The register mapper calls this for a port that matches no known input or output, after letting
// pass device-wide ports tied high and unconnected input-only ports.
void vesk_report_nonexistent_port(VESK_PRIMITIVE_MAPPER_STATE& flow, const CDB_SGATE_COMPONENT* comp,
                                  const std::string& port) {
    NAMES n = names_of(comp);
    post_at_component(flow, comp, VESK_MSG::EVESK_NON_EXISTENT_PRIMITIVE_PORT(port, n.entity, n.instance));
}

// Names the entity and the family's user string; the instance is left out of the text, though the
// post location still comes from the component.
void vesk_report_io_bad_family(VESK_PRIMITIVE_MAPPER_STATE& flow, const CDB_SGATE_COMPONENT* comp) {
    NAMES n = names_of(comp);
    post_at_component(flow, comp, VESK_MSG::EVESK_IO_PRIMITIVE_BAD_FAMILY(n.entity, dstr_get_user_string(flow.m_family)));
}

// Raised by the register mapper for a PRN input that is connected but not tied high. An
// unconnected PRN is passed over without a report.
void vesk_report_illegal_register_port(VESK_PRIMITIVE_MAPPER_STATE& flow, const CDB_SGATE_COMPONENT* comp,
                                       const std::string& port) {
    NAMES n = names_of(comp);
    post_at_component(flow, comp, VESK_MSG::EVESK_ILLEGAL_WYS_DFFEAS_PORT(port, n.entity, n.instance));
}

// Shared by I/O settings and the register parameters POWER_UP and DONT_TOUCH. The value comes
// before the parameter name, and both are strings, so a swapped call would compile and misreport.
void vesk_report_bad_param_value(VESK_PRIMITIVE_MAPPER_STATE& flow, const CDB_SGATE_COMPONENT* comp,
                                 const std::string& value, const std::string& parameter) {
    NAMES n = names_of(comp);
    post_at_component(flow, comp, VESK_MSG::EVESK_IO_PRIMITIVE_BAD_PARAM_VALUE(value, parameter, n.instance));
}

// Takes the instance before the entity, the reverse of the nonexistent port report.
void vesk_report_missing_port_connection(VESK_PRIMITIVE_MAPPER_STATE& flow, const CDB_SGATE_COMPONENT* comp,
                                         const std::string& port) {
    NAMES n = names_of(comp);
    post_at_component(flow, comp, VESK_MSG::EVESK_IO_PRIMITIVE_MISSING_PORT_CONNECTION(port, n.instance, n.entity));
}

// The pin_kind text goes into the message as given, after the entity and the port.
void vesk_report_multiple_fanouts(VESK_PRIMITIVE_MAPPER_STATE& flow, const CDB_SGATE_COMPONENT* comp,
                                  const std::string& port, const std::string& pin_kind) {
    NAMES n = names_of(comp);
    post_at_component(flow, comp, VESK_MSG::EVESK_IO_PRIMITIVE_MULTIPLE_FANOUTS(n.entity, port, pin_kind));
}

// Used when the direction does not take a parameter, which includes names that map to no listed
// variable.
void vesk_report_bad_parameter(VESK_PRIMITIVE_MAPPER_STATE& flow, const CDB_SGATE_COMPONENT* comp,
                               const std::string& parameter) {
    NAMES n = names_of(comp);
    post_at_component(flow, comp, VESK_MSG::EVESK_IO_PRIMITIVE_BAD_PARAMETER(parameter, n.instance, n.entity));
}

// Reached through the NOT_SUPPORTED verdict, which the judge gives for the legacy variable
// whatever its value.
void vesk_report_param_not_supported(VESK_PRIMITIVE_MAPPER_STATE& flow, const CDB_SGATE_COMPONENT* comp,
                                     const std::string& parameter) {
    NAMES n = names_of(comp);
    post_at_component(flow, comp, VESK_MSG::EVESK_IO_PRIMITIVE_PARAM_NOT_SUPPORTED_FOR_FAMILY(
                                      parameter, n.entity, dstr_get_user_string(flow.m_family)));
}

// Reached when a location value starts with "PIN_". The message carries the instance and the
// family but not the value.
void vesk_report_exact_pin_location(VESK_PRIMITIVE_MAPPER_STATE& flow, const CDB_SGATE_COMPONENT* comp) {
    NAMES n = names_of(comp);
    post_at_component(flow, comp, VESK_MSG::EVESK_EXACT_PIN_LOCATION_NOT_SUPPORTED_FOR_FAMILY(
                                      n.instance, dstr_get_user_string(flow.m_family)));
}

// Called at most once per component by vesk_check_io_parameters, however many termination settings
// it carries. Assignments recorded before the call stay on the list.
void vesk_report_multiple_terminations(VESK_PRIMITIVE_MAPPER_STATE& flow, const CDB_SGATE_COMPONENT* comp) {
    NAMES n = names_of(comp);
    post_at_component(flow, comp, VESK_MSG::EVESK_IO_PRIMITIVE_MULTIPLE_TERMINATION_ASSIGNMENTS(n.instance, n.entity));
}

bool vesk_is_decimal_digits(const std::string& text) {
    // Signs, blanks and decimal points all fail: "12" passes, while "-3" fails at its first
    // character. Length is not limited, so a caller converting the text must handle overflow
    // itself.
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}
