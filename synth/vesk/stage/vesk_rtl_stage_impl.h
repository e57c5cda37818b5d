// The implementation object of a synthesis stage: one per stage, holding
// the one field table that every stage operation works on, whichever
// subsystem writes it.
//
// Adding an operation of your subsystem: declare it, one line, in the
// section of your subsystem at the end of the class, and define it in your
// own source file (synth/vesk/<subsystem>/...).
// Fields are reached through the accessors below; fields whose use belongs
// to a subsystem are marked with it.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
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
class HDB_NAMESPACE;
class HDB_MODEL;
class HDB_MODEL_LINKER;
class HDB_INSTANCE_NAME;
class HDB_ASSIGNMENT;
class CDB_SGATE_LOMB_MODEL;
class CDB_SGATE_COMPONENT;
class CDB_SGATE_NODE;
class CDB_SGATE_ITERM;
class CDB_SGATE_PARTITION_BOUNDARY_MAPPING;
class CMP_FACADE;
class TAMXI_COMMAND_INFO;
class BASEX_STRING_TABLE;
class BASEX_ENTITY;
class BASEX_SRC_FILE;
class HDB_ENTITY;
class HDB_SOURCE_FILE;
class FIO_PATH;
class VESK_NAME_PROCESSOR;
class VESK_IP_PROCESSOR;
class VESK_NETLIST_DUMPER;
class VESK_REPORTER;
class VESK_WYSIWYG_MAPPER;
class VESK_DESIGN_RULE_HELPER;
class VESK_RTL_RECURSIVE_ELABORATION;
class VESK_RTL_RECURSIVE_LINK;
namespace new_verific {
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
    using ELAB_OBJECT_MAP = std::map<std::string, std::unique_ptr<BASEX_ENTITY>>;
    using ELAB_MAP = std::map<std::string, void*>;
    using ELAB_LIST = std::list<void*>;

    IMPL(TARN_DESIGN& design, LOMB_SERVICE& service, VESK_RTL_STAGE* stage, bool in_helper_process);
    ~IMPL();
    IMPL(const IMPL&) = delete;
    IMPL& operator=(const IMPL&) = delete;

    // ---- Stage core: construction, initialisation, current design ----
    // Second step of construction, once the stage holds this object: the
    // collaborators (processors, dumper, reporter, plug-ins, recursive agents).
    void create_collaborators();
    bool initialize(bool in_helper_process, bool at_construction = true);
    void set_default_logic_options(HDB_MODEL* flat_names);
    void apply_initial_assignments(CMP_FACADE* facade, HDB_NAMESPACE* flat_namespace);
    bool check_for_outdated_ips();
    void reset_current_design();
    bool set_current_design(TARN_DESIGN& design);
    void set_dms_design(const DMS_DESIGN_HANDLE& handle);
    void clear_elaboration_containers();
    void detach_all_agents();

    // ---- Agents: attach order is notification order ----
    void attach(AGENT* agent);
    void detach(AGENT* agent);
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

    // ---- Partition bookkeeping (per-partition tables) ----
    PARTITION_STATE get_partition_state(TARN_PARTITION* partition) const;
    void set_partition_state(TARN_PARTITION* partition, PARTITION_STATE state);
    CDB_SGATE_COMPONENT* get_sgate_component_for_partition(TARN_PARTITION* partition) const;
    void set_sgate_component_for_partition(TARN_PARTITION* partition, CDB_SGATE_COMPONENT* component);
    CDB_SGATE_LOMB_MODEL* get_sgate_model_for_partition(TARN_PARTITION* partition) const;
    void set_sgate_model_for_partition(TARN_PARTITION* partition, CDB_SGATE_LOMB_MODEL* model);
    std::shared_ptr<TAMXI_COMMAND_INFO> get_command_info_for_partition(TARN_PARTITION* partition) const;
    void set_command_info_for_partition(TARN_PARTITION* partition, std::shared_ptr<TAMXI_COMMAND_INFO> info);
    // Text key of a partition: the short hierarchy path of its instance name.
    static std::string partition_text_key(const TARN_PARTITION* partition);
    bool is_processing_new_components() const { return m_processing_new_components; }
    void begin_new_component_processing() { m_processing_new_components = true; }
    void end_new_component_processing() { m_processing_new_components = false; }
    HDB_NAMESPACE* get_top_namespace() const;
    void clear_analyzed_file_records();

