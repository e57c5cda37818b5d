// The synthesis run of one partition: from its uniquified gate-level
// netlist through the seven phases to an atom netlist stored in the
// partition as the model "netlist".
//
//   0 high_level_synthesis        RTL optimisation, operator expansion, new
//                                 components
//   1 post_rtl_processing         child netlists detached, legacy compiler
//                                 scope for the later engines
//   2 mls                         multi-level synthesis
//   3 ftm_tech_mapping            LUT mapping; the partition becomes MAPPED
//   4 dissolve_mapped_partitions  mapped children merged into this netlist
//   5 ftm_atom_building           the atom netlist goes to the chip entry
//   6 post_map_processing         the atom netlist is stored; SYNTHESIZED
//
// The flow FULL runs 0-6, HLS 0-1, POST_HLS 2-6; with techmap_only the run
// stops after phase 3. A phase that fails is the last one run and the
// partition falls back to NONE.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engines/engines.h"
#include "vesk_parallel_helper_export.h"
#include "vesk_rtl_stage.h"

class CMP_FACADE;
class TARN_PARTITION;
class CDB_SGATE_LOMB_MODEL;
class CDB_SGATE_HIERARCHY;
class CDB_SGATE_NETLIST;
class HDB_MODEL;
class RDB_FOLDER_OBJECT;
class VESK_LEGACY_COMPILER_INTERFACE;
class CDB_ATOM_NETLIST;

// The engine calls whose answers decide the phases. The flow calls them
// through this table so that tests can make one of them fail; by default
// every entry is the engine library's own function.
struct VESK_FLOW_ENGINES {
    bool (*rtl_process)(RTL_ROOT&, CMP_FACADE*, CDB_SGATE_HIERARCHY*, BASEX_ELABORATE_INFO*, RTL_PASS_ENUM);
    bool (*rtl_pre_parallel)(BASEX_ELABORATE_INFO*, CDB_SGATE_HIERARCHY*, CDB_SGATE_NETLIST*, bool*);
    bool (*rtl_parallel)(BASEX_ELABORATE_INFO*, CDB_SGATE_HIERARCHY*, CDB_SGATE_NETLIST*);
    bool (*rtl_post_parallel)(BASEX_ELABORATE_INFO*, CDB_SGATE_HIERARCHY*, CDB_SGATE_NETLIST*);
    bool (*lpms_operators)(LPMS_ROOT&, CMP_FACADE*, CDB_SGATE_HIERARCHY*, BASEX_ELABORATE_INFO*);
    bool (*post_rtl)(CMP_FACADE*, SAM_FACADE*);
    bool (*mls_pre_parallel)(CMP_FACADE*, CDB_SGATE_HIERARCHY*, CDB_SGATE_NETLIST*, bool*);
    bool (*mls_parallel)(CMP_FACADE*, CDB_SGATE_HIERARCHY*, CDB_SGATE_NETLIST*);
    bool (*mls_post_parallel)(CMP_FACADE*, CDB_SGATE_HIERARCHY*, CDB_SGATE_NETLIST*);
    bool (*tech_map)(CMP_FACADE*, SAM_FACADE*, CDB_SGATE_HIERARCHY*, CDB_SGATE_NETLIST*);
    bool (*atom_build)(CMP_FACADE*, SAM_FACADE*, CDB_SGATE_HIERARCHY*, CDB_SGATE_NETLIST*);
    bool (*post_map)(CMP_FACADE*, SAM_FACADE*);
};
// The table in use; vesk_flow_reset_engines puts back the engine library's.
VESK_FLOW_ENGINES& vesk_flow_engines();
void vesk_flow_reset_engines();

class VESK_SYNTHESIS_FLOW {
public:
    enum PHASE : int32_t {
        HIGH_LEVEL_SYNTHESIS = 0,
        POST_RTL_PROCESSING = 1,
        MLS = 2,
        FTM_TECH_MAPPING = 3,
        DISSOLVE_MAPPED_PARTITIONS = 4,
        FTM_ATOM_BUILDING = 5,
        POST_MAP_PROCESSING = 6,
        DONE = 7,
    };
    using FLOW = VESK_RTL_STAGE::FLOW;

    explicit VESK_SYNTHESIS_FLOW(VESK_RTL_STAGE::IMPL* stage);
    ~VESK_SYNTHESIS_FLOW();
    VESK_SYNTHESIS_FLOW(const VESK_SYNTHESIS_FLOW&) = delete;
    VESK_SYNTHESIS_FLOW& operator=(const VESK_SYNTHESIS_FLOW&) = delete;

