#include "hdl/hdl_msg.h"

#include <memory>

MSG_POST* hdl_message(int type, const std::string& id, const std::string& text) {
    MSG_POST* msg = type == MSG_POST_TYPE_ERROR     ? static_cast<MSG_POST*>(new MSG_E)
                    : type == MSG_POST_TYPE_WARNING ? static_cast<MSG_POST*>(new MSG_W)
                                                    : static_cast<MSG_POST*>(new MSG_I);
    msg->fill_args(("%1!s!/" + id).c_str(), {MSG_BASE::to_arg(text)});
    return msg;
}

bool hdl_post(MSG_POST* msg) { return hdl_post_at(msg, std::string(), 0); }

bool hdl_post_at(MSG_POST* msg, const std::string& file, int line) {
    return file.empty() ? msg_post(msg) : msg_post_at(msg, file, line);
}
