// Elaboration base library: the wrappers through which the synthesis stage
// sees source files and analyzed design units, the analysis request handed
// to an analyzer, and the process-wide switch between the hierarchy-database
// flow and the design-model flow.
//
// Wrappers of hierarchy-database objects are made once per object and kept
// by the library until cleanup_wrappers; callers never delete them. A
// wrapper made with `new` by a caller (collect_source_files) is the caller's,
// or can be handed to the library with adopt_source_file.
//
// Design units that an analyzer creates are held by the library until the
// stage registers them in a namespace (basex_release_held_entity), since a
// namespace owns the entities it holds.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "dms/dms.h"

class HDB_NAMESPACE;
class HDB_SOURCE_FILE;
class HDB_ENTITY;
class GTN_SOURCE_FILE;
class GTN_ENTITY;
class CMP_FACADE;
class MEM_SEGMENT;

// Argument kinds of a source file's assignment (ACF_ARGUMENT_TYPE_ENUM).
enum BASEX_ARGUMENT_KIND : int {
    BASEX_ARGUMENT_SOURCED_FROM = 2,  // the IP description file that brought the file in
    BASEX_ARGUMENT_TAG = 9,
    BASEX_ARGUMENT_LIBRARY = 10,
};

// Design-unit types (HDB_DESIGN_UNIT::TYPE) an entity reports through get_type.
enum BASEX_DESIGN_UNIT_TYPE : int {
    BASEX_DESIGN_UNIT_UNKNOWN = 0,
    BASEX_DESIGN_UNIT_VHDL = 1,
    BASEX_DESIGN_UNIT_BLOCK_DIAGRAM = 2,
    BASEX_DESIGN_UNIT_TDF = 3,
    BASEX_DESIGN_UNIT_VERILOG = 4,
    BASEX_DESIGN_UNIT_LOMB = 5,
};

// Interned texts: one stable pointer per distinct text.
class BASEX_STRING_TABLE {
public:
    const char* find_string(const std::string& text);
    const char* find_string(const char* text, size_t length) { return find_string(std::string(text, length)); }
    size_t size() const { return m_strings.size(); }

private:
    std::unordered_set<std::string> m_strings;
};

// ---------------------------------------------------------------------------
// Source files
// ---------------------------------------------------------------------------

class BASEX_SRC_FILE {
public:
    virtual ~BASEX_SRC_FILE() = default;
    // Argument of the file's assignment (BASEX_ARGUMENT_KIND); false when absent.
    virtual bool get_argument_value(int kind, std::string& out) const = 0;
    // Absolute, normal path; false when the file has no name.
    virtual bool get_fullpath(std::string& out) const = 0;
    // The path to open: relative names are taken from the project directory.
    virtual std::string get_filename() const = 0;
    // The name as the user wrote it (the stored name when that was not kept).
    virtual std::string get_unmodified_filename() const = 0;
    // Source-file type code (HDB_SOURCE_FILE::TYPE).
    virtual int get_type() const = 0;
    // Library from the file's assignment; "" for the default library.
    virtual std::string get_library() const = 0;
    // File-library kind of the name, and of the kind the user gave the file.
    virtual int get_fio_type() const = 0;
    virtual int get_fio_user_type() const = 0;
    virtual bool test_flag(int flag) const = 0;
    virtual void set_flag(int flag) = 0;
    virtual void clear_flag(int flag) = 0;
    // A file of the product's own libraries (below <installation>/libraries).
    virtual bool is_compiler_file() const = 0;
    virtual HDB_SOURCE_FILE* get_hdb_file() const { return nullptr; }
    virtual GTN_SOURCE_FILE* get_gtn_file() const { return nullptr; }
};

class BASEX_HDB_SRC_FILE : public BASEX_SRC_FILE {
public:
    explicit BASEX_HDB_SRC_FILE(HDB_SOURCE_FILE* file) : m_file(file) {}
    bool get_argument_value(int kind, std::string& out) const override;
    bool get_fullpath(std::string& out) const override;
    std::string get_filename() const override;
    std::string get_unmodified_filename() const override;
    int get_type() const override;
    std::string get_library() const override;
    int get_fio_type() const override;
    int get_fio_user_type() const override;
    bool test_flag(int flag) const override;
    void set_flag(int flag) override;
    void clear_flag(int flag) override;
    bool is_compiler_file() const override;
    HDB_SOURCE_FILE* get_hdb_file() const override { return m_file; }

private:
    HDB_SOURCE_FILE* m_file;
};

