// Hierarchy database: the instance-name tree of a design and what hangs off
// it (source components, source files, entities, the chip record) plus the
// assignment sections and options (hdb_asgn.h).
//
// A namespace owns its instance names. Names live in a per-namespace arena
// of aligned chunks (stable addresses, no per-name heap block; a chunk's
// header names its namespace), link to each other by 32-bit arena slot and
// refer to their leaf text (length-prefixed) in a chunked text pool; rare
// attributes (component, location, schema flags) sit in side tables. A
// million-node netlist costs about 36 bytes per name. A name's numeric id
// is its index in the namespace; ids stay stable until compact_name_vector
// renumbers them.
//
// Path texts (HDB_HPATH_FORMAT_TYPE):
//   0  "|a|b|c"         instance levels below the root, each after a '|'; the root is "|"
//   1  "a|b|c"          the same without the leading bar; the root is ""
//   2  "|A:a|B:b|C:c"   each level prefixed by its source component's name and ':'
//   3  "A:a|B:b|C:c"    format 2 without the leading bar
// A '|' or '\' inside a leaf name is escaped with a backslash in every path
// text, so a path always splits back into the same levels. Bus members are
// names "q[3]" whose group is the name "q" (see create_group_instance_name).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class HDB_NAMESPACE;
class HDB_INSTANCE_NAME;
class HDB_SOURCE_COMPONENT;
class HDB_SOURCE_FILE;
class HDB_ENTITY;
class HDB_CHIP;
class HDB_SECTION;
class HDB_ASSIGNMENT;
class HDB_OPTION;
class HDB_MODEL_LINKER;
class HDB_TYPE_DB;
class HDB_FILE_DEPENDENCIES;
class HDB_COMPONENT_SCHEMA;
class LOMB_MODEL;

enum HDB_HPATH_FORMAT_TYPE : int {
    HDB_HPATH_FORMAT_SHORT = 0,
    HDB_HPATH_FORMAT_NO_LEADING_BAR = 1,
    HDB_HPATH_FORMAT_WITH_ENTITY = 2,
    HDB_HPATH_FORMAT_WITH_ENTITY_NO_LEADING_BAR = 3,
};

// Search scope of the find operations: 0 looks at the name itself only
// (no group members), 1 also at members of groups.
enum HDB_SCOPE_ENUM : int { HDB_SCOPE_LOCAL = 0, HDB_SCOPE_MEMBERS = 1 };

// Instance-name flags (values fixed by their callers; texts by
// HDB_INSTANCE_NAME::get_flag_text). The low word carries what a name stands
// for; a few bits the library keeps for its own bookkeeping (temporary,
// group member, derived, encryption marks, garbage) sit where no caller's
// value lands.
enum HDB_INSTANCE_NAME_FLAG : uint32_t {
    HDB_INSTANCE_NAME_FLAG_USER_ENTERED = 0x1,
    HDB_INSTANCE_NAME_FLAG_DISCOVERED = 0x2,       // found by the compiler in the design
    HDB_INSTANCE_NAME_FLAG_INPUT_PIN = 0x4,
    HDB_INSTANCE_NAME_FLAG_OUTPUT_PIN = 0x8,
    HDB_INSTANCE_NAME_FLAG_BIDIR_PIN = 0x10,
    HDB_INSTANCE_NAME_FLAG_MEMORY = 0x20,
    HDB_INSTANCE_NAME_FLAG_REGISTERED = 0x40,
    HDB_INSTANCE_NAME_FLAG_COMBINATIONAL = 0x80,
    HDB_INSTANCE_NAME_FLAG_FROM_SOURCE = 0x100,
    HDB_INSTANCE_NAME_FLAG_GROUP = 0x200,
    HDB_INSTANCE_NAME_FLAG_MACHINE = 0x400,
    HDB_INSTANCE_NAME_FLAG_PRE_SYNTHESIS = 0x1000,
    HDB_INSTANCE_NAME_FLAG_SYNTHESIZED = 0x4000,   // compiler generated
    HDB_INSTANCE_NAME_FLAG_ACTION_POINT_ROOT = 0x20000,
    HDB_INSTANCE_NAME_FLAG_VISITED = 0x80000,
    HDB_INSTANCE_NAME_FLAG_PRESERVE_FOR_DEBUG = 0x08000000,
    HDB_INSTANCE_NAME_FLAG_TAPPABLE = 0x80000000u,
    // Older names of the same bits.
    HDB_INSTANCE_NAME_FLAG_REGISTER = HDB_INSTANCE_NAME_FLAG_REGISTERED,
    HDB_INSTANCE_NAME_FLAG_KEEP = HDB_INSTANCE_NAME_FLAG_FROM_SOURCE,
    HDB_INSTANCE_NAME_FLAG_CAPTURED = HDB_INSTANCE_NAME_FLAG_PRE_SYNTHESIS,
    // The library's own bookkeeping.
    HDB_INSTANCE_NAME_FLAG_TEMPORARY = 0x800,
    HDB_INSTANCE_NAME_FLAG_GROUP_MEMBER = 0x2000,
    HDB_INSTANCE_NAME_FLAG_DERIVED = 0x8000,
    HDB_INSTANCE_NAME_FLAG_ENCRYPTED = 0x00400000,
    HDB_INSTANCE_NAME_FLAG_ENCRYPTED_IP = 0x00800000,
    HDB_INSTANCE_NAME_FLAG_GARBAGE = 0x40000000,
};

