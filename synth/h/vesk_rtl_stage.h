// The synthesis stage of one design: the single object through which the
// host, the Tcl commands and the other libraries reach every synthesis step
// of a design. It holds only its implementation (VESK_RTL_STAGE::IMPL,
// synth/vesk/stage/vesk_rtl_stage_impl.h) and forwards every operation to it.
//
// One stage per process is "current" (get_current_rtl_stage). Agents
// (VESK_RTL_STAGE::AGENT) observe one stage through 22 hooks; the stage
// calls every attached agent in attach order at fixed points of its steps.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "tarn_enum_sys.h"
#include "vesk_exe_interface.h"
#include "vesk_export.h"

class TARN_DESIGN;
class TARN_PARTITION;
class LOMB_SERVICE;
class CMP_FACADE;
class HDB_ENTITY;
class HDB_SOURCE_FILE;
class HDB_NAMESPACE;
class BASEX_ENTITY;
class CDB_SGATE_COMPONENT;
class CDB_SGATE_HIERARCHY;
class CDB_SGATE_LOMB_MODEL;
class CDB_SGATE_NODE;
class DDM_DB;
class DDM_MODULE;
class HDB_INSTANCE_NAME;
class DMS_DESIGN_HANDLE;

class VESK_EXPORT VESK_RTL_STAGE {
public:
    class IMPL;
    class AGENT;

    // Processing state of a partition (32-bit; 4 is not used).
    enum class PARTITION_STATE : uint32_t {
        NONE = 0,
        SOURCE = 1,  // elaborated
        UNIQUIFIED = 2,
        SYNTHESIZED = 3,
        DISSOLVED = 5,
        PRECOMPILED = 6,
        MAPPED = 7,
    };
    // Flow selector of synthesize.
    enum class FLOW : int { FULL = 0, HLS = 1, POST_HLS = 2 };

    // Builds and initialises a stage for the design (the flow-success flag
    // tells whether initialisation succeeded).
    VESK_RTL_STAGE(TARN_DESIGN& design, LOMB_SERVICE& service, bool in_helper_process = false);
    ~VESK_RTL_STAGE();
    VESK_RTL_STAGE(const VESK_RTL_STAGE&) = delete;
    VESK_RTL_STAGE& operator=(const VESK_RTL_STAGE&) = delete;

    // Deletes the current stage, makes a new one for the design current and
    // returns it.
    static VESK_RTL_STAGE* get_current_rtl_stage(TARN_DESIGN& design, LOMB_SERVICE* service);
    // The current stage of the open project, made on demand; null when no
    // project is open or no design can be had.
    static VESK_RTL_STAGE* get_current_rtl_stage(bool load_latest, bool in_helper_process, bool recreate);

    void reset_current_design();
    void set_current_design(TARN_DESIGN& design);
    void set_dms_design(DMS_DESIGN_HANDLE handle);
    void set_flow_success(bool success);
    bool is_flow_successful() const;
    // The host's compiler facade; the executable interface must be installed.
    CMP_FACADE* get_compiler_facade() const;

    void attach(AGENT* agent);
    void detach(AGENT* agent);

    TARN_DESIGN* get_current_design() const;
    CDB_SGATE_COMPONENT* get_sgate_component_for_partition(TARN_PARTITION* partition) const;

    // ---- Partition bookkeeping: per partition a state, the gate-level
    // ---- component standing for it in its parent and its stored gate-level
    // ---- model. A partition never set reads NONE and null.
    PARTITION_STATE get_partition_state(const TARN_PARTITION& partition) const;
    // Stores the state, then tells every agent (old, new), also when equal.
    void set_partition_state(TARN_PARTITION& partition, PARTITION_STATE state);
    CDB_SGATE_COMPONENT* get_sgate_component_for_partition(const TARN_PARTITION& partition) const;
    // Null forgets the partition's component (or model).
    void set_sgate_component_for_partition(TARN_PARTITION& partition, CDB_SGATE_COMPONENT* component);
    void set_sgate_components_for_partitions(std::unordered_map<TARN_PARTITION*, CDB_SGATE_COMPONENT*>& components);
    CDB_SGATE_LOMB_MODEL* get_sgate_model_for_partition(const TARN_PARTITION& partition) const;
    void set_sgate_model_for_partition(const TARN_PARTITION& partition, CDB_SGATE_LOMB_MODEL* model);
    // The nearest ancestor that is not DISSOLVED (internal error when none).
    TARN_PARTITION* get_parent_partition(TARN_PARTITION& partition) const;
    DMS_DESIGN_HANDLE get_dms_design() const;
    // The design handle's design-model database; null without one.
    DDM_DB* get_ddm_db() const;
    // The instance name of the design's top partition.
    HDB_INSTANCE_NAME* get_root_iname() const;
    // The design unit of that name and library in the top namespace (exact
    // name first, then any letter case); null when none.
    HDB_ENTITY* get_entity(const std::string& name, const std::string& library) const;
    // The elaborated unit of a partition (its instance and recorded
    // component), or of an instance and its component.
    BASEX_ENTITY* get_entity(TARN_PARTITION& partition);
    BASEX_ENTITY* get_entity(HDB_INSTANCE_NAME* iname, CDB_SGATE_COMPONENT* component);
    // Hands the percentage to the compiler facade; true.
    bool update_progress_bar(int percent);

