// Rapid recompile library: which parts of a previous compilation a
// recompile may reuse. This platform keeps no rapid-recompile map of a
// previous compilation, so the map can never be skipped (every change goes
// through synthesis) and no previous compilation's names are at hand.
#pragma once

#include <string>

class CMP_FACADE;
class HDB_NAMESPACE;

class RAPID_RECOMPILE_OP {
public:
    // Records the snapshot a recompile starts from; false for a name that is no snapshot.
    static bool parse_recompile_argument(const std::string& snapshot);
    static const std::string& get_recompile_snapshot();
};

class RAPID_RECOMPILE_ASSIGNMENT_MANAGER {
public:
    static void set_facade(CMP_FACADE* facade);
    static CMP_FACADE* get_facade();
    // Whether the design change leaves the rapid-recompile map as it was
    // (so the map need not be rebuilt): never without a stored map.
    static bool skip_rapid_recompile_map();
    // The hierarchy names of the previous compilation; null without one.
    static HDB_NAMESPACE* get_old_cap_inst();
};

// Rapid-recompile state of this build and device.
class NIBB_RR_STATE_MANAGER {
public:
    // Not unless a build or device that supports it says so through
    // set_rapid_recompile_supported (off in this platform, which keeps no
    // rapid-recompile state; tests turn it on to run the set-up's steps).
    static bool is_rapid_recompile_supported();
    static void set_rapid_recompile_supported(bool on);
};
