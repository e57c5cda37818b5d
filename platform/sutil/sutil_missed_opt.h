// Synthesis utility library: optimisations that synthesis passed over, each
// with the object it concerns and the reason, collected through the run and
// published as a table of the synthesis report with the constraints of the
// synthesized design.
#pragma once

#include <string>
#include <vector>

// The table of the synthesis folder that lists them.
inline constexpr const char* SUTIL_MISSED_OPT_TABLE = "Missed Optimizations";

class SUTIL_MISSED_OPT_LOGGER {
public:
    struct ENTRY {
        std::string optimization;
        std::string object;
        std::string reason;
    };
    // Records one, in the order logged (any thread).
    static void log(const std::string& optimization, const std::string& object, const std::string& reason);
    static std::vector<ENTRY> entries();
    // Forgets every entry (tests, the next design).
    static void reset();
    // Puts the table "Missed Optimizations" (columns "Optimization", "Object",
    // "Reason"; one row per entry) in the synthesis folder of the report, in
    // place of one already there; nothing when none was logged.
    static void publish_rdb_report();
};