    // ---- Partition creation and partition assignments ----
    // The partition of an instance with a partition assignment (made when
    // the design has none); every agent hears after_create_partition. Null
    // without an assignment.
    TARN_PARTITION* create_partition_from_options(HDB_INSTANCE_NAME* iname);
    // Gives the instance a partition assignment of that name.
    void vesk_add_partition_assignments(HDB_INSTANCE_NAME* iname, const std::string& partition_name);

    // Elaborates the partition (and, through the recursive elaboration
    // agent, its children); true on success.
    bool elaborate(TARN_PARTITION& partition);
    // Analysis of source files; the library is "" for the default library.
    bool analyze_source_files();
    bool analyze_files(const std::vector<std::string>& files, const std::vector<std::string>& libraries);
    bool analyze_files(const std::vector<std::string>& files, const std::string& library);
    bool analyze_file(const std::string& file, const std::string& library);
    bool get_linter_mode() const;
    void set_linter_mode(bool on);
    void destroy_vrfx_analyzer();
    BASEX_ENTITY* get_basex_entity(const std::string& name, const std::string& library);
    void register_auto_discovered_modules(const std::string& first, const std::string& second, HDB_NAMESPACE* ns);
    // Attaches the saved models of the partition's children; true on success.
    bool link(TARN_PARTITION& partition, std::string& snapshot);

    // ---- Exported operations of later subsystems: declare them here, one
    // ---- line each, and define them in the subsystem's own file.

    // Elaboration modes: quick elaboration (true also for tile IP; both can
    // only be switched on) and lint mode, and the linter report that lint
    // mode writes from the run's message database.
    void set_quick_elab_flag(bool for_tile_ip);
    bool get_quick_elab_flag() const;
    bool get_lint_flag() const;
    void create_db_linter();
    // Makes the child partition of a gate-level component (type 43).
    void create_partition_on_component(HDB_INSTANCE_NAME* iname, CDB_SGATE_NODE* node);
    // Formal-verification dump of a partition after technology mapping.
    void dump_and_verify_post_techmap(TARN_PARTITION& partition);
    // The synthesis flow report and the final synthesis report through the
    // stage's reporter (nothing when the switch vesk_print_reports is off);
    // true.
    bool print_synthesis_flow_report();
    bool print_synthesis_report();
    // The netlist-constraints table of the elaborated (2) or synthesized (5)
    // snapshot; for the synthesized one also the constraint history.
    void generate_cdb_constraints_report(int snapshot);
    // Prints the IP-XACT description of an analysed source file; false for a
    // name that is no source file of the design.
    bool print_ipxact(const std::string& file_name);

    // After an elaboration: the partition tree's consistency check, the
    // flag that the IP hierarchy paths are all collected, and the mapping of
    // IP ports to top-level pins through the partition boundary map (each of
    // the three acts on the top partition only).
    void check_partition_tree_consistency() const;
    void set_all_ip_hpaths_collected_flag(bool on);
    void init_partition_boundary_map_with_port_connection(TARN_PARTITION& partition);
    void populate_ip_port_to_top_level_pin_mappings(const TARN_PARTITION& partition);
    void destroy_partition_boundary_map(TARN_PARTITION& partition);
    // The last step of design-wide uniquify: assignment and tree checks,
    // pre-synthesis processing of every partition, name maintenance; false
    // resets the top partition to NONE.
    bool post_uniquify();
    // In regression-test mode, the design's assignments as the values the
    // harness asked for with "TST_ASSIGNMENTS".
    void dump_assignments_for_regtests(TARN_DESIGN& design);

