// For tests that post messages: while it lives, messages are not printed
// and the default report starts empty; at its end the report is cleared and
// printing is back. Make it the first member of a test fixture (or of a
// test's scaffold) so that it outlives everything that may post.
#pragma once

#include <string>

#include "msg/msg.h"

class QUIET_MESSAGES {
public:
    QUIET_MESSAGES() {
        msg_set_output([](const std::string&) {});
        msg_get_default_report()->clear();
    }
    ~QUIET_MESSAGES() {
        msg_get_default_report()->clear();
        msg_set_output(nullptr);
    }
    QUIET_MESSAGES(const QUIET_MESSAGES&) = delete;
    QUIET_MESSAGES& operator=(const QUIET_MESSAGES&) = delete;
};
