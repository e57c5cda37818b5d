// Synthesis utility library: process-wide compiler state that engines read
// instead of taking it as arguments: the invalid-block ("fib") manager with
// the compilation's facade, the naming function of synthesized gate-level
// nodes, and the reasons that keep parallel synthesis off.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

class CMP_FACADE;
class CDB_SGATE_HIERARCHY;
class CDB_SGATE_NETLIST;

class SUTIL_FIB_MANAGER {
public:
    // The process-wide manager, made on first request.
    static std::shared_ptr<SUTIL_FIB_MANAGER> get_instance();
    // A fresh manager replacing the current one.
    static std::shared_ptr<SUTIL_FIB_MANAGER> create_new_instance(int kind);

    void set_facade(CMP_FACADE* facade) { m_facade = facade; }
    CMP_FACADE* get_facade() const { return m_facade; }
    // The partition a hierarchy is synthesized for, by its hierarchy path;
    // empty when none was given.
    void set_tarn_partition_name(const CDB_SGATE_HIERARCHY* hierarchy, const std::string& name) {
        m_partition_names[hierarchy] = name;
    }
    std::string get_tarn_partition_name(const CDB_SGATE_HIERARCHY* hierarchy) const {
        auto it = m_partition_names.find(hierarchy);
        return it == m_partition_names.end() ? std::string() : it->second;
    }

    // Flag byte of the manager; rapid-recompile set-up sets bit 3 (8).
    uint8_t get_flags() const { return m_flags; }
    void set_flags(uint8_t flags) { m_flags = flags; }

    // ---- Low-level synthesis form (sutil_llis_form.cpp) ----
    // Atom-based low-level synthesis (switch "sutil_use_atom_based_llis", on).
    static bool use_atom_based_llis();

private:
    CMP_FACADE* m_facade = nullptr;
    std::unordered_map<const CDB_SGATE_HIERARCHY*, std::string> m_partition_names;
    uint8_t m_flags = 0;
};

// Naming of synthesized gate-level nodes: the default function, or the one
// that names nodes by their synthesis id.
enum class SUTIL_NAMING_FUNCTION { DEFAULT, SYN_ID };
bool sutil_name_function_status_is_default();
void sutil_set_syn_id_sgate_naming_function();
SUTIL_NAMING_FUNCTION sutil_get_naming_function();
// Back to the default function (tests and the next compilation).
void sutil_reset_naming_function();

// Why parallel synthesis is off (one bit per reason); it runs only while
// no reason is set.
enum SUTIL_SKIP_REASON : int {
    SUTIL_SKIP_NOT_TOP = 2,               // the partition is not the top
    SUTIL_SKIP_RAPID_RECOMPILE = 3,       // rapid recompile or a sub-netlist
    SUTIL_SKIP_NO_AUTO_PARALLEL = 6,      // the executable cannot run helpers
    SUTIL_SKIP_MEMORY = 7,                // not enough memory
};
void sutil_disable_parallel_synthesis(int reason);
void sutil_clear_disable_flag(int reason);
bool sutil_is_parallel_synthesis_disabled();
bool sutil_is_parallel_synthesis_disabled_for(int reason);
// Clears every reason (tests and the next compilation).
void sutil_reset_parallel_synthesis_flags();