// Schema flags of an instance name (values fixed by their callers).
enum HDB_SCHEMA_FLAG : uint32_t {
    HDB_SCHEMA_FLAG_4 = 0x4,
    HDB_SCHEMA_FLAG_8 = 0x8,
    HDB_SCHEMA_FLAG_16 = 0x10,
    HDB_SCHEMA_FLAG_32 = 0x20,
    HDB_SCHEMA_FLAG_0x100 = 0x100,
    HDB_SCHEMA_FLAG_0x1000 = 0x1000,
};

enum HDB_CHIP_TYPE : int { HDB_CHIP_TYPE_NONE = 0, HDB_CHIP_TYPE_DEVICE = 1 };

// Bus range of a group name, left and right index as written.
struct HDB_RANGE {
    int left = 0;
    int right = 0;
    HDB_RANGE() = default;
    HDB_RANGE(int l, int r) : left(l), right(r) {}
    int width() const { return (left > right ? left - right : right - left) + 1; }
    bool operator==(const HDB_RANGE&) const = default;
};

// ---------------------------------------------------------------------------
// Source components
// ---------------------------------------------------------------------------

class HDB_SOURCE_COMPONENT {
public:
    enum TYPE : int {
        TYPE_UNKNOWN = 0,
        TYPE_ENTITY = 1,       // user design entity
        TYPE_PRIMITIVE = 2,
        TYPE_MACROFUNCTION = 3,
        TYPE_BLACK_BOX = 4,
        TYPE_PARTITION = 5,
    };
    HDB_SOURCE_COMPONENT(HDB_NAMESPACE* ns, uint32_t id, std::string name, std::string library)
        : m_namespace(ns), m_id(id), m_name(std::move(name)), m_library(std::move(library)) {}

    uint32_t get_id() const { return m_id; }
    const std::string& get_component_name_str() const { return m_name; }
    const std::string& get_name() const { return m_name; }
    const std::string& get_library() const { return m_library; }
    bool get_is_case_sensitive() const { return m_case_sensitive; }
    void set_is_case_sensitive(bool on) { m_case_sensitive = on; }
    TYPE get_type() const { return m_type; }
    void set_type(TYPE t) { m_type = t; }
    bool is_macrofunction() const { return m_type == TYPE_MACROFUNCTION; }
    HDB_NAMESPACE* get_namespace() const { return m_namespace; }
    HDB_COMPONENT_SCHEMA* get_schema() const { return m_schema.get(); }
    HDB_COMPONENT_SCHEMA* add_component_schema();
    // Assignments made on the component itself ('%' section, kind 37); see hdb_asgn.h.
    HDB_ASSIGNMENT* create_assignment(const struct HDB_CREATE_ASGN_INFO& info);

private:
    friend class HDB_NAMESPACE;
    friend struct HDB_MODEL_CODEC;
    HDB_NAMESPACE* m_namespace;
    uint32_t m_id;
    std::string m_name;
    std::string m_library;
    bool m_case_sensitive = true;
    TYPE m_type = TYPE_ENTITY;
    std::unique_ptr<HDB_COMPONENT_SCHEMA> m_schema;
};

// ---------------------------------------------------------------------------
// Source files
// ---------------------------------------------------------------------------

class HDB_SOURCE_FILE {
public:
    // File kinds (numbers fixed by their callers).
    enum TYPE : int {
        UNKNOWN_FILE = 0,
        VERILOG_FILE = 5,
        GDF_FILE = 6,
        TRELL_FILE = 7,
        SYSTEMVERILOG_FILE = 8,
        VHDL_FILE = 9,
        MIF_FILE = 12,
        HEX_FILE = 13,
        BDF_FILE = 27,
        ATOM_NETLIST_FILE = 29,  // atom-level Verilog netlist (an HDL-parser kind)
        IP_VARIATION_FILE = 39,
        IP_FILE = 40,
        LOMB_FILE_TYPE = 42, // partition database file
    };
    enum FLAG_ENUM : int {
        FLAG_USER = 0,
        FLAG_AUTO_DISCOVERED = 3,
        FLAG_ENCRYPTED = 5,
        FLAG_LIBRARY = 8,
        FLAG_IP = 10,
        FLAG_DEPENDENT = 12,
        FLAG_GENERATED = 13,
    };
    HDB_SOURCE_FILE(std::string name, TYPE type, int number = 0, uint32_t flags = 0)
        : m_filename(std::move(name)), m_type(type), m_number(number), m_flags(flags) {}

