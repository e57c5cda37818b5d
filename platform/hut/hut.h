// Hierarchy utility: helpers over instance names used when messages are
// tied to an instance (source location, per-instance message suppression).
#pragma once

#include <cstdint>
#include <string>

class HDB_INSTANCE_NAME;

class HUT_UTIL {
public:
    // Source file of the instance's location; empty when it has none.
    static std::string iname_get_src_filename(const HDB_INSTANCE_NAME* iname);
    // Source line of the instance's location; 0 when it has none.
    static int iname_get_src_line(const HDB_INSTANCE_NAME* iname);
    static bool iname_has_src_location(const HDB_INSTANCE_NAME* iname);

    // Whether message id is disabled for the instance: disabled on the
    // instance itself or on one of its ancestors (a suppression covers the
    // sub-hierarchy below the instance it was made on).
    static bool is_message_disabled_for_iname(const HDB_INSTANCE_NAME* iname, uint32_t msg_id);
    // Suppression set (process-wide, keyed by namespace and name id).
    static void disable_message_for_iname(const HDB_INSTANCE_NAME* iname, uint32_t msg_id);
    static void enable_message_for_iname(const HDB_INSTANCE_NAME* iname, uint32_t msg_id);
    static void reset_message_suppression();
};
