/*
 * Shortens "file:line" texts to project-relative form and builds message locations from a node's
 * instance name.
 */
#include "sutil/sutil_report_location.h"

#include "gen/gen.h"
#include "hdb/hdb.h"
#include "msg/msg.h"
#include "sgate/sgate.h"

void sutil_convert_to_relative_assignment_location_str(std::string& text) {
    // Searching from the right leaves earlier colons in the file part: "C:/p/a.v:12" splits before
    // "12", while "C:/p/a.v" has no digits after its colon and stays unchanged.
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return;
    // Only a decimal line after the last colon makes the text a location.
    if (colon + 1 == text.size() || text.find_first_not_of("0123456789", colon + 1) != std::string::npos) return;
    text = gen_get_relative_path_if_starts_with_project_dir(text.substr(0, colon)) + text.substr(colon);
}

std::unique_ptr<MSG_LOCATION_SCHEMA> sutil_get_location_schema(const CDB_SGATE_NODE* node) {
    HDB_INSTANCE_NAME* iname = node ? node->get_instance_name() : nullptr;
    if (!iname || !iname->has_location()) return nullptr;
    return std::make_unique<MSG_TEXT_LOCATION_SCHEMA>(iname->get_location_file(), iname->get_location_line());
}