    TYPE get_type() const { return m_type; }
    void set_type(TYPE t) { m_type = t; }
    const std::string& get_filename() const { return m_filename; }
    // The name as the user wrote it; null when it was not kept.
    const char* get_unmodified_filename() const {
        return m_unmodified ? m_unmodified->c_str() : nullptr;
    }
    void set_unmodified_filename(const std::string& s) { m_unmodified = std::make_unique<std::string>(s); }
    int get_number() const { return m_number; }
    bool test_flag(FLAG_ENUM f) const { return (m_flags >> f) & 1u; }
    void set_flag(FLAG_ENUM f, bool on = true) {
        m_flags = on ? (m_flags | (1u << f)) : (m_flags & ~(1u << f));
    }
    // Takes over the flag's value from another file.
    void adopt_flag(FLAG_ENUM f, const HDB_SOURCE_FILE& other) { set_flag(f, other.test_flag(f)); }
    uint32_t get_flags() const { return m_flags; }
    // 32 lower-case hex digits; empty when not computed.
    const std::string& get_md5_digest() const { return m_md5; }
    void set_md5_digest(std::string d) { m_md5 = std::move(d); }
    // Computes the MD5 digest of the file on disk; false when it cannot be read.
    bool compute_md5_digest();
    long long get_date() const { return m_date; }
    void set_date(long long d) { m_date = d; }
    uint32_t get_attribute() const { return m_attribute; }
    void set_attribute(uint32_t a) { m_attribute = a; }
    // Value of an argument of the assignment that registered the file (e.g. library).
    std::string get_argument_value(int argument_type) const;
    void set_argument_value(int argument_type, std::string value) { m_arguments[argument_type] = std::move(value); }
    void set_duvak_source_core_ids(std::vector<std::string> ids) { m_core_ids = std::move(ids); }
    const std::vector<std::string>& get_duvak_source_core_ids() const { return m_core_ids; }

    // File kind from the file name's extension (UNKNOWN_FILE when unknown).
    static TYPE path_to_file_type(const std::string& path);

private:
    std::string m_filename;
    std::unique_ptr<std::string> m_unmodified;
    TYPE m_type;
    int m_number;
    uint32_t m_flags;
    std::string m_md5;
    long long m_date = 0;
    uint32_t m_attribute = 0;
    std::map<int, std::string> m_arguments;
    std::vector<std::string> m_core_ids;
};

// File kind of the file library (FIO_FILE_TYPE) for a source-file kind.
int hdb_type_to_fio_type(HDB_SOURCE_FILE::TYPE type);

// Computes the MD5 digest (32 lower-case hex digits) of bytes.
std::string hdb_md5_hex(const void* data, size_t size);

// ---------------------------------------------------------------------------
// Instance names
// ---------------------------------------------------------------------------

// Bytes of one aligned chunk of the names arena.
constexpr size_t HDB_NAME_CHUNK = 64 * 1024;

class HDB_INSTANCE_NAME {
public:
    static constexpr uint32_t NONE = 0xFFFFFFFFu;

    HDB_NAMESPACE* get_namespace() const {
        return *reinterpret_cast<HDB_NAMESPACE* const*>(reinterpret_cast<uintptr_t>(this) & ~(HDB_NAME_CHUNK - 1));
    }
    HDB_INSTANCE_NAME* get_parent() const;
    HDB_INSTANCE_NAME* get_parent_data_member() const { return get_parent(); }
    HDB_INSTANCE_NAME* parent() const { return get_parent(); }
    uint32_t get_id() const { return m_id; }
    bool is_root() const { return m_parent == NONE; }

    // Leaf instance text as stored (unescaped).
    std::string_view name() const;
    std::string get_instance_name() const { return std::string(name()); }
    // Name of the instance's unit (its source component's name; empty without one).
    std::string get_unit_name_str() const;
    std::string get_unit_name() const { return get_unit_name_str(); }

    // Path texts; see the header comment for the formats.
    void get_short_hpath(std::string& out, int format = HDB_HPATH_FORMAT_SHORT) const;
    std::string get_short_hpath(int format = HDB_HPATH_FORMAT_SHORT) const;
    // The path in two texts: the parent's path and the leaf level.
    void get_short_hpath_pair(std::string& first, std::string& second, int format = HDB_HPATH_FORMAT_SHORT) const;
    // Path to the namespace root in format 0 ("|" for the root itself).
    std::string get_hpath_to_root() const { return get_short_hpath(HDB_HPATH_FORMAT_SHORT); }
    // Path relative to root (an ancestor or null for the namespace root), no
    // leading bar; escaped=false leaves special characters as they are.
    void get_hierarchy_path(const HDB_INSTANCE_NAME* root, std::string& out, bool escaped, int format) const;
    std::string get_hierarchy_path(const HDB_INSTANCE_NAME* root = nullptr, bool escaped = true,
                                   int format = HDB_HPATH_FORMAT_NO_LEADING_BAR) const;

    // Children in creation order.
    std::vector<HDB_INSTANCE_NAME*> children() const;
    HDB_INSTANCE_NAME* begin_child() const;          // first child or null
    HDB_INSTANCE_NAME* next_sibling() const;         // next in the parent's order or null
    size_t num_children() const;
    // Every name below this one in pre-order.
    std::vector<HDB_INSTANCE_NAME*> descendants() const;
    bool is_ancestor_of(const HDB_INSTANCE_NAME* other) const;

