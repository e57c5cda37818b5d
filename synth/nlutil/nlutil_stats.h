// Netlist statistics of design-model modules and databases, printed as
// debug lines of tag "NLUTIL" at level 2.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ddm/ddm.h"

class NLUTIL_STATS {
public:
    NLUTIL_STATS();

    // Adds count to the entry of key (made with 0 when new).
    void add_tally(const std::string& key, int count);
    // Empties the object and counts one module.
    void collect(const DDM_MODULE* module, bool with_instance_strings, bool with_ports);
    // Adds other's entries and counters, each times multiplier.
    void merge(const NLUTIL_STATS& other, unsigned multiplier);
    // Prints the entries (consumes them).
    void print_report(const std::string& prefix, const std::string& title, int max_depth);
    void report_on_netlist(const DDM_MODULE* module, int max_depth, const std::string& label);

    struct MODULE_RECORD {
        uint32_t local_num_instances = 0;
        uint32_t cur_count = 0;
        uint32_t num_instances = 0;
        std::unique_ptr<NLUTIL_STATS> stats;
    };
    using MODULE_RECORDS = std::unordered_map<const DDM_MODULE*, MODULE_RECORD>;

    struct BUS_ACCUMULATOR {
        int32_t count = 0;
        int32_t largest_size = 0;
        int32_t total_size = 0;
        int32_t largest_depth = 0;
        int32_t total_depth = 0;
        int32_t largest_used = 0;
        int32_t total_used = 0;
        float smallest_used_percentage = 100.0f;
        float total_used_percentage = 0.0f;
    };

    void report_on_db(DDM_DB* db, int max_depth, const std::string& label);
    void report_module_instances(const std::string& prefix, const std::string& title,
                                 const std::vector<const DDM_MODULE*>& order, const MODULE_RECORDS& records);
    void report_bus_stats(const std::string& prefix, std::vector<const DDM_MODULE*> order);
    template <typename BUS>
    void count_bus(const BUS* bus, BUS_ACCUMULATOR& acc);

    // Read access for tests.
    const std::vector<int32_t>& tally() const { return m_tally; }
    const std::vector<std::string>& strings() const { return m_string; }
    uint32_t num_ports() const { return m_num_ports; }
    uint32_t num_instances() const { return m_num_instances; }

private:
    void add_fanout_profile(const DDM_INSTANCE* inst);
    void check_invariant() const;

    std::vector<int32_t> m_tally;
    std::vector<std::string> m_string;
    uint32_t m_last_description = 0;
    uint32_t m_num_ports = 0;
    uint32_t m_num_instances = 0;
    bool m_dump_fanout = false;
};

// Test entry: forget the once-only quieting test and restart the
// "DB_STATS_" numbering.
void nlutil_stats_reset_for_tests();
