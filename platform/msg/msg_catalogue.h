// Building blocks for the message catalogues of the synthesis libraries.
//
// A library keeps its catalogue as one X-macro table (a .def file) with one
// line per message ID: name, number, severity letter (E, W, I), severity
// level, text, and the kinds of the constructor's text arguments in
// placeholder order: S (string, passed on as its character data), I (int),
// U (unsigned). The macros below turn those kind lists into parameter lists,
// argument lists and a kind string, so the per-ID constructors, the
// registration arrays and the tests are all generated from the one table.
#pragma once

#include <cstddef>
#include <string>

#include "msg/msg.h"

#define MSG_CAT_CAT_(a, b) a##b
#define MSG_CAT_CAT(a, b) MSG_CAT_CAT_(a, b)

// Number of argument kinds (0 to 8).
#define MSG_CAT_NARGS_(_1, _2, _3, _4, _5, _6, _7, _8, N, ...) N
#define MSG_CAT_NARGS(...) MSG_CAT_NARGS_(__VA_ARGS__ __VA_OPT__(, ) 8, 7, 6, 5, 4, 3, 2, 1, 0)

// One parameter declaration per kind; parameters are named a1, a2, ...
#define MSG_CAT_PARAM_S(n) const std::string& a##n
#define MSG_CAT_PARAM_I(n) int a##n
#define MSG_CAT_PARAM_U(n) unsigned a##n

// The value handed to MSG_BASE::fill_args for each kind.
#define MSG_CAT_ARG_S(n) MSG_BASE::to_arg(a##n.c_str())
#define MSG_CAT_ARG_I(n) MSG_BASE::to_arg(a##n)
#define MSG_CAT_ARG_U(n) MSG_BASE::to_arg(a##n)

#define MSG_CAT_EACH_0(M)
#define MSG_CAT_EACH_1(M, k1) M##k1(1)
#define MSG_CAT_EACH_2(M, k1, k2) MSG_CAT_EACH_1(M, k1), M##k2(2)
#define MSG_CAT_EACH_3(M, k1, k2, k3) MSG_CAT_EACH_2(M, k1, k2), M##k3(3)
#define MSG_CAT_EACH_4(M, k1, k2, k3, k4) MSG_CAT_EACH_3(M, k1, k2, k3), M##k4(4)
#define MSG_CAT_EACH_5(M, k1, k2, k3, k4, k5) MSG_CAT_EACH_4(M, k1, k2, k3, k4), M##k5(5)
#define MSG_CAT_EACH_6(M, k1, k2, k3, k4, k5, k6) MSG_CAT_EACH_5(M, k1, k2, k3, k4, k5), M##k6(6)
#define MSG_CAT_EACH_7(M, k1, k2, k3, k4, k5, k6, k7) MSG_CAT_EACH_6(M, k1, k2, k3, k4, k5, k6), M##k7(7)
#define MSG_CAT_EACH_8(M, k1, k2, k3, k4, k5, k6, k7, k8) \
    MSG_CAT_EACH_7(M, k1, k2, k3, k4, k5, k6, k7), M##k8(8)
// Applies M<kind>(position) to each kind, separated by commas.
#define MSG_CAT_EACH(M, ...) MSG_CAT_CAT(MSG_CAT_EACH_, MSG_CAT_NARGS(__VA_ARGS__))(M __VA_OPT__(, ) __VA_ARGS__)

// "const std::string& a1, int a2" for kinds S, I.
#define MSG_CAT_PARAMS(...) MSG_CAT_EACH(MSG_CAT_PARAM_, __VA_ARGS__)
// "MSG_BASE::to_arg(a1.c_str()), MSG_BASE::to_arg(a2)" for kinds S, I.
#define MSG_CAT_ARGS(...) MSG_CAT_EACH(MSG_CAT_ARG_, __VA_ARGS__)
// "S, I": the kinds as text, for tests and tables.
#define MSG_CAT_KINDS(...) #__VA_ARGS__

// Severity letter to registration code and message class.
#define MSG_CAT_TYPE_E MSG_POST_TYPE_ERROR
#define MSG_CAT_TYPE_W MSG_POST_TYPE_WARNING
#define MSG_CAT_TYPE_I MSG_POST_TYPE_INFO
#define MSG_CAT_CLASS_E MSG_E
#define MSG_CAT_CLASS_W MSG_W
#define MSG_CAT_CLASS_I MSG_I

// One row of a catalogue as data. IDs registered without a text have
// neither name nor stored text.
struct MSG_CATALOGUE_ENTRY {
    MSG_ID id;
    int type;                 // MSG_POST_TYPE
    int severity_level;       // 0 = the message library's default
    const char* name;         // "EVESK_..." or nullptr
    const char* stored_text;  // "text/NAME" or nullptr
    const char* kinds;        // "S, I" (text arguments in placeholder order)
    bool takes_instance;      // constructor takes an instance name first
};

// Builds a catalogue message: an error always; a warning or info is the
// null message when its ID is in the default suppression index (unless
// check_suppression is false). The text is filled, then the severity level
// (when not 0) and the ID are set.
inline MSG_POST* msg_catalogue_build(MSG_ID id, int type, int severity_level, const char* stored_text,
                                     std::vector<MSG_ARG> args, bool check_suppression = true) {
    if (type != MSG_POST_TYPE_ERROR && check_suppression && MSG_INDEX::get_default_index().is_suppressed(id)) {
        if (type == MSG_POST_TYPE_INFO) return new MSG_I_NULL;
        return new MSG_W_NULL;
    }
    MSG_POST* msg = nullptr;
    if (type == MSG_POST_TYPE_ERROR)
        msg = new MSG_E;
    else if (type == MSG_POST_TYPE_INFO)
        msg = new MSG_I;
    else
        msg = new MSG_W;
    msg->fill_args(stored_text, std::move(args));
    if (severity_level != 0) msg->set_severity_level(severity_level);
    msg->set_id(id);
    return msg;
}