    // Child by leaf text (exact; scope 1 also finds group members "q[3]").
    HDB_INSTANCE_NAME* find_in_children(std::string_view leaf, int scope = HDB_SCOPE_MEMBERS) const;
    // Descendant by a '|' path relative to this name (a leading '|' is allowed).
    HDB_INSTANCE_NAME* find_in_descendants(std::string_view path, bool unused = false,
                                           int scope = HDB_SCOPE_MEMBERS) const;
    // Creates a child (no check for an existing one with the same text).
    HDB_INSTANCE_NAME* create_child(std::string_view leaf);
    // Finds or creates the child.
    HDB_INSTANCE_NAME* create_name(std::string_view leaf);
    HDB_INSTANCE_NAME* insert_child(std::string_view leaf) { return create_name(leaf); }
    // A new child with a synthesized unique text "<base>~<n>".
    HDB_INSTANCE_NAME* create_synthesized_name(std::string_view base);
    // A synthesized name made from this one (its base): a sibling named
    // "<text>~<suffix>", or "<text>~<n>" for an empty suffix; a text taken by
    // another name gets "~<n>" added. unique always numbers the text;
    // derived marks the new name as derived from its base. Flag 0x4000.
    HDB_INSTANCE_NAME* create_synthesized_name(std::string_view suffix, bool unique, bool derived);
    // The name a synthesized name was made from; null for other names.
    HDB_INSTANCE_NAME* get_base_name() const;
    // True for a name from which a synthesized name was made.
    bool is_synthesized_name_base() const;
    // Renames the leaf text (the identifier).
    void set_identifier(std::string_view leaf);

    HDB_SOURCE_COMPONENT* get_source_component() const;
    void set_source_component(HDB_SOURCE_COMPONENT* c);
    // The instance is a macrofunction when its own component is one.
    bool is_macrofunction() const;

    uint32_t get_flags() const { return m_flags; }
    bool check_flag(uint32_t f) const { return (m_flags & f) == f; }
    bool test_flag(uint32_t f) const { return (m_flags & f) != 0; }
    void set_flag(uint32_t f) { m_flags |= f; }
    void clear_flag(uint32_t f) { m_flags &= ~f; }
    static std::string get_flag_text(uint32_t flags);

    uint32_t get_schema_flag(uint32_t f) const { return get_schema_flags() & f; }
    void set_schema_flag(uint32_t f);
    void clear_schema_flag(uint32_t f);
    uint32_t get_schema_flags() const;

    // Source location: a file text and a line (0 = none).
    void set_location(const std::string& file, int line);
    std::string get_location_file() const;
    int get_location_line() const;
    bool has_location() const;

    // Bus groups: a group name ("q") and its members ("q[0]", ...).
    bool is_group() const { return test_flag(HDB_INSTANCE_NAME_FLAG_GROUP); }
    bool is_group_member() const { return test_flag(HDB_INSTANCE_NAME_FLAG_GROUP_MEMBER); }
    HDB_INSTANCE_NAME* get_group() const;
    const std::vector<HDB_INSTANCE_NAME*>& get_members() const;
    HDB_INSTANCE_NAME* get_member(int index) const;
    // Index of a member (the number in its last "[i]"); -1 for a non-member.
    int get_dimension() const;
    HDB_RANGE get_range() const;
    // A group with an array type (its range); groups made one member at a
    // time have none until a range is set.
    bool has_array_type() const;
    // Number of dimensions of a group (1 for bus groups).
    int get_group_dimensions() const;

    // Encryption marks: the name flags, or the schema flags 0x100 (file) and
    // 0x1000 (IP) that elaboration and the save of a partition set.
    bool is_from_encrypted_file() const {
        return test_flag(HDB_INSTANCE_NAME_FLAG_ENCRYPTED) || get_schema_flag(HDB_SCHEMA_FLAG_0x100);
    }
    bool is_from_encrypted_brennic_ip() const {
        return test_flag(HDB_INSTANCE_NAME_FLAG_ENCRYPTED_IP) || get_schema_flag(HDB_SCHEMA_FLAG_0x1000);
    }

    bool is_synthesized() const { return test_flag(HDB_INSTANCE_NAME_FLAG_SYNTHESIZED); }

private:
    friend class HDB_NAMESPACE;
    friend struct HDB_MODEL_CODEC;
    HDB_INSTANCE_NAME() = default;
    HDB_INSTANCE_NAME(const HDB_INSTANCE_NAME&) = delete;
    HDB_INSTANCE_NAME& operator=(const HDB_INSTANCE_NAME&) = delete;

    // Links are arena slots (they survive renumbering of ids).
    uint32_t m_text = NONE;          // text handle in the namespace (NONE = empty)
    uint32_t m_id = NONE;
    uint32_t m_parent = NONE;
    uint32_t m_next_sibling = NONE;  // circular: the last child links to the first
    uint32_t m_last_child = NONE;
    uint32_t m_flags = 0;
};

// ---------------------------------------------------------------------------
// Entities, chip, small records
// ---------------------------------------------------------------------------