    // ---- Field accessors ----
    bool& bdf_warning_given() { return m_bdf_warning_given; }
    bool& tdf_warning_given() { return m_tdf_warning_given; }
    bool tdf_error_in_dni_mode() const { return m_tdf_error_in_dni_mode; }
    const std::shared_ptr<VESK_NAME_PROCESSOR>& get_name_processor() const { return m_name_processor; }
    const std::shared_ptr<VESK_IP_PROCESSOR>& get_ip_processor() const { return m_ip_processor; }
    const std::shared_ptr<VESK_RTL_RECURSIVE_ELABORATION>& get_recursive_elaboration() const {
        return m_recursive_elaboration;
    }
    const std::shared_ptr<VESK_RTL_RECURSIVE_LINK>& get_recursive_link() const { return m_recursive_link; }
    const std::shared_ptr<VESK_NETLIST_DUMPER>& get_netlist_dumper() const { return m_netlist_dumper; }
    std::unordered_set<std::string>& ip_hpaths() { return m_ip_hpaths; }
    std::unordered_map<const CDB_SGATE_NODE*, CDB_SGATE_ITERM*>& boundary_node_index() { return m_boundary_node_index; }
    uint32_t& ip_pin_assignment_count() { return m_ip_pin_assignment_count; }
    bool use_tarn_id_hash() const { return m_use_tarn_id_hash; }
    bool get_all_ip_hpaths_collected_flag() const { return m_all_ip_hpaths_collected; }
    void set_all_ip_hpaths_collected_flag(bool on) { m_all_ip_hpaths_collected = on; }
    VESK_RTL_STAGE* get_stage() const { return m_stage; }
    LOMB_SERVICE* get_lomb_service() const { return m_lomb_service; }
    TARN_DESIGN* get_current_design() const { return m_tarn; }
    const DMS_DESIGN_HANDLE& get_dms_design() const { return m_dms_design; }
    uint32_t get_family() const { return m_family_enum; }
    std::unordered_map<uint32_t, std::vector<std::string>>& db_linter_map() { return m_db_linter_map; }
    HDB_MODEL_LINKER* get_model_linker() const { return m_model_linker; }
    new_verific::VRFX2_ANALYZER*& vrfx_analyzer() { return m_vrfx_analyzer; }
    BASEX_STRING_TABLE* get_string_table() const { return m_string_table.get(); }
    void*& connectivity_util() { return m_connectivity_util; }
    VESK_WYSIWYG_MAPPER* get_wysiwyg_mapper() const { return m_wysiwyg_mapper.get(); }
    VESK_INSTANCE_MANAGER& get_instance_manager() { return m_instance_manager; }
    std::map<std::string, std::vector<HDB_ASSIGNMENT*>>& partition_assignments() { return m_partition_assignments; }
    VESK_REPORTER* get_reporter() const { return m_reporter.get(); }
    ELAB_OBJECT_MAP* get_elab_object_map() const { return m_elab_object_map; }
    ELAB_MAP* get_elab_map() const { return m_elab_map; }
    ELAB_LIST* get_elab_list() const { return m_elab_list; }
    bool is_flow_successful() const { return m_flow_success; }
    void set_flow_success(bool on) { m_flow_success = on; }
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
    std::map<ANALYZED_FILE_KEY, std::list<VESK_ANALYZED_FILE_RECORD>, ANALYZED_FILE_KEY_LESS>& analyzed_files() {
        return m_analyzed_files;
    }
    bool clone_netlists() const { return m_clone_netlists; }
    bool clone_generic_netlists() const { return m_clone_generic_netlists; }
    bool preserved_partition() const { return m_preserved_partition; }
    void set_preserved_partition(bool on) { m_preserved_partition = on; }
    TARN_PARTITION_CREATOR_POST_COND_CHECKER* get_post_cond_checker() const { return m_post_cond_checker.get(); }
    std::map<std::string, TARN_PARTITION*>& ddm_partition_map() { return m_ddm_partition_map; }
    std::unordered_map<std::string, std::string>& lomb_file_partitions() { return m_lomb_file_partitions; }
    VESK_DESIGN_RULE_HELPER* get_design_rule_helper() const { return m_design_rule_helper.get(); }
    std::map<std::string, std::string>& ddm_lomb_file_partition_map() { return m_ddm_lomb_file_partition_map; }
    std::map<std::string, BASEX_ENTITY*>& precompiled_entity_map() { return m_precompiled_entity_map; }
    CDB_SGATE_PARTITION_BOUNDARY_MAPPING*& partition_boundary_map() { return m_partition_boundary_map; }
    const std::vector<std::string>& texts() const { return m_texts; }
    void set_texts(std::vector<std::string> texts) { m_texts = std::move(texts); }
    const std::vector<void*>& secondary_top_entities() const { return m_secondary_top_entities; }
    void set_secondary_top_entities(std::vector<void*> entities) { m_secondary_top_entities = std::move(entities); }