    // Uniquify of the whole design (partitions become UNIQUIFIED, temporary
    // ones are dissolved) or of one partition, and dissolving a partition,
    // named by its name or short hierarchy path, into its parent.
    bool uniquify();
    bool uniquify(TARN_PARTITION& partition);
    bool dissolve_partition(const std::string& name);

    // The seven-phase synthesis of a partition in state UNIQUIFIED or
    // MAPPED (a pre-compiled one takes its own flow), with the before- and
    // after-synthesis agents around it; true when no phase failed.
    bool synthesize(TARN_PARTITION& partition, bool recompile, bool techmap, FLOW flow);
    // The work of a parallel-synthesis helper process (PARALLEL_HELPER::work);
    // the host installs the helper's pipes first.
    bool synthesize_parallel(const std::string& partition, int process_id, const std::string& down_link_pipe,
                             const std::string& up_link_pipe, const std::string& stage_name);

    // Saving: one partition's models into the snapshot of its state (false
    // for a partition in state NONE), a snapshot of the whole design (false
    // when the design's state does not allow the snapshot or a partition
    // fails to save), and the same after the design-model post-processing,
    // the snapshot named exactly as the partition library spells it.
    bool save(TARN_PARTITION& partition);
    bool save_design(TARN_SNAPSHOT_BASE::TYPE snapshot);
    bool post_process_and_save_tarn_design(std::string snapshot_name);
    // Brings the encrypted-source marks of the instance names of the
    // partitions below root up to date.
    void mark_encrypted_partition_components(TARN_PARTITION& root);

    // ---- Design-model (design-interface) elaboration ----
    // The whole design into the design model of the stage's design handle:
    // from the sources when the model has no top module, else the imported
    // model's checks; then the imports and the "Undefined Entities" panel.
    bool elaborate_ddm();
    // Only the worklist, from one module of the model.
    bool elaborate_ddm(DDM_MODULE* module);
    // The checks and passes after elaboration, on every design-model
    // database not yet done; incremental leaves out the design-wide checks
    // and the undriven-output report.
    bool post_elab_ddm(bool incremental);
    // The formal-verification scripts and hint files for the design-model
    // database of design after the named stage of the design-interface flow
    // ("elaborated", "elaborated_split", "synthesized", "instrumented",
    // "swept", any letter case; another name writes the hints with no
    // state). Always true: the hint writers report their own failures.
    bool generate_dni_zek_hints(DMS_DESIGN_HANDLE& design, std::string stage);
    // Design-interface mode: the converted gate netlist of one partition
    // (uniquified or mapped) post-processed as an elaborated entity's is;
    // and every partition's "sgate_netlist" model, then the post-uniquify
    // step (error names the partition that failed).
    bool post_process_ddm_to_sgates(TARN_PARTITION& partition, CDB_SGATE_HIERARCHY* hierarchy);
    bool post_process_ddm_to_sgates(TARN_DESIGN& design, std::string& error);
    // The names of a partition whose netlist the outside flow converts from
    // the design model: a namespace of its own whose root stands for the
    // entity, with the block's settings and default parameters, kept as the
    // partition's names model. Null when the partition has no root instance.
    HDB_NAMESPACE* create_converted_partition_names(TARN_PARTITION& partition, const std::string& entity);

    // ---- Structured-ASIC flow ----
    // After uniquify: design rules, library functions, RAMs and clean-up of
    // every partition of the tree, then the EIO buffers, memory-init files
    // and dumps; false when a partition failed (the removed-registers
    // database current before is current again).
    bool post_uniquify_sasic(TARN_PARTITION& partition);
    // Anchor points of the tree below the partition, and the replacement of
    // clock anchors; false when the anchor step could not run.
    bool insert_anchor_points_sasic(TARN_PARTITION& partition);
    bool replace_clock_anchor_points_sasic(TARN_PARTITION& partition);
    // Flattens every partition below root (never the top) that the
    // predicate accepts into its parent; false when one could not be.
    bool force_uniquify(TARN_PARTITION& root, std::function<bool(TARN_PARTITION&)> accept);
    // The formal-verification files of the tree after uniquify and anchor
    // insertion; false when one could not be written.
    bool dump_sasic_post_uniquify_fv_files(TARN_PARTITION& root);
    // The hand-off files of the top partition; true when they were written.
    bool dump_sasic_handoff_files(TARN_PARTITION& top);
    // Hands every component of the tree to the formal-verification hints.
    void collect_sasic_post_elab_fv_hints(TARN_PARTITION& partition);
    // Rebuilds, from the nodes' hierarchical names, the hierarchy of the
    // partition and of every partition below it.
    void restore_hierarchies(TARN_PARTITION& partition);

