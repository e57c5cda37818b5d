// Services of gate-level elaboration: the per-entity elaboration record
// that travels from the front end to post-processing, parameter and
// LPM_HINT assignments of component instances, block assignments and names
// models of partitions, partitions made on components, and the report
// panels of elaboration.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "basex/basex_elab_info.h"
#include "vesk_rtl_stage.h"

class TARN_PARTITION;
class HDB_NAMESPACE;
class HDB_INSTANCE_NAME;
class HDB_SOURCE_COMPONENT;
class HDB_COMPONENT_SCHEMA;
class HDB_MODEL;
class BASEX_ENTITY;
class CDB_SGATE_HIERARCHY;
class CDB_SGATE_NODE;
class CDB_SGATE_COMPONENT;
class CDB_SGATE_NETLIST;
class DDM_MODULE;
class MSG_LOCATION_SCHEMA;
class RDB_TABLE_ELEMENT;

// One entity that elaboration did not find.
struct VESK_UNDEFINED_ENTITY_INFO {
    std::string instance;
    std::string entity_name;
    CDB_SGATE_NODE* node = nullptr;
    DDM_MODULE* module = nullptr;
    // Where the instance was written, when the front end knew it.
    std::string file;
    int line = 0;
};

// The elaboration information of one entity: what the driver hands the
// front end and what the front end hands post-processing (with the source
// settings the front end found, kept by BASEX_ELAB_INFO_CORE).
struct VESK_ELAB_INFO : public BASEX_ELAB_INFO_CORE {
    BASEX_ENTITY* entity = nullptr;
    HDB_INSTANCE_NAME* root = nullptr;         // elaboration root (block root)
    CDB_SGATE_COMPONENT* component = nullptr;  // stands for the block in its parent; null for the top
    CDB_SGATE_COMPONENT* parent_component = nullptr;
    BASEX_ENTITY* parent_entity = nullptr;  // entity of the parent partition; null for the top
    bool is_top_entity = false;
    bool processing_non_user_hier = false;
    int flow_state = 0;
    int parent_language = 0;  // 1 VHDL parent, 2 Verilog parent
    // Instances below the root (relative '|' paths) that are partitions of their own.
    std::vector<std::string> partition_instances;
    // Parameter values the instance gives its entity in the HDL (name, value).
    std::vector<std::pair<std::string, std::string>> instance_parameters;
    // Those of them that came from the instance's LPM_HINT: an entity that
    // does not declare one elaborates without it.
    std::vector<std::string> hint_parameters;
    // Those of them that the project settings give the top entity: an entity
    // that does not declare one elaborates without it.
    std::vector<std::string> setting_parameters;
    // Where each of those is set ("file:line"), for the messages about it.
    std::map<std::string, std::string> setting_origins;
    // Filled by the front end.
    std::unique_ptr<CDB_SGATE_HIERARCHY> hierarchy;
    // Parameter values of the hierarchies the front end elaborated into the
    // netlist: relative '|' paths ("" for the top entity itself), then (name,
    // value) pairs. Post-processing records them on the instance names.
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> hierarchy_parameters;
    bool success = false;
    // Instances (relative paths) whose module is missing, with their places.
    std::vector<VESK_UNDEFINED_ENTITY_INFO> undefined;
    // The declared parameters of the entity, as its elaborator found them.
    std::unique_ptr<HDB_COMPONENT_SCHEMA> schema;
    VESK_ELAB_INFO();
    ~VESK_ELAB_INFO() override;

    CDB_SGATE_COMPONENT* get_sgate_comp() const override { return component; }
    HDB_INSTANCE_NAME* get_iname() const override { return root; }
    CDB_SGATE_HIERARCHY* get_sgate_hierarchy() const override { return hierarchy.get(); }
    bool adopt_sgate_hierarchy(CDB_SGATE_HIERARCHY* elaborated) override;
    HDB_COMPONENT_SCHEMA* get_curr_comp_schema() const override { return schema.get(); }
    void set_success(bool on) override { success = on; }
    bool get_success() const override { return success; }
};