// A source file of the design data model (design-model flow).
class BASEX_GTN_SRC_FILE : public BASEX_SRC_FILE {
public:
    explicit BASEX_GTN_SRC_FILE(GTN_SOURCE_FILE* file) : m_file(file) {}
    bool get_argument_value(int kind, std::string& out) const override;
    bool get_fullpath(std::string& out) const override;
    std::string get_filename() const override;
    std::string get_unmodified_filename() const override;
    int get_type() const override;
    std::string get_library() const override;
    int get_fio_type() const override;
    int get_fio_user_type() const override;
    bool test_flag(int flag) const override;
    void set_flag(int flag) override;
    void clear_flag(int flag) override;
    bool is_compiler_file() const override;
    GTN_SOURCE_FILE* get_gtn_file() const override { return m_file; }

private:
    GTN_SOURCE_FILE* m_file;
};

// ---------------------------------------------------------------------------
// Design units
// ---------------------------------------------------------------------------

class BASEX_ELABORATOR;

// The analyzer of a design file attaches the elaborator of each entity it
// found (the entity does not own it; null detaches).
void basex_attach_elaborator(const HDB_ENTITY* entity, BASEX_ELABORATOR* elaborator);

class BASEX_ENTITY {
public:
    virtual ~BASEX_ENTITY() = default;
    // Null when the unit has gone from the hierarchy database.
    virtual HDB_ENTITY* get_hdb_entity() const = 0;
    virtual int get_type() const = 0;  // BASEX_DESIGN_UNIT_TYPE
    virtual std::string get_name() const = 0;
    virtual std::string get_library() const = 0;
    virtual BASEX_SRC_FILE* get_file() const = 0;
    virtual GTN_ENTITY* get_gtn_entity() const { return nullptr; }
    // The elaborator the analysis of its design file attached (null when
    // none was: HDL units have their own front end).
    virtual BASEX_ELABORATOR* get_elaborator() const { return nullptr; }
};

class BASEX_HDB_ENTITY : public BASEX_ENTITY {
public:
    explicit BASEX_HDB_ENTITY(HDB_ENTITY* entity) : m_entity(entity) {}
    HDB_ENTITY* get_hdb_entity() const override { return m_entity; }
    int get_type() const override;
    std::string get_name() const override;
    std::string get_library() const override;
    BASEX_SRC_FILE* get_file() const override;
    void set_source_file(HDB_SOURCE_FILE* file);
    void set_location(int line);
    void forget_entity() { m_entity = nullptr; }
    BASEX_ELABORATOR* get_elaborator() const override;

private:
    HDB_ENTITY* m_entity;
};

// A design unit of the design data model: it has no hierarchy entity.
class BASEX_GTN_ENTITY : public BASEX_ENTITY {
public:
    explicit BASEX_GTN_ENTITY(GTN_ENTITY* entity) : m_entity(entity) {}
    HDB_ENTITY* get_hdb_entity() const override { return nullptr; }
    int get_type() const override;
    std::string get_name() const override;
    std::string get_library() const override;
    BASEX_SRC_FILE* get_file() const override;
    GTN_ENTITY* get_gtn_entity() const override { return m_entity; }

private:
    GTN_ENTITY* m_entity;
};

// ---------------------------------------------------------------------------
// Analysis requests
// ---------------------------------------------------------------------------

// Where a macro was defined and used in one file.
struct BASEX_MACRO_USAGE {
    std::vector<int> definition_lines;
    // (source, line): source 0 = the file itself, 1 = an included file.
    std::vector<std::pair<int, int>> references;
    // (event, line): 0 define, 1 undefine, 2 redefine.
    std::vector<std::pair<int, int>> events;
};

struct BASEX_PRAGMA_USAGE {
    std::string file;
    int line = 0;
    std::string text;
};

using BASEX_MACRO_USAGE_MAP = std::map<std::string, std::map<std::string, BASEX_MACRO_USAGE>>;
using BASEX_PRAGMA_USAGE_MAP = std::map<std::string, std::vector<BASEX_PRAGMA_USAGE>>;

// One analysis request; the lists and maps belong to the caller and live for
// the call. The maps are null for analyzers that do not fill them.
struct BASEX_ANALYZE_INFO {
    std::list<BASEX_ENTITY*>* units = nullptr;
    std::list<std::string>* texts = nullptr;
    BASEX_SRC_FILE* file = nullptr;
    std::list<BASEX_SRC_FILE*>* includes = nullptr;
    std::list<BASEX_SRC_FILE*>* dependents = nullptr;
    CMP_FACADE* facade = nullptr;
    BASEX_STRING_TABLE* strings = nullptr;
    BASEX_MACRO_USAGE_MAP* macro_usage = nullptr;
    BASEX_PRAGMA_USAGE_MAP* pragma_usage = nullptr;
};