// Analysed entity (design unit) record. Subclasses stand for entities whose
// elaboration is done elsewhere (pre-compiled partitions).
class HDB_ENTITY {
public:
    HDB_ENTITY(std::string name, std::string library, bool case_sensitive = true)
        : m_name(std::move(name)), m_library(std::move(library)), m_case_sensitive(case_sensitive) {}
    virtual ~HDB_ENTITY() = default;
    const std::string& get_name() const { return m_name; }
    const std::string& get_library() const { return m_library; }
    bool is_case_sensitive() const { return m_case_sensitive; }
    virtual int get_kind() const { return 0; }
    virtual std::string get_entity() const { return m_name; }
    virtual std::string get_architecture() const { return m_architecture; }
    virtual void set_entity(const std::string& e) { m_name = e; }
    virtual void set_architecture(const std::string& a) { m_architecture = a; }
    virtual std::string debug_repr() const { return m_library + "." + m_name; }
    HDB_SOURCE_FILE* get_file() const { return m_file; }
    void set_file(HDB_SOURCE_FILE* f) { m_file = f; }
    int get_line() const { return m_line; }
    void set_line(int l) { m_line = l; }

private:
    std::string m_name;
    std::string m_library;
    std::string m_architecture;
    bool m_case_sensitive;
    HDB_SOURCE_FILE* m_file = nullptr;
    int m_line = 0;
};

// Short names of a namespace's instance names: a name's own leaf text where
// no other name of the namespace has that leaf text, else its short
// hierarchy path. Filled by initialize; empty before.
class HDB_SHORT_NAME_DB {
public:
    // (Re)builds the table from every name of ns.
    void initialize(const HDB_NAMESPACE* ns);
    bool is_initialized() const { return m_initialized; }
    // The short name of a name of the namespace; "" for one the table does
    // not hold.
    std::string get_short_name(const HDB_INSTANCE_NAME* iname) const;
    size_t size() const { return m_names.size(); }

private:
    bool m_initialized = false;
    std::unordered_map<const HDB_INSTANCE_NAME*, std::string> m_names;
};

class HDB_CHIP {
public:
    explicit HDB_CHIP(HDB_CHIP_TYPE type) : m_type(type) {}
    // The short-name database the chip's compilation uses (not owned; null
    // until one is stored).
    HDB_SHORT_NAME_DB* get_short_name_db() const { return m_short_name_db; }
    void set_short_name_db(HDB_SHORT_NAME_DB* db) { m_short_name_db = db; }
    HDB_CHIP_TYPE get_type() const { return m_type; }
    const std::string& get_device() const { return m_device; }
    void set_device(const std::string& d) { m_device = d; }
    const std::string& get_short_name() const { return m_short_name; }
    void set_short_name(const std::string& s) { m_short_name = s; }

private:
    HDB_CHIP_TYPE m_type;
    std::string m_device;
    std::string m_short_name;
    HDB_SHORT_NAME_DB* m_short_name_db = nullptr;
};

// Instantiation parameters of a component ("WIDTH" = "8").
class HDB_PARAMETER {
public:
    HDB_PARAMETER(std::string name, std::string value) : m_name(std::move(name)), m_value(std::move(value)) {}
    const std::string& get_name() const { return m_name; }
    const std::string& get_value_str() const { return m_value; }
    void set_value(std::string v) { m_value = std::move(v); }
    // The instance a parameter made for one instance belongs to (else null).
    HDB_INSTANCE_NAME* get_instance() const { return m_instance; }
    void set_instance(HDB_INSTANCE_NAME* n) { m_instance = n; }
    // A declared parameter the entity was elaborated with at its default value.
    bool is_default() const { return m_default; }
    void set_default(bool on) { m_default = on; }

private:
    std::string m_name;
    std::string m_value;
    HDB_INSTANCE_NAME* m_instance = nullptr;
    bool m_default = false;
};

class HDB_COMPONENT_SCHEMA {
public:
    using PARAMS = std::vector<std::unique_ptr<HDB_PARAMETER>>;
    PARAMS::const_iterator begin_parameter() const { return m_params.begin(); }
    PARAMS::const_iterator end_parameter() const { return m_params.end(); }
    size_t size_parameter() const { return m_params.size(); }
    HDB_PARAMETER* find_parameter(const std::string& name) const;
    HDB_PARAMETER* create_instantiation_parameter(const std::string& name, const std::string& value);
    bool destroy_instantiation_parameter(const std::string& name);
    // Parameters of one instance made through the schema (kept apart from
    // the schema's own): made, listed in creation order and destroyed one by one.
    HDB_PARAMETER* create_instantiation_parameter(const std::string& name, const std::string& value,
                                                  HDB_INSTANCE_NAME* instance);
    std::vector<HDB_PARAMETER*> get_instance_parameters(const HDB_INSTANCE_NAME* instance) const;
    bool destroy_instantiation_parameter(HDB_PARAMETER* parameter);

private:
    PARAMS m_params;
    PARAMS m_instance_params;
};

