// The implementation object of a synthesis stage: one per stage, holding
// the one field table that every stage operation works on, whichever
// subsystem writes it. It keeps only its fields with their getters and
// setters, the per-partition tables and the agent hooks.
//
// The operations of a subsystem are free functions over this object,
// declared in the subsystem's internal header (stage/vesk_stage_internal.h,
// analysis/vesk_analysis_internal.h, partition/vesk_partition_internal.h,
// elab/vesk_elab_internal.h, ...) and defined in its own source files.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "dms/dms.h"
#include "rusk/rusk_hash.h"
#include "stage/vesk_instance_manager.h"
#include "vesk_rtl_stage.h"

class TARN_DESIGN;
class TARN_PARTITION;
class TARN_PARTITION_CREATOR_POST_COND_CHECKER;
class LOMB_SERVICE;
class HDB_MODEL_LINKER;
class HDB_INSTANCE_NAME;
class HDB_ASSIGNMENT;
class CDB_SGATE_LOMB_MODEL;
class CDB_SGATE_COMPONENT;
class CDB_SGATE_NODE;
class CDB_SGATE_ITERM;
class CDB_SGATE_IO;
class CDB_SGATE_PARTITION_BOUNDARY_MAPPING;
class TAMXI_COMMAND_INFO;
class BASEX_STRING_TABLE;
class BASEX_ENTITY;
class HDB_ENTITY;
class HDB_SOURCE_FILE;
class VESK_NAME_PROCESSOR;
class VESK_IP_PROCESSOR;
struct VESK_DDM_PARTITION_TABLES;
class VESK_NETLIST_DUMPER;
class VESK_REPORTER;
class VESK_WYSIWYG_MAPPER;
class VESK_DESIGN_RULE_HELPER;
class VESK_RTL_RECURSIVE_ELABORATION;
class VESK_RTL_RECURSIVE_LINK;
namespace new_vrfx {
class VRFX2_ANALYZER;
}

// Case-insensitive byte comparison of two texts (<0, 0, >0).
int vesk_compare_nocase(const std::string& a, const std::string& b);
// Registry key of an analyzed file (analysis owns its use): file name and
// library, both compared without regard to letter case.
struct ANALYZED_FILE_KEY {
    std::string file_name;
    std::string library;
};
struct ANALYZED_FILE_KEY_LESS {
    bool operator()(const ANALYZED_FILE_KEY& a, const ANALYZED_FILE_KEY& b) const {
        int c = vesk_compare_nocase(a.file_name, b.file_name);
        return c != 0 ? c < 0 : vesk_compare_nocase(a.library, b.library) < 0;
    }
};
// One record of an analyzed file: where it was found and its digest.
struct VESK_ANALYZED_FILE_RECORD {
    std::string full_path;
    std::string md5_digest;
};

class VESK_RTL_STAGE::IMPL {
public:
    using PARTITION_STATE = VESK_RTL_STAGE::PARTITION_STATE;
    using AGENT = VESK_RTL_STAGE::AGENT;

    // Per-partition tables: text key (short hierarchy path of the
    // partition's instance name) or 32-bit id key, chosen by m_use_tarn_id_hash.
    template <typename V>
    using TEXT_TABLE = RUSK_HASH<std::string, V>;
    template <typename V>
    using ID_TABLE = RUSK_HASH<uint32_t, V>;

    IMPL(TARN_DESIGN& design, LOMB_SERVICE& service, VESK_RTL_STAGE* stage, bool in_helper_process);
    ~IMPL();
    IMPL(const IMPL&) = delete;
    IMPL& operator=(const IMPL&) = delete;

    // Second step of construction, once the stage holds this object: the
    // collaborators (processors, dumper, reporter, plug-ins, recursive agents).
    void create_collaborators();
    // Points the stage at another design: the design, its model linker, the
    // partition-tree checker and the design-rule helper follow it; the
    // per-partition components and command infos, the WYSIWYG mapper, the
    // template cache and the database-file partitions are emptied.
    void bind_design(TARN_DESIGN& design);