    // ---- Design-model technology mapping ----
    // Maps the design model of the stage's design handle to logic cells
    // and flip-flop cells (Expand, then Atomify). A model holding what the
    // mapper does not take is left unmapped with a warning: false.
    bool prima_techmap();

    // ---- Formal-verification hand-off and dumps ----
    // Whether the formal-verification files, respectively the hierarchical
    // formal-verification dump, are asked for.
    bool is_formal_verification_zek_on() const;
    static bool is_hier_fv_dump_zek_on();
    // Debug dump of one partition's gate netlist into the file.
    void dump_partition_netlist(TARN_PARTITION& partition, const std::string& file_name);

    // The implementation, for synth_vesk's own sources.
    IMPL* get_impl() const { return m_impl; }

private:
    IMPL* m_impl;
};

// Observer of one stage. An agent built for a stage is attached from the
// moment it exists; destroying it detaches it. The stage does not own it.
// The order of the virtual operations is part of the exported interface.
class VESK_EXPORT VESK_RTL_STAGE::AGENT {
public:
    explicit AGENT(VESK_RTL_STAGE* stage = nullptr);
    virtual ~AGENT();
    AGENT(const AGENT&) = delete;
    AGENT& operator=(const AGENT&) = delete;

    VESK_RTL_STAGE* get_stage() const { return m_stage; }

    // 1: whole-design uniquify asks; true gets hooks 11 and 18 for each
    //    pre-compiled partition.
    virtual bool notify_in_uniquify();
    // 2-5: elaboration of a partition.
    virtual void before_elaboration();
    virtual void before_elaborate_partition(TARN_PARTITION& partition);
    virtual void after_elaboration();
    virtual bool after_elaborate_partition(TARN_PARTITION& partition);
    // 6-7: link of a partition.
    virtual void before_link(TARN_PARTITION& partition, std::string& snapshot);
    virtual void after_link(TARN_PARTITION& partition, const std::string& snapshot_at_start,
                            std::string& caller_snapshot);
    // 8-11: uniquify; hook 8 gets the short hierarchy paths of the
    //       pre-compiled partitions.
    virtual bool before_uniquify(const std::set<std::string>& precompiled_hpaths);
    virtual void before_uniquify_partition(TARN_PARTITION& partition);
    virtual bool after_uniquify();
    virtual bool after_uniquify_partition(TARN_PARTITION& partition);
    // 12-13: registration of design units in the flat namespace.
    virtual void after_insert_flat_entity(HDB_ENTITY* entity);
    virtual void before_destroy_flat_entity(HDB_ENTITY* entity);
    // 14-15: never called.
    virtual void hook_14();
    virtual void hook_15();
    // 16: a file was analyzed (never null).
    virtual void after_analyze_file(HDB_SOURCE_FILE* file);
    // 17-22.
    virtual void after_create_partition(TARN_PARTITION& partition);
    virtual void before_dissolve_partition(TARN_PARTITION& partition);
    virtual void before_synthesis(TARN_PARTITION& partition);
    virtual void after_synthesis(TARN_PARTITION& partition);
    virtual void on_save_design();
    virtual void partition_state_changed(TARN_PARTITION& partition, PARTITION_STATE old_state,
                                         PARTITION_STATE new_state);

private:
    friend class VESK_RTL_STAGE;
    friend class VESK_RTL_STAGE::IMPL;
    VESK_RTL_STAGE* m_stage;
};

// Stage-independent queries on a design.
class HDB_NAMESPACE;
class HDB_SOURCE_COMPONENT;
class VESK_EXPORT VESK_RTL_STAGE_HELPER {
public:
    VESK_RTL_STAGE_HELPER() = default;
    ~VESK_RTL_STAGE_HELPER() = default;
    VESK_RTL_STAGE_HELPER& operator=(const VESK_RTL_STAGE_HELPER&) { return *this; }

    // The namespace of the design's flat "names" model.
    static HDB_NAMESPACE* get_flat_namespace(TARN_DESIGN& design);
    // The flat-namespace component that corresponds to a partition's component.
    static HDB_SOURCE_COMPONENT* get_flat_entity(TARN_DESIGN& design, HDB_SOURCE_COMPONENT* component);
};

namespace SYNTH::VESK {
// Whether synthesis may spread its phases over helper processes of this
// executable (switch vesk_supports_auto_parallel, on unless set off).
VESK_EXPORT bool auto_parallel_supported();
}  // namespace SYNTH::VESK
