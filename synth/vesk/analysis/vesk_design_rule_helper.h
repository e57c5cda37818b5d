// Collector of the partition-related assignments of a design, by target
// hierarchy path ("|" is the top), and the checks that they make sense
// together. The stage keeps one per design: analysis collects and checks
// the assignments, post-uniquify checks the partition tree.
//
// Where the assignments come from: the project's own settings (the flat
// namespace's global section, which holds the settings file) and the own
// section (kind 37) of every source component, in that order. Each entry
// keeps the origin of its assignment ("file:line"), and a message about an
// entry is posted there; without an origin it goes to the target instance's
// source location, if any.
#pragma once

#include <string>
#include <vector>

#include "rusk/rusk_hash.h"

class TARN_DESIGN;
class HDB_NAMESPACE;
class HDB_INSTANCE_NAME;
class HDB_ASSIGNMENT;
class MSG_POST;

class VESK_DESIGN_RULE_HELPER {
public:
    // One assignment value of a list: enabled when added, disabled by the
    // target check (a disabled entry still counts as present).
    struct ENTRY {
        unsigned char state = 1;
        std::string value;
        std::string origin;  // "file:line" of the assignment; may be empty
    };
    using ENTRIES = std::vector<ENTRY>;

    // The assignments recorded for one hierarchy path.
    struct HPATH_INFO {
        std::string hpath;           // "|" for the top, else the short path
        std::string partition_name;  // value of the partition assignment
        ENTRIES lomb_file_partitions;
        ENTRIES preserves;
        ENTRIES entity_rebindings;
        bool is_top = false;
        bool is_partition = false;  // starts equal to is_top
        bool is_empty = false;
        std::string output_file;  // resolved path after the target check
        // Origins of the single-valued assignments.
        std::string empty_origin;
        std::string output_file_origin;
    };

    explicit VESK_DESIGN_RULE_HELPER(TARN_DESIGN* design) : m_design(design), m_records(8) {}

    TARN_DESIGN* get_design() const { return m_design; }
    bool has_hpath(const std::string& hpath) const { return m_records.contains(hpath); }
    // The record of the path, made when absent ("|" starts as the top partition).
    HPATH_INFO& get_or_create_hpath_info(const std::string& hpath);
    // The records in check order (rebuilt by each collection).
    const std::vector<HPATH_INFO*>& records() const { return m_list; }

    // Records the partition, database-file, PRESERVE, ENTITY_REBINDING,
    // EMPTY and output-file assignments by target; false when a database-file
    // assignment names an entity other than the top entity (posted).
    bool collect_partition_assignments();
    // Checks each record; false when an error was posted. The output file of
    // a record is resolved and checked for write access (a warning only).
    bool check_assignment_targets();
    // The records as level-2 debug lines.
    void dump() const;
    // After uniquify: every ENTITY_REBINDING target must be a partition that
    // can be rebound (false and an error otherwise); an error, which does not
    // change the result, when the top and every user partition are preserved
    // or imported.
    bool check_partition_tree();

private:
    HDB_NAMESPACE* get_namespace() const;
    void collect_section_assignment(HDB_NAMESPACE* ns, const HDB_ASSIGNMENT& assignment, bool& result);
    HDB_INSTANCE_NAME* find_instance(const std::string& hpath) const;
    // Posts msg at origin when it has one, else at the record's instance.
    void post_at(MSG_POST* msg, const std::string& origin, const HPATH_INFO& record) const;
    void check_output_file(HPATH_INFO& record) const;

    TARN_DESIGN* m_design;
    RUSK_HASH<std::string, HPATH_INFO> m_records;
    std::vector<HPATH_INFO*> m_list;
};
