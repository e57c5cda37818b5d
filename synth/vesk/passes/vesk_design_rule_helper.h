// Collector of the partition-related assignments of a design, by target
// hierarchy path ("|" is the top). The stage keeps one per design.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "rusk/rusk_hash.h"

class TARN_DESIGN;

class VESK_DESIGN_RULE_HELPER {
public:
    // The assignments recorded for one hierarchy path.
    struct HPATH_INFO {
        // LOMB_FILE_PARTITION entries: a one-byte state and a text.
        std::vector<std::pair<unsigned char, std::string>> lomb_file_partitions;
        std::vector<std::pair<unsigned char, std::string>> preserves;
        std::vector<std::pair<unsigned char, std::string>> entity_rebindings;
        bool is_partition = false;
        bool is_empty = false;
    };

    explicit VESK_DESIGN_RULE_HELPER(TARN_DESIGN* design) : m_design(design), m_records(8) {}

    TARN_DESIGN* get_design() const { return m_design; }
    bool has_hpath(const std::string& hpath) const { return m_records.contains(hpath); }
    HPATH_INFO& get_or_create_hpath_info(const std::string& hpath) { return m_records[hpath]; }

    // ---- Collection and checks (gate-netlist passes): declare them here.

private:
    TARN_DESIGN* m_design;
    RUSK_HASH<std::string, HPATH_INFO> m_records;
};