    // ---- Agents: attach order is notification order ----
    void attach(AGENT* agent);
    void detach(AGENT* agent);
    void detach_all_agents();
    const std::vector<AGENT*>& get_agents() const { return m_agents; }
    // Calls f on every attached agent, first to last; nothing stops the walk.
    template <typename F>
    void for_each_agent(F&& f) {
        for (size_t i = 0; i < m_agents.size(); ++i) f(*m_agents[i]);
    }
    // The same for a bool hook: every agent is called; the result is the AND.
    template <typename F>
    bool for_each_agent_and(F&& f) {
        bool result = true;
        for (size_t i = 0; i < m_agents.size(); ++i) {
            bool agent_result = f(*m_agents[i]);
            result = agent_result && result;
        }
        return result;
    }
    // The 22 hooks as the steps call them.
    std::vector<AGENT*> agents_notified_in_uniquify();
    void notify_before_elaboration();
    void notify_before_elaborate_partition(TARN_PARTITION& partition);
    void notify_after_elaboration();
    bool notify_after_elaborate_partition(TARN_PARTITION& partition);
    void notify_before_link(TARN_PARTITION& partition, std::string& snapshot);
    void notify_after_link(TARN_PARTITION& partition, const std::string& snapshot_at_start, std::string& snapshot);
    bool notify_before_uniquify(const std::set<std::string>& precompiled_hpaths);
    void notify_before_uniquify_partition(TARN_PARTITION& partition);
    bool notify_after_uniquify();
    bool notify_after_uniquify_partition(TARN_PARTITION& partition);
    void notify_after_insert_flat_entity(HDB_ENTITY* entity);
    void notify_before_destroy_flat_entity(HDB_ENTITY* entity);
    void notify_after_analyze_file(HDB_SOURCE_FILE* file);
    void notify_after_create_partition(TARN_PARTITION& partition);
    void notify_before_dissolve_partition(TARN_PARTITION& partition);
    void notify_before_synthesis(TARN_PARTITION& partition);
    void notify_after_synthesis(TARN_PARTITION& partition);
    void notify_on_save_design();

    // ---- Per-partition tables ----
    PARTITION_STATE get_partition_state(TARN_PARTITION* partition) const;
    void set_partition_state(TARN_PARTITION* partition, PARTITION_STATE state);
    CDB_SGATE_COMPONENT* get_sgate_component_for_partition(TARN_PARTITION* partition) const;
    void set_sgate_component_for_partition(TARN_PARTITION* partition, CDB_SGATE_COMPONENT* component);
    CDB_SGATE_LOMB_MODEL* get_sgate_model_for_partition(TARN_PARTITION* partition) const;
    void set_sgate_model_for_partition(TARN_PARTITION* partition, CDB_SGATE_LOMB_MODEL* model);
    std::shared_ptr<TAMXI_COMMAND_INFO> get_command_info_for_partition(TARN_PARTITION* partition) const;
    void set_command_info_for_partition(TARN_PARTITION* partition, std::shared_ptr<TAMXI_COMMAND_INFO> info);
    // The IP-generator record of a run: keyed by the full instance name when
    // by_name is set or the stage keys by text, else by the partition id.
    std::shared_ptr<TAMXI_COMMAND_INFO> get_generator_command_info(uint32_t id, const std::string& full_iname,
                                                                   bool by_name) const;
    void set_generator_command_info(uint32_t id, const std::string& full_iname,
                                    std::shared_ptr<TAMXI_COMMAND_INFO> info, bool by_name);
    // Forget the gate-level models, respectively the components, of every
    // partition (under both keys).
    void clear_sgate_models();
    void clear_sgate_components();
    // Text key of a partition: the short hierarchy path of its instance name.
    static std::string partition_text_key(const TARN_PARTITION* partition);

    // ---- Steps other subsystems call by name ----
    // Post-uniquify processing (partition/vesk_post_uniquify.cpp).
    bool post_uniquify();