namespace SYNTH::VESK {

// Parameters of a partition's component become parameter assignments on the
// instance (flags 5 and 18); LPM_HINT pairs become PARAMETER assignments and
// component parameters of kind INSTANTIATION_PARAMETER. False when a hint is
// malformed.
bool register_component_parameters(CDB_SGATE_COMPONENT* component, HDB_INSTANCE_NAME* iname);
// Parameter values of a hierarchy elaborated into its parent's netlist
// become instantiation-parameter assignments on its instance name, as a
// component's parameters do.
void register_hierarchy_parameters(HDB_INSTANCE_NAME* iname,
                                   const std::vector<std::pair<std::string, std::string>>& parameters);
bool register_lpm_hint_assignments(HDB_SOURCE_COMPONENT* src, HDB_INSTANCE_NAME* iname, const std::string& hint,
                                   const std::string& target);
// NAME=VALUE pairs separated by commas; texts of at most four characters or
// without '=' hold none. Posts EVESK_SYNTAX_ERROR_IN_LPM_HINT on a bad piece.
bool parse_lpm_hint(const std::string& hint, std::vector<std::pair<std::string, std::string>>& pairs);

// Seeds a block namespace: chip record, family, top-level entity, LLIS and
// design naming.
VESK_EXPORT void set_block_assignments(HDB_NAMESPACE* occurrence, HDB_NAMESPACE* block, std::string top_entity);
// A new block namespace and its "names" model for the partition, added to
// the partition's model store.
HDB_MODEL* get_partition_names_model(TARN_PARTITION& partition, BASEX_ENTITY* entity);
// Case sensitivity and library of a partition that shares its parent's namespace.
void apply_entity_case_and_library(HDB_INSTANCE_NAME* partition_root, HDB_INSTANCE_NAME* elab_root,
                                   BASEX_ENTITY* entity);

// Generates the IP files of an instance (its instance name and component)
// or of a design-model module through the IP generator interface, into the
// process's IP directory below parent_dir: tells the generator which ports
// are used or tied to VCC or GND, writes the parameters it reports (as
// default-parameter assignments on the instance, or module parameters;
// "TAMXI_PARAMETER" = "NOTHING" when it reports none) and appends to
// `files` the files of the generated kinds that the run created, for the
// caller to analyze. True when the generation failed after an error was
// posted; false otherwise, also when there was nothing to generate (a
// plexun, or a design file no generator handles). A generator's own failure
// is in the current command info. The new files are also registered as
// source files of the design (flags 4096) in source_namespace: elaboration
// has no current top namespace, so the caller names the one that holds the
// design's source files (null: the compilation's global namespace).
bool generate_tamsel_files(BASEX_ENTITY* entity, BASEX_ENTITY* anchor_entity, HDB_INSTANCE_NAME* iname,
                           CDB_SGATE_COMPONENT* component, DDM_MODULE* module, const std::string& parent_dir,
                           std::vector<std::string>& files, VESK_RTL_STAGE::PARTITION_STATE state,
                           HDB_NAMESPACE* source_namespace);

// "Parameter Settings" panel of an elaborated entity instance, in the
// synthesis report's parameter folder; nothing when it has no parameters or
// comes from a compiler-generated file.
void create_parameter_report(TARN_PARTITION* partition, BASEX_ENTITY* entity, BASEX_ENTITY* parent_entity,
                             HDB_INSTANCE_NAME* instance, bool inferred, bool to_ascii);

// "Source Assignments for ..." panel of an elaborated entity: the settings
// of its sources that became assignments (variables with the debug trait
// only when "vesk_source_assignment_report_print_debug_assignments" is on)
// and those only the front end knows. Nothing for an encrypted instance or
// when there are none.
void create_source_assignment_report(TARN_PARTITION* partition, BASEX_ENTITY* entity, HDB_INSTANCE_NAME* instance,
                                     BASEX_ELAB_INFO_CORE* info, bool to_ascii);
// "Ignored Source Level Assignments for ..." panel: the settings the front
// end ignored, with the reason. Never written with
// "vesk_track_invalid_params" off.
void create_ignored_assignment_report(TARN_PARTITION* partition, BASEX_ENTITY* entity, HDB_INSTANCE_NAME* instance,
                                      BASEX_ELAB_INFO_CORE* info, bool to_ascii);
// The sizes of the elaboration information of an entity, three lines on the
// debug channel at level 2 (nothing when that level is off); a table the
// information does not hold shows as the all-ones value.
void vesk_print_elab_info_stats(const std::string& entity, const VESK_ELAB_INFO& info);
// Location cell of an elaboration panel: "file:line" of a text location
// (the source alone for other kinds), made project-relative when relative
// is set; the text cell "-" without a location.
std::unique_ptr<RDB_TABLE_ELEMENT> create_report_location_cell(const MSG_LOCATION_SCHEMA* location, bool relative);
// The two-line notice of a report folder kept out of the text report,
// naming the setting that brings it back.
std::string not_ascii_notice(const char* setting_name);

// Ignored-assignment reason text (0-14; anything else "Unknown").
const char* get_ignored_assignment_reason(unsigned reason);
// The "Undefined Entities" panel of the current synthesis report folder;
// nothing for an empty list.
void create_undefined_entities_report(const std::vector<std::unique_ptr<VESK_UNDEFINED_ENTITY_INFO>>& list);

}  // namespace SYNTH::VESK

// Name of a partition made on a component: the first 41 characters of the
// source component's name, '_' and the hash of the path in lower-case hex.
std::string vesk_partition_name_for_component(const std::string& component_name, const std::string& short_hpath);
uint32_t vesk_partition_path_hash(const std::string& path);

// A component that stays in its parent (a skipped plexun): its init_file
// parameter, in any letter case, becomes a parameter assignment on its
// instance name made by the namespace root's component (flag 5). Nothing for
// a component with component flag 2 or without such a parameter.
void vesk_add_init_file_assignment(CDB_SGATE_NODE* node);
// The init_file parameter assignment of the instance, when it has one, takes
// the path of the file found from the anchor entity's design file.
void vesk_resolve_init_file_parameter(HDB_INSTANCE_NAME* iname, BASEX_ENTITY* anchor);

class HDB_ASSIGNMENT;
// Adds a PARTITION assignment with the partition name to the instance name;
// null when the assignment cannot be made.
HDB_ASSIGNMENT* vesk_add_partition_assignment(HDB_INSTANCE_NAME* iname, const std::string& partition_name);

// True when costly debug texts are skipped (fixed at first call).
bool vesk_suppress_debug_messages();
// Writes "support_logic/<output>_instances.json" = "{\n}\n" in the project
// directory; false with an error posted when it cannot be written.
bool vesk_create_empty_ip_instance_output();