// Which sources depend on which (schematic symbols, include files).
class HDB_FILE_DEPENDENCIES {
public:
    void add_dependent(const std::string& file, const std::string& dependent);
    void add_secure_dependent(const std::string& file, const std::string& dependent);
    std::vector<std::string> get_dependents(const std::string& file) const;
    std::vector<std::string> get_secure_tree_dependents(const std::string& file) const;
    void remove_secure_tree_dependents(const std::string& file);

private:
    std::map<std::string, std::vector<std::string>> m_dependents;
    std::map<std::string, std::vector<std::string>> m_secure;
};

// ---------------------------------------------------------------------------
// Namespace
// ---------------------------------------------------------------------------

class HDB_NAMESPACE {
public:
    HDB_NAMESPACE();
    ~HDB_NAMESPACE();
    HDB_NAMESPACE(const HDB_NAMESPACE&) = delete;
    HDB_NAMESPACE& operator=(const HDB_NAMESPACE&) = delete;

    // A new namespace with its root name (the two counts are capacity hints).
    static HDB_NAMESPACE* create(size_t name_hint = 0, size_t unused = 0);

    HDB_INSTANCE_NAME* get_root() const { return m_root; }
    // View of the names below an instance name; here the instance name itself.
    HDB_INSTANCE_NAME* get_rooted_at(HDB_INSTANCE_NAME* iname) const { return iname; }
    // Name by id; null for a removed or unknown id.
    HDB_INSTANCE_NAME* get_instance_name(uint32_t id) const;
    size_t get_name_count() const { return m_names.size(); }  // including removed slots
    // Bytes the names take (arena, id table, texts, side tables).
    size_t name_memory() const;
    // Bytes of the large blocks names and their texts were cut from (mapped
    // apart from the heap).
    size_t large_block_bytes() const;
    size_t get_live_name_count() const { return m_live_names; }

    // Finds or creates a child of parent (root when null).
    HDB_INSTANCE_NAME* create_instance_name(HDB_INSTANCE_NAME* parent, std::string_view leaf);
    HDB_INSTANCE_NAME* create_normal_instance_name(HDB_INSTANCE_NAME* parent, std::string_view leaf) {
        return create_instance_name(parent, leaf);
    }
    // Finds or creates every level of a '|' path (format 0 or 1) below the root.
    HDB_INSTANCE_NAME* create_instance_name_from_path(std::string_view path);
    HDB_INSTANCE_NAME* find_instance_name_from_path(std::string_view path) const;
    // A bus: group name "base" with members "base[i]" for every index of range.
    HDB_INSTANCE_NAME* create_group_instance_name(HDB_INSTANCE_NAME* parent, std::string_view base,
                                                  const HDB_RANGE& range);
    // A group name without members or array type, with the given component,
    // number of dimensions and flags, made under parent (root when null).
    HDB_INSTANCE_NAME* create_group_instance_name(HDB_INSTANCE_NAME* parent, std::string_view base,
                                                  HDB_SOURCE_COMPONENT* component, int dimensions, uint32_t flags);
    // Makes name (a sibling "base[...]" of group) a member of group; false
    // when it already belongs to another group.
    bool add_group_member(HDB_INSTANCE_NAME* group, HDB_INSTANCE_NAME* member);
    // Gives a group the one-dimensional array type range.
    void set_group_range(HDB_INSTANCE_NAME* group, const HDB_RANGE& range);

    // Names in storage (id) order, removed slots skipped.
    std::vector<HDB_INSTANCE_NAME*> local_unordered_names() const;

    // Housekeeping: names marked for garbage collection are removed with
    // their subtrees by garbage_collect_names; compact_name_vector then
    // renumbers the remaining names densely and fills old id -> new id.
    void mark_for_garbage_collection(HDB_INSTANCE_NAME* n) { n->set_flag(HDB_INSTANCE_NAME_FLAG_GARBAGE); }
    void unmark_for_garbage_collection(HDB_INSTANCE_NAME* n) { n->clear_flag(HDB_INSTANCE_NAME_FLAG_GARBAGE); }
    size_t garbage_collect_names();
    void compact_name_vector(std::unordered_map<uint32_t, uint32_t>* old_to_new);
    void initialize_name_vector() {}
    // Removes names without the visited flag (and their subtrees), root excepted.
    size_t sweep(uint32_t keep_flags = HDB_INSTANCE_NAME_FLAG_VISITED);
    void reset_visited_flag();
    void set_completion(int status) { m_completion = status; }
    int get_completion() const { return m_completion; }

    // Source components by name.
    HDB_SOURCE_COMPONENT* get_component(const std::string& name, bool case_sensitive = true) const;
    HDB_SOURCE_COMPONENT* create_component(const std::string& name, const std::string& library = "work");
    HDB_SOURCE_COMPONENT* get_component_by_id(uint32_t id) const;
    std::vector<HDB_SOURCE_COMPONENT*> get_components() const;
    std::vector<HDB_SOURCE_COMPONENT*> get_source_components() const { return get_components(); }

    // Library of an instance name: its own entry, else empty.
    void get_iname_library(const HDB_INSTANCE_NAME* iname, std::string& out) const;
    std::string get_iname_library(const HDB_INSTANCE_NAME* iname) const;
    void set_iname_library(const HDB_INSTANCE_NAME* iname, const std::string& library);