    // ---- Fields ----
    bool bdf_warning_given() const { return m_bdf_warning_given; }
    void set_bdf_warning_given(bool given) { m_bdf_warning_given = given; }
    bool tdf_warning_given() const { return m_tdf_warning_given; }
    void set_tdf_warning_given(bool given) { m_tdf_warning_given = given; }
    bool tdf_error_in_dni_mode() const { return m_tdf_error_in_dni_mode; }
    const std::shared_ptr<VESK_NAME_PROCESSOR>& get_name_processor() const { return m_name_processor; }
    const std::shared_ptr<VESK_IP_PROCESSOR>& get_ip_processor() const { return m_ip_processor; }
    const std::shared_ptr<VESK_RTL_RECURSIVE_ELABORATION>& get_recursive_elaboration() const {
        return m_recursive_elaboration;
    }
    // Hierarchy paths of the IP instances: added while elaboration collects
    // them, read once the collected flag is set (an internal error otherwise).
    void add_ip_hpaths(const std::vector<std::string>& paths);
    std::unordered_set<std::string> get_all_ip_hpaths() const;
    uint32_t ip_pin_assignment_count() const { return m_ip_pin_assignment_count; }
    void count_ip_pin_assignment() { ++m_ip_pin_assignment_count; }
    // Top-level pins already reached from a pin, by (pin, direction 1 input / 2 output).
    using PORT_TO_PIN_CACHE = std::map<std::pair<HDB_INSTANCE_NAME*, int>, std::vector<HDB_INSTANCE_NAME*>>;
    PORT_TO_PIN_CACHE& port_to_pin_cache() { return m_port_to_pin_cache; }
    // Components the boundary map bound to a child netlist (unbound with the map).
    std::vector<CDB_SGATE_COMPONENT*>& boundary_bound_components() { return m_boundary_bound_components; }
    bool use_tarn_id_hash() const { return m_use_tarn_id_hash; }
    bool get_all_ip_hpaths_collected_flag() const { return m_all_ip_hpaths_collected; }
    void set_all_ip_hpaths_collected_flag(bool on) { m_all_ip_hpaths_collected = on; }
    VESK_RTL_STAGE* get_stage() const { return m_stage; }
    LOMB_SERVICE* get_lomb_service() const { return m_lomb_service; }
    TARN_DESIGN* get_current_design() const { return m_tarn; }
    // Numbers the stages of the process, never reused: what is kept
    // process-wide for one design (by pointers that a later design may
    // reuse) is keyed by it.
    uint64_t get_design_serial() const { return m_design_serial; }
    const DMS_DESIGN_HANDLE& get_dms_design() const { return m_dms_design; }
    // Also hands the design to the elaboration base and forgets it when the
    // design manager announces it gone.
    void set_dms_design(const DMS_DESIGN_HANDLE& handle);
    uint32_t get_family() const { return m_family_enum; }
    void set_family(uint32_t family) { m_family_enum = family; }
    // Advisory texts of the linter report, by message ID.
    const std::unordered_map<uint32_t, std::vector<std::string>>& db_linter_map() const { return m_db_linter_map; }
    void set_db_linter_advice(uint32_t message_id, std::vector<std::string> advice) {
        m_db_linter_map[message_id] = std::move(advice);
    }
    HDB_MODEL_LINKER* get_model_linker() const { return m_model_linker; }
    // The HDL analyzer; the stage does not delete it (analysis does).
    new_vrfx::VRFX2_ANALYZER* get_vrfx_analyzer() const { return m_vrfx_analyzer; }
    void set_vrfx_analyzer(new_vrfx::VRFX2_ANALYZER* analyzer) { m_vrfx_analyzer = analyzer; }
    BASEX_STRING_TABLE* get_string_table() const { return m_string_table.get(); }
    VESK_WYSIWYG_MAPPER* get_wysiwyg_mapper() const { return m_wysiwyg_mapper.get(); }
    void set_wysiwyg_mapper(std::shared_ptr<VESK_WYSIWYG_MAPPER> mapper) { m_wysiwyg_mapper = std::move(mapper); }
    VESK_INSTANCE_MANAGER& get_instance_manager() { return m_instance_manager; }
    VESK_REPORTER* get_reporter() const { return m_reporter.get(); }
    // Set while the synthesis flow processes components it created.
    bool is_processing_new_components() const { return m_processing_new_components; }
    void begin_new_component_processing() { m_processing_new_components = true; }
    void end_new_component_processing() { m_processing_new_components = false; }
    bool is_flow_successful() const { return m_flow_success; }
    void set_flow_success(bool on) { m_flow_success = on; }
    // Reporting switches, read from the assignments by initialisation.
    void set_report_source_assignments(bool on) { m_report_source_assignments = on; }
    void set_report_source_assignments_ascii(bool on) { m_report_source_assignments_ascii = on; }
    void set_report_parameters(bool on) { m_report_parameters = on; }
    void set_report_parameters_ascii(bool on) { m_report_parameters_ascii = on; }
    bool report_source_assignments() const { return m_report_source_assignments; }
    bool report_source_assignments_ascii() const { return m_report_source_assignments_ascii; }
    bool report_parameters() const { return m_report_parameters; }
    bool report_parameters_ascii() const { return m_report_parameters_ascii; }
    bool quick_elab() const { return m_quick_elab; }
    void set_quick_elab(bool on) { m_quick_elab = on; }
    bool quick_elab_tile_ip() const { return m_quick_elab_tile_ip; }
    void set_quick_elab_tile_ip(bool on) { m_quick_elab_tile_ip = on; }
    bool lint() const { return m_lint; }
    void set_lint(bool on) { m_lint = on; }
    // Registry of analyzed files: the record of the key with that digest
    // (null when none), adding a record, forgetting them all.
    const VESK_ANALYZED_FILE_RECORD* find_analyzed_file(const ANALYZED_FILE_KEY& key,
                                                        const std::string& md5_digest) const;
    void add_analyzed_file(const ANALYZED_FILE_KEY& key, VESK_ANALYZED_FILE_RECORD record);
    void clear_analyzed_file_records() { m_analyzed_files.clear(); }
    bool clone_netlists() const { return m_clone_netlists; }
    bool preserved_partition() const { return m_preserved_partition; }
    void set_preserved_partition(bool on) { m_preserved_partition = on; }
    TARN_PARTITION_CREATOR_POST_COND_CHECKER* get_post_cond_checker() const { return m_post_cond_checker.get(); }
    // Database-file partitions: file name by the partition's short hierarchy path.
    const std::unordered_map<std::string, std::string>& lomb_file_partitions() const { return m_lomb_file_partitions; }
    void set_lomb_file_partition(const std::string& hpath, const std::string& file) {
        m_lomb_file_partitions[hpath] = file;
    }
    // Drops a partition the partition library declined to import.
    void unregister_lomb_entity(const std::string& hpath) { m_lomb_file_partitions.erase(hpath); }
    VESK_DESIGN_RULE_HELPER* get_design_rule_helper() const { return m_design_rule_helper.get(); }
    CDB_SGATE_PARTITION_BOUNDARY_MAPPING* get_partition_boundary_map() const { return m_partition_boundary_map; }
    void set_partition_boundary_map(CDB_SGATE_PARTITION_BOUNDARY_MAPPING* map) { m_partition_boundary_map = map; }