    // Tables by field number (tests and the rapid-recompile set-up, which
    // erases entries by key).
    TEXT_TABLE<CDB_SGATE_LOMB_MODEL*>& text_model_table() { return m_sgate_model_by_text; }
    TEXT_TABLE<CDB_SGATE_COMPONENT*>& text_component_table() { return m_sgate_component_by_text; }
    TEXT_TABLE<std::shared_ptr<TAMXI_COMMAND_INFO>>& text_command_info_table() { return m_command_info_by_text; }
    TEXT_TABLE<PARTITION_STATE>& text_state_table() { return m_state_by_text; }
    ID_TABLE<CDB_SGATE_LOMB_MODEL*>& id_model_table() { return m_sgate_model_by_id; }
    ID_TABLE<CDB_SGATE_COMPONENT*>& id_component_table() { return m_sgate_component_by_id; }
    ID_TABLE<std::shared_ptr<TAMXI_COMMAND_INFO>>& id_command_info_table() { return m_command_info_by_id; }
    ID_TABLE<PARTITION_STATE>& id_state_table() { return m_state_by_id; }

    // ---- Link, uniquify, dissolve, save (partition restructuring) ----
    bool link(TARN_PARTITION& partition, std::string& snapshot);

    // ---- Analysis (analysis subsystem) ----
    void destroy_vrfx_analyzer();
    void add_lomb_file_partition_source_files();
    bool analyze_source_files();
    bool analyze_files(std::vector<BASEX_SRC_FILE*>& files);
    bool analyze_file(BASEX_SRC_FILE* file);
    bool analyze_files_in_library(const std::vector<std::string>& files, const std::vector<std::string>& libraries);
    bool analyze_file_in_library(const std::string& file, const std::string& library);
    BASEX_SRC_FILE* find_or_register_source_file(const std::string& file, const std::string& library);
    void check_reset_ip_exists();
    bool is_non_generated_loomer_file(BASEX_SRC_FILE* file);
    bool is_ip_duplicate_check_file(BASEX_SRC_FILE* file);
    void create_vrfx_analyzer();
    bool analyze_verific_files(const std::vector<BASEX_SRC_FILE*>& files);
    bool analyze_trell_file(BASEX_SRC_FILE* file);
    bool analyze_schematic_file(BASEX_SRC_FILE* file);
    bool analyze_precompiled_partition_file(BASEX_SRC_FILE* file);
    bool is_duplicate_of_analyzed_file(BASEX_SRC_FILE* file);
    void check_ip_file_name_duplicates(std::vector<FIO_PATH>& paths);
    void collect_source_files(HDB_NAMESPACE* ns, std::vector<BASEX_SRC_FILE*>& list);
    bool is_verific_hdl_file(BASEX_SRC_FILE* file);
    BASEX_SRC_FILE* find_source_file(const std::string& name, const char* library);
    std::unordered_set<std::string> collect_maker_ip_source_files();
    bool is_maker_ip_source_file(BASEX_SRC_FILE* file, std::unordered_set<std::string> set);
    static std::string compute_design_checksum(HDB_NAMESPACE* ns);
    void register_dependent_files(BASEX_SRC_FILE* file, std::list<BASEX_SRC_FILE*>& dependencies);
    void update_source_file_proxies();
    bool replace_flat_hdb_entity(HDB_ENTITY* entity);
    bool register_analyzed_entity(BASEX_ENTITY* entity);
    const std::multimap<std::string, std::string>& get_lomb_file_targets();
    const std::unordered_map<std::string, std::string>& get_pre_compiled_module_files();
    void check_for_ignored_lomb_file_partition(TARN_PARTITION& partition, HDB_ENTITY* entity);
    std::vector<std::string> get_ip_hpaths_of_partition(TARN_PARTITION& partition);
    void add_ip_hpaths(const std::vector<std::string>& paths);
    std::unordered_set<std::string> get_all_ip_hpaths() const;
    BASEX_ENTITY* find_base_entity(const std::string& name, const std::string& library, bool case_sensitive, std::vector<BASEX_ENTITY*>& candidates);
    BASEX_ENTITY* get_entity(HDB_INSTANCE_NAME* instance, CDB_SGATE_COMPONENT* component);
    BASEX_ENTITY* get_or_discover_entity(const std::string& name, const std::string& library, bool parent_is_hdl, bool case_sensitive, const std::string& instance_name);