    // Source files, in registration order.
    HDB_SOURCE_FILE* find_source_file(const std::string& path) const;
    HDB_SOURCE_FILE* create_source_file(const std::string& path, HDB_SOURCE_FILE::TYPE type);
    const std::vector<std::unique_ptr<HDB_SOURCE_FILE>>& source_files() const { return m_files; }
    auto begin_source_file() const { return m_files.begin(); }
    auto end_source_file() const { return m_files.end(); }

    // Entities by name; case_sensitive=false matches any case; library "" = any.
    void find_entity(const std::string& name, bool case_sensitive, const char* library,
                     std::vector<HDB_ENTITY*>& out) const;
    HDB_ENTITY* find_entity(const std::string& name, const std::string& library = {}) const;
    HDB_ENTITY* insert_entity(std::unique_ptr<HDB_ENTITY> e);
    bool destroy_entity(HDB_ENTITY* e);
    auto begin_entity() const { return m_entities.begin(); }
    auto end_entity() const { return m_entities.end(); }
    size_t entity_count() const { return m_entities.size(); }

    HDB_CHIP* get_chip() const { return m_chip.get(); }
    HDB_CHIP* create_chip(HDB_CHIP_TYPE type = HDB_CHIP_TYPE_DEVICE);
    // The namespace's own short-name database (made on first request, empty
    // until initialised).
    HDB_SHORT_NAME_DB* get_short_name_db();

    HDB_FILE_DEPENDENCIES* get_file_dependencies() { return &m_dependencies; }
    void set_design_checksum(const std::string& c) { m_checksum = c; }
    const std::string& get_design_checksum() const { return m_checksum; }
    void set_compile_status(int s) { m_compile_status = s; }
    int get_compile_status() const { return m_compile_status; }

    HDB_MODEL_LINKER* get_model_linker() const { return m_linker; }
    void set_model_linker(HDB_MODEL_LINKER* l) { m_linker = l; }
    LOMB_MODEL* get_lomb_model() const { return m_lomb_model; }
    void set_lomb_model(LOMB_MODEL* m) { m_lomb_model = m; }

    // Assignments (hdb_asgn.h): sections of this namespace, the global section first.
    HDB_SECTION* get_global_section();
    HDB_SECTION* find_section(int kind, const std::string& name) const;
    HDB_SECTION* create_section(int kind, const std::string& name);
    const std::vector<std::unique_ptr<HDB_SECTION>>& sections() const { return m_sections; }
    // Every option of variable var in the namespace, in assignment order.
    std::vector<HDB_OPTION*> get_all_generated_options(int var, bool unused = false) const;
    // Point-to-point assignments: every option of an assignment of this
    // namespace that names a source path but lost its source name (a source
    // in another partition is dropped when assignments are imported) gets
    // the name of that path below root again, when there is one (create is
    // unused: no name is made). Returns the number of options restored.
    size_t restore_p2p_source_link(HDB_INSTANCE_NAME* root, bool create);
    // An option that carries a source name although its assignment names no
    // source (it is not point-to-point) loses that source. Returns how many.
    size_t remove_any_if_not_p2p_assignment();

    // JSON text of the names tree, components and assignments (debug dumps).
    std::string debug_dump() const;

    // Texts of leaf names live here (stable pointers).
    const char* intern_text(std::string_view s);
    // Location files are interned by text.
    uint32_t intern_location_file(const std::string& file);
    const std::string& location_file(uint32_t index) const { return m_location_files[index]; }

    // Internal: child index of a parent with many children.
    HDB_INSTANCE_NAME* lookup_child(const HDB_INSTANCE_NAME* parent, std::string_view leaf) const;

    // Group bookkeeping (kept apart: few names are groups).
    struct GROUP_INFO {
        HDB_RANGE range;
        std::vector<HDB_INSTANCE_NAME*> members;
        // Not kept in stored models: a loaded group has its range as type.
        bool typed = true;
        int dimensions = 1;
    };
    const GROUP_INFO* get_group_info(const HDB_INSTANCE_NAME* group) const;
    HDB_INSTANCE_NAME* get_group_of(const HDB_INSTANCE_NAME* member) const;

