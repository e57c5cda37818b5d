// The primitive mapper flow: turns instances of HDL primitives (buffers,
// gates, flip-flops, latches, tri-state buffers and the other cells of the
// primitive translation library) into the plain gate-netlist nodes the rest
// of synthesis understands. Callers create it by name ("default"), hand it a
// context, and either run the batch pass over a gate hierarchy
// (map_primitives) or initialise it and ask single questions (is_primitive,
// get_primitive_type).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "dev/dev.h"

class BASEX_ENTITY;
class BASEX_STRING_TABLE;
class CDB_SGATE_HIERARCHY;
class DDM_INSTANCE;
class HDB_NAMESPACE;
class MSG_LOCATION_SCHEMA;
class VESK_LMF_MAPPER;

// Source locations by interned name (the stage's map).
using VESK_NAME_LOCATION_MAP = std::unordered_map<const char*, MSG_LOCATION_SCHEMA*>;

// An assignment made while mapping I/O primitives, for the caller to apply.
struct VESK_PRIMITIVE_ASSIGNMENT {
    std::string target;
    int variable = 0;  // ACF_VARIABLE_TYPE_ENUM
    std::string value;
};
using VESK_PRIMITIVE_ASSIGNMENT_LIST = std::vector<VESK_PRIMITIVE_ASSIGNMENT>;

// What a caller hands to map_primitives and initialize.
struct VESK_PRIMITIVE_MAPPER_CONTEXT {
    CDB_SGATE_HIERARCHY* sgates = nullptr;
    DEV_FAMILY_ENUM family = DEV_FAMILY_GENERIC;
    VESK_PRIMITIVE_ASSIGNMENT_LIST* assignment_list = nullptr;
    VESK_NAME_LOCATION_MAP* name_locations = nullptr;
    BASEX_STRING_TABLE* string_table = nullptr;
    BASEX_ENTITY* source_entity = nullptr;  // null: no library-mapping-file renaming
    HDB_NAMESPACE* flat_namespace = nullptr;
    bool mark_new_nodes = false;
    bool from_design_model = false;
};

// Primitive types (DB_PRIMITIVE_TYPE) the flow answers with.
constexpr int VESK_PRIMITIVE_UNDEFINED = 88;
// Source-language kinds of a look-up: 4 Verilog, 1 any other HDL.
constexpr int VESK_PRIMITIVE_LANGUAGE_VERILOG = 4;
constexpr int VESK_PRIMITIVE_LANGUAGE_OTHER = 1;

class VESK_PRIMITIVE_MAPPER_FLOW {
public:
    // A new flow; the name must be "default" (anything else is an internal error).
    static VESK_PRIMITIVE_MAPPER_FLOW* create(const std::string& name);
    virtual ~VESK_PRIMITIVE_MAPPER_FLOW() = default;

    // Maps every primitive component of the context's gate hierarchy; true
    // when no error was counted.
    virtual bool map_primitives(const VESK_PRIMITIVE_MAPPER_CONTEXT& context) = 0;
    // Design-model register and I/O mapping (design-interface mode; not
    // built on this path: they map nothing and answer null).
    virtual DDM_INSTANCE* map_ddm_register_to_wysiwyg(DDM_INSTANCE* instance) = 0;
    virtual DDM_INSTANCE* map_ddm_io_primitive(DDM_INSTANCE* instance, int type) = 0;
    virtual bool is_io_primitive_type(int type) const = 0;
    virtual int lookup_primitive_type(const char* name) = 0;
    virtual bool map_ddm_primitive(DDM_INSTANCE* instance, BASEX_ENTITY* source, VESK_LMF_MAPPER* lmf) = 0;
    virtual bool apply_lmf_mapping(DDM_INSTANCE* instance, BASEX_ENTITY* source, VESK_LMF_MAPPER* lmf) = 0;
    // Attaches the context without mapping: loads the library mapping files
    // and builds the name tables (a load error counts one error).
    virtual void initialize(const VESK_PRIMITIVE_MAPPER_CONTEXT& context) = 0;
    // Whether name (after library-mapping-file renaming for the language)
    // names a primitive, and which.
    virtual bool is_primitive(const std::string& name, int language) = 0;
    virtual int get_primitive_type(const std::string& name, int language) = 0;

    // Errors counted since the last map_primitives (initialize adds to them).
    virtual uint64_t get_error_count() const = 0;
};

// The source-language kind of a design unit (4 for Verilog, else 1).
int vesk_primitive_language_of(const BASEX_ENTITY* entity);