    // The whole flow for the partition whose short hierarchy path is hpath;
    // true when no phase failed. False at once, with nothing done, for a
    // partition that is neither UNIQUIFIED nor MAPPED.
    bool run_full_flow(const std::string& hpath, bool recompile, bool techmap_only, FLOW flow);
    // The pre-compiled flow: nothing to synthesize on this platform; the
    // partition keeps what it imported.
    bool run_precompiled_flow(const std::string& hpath, bool recompile);

    bool has_error() const { return m_error; }
    // Phase name of m_phase ("high_level_synthesis", ...); an internal error
    // for DONE and beyond.
    const char* get_phase_name() const;
    static const char* phase_name(PHASE phase);
    // Clears every node flag bit but those the phases carry over (components
    // keep 0x0E400010, other nodes 0x0E484040); nothing for a null netlist.
    static void reset_node_flags(CDB_SGATE_NETLIST* netlist);

    // The partition with that short hierarchy path in the stage's design.
    static TARN_PARTITION* find_partition(VESK_RTL_STAGE::IMPL& impl, const std::string& hpath);

private:
    // Binding the partition (report folder, removed-registers database,
    // stored models).
    void prepare_for_synthesis(TARN_PARTITION* partition, bool create_report_folder);
    void setup_rapid_recompile();
    // The partition's table of nodes tagged preserve-for-debug, written when
    // it has tagged nodes or preserve-for-debug is active for it.
    void create_preserve_for_debug_table(TARN_PARTITION* partition);
    void run_phase();
    void clear_run(RDB_FOLDER_OBJECT* saved_folder);
    // The netlist-constraints dump named by format ("%s_pre_syn") from the
    // partition's name.
    static void dump_constraints(const TARN_PARTITION& partition, const char* format, bool before);

    // The phases.
    void high_level_synthesis();
    void process_new_components();
    void name_new_nodes();
    void post_rtl_processing();
    void mls();
    void ftm_tech_mapping();
    void dissolve_mapped_partitions();
    void process_tristates();
    void klem_partition_mapping(TARN_PARTITION* child);
    void klem_tech_mapping(const std::string& hpath);
    void ftm_atom_building();
    void post_map_processing();
    void write_post_synthesis_hints(const CDB_ATOM_NETLIST* atoms);
    void set_up_short_names();

    // The error naming the partition and the phase that failed.
    void post_phase_failure() const;
    std::string display_name() const { return display_name_of(m_partition); }
    static std::string display_name_of(const TARN_PARTITION* partition);
    // The legacy compiler scope the engines after phase 1 work in.
    void open_legacy_api();
    // The middle steps of phases 0 and 2 spread over helper processes
    // (vesk_synthesis_parallel.cpp): the netlist is cut, the pieces are
    // optimised in helpers and merged back; a netlist that is not cut is
    // optimised here. True when the step and the merge succeeded.
    bool run_parallel_rtl_in_helper_processes(BASEX_ELABORATE_INFO* elaborate_info);
    bool run_parallel_mls_in_helper_processes();
    // Parallel synthesis only for the top partition, and only while the
    // process's memory is under the limit.
    void check_parallel_synthesis_allowed(const char* stage);

    VESK_RTL_STAGE::IMPL* m_stage_impl;
    CMP_FACADE* m_facade = nullptr;
    std::unique_ptr<LPMS_ROOT> m_lpms_root;
    std::unique_ptr<RTL_ROOT> m_rtl_root;
    TARN_PARTITION* m_partition = nullptr;
    CDB_SGATE_LOMB_MODEL* m_current_sgate_model = nullptr;
    HDB_MODEL* m_current_names_model = nullptr;
    std::shared_ptr<SYNTH::LLIS::LLIS_TARN> m_llis;
    bool m_recompile = false;
    CDB_SGATE_HIERARCHY* m_current_hierarchy = nullptr;
    CDB_SGATE_NETLIST* m_current_netlist = nullptr;
    // The hierarchy the stored model gave up in phase 4; it lives until the
    // run ends.
    std::unique_ptr<CDB_SGATE_HIERARCHY> m_orphaned_hierarchy;
    std::unique_ptr<VESK_LEGACY_COMPILER_INTERFACE> m_legacy_api;
    // Set while a phase runs in helper processes (phase 0 leaves it for phase 2).
    std::unique_ptr<SYNTH::VESK::AUTO_PARTITION_MANAGER> m_partition_manager;
    PHASE m_phase = HIGH_LEVEL_SYNTHESIS;
    bool m_error = false;
    bool m_techmap_only = false;
};

// The synthesize step of a partition: agents around the flow (pre-compiled
// partitions take their own flow without agents).
bool vesk_synthesize_partition(VESK_RTL_STAGE::IMPL& impl, TARN_PARTITION& partition, bool recompile, bool techmap,
                               VESK_RTL_STAGE::FLOW flow);