class BASEX_ANALYZER {
public:
    virtual ~BASEX_ANALYZER() = default;
    virtual bool analyze(BASEX_ANALYZE_INFO* info) = 0;
    virtual BASEX_ANALYZER* clone(MEM_SEGMENT* segment) = 0;
};

// ---------------------------------------------------------------------------
// The process-wide wrapper switchboard
// ---------------------------------------------------------------------------

class BASEX_DDM_WRAPPER {
public:
    static void init();
    static void enable_ddm_flow(bool on);
    static bool is_ddm_flow();
    // Drops every wrapper and every held design unit.
    static void cleanup_wrappers();
    static void set_dms_design(const DMS_DESIGN_HANDLE& design);
    static DDM_DB* get_ddm_db();

    // The namespace whose units and files the queries without a namespace
    // argument use: the flat namespace of the design being analyzed, set by
    // the analyzer (and by the stage when it sets a design).
    static void set_top_namespace(HDB_NAMESPACE* ns);
    static HDB_NAMESPACE* get_top_namespace();

    // The unit of that name in that library ("" = any) of the top
    // namespace, or null. Posts nothing.
    static BASEX_ENTITY* get_entity(const std::string& name, const std::string& library, bool case_insensitive);
    // Every design unit, wrapped: in the design-model flow those of the
    // current design-model database (ns is not used), else those of ns (null:
    // the top namespace), in its order. with_precompiled false leaves out
    // units of partition database files (pre-compiled partitions).
    static std::vector<BASEX_ENTITY*> get_all_entities(HDB_NAMESPACE* ns, bool with_precompiled);
    static BASEX_ENTITY* find_base_ent_wrp(const HDB_ENTITY* entity);
    static BASEX_ENTITY* find_base_ent_wrp(const GTN_ENTITY* entity);
    // The library's wrapper of the entity, made on first request.
    static BASEX_HDB_ENTITY* get_hdb_entity_wrapper(HDB_ENTITY* entity);
    static BASEX_GTN_ENTITY* get_gtn_entity_wrapper(GTN_ENTITY* entity);
    // Forgets the wrapper of an entity that is about to be destroyed; a
    // wrapper still held elsewhere then answers null for get_hdb_entity.
    static void forget_entity(const HDB_ENTITY* entity);

    // The source file of that name (as stored, or the same full path) in
    // that library (null = any; "" = the default library) of ns (null = the
    // top namespace), or null. In the design-model flow the files are those
    // of the current design-model database and ns is not used.
    static BASEX_SRC_FILE* source_file_exists(HDB_NAMESPACE* ns, const std::string& name, const char* library);
    // Registers a source file: fio_type is its FIO_FILE_TYPE (or, for kinds
    // without one, the source-file type code), flags a mask of source-file
    // flag bits. Null when ns is null and there is no top namespace; in the
    // design-model flow the file goes to the current design-model database
    // (null without one) and ns is not used.
    static BASEX_SRC_FILE* create_and_add_source_file(HDB_NAMESPACE* ns, const std::string& path, int fio_type,
                                                      const std::string& text1, const std::string& library,
                                                      const std::string& text2, uint32_t flags);
    static BASEX_SRC_FILE* get_src_file_wrapper(HDB_SOURCE_FILE* file);
    static BASEX_SRC_FILE* get_src_file_wrapper(GTN_SOURCE_FILE* file);
    // Every source file of the top namespace (in the design-model flow: of
    // the current design-model database), in its order.
    static std::vector<BASEX_SRC_FILE*> get_all_source_files();
    // Keeps a caller-made wrapper alive until cleanup_wrappers.
    static void adopt_source_file(BASEX_SRC_FILE* file);
};

// Design units made by an analyzer wait here until a namespace takes them.
HDB_ENTITY* basex_hold_entity(std::unique_ptr<HDB_ENTITY> entity);
// Ownership of a held unit; empty when the unit is not held.
std::unique_ptr<HDB_ENTITY> basex_release_held_entity(HDB_ENTITY* entity);
bool basex_is_held_entity(const HDB_ENTITY* entity);

// Default library name of source files without a library argument.
inline constexpr char BASEX_DEFAULT_LIBRARY[] = "work";
