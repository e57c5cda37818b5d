// The internal error a call raises, as "condition @file:line"; empty when
// the call returns normally.
#pragma once

#include <functional>
#include <string>

#include "msg/msg.h"

inline std::string internal_error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        return e.condition + " @" + e.file + ":" + std::to_string(e.line);
    }
    return "";
}