    // ---- Synthesis flow ----

    // ---- Assignments, names, interfaces ----

    // ---- Reports and dumps ----

private:
    void copy_switch_fields();
    // The flat "names" model of the current design; null when missing.
    HDB_MODEL* find_flat_names_model() const;

    // Fields in declaration order (numbers as in the stage's field table).
    /*  1 */ bool m_bdf_warning_given;
    /*  2 */ bool m_tdf_warning_given;
    /*  3 */ bool m_tdf_error_in_dni_mode;
    /*  4 */ std::shared_ptr<VESK_NAME_PROCESSOR> m_name_processor;
    /*  5 */ std::shared_ptr<VESK_IP_PROCESSOR> m_ip_processor;
    /*  6 */ std::shared_ptr<VESK_RTL_RECURSIVE_ELABORATION> m_recursive_elaboration;
    /*  7 */ std::shared_ptr<VESK_RTL_RECURSIVE_LINK> m_recursive_link;
    /*  8 */ std::shared_ptr<VESK_NETLIST_DUMPER> m_netlist_dumper;
    /*  9 */ std::unordered_set<std::string> m_ip_hpaths;
    /* 10 */ std::unordered_map<const CDB_SGATE_NODE*, CDB_SGATE_ITERM*> m_boundary_node_index;
    /* 11 */ uint32_t m_ip_pin_assignment_count = 0;
    /* 12 */ bool m_use_tarn_id_hash;
    /* 13 */ bool m_all_ip_hpaths_collected = false;
    /* 14 */ std::vector<AGENT*> m_agents;
    /* 15 */ VESK_RTL_STAGE* m_stage;
    /* 16 */ LOMB_SERVICE* m_lomb_service;
    /* 17 */ TARN_DESIGN* m_tarn;
    /* 18 */ DMS_DESIGN_HANDLE m_dms_design;
    /* 19 */ boost::signals2::connection m_dms_design_connection;
    /* 20 */ uint32_t m_family_enum;
    /* 21 */ std::unordered_map<uint32_t, std::vector<std::string>> m_db_linter_map;
    /* 22 */ TEXT_TABLE<CDB_SGATE_LOMB_MODEL*> m_sgate_model_by_text;
    /* 23 */ TEXT_TABLE<CDB_SGATE_COMPONENT*> m_sgate_component_by_text;
    /* 24 */ TEXT_TABLE<std::shared_ptr<TAMXI_COMMAND_INFO>> m_command_info_by_text;
    /* 25 */ TEXT_TABLE<PARTITION_STATE> m_state_by_text;
    /* 26 */ ID_TABLE<CDB_SGATE_LOMB_MODEL*> m_sgate_model_by_id;
    /* 27 */ ID_TABLE<CDB_SGATE_COMPONENT*> m_sgate_component_by_id;
    /* 28 */ ID_TABLE<std::shared_ptr<TAMXI_COMMAND_INFO>> m_command_info_by_id;
    /* 29 */ ID_TABLE<PARTITION_STATE> m_state_by_id;
    /* 30 */ HDB_MODEL_LINKER* m_model_linker = nullptr;
    /* 31 */ new_verific::VRFX2_ANALYZER* m_vrfx_analyzer = nullptr;
    /* 32 */ std::unique_ptr<BASEX_STRING_TABLE> m_string_table;
    /* 33 */ void* m_connectivity_util = nullptr;
    /* 34 */ std::unique_ptr<VESK_WYSIWYG_MAPPER> m_wysiwyg_mapper;
    /* 35 */ VESK_INSTANCE_MANAGER m_instance_manager;
    /* 36 */ std::map<std::string, std::vector<HDB_ASSIGNMENT*>> m_partition_assignments;
    /* 37 */ std::unique_ptr<VESK_REPORTER> m_reporter;
    /* 38 */ ELAB_OBJECT_MAP* m_elab_object_map = nullptr;
    /* 39 */ ELAB_MAP* m_elab_map = nullptr;
    /* 40 */ ELAB_LIST* m_elab_list = nullptr;
    /* 41 */ bool m_flow_success = false;
    /* 42 */ bool m_report_source_assignments = false;
    /* 43 */ bool m_report_source_assignments_ascii = false;
    /* 44 */ bool m_report_parameters = false;
    /* 45 */ bool m_report_parameters_ascii = false;
    /* 46 */ bool m_quick_elab = false;
    /* 47 */ bool m_quick_elab_tile_ip = false;
    /* 48 */ bool m_lint = false;
    /* 49 */ std::map<ANALYZED_FILE_KEY, std::list<VESK_ANALYZED_FILE_RECORD>, ANALYZED_FILE_KEY_LESS> m_analyzed_files;
    /* 50 */ bool m_clone_netlists;
    /* 51 */ bool m_clone_generic_netlists;
    /* 52 */ bool m_preserved_partition = false;
    /* 53 */ std::unique_ptr<TARN_PARTITION_CREATOR_POST_COND_CHECKER> m_post_cond_checker;
    /* 54 */ std::map<std::string, TARN_PARTITION*> m_ddm_partition_map;
    /* 55 */ std::unordered_map<std::string, std::string> m_lomb_file_partitions;
    /* 56 */ std::unique_ptr<VESK_DESIGN_RULE_HELPER> m_design_rule_helper;
    /* 57 */ std::map<std::string, std::string> m_ddm_lomb_file_partition_map;
    /* 58 */ std::map<std::string, BASEX_ENTITY*> m_precompiled_entity_map;
    /* 59 */ CDB_SGATE_PARTITION_BOUNDARY_MAPPING* m_partition_boundary_map = nullptr;
    /* 60 */ std::vector<std::string> m_texts;
    /* 61 */ bool m_processing_new_components = false;
    /* 62 */ std::vector<void*> m_secondary_top_entities;
};

class DDM_DB;
// Design-model flow: dates, MD5 checksums and the encrypted-file check of
// every source file of a design-model database (null: nothing).
void vesk_update_source_dates_and_checksums(DDM_DB* db);

// The process-wide current stage (null when none). Tests may clear it.
VESK_RTL_STAGE*& vesk_current_rtl_stage();

class ORCH_STATE_EVENT_INTERFACE;
// Orchestration callback: in design-interface mode, state 3 deletes the
// current stage. Registered when the library is loaded.
void vesk_on_orchestration_event(ORCH_STATE_EVENT_INTERFACE* event);
