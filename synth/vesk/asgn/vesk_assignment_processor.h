// The assignment processor: a short-lived tool that copies what a partition
// needs of the project's assignments from the design's flat namespace into
// the partition's "names" namespace (entity assignments, default and RTL
// parameters, global settings, chip wildcard assignments, the
// INVALID_DESIGN_SOURCE status) and re-creates instance assignments on
// rebuilt instance names. It keeps nothing between operations but the
// design and the verbose switch read at creation.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class TARN_DESIGN;
class TARN_PARTITION;
class HDB_INSTANCE_NAME;
class HDB_NAMESPACE;
class HDB_SOURCE_COMPONENT;
class DDM_MODULE;
class DDM_DB;

// A design-model constraint statement as the RTL_PARAMETER import reads it:
// its typed "value" argument as text (absent when missing), its "-name" and
// "-to" texts, and the file and line it came from.
struct VESK_ASGN_STATEMENT {
    int type = 0;
    std::optional<std::string> value;
    std::string name;
    std::string to;
    std::string file;
    int line = 0;
};
// RTL_PARAMETER statements by hierarchy path: processed flag and statements.
using VESK_RTL_PARAMETER_STATEMENTS =
    std::unordered_map<std::string, std::pair<bool, std::vector<const VESK_ASGN_STATEMENT*>>>;

class VESK_ASSIGNMENT_PROCESSOR {
public:
    virtual ~VESK_ASSIGNMENT_PROCESSOR() = default;

    // Entity assignments of the partition's root entity, then (with
    // import_parameters) the default and RTL parameters, then the six
    // default parameters.
    virtual bool import_entity_assignments_from_flat_block(TARN_PARTITION& partition, HDB_INSTANCE_NAME* root,
                                                           bool import_parameters, bool is_top,
                                                           bool is_pre_compiled, bool parent_is_pre_compiled) = 0;
    // Design-model path: inherited parameter statements and RTL_PARAMETER
    // values become parameters of the partition's top module.
    virtual bool import_rtl_parameters_for_module(const std::string& partition_name, const std::string& hpath,
                                                  bool is_top, bool is_pre_compiled, bool parent_is_pre_compiled,
                                                  bool parent_is_top, DDM_MODULE* module, DDM_DB* db,
                                                  const std::vector<const VESK_ASGN_STATEMENT*>& parameters,
                                                  VESK_RTL_PARAMETER_STATEMENTS& rtl_parameters) = 0;
    virtual void remove_default_parameters(TARN_PARTITION& partition, HDB_INSTANCE_NAME* root) = 0;
    virtual bool import_instance_assignments_from_flat_block(TARN_PARTITION& partition,
                                                             HDB_INSTANCE_NAME* block_root) = 0;
    virtual void set_default_parameters(TARN_PARTITION& partition) = 0;
    virtual bool always_false() = 0;
    virtual bool import_globals_into_partition(TARN_PARTITION& partition) = 0;
    virtual void capture_invalid_design_source(TARN_PARTITION& partition) = 0;
    virtual void import_location_assignments_width_wildcards(TARN_PARTITION& partition) = 0;
    virtual void import_assignments_from_name(TARN_PARTITION& partition, HDB_INSTANCE_NAME* name,
                                              HDB_INSTANCE_NAME* source_name, HDB_INSTANCE_NAME* target_name) = 0;

    // A new processor for design; the caller deletes it.
    static VESK_ASSIGNMENT_PROCESSOR* create(TARN_DESIGN& design);
};

// The flat namespace of design: its flat block's "names" model.
HDB_NAMESPACE* vesk_asgn_get_flat_namespace(TARN_DESIGN& design);
// The flat namespace's component of the same name (lower-cased as a second
// try for a component that is not case-sensitive); null when none.
HDB_SOURCE_COMPONENT* vesk_asgn_get_flat_entity(TARN_DESIGN& design, HDB_SOURCE_COMPONENT* component);

// Sorts the project's assignments, as the settings reader leaves them in one
// section, into the sections of the flat namespace where the import looks
// for them: an assignment naming an entity into that component's
// sub-section of its section kind, default parameters (kind 11) into the
// default-parameter section, target-bearing assignments into the chip
// section, the rest into the global section. A target (or source) holding
// '*' or '?' marks the copy as a wildcard assignment (flags 3, 4).
class HDB_SECTION;
void vesk_asgn_place_project_assignments(const HDB_SECTION& settings, HDB_NAMESPACE* flat);
