// The quick sweep of a partition before synthesis: registers tied to
// constants by assignment, dead and constant logic removed, and a record
// of every hierarchy the sweep removed completely (for the report
// "Hierarchies Optimized Away During Sweep"). One VESK_QUICK_SWEEP serves
// the quick sweeps of all partitions of one pre-synthesis run; its records
// accumulate over them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "vesk_rtl_stage.h"

class TARN_PARTITION;
class HDB_NAMESPACE;
class HDB_INSTANCE_NAME;
class CDB_SGATE_HIERARCHY;
class CDB_SGATE_NODE;

// Gates of one hierarchy, by kind.
struct VESK_GATE_COUNTS {
    uint32_t registers = 0;
    uint32_t rams = 0;
    uint32_t multipliers = 0;
    uint32_t other_logic_gates = 0;
    uint32_t combinational_logic_gates = 0;
    uint32_t total() const { return registers + rams + multipliers + other_logic_gates + combinational_logic_gates; }
};

// One hierarchy optimized away.
struct VESK_SYNTHESIZED_AWAY_MODULE_INFO : VESK_GATE_COUNTS {
    std::string hierarchy_name;  // full hierarchy path; "top level" when empty
    std::string entity_name;
    uint32_t gates_before_sweep = 0;
    HDB_INSTANCE_NAME* instance = nullptr;  // not owned
    uint32_t number_of_instances = 0;       // filled by the report's grouping
};

// Counts of one hierarchy around one quick sweep.
struct VESK_HIERARCHY_INFO : VESK_GATE_COUNTS {
    HDB_INSTANCE_NAME* instance = nullptr;
    std::string hierarchy_path;
    std::string entity_name;
    uint32_t surviving = 0;
    std::optional<bool> has_surviving_descendants;
    uint32_t gates_before() const { return total(); }
};
using VESK_HIERARCHIES_INFO = std::unordered_map<HDB_INSTANCE_NAME*, VESK_HIERARCHY_INFO>;

class VESK_QUICK_SWEEP {
public:
    explicit VESK_QUICK_SWEEP(VESK_RTL_STAGE::IMPL& impl);

    // Sweeps the partition's netlist (state UNIQUIFIED or MAPPED); false
    // when the partition is in another state, the sweep failed, or an
    // earlier quick sweep of this object failed.
    bool sgn_quick_sweep(TARN_PARTITION* partition, HDB_NAMESPACE* top_namespace);
    const std::vector<VESK_SYNTHESIZED_AWAY_MODULE_INFO>& synthesized_away_modules() const {
        return m_synthesized_away_modules;
    }
    bool has_error() const { return m_error; }

private:
    VESK_RTL_STAGE::IMPL& m_impl;
    bool m_error = false;
    std::vector<VESK_SYNTHESIZED_AWAY_MODULE_INFO> m_synthesized_away_modules;
};

// Ties every register whose instance name carries the sticking assignment
// (variable 690, "VCC" or "GND") to that constant.
void vesk_stick_registers_by_assignment(CDB_SGATE_HIERARCHY* hierarchy);
// Counts, per parent hierarchy, the nodes of the partition's netlist by class.
void vesk_count_hierarchy_nodes(TARN_PARTITION* partition, CDB_SGATE_HIERARCHY* hierarchy,
                                VESK_HIERARCHIES_INFO& info);
void vesk_mark_hierarchies_with_surviving_nodes(HDB_INSTANCE_NAME* iname, VESK_HIERARCHIES_INFO& info);
// Appends a record for every hierarchy without surviving node or descendant
// that had gates, sorted by path (plexun code left out unless reported).
void vesk_collect_the_synthesized_away_modules(HDB_NAMESPACE* top_namespace, VESK_HIERARCHIES_INFO& info,
                                               std::vector<VESK_SYNTHESIZED_AWAY_MODULE_INFO>& out);
// Whether the hierarchy comes from a plexun's source file (flag 12 or 5),
// by its own location or its nearest located ancestor's. The answers are
// kept in a process-wide cache by instance name, which lives as long as the
// design: a quick sweep of another stage's design empties it first, so that
// names of a later design at the same addresses are not taken for these.
bool vesk_is_in_plexun_code(HDB_NAMESPACE* top_namespace, HDB_INSTANCE_NAME* iname, const std::string& path);
void vesk_reset_plexun_cache();