    // Global-pin registry: (short hierarchy path of the partition, pin name)
    // -> the partition's global pin, ordered by path then name.
    using GLOBAL_PIN_KEY = std::pair<std::string, std::string>;
    std::map<GLOBAL_PIN_KEY, CDB_SGATE_IO*>& global_pins() { return m_global_pins; }

    // The per-partition tables themselves, by key kind (tests read them).
    const TEXT_TABLE<std::shared_ptr<TAMXI_COMMAND_INFO>>& command_info_by_text() const {
        return m_command_info_by_text;
    }
    const TEXT_TABLE<PARTITION_STATE>& state_by_text() const { return m_state_by_text; }
    const ID_TABLE<CDB_SGATE_LOMB_MODEL*>& sgate_model_by_id() const { return m_sgate_model_by_id; }
    const ID_TABLE<CDB_SGATE_COMPONENT*>& sgate_component_by_id() const { return m_sgate_component_by_id; }
    const ID_TABLE<std::shared_ptr<TAMXI_COMMAND_INFO>>& command_info_by_id() const { return m_command_info_by_id; }
    const ID_TABLE<PARTITION_STATE>& state_by_id() const { return m_state_by_id; }


private:
    // Fields in declaration order.
    bool m_bdf_warning_given;
    bool m_tdf_warning_given;
    bool m_tdf_error_in_dni_mode;
    std::shared_ptr<VESK_NAME_PROCESSOR> m_name_processor;
    std::shared_ptr<VESK_IP_PROCESSOR> m_ip_processor;
    std::shared_ptr<VESK_RTL_RECURSIVE_ELABORATION> m_recursive_elaboration;
    std::shared_ptr<VESK_RTL_RECURSIVE_LINK> m_recursive_link;
    std::shared_ptr<VESK_NETLIST_DUMPER> m_netlist_dumper;
    std::unordered_set<std::string> m_ip_hpaths;
    uint32_t m_ip_pin_assignment_count = 0;
    PORT_TO_PIN_CACHE m_port_to_pin_cache;
    std::vector<CDB_SGATE_COMPONENT*> m_boundary_bound_components;
    bool m_use_tarn_id_hash;
    bool m_all_ip_hpaths_collected = false;
    std::vector<AGENT*> m_agents;
    VESK_RTL_STAGE* m_stage;
    LOMB_SERVICE* m_lomb_service;
    TARN_DESIGN* m_tarn;
    DMS_DESIGN_HANDLE m_dms_design;
    boost::signals2::connection m_dms_design_connection;
    uint32_t m_family_enum;
    std::unordered_map<uint32_t, std::vector<std::string>> m_db_linter_map;
    TEXT_TABLE<CDB_SGATE_LOMB_MODEL*> m_sgate_model_by_text;
    TEXT_TABLE<CDB_SGATE_COMPONENT*> m_sgate_component_by_text;
    TEXT_TABLE<std::shared_ptr<TAMXI_COMMAND_INFO>> m_command_info_by_text;
    TEXT_TABLE<PARTITION_STATE> m_state_by_text;
    ID_TABLE<CDB_SGATE_LOMB_MODEL*> m_sgate_model_by_id;
    ID_TABLE<CDB_SGATE_COMPONENT*> m_sgate_component_by_id;
    ID_TABLE<std::shared_ptr<TAMXI_COMMAND_INFO>> m_command_info_by_id;
    ID_TABLE<PARTITION_STATE> m_state_by_id;
    HDB_MODEL_LINKER* m_model_linker = nullptr;
    new_vrfx::VRFX2_ANALYZER* m_vrfx_analyzer = nullptr;
    std::unique_ptr<BASEX_STRING_TABLE> m_string_table;
    std::shared_ptr<VESK_WYSIWYG_MAPPER> m_wysiwyg_mapper;
    VESK_INSTANCE_MANAGER m_instance_manager;
    std::unique_ptr<VESK_REPORTER> m_reporter;
    bool m_flow_success = false;
    uint64_t m_design_serial = next_design_serial();
    static uint64_t next_design_serial() {
        static uint64_t serial = 0;
        return ++serial;
    }
    bool m_report_source_assignments = false;
    bool m_report_source_assignments_ascii = false;
    bool m_report_parameters = false;
    bool m_report_parameters_ascii = false;
    bool m_quick_elab = false;
    bool m_quick_elab_tile_ip = false;
    bool m_lint = false;
    std::map<ANALYZED_FILE_KEY, std::list<VESK_ANALYZED_FILE_RECORD>, ANALYZED_FILE_KEY_LESS> m_analyzed_files;
    bool m_clone_netlists;
    bool m_preserved_partition = false;
    std::unique_ptr<TARN_PARTITION_CREATOR_POST_COND_CHECKER> m_post_cond_checker;
    std::unordered_map<std::string, std::string> m_lomb_file_partitions;
    std::shared_ptr<VESK_DESIGN_RULE_HELPER> m_design_rule_helper;
    CDB_SGATE_PARTITION_BOUNDARY_MAPPING* m_partition_boundary_map = nullptr;
    bool m_processing_new_components = false;
    std::map<GLOBAL_PIN_KEY, CDB_SGATE_IO*> m_global_pins;

public:
    // Design-model partition tables (elab/vesk_ddm_partitions.h); they live as long as the stage.
    std::shared_ptr<VESK_DDM_PARTITION_TABLES> m_ddm_partition_tables;
    // The component table for the rapid-recompile set-up (flow/vesk_rapid_recompile.cpp):
    // whether it holds an entry, and forgetting every partition whose component is in gone.
    bool has_sgate_components() const;
    void erase_sgate_components_in(const std::unordered_set<const CDB_SGATE_COMPONENT*>& gone);
};

