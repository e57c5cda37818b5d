/*
 * Directs built messages to a report and a source location. The two posting functions set the
 * report first, then post at the instance or design unit, or without a location when there is
 * none. The other functions split an origin text into file and line, or add a design-model
 * location to a message without posting it.
 */
#include "stage/vesk_msg_post.h"

#include <charconv>
#include <string>

#include "ddm/ddm.h"
#include "hdb/hdb.h"
#include "synth_nlutil.h"
#include "stage/vesk_msg.h"

namespace {

// The message goes to the report given (null: the default report).
MSG_POST* for_report(MSG_POST* msg, MSG_REPORT* report) {
    // A suppressed warning or info is a null message, which passes through untouched.
    if (msg) msg->set_report(report);
    return msg;
}

}  // namespace

bool vesk_post_msg_at_iname(MSG_POST* msg, HDB_INSTANCE_NAME** iname, MSG_REPORT* report) {
    return vesk_post_at_iname(for_report(msg, report), iname ? *iname : nullptr);
}

bool vesk_post_msg_at_design_unit(MSG_POST* msg, HDB_ENTITY** unit, MSG_REPORT* report) {
    for_report(msg, report);
    if (!unit || !*unit || !(*unit)->get_file()) return vesk_post(msg);
    MSG_TEXT_LOCATION_SCHEMA location((*unit)->get_file()->get_filename(), (*unit)->get_line());
    return msg_post(msg, &location);
}

void vesk_split_assignment_origin(const char* origin, std::string& file, int& line) {
    std::string text = origin ? origin : "";
    line = 0;
    // The last colon is used so that colons earlier in the path stay in the file name:
    // "C:/a.qsf:12" gives "C:/a.qsf" and 12.
    size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        file = text;
        return;
    }
    file = text.substr(0, colon);
    // Settings-file content is outside input: a line that is not a decimal
    // int leaves the location at the file alone instead of throwing.
    const char* first = text.c_str() + colon + 1;
    const char* last = text.c_str() + text.size();
    int value = 0;
    auto [end, ec] = std::from_chars(first, last, value);
    // The whole tail must be consumed: "a.qsf:12x", an empty tail or a number too large for int
    // leaves the line at 0.
    if (ec == std::errc() && end == last && first != last) line = value;
}

void vesk_add_instance_msg_location(MSG_POST* message, const DDM_INSTANCE* instance) {
    const DDM_SRC_LOCATION loc = instance ? instance->get_src_location() : DDM_SRC_LOCATION{};
    if (!loc.file.empty()) nlutil_add_msg_location(message, loc.file, loc.line);
}

void vesk_add_module_msg_location(MSG_POST* message, const DDM_MODULE* module) {
    const DDM_SRC_LOCATION loc = module ? module->get_src_location() : DDM_SRC_LOCATION{};
    if (!loc.file.empty()) nlutil_add_msg_location(message, loc.file, loc.line);
}
