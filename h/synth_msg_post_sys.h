// Posting a built message, the one way every synth library does it. Each
// function takes the message (null or a null message posts nothing), posts
// it to the default report with the place attached and deletes it; the
// result says whether anything was posted.
//
// A library names its own copies with SYNTH_DEFINE_MSG_POSTING(prefix):
//   prefix_post(msg)                   no place
//   prefix_post_at(msg, file, line)    a source file and line (line 0: the whole file)
//   prefix_post_at_iname(msg, iname)   the instance name's source location, when it has one
//   prefix_post_at_node(msg, node)     the location of the node's instance name
#pragma once

#include <string>

#include "hdb/hdb.h"
#include "msg/msg.h"
#include "sgate/sgate.h"

namespace synth_msg_post {

inline bool post(MSG_POST* msg) { return msg_post(msg); }

inline bool post_at(MSG_POST* msg, const std::string& file, int line) {
    return file.empty() ? msg_post(msg) : msg_post_at(msg, file, line);
}

inline bool post_at_iname(MSG_POST* raw, const HDB_INSTANCE_NAME* iname) {
    if (!iname || !iname->has_location()) return msg_post(raw);
    return post_at(raw, iname->get_location_file(), iname->get_location_line());
}

inline bool post_at_node(MSG_POST* raw, const CDB_SGATE_NODE* node) {
    return post_at_iname(raw, node ? node->get_instance_name() : nullptr);
}

}  // namespace synth_msg_post

#define SYNTH_DEFINE_MSG_POSTING(PREFIX)                                                           \
    inline bool PREFIX##_post(MSG_POST* msg) { return synth_msg_post::post(msg); }                 \
    inline bool PREFIX##_post_at(MSG_POST* msg, const std::string& file, int line) {               \
        return synth_msg_post::post_at(msg, file, line);                                           \
    }                                                                                              \
    inline bool PREFIX##_post_at_iname(MSG_POST* msg, const HDB_INSTANCE_NAME* iname) {            \
        return synth_msg_post::post_at_iname(msg, iname);                                          \
    }                                                                                              \
    inline bool PREFIX##_post_at_node(MSG_POST* msg, const CDB_SGATE_NODE* node) {                 \
        return synth_msg_post::post_at_node(msg, node);                                            \
    }
