/*
 * Posts a message after attaching the best source location its subject offers: an instance name, a
 * design unit or an assignment. Each posting function ends in post_and_delete, with or without a
 * location, so the message is consumed on every path and the caller must not touch it afterwards.
 */
#include "analysis/vesk_analysis_msg_post.h"

#include <charconv>
#include <cstring>
#include <memory>
#include <string>

#include "hdb/hdb.h"
#include "msg/msg.h"

namespace {

bool post_and_delete(MSG_POST* msg, MSG_REPORT* report) {
    if (!msg) return false;
    msg->set_report(report);
    // Read before the post and the delete, since the result is still needed once the message is
    // gone.
    bool posted = !msg->is_null();
    msg->post();
    delete msg;
    return posted;
}

}  // namespace

bool vesk_post_msg_at_iname(MSG_POST* msg, HDB_INSTANCE_NAME** iname, MSG_REPORT* report) {
    // A missing instance or location does not stop the message; it is posted without a place.
    if (msg && iname && *iname && (*iname)->has_location()) {
        MSG_TEXT_LOCATION_SCHEMA location((*iname)->get_location_file(), (*iname)->get_location_line(), 0);
        msg->add_location(location.get_unmodified_source(), &location, std::string(), std::string());
    }
    return post_and_delete(msg, report);
}

bool vesk_post_msg_at_design_unit(MSG_POST* msg, HDB_ENTITY** unit, MSG_REPORT* report) {
    if (msg && unit && *unit && (*unit)->get_file()) {
        MSG_TEXT_LOCATION_SCHEMA location((*unit)->get_file()->get_filename(), (*unit)->get_line(), 0);
        msg->add_location(location.get_unmodified_source(), &location, std::string(), std::string());
    }
    return post_and_delete(msg, report);
}

void vesk_split_assignment_origin(const char* origin, std::string& file, int& line) {
    std::string text = origin ? origin : "";
    line = 0;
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
    if (ec == std::errc() && end == last && first != last) line = value;
}

bool vesk_post_msg_at_assignment(MSG_POST* msg, HDB_ASSIGNMENT** assignment, MSG_REPORT* report) {
    std::unique_ptr<MSG_TEXT_LOCATION_SCHEMA> location;
    if (msg && assignment && *assignment && !(*assignment)->get_origin_str().empty()) {
        std::string file;
        int line = 0;
        vesk_split_assignment_origin((*assignment)->get_origin_str().c_str(), file, line);
        location = std::make_unique<MSG_TEXT_LOCATION_SCHEMA>(file, line, 0);
        msg->add_location(file, location.get(), std::string(), std::string());
    }
    return post_and_delete(msg, report);
}