    // Low-level creation used by the loader: appends a child without look-up.
    HDB_INSTANCE_NAME* append_child(HDB_INSTANCE_NAME* parent, std::string_view leaf);

private:
    friend class HDB_INSTANCE_NAME;
    friend struct HDB_MODEL_CODEC;
    HDB_INSTANCE_NAME* new_name(HDB_INSTANCE_NAME* parent, std::string_view leaf);
    void unlink_from_parent(HDB_INSTANCE_NAME* n);
    void remove_subtree(HDB_INSTANCE_NAME* n, size_t* removed);
    // Arena: slot numbers to names and back; a new zeroed name.
    HDB_INSTANCE_NAME* at_slot(uint32_t slot) const;
    static uint32_t slot_of(const HDB_INSTANCE_NAME* n);
    HDB_INSTANCE_NAME* new_slot();
    // Appends child at the end of parent's child list.
    void link_child(HDB_INSTANCE_NAME* parent, HDB_INSTANCE_NAME* child);
    // Leaf texts: length-prefixed in 64 KiB blocks; handle = block << 16 | offset.
    uint32_t store_name_text(std::string_view s);
    // From now on name chunks and leaf-text blocks are cut from large blocks
    // (huge pages where the system grants them), so that a loader about to
    // make very many names faults its memory in by huge pages instead of by
    // small ones.
    void take_names_from_large_blocks() { m_large_name_blocks = true; }
    char* new_large_block();
    char* new_name_chunk();
    char* new_name_text_block();
    void free_name_chunks();
    std::string_view name_text(uint32_t handle) const;
    struct LOCATION {
        uint32_t file;
        uint32_t line;
    };
    // The location of a slot (nullptr when it has none), and the room for
    // one set on it.
    const LOCATION* location_of(uint32_t slot) const {
        if (slot >= m_name_locations.size() || m_name_locations[slot].file == HDB_INSTANCE_NAME::NONE) return nullptr;
        return &m_name_locations[slot];
    }
    LOCATION& location_room(uint32_t slot) {
        if (slot >= m_name_locations.size())
            m_name_locations.resize(size_t{slot} + 1, LOCATION{HDB_INSTANCE_NAME::NONE, 0});
        return m_name_locations[slot];
    }

    std::vector<char*> m_name_chunks;  // aligned HDB_NAME_CHUNK blocks
    uint32_t m_slots_used = 0;
    std::vector<uint32_t> m_names;     // by id: arena slot; NONE = removed
    size_t m_live_names = 0;
    HDB_INSTANCE_NAME* m_root = nullptr;
    std::vector<char*> m_name_texts;  // in m_name_text_owned or in a large block
    std::vector<std::unique_ptr<char[]>> m_name_text_owned;
    uint32_t m_name_text_block = NONE_BLOCK;  // block taking small texts
    uint32_t m_name_text_used = 0;
    static constexpr uint32_t NONE_BLOCK = 0xFFFFFFFFu;
    // The large blocks of take_names_from_large_blocks, and the room left in
    // the last one cut into chunks and in the last one cut into text blocks.
    bool m_large_name_blocks = false;
    std::vector<char*> m_large_blocks;
    char* m_chunk_room = nullptr;
    char* m_chunk_room_end = nullptr;
    char* m_text_room = nullptr;
    char* m_text_room_end = nullptr;
    std::unordered_map<uint32_t, uint32_t> m_name_components;   // by slot
    std::unordered_map<uint32_t, uint32_t> m_name_schema_flags;  // by slot
    // By slot, file NONE where there is none: nearly every name has one.
    std::vector<LOCATION> m_name_locations;
    std::vector<std::unique_ptr<char[]>> m_text_blocks;
    size_t m_text_used = 0;
    size_t m_text_cap = 0;
    mutable std::unordered_map<uint32_t, std::unordered_map<std::string_view, uint32_t>> m_child_index;
    std::unordered_map<uint32_t, GROUP_INFO> m_groups;
    std::unordered_map<uint32_t, uint32_t> m_member_group;
    std::unordered_map<uint32_t, uint32_t> m_name_base;  // synthesized name slot -> base slot
    std::unordered_map<uint32_t, uint32_t> m_base_uses;  // base slot -> synthesized names made from it
    std::vector<std::unique_ptr<HDB_SOURCE_COMPONENT>> m_components;
    std::unordered_map<std::string, uint32_t> m_component_by_name;
    std::unordered_map<uint32_t, std::string> m_iname_library;
    std::vector<std::unique_ptr<HDB_SOURCE_FILE>> m_files;
    // The first file of each name, so that finding or adding one costs the
    // same with ten files as with a hundred thousand.
    std::unordered_map<std::string, HDB_SOURCE_FILE*> m_file_by_name;
    std::vector<std::string> m_location_files;
    std::unordered_map<std::string, uint32_t> m_location_file_index;
    std::vector<std::unique_ptr<HDB_ENTITY>> m_entities;
    // Entities by lower-case name, each list in insertion order, so a lookup
    // costs the same with ten units as with a hundred thousand. Entity names
    // do not change once inserted.
    std::unordered_map<std::string, std::vector<HDB_ENTITY*>> m_entity_index;
    std::unique_ptr<HDB_CHIP> m_chip;
    std::unique_ptr<HDB_SHORT_NAME_DB> m_short_name_db;
    HDB_FILE_DEPENDENCIES m_dependencies;
    std::string m_checksum;
    int m_compile_status = 0;
    int m_completion = 0;
    HDB_MODEL_LINKER* m_linker = nullptr;
    LOMB_MODEL* m_lomb_model = nullptr;
    std::vector<std::unique_ptr<HDB_SECTION>> m_sections;
    uint32_t m_synth_counter = 0;
};

// Escapes '|' and '\' in a leaf text with a backslash.
std::string hdb_escape_level(std::string_view leaf);
// Splits a path text at unescaped '|' into unescaped levels (a leading '|' is skipped).
std::vector<std::string> hdb_split_path(std::string_view path);

#include "hdb/hdb_asgn.h"
